/*
 * Checks ParamLayout, which maps the direct targets 36 to 66 and a set of named offsets onto the
 * bytes of a PatchData program record. Each target has an offset, an encoding and a maximum; the
 * encoding is a single byte, a little-endian pair, or a pair read shifted right by 3. MULTI SHIFT
 * and MULTI SHAPE move to another pair with the engine-type byte at 38. Reads take missing bytes
 * as 0, and baseline writes round, limit and grow a short record. Helpers convert switch,
 * gate-time and parameter-row values to bytes and back.
 */
#include "device/MultiEngineUserParams.h"
#include "device/ParamLayout.h"
#include "device/PatchData.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

namespace
{
using ParamLayout::EnginePair;
using ParamLayout::Encoding;

// One row of the expected target table: where the target's value lives, how it is encoded, its
// largest value, and whether a baseline write is accepted.
struct ExpectedTarget
{
    int target;
    int offset; // in a USER program (the patterned record's byte 38 is 38, which counts as USER)
    Encoding encoding;
    int maxValue;
    bool baselineWritten;
    // Rows with an engine pair take their offset from the record's engine type, and offset then
    // gives the USER-program pair.
    EnginePair enginePair = EnginePair::none;
};

// The target-to-bytes agreement of the refresh, the seed and the baseline writer, in target order.
const ExpectedTarget expectedTargets[] = {
    { 36, 52, Encoding::wide, 1023, true, EnginePair::shift }, // MULTI SHIFT: the pair of the engine type
    { 37, 151, Encoding::wideSevenBit, 127, true },   // DELAY MIX
    { 38, 153, Encoding::wideSevenBit, 127, true },   // REVERB MIX
    { 39, 17, Encoding::byte, 127, true },            // PORTAMENTO
    { 40, 19, Encoding::wide, 1023, true },           // VOICE MODE DEPTH
    { 41, 24, Encoding::wide, 1023, true },           // VCO1 PITCH
    { 42, 26, Encoding::wide, 1023, true },           // VCO1 SHAPE
    { 43, 30, Encoding::wide, 1023, true },           // VCO2 PITCH
    { 44, 32, Encoding::wide, 1023, true },           // VCO2 SHAPE
    { 45, 36, Encoding::wide, 1023, true },           // CROSS MOD
    { 46, 46, Encoding::wide, 1023, false, EnginePair::shape }, // MULTI SHAPE: never rewritten from a baseline
    { 47, 54, Encoding::wide, 1023, true },           // VCO1 LEVEL
    { 48, 56, Encoding::wide, 1023, true },           // VCO2 LEVEL
    { 49, 58, Encoding::wide, 1023, true },           // MULTI LEVEL
    { 50, 60, Encoding::wide, 1023, true },           // CUTOFF
    { 51, 62, Encoding::wide, 1023, true },           // RESONANCE
    { 52, 66, Encoding::wide, 1023, true },           // A.EG ATTACK
    { 53, 68, Encoding::wide, 1023, true },           // A.EG DECAY
    { 54, 70, Encoding::wide, 1023, true },           // A.EG SUSTAIN
    { 55, 72, Encoding::wide, 1023, true },           // A.EG RELEASE
    { 56, 74, Encoding::wide, 1023, true },           // EG ATTACK
    { 57, 76, Encoding::wide, 1023, true },           // EG DECAY
    { 58, 78, Encoding::wide, 1023, true },           // EG INT
    { 59, 83, Encoding::wide, 1023, true },           // LFO1 RATE
    { 60, 85, Encoding::wide, 1023, true },           // LFO1 INT
    { 61, 95, Encoding::wide, 1023, true },           // MOD FX TIME
    { 62, 97, Encoding::wide, 1023, true },           // MOD FX DEPTH
    { 63, 107, Encoding::wide, 1023, true },          // REVERB TIME
    { 64, 109, Encoding::wide, 1023, true },          // REVERB DEPTH
    { 65, 101, Encoding::wide, 1023, true },          // DELAY TIME
    { 66, 103, Encoding::wide, 1023, true },          // DELAY DEPTH
};

// 36 to 66 inclusive is 31 targets, and both the expected table and ParamLayout::directTargets
// must have that many.
constexpr int expectedTargetCount = 31;

// An all-zero record of any length, for the short, empty and oversized record cases.
PatchData recordOfSize (size_t size)
{
    PatchData program;
    program.bytes.assign (size, 0);
    return program;
}

// A record whose every byte is its offset's low eight bits, so that any read from the wrong byte shows.
PatchData patternedRecord()
{
    PatchData program;
    // Offsets above 255 wrap, so bytes 256 and 0 look alike; every target offset checked here lies
    // below 256.
    for (size_t i = 0; i < program.bytes.size(); ++i)
        program.bytes[i] = (uint8_t) (i & 0xFF);
    return program;
}

void PrintTo (const ExpectedTarget& t, std::ostream* os) { *os << "target " << t.target; }

class DirectTargetBytes : public testing::TestWithParam<ExpectedTarget>
{
};

TEST (ParamLayout, MapsEveryDirectTargetInTargetOrder)
{
    // Checked first, so a table that gains or loses a row fails here rather than as a shifted
    // comparison.
    ASSERT_EQ (std::size (expectedTargets), (size_t) expectedTargetCount);
    ASSERT_EQ (ParamLayout::directTargets.size(), (size_t) expectedTargetCount);

    // Row r must serve target firstDirectTarget + r, so the rows are contiguous and in order with
    // no gaps.
    for (size_t row = 0; row < ParamLayout::directTargets.size(); ++row)
        EXPECT_EQ (ParamLayout::directTargets[row].target, ParamLayout::firstDirectTarget + (int) row);
}

TEST_P (DirectTargetBytes, FindsTheTargetsBytesWidthAndEncoding)
{
    const auto& expected = GetParam();
    const auto* row = ParamLayout::findTarget (expected.target);

    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->target, expected.target);
    EXPECT_EQ (row->enginePair, expected.enginePair);
    // Engine-paired rows are checked through targetOffset instead. The patterned record's byte 38
    // is 38, which counts as USER, so the shift resolves to 52 and the shape to 46.
    if (expected.enginePair == EnginePair::none)
        EXPECT_EQ (row->offset, expected.offset);
    EXPECT_EQ (ParamLayout::targetOffset (*row, patternedRecord()), expected.offset);
    EXPECT_EQ (row->encoding, expected.encoding);
    EXPECT_EQ (row->maxValue, expected.maxValue);
    EXPECT_EQ (row->baselineWritten, expected.baselineWritten);
}

