#pragma once

#include "jobs/BlockCapture.h"

// Block capture of the current program (the sequencer area above all): asks for the current program dump and takes
// a current or numbered program dump; appends to "seq-map.txt". Runs of changed bytes are tagged by whether they lie
// in the part of the program already mapped. Message thread only; no locks.
class SeqMapper final : public BlockCapture
{
public:
    // Joins midi's listeners.
    explicit SeqMapper (MidiIOManager& midi);

private:
    bool isAwaitedDump (uint8_t function) const override;

    JUCE_DECLARE_NON_COPYABLE (SeqMapper)
};
