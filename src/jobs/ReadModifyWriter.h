#pragma once

#include "core/OrderedChangeBroadcaster.h"
#include "core/StatusReport.h"
#include "device/MidiIOManager.h"
#include "device/MinilogueXD.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>
#include <vector>

// What the edit-buffer writer and the global writer share. Callers queue edits of the synthesizer's data; on the
// 4th 100 ms tick after the last edit the writer asks the synthesizer for the data, and the concrete writer applies
// the edits to the reply and writes back what changed. States: idle (timer stopped, no edits), debouncing (edits
// queued, nothing outstanding), waiting for the SysEx gate, awaiting (the read or the write-back outstanding, given
// up on the 30th tick). It never retries.
//
// Both exchanges go through the endpoint's SysEx gate: the read waits there while another sender's exchange is open
// or a bulk job holds the connection. The write-back is sent from the read's answer, ahead of anything waiting; when
// another sender took the gate in between, the edits stay queued for a fresh read. A write counts as done only
// once the synthesizer answers 0x23; a refusal is followed by a read-back, so the screen shows what it holds.
//
// Every status goes through the writer's StatusReport: an edit is the user's action, and a refusal or failure of it
// stays until the next edit, while reads and dumps nobody asked for only reach the log meanwhile. Every status is set
// first and followed at once by a change message. Message thread only; no locks.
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
    static juce::String notConfirmedText()
    {
        return "The synth did not confirm the change - it may not have been stored. Check the MIDI input is "
               "\"minilogue xd KBD/KNOB\".";
    }
    static juce::String refusedText()
    {
        return "The synth refused the change - it was not stored. Reading back what it holds...";
    }
    static juce::String refusedUnreadText() { return "The synth refused the change - it was not stored."; }
    static juce::String refusedShownText()
    {
        return "The synth refused the change - it was not stored. Showing what the synth holds.";
    }
    static juce::String readRefusedText()
    {
        return "The synth refused the request (it may be busy) - nothing was sent.";
    }

    ~ReadModifyWriter() override
    {
        stopTimer();
        midi.gate.forget (this);
        midi.listeners.remove (this);
    }

    // Queues one edit (an empty one is ignored) and restarts the debounce; a running timer is not restarted, so the
    // request goes out 300 to 400 ms after the last edit. Message thread.
    void requestWrite (Edit edit)
    {
        if (! edit)
            return;
        // The user's next edit: a refusal or failure of the last one no longer holds the line.
        report.release();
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
            timedOut();
            return;
        }
        // The gate sends the read when its turn comes.
        if (queued)
            return;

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
        showProgress (readingText);
        openRead (readingText, false);
    }

    MidiIOManager& midi;
    juce::String status;       // the status line's text, read by change listeners
    StatusReport report;       // what decides the status line's text
    std::vector<Edit> edits;   // oldest first
    int debounceTicks = 0;     // ticks left before the request
    int timeoutTicks = 0;      // ticks left before the reply is given up
    bool awaiting = false;     // the read or the write-back is outstanding
    bool writing = false;      // what is outstanding is the write-back
    bool queued = false;       // the read waits for the SysEx gate

protected:
    // Joins midi's listeners. request and dump: the function codes that ask for the data and carry it; reading: the
    // status when the debounce ends; what: the data, in the status while the read waits ("the synth's current
    // sound"); name: the writer as other senders' waiting texts name it.
    ReadModifyWriter (MidiIOManager& m, MinilogueXD::Function request, MinilogueXD::Function dump, juce::String reading,
                      juce::String what, juce::String name)
        : midi (m), requestFunction (request), dumpFunction (dump), readingText (std::move (reading)),
          dataText (std::move (what)), holderName (std::move (name))
    {
        report.log = [this] (const juce::String& line) { midi.logLine ("WRITER " + holderName + ": " + line); };
        report.show = [this] (const juce::String& text) { status = text; };
        midi.listeners.add (this);
    }

    // A plain read is waiting for the gate.
    bool isReadDue() const noexcept { return queued; }

    // The status texts, by what they say (StatusReport); each is followed by a change message, which also goes out
    // when a held result keeps the text, so that listeners take up the data.
    // Progress of an edit, a read nobody on a page asked for, a dump that arrived unasked.
    void showProgress (const juce::String& text)
    {
        report.background (text);
        sendChangeMessage();
    }
    // The edit's result.
    void showResult (const juce::String& text)
    {
        report.result (text);
        sendChangeMessage();
    }
    // The edit was refused, not confirmed or not sent.
    void showFailure (const juce::String& text)
    {
        report.heldResult (text);
        sendChangeMessage();
    }

    // Asks for the data now, or when the gate is free; the caller has set its status, which comes back once the
    // request goes out after a wait.
    void readWhenFree() { openRead (status, false); }

    // The received data with every queued edit applied, oldest first.
    Data withEdits (const Data& received) const
    {
        Data edited (received);
        for (size_t i = 0; i < edits.size(); ++i) // by index: an edit may queue another
            edits[i] (edited);
        return edited;
    }

    // The reply was handled: the edits are used up and the timer stops.
    void endExchange()
    {
        awaiting = false;
        writing = false;
        edits.clear();
        stopTimer();
    }

    // Sends the write-back from the read's answer. False when another sender took the gate in between: the edits
    // stay queued and a fresh read waits for the gate. On true the edits are used up; the answer is awaited.
    bool sendWrite (const std::vector<uint8_t>& body)
    {
        SysExGate::Exchange exchange;
        exchange.holder = this;
        exchange.name = holderName;
        exchange.message = body;
        exchange.expect = SysExGate::statusAnswer();
        exchange.onSent = [this] {
            awaiting = true;
            writing = true;
            timeoutTicks = replyTimeoutTicks;
        };
        exchange.onAnswer = [this] (const std::vector<uint8_t>& answer) { takeWriteAnswer (answer); };
        if (! midi.gate.openNow (std::move (exchange)))
        {
            debounceTicks = 0;
            openRead (readingText, false);
            return false;
        }
        edits.clear();
        if (! isTimerRunning())
            startTimer (tickMs);
        return true;
    }

    // The data of a read's answer; false for an answer that carries none the writer can use.
    virtual bool unpackReply (const std::vector<uint8_t>& body, Data& out) const = 0;
    // The awaited read, with the edits still queued.
    virtual void takeReply (const Data& received) = 0;
    // The synthesizer confirmed the write-back.
    virtual void written() = 0;
    // The read-back after a refusal: what the synthesizer holds, for the screen.
    virtual void adoptReadBack (const Data& received) = 0;

