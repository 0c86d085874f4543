// The system's own MIDI ports. Where the system has no MIDI sequencer (as on a machine without sound hardware),
// listing and opening find nothing, and must say nothing on the error output: hosts show it to their users.

#include "device/JuceMidiPortBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace
{
// Everything written to the process's error output (descriptor 2) while fn runs.
template <typename Fn>
std::string errorOutputOf (Fn&& fn)
{
    std::fflush (stderr);
    FILE* capture = std::tmpfile();
    if (capture == nullptr)
        return "(no temporary file)";
    const int saved = ::dup (STDERR_FILENO);
    ::dup2 (::fileno (capture), STDERR_FILENO);
    fn();
    std::fflush (stderr);
    ::dup2 (saved, STDERR_FILENO);
    ::close (saved);

    std::string text;
    std::rewind (capture);
    for (int c = std::fgetc (capture); c != EOF; c = std::fgetc (capture))
        text += (char) c;
    std::fclose (capture);
    return text;
}

class NoCallback final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};

TEST (JuceMidiPortBackend, ListsAndOpensWithoutWritingToTheErrorOutput)
{
    JuceMidiPortBackend ports;
    NoCallback callback;
    const auto written = errorOutputOf ([&] {
        ports.inputDevices();
        ports.outputDevices();
        EXPECT_EQ (ports.openInput ("no such port", callback), nullptr);
        EXPECT_EQ (ports.openOutput ("no such port"), nullptr);
    });
    EXPECT_EQ (written, "");
}
} // namespace
