// The update check against a loopback HTTP server of the tests' own (127.0.0.1 only): a 200 JSON and a 200 text
// document, a 404, redirects, an endless body and a stalled server each give their text in bounded time; the
// deadline answers on an injected clock; a check that is destroyed is cancelled and its thread ends on its own.
#include "pages/UpdateCheckThread.h"
#include "support/CaseNameFromWhat.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace
{
using Steady = std::chrono::steady_clock;

const juce::String unreachable { UpdateFetcher::unreachableText };
const juce::String unreadable { UpdateFetcher::unreadableText };

long long msSince (Steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Steady::now() - start).count();
}

UpdateSettings loopback (const LoopbackHttpServer& server, const std::string& route)
{
    return { juce::String (server.base (route)), true };
}

// The outcome a check hands over, from whichever thread.
class Outcome
{
public:
    UpdateCheckThread::ResultFunction function()
    {
        return [this] (const juce::String& version, const juce::String& error) {
            const std::lock_guard<std::mutex> guard (lock);
            versions.add (version);
            errors.add (error);
            arrived.signal();
        };
    }

    bool waitFor (int ms) { return arrived.wait (ms); }
    int count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return versions.size();
    }
    juce::String version()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return versions[0];
    }
    juce::String error()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return errors[0];
    }

private:
    std::mutex lock;
    juce::StringArray versions, errors;
    juce::WaitableEvent arrived { true };
};

struct ServerCase
{
    const char* what;
    const char* route;
    const char* version; // expected on success
    const char* error;   // expected on failure
    int rawSize = 0;     // the /raw body: blanks, then the version, this many bytes in all
};

class UpdateFetch : public ::testing::TestWithParam<ServerCase>
{
};
} // namespace

TEST_P (UpdateFetch, EachAnswerOfTheServerGivesItsText)
{
    const auto& c = GetParam();
    LoopbackHttpServer server ("1.1.4");
    server.rawBody = std::string ((size_t) std::max (0, c.rawSize - 5), ' ') + "1.1.4";
    ASSERT_TRUE (server.isListening());

    const auto start = Steady::now();
    UpdateFetcher fetcher (loopback (server, c.route));
    const auto result = fetcher.fetch();
    EXPECT_EQ (result.version, juce::String (c.version));
    EXPECT_EQ (result.error, juce::String (c.error));
    EXPECT_FALSE (result.cancelled);
    EXPECT_LT (msSince (start), 6000);
}

INSTANTIATE_TEST_SUITE_P (
    Server, UpdateFetch,
    ::testing::Values (ServerCase { "json 200", "json", "1.1.4", "" },
                       ServerCase { "text 200 with release notes", "text", "1.1.4", "" },
                       ServerCase { "not found 404", "missing", "", UpdateFetcher::unreadableText },
                       ServerCase { "redirect to file is not followed", "to-file", "", UpdateFetcher::unreachableText },
                       ServerCase { "redirect on the same server is followed", "moved", "1.1.4", "" },
                       ServerCase { "endless redirects stop after five", "loop", "", UpdateFetcher::unreadableText },
                       ServerCase { "endless body is cut at 64 KiB", "endless", "", UpdateFetcher::unreadableText },
                       ServerCase { "body of exactly 64 KiB", "raw", "1.1.4", "", UpdateFetcher::maxBodyBytes },
                       ServerCase { "body a byte over 64 KiB", "raw", "", UpdateFetcher::unreadableText,
                                    UpdateFetcher::maxBodyBytes + 1 }),
    CaseNameFromWhat());

TEST (UpdateFetch, ANumberOfMoreThanSeventeenDigitsMakesTheDocumentUnreadable)
{
    const struct
    {
        std::string digits;
        const char* version;
        const char* error;
    } cases[] = { { std::string (17, '9'), "1.1.4", "" }, { std::string (18, '9'), "", UpdateFetcher::unreadableText } };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server;
        server.rawBody = "{\"version\": \"1.1.4\", \"build\": " + c.digits + "}";
        UpdateFetcher fetcher (loopback (server, "raw"));
        const auto result = fetcher.fetch();
        EXPECT_EQ (result.version, juce::String (c.version)) << c.digits.size() << " digits";
        EXPECT_EQ (result.error, juce::String (c.error)) << c.digits.size() << " digits";
    }
}

TEST (UpdateFetch, ReadsTheEndlessBodyOnlyJustPastItsLimit)
{
    LoopbackHttpServer server;
    UpdateFetcher fetcher (loopback (server, "endless"));
    EXPECT_EQ (fetcher.fetch().error, unreadable);
    // The client stops reading right after the limit; what the server got out beyond it sits in socket buffers.
    // The server counts a chunk only after its send returns, so read the count once its thread has finished.
    server.stop();
    EXPECT_GT (server.endlessBytesSent(), UpdateFetcher::maxBodyBytes);
}

TEST (UpdateFetch, RedirectsAreFollowedByHandCountingEachRequest)
{
    LoopbackHttpServer server;
    UpdateFetcher fetcher (loopback (server, "loop"));
    EXPECT_EQ (fetcher.fetch().error, unreadable);
    EXPECT_EQ (server.requestsRead(), 1 + UpdateFetcher::maxRedirects);
}

