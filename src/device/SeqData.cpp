/*
 * Decodes a program record's step sequence into SeqData and encodes it back into the record.
 * readFrom goes through RecordReader, which accepts any pointer and size and yields 0 past the
 * end, so a short or null record still fills every field. writeTo and writeChangesTo go through
 * RecordWriter, which indexes without bounds checks, so both return early unless the record holds
 * at least recordSize bytes. writeTo rewrites every sequence field, while writeChangesTo compares
 * against an earlier decoding and touches only what differs. Where fields share a 16-bit word,
 * writeChangesTo merges them bit by bit, so the bits it leaves alone keep their record values.
 */
#include "device/SeqData.h"

#include <algorithm>

namespace MinilogueXD
{
namespace
{
// Offsets within the program record; multi-byte numbers are little-endian.
constexpr size_t tempoOffset = 164;          // 164-165: tempo x10
// Read back as 1 when the byte is 0, and capped at maxStepLength. It is written clamped to 1..16,
// so a 0 never goes back into the record.
constexpr size_t stepLengthOffset = 166;     // 0 counts as 1
constexpr size_t stepResolutionOffset = 167;
constexpr size_t swingOffset = 168;          // swing + 75
constexpr size_t defaultGateOffset = 169;
constexpr size_t activeStepMaskOffset = 170; // 170-171
constexpr size_t motionSlotOffset = 174;     // per slot: flags byte, then parameter number
constexpr size_t motionSlotStride = 2;
constexpr size_t firstStepOffset = 190;
constexpr size_t stepStride = 52;

// Offsets within one step.
constexpr size_t noteInStep = 0;
constexpr size_t velocityInStep = 8;
constexpr size_t gateInStep = 16;
constexpr size_t firstLaneInStep = 24;
constexpr size_t laneStride = 7;

// Motion lane: bytes 0-4 hold bits 9..2 of values 0-4; bytes 5-6, read as 16 bits, hold bits 1..0 of
// value k at bits 2k and 2k+1.
constexpr size_t laneLowBitsOffset = 5;
// Worked split: value 514 is stored as high byte 514 >> 2 = 128 and low bits 514 & 3 = 2. For
// value k = 1, those two bits sit at bits 2 and 3 of the low-bits word, adding 2 << 2 = 8.
constexpr int laneHighShift = 2;
constexpr int laneLowBitsPerValue = 2;
constexpr int laneLowBitsMask = 3;

constexpr int slotOnBit = 1;
constexpr int slotSmoothBit = 2;

constexpr int maxStepLength = 16;
constexpr int maxStepResolution = 4;
constexpr int swingBias = 75;
constexpr int maxSwing = 75;
constexpr int maxDefaultGate = 72;
constexpr int bitsPerByte = 8;
constexpr int byteMask = 0xFF;

// Limits of the written values.
constexpr size_t recordSize = 1024;
constexpr int maxWord = 0xFFFF;
constexpr int maxParameterId = 255;
constexpr int maxNote = 127;
constexpr int maxVelocity = 127;
constexpr int maxGate = 200;
constexpr int tieGate = 255; // kept as it is
constexpr int maxMotionValue = 1023;

// Reads byte `offset`, or 0 past the end of the record.
class RecordReader final
{
public:
    // A null pointer forces size to 0, so every byteAt and wordAt call then returns 0 instead of
    // dereferencing it.
    RecordReader (const uint8_t* bytesIn, size_t sizeIn) : bytes (bytesIn), size (bytesIn == nullptr ? 0 : sizeIn) {}

    int byteAt (size_t offset) const { return offset < size ? static_cast<int> (bytes[offset]) : 0; }
    // The low byte comes first. A word whose second byte lies past the end keeps only its low
    // byte: with size 165, tempo is just byte 164.
    int wordAt (size_t offset) const { return byteAt (offset) | (byteAt (offset + 1) << bitsPerByte); }

private:
    const uint8_t* bytes;
    size_t size;
};
// Writes clamped values into a record known to be whole.
class RecordWriter final
{
public:
    explicit RecordWriter (std::vector<uint8_t>& recordIn) : record (recordIn) {}

