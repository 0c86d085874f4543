/*
 * Runs the walk shared by the slot jobs. begin sets the range and starts the timer, and each tick
 * then finishes, waits on the gate, times out, or calls next. openExchange sends each exchange
 * through the gate and routes its send and answer back into the queued and awaiting flags that the
 * tick reads. Subclasses supply next, takeAnswer, giveUp and finish. endWith stops the timer and
 * frees the connection unless told to hold them.
 */
#include "jobs/SlotRangeJob.h"

#include "core/PatchLibrary.h"

#include <algorithm>

SlotRangeJob::SlotRangeJob (MidiIOManager& m, PatchLibrary& lib, int timeoutTicks, juce::String name)
    : midi (m), library (lib), jobName (std::move (name)), replyTimeoutTicks (timeoutTicks)
{
    midi.listeners.add (this);
}

SlotRangeJob::~SlotRangeJob()
{
    // Stopping the timer first means no tick can run against a half-torn-down job; forgetting in
    // the gate drops any exchange still naming this holder.
    stopTimer();
    midi.listeners.remove (this);
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

bool SlotRangeJob::claimConnection (const juce::String& refusalTail)
{
    if (midi.claimSysEx (this, jobName))
        return true;
    status ("Can't start - " + midi.sysExHolderName() + refusalTail);
    return false;
}

void SlotRangeJob::openExchange (std::vector<uint8_t> message, SysExGate::Expect expect)
{
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = jobName;
    exchange.message = std::move (message);
    exchange.expect = std::move (expect);
    // Sending clears queued and resets the count, so the tick moves from waiting on the gate to
    // counting toward the timeout.
    exchange.onSent = [this] {
        queued = false;
        await();
    };
    // awaiting is cleared before takeAnswer runs, so the subclass can call advance or open the
    // next exchange from inside it without a stale flag.
    exchange.onAnswer = [this] (const std::vector<uint8_t>& body) {
        awaiting = false;
        takeAnswer (body);
    };
    // Set before open: if the gate sends at once and calls onSent inside open, queued ends up
    // cleared, whereas setting it afterwards would leave it true and stall every tick.
    queued = true;
    midi.gate.open (std::move (exchange));
}

void SlotRangeJob::begin (int from, int to)
{
    constexpr int lastSlot = PatchLibrary::numSlots - 1;
    // Clamped to the 500 slots: from -5 and to 600 become 0 and 499. A from above to leaves index
    // past last, so the first tick finishes at once.
    first = std::clamp (from, 0, lastSlot);
    last = std::clamp (to, 0, lastSlot);
    index = first;
    tick = 0;
    running = true;
    awaiting = false;
    startTimer (timerMs);
}

void SlotRangeJob::endWith (const juce::String& text, bool holdConnection)
{
    running = false;
    queued = false;
    // With holdConnection the timer and any gate exchange stay; running is already false, so each
    // tick returns at once until the job lets go.
    if (! holdConnection)
    {
        stopTimer();
        midi.gate.forget (this);
        midi.releaseSysEx (this);
    }
    status (text);
    if (onFinished)
        onFinished();
}

void SlotRangeJob::advance()
{
    awaiting = false;
    ++index;
    tick = 0;
}

void SlotRangeJob::await()
{
    awaiting = true;
    tick = 0;
}

void SlotRangeJob::status (const juce::String& text) const
{
    if (onStatus)
        onStatus (text);
}

juce::String SlotRangeJob::progressText (const juce::String& verb) const
{
    // With first 10, last 19 and index 12, the text ends "(3/10)".
    return verb + PatchLibrary::slotLabel (index) + "   (" + juce::String (index - first + 1) + "/"
           + juce::String (last - first + 1) + ")";
}

void SlotRangeJob::timerCallback()
{
    if (! running)
        return;

    if (index > last)
    {
        finish();
        return;
    }

    // The gate sends the exchange when its turn comes.
    if (queued)
        return;

    if (awaiting)
    {
        // tick is compared before it is incremented. With a timeout of 5, await sets 0, five ticks
        // raise it to 5, and the sixth tick gives up.
        if (tick++ < replyTimeoutTicks)
            return;
        // The gate and the subclass are both told before the index moves on. Returning here leaves
        // the next exchange for the following tick.
        midi.gate.giveUp (this);
        giveUp();
        advance();
        return;
    }

    next();
}
