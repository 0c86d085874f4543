#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>

// Host program changes made on a thread other than the message thread (the host's own thread, or its audio thread),
// carried to the message thread, where their MIDI, log line and listener calls belong. The caller never waits for
// the message thread: requests go into a fixed ring that a 16 ms timer empties.
class HostProgramQueue final : private juce::Timer
{
public:
    struct Request
    {
        int program = 0; // 0..499
        bool send = false; // send bank select and program change to the synthesizer
    };

    static constexpr int capacity = 64;
    static constexpr int drainIntervalMs = 16;

    // The handler runs on the message thread for every request, in order. Starts the timer. Any thread.
    explicit HostProgramQueue (std::function<void (const Request&)> handler);
    // Stops the timer; requests still queued are dropped. Message thread (or under its lock).
    ~HostProgramQueue() override;

    // Queues one request; false when the ring is full (the request is lost). Any thread; real-time safe (producers
    // are serialised by a spin lock held only for the copy into the ring, never by the message thread).
    bool push (const Request& request);

    // Hands every queued request to the handler. Message thread; the timer calls it, tests may too.
    void drain();

    int pending() const noexcept { return fifo.getNumReady(); }

private:
    void timerCallback() override { drain(); }

    std::function<void (const Request&)> handler;
    juce::AbstractFifo fifo { capacity };
    std::array<Request, capacity> ring {};
    juce::SpinLock producerLock;

    JUCE_DECLARE_NON_COPYABLE (HostProgramQueue)
};
