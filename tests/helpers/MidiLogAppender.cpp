// Appends numbered lines to a MIDI log file from a process of its own, as another plug-in instance or the application
// would, for the test of several processes sharing the log.
// Usage: piomega_log_appender <log file> <tag> <line count> <filler length>

#include "device/MidiLog.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    constexpr int argumentCount = 5;
    if (argc != argumentCount)
        return EXIT_FAILURE;

    const juce::File file (juce::String::fromUTF8 (argv[1]));
    const auto tag = juce::String::fromUTF8 (argv[2]);
    const int count = std::atoi (argv[3]);
    const auto filler = juce::String::repeatedString ("x", std::atoi (argv[4]));

    for (int i = 0; i < count; ++i)
        MidiLog::append (file, tag, "line " + juce::String (i) + " " + filler, true);
    return EXIT_SUCCESS;
}