TEST (UpdateFetch, RefusesAddressesTheBuildDoesNotAcceptWithoutConnecting)
{
    LoopbackHttpServer server;
    UpdateFetcher fetcher ({ juce::String (server.base ("json")), false }); // release rules: https only
    EXPECT_EQ (fetcher.fetch().error, unreachable);
    EXPECT_EQ (server.requestsRead(), 0);
}

TEST (UpdateFetch, NoServerOnThePortCannotBeReached)
{
    int closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    const auto start = Steady::now();
    UpdateFetcher fetcher ({ "http://127.0.0.1:" + juce::String (closedPort), true });
    EXPECT_EQ (fetcher.fetch().error, unreachable);
    EXPECT_LT (msSince (start), 6000);
}

TEST (UpdateFetch, CancelFromAnotherThreadEndsAStalledFetchAtOnce)
{
    LoopbackHttpServer server;
    UpdateFetcher fetcher (loopback (server, "stalled"));
    std::atomic<bool> done { false };
    UpdateFetcher::Result result;
    juce::WaitableEvent ended;
    ASSERT_TRUE (juce::Thread::launch ([&] {
        result = fetcher.fetch();
        done = true;
        ended.signal();
    }));
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    EXPECT_FALSE (done.load());

    const auto start = Steady::now();
    fetcher.cancel();
    ASSERT_TRUE (ended.wait (5000));
    EXPECT_LT (msSince (start), 2000);
    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.error.isEmpty());

    // A cancelled fetcher does not connect again.
    EXPECT_TRUE (fetcher.fetch().cancelled);
    EXPECT_EQ (server.requestsRead(), 1);
}

TEST (UpdateCheckThread, HandsOverTheOutcomeOnceFromItsThread)
{
    LoopbackHttpServer server ("2.0.0-beta");
    Outcome outcome;
    ManualClock clock;
    UpdateCheckThread check (loopback (server, "json"), outcome.function(), clock);
    EXPECT_FALSE (check.isRunning());
    ASSERT_TRUE (check.start());
    EXPECT_FALSE (check.start());
    ASSERT_TRUE (outcome.waitFor (6000));
    EXPECT_EQ (outcome.version(), "2.0.0-beta");
    EXPECT_TRUE (outcome.error().isEmpty());
    EXPECT_FALSE (check.isRunning());
    ASSERT_TRUE (check.waitForThreadToEnd (6000));

    // The deadline after the outcome changes nothing.
    clock.advance (5500);
    check.tick();
    EXPECT_EQ (outcome.count(), 1);
}

TEST (UpdateCheckThread, StalledServerIsAnsweredAtTheDeadlineAndTheThreadEnds)
{
    LoopbackHttpServer server;
    Outcome outcome;
    ManualClock clock;
    UpdateCheckThread check (loopback (server, "stalled"), outcome.function(), clock);
    ASSERT_TRUE (check.start());
    ASSERT_TRUE (server.waitForRequests (1, 5000));

    clock.advance (5499); // the user has an answer 5500 ms after the start
    check.tick();
    EXPECT_EQ (outcome.count(), 0);
    EXPECT_TRUE (check.isRunning());

    clock.advance (1);
    check.tick();
    ASSERT_EQ (outcome.count(), 1); // handed over within the tick, on this thread
    EXPECT_EQ (outcome.error(), unreachable);
    EXPECT_TRUE (outcome.version().isEmpty());
    EXPECT_FALSE (check.isRunning());

    // The fetch was cancelled with the answer: its thread ends promptly and hands over nothing more.
    const auto start = Steady::now();
    EXPECT_TRUE (check.waitForThreadToEnd (5000));
    EXPECT_LT (msSince (start), 2000);
    EXPECT_EQ (outcome.count(), 1);
}

TEST (UpdateCheckThread, DestroyingARunningCheckCancelsItWithinItsWaitAndReportsNothing)
{
    LoopbackHttpServer server;
    Outcome outcome;
    auto check = std::make_unique<UpdateCheckThread> (loopback (server, "stalled"), outcome.function());
    ASSERT_TRUE (check->start());
    ASSERT_TRUE (server.waitForRequests (1, 5000));

    const auto start = Steady::now();
    check.reset();
    EXPECT_LT (msSince (start), 6000);
    EXPECT_FALSE (outcome.waitFor (200));
    EXPECT_EQ (outcome.count(), 0);
}

TEST (UpdateCheckThread, WithoutANetworkReportsThatTheServerCannotBeReachedWithinSixSeconds)
{
    // A name that never resolves: with no network the lookup fails, or the deadline answers 5500 ms after the
    // start, however long the lookup takes.
    Outcome outcome;
    ManualClock clock;
    UpdateCheckThread check ({ "https://piomega.invalid", false }, outcome.function(), clock);
    ASSERT_TRUE (check.start());
    clock.advance (5500);
    check.tick();
    ASSERT_EQ (outcome.count(), 1);
    EXPECT_EQ (outcome.error(), unreachable);
    EXPECT_FALSE (check.isRunning());
}
