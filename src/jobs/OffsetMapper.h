#pragma once

#include "device/MidiIOManager.h"

// Moves the synthesizer's controls one by one and records where each lands in the program record.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class OffsetMapper final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit OffsetMapper (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~OffsetMapper() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (OffsetMapper)
};
