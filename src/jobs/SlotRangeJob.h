#pragma once

#include "device/MidiIOManager.h"

#include <juce_events/juce_events.h>

#include <functional>

class PatchLibrary;

// What the library loader and writer share: a range of the librarian's slots walked one exchange at a time, each
// exchange awaited for a number of 20 ms ticks and then given up, while the job holds the SysEx connection. Each
// exchange goes through the endpoint's SysEx gate, which hands the job only the answers its exchange expects; the
// next one is opened from the answer, ahead of anything waiting. The concrete job sends each exchange, takes its
// answers and reports the end. Message thread only; no locks.
class SlotRangeJob : public juce::Timer,
                     public MidiIOManager::Listener
{
public:
    static constexpr int timerMs = 20;

    // Stops the timer, leaves midi's listeners and frees the SysEx connection if the job holds it; calls no callback.
    ~SlotRangeJob() override;

    // The 20 ms tick: past the end of the range the job finishes; an exchange still awaited after its timeout is
    // given up (the next goes out on the following tick); otherwise the next exchange goes out. Public so that
    // tests drive it.
    void timerCallback() override;

    std::function<void (const juce::String&)> onStatus; // progress, result and refusal texts
    std::function<void()> onProgress;                   // periodic refresh of the slot table
    std::function<void()> onFinished;                   // the job ended or was cancelled

    MidiIOManager& midi;
    PatchLibrary& library;
    int first = 0;         // 0..499, both ends included
    int last = 0;
    int index = 0;         // slot of the current exchange
    int tick = 0;          // ticks waited for the current reply
    bool running = false;
    bool awaiting = false; // a reply for the current slot is awaited
    bool queued = false;   // the current slot's exchange waits for the SysEx gate (a settling time)

protected:
    // Joins midi's listeners. A reply not there after timeoutTicks ticks is given up on the tick after. name: the
    // job as refusal and waiting texts name it.
    SlotRangeJob (MidiIOManager& midi, PatchLibrary& library, int timeoutTicks, juce::String name);

    // Takes the SysEx connection; when another job holds it, reports the refusal ("Can't start - " + the holder's
    // name + the tail) and changes nothing.
    bool claimConnection (const juce::String& refusalTail);
    // Opens the current slot's exchange through the gate: its answer goes to takeAnswer.
    void openExchange (std::vector<uint8_t> message, SysExGate::Expect expect);
    // The answer of the current slot's exchange (already closed).
    virtual void takeAnswer (const std::vector<uint8_t>& body) = 0;
    // Sets the range (each end clamped to 0..499), the index to its start, no reply awaited, running, and starts
    // the timer (restarting its count).
    void begin (int from, int to);
    // Stops the timer, clears running and frees the connection if the job holds it; then reports the text and
    // calls onFinished. With holdConnection the timer and the connection stay, for the job to let go of later.
    void endWith (const juce::String& text, bool holdConnection = false);
    // The current exchange is over: on to the next slot.
    void advance();
    // Marks a reply as awaited and starts counting ticks for it.
    void await();
    void status (const juce::String& text) const;
    // verb + slot label + "   (" + position in the range + "/" + range size + ")".
    juce::String progressText (const juce::String& verb) const;

    // Sends the exchange for the current slot, or does what the end of the range asks.
    virtual void next() = 0;
    // Ends the job with its summary.
    virtual void finish() = 0;
    // Counts a slot whose reply did not come.
    virtual void giveUp() = 0;

    const juce::String jobName;

private:
    const int replyTimeoutTicks;

    JUCE_DECLARE_NON_COPYABLE (SlotRangeJob)
};