private:
    // readBack: the read that shows what the synthesizer holds after it refused a write; the answer's meaning
    // travels with the exchange.
    void openRead (const juce::String& sentStatus, bool readBack)
    {
        SysExGate::Exchange exchange;
        exchange.holder = this;
        exchange.name = holderName;
        exchange.message = MinilogueXD::buildRequest (midi.midiChannel.load(), requestFunction);
        exchange.expect = SysExGate::dumpAnswer (dumpFunction);
        // A plain read gives way to a newer one while it waits; the read-back carries a refusal's report.
        if (! readBack)
            exchange.readOf = dataText;
        // A dump the writer cannot use is not the answer: the read stays open until its timeout.
        exchange.expect.accepts = [this] (const std::vector<uint8_t>& body) {
            Data unused {};
            return body[MinilogueXD::functionOffset] != dumpFunction || unpackReply (body, unused);
        };
        exchange.onSent = [this, sentStatus] {
            const bool waited = queued;
            queued = false;
            awaiting = true;
            writing = false;
            timeoutTicks = replyTimeoutTicks;
            if (waited)
                showProgress (sentStatus);
        };
        exchange.onAnswer = [this, readBack] (const std::vector<uint8_t>& answer) { takeReadAnswer (answer, readBack); };

        queued = true;
        if (midi.gate.open (std::move (exchange)) == SysExGate::Opened::queued)
            showProgress ("Waiting for " + midi.busyName() + " to finish before reading " + dataText + ".");
        if (! isTimerRunning())
            startTimer (tickMs);
    }

    void takeReadAnswer (const std::vector<uint8_t>& body, bool back)
    {
        awaiting = false;

        Data received {};
        if (body[MinilogueXD::functionOffset] != dumpFunction || ! unpackReply (body, received))
        {
            edits.clear();
            endExchange();
            showFailure (back ? refusedUnreadText() : readRefusedText());
            return;
        }

        if (back)
        {
            adoptReadBack (received);
            // Edits made meanwhile go into a fresh read after their debounce.
            if (edits.empty())
                stopTimer();
            showFailure (refusedShownText());
            return;
        }
        takeReply (received);
    }

    void takeWriteAnswer (const std::vector<uint8_t>& body)
    {
        awaiting = false;
        writing = false;
        const auto function = body[MinilogueXD::functionOffset];
        if (function == MinilogueXD::dataLoadCompleted || function == MinilogueXD::writeCompleted)
        {
            if (edits.empty())
                stopTimer();
            written();
            return;
        }
        // Said once the read-back shows what the synthesizer holds.
        showProgress (refusedText());
        openRead (refusedText(), true);
    }

    void timedOut()
    {
        midi.gate.giveUp (this);
        awaiting = false;
        const bool wasWrite = writing;
        writing = false;
        if (wasWrite)
        {
            // Edits made while the answer was awaited still go out after their debounce.
            if (edits.empty())
                stopTimer();
            showFailure (notConfirmedText());
            return;
        }
        endExchange();
        showFailure (noReplyText());
    }

    const MinilogueXD::Function requestFunction;
    const MinilogueXD::Function dumpFunction;
    const juce::String readingText;
    const juce::String dataText;
    const juce::String holderName;

    JUCE_DECLARE_NON_COPYABLE (ReadModifyWriter)
};