TEST_P (DirectTargetBytes, ReadsTheValueFromItsOwnBytesOnly)
{
    const auto& expected = GetParam();
    auto program = patternedRecord();
    // low and high are what the patterned record holds at the offset and at the byte after it.
    const int low = expected.offset & 0xFF;
    const int high = (expected.offset + 1) & 0xFF;

    int wanted = 0;
    switch (expected.encoding)
    {
        case Encoding::byte:         wanted = low; break;
        case Encoding::wide:         wanted = low | (high << 8); break;
        // Seven-bit targets read the pair and drop its low three bits. DELAY MIX at 151 reads 151
        // + 152 x 256 = 39063, which shifts to 4882; the expected value is not held to maxValue.
        case Encoding::wideSevenBit: wanted = (low | (high << 8)) >> 3; break;
    }

    EXPECT_EQ (ParamLayout::readTarget (program, expected.target), wanted);
}

TEST_P (DirectTargetBytes, BaselineRoundTripsThroughItsOwnBytesOnly)
{
    const auto& expected = GetParam();
    auto program = patternedRecord();
    const auto before = program.bytes;
    // maxValue - 3 stays inside the range, so the read-back must equal it without any limiting; a
    // seven-bit target's 124 is stored as 992.
    const int value = expected.maxValue - 3;

    const bool written = ParamLayout::writeTargetBaseline (program, expected.target, value);

    ASSERT_EQ (written, expected.baselineWritten);

    // A refused write must leave every byte, and the length, as it was.
    if (! expected.baselineWritten)
    {
        EXPECT_EQ (program.bytes, before);
        return;
    }

    EXPECT_EQ (ParamLayout::readTarget (program, expected.target), value);

    // A byte target touches only its offset, and a pair target also the next byte. Every other
    // byte must still show its pattern.
    const size_t lastTouched = (size_t) expected.offset + (expected.encoding == Encoding::byte ? 0 : 1);
    for (size_t i = 0; i < program.bytes.size(); ++i)
        if (i < (size_t) expected.offset || i > lastTouched)
            ASSERT_EQ (program.bytes[i], before[i]) << "byte " << i;
}

TEST_P (DirectTargetBytes, ReadsZeroFromAnEmptyRecord)
{
    // The read must yield a value, and that value must be 0, for every target even when the record
    // has no bytes at all.
    EXPECT_EQ (ParamLayout::readTarget (recordOfSize (0), GetParam().target), 0);
}

INSTANTIATE_TEST_SUITE_P (AllTargets, DirectTargetBytes, testing::ValuesIn (expectedTargets),
                          [] (const testing::TestParamInfo<ExpectedTarget>& info)
                          { return "Target" + std::to_string (info.param.target); });

