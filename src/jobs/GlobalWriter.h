#pragma once

#include "device/MidiIOManager.h"

// Read-modify-write of the synthesizer's global data.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class GlobalWriter final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit GlobalWriter (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~GlobalWriter() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (GlobalWriter)
};
