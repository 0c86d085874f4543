#include "core/PatchLibrary.h"

juce::String PatchLibrary::slotLabel (int slot)
{
    return juce::String::formatted ("%03d", slot + 1);
}