struct EngineCase
{
    const char* name;
    int typeByte;
    int engine;      // the engine type it counts as
    int shapeOffset; // the pair the shape is read from
    int shiftOffset; // the pair the shift is read from and written to
};

void PrintTo (const EngineCase& c, std::ostream* os) { *os << c.name; }

// Programs of each engine type; a type byte above 2 counts as USER.
const EngineCase engineCases[] = {
    { "Noise", 0, 0, 42, 48 },
    { "Vpm", 1, 1, 44, 50 },
    { "User", 2, 2, 46, 52 },
    { "TypeByte3CountsAsUser", 3, 2, 46, 52 },
    { "TypeByte255CountsAsUser", 255, 2, 46, 52 },
};

class EngineTypePairs : public testing::TestWithParam<EngineCase>
{
protected:
    // A patterned record with byte 38 replaced by the case's type byte, so every other byte still
    // shows its own offset.
    PatchData programOfThisType() const
    {
        auto program = patternedRecord();
        program.bytes[38] = (uint8_t) GetParam().typeByte;
        return program;
    }
};

TEST_P (EngineTypePairs, OneRuleGivesTheEngineTypeAndItsPairs)
{
    const auto& c = GetParam();

    // The offset helpers accept either the engine number or the raw type byte and give the same
    // pair, so 255 maps to USER's 46 and 52. The pairs step by two bytes per engine: 42/48, 44/50,
    // 46/52.
    EXPECT_EQ (ParamLayout::engineTypeFromByte (c.typeByte), c.engine);
    EXPECT_EQ (ParamLayout::engineType (programOfThisType()), c.engine);
    EXPECT_EQ (ParamLayout::multiShapeOffset (c.engine), c.shapeOffset);
    EXPECT_EQ (ParamLayout::multiShiftOffset (c.engine), c.shiftOffset);
    EXPECT_EQ (ParamLayout::multiShapeOffset (c.typeByte), c.shapeOffset);
    EXPECT_EQ (ParamLayout::multiShiftOffset (c.typeByte), c.shiftOffset);
}

TEST_P (EngineTypePairs, ShapeAndShiftAreReadFromThePairOfTheEngineType)
{
    const auto& c = GetParam();
    const auto program = programOfThisType();
    // What a wide read of the patterned record gives at an offset; at 46 it is 46 + 47 x 256 =
    // 12078.
    const auto wideAt = [] (int offset) { return (offset & 0xFF) | (((offset + 1) & 0xFF) << 8); };

    EXPECT_EQ (ParamLayout::readTarget (program, 46), wideAt (c.shapeOffset));
    EXPECT_EQ (ParamLayout::readTarget (program, 36), wideAt (c.shiftOffset));
}

TEST_P (EngineTypePairs, ShiftBaselineIsWrittenIntoThePairOfTheEngineTypeOnly)
{
    const auto& c = GetParam();
    auto program = programOfThisType();
    const auto before = program.bytes;

    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, 36, 700.0));

    // 700 lands in the shift pair of this engine only, and the pairs of the other engines keep
    // their pattern.
    EXPECT_EQ (ParamLayout::readWide (program, c.shiftOffset), 700);
    for (size_t i = 0; i < program.bytes.size(); ++i)
        if (i != (size_t) c.shiftOffset && i != (size_t) c.shiftOffset + 1)
            ASSERT_EQ (program.bytes[i], before[i]) << "byte " << i;
}

TEST_P (EngineTypePairs, ShapeBaselineIsNeverWritten)
{
    auto program = programOfThisType();
    const auto before = program.bytes;

    // Whatever the engine, the shape refuses a baseline and the record stays as it was.
    EXPECT_FALSE (ParamLayout::writeTargetBaseline (program, 46, 700.0));
    EXPECT_EQ (program.bytes, before);
}

INSTANTIATE_TEST_SUITE_P (Engines, EngineTypePairs, testing::ValuesIn (engineCases),
                          [] (const testing::TestParamInfo<EngineCase>& info) { return std::string (info.param.name); });

TEST (ParamLayout, ARecordTooShortForTheTypeByteIsANoiseProgram)
{
    // 38 bytes end just before the type byte at 38, so the program counts as Noise, engine 0.
    auto program = recordOfSize (38);

    EXPECT_EQ (ParamLayout::engineType (program), 0);
    // The Noise shift pair is bytes 48 and 49, past the end of this record. The read-back of 513
    // (low byte 1, high byte 2) therefore needs the write to have extended the record.
    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, 36, 513.0));
    EXPECT_EQ (ParamLayout::readWide (program, 48), 513);
    EXPECT_EQ (ParamLayout::readTarget (program, 36), 513);
}

