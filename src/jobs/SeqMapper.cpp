#include "jobs/SeqMapper.h"

SeqMapper::SeqMapper (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

SeqMapper::~SeqMapper()
{
    midi.listeners.remove (this);
}
