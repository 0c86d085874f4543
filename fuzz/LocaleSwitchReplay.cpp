// The update check's version documents parsed over and over while another thread switches the process locale
// between C and UTF-8, as JUCE's X11 key handling does on the message thread while the check parses on its own
// thread. Every document must name the same version throughout; in the fuzz build a parse that lets a number
// overflow stops the run. Exit code 77 (skipped) on a machine without a UTF-8 locale.
#include "pages/VersionDocument.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int skipped = 77;
constexpr int rounds = 20000;
constexpr long minimumSwitches = 1000; // the parses really met a switching locale

const std::string emSpace = "\xE2\x80\x83";
const std::string ideographicSpace = "\xE3\x80\x80";
const std::string seventeenDigits (17, '9');

struct Document
{
    std::string body;
    const char* version;
};

// Blanks of a UTF-8 locale outside strings, where the parser would skip them in one locale and not in the other, and
// inside strings, where they are text.
const std::vector<Document> documents = {
    { "{\"version\": \"1.2\", \"b\": -" + emSpace + seventeenDigits + "}", "" },
    { "{\"version\": \"1.2\", \"b\": -" + ideographicSpace + seventeenDigits + "}", "" },
    { "{\"b\": [1" + emSpace + "2], \"version\": \"1.2\"}", "" },
    { "{\"version\":" + ideographicSpace + "\"1.2\"}", "" },
    { ideographicSpace + "{\"version\": \"1.2\"}", "" },
    { "{\"version\": \"" + emSpace + "1.2\"}", "" },
    { "{\"notes\": \"" + ideographicSpace + "-" + emSpace + seventeenDigits + "\", \"version\": \" 1.2 \"}", "1.2" },
    { "{\"version\": \"1.2\", \"b\": - \t" + seventeenDigits + "}", "1.2" },
};

const char* utf8Locale()
{
    for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
        if (const auto probe = newlocale (LC_ALL_MASK, name, static_cast<locale_t> (nullptr)))
        {
            freelocale (probe);
            return name;
        }
    return nullptr;
}
} // namespace

int main()
{
    const char* utf8 = utf8Locale();
    if (utf8 == nullptr)
    {
        std::printf ("no UTF-8 locale: skipped\n");
        return skipped;
    }

    std::atomic<bool> running { true };
    std::atomic<long> switches { 0 };
    std::thread switcher (
        [&]
        {
            while (running.load())
            {
                std::setlocale (LC_ALL, (switches.fetch_add (1) % 2) == 0 ? utf8 : "C");
                std::this_thread::yield();
            }
        });

    int wrong = 0;
    int round = 0;
    for (; round < rounds || switches.load() < minimumSwitches; ++round)
        for (const auto& document : documents)
        {
            const auto version = VersionDocument::versionIn (document.body.data(), document.body.size());
            if (version != juce::String (document.version))
                ++wrong;
        }

    running = false;
    switcher.join();
    std::setlocale (LC_ALL, "C");

    std::printf ("%d rounds of %zu documents over %ld locale switches, %d read otherwise\n", round, documents.size(),
                 switches.load(), wrong);
    return wrong == 0 ? 0 : 1;
}