TEST (ParamLayout, KnowsNoTargetOutsideTheDirectRange)
{
    // Numbers just below the range (28, 35) and just above it (67), plus negative and huge ones,
    // give no row and no value. The write is refused and the record is unchanged.
    for (int target : { std::numeric_limits<int>::min(), -1, 0, 28, 35, 67, 1000 })
    {
        auto program = patternedRecord();
        const auto before = program.bytes;

        EXPECT_EQ (ParamLayout::findTarget (target), nullptr) << target;
        EXPECT_FALSE (ParamLayout::readTarget (program, target).has_value()) << target;
        EXPECT_FALSE (ParamLayout::writeTargetBaseline (program, target, 100.0)) << target;
        EXPECT_EQ (program.bytes, before) << target;
    }
}

TEST (ParamLayout, ShortRecordReadsMissingBytesAsZero)
{
    // 25 bytes, so byte 24 exists and byte 25 does not.
    auto program = recordOfSize (25);
    program.bytes[24] = 0x9A;

    // VCO 1 pitch: byte 24 alone, its high byte lies beyond the end; VCO 2 pitch: both bytes missing.
    EXPECT_EQ (ParamLayout::readTarget (program, 41), 0x9A);
    EXPECT_EQ (ParamLayout::readTarget (program, 43), 0);

    // Cutting to 24 bytes removes byte 24 as well, so both pitches read 0.
    program.bytes.resize (24);
    EXPECT_EQ (ParamLayout::readTarget (program, 41), 0);
    EXPECT_EQ (ParamLayout::readTarget (program, 43), 0);
}

TEST (ParamLayout, ReadsBeyondTheEndAndBeforeTheStartAsZero)
{
    const auto program = patternedRecord();

    EXPECT_EQ (ParamLayout::readByte (program, -1), 0);
    EXPECT_EQ (ParamLayout::readByte (program, 1024), 0);
    EXPECT_EQ (ParamLayout::readByte (program, std::numeric_limits<int>::max()), 0);
    // The pair at 1023 gives its low byte 0xFF, and 0 for the missing high byte.
    EXPECT_EQ (ParamLayout::readWide (program, 1023), 1023 & 0xFF);
    EXPECT_EQ (ParamLayout::readWide (program, std::numeric_limits<int>::max()), 0);
}

TEST (ParamLayout, WideValueBeforeTheStartReadsAsZero)
{
    auto program = recordOfSize (1024);
    program.bytes[0] = 5;

    // Byte -1 is missing and byte 0 is 5. The read gives 0 rather than 5 x 256 = 1280, so a pair
    // starting before the record reads as 0 as a whole.
    EXPECT_EQ (ParamLayout::readWide (program, -1), 0);
}

TEST (ParamLayout, MixReadsTheWideValueInItsSevenBitForm)
{
    auto program = recordOfSize (1024);
    program.bytes[151] = 0xFF; // 0x3FF: the top seven bits are 127
    program.bytes[152] = 0x03;
    program.bytes[153] = 0x07; // 7: below one seven-bit step
    program.bytes[154] = 0x00;

    // 0x3FF >> 3 = 127 and 7 >> 3 = 0.
    EXPECT_EQ (ParamLayout::readTarget (program, 37), 127);
    EXPECT_EQ (ParamLayout::readTarget (program, 38), 0);
}

TEST (ParamLayout, DelayMixBaselineIsStoredShiftedLeftAndGrowsAShortRecord)
{
    auto program = recordOfSize (600);

    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, 37, 100.0));

    // Writing into a 600-byte record grows it to PatchData::programSize.
    EXPECT_EQ (program.bytes.size(), PatchData::programSize);
    EXPECT_EQ (program.bytes[151], 0x20); // 100 << 3 = 800 = 0x320
    EXPECT_EQ (program.bytes[152], 3);
}

TEST (ParamLayout, MultiShapeBaselineLeavesEvenAShortRecordUntouched)
{
    auto program = recordOfSize (10);

    // The shape write is refused before any growth, so the record keeps its 10 bytes.
    EXPECT_FALSE (ParamLayout::writeTargetBaseline (program, 46, 700.0));
    EXPECT_EQ (program.bytes.size(), 10u);
}

TEST (ParamLayout, BaselineWriteKeepsALongerRecordsLength)
{
    auto program = recordOfSize (1100);

    // Target 50 is CUTOFF at ParamLayout::cutoff, and a record already longer than a program is
    // neither cut nor grown.
    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, 50, 512.0));
    EXPECT_EQ (program.bytes.size(), 1100u);
    EXPECT_EQ (ParamLayout::readWide (program, ParamLayout::cutoff), 512);
}

struct BaselineCase
{
    int target;
    double baseline;
    int stored; // the value read back in the target's own units
};

