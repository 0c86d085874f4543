#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The fetch that a program change from the synthesizer or a recall schedules 300 ms ahead, so that a burst of program
// changes asks for one program only. Scheduling again replaces the request waiting: the page numbers its requests
// and a due request that is no longer the latest would do nothing anyway. Owned by the librarian page, so nothing
// falls due after the page is gone. Message thread only.
class DelayedFetch final : private juce::Timer
{
public:
    static constexpr int delayMs = 300;

    struct Request
    {
        juce::String label; // what the status line calls the program
        int generation = 0; // the page's request number when it was scheduled
        int slot = -1;      // the library slot the reply is compared with; -1 none
        bool recall = false; // a double-click's fetch, which may send the slot's program: never dropped once asked
    };

    ~DelayedFetch() override { stopTimer(); }

    // Waits delayMs from now, then hands the request to onDue.
    void schedule (Request next);
    bool isScheduled() const { return isTimerRunning(); }
    // The waiting request never falls due.
    void cancel() { stopTimer(); }
    // The request falls due now, as the timer would make it; nothing when none waits. Public so that tests drive it.
    void fire();

    std::function<void (const Request&)> onDue;
    Request request;

private:
    void timerCallback() override { fire(); }
};
