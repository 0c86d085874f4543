#include "jobs/OffsetMapper.h"

OffsetMapper::OffsetMapper (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

OffsetMapper::~OffsetMapper()
{
    midi.listeners.remove (this);
}
