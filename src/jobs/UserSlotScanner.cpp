#include "jobs/UserSlotScanner.h"

UserSlotScanner::UserSlotScanner (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

UserSlotScanner::~UserSlotScanner()
{
    midi.listeners.remove (this);
}
