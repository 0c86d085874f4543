#pragma once

#include "device/MidiIOManager.h"
#include "device/PatchData.h"
#include "device/SeqData.h"
#include "jobs/EditBufferWriter.h"

#include <juce_events/juce_events.h>

#include <functional>

// The step sequence of the synthesizer's current program, decoded; it follows the synthesizer's sequencer (Start,
// Continue, Stop, clock) and writes sequence edits back through the edit-buffer writer, so the program's other
// settings are never overwritten with stale values. Broadcasts a change after every change of the sequence, the
// status, the running state or the current step. Message thread only; no locks.
class SeqSession final : public juce::ChangeBroadcaster,
                         public juce::ChangeListener,
                         public MidiIOManager::Listener
{
public:
    // MIDI clock ticks (24 per quarter note) per step, by resolution clamped to 0..4: a sixteenth up to a whole note.
    static int ticksPerStep (int stepResolution) noexcept;

    // Listens to the writer, joins midi's listeners and decodes the edit buffer.
    SeqSession (MidiIOManager& midi, EditBufferWriter& editBufferWriter, PatchData& editBuffer);
    // Leaves midi's listeners and stops listening to the writer.
    ~SeqSession() override;

    using Edit = std::function<void (MinilogueXD::SeqData&)>;

    // Applies fn to the sequence at once and queues its write-back (an empty fn does nothing). The synthesizer may
    // hold another program by the time the writer reads it, so fn runs again on that fresh read and only what it
    // changed there is written: fn must set the values it edits, never copy the sequence it was given at first.
    void edit (const Edit& fn);
    // The same, with another function for the fresh read (a whole-pattern fader scales the fresh read's values
    // rather than the ones it started from).
    void edit (const Edit& shown, const Edit& onSynth);

    // Runs fn on the program's decoded sequence and writes only the values and bits it changed; a program shorter
    // than 1024 bytes is left as it is.
    static void applyEdit (const Edit& fn, PatchData& program);

    // Writes the sequence into a program; a program shorter than 1024 bytes is left as it is.
    static void writeBack (const MinilogueXD::SeqData& sequence, PatchData& program);

    // The writer adopted, wrote or reported: decode again and take its status.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void midiClockTick() override;
    void midiStartReceived() override;
    void midiContinueReceived() override;
    void midiStopReceived() override;

    MidiIOManager& midi;
    EditBufferWriter& editBufferWriter;
    PatchData& editBuffer;
    MinilogueXD::SeqData seq;   // the pages also re-decode it after loading a program
    juce::String status;        // the pages write it too (the step strip's play button)
    bool running = false;       // the synthesizer's sequencer is playing
    int currentStep = 0;        // 0..15
    int tickCount = 0;          // clock ticks since the last step advance

private:
    static MinilogueXD::SeqData initialSequence();
    // A text of the synthesizer's transport, unless the writer holds a result of an edit.
    void showTransport (const juce::String& text);
    // Decodes the edit buffer when it holds a whole program, and broadcasts.
    void decodeEditBuffer();

    JUCE_DECLARE_NON_COPYABLE (SeqSession)
};
