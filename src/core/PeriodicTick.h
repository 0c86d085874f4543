#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A timer that calls one function at a fixed period on the message thread, for an owner whose periodic work is
// spread over several members: one timer callback instead of one per member.
class PeriodicTick final : private juce::Timer
{
public:
    // Starts at once. Message thread (or a thread holding its lock).
    PeriodicTick (int periodMs, std::function<void()> step);
    // Stops. Message thread (or a thread holding its lock).
    ~PeriodicTick() override;

    // No call after this returns. Message thread (or a thread holding its lock).
    void stop() { stopTimer(); }

private:
    void timerCallback() override { step(); }

    std::function<void()> step;

    JUCE_DECLARE_NON_COPYABLE (PeriodicTick)
};
