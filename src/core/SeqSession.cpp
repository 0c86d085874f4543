#include "core/SeqSession.h"

SeqSession::SeqSession (MidiIOManager& m, EditBufferWriter& w, PatchData& buffer)
    : midi (m), writer (w), editBuffer (buffer)
{
    writer.addChangeListener (this);
    midi.listeners.add (this);
}

SeqSession::~SeqSession()
{
    midi.listeners.remove (this);
    writer.removeChangeListener (this);
}

void SeqSession::changeListenerCallback (juce::ChangeBroadcaster*) {}
