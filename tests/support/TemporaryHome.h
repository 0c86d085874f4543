#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME at a fresh temporary folder for the rest of the process, so that what a benchmark or fuzzer writes
// (the MIDI log in Documents, library folders) never lands among the user's files. Header-only. Main thread.
namespace TemporaryHome
{
inline juce::File use()
{
    static const auto home = [] {
        auto folder = juce::File::createTempFile ("piomega-bench-home");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}
} // namespace TemporaryHome
