#include "jobs/GlobalWriter.h"

GlobalWriter::GlobalWriter (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

GlobalWriter::~GlobalWriter()
{
    midi.listeners.remove (this);
}
