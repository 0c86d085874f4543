#include "jobs/UserUnitManager.h"

UserUnitManager::UserUnitManager (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
}

UserUnitManager::~UserUnitManager()
{
    midi.listeners.remove (this);
}
