#include "jobs/GlobalMapper.h"

GlobalMapper::GlobalMapper (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

GlobalMapper::~GlobalMapper()
{
    midi.listeners.remove (this);
}