    // Indexes the vector with no size check; callers keep offsets inside the record by returning
    // early on records shorter than recordSize. Each value is clamped to lowest..highest before
    // the narrowing cast, so it never wraps modulo 256.
    void byteAt (size_t offset, int value, int lowest, int highest)
    {
        record[offset] = static_cast<uint8_t> (std::clamp (value, lowest, highest));
    }

    void wordAt (size_t offset, int value)
    {
        // A negative value writes 0, and anything above 65535 writes 0xFFFF rather than its low 16
        // bits.
        const int word = std::clamp (value, 0, maxWord);
        record[offset] = static_cast<uint8_t> (word & byteMask);
        record[offset + 1] = static_cast<uint8_t> (word >> bitsPerByte);
    }

    // Replaces only the bits of mask in the 16-bit word at offset.
    void bitsAt (size_t offset, int mask, int bits)
    {
        // Bits outside mask come from the record as it is now. Example: a stored 0x0009 with mask
        // 0x0006 and bits 0x0005 becomes 0x0009 | 0x0004 = 0x000D.
        const int word = record[offset] | (record[offset + 1] << bitsPerByte);
        wordAt (offset, (word & ~mask) | (bits & mask));
    }

private:
    std::vector<uint8_t>& record;
};
} // namespace

// Overwrites every field; none keeps its previous value. Settings are capped on read, but notes,
// velocities, gates, parameter numbers and motion values keep the raw byte ranges.
void SeqData::readFrom (const uint8_t* program, size_t size)
{
    const RecordReader record (program, size);

    tempo = record.wordAt (tempoOffset);
    const int length = record.byteAt (stepLengthOffset);
    stepLength = length == 0 ? 1 : std::min (length, maxStepLength);
    stepResolution = std::min (record.byteAt (stepResolutionOffset), maxStepResolution);
    // Not clamped on read: a stored byte of 0 gives -75, and a byte above 150 gives a swing above
    // 75.
    swing = record.byteAt (swingOffset) - swingBias;
    defaultGate = std::min (record.byteAt (defaultGateOffset), maxDefaultGate);
    // Bit i stands for step i, so a stored 0x0005 turns on steps 0 and 2.
    activeStepMask = static_cast<uint16_t> (record.wordAt (activeStepMaskOffset));

    for (int i = 0; i < numMotionSlots; ++i)
    {
        const size_t at = motionSlotOffset + motionSlotStride * static_cast<size_t> (i);
        const int flags = record.byteAt (at);
        motionSlots[i].on = (flags & slotOnBit) != 0;
        motionSlots[i].smooth = (flags & slotSmoothBit) != 0;
        motionSlots[i].parameterId = record.byteAt (at + 1);
    }

    for (int s = 0; s < numSteps; ++s)
    {
        const size_t b = firstStepOffset + stepStride * static_cast<size_t> (s);
        Step& step = steps[s];

        for (int v = 0; v < numVoices; ++v)
        {
            const auto voice = static_cast<size_t> (v);
            step.note[v] = record.byteAt (b + noteInStep + voice);
            step.velocity[v] = record.byteAt (b + velocityInStep + voice);
            step.gate[v] = record.byteAt (b + gateInStep + voice);
        }

        for (int j = 0; j < numMotionLanes; ++j)
        {
            const size_t lane = b + firstLaneInStep + laneStride * static_cast<size_t> (j);
            // Read once per lane, because bytes 5 and 6 together carry the low two bits of all
            // five values.
            const int lowBits = record.wordAt (lane + laneLowBitsOffset);

            // Decoding example: high byte 128 with low bits 2 at bits 2 and 3 of lowBits gives
            // (128 << 2) | 2 = 514 for k = 1.
            for (int k = 0; k < valuesPerLane; ++k)
                step.motion[j][k] = (record.byteAt (lane + static_cast<size_t> (k)) << laneHighShift)
                                    | ((lowBits >> (laneLowBitsPerValue * k)) & laneLowBitsMask);
        }
    }
}

void SeqData::readFrom (const std::vector<uint8_t>& program)
{
    readFrom (program.data(), program.size());
}

void SeqData::writeTo (std::vector<uint8_t>& program) const
{
    // A record shorter than recordSize is left untouched rather than partly written. The furthest
    // byte written is the last lane's second low-bits byte, at 190 + 15 * 52 + 24 + 3 * 7 + 6 =
    // 1021.
    if (program.size() < recordSize)
        return;

    RecordWriter record (program);
    record.wordAt (tempoOffset, tempo);
    record.byteAt (stepLengthOffset, stepLength, 1, maxStepLength);
    record.byteAt (stepResolutionOffset, stepResolution, 0, maxStepResolution);
    // Swing is clamped to -75..75 before the bias is added, so 100 writes 150 and -100 writes 0.
    // The outer clamp to 0..150 then already holds.
    record.byteAt (swingOffset, std::clamp (swing, -maxSwing, maxSwing) + swingBias, 0, maxSwing + swingBias);
    record.byteAt (defaultGateOffset, defaultGate, 0, maxDefaultGate);
    record.wordAt (activeStepMaskOffset, activeStepMask);

    for (int i = 0; i < numMotionSlots; ++i)
    {
        const size_t at = motionSlotOffset + motionSlotStride * static_cast<size_t> (i);
        const auto& slot = motionSlots[i];
        // Writes the whole flags byte, so any flag bits other than on and smooth are cleared here,
        // whereas writeChangesTo keeps them.
        record.byteAt (at, (slot.on ? slotOnBit : 0) | (slot.smooth ? slotSmoothBit : 0), 0, byteMask);
        record.byteAt (at + 1, slot.parameterId, 0, maxParameterId);
    }

    for (int s = 0; s < numSteps; ++s)
    {
        const size_t b = firstStepOffset + stepStride * static_cast<size_t> (s);
        const Step& step = steps[s];

        for (int v = 0; v < numVoices; ++v)
        {
            const auto voice = static_cast<size_t> (v);
            record.byteAt (b + noteInStep + voice, step.note[v], 0, maxNote);
            record.byteAt (b + velocityInStep + voice, step.velocity[v], 0, maxVelocity);
            // 255 marks a tie and is written unchanged. Every other gate is clamped to 0..200, so
            // 230 writes 200 and -5 writes 0.
            const int gate = step.gate[v] == tieGate ? tieGate : std::clamp (step.gate[v], 0, maxGate);
            record.byteAt (b + gateInStep + voice, gate, 0, byteMask);
        }

        for (int j = 0; j < numMotionLanes; ++j)
        {
            const size_t lane = b + firstLaneInStep + laneStride * static_cast<size_t> (j);
            // Built up over all five values and written as one word, so both low-bits bytes are
            // replaced wholesale, unlike in writeChangesTo.
            int lowBits = 0;
            for (int k = 0; k < valuesPerLane; ++k)
            {
                // Example: 1023 writes high byte 255 and low bits 3, and 2000 is first clamped to
                // 1023 and writes the same.
                const int value = std::clamp (step.motion[j][k], 0, maxMotionValue);
                record.byteAt (lane + static_cast<size_t> (k), value >> laneHighShift, 0, byteMask);
                lowBits |= (value & laneLowBitsMask) << (laneLowBitsPerValue * k);
            }
            // The top six bits of the second low-bits byte carry nothing and are written as 0.
            record.wordAt (lane + laneLowBitsOffset, lowBits);
        }
    }
}

// Compares the raw fields of this object and before, not their clamped forms. A note changed from
// 300 to 400 is therefore still written, although both clamp to 127. Neither object is modified.
void SeqData::writeChangesTo (const SeqData& before, std::vector<uint8_t>& program) const
{
    if (program.size() < recordSize)
        return;

    RecordWriter record (program);
    if (tempo != before.tempo)
        record.wordAt (tempoOffset, tempo);
    if (stepLength != before.stepLength)
        record.byteAt (stepLengthOffset, stepLength, 1, maxStepLength);
    if (stepResolution != before.stepResolution)
        record.byteAt (stepResolutionOffset, stepResolution, 0, maxStepResolution);
    if (swing != before.swing)
        record.byteAt (swingOffset, std::clamp (swing, -maxSwing, maxSwing) + swingBias, 0, maxSwing + swingBias);
    if (defaultGate != before.defaultGate)
        record.byteAt (defaultGateOffset, defaultGate, 0, maxDefaultGate);
    // Example: before 0x0003 and now 0x0005 give changed 0x0006. Bits 1 and 2 take their new
    // values, and bit 0 and the other steps stay as the record has them.
    if (const int changed = activeStepMask ^ before.activeStepMask; changed != 0)
        record.bitsAt (activeStepMaskOffset, changed, activeStepMask);

    for (int i = 0; i < numMotionSlots; ++i)
    {
        const size_t at = motionSlotOffset + motionSlotStride * static_cast<size_t> (i);
        const auto& slot = motionSlots[i];
        const auto& old = before.motionSlots[i];
        // The flags byte shares its word with the parameter byte; only the changed flag bits move.
        const int changedFlags = (slot.on != old.on ? slotOnBit : 0) | (slot.smooth != old.smooth ? slotSmoothBit : 0);
        // bitsAt over the word at `at` rewrites the parameter byte with its own current value. A
        // parameterId written afterwards therefore still takes effect.
        if (changedFlags != 0)
            record.bitsAt (at, changedFlags, (slot.on ? slotOnBit : 0) | (slot.smooth ? slotSmoothBit : 0));
        if (slot.parameterId != old.parameterId)
            record.byteAt (at + 1, slot.parameterId, 0, maxParameterId);
    }

    for (int s = 0; s < numSteps; ++s)
    {
        const size_t b = firstStepOffset + stepStride * static_cast<size_t> (s);
        const Step& step = steps[s];
        const Step& old = before.steps[s];

        for (int v = 0; v < numVoices; ++v)
        {
            const auto voice = static_cast<size_t> (v);
            if (step.note[v] != old.note[v])
                record.byteAt (b + noteInStep + voice, step.note[v], 0, maxNote);
            if (step.velocity[v] != old.velocity[v])
                record.byteAt (b + velocityInStep + voice, step.velocity[v], 0, maxVelocity);
            if (step.gate[v] != old.gate[v])
            {
                const int gate = step.gate[v] == tieGate ? tieGate : std::clamp (step.gate[v], 0, maxGate);
                record.byteAt (b + gateInStep + voice, gate, 0, byteMask);
            }
        }

        for (int j = 0; j < numMotionLanes; ++j)
        {
            const size_t lane = b + firstLaneInStep + laneStride * static_cast<size_t> (j);
            for (int k = 0; k < valuesPerLane; ++k)
            {
                // Unchanged values are skipped, so their high byte and their two low bits stay as
                // stored, even where the record differs from before.
                if (step.motion[j][k] == old.motion[j][k])
                    continue;
                const int value = std::clamp (step.motion[j][k], 0, maxMotionValue);
                const int shift = laneLowBitsPerValue * k;
                record.byteAt (lane + static_cast<size_t> (k), value >> laneHighShift, 0, byteMask);
                // The mask for value k is 3 << 2k. For k = 4 it is 0x300, so both bits land in the
                // second low-bits byte and the other values' bits survive.
                record.bitsAt (lane + laneLowBitsOffset, laneLowBitsMask << shift, (value & laneLowBitsMask) << shift);
            }
        }
    }
}

// Reads only this object, never a record. An out-of-range step gives false rather than indexing
// outside steps.
bool SeqData::stepHasData (int step) const
{
    if (step < 0 || step >= numSteps)
        return false;

    const Step& s = steps[step];

    for (int v = 0; v < numVoices; ++v)
        if (s.note[v] > 0)
            return true;

    for (int j = 0; j < numMotionLanes; ++j)
        for (int k = 0; k < valuesPerLane; ++k)
            if (s.motion[j][k] != 0)
                return true;

    return false;
}
} // namespace MinilogueXD
