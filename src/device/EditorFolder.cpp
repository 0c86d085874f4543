/*
 * Builds the editor folder's path under Documents without touching the disk.
 */
#include "device/EditorFolder.h"

juce::File EditorFolder::documents()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("minilogue-xd-editor");
}
