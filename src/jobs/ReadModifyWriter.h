#pragma once

#include "core/OrderedChangeBroadcaster.h"
#include "device/MidiIOManager.h"
#include "device/MinilogueXD.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>
#include <vector>

// What the edit-buffer writer and the global writer share. Callers queue edits of the synthesizer's data; on the
// 4th 100 ms tick after the last edit the writer asks the synthesizer for the data, and the concrete writer applies
// the edits to the reply and writes back what changed. States: idle (timer stopped, no edits), debouncing (edits
// queued, nothing outstanding), awaiting (a request outstanding, given up on the 30th tick). It never retries.
//
// The synthesizer answers every dump and request, and jobs match replies by function code only. So while a bulk job
// holds the SysEx connection (MidiIOManager::sysExOwner) nothing is sent: a due request waits on the running timer
// until the connection is free, and a reply whose write-back would have to wait keeps its edits for a fresh read.
//
// Every status is set first and followed at once by a change message. Message thread only; no locks.
template <typename Data>
class ReadModifyWriter : public OrderedChangeBroadcaster,
                         public juce::Timer,
                         public MidiIOManager::Listener
{
public:
    using Edit = std::function<void (Data&)>;

    static constexpr int tickMs = 100;
    static constexpr int debounceTicksAfterEdit = 4;
    static constexpr int replyTimeoutTicks = 30; // about 3 s

    static juce::String noReplyText()
    {
        return "No reply from the synth - the change was not sent. Check the MIDI output is \"minilogue xd SOUND\".";
    }

    ~ReadModifyWriter() override
    {
        stopTimer();
        midi.listeners.remove (this);
    }

    // Queues one edit (an empty one is ignored) and restarts the debounce; a running timer is not restarted, so the
    // request goes out 300 to 400 ms after the last edit. Message thread.
    void requestWrite (Edit edit)
    {
        if (! edit)
            return;
        edits.push_back (std::move (edit));
        debounceTicks = debounceTicksAfterEdit;
        if (! isTimerRunning())
            startTimer (tickMs);
    }

    // The debounce and the reply timeout. Message thread; public so that tests drive it.
    void timerCallback() override
    {
        if (awaiting)
        {
            if (timeoutTicks-- > 1)
                return;
            edits.clear();
            awaiting = false;
            stopTimer();
            setStatus (noReplyText());
            return;
        }

        if (! readDue)
        {
            if (edits.empty())
            {
                stopTimer();
                return;
            }
            if (debounceTicks > 1)
            {
                --debounceTicks;
                return;
            }
            debounceTicks = 0;
        }

        if (connectionTaken())
            return;
        if (! readDue) // a plain read announced itself when it was asked for
            setStatus (readingText);
        sendRequest();
    }

    MidiIOManager& midi;
    juce::String status;       // last status text, read by change listeners
    std::vector<Edit> edits;   // oldest first
    int debounceTicks = 0;     // ticks left before the request
    int timeoutTicks = 0;      // ticks left before the reply is given up
    bool awaiting = false;     // a request is outstanding

protected:
    // Joins midi's listeners. request: the function code that asks for the data; reading: the status when the
    // debounce ends.
    ReadModifyWriter (MidiIOManager& m, MinilogueXD::Function request, juce::String reading)
        : midi (m), requestFunction (request), readingText (std::move (reading))
    {
        midi.listeners.add (this);
    }

    // A plain read is waiting for the connection.
    bool isReadDue() const noexcept { return readDue; }

    void setStatus (const juce::String& text)
    {
        status = text;
        sendChangeMessage();
    }

    bool connectionTaken() const noexcept { return midi.sysExOwner != nullptr; }

    // Asks for the data now, or once the connection is free; the caller has set its status.
    void readWhenFree()
    {
        if (connectionTaken())
            readDue = true;
        else
            sendRequest();
        if (! isTimerRunning())
            startTimer (tickMs);
    }

    // The received data with every queued edit applied, oldest first.
    Data withEdits (const Data& received) const
    {
        Data edited (received);
        for (size_t i = 0; i < edits.size(); ++i) // by index: an edit may queue another
            edits[i] (edited);
        return edited;
    }

    // The reply's write-back must wait for the connection: the edits stay queued for a fresh read.
    void holdForConnection() noexcept
    {
        awaiting = false;
        debounceTicks = 0;
    }

    // The reply was handled: the edits are used up and the timer stops.
    void endExchange()
    {
        awaiting = false;
        edits.clear();
        stopTimer();
    }

private:
    void sendRequest()
    {
        readDue = false;
        awaiting = true;
        timeoutTicks = replyTimeoutTicks;
        midi.sendSysEx (MinilogueXD::buildRequest (midi.midiChannel.load(), requestFunction));
    }

    const MinilogueXD::Function requestFunction;
    const juce::String readingText;
    bool readDue = false; // a plain read waits for the connection

    JUCE_DECLARE_NON_COPYABLE (ReadModifyWriter)
};
