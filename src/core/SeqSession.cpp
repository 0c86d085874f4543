/*
 * Keeps a decoded copy of the step sequence held in the shared edit buffer and follows the
 * synthesizer's sequencer transport, moving the current step on MIDI clock. Edits change the shown
 * sequence at once and queue a write through the edit-buffer writer, whose request runs the edit
 * again on the program it reads at write time. The writer's change messages make the session
 * decode the buffer again and copy the writer's status. Start, Continue, Stop and clock arrive
 * through the MIDI listener calls.
 */
#include "core/SeqSession.h"

#include <algorithm>

namespace
{
// Six MIDI clock ticks make a sixteenth at 24 ticks per quarter note.
constexpr int ticksPerSixteenth = 6; // doubled by each resolution step up to a whole note
constexpr int maxResolution = 4;
constexpr int maxStepLength = 16;

constexpr int initialTempo = 1200; // 120.0 BPM
constexpr int initialGate = 72;
} // namespace

int SeqSession::ticksPerStep (int stepResolution) noexcept
{
    // The clamp bounds the shift, giving 6 to 96 ticks; resolution 2 gives 6 << 2 = 24 ticks, a
    // quarter note per step.
    return ticksPerSixteenth << std::clamp (stepResolution, 0, maxResolution);
}

MinilogueXD::SeqData SeqSession::initialSequence()
{
    // Fields not set below stay zero; the tempo is kept in tenths of a BPM.
    MinilogueXD::SeqData data {};
    data.tempo = initialTempo;
    data.stepLength = maxStepLength;
    data.defaultGate = initialGate;
    for (auto& slot : data.motionSlots)
        slot = { true, true, 0 };
    return data;
}

SeqSession::SeqSession (MidiIOManager& m, EditBufferWriter& w, PatchData& buffer)
    : midi (m), editBufferWriter (w), editBuffer (buffer), seq (initialSequence())
{
    editBufferWriter.addChangeListener (this);
    midi.listeners.add (this);
    // Decoding here makes a constructor given a whole program show that program's sequence, not
    // the initial one.
    decodeEditBuffer();
}

SeqSession::~SeqSession()
{
    midi.listeners.remove (this);
    editBufferWriter.removeChangeListener (this);
}

void SeqSession::decodeEditBuffer()
{
    // A partial buffer leaves the current sequence as it is and sends no broadcast.
    if (editBuffer.bytes.size() < PatchData::programSize)
        return;
    seq.readFrom (editBuffer.bytes);
    sendChangeMessage();
}

void SeqSession::edit (const Edit& fn)
{
    edit (fn, fn);
}

void SeqSession::edit (const Edit& shown, const Edit& onSynth)
{
    // An empty shown function queues nothing either; an empty onSynth still updates the display
    // but writes nothing.
    if (! shown)
        return;
    shown (seq);
    sendChangeMessage();

    // Not the sequence shown here: the synthesizer may have changed program since it was read.
    if (onSynth)
        editBufferWriter.requestWrite ([onSynth] (PatchData& program) { applyEdit (onSynth, program); });
}

void SeqSession::applyEdit (const Edit& fn, PatchData& program)
{
    if (program.bytes.size() < PatchData::programSize)
        return;
    // The fresh program is decoded twice over: before stays as read, so writeChangesTo can compare
    // and write only what fn altered.
    MinilogueXD::SeqData before {};
    before.readFrom (program.bytes);
    auto after = before;
    fn (after);
    after.writeChangesTo (before, program.bytes);
}

void SeqSession::writeBack (const MinilogueXD::SeqData& sequence, PatchData& program)
{
    // Unlike applyEdit, this writes the whole sequence, not just its changed values.
    sequence.writeTo (program.bytes);
}

void SeqSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    decodeEditBuffer();
    // decodeEditBuffer has already broadcast; this second broadcast carries the new status.
    status = editBufferWriter.status;
    sendChangeMessage();
}

void SeqSession::showTransport (const juce::String& text)
{
    // The synthesizer's own transport is background: it does not take the line from a held result of an edit.
    if (editBufferWriter.report.isHeld())
    {
        midi.logLine ("STEPS STATUS NOT SHOWN (a result is held): " + text);
        return;
    }
    status = text;
}

void SeqSession::midiStartReceived()
{
    running = true;
    // Start begins again at step 0, whereas Continue keeps the step and tick count.
    currentStep = 0;
    tickCount = 0;
    showTransport ("Hardware confirmed Start.");
    sendChangeMessage();
}

void SeqSession::midiContinueReceived()
{
    running = true;
    showTransport ("Hardware confirmed Continue.");
    sendChangeMessage();
}

void SeqSession::midiStopReceived()
{
    running = false;
    showTransport ("Hardware confirmed Stop.");
    sendChangeMessage();
}

void SeqSession::midiClockTick()
{
    if (! running)
        return;
    // At resolution 0 the step moves on the sixth tick after the last move.
    if (++tickCount < ticksPerStep (seq.stepResolution))
        return;

    tickCount = 0;
    // The clamp keeps the modulo away from zero or negative lengths.
    const int length = std::clamp (seq.stepLength, 1, maxStepLength);
    // The second modulo keeps the step non-negative: step -3 with length 16 gives (-2 % 16 + 16) %
    // 16 = 14, and step 20 gives 21 % 16 = 5.
    currentStep = ((currentStep + 1) % length + length) % length; // the pages may have left any step here
    sendChangeMessage();
}
