/*
 * Takes the message manager's lock only off the message thread, and at most once per object.
 */
#include "core/MessageThreadLock.h"

void MessageThreadLock::lock()
{
    if (held.has_value())
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    held.emplace();
}
