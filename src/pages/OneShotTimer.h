#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A callback that falls due once, a set time after it was started. Owned by the page it serves, so nothing falls due
// once the page is gone; tests fire or cancel it themselves instead of waiting on the clock. Message thread only.
class OneShotTimer final : private juce::Timer
{
public:
    ~OneShotTimer() override { stopTimer(); }

    // Falls due delayMs from now; starting again replaces the wait.
    void start (int delayMs) { startTimer (delayMs); }
    void cancel() { stopTimer(); }
    bool isScheduled() const { return isTimerRunning(); }
    // The wait it was started with, in milliseconds.
    int delayMs() const { return getTimerInterval(); }
    // Falls due now, as the timer would make it; nothing when none waits.
    void fire();

    std::function<void()> onDue;

private:
    void timerCallback() override { fire(); }
};