void PrintTo (const BaselineCase& c, std::ostream* os)
{
    *os << "target " << c.target << " baseline " << c.baseline << " stores " << c.stored;
}

class BaselineLimits : public testing::TestWithParam<BaselineCase>
{
};

// Values are rounded to the nearest step with halves going up, then held to 0..maxValue in the
// target's own units.
TEST_P (BaselineLimits, RoundsAndLimitsToTheTargetsRange)
{
    const auto& c = GetParam();
    auto program = recordOfSize (1024);

    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, c.target, c.baseline));
    EXPECT_EQ (ParamLayout::readTarget (program, c.target), c.stored);
}

// Worked cases: 511.5 stores 512, 1022.5 stores 1023 and 0.49 stores 0. The byte target 39 holds
// 200 to 127. The seven-bit mixes 37 and 38 limit in seven-bit units, so 500 gives 127. NaN and
// infinity both store 0, not the maximum.
INSTANTIATE_TEST_SUITE_P (
    Cases, BaselineLimits,
    testing::Values (BaselineCase { 50, 2000.0, 1023 }, BaselineCase { 50, -5.0, 0 }, BaselineCase { 50, 511.5, 512 },
                     BaselineCase { 50, 1022.5, 1023 }, BaselineCase { 50, 0.49, 0 },
                     BaselineCase { 39, 200.0, 127 }, BaselineCase { 39, 63.5, 64 }, BaselineCase { 39, -1.0, 0 },
                     BaselineCase { 37, 63.5, 64 }, BaselineCase { 38, 500.0, 127 }, BaselineCase { 38, -20.0, 0 },
                     BaselineCase { 41, std::numeric_limits<double>::quiet_NaN(), 0 },
                     BaselineCase { 41, std::numeric_limits<double>::infinity(), 0 }),
                          CaseNameFromPrint());

TEST (ParamLayout, TenBitBaselineIsStoredLowByteFirst)
{
    auto program = recordOfSize (1024);

    // 1000 is 0x3E8, so 0xE8 goes to byte 24 and 0x03 to byte 25.
    ASSERT_TRUE (ParamLayout::writeTargetBaseline (program, 41, 1000.0));
    EXPECT_EQ (program.bytes[24], 1000 & 0xFF);
    EXPECT_EQ (program.bytes[25], 1000 >> 8);
}

TEST (ParamLayout, ByteEditOnAnEmptyRecordFirstGrowsItToAProgramOfZeros)
{
    for (int routing : { 0, 1 })
    {
        auto program = recordOfSize (0);

        // Growing fills with zeros, so only the routing byte carries the written value.
        ASSERT_TRUE (ParamLayout::writeByte (program, ParamLayout::multiRouting, routing));

        ASSERT_EQ (program.bytes.size(), PatchData::programSize);
        for (size_t i = 0; i < program.bytes.size(); ++i)
            ASSERT_EQ (program.bytes[i], i == (size_t) ParamLayout::multiRouting ? routing : 0) << "byte " << i;
    }
}

TEST (ParamLayout, ByteEditKeepsALongerRecordsLengthAndLimitsTheValue)
{
    auto program = recordOfSize (1100);

    // Byte 1099 is inside this 1100-byte record, so it is written, and 300 is held to 255; below,
    // -4 is held to 0.
    ASSERT_TRUE (ParamLayout::writeByte (program, 1099, 300));
    EXPECT_EQ (program.bytes.size(), 1100u);
    EXPECT_EQ (program.bytes[1099], 255);

    ASSERT_TRUE (ParamLayout::writeByte (program, ParamLayout::arpRate, -4));
    EXPECT_EQ (program.bytes[(size_t) ParamLayout::arpRate], 0);
}

TEST (ParamLayout, WriteOutsideEvenAGrownRecordChangesNothing)
{
    for (int offset : { -1, 1024, std::numeric_limits<int>::max() })
    {
        // These offsets fall outside even a record grown to a program's size, so neither write
        // happens and the 30-byte record is not grown.
        auto program = recordOfSize (30);

        EXPECT_FALSE (ParamLayout::writeByte (program, offset, 1)) << offset;
        EXPECT_FALSE (ParamLayout::writeWide (program, offset, 1)) << offset;
        EXPECT_EQ (program.bytes.size(), 30u) << offset;
    }
}

TEST (ParamLayout, WideWriteAtTheLastByteStoresTheLowByteOnly)
{
    auto program = recordOfSize (1024);

    // Writing 0x1234 at the last byte keeps only 0x34, since the 0x12 has no byte to go to, and
    // the record does not grow.
    ASSERT_TRUE (ParamLayout::writeWide (program, 1023, 0x1234));
    EXPECT_EQ (program.bytes.size(), 1024u);
    EXPECT_EQ (program.bytes[1023], 0x34);
    EXPECT_EQ (program.bytes[1022], 0);
}

