#include "pages/UpdateCheckThread.h"

#include <atomic>

namespace
{
constexpr int linuxNameLength = 15;
} // namespace

// What the fetching thread and the owner share; the thread keeps it alive until it ends.
struct UpdateCheckThread::Shared
{
    Shared (UpdateSettings settings, ResultFunction function) : fetcher (std::move (settings)), onResult (std::move (function)) {}

    // The one hand-over of an outcome; false when it has been made already or the check was cancelled.
    bool claim() { return ! fetcher.isCancelled() && ! answered.exchange (true); }

    UpdateFetcher fetcher;
    const ResultFunction onResult;
    std::atomic<bool> answered { false };
    juce::WaitableEvent ended { true }; // manual reset: stays signalled once the thread has ended
};

UpdateCheckThread::UpdateCheckThread (UpdateSettings settings, ResultFunction onResult, Clock& c)
    : shared (std::make_shared<Shared> (std::move (settings), std::move (onResult))), clock (c)
{
}

UpdateCheckThread::~UpdateCheckThread()
{
    stopTimer();
    shared->fetcher.cancel();
    if (started)
        shared->ended.wait (stopWaitMs);
}

bool UpdateCheckThread::start()
{
    if (started)
        return false;

    startedMs = clock.hiResMs();
    const bool launched = juce::Thread::launch (juce::Thread::Priority::normal, [state = shared] {
        // Linux keeps at most 15 characters of a thread's name and refuses a longer one.
        juce::Thread::setCurrentThreadName (juce::String (threadName).substring (0, linuxNameLength).trim());
        const auto result = state->fetcher.fetch();
        if (! result.cancelled && state->claim() && state->onResult)
            state->onResult (result.version, result.error);
        state->ended.signal();
    });
    if (! launched)
        return false;

    started = true;
    startTimer (tickMs);
    return true;
}

bool UpdateCheckThread::isRunning() const
{
    return started && ! shared->answered.load();
}

void UpdateCheckThread::tick()
{
    if (! isRunning())
    {
        stopTimer();
        return;
    }
    if (clock.hiResMs() - startedMs < answerDeadlineMs)
        return;

    stopTimer();
    if (! shared->claim())
        return;
    shared->fetcher.cancel();
    if (shared->onResult)
        shared->onResult ({}, UpdateFetcher::unreachableText);
}

bool UpdateCheckThread::waitForThreadToEnd (int timeoutMs) const
{
    return ! started || shared->ended.wait (timeoutMs);
}
