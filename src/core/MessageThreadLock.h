#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds the message manager's lock while a host thread other than the message thread works on the processor (its
// construction, destruction, state save and restore), so that the timers, which run on the message thread, never see
// it half built, half destroyed or half restored. On the message thread, or with no message manager, it does nothing.
// Never use it on the audio thread: taking the lock waits for the message thread.
class MessageThreadLock final
{
public:
    // Locks at once when needed. Any thread but the audio thread.
    MessageThreadLock() { lock(); }
    ~MessageThreadLock() = default;

    // Takes the lock when the caller is not the message thread; does nothing when it is already held.
    void lock();
    // Gives the lock back, if held.
    void unlock() { held.reset(); }

    bool isHeld() const noexcept { return held.has_value(); }

private:
    std::optional<juce::MessageManagerLock> held;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadLock)
};