// ccValue is the value the switch sends, and position is the byte it stores.
struct PositionCase
{
    int ccValue;
    int segments;
    int position;
};

void PrintTo (const PositionCase& c, std::ostream* os)
{
    *os << "cc " << c.ccValue << " of " << c.segments << " segments stores " << c.position;
}

class SwitchPositionValues : public testing::TestWithParam<PositionCase>
{
};

// The cases fit rounding ccValue x (segments - 1) / 127, never below 0. For example, 42 of 4 gives
// 0.99 and stores 1, 63 of 2 gives 0.496 and stores 0, and 169 of 4 gives 3.99 and stores 4.
TEST_P (SwitchPositionValues, AreTheRoundedShareOfTheSegmentCount)
{
    const auto& c = GetParam();
    EXPECT_EQ (ParamLayout::positionValue (c.ccValue, c.segments), c.position);
}

INSTANTIATE_TEST_SUITE_P (Cases, SwitchPositionValues,
                          testing::Values (
                              // Voice mode, built from 169, 127, 85, 42: stores 4 POLY to 1 ARP/LATCH.
                              PositionCase { 169, 4, 4 }, PositionCase { 127, 4, 3 }, PositionCase { 85, 4, 2 },
                              PositionCase { 42, 4, 1 },
                              // Octave switches send 0, 42, 85, 127 and store 0 to 3.
                              PositionCase { 0, 4, 0 },
                              // Three-segment switches send 0, 64, 127 and store 0 to 2; sync and ring's 127 is 2.
                              PositionCase { 64, 3, 1 }, PositionCase { 127, 3, 2 }, PositionCase { 63, 3, 1 },
                              // Two-segment switches, built from 0 and 127.
                              PositionCase { 127, 2, 1 }, PositionCase { 63, 2, 0 }, PositionCase { 64, 2, 1 },
                              // A switch of one segment, or none, stores 0.
                              PositionCase { 127, 1, 0 }, PositionCase { 127, 0, 0 }),
                          CaseNameFromPrint());

TEST (ParamLayout, WaveByteAboveTwoShowsTheLastWave)
{
    EXPECT_EQ (ParamLayout::waveIndexFromByte (0), 0);
    EXPECT_EQ (ParamLayout::waveIndexFromByte (1), 1);
    EXPECT_EQ (ParamLayout::waveIndexFromByte (2), 2);
    EXPECT_EQ (ParamLayout::waveIndexFromByte (7), 2);
    EXPECT_EQ (ParamLayout::waveIndexFromByte (255), 2);
}

TEST (ParamLayout, RingWinsOverSync)
{
    // Any nonzero ring gives segment 2 whatever sync holds; otherwise any nonzero sync, even 200,
    // gives 1.
    EXPECT_EQ (ParamLayout::syncRingSegment (0, 0), 0);
    EXPECT_EQ (ParamLayout::syncRingSegment (1, 0), 1);
    EXPECT_EQ (ParamLayout::syncRingSegment (0, 1), 2);
    EXPECT_EQ (ParamLayout::syncRingSegment (1, 1), 2);
    EXPECT_EQ (ParamLayout::syncRingSegment (200, 0), 1);
}

TEST (ParamLayout, GateTimeFaderStoresOneToSeventyThree)
{
    // Fader values 0..1023 map onto stored bytes 1..73. Values outside that range are held to the
    // ends, and NaN stores 1.
    EXPECT_EQ (ParamLayout::gateTimeToByte (0.0), 1);
    EXPECT_EQ (ParamLayout::gateTimeToByte (1023.0), 73);
    EXPECT_EQ (ParamLayout::gateTimeToByte (-50.0), 1);
    EXPECT_EQ (ParamLayout::gateTimeToByte (5000.0), 73);
    EXPECT_EQ (ParamLayout::gateTimeToByte (std::numeric_limits<double>::quiet_NaN()), 1);

    EXPECT_DOUBLE_EQ (ParamLayout::gateTimeFromByte (1), 0.0);
    EXPECT_DOUBLE_EQ (ParamLayout::gateTimeFromByte (73), 1023.0);
    EXPECT_LT (ParamLayout::gateTimeFromByte (0), 0.0); // below the fader's range: the fader shows 0
}

TEST (ParamLayout, GateTimeRoundTripsEveryStoredStep)
{
    // Every stored step from 1 to 73 survives a trip to the fader and back, so no two steps share
    // a fader value.
    for (int stored = 1; stored <= 73; ++stored)
        EXPECT_EQ (ParamLayout::gateTimeToByte (ParamLayout::gateTimeFromByte (stored)), stored) << stored;
}

