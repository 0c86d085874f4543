#pragma once

#include "device/MidiIOManager.h"
#include "device/PatchData.h"

#include <juce_events/juce_events.h>

#include <functional>

// Read-modify-write of the synthesizer's current program; broadcasts a change whenever the edit buffer was replaced.
// So far its place among the endpoint's listeners, its broadcaster and its correction hook.
class EditBufferWriter final : public juce::ChangeBroadcaster,
                               public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    EditBufferWriter (MidiIOManager& midi, PatchData& editBuffer);
    // Leaves midi's listeners. Message thread.
    ~EditBufferWriter() override;

    // Correction applied to every program before it is adopted or sent. Message thread.
    std::function<void (PatchData&)> fixup;

    MidiIOManager& midi;
    PatchData& editBuffer;
    juce::String status; // last status text, read by change listeners

private:
    JUCE_DECLARE_NON_COPYABLE (EditBufferWriter)
};
