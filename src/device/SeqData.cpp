#include "device/SeqData.h"

#include <algorithm>

namespace MinilogueXD
{
namespace
{
// Offsets within the program record; multi-byte numbers are little-endian.
constexpr size_t tempoOffset = 164;          // 164-165: tempo x10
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
constexpr int laneHighShift = 2;
constexpr int laneLowBitsPerValue = 2;
constexpr int laneLowBitsMask = 3;

constexpr int slotOnBit = 1;
constexpr int slotSmoothBit = 2;

constexpr int maxStepLength = 16;
constexpr int maxStepResolution = 4;
constexpr int swingBias = 75;
constexpr int maxDefaultGate = 72;
constexpr int bitsPerByte = 8;

// Reads byte `offset`, or 0 past the end of the record.
class RecordReader final
{
public:
    RecordReader (const uint8_t* bytesIn, size_t sizeIn) : bytes (bytesIn), size (bytesIn == nullptr ? 0 : sizeIn) {}

    int byteAt (size_t offset) const { return offset < size ? static_cast<int> (bytes[offset]) : 0; }
    int wordAt (size_t offset) const { return byteAt (offset) | (byteAt (offset + 1) << bitsPerByte); }

private:
    const uint8_t* bytes;
    size_t size;
};
} // namespace

void SeqData::readFrom (const uint8_t* program, size_t size)
{
    const RecordReader record (program, size);

    tempo = record.wordAt (tempoOffset);
    const int length = record.byteAt (stepLengthOffset);
    stepLength = length == 0 ? 1 : std::min (length, maxStepLength);
    stepResolution = std::min (record.byteAt (stepResolutionOffset), maxStepResolution);
    swing = record.byteAt (swingOffset) - swingBias;
    defaultGate = std::min (record.byteAt (defaultGateOffset), maxDefaultGate);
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
            const int lowBits = record.wordAt (lane + laneLowBitsOffset);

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