// shown is the value a row displays, and stored is the byte it keeps.
struct ParamRowCase
{
    int kind;
    int shown;
    int stored;
};

void PrintTo (const ParamRowCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << " showing " << c.shown << " stores " << c.stored;
}

class MultiEngineParamRows : public testing::TestWithParam<ParamRowCase>
{
};

TEST_P (MultiEngineParamRows, StoreTheShownValueByKind)
{
    const auto& c = GetParam();
    EXPECT_EQ (ParamLayout::paramRowToByte (c.kind, c.shown), c.stored);
}

// Row kinds as ints, since the conversions take the kind as a number.
constexpr int stepped = MultiEngineUserParams::ParamDef::stepped;
constexpr int percent = MultiEngineUserParams::ParamDef::percent;
constexpr int vpm = MultiEngineUserParams::ParamDef::vpm;

// Worked cases: VPM rows store shown + 100 (-100 gives 0, 100 gives 200), stepped rows store shown
// - 1 (10 gives 9), and percent rows store the shown value. All are held to 0..255, so 200 VPM and
// 300 stepped store 255 and -150 VPM stores 0.
INSTANTIATE_TEST_SUITE_P (
    Cases, MultiEngineParamRows,
    testing::Values (ParamRowCase { vpm, -100, 0 }, ParamRowCase { vpm, 0, 100 }, ParamRowCase { vpm, 100, 200 },
                     ParamRowCase { vpm, 200, 255 }, ParamRowCase { vpm, -150, 0 },
                     ParamRowCase { stepped, 1, 0 }, ParamRowCase { stepped, 10, 9 }, ParamRowCase { stepped, 0, 0 },
                     ParamRowCase { stepped, 300, 255 }, ParamRowCase { percent, 0, 0 },
                     ParamRowCase { percent, 100, 100 }, ParamRowCase { percent, 256, 255 },
                     ParamRowCase { percent, std::numeric_limits<int>::min(), 0 },
                     ParamRowCase { vpm, std::numeric_limits<int>::max(), 255 }),
                          CaseNameFromPrint());

TEST (ParamLayout, ParamRowShowsTheStoredByteByKind)
{
    EXPECT_EQ (ParamLayout::paramRowFromByte (vpm, 0), -100);
    EXPECT_EQ (ParamLayout::paramRowFromByte (vpm, 200), 100);
    EXPECT_EQ (ParamLayout::paramRowFromByte (stepped, 0), 1);
    EXPECT_EQ (ParamLayout::paramRowFromByte (percent, 42), 42);

    // Every stored byte of each kind must come back from its shown value, so the two conversions
    // are inverses over 0..255.
    for (int kind : { stepped, percent, vpm })
        for (int stored = 0; stored <= 255; ++stored)
        {
            const int shown = ParamLayout::paramRowFromByte (kind, stored);
            ASSERT_EQ (ParamLayout::paramRowToByte (kind, shown), stored) << kind << " " << stored;
        }
}

TEST (ParamLayout, InitProgramReadsAsTheSynthesizersInitSound)
{
    const auto init = PatchData::makeInit();

    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::voiceMode), ParamLayout::voiceModePoly);
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::vco1Octave), 1); // 8'
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::vco2Octave), 1);
    // The wave byte is shown through waveIndexFromByte, so any byte above 2 would also read as 2.
    EXPECT_EQ (ParamLayout::waveIndexFromByte (ParamLayout::readByte (init, ParamLayout::vco1Wave)), 2);
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::lfoWave), 1);   // TRI
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::lfoMode), 1);   // NORMAL
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::lfoTarget), 2); // PITCH
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::multiOctave), 1);
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::joyYPlusRange), 100);
    EXPECT_EQ (ParamLayout::readByte (init, ParamLayout::joyYMinusRange), 100);

    // Each VPM parameter row of the init program shows 0, which is stored as 100.
    for (int row = 0; row < ParamLayout::paramRowCount; ++row)
        EXPECT_EQ (ParamLayout::paramRowFromByte (vpm, ParamLayout::readByte (init, ParamLayout::vpmParams + row)), 0);

    // Pitches centred, filter open, full VCO 1 level, effect times and depths at 511, mixes at 64.
    EXPECT_EQ (ParamLayout::readTarget (init, 41), 512);
    EXPECT_EQ (ParamLayout::readTarget (init, 43), 512);
    EXPECT_EQ (ParamLayout::readTarget (init, 50), 1023);
    EXPECT_EQ (ParamLayout::readTarget (init, 47), 1023);
    EXPECT_EQ (ParamLayout::readTarget (init, 59), 680);
    EXPECT_EQ (ParamLayout::readTarget (init, 60), 512);
    for (int target : { 61, 62, 63, 64, 65, 66 })
        EXPECT_EQ (ParamLayout::readTarget (init, target), 511) << target;
    // Both mixes read 64 in seven-bit form, and portamento reads 0.
    EXPECT_EQ (ParamLayout::readTarget (init, 37), 64);
    EXPECT_EQ (ParamLayout::readTarget (init, 38), 64);
    EXPECT_EQ (ParamLayout::readTarget (init, 39), 0);
}
// The offsets outside the LFO target map, as the program format has them: written out here rather than taken from the
// layout's own names, so that a name pointing at the wrong byte fails.
struct OffsetCase
{
    const char* what;
    int offset;     // the layout's name for it
    int programByte;
};

