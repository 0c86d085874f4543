#pragma once

#include "device/MidiIOManager.h"

// Asks the synthesizer which user units sit in its slots and keeps their names and parameters.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class UserSlotScanner final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit UserSlotScanner (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~UserSlotScanner() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (UserSlotScanner)
};
