#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

// Host program changes made on a thread other than the message thread (the host's own thread, or its audio thread),
// carried to the message thread, where their MIDI, log line and listener calls belong. The caller never waits for
// the message thread: requests go into a fixed ring that the owner's 16 ms tick empties. When the ring is full, the
// newest request waits in one extra place instead, replacing the one there, so the host's last choice is never lost
// (only choices in between are skipped) unless the owner discards what waits, as a state restore does.
class HostProgramQueue final
{
public:
    struct Request
    {
        int program = 0; // 0..499
        bool send = false; // send bank select and program change to the synthesizer
    };

    static constexpr int capacity = 64;

    // The handler runs on the message thread for every request, in order; afterDrain (may be empty) at the end of
    // every pass, for other hand-overs from host threads that ride on the same tick. Any thread.
    HostProgramQueue (std::function<void (const Request&)> handler, std::function<void()> afterDrain = {});
    // Requests still queued are dropped (the owner drains first).
    ~HostProgramQueue() = default;

    // Queues one request. With the ring full, or a request already waiting in the newest place, it takes that place
    // (its send flag kept if the replaced one had it, since that one's program may have been sent by then).
    // Any thread; real-time safe (producers are serialised by a spin lock held only for the copy, never by the
    // message thread).
    void push (const Request& request);

    // Hands every queued request to the handler, oldest first, then calls afterDrain. Does nothing when called again
    // from inside the handler. Message thread (or a thread holding its lock); the owner's tick calls it, tests may too.
    void drain();

    // Takes out every request queued before the call, without handing it to the handler, and returns them oldest
    // first; a request queued meanwhile stays for the next pass. Message thread (or a thread holding its lock), like
    // drain; not real-time safe.
    std::vector<Request> discard();

    // Requests waiting. Any thread.
    int pending() const;

private:
    std::function<void (const Request&)> handler;
    std::function<void()> afterDrain;
    juce::AbstractFifo fifo { capacity };
    std::array<Request, capacity> ring {};
    Request newest;           // the newest request when the ring was full; valid while hasNewest
    bool hasNewest = false;   // both guarded by producerLock; every request after it joins it, so it stays newest
    mutable juce::SpinLock producerLock;
    bool draining = false;    // message thread only

    JUCE_DECLARE_NON_COPYABLE (HostProgramQueue)
};
