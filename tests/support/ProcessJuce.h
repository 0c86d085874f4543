#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE for the whole of a fuzzer's or benchmark's process; it is shut down before the leak detectors of the objects
// it made are checked. Header-only, so fuzzers and benchmarks use it without the test support library.
namespace ProcessJuce
{
// Starts JUCE on the first call. Main thread.
inline void start()
{
    static const bool started = [] {
        juce::initialiseJuce_GUI();
        return true;
    }();
    juce::ignoreUnused (started);
}

// Shuts JUCE down at exit. Call it after the first object that has a leak detector is made, so JUCE goes before
// those leak counts. Main thread.
inline void stopAtExit()
{
    static const bool registered = [] { return std::atexit ([] { juce::shutdownJuce_GUI(); }) == 0; }();
    juce::ignoreUnused (registered);
}
} // namespace ProcessJuce
