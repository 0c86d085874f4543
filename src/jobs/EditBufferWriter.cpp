#include "jobs/EditBufferWriter.h"

EditBufferWriter::EditBufferWriter (MidiIOManager& m, PatchData& buffer) : midi (m), editBuffer (buffer)
{
    midi.listeners.add (this);
}

EditBufferWriter::~EditBufferWriter()
{
    midi.listeners.remove (this);
}
