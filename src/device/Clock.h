#pragma once

#include <juce_core/juce_core.h>

// The time source of every window and time stamp, injected so that tests can set the time exactly.
// Any thread; real-time safe.
class Clock
{
public:
    virtual ~Clock() = default;

    // High-resolution millisecond counter (juce::Time::getMillisecondCounterHiRes).
    virtual double hiResMs() const = 0;

    // 32-bit millisecond counter (juce::Time::getMillisecondCounter); wraps, so compare by unsigned difference.
    virtual juce::uint32 ms32() const = 0;

    // The system's clock; stateless, shared by every processor.
    static Clock& system();
};
