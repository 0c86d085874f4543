#include "core/SeqSession.h"

#include <algorithm>

namespace
{
constexpr int ticksPerSixteenth = 6; // doubled by each resolution step up to a whole note
constexpr int maxResolution = 4;
constexpr int maxStepLength = 16;

constexpr int initialTempo = 1200; // 120.0 BPM
constexpr int initialGate = 72;
} // namespace

int SeqSession::ticksPerStep (int stepResolution) noexcept
{
    return ticksPerSixteenth << std::clamp (stepResolution, 0, maxResolution);
}

MinilogueXD::SeqData SeqSession::initialSequence()
{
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
    decodeEditBuffer();
}

SeqSession::~SeqSession()
{
    midi.listeners.remove (this);
    editBufferWriter.removeChangeListener (this);
}

void SeqSession::decodeEditBuffer()
{
    if (editBuffer.bytes.size() < PatchData::programSize)
        return;
    seq.readFrom (editBuffer.bytes);
    sendChangeMessage();
}

void SeqSession::edit (const std::function<void (MinilogueXD::SeqData&)>& fn)
{
    if (! fn)
        return;
    fn (seq);
    sendChangeMessage();

    // The whole sequence as it is now; the writer applies it to a fresh read of the synthesizer's program.
    editBufferWriter.requestWrite ([sequence = seq] (PatchData& program) { writeBack (sequence, program); });
}

void SeqSession::writeBack (const MinilogueXD::SeqData& sequence, PatchData& program)
{
    sequence.writeTo (program.bytes);
}

void SeqSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    decodeEditBuffer();
    status = editBufferWriter.status;
    sendChangeMessage();
}

void SeqSession::midiStartReceived()
{
    running = true;
    currentStep = 0;
    tickCount = 0;
    status = "Hardware confirmed Start.";
    sendChangeMessage();
}

void SeqSession::midiContinueReceived()
{
    running = true;
    status = "Hardware confirmed Continue.";
    sendChangeMessage();
}

void SeqSession::midiStopReceived()
{
    running = false;
    status = "Hardware confirmed Stop.";
    sendChangeMessage();
}

void SeqSession::midiClockTick()
{
    if (! running)
        return;
    if (++tickCount < ticksPerStep (seq.stepResolution))
        return;

    tickCount = 0;
    const int length = std::clamp (seq.stepLength, 1, maxStepLength);
    currentStep = ((currentStep + 1) % length + length) % length; // the pages may have left any step here
    sendChangeMessage();
}
