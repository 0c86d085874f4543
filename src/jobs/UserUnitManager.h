#pragma once

#include "device/MidiIOManager.h"

// Reads, remembers and installs user unit files.
// So far only its place among the endpoint's listeners, which decides the dispatch order.
class UserUnitManager final : public MidiIOManager::Listener
{
public:
    // Joins midi's listeners. Message thread.
    explicit UserUnitManager (MidiIOManager& midi);
    // Leaves midi's listeners. Message thread.
    ~UserUnitManager() override;

    MidiIOManager& midi;

private:
    JUCE_DECLARE_NON_COPYABLE (UserUnitManager)
};
