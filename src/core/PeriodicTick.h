#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Calls one function at a fixed period on the message thread, for an owner whose periodic work is spread over
// several members: one wake-up instead of one per member. On Linux a kernel timer (timerfd) wakes the message loop
// directly; a juce::Timer would cost each period a hand-over from JUCE's timer thread (a posted message, a socket
// write and a lock handshake between the two threads), which for a 2 ms period is most of an idle program's CPU.
// Elsewhere, or when the kernel timer cannot be had, it is a juce::Timer. Periods missed while the message thread was
// busy give one call, not a burst: the owner works from the clock, not from the count of calls.
class PeriodicTick final : private juce::Timer
{
public:
    // Starts at once. Message thread (or a thread holding its lock).
    PeriodicTick (int periodMs, std::function<void()> step);
    // Stops. Message thread (or a thread holding its lock).
    ~PeriodicTick() override;

    // No call after this returns, also not from a dispatch pass already under way. Message thread (or a thread
    // holding its lock).
    void stop();

    // True while the kernel timer drives the calls (false: a juce::Timer, or stopped). Message thread.
    bool usesKernelTimer() const { return kernelTimer >= 0; }

private:
    void timerCallback() override { step(); }
    bool startKernelTimer (int periodMs);

    std::function<void()> step;
    int kernelTimer = -1;
    // Read by the message loop's callback, which may outlive this object by one dispatch pass: null once stopped.
    std::shared_ptr<PeriodicTick*> self;

    JUCE_DECLARE_NON_COPYABLE (PeriodicTick)
};
