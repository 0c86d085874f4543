#pragma once

#include <juce_core/juce_core.h>

// The folder "minilogue-xd-editor" in the user's Documents, where the program keeps what the user may want to open
// (the MIDI log, the user-slot report and cache, user-slot dumps).
namespace EditorFolder
{
// Neither creates nor checks anything. Any thread. Costly on Linux (JUCE reads the user's folder settings each
// time): work it out once where it is used often.
juce::File documents();
} // namespace EditorFolder
