#include "jobs/SlotRangeJob.h"

#include "core/PatchLibrary.h"

#include <algorithm>

SlotRangeJob::SlotRangeJob (MidiIOManager& m, PatchLibrary& lib, int timeoutTicks)
    : midi (m), library (lib), replyTimeoutTicks (timeoutTicks)
{
    midi.listeners.add (this);
}

SlotRangeJob::~SlotRangeJob()
{
    stopTimer();
    midi.listeners.remove (this);
    midi.releaseSysEx (this);
}

bool SlotRangeJob::claimConnection (const juce::String& refusal)
{
    if (midi.claimSysEx (this))
        return true;
    status (refusal);
    return false;
}

void SlotRangeJob::begin (int from, int to)
{
    constexpr int lastSlot = PatchLibrary::numSlots - 1;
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
    if (! holdConnection)
    {
        stopTimer();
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

    if (awaiting)
    {
        if (tick++ < replyTimeoutTicks)
            return;
        giveUp();
        advance();
        return;
    }

    next();
}
