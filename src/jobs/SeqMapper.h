#pragma once

#include "device/MidiIOManager.h"

// Captures sequence dumps so that changes can be compared byte by byte.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class SeqMapper final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit SeqMapper (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~SeqMapper() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (SeqMapper)
};
