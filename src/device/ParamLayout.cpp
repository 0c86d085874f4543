/*
 * Reads and writes the parameter bytes of a program record. readByte and readWide check the offset
 * against the record's size and give 0 past the end; writeByte and writeWide first check the
 * offset against the size the record will have once grown, then grow it. Targets 36..66 are rows
 * of directTargets, which findTarget indexes directly. readTarget and writeRow resolve a row's
 * offset through targetOffset, which gives the engine pair for 36 and 46, and then apply the row's
 * encoding. The rest converts panel values to and from stored bytes.
 */
#include "device/ParamLayout.h"

#include "device/MultiEngineUserParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ParamLayout
{
namespace
{
constexpr int bitsPerByte = 8;
constexpr int sevenBitShift = 3;    // the mix bytes hold a 10-bit value; CC 107 and 110 carry its top seven bits
constexpr int sevenBitTarget = 127; // highest value of a 7-bit target
constexpr int gateTimeSteps = 72;   // the gate-time byte holds 1..73
constexpr int vpmCentre = 100;      // a VPM row's 0 is stored as 100

constexpr int enginePairStride = 2; // NOISE, VPM and USER pairs follow one another

constexpr TargetBytes wideTarget (int target, int offset) noexcept
{
    return { target, offset, Encoding::wide, tenBitMax, true, EnginePair::none };
}

// The offset -1 is never used as a byte: targetOffset picks the pair from byte 38 at each call, so
// a write follows the engine type the program has at that moment.
constexpr TargetBytes enginePairTarget (int target, EnginePair pair) noexcept
{
    // The shape is never rewritten from a baseline.
    return { target, -1, Encoding::wide, tenBitMax, pair != EnginePair::shape, pair };
}

// Limits the size to the int range, so that comparing it with an int offset cannot wrap.
int recordSize (const PatchData& program) noexcept
{
    return (int) std::min (program.bytes.size(), (size_t) std::numeric_limits<int>::max());
}

// Whether a byte at offset exists once a short record has been grown to the program size.
bool fitsAfterGrowth (const PatchData& program, int offset) noexcept
{
    // A short record counts as 1024 bytes and a longer one as its own length. For a 10-byte
    // record, offset 1023 passes (the write then grows it) and 1024 fails.
    return offset >= 0 && (size_t) offset < std::max (program.bytes.size(), PatchData::programSize);
}
} // namespace

// The rows must stay in target order with none missing, because findTarget uses target - 36 as the
// index; one misplaced row would shift every later lookup.
const std::array<TargetBytes, directTargetCount> directTargets { {
    enginePairTarget (36, EnginePair::shift),
    { 37, delayMix, Encoding::wideSevenBit, sevenBitTarget, true, EnginePair::none },
    { 38, reverbMix, Encoding::wideSevenBit, sevenBitTarget, true, EnginePair::none },
    { 39, portamento, Encoding::byte, sevenBitTarget, true, EnginePair::none },
    wideTarget (40, voiceModeDepth),
    wideTarget (41, vco1Pitch),
    wideTarget (42, vco1Shape),
    wideTarget (43, vco2Pitch),
    wideTarget (44, vco2Shape),
    wideTarget (45, crossMod),
    enginePairTarget (46, EnginePair::shape),
    wideTarget (47, mixerVco1),
    wideTarget (48, mixerVco2),
    wideTarget (49, mixerMulti),
    wideTarget (50, cutoff),
    wideTarget (51, resonance),
    wideTarget (52, ampEgAttack),
    wideTarget (53, ampEgDecay),
    wideTarget (54, ampEgSustain),
    wideTarget (55, ampEgRelease),
    wideTarget (56, egAttack),
    wideTarget (57, egDecay),
    wideTarget (58, egInt),
    wideTarget (59, lfoRate),
    wideTarget (60, lfoInt),
    wideTarget (61, modTime),
    wideTarget (62, modDepth),
    wideTarget (63, reverbTime),
    wideTarget (64, reverbDepth),
    wideTarget (65, delayTime),
    wideTarget (66, delayDepth),
} };

const TargetBytes* findTarget (int target) noexcept
{
    // This is the only bounds check before the array is indexed.
    if (target < firstDirectTarget || target > lastDirectTarget)
        return nullptr;

    return &directTargets[(size_t) (target - firstDirectTarget)];
}

int engineTypeFromByte (int stored) noexcept
{
    // Callers may pass any int, not only a byte: -1 gives NOISE and 7 gives USER.
    return std::clamp (stored, multiTypeNoise, multiTypeUser);
}

int engineType (const PatchData& program) noexcept
{
    return engineTypeFromByte (readByte (program, multiType));
}

int multiShapeOffset (int type) noexcept
{
    // Example: USER (2) gives 42 + 2 x 2 = 46 (userShape); multiShiftOffset gives 48 + 4 = 52
    // (userShift).
    return noiseShape + enginePairStride * engineTypeFromByte (type);
}

int multiShiftOffset (int type) noexcept
{
    return noiseShift + enginePairStride * engineTypeFromByte (type);
}

int targetOffset (const TargetBytes& row, const PatchData& program) noexcept
{
    switch (row.enginePair)
    {
        case EnginePair::none:  return row.offset;
        case EnginePair::shape: return multiShapeOffset (engineType (program));
        case EnginePair::shift: return multiShiftOffset (engineType (program));
    }

    // Reached only by an enum value outside the three named ones.
    return row.offset;
}

int readByte (const PatchData& program, int offset) noexcept
{
    if (offset < 0 || offset >= recordSize (program))
        return 0;

    return program.bytes[(size_t) offset];
}

int readWide (const PatchData& program, int offset) noexcept
{
    // Checked before offset + 1 is formed, so that the largest offset cannot overflow.
    if (offset < 0 || offset >= recordSize (program))
        return 0;

    // A high byte beyond the end reads as 0, which leaves the low byte alone.
    return readByte (program, offset) | (readByte (program, offset + 1) << bitsPerByte);
}

bool writeByte (PatchData& program, int offset, int value)
{
    if (! fitsAfterGrowth (program, offset))
        return false;

    // Growth happens only after the check passes, so a rejected write leaves the length unchanged.
    program.growToProgramSize();

    program.bytes[(size_t) offset] = (uint8_t) std::clamp (value, 0, byteMax);
    return true;
}

bool writeWide (PatchData& program, int offset, int value)
{
    if (! fitsAfterGrowth (program, offset))
        return false;

    program.growToProgramSize();

    const int v = std::clamp (value, 0, wideMax);
    program.bytes[(size_t) offset] = (uint8_t) (v & byteMax);

    // After growth the record has at least 1024 bytes, so only offset 1023 of a 1024-byte record
    // loses its high byte.
    if ((size_t) offset + 1 < program.bytes.size())
        program.bytes[(size_t) offset + 1] = (uint8_t) (v >> bitsPerByte);

    return true;
}

std::optional<int> readTarget (const PatchData& program, int target) noexcept
{
    const auto* row = findTarget (target);

    if (row == nullptr)
        return std::nullopt;

    const int offset = targetOffset (*row, program);

    switch (row->encoding)
    {
        case Encoding::byte:         return readByte (program, offset);
        case Encoding::wide:         return readWide (program, offset);
        // Example: a stored 1023 reads as 127 and 512 reads as 64; the low three bits are dropped.
        case Encoding::wideSevenBit: return readWide (program, offset) >> sevenBitShift;
    }

    return std::nullopt;
}

namespace
{
bool writeRow (PatchData& program, const TargetBytes& row, int value)
{
    // The value is limited before the shift, so 127 is stored as 1016 and reads back as 127.
    const int v = std::clamp (value, 0, row.maxValue);
    const int offset = targetOffset (row, program);

    switch (row.encoding)
    {
        case Encoding::byte:         return writeByte (program, offset, v);
        case Encoding::wide:         return writeWide (program, offset, v);
        case Encoding::wideSevenBit: return writeWide (program, offset, v << sevenBitShift);
    }

    return false;
}
} // namespace

bool writeTarget (PatchData& program, int target, int value)
{
    const auto* row = findTarget (target);
    // An unknown target short-circuits before writeRow, so the record is not grown.
    return row != nullptr && writeRow (program, *row, value);
}

bool writeTargetBaseline (PatchData& program, int target, double baseline)
{
    const auto* row = findTarget (target);

    // Returning here, before writeRow, keeps the shape row (46) and unknown numbers from growing
    // the record.
    if (row == nullptr || ! row->baselineWritten)
        return false;

    const double finite = std::isfinite (baseline) ? baseline : 0.0;
    // Limited before rounding. Example: a baseline of 511.6 stores 512, and 2000.0 on a 7-bit row
    // stores 127.
    return writeRow (program, *row, (int) std::lround (std::clamp (finite, 0.0, (double) row->maxValue)));
}

int positionValue (int ccValue, int segmentCount) noexcept
{
    if (segmentCount <= 1)
        return 0;

    // Example: three segments with a CC value of 64 give lround (64 x 2 / 127) = lround (1.008) =
    // 1; 127 gives 2.
    return (int) std::lround ((double) ccValue * (segmentCount - 1) / sevenBitMax);
}

int waveIndexFromByte (int stored) noexcept
{
    constexpr int lastWave = 2;
    return std::clamp (stored, 0, lastWave);
}

int syncRingSegment (int syncByte, int ringByte) noexcept
{
    constexpr int off = 0, syncOn = 1, ringOn = 2;

    // Checked first, so RING wins when both bytes are on.
    if (ringByte != 0)
        return ringOn;

    return syncByte != 0 ? syncOn : off;
}

int gateTimeToByte (double fader) noexcept
{
    // NaN and infinity count as 0. Example: a fader at 0 gives 1, 512 gives lround (36.03) + 1 =
    // 37, and 1023 gives 73.
    const double limited = std::isfinite (fader) ? std::clamp (fader, 0.0, (double) tenBitMax) : 0.0;
    return (int) std::lround (limited * gateTimeSteps / tenBitMax) + 1;
}

double gateTimeFromByte (int stored) noexcept
{
    // Example: 73 gives 1023, 37 gives 511.5 and a stored 0 gives about -14.2.
    return (double) (stored - 1) * tenBitMax / gateTimeSteps;
}

int paramRowToByte (int kind, int shown) noexcept
{
    // Widen first so that an extreme shown value cannot overflow before the limit.
    long long stored = shown;

    // Examples: stepped 1 stores 0, VPM -100 stores 0 and VPM 100 stores 200; a percent row stores
    // the shown value.
    if (kind == MultiEngineUserParams::ParamDef::stepped)
        stored -= 1;
    else if (kind == MultiEngineUserParams::ParamDef::vpm)
        stored += vpmCentre;

    return (int) std::clamp (stored, 0LL, (long long) byteMax);
}

int paramRowFromByte (int kind, int stored) noexcept
{
    // Because the input is limited first, a stepped row shows 1..256 and a VPM row -100..155.
    stored = std::clamp (stored, 0, byteMax);

    if (kind == MultiEngineUserParams::ParamDef::stepped)
        return stored + 1;

    if (kind == MultiEngineUserParams::ParamDef::vpm)
        return stored - vpmCentre;

    return stored;
}
} // namespace ParamLayout