void PrintTo (const OffsetCase& c, std::ostream* os) { *os << c.what; }

class ProgramOffsets : public testing::TestWithParam<OffsetCase>
{
};

// A layout name that points at a different byte than the literal one fails here.
TEST_P (ProgramOffsets, AreTheProgramFormatsBytes)
{
    EXPECT_EQ (GetParam().offset, GetParam().programByte);
}

const OffsetCase programOffsets[] = {
    { "VoiceMode", ParamLayout::voiceMode, 21 },
    { "Vco1Wave", ParamLayout::vco1Wave, 22 },
    { "Vco1Octave", ParamLayout::vco1Octave, 23 },
    { "Vco2Wave", ParamLayout::vco2Wave, 28 },
    { "Vco2Octave", ParamLayout::vco2Octave, 29 },
    { "Sync", ParamLayout::sync, 34 },
    { "Ring", ParamLayout::ring, 35 },
    { "MultiType", ParamLayout::multiType, 38 },
    { "NoiseSubtype", ParamLayout::noiseSubtype, 39 },
    { "VpmSubtype", ParamLayout::vpmSubtype, 40 },
    { "UserOscillator", ParamLayout::userOscillator, 41 },
    { "Drive", ParamLayout::drive, 64 },
    { "KeyTrack", ParamLayout::keyTrack, 65 },
    { "EgTarget", ParamLayout::egTarget, 80 },
    { "LfoWave", ParamLayout::lfoWave, 81 },
    { "LfoMode", ParamLayout::lfoMode, 82 },
    { "LfoTarget", ParamLayout::lfoTarget, 87 },
    { "ModOn", ParamLayout::modOn, 88 },
    { "DelayOn", ParamLayout::delayOn, 99 },
    { "ReverbOn", ParamLayout::reverbOn, 105 },
    { "JoystickYPlusAssign", ParamLayout::joyYPlusAssign, 113 },
    { "JoystickYPlusRange", ParamLayout::joyYPlusRange, 114 },
    { "JoystickYMinusAssign", ParamLayout::joyYMinusAssign, 115 },
    { "JoystickYMinusRange", ParamLayout::joyYMinusRange, 116 },
    { "EgVelocity", ParamLayout::egVelocity, 128 },
    { "AmpEgVelocity", ParamLayout::ampEgVelocity, 129 },
    { "MultiOctave", ParamLayout::multiOctave, 130 },
    { "MultiRouting", ParamLayout::multiRouting, 131 },
    { "FirstVpmParameter", ParamLayout::vpmParams, 136 },
    { "FirstUserParameter", ParamLayout::userParams, 142 },
    { "AftertouchAssign", ParamLayout::aftertouchAssign, 155 },
    { "ArpGateTime", ParamLayout::arpGateTime, 1022 },
    { "ArpRate", ParamLayout::arpRate, 1023 },
};

INSTANTIATE_TEST_SUITE_P (Bytes, ProgramOffsets, testing::ValuesIn (programOffsets),
                          [] (const auto& info) { return std::string (info.param.what); });

TEST (ParamLayout, InitProgramHoldsItsValuesAtTheProgramFormatsBytes)
{
    const auto init = PatchData::makeInit();
    // Literal byte numbers check makeInit itself, independently of the layout's names.
    const struct { int programByte; int value; } bytes[] = {
        { 21, 4 },   // POLY
        { 23, 1 },   // VCO 1 8'
        { 29, 1 },   // VCO 2 8'
        { 81, 1 },   // LFO TRI
        { 82, 1 },   // LFO NORMAL
        { 87, 2 },   // LFO target PITCH
        { 114, 100 }, // joystick ranges centred
        { 116, 100 },
    };
    for (const auto& b : bytes)
        EXPECT_EQ (init.bytes[(size_t) b.programByte], b.value) << b.programByte;
    for (int programByte = 136; programByte <= 141; ++programByte) // VPM parameters shown 0: stored 100
        EXPECT_EQ (init.bytes[(size_t) programByte], 100) << programByte;
}
} // namespace
