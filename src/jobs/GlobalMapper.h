#pragma once

#include "device/MidiIOManager.h"

// Captures global data dumps so that changes can be compared byte by byte.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class GlobalMapper final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit GlobalMapper (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~GlobalMapper() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (GlobalMapper)
};
