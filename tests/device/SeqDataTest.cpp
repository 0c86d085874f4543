/*
 * Checks how SeqData::readFrom turns a 1024-byte program record into tempo, header settings, four
 * motion slots and sixteen steps, and what stepHasData reports for a step. A local store function
 * writes the same layout in reverse. Random sequences are stored with it, decoded back with
 * decode, and compared member by member with expectSame. Each step takes 52 bytes from byte 190:
 * four notes, four velocities and four gates at offsets 0, 8 and 16, then four 7-byte motion lanes
 * from offset 24. Other tests set single bytes, cut records short or fill the layout's gaps to
 * show what the decoder takes and what it ignores.
 */
#include "device/PatchData.h"
#include "device/SeqData.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

using MinilogueXD::SeqData;

namespace
{
constexpr size_t recordSize = 1024;
// One past the last byte the sequence uses: 190 + 16 × 52 = 1022. Bytes 1022 and 1023 of a record
// carry no sequence data.
constexpr size_t seqEnd = 1022; // the sequence ends at byte 1021
constexpr size_t firstStep = 190;
constexpr size_t stepBytes = 52;
constexpr size_t firstLane = 24;
constexpr size_t laneBytes = 7;

// Gives the offset of the first byte of motion lane `lane` in step `step`. For step 15, lane 3 it
// is 190 + 780 + 24 + 21 = 1015, and that lane's seven bytes end at 1021.
size_t laneAt (int step, int lane)
{
    return firstStep + stepBytes * static_cast<size_t> (step) + firstLane + laneBytes * static_cast<size_t> (lane);
}

// The writing side of the layout, as the sequencer session stores an edited sequence.
void store (const SeqData& d, std::vector<uint8_t>& r)
{
    // Tempo is 16 bits, low byte first, in bytes 164 and 165.
    r[164] = static_cast<uint8_t> (d.tempo & 0xFF);
    r[165] = static_cast<uint8_t> (d.tempo >> 8);
    r[166] = static_cast<uint8_t> (d.stepLength);
    r[167] = static_cast<uint8_t> (d.stepResolution);
    // Swing is stored offset by 75, so -75 becomes byte 0 and 0 becomes byte 75.
    r[168] = static_cast<uint8_t> (d.swing + 75);
    r[169] = static_cast<uint8_t> (d.defaultGate);
    r[170] = static_cast<uint8_t> (d.activeStepMask & 0xFF);
    r[171] = static_cast<uint8_t> (d.activeStepMask >> 8);
    for (int i = 0; i < 4; ++i)
    {
        // Each slot takes two bytes from byte 174. Bit 0 of the first byte is on and bit 1 is
        // smooth, and the second byte is the parameter id. Slots end at byte 181, leaving 182..189
        // unused before the first step.
        r[174 + 2 * static_cast<size_t> (i)] = static_cast<uint8_t> ((d.motionSlots[i].on ? 1 : 0) | (d.motionSlots[i].smooth ? 2 : 0));
        r[175 + 2 * static_cast<size_t> (i)] = static_cast<uint8_t> (d.motionSlots[i].parameterId);
    }
    for (int s = 0; s < 16; ++s)
    {
        const size_t b = firstStep + stepBytes * static_cast<size_t> (s);
        for (size_t v = 0; v < 4; ++v)
        {
            // Voice v of a step uses offsets v, 8 + v and 16 + v, so offsets 4..7, 12..15 and
            // 20..23 of every step stay unused.
            r[b + v] = static_cast<uint8_t> (d.steps[s].note[v]);
            r[b + 8 + v] = static_cast<uint8_t> (d.steps[s].velocity[v]);
            r[b + 16 + v] = static_cast<uint8_t> (d.steps[s].gate[v]);
        }
        for (int j = 0; j < 4; ++j)
        {
            const size_t lane = laneAt (s, j);
            // Each lane packs five 10-bit values. The top eight bits of value k go to byte k, and
            // its low two bits go to bits 2k and 2k+1 of a field split over bytes 5 and 6, low
            // byte first. For example, 7 at k = 3 puts 7 >> 2 = 1 in byte 3 and 7 & 3 = 3 in bits
            // 6..7 of byte 5.
            int low = 0;
            for (int k = 0; k < 5; ++k)
            {
                const int m = d.steps[s].motion[j][k];
                r[lane + static_cast<size_t> (k)] = static_cast<uint8_t> (m >> 2);
                low |= (m & 3) << (2 * k);
            }
            r[lane + 5] = static_cast<uint8_t> (low & 0xFF);
            r[lane + 6] = static_cast<uint8_t> (low >> 8);
        }
    }
}

// Decodes into a value-initialised SeqData, so any member the decoder leaves alone compares as
// zero.
SeqData decode (const std::vector<uint8_t>& record)
{
    SeqData d {};
    d.readFrom (record.data(), record.size());
    return d;
}

// Field by field: the structure has padding, so it is not compared as memory.
void expectSame (const SeqData& a, const SeqData& b, const std::string& context)
{
    // Names the run or case in every failure reported below.
    SCOPED_TRACE (context);
    EXPECT_EQ (a.tempo, b.tempo);
    EXPECT_EQ (a.stepLength, b.stepLength);
    EXPECT_EQ (a.stepResolution, b.stepResolution);
    EXPECT_EQ (a.swing, b.swing);
    EXPECT_EQ (a.defaultGate, b.defaultGate);
    EXPECT_EQ (a.activeStepMask, b.activeStepMask);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a.motionSlots[i].on, b.motionSlots[i].on) << "slot " << i;
        EXPECT_EQ (a.motionSlots[i].smooth, b.motionSlots[i].smooth) << "slot " << i;
        EXPECT_EQ (a.motionSlots[i].parameterId, b.motionSlots[i].parameterId) << "slot " << i;
    }
    for (int s = 0; s < 16; ++s)
    {
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (a.steps[s].note[v], b.steps[s].note[v]) << "step " << s << " voice " << v;
            EXPECT_EQ (a.steps[s].velocity[v], b.steps[s].velocity[v]) << "step " << s << " voice " << v;
            EXPECT_EQ (a.steps[s].gate[v], b.steps[s].gate[v]) << "step " << s << " voice " << v;
        }
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (a.steps[s].motion[j][k], b.steps[s].motion[j][k]) << "step " << s << " lane " << j << " value " << k;
    }
}

// Draws values inside the ranges the decoder passes through unchanged: step length 1..16,
// resolution 0..4, swing -75..180, gate 0..72 and motion 0..1023. A stored and then decoded
// sequence must therefore equal the original exactly.
SeqData randomSequence (std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<int> tenBits (0, 1023);
    SeqData d {};
    d.tempo = byte (rng) | (byte (rng) << 8);
    d.stepLength = 1 + byte (rng) % 16;
    d.stepResolution = byte (rng) % 5;
    d.swing = byte (rng) - 75;
    d.defaultGate = byte (rng) % 73;
    d.activeStepMask = static_cast<uint16_t> (byte (rng) | (byte (rng) << 8));
    for (auto& slot : d.motionSlots)
    {
        slot.on = byte (rng) % 2 == 1;
        slot.smooth = byte (rng) % 2 == 1;
        slot.parameterId = byte (rng);
    }
    for (auto& step : d.steps)
    {
        for (int v = 0; v < 4; ++v)
        {
            step.note[v] = byte (rng);
            step.velocity[v] = byte (rng);
            step.gate[v] = byte (rng);
        }
        for (auto& lane : step.motion)
            for (auto& m : lane)
                m = tenBits (rng);
    }
    return d;
}
} // namespace

TEST (SeqData, ValueInitialisedIsAllZero)
{
    // Value initialisation must zero every member, nested step and slot arrays included, because
    // decode and the tests below start from it.
    const SeqData d {};
    EXPECT_EQ (d.tempo, 0);
    EXPECT_EQ (d.stepLength, 0);
    EXPECT_EQ (d.activeStepMask, 0);
    EXPECT_FALSE (d.motionSlots[3].smooth);
    EXPECT_EQ (d.steps[15].motion[3][4], 0);
}

TEST (SeqData, InitProgramDecodesToTheDefaultSequence)
{
    const auto init = PatchData::makeInit();
    SeqData d {};
    // readFrom also accepts the byte container directly, without a pointer and size.
    d.readFrom (init.bytes);

    struct Row
    {
        const char* field;
        int value;
        int expected;
    };
    const Row rows[] = { { "tempo", d.tempo, 1200 },
                         { "stepLength", d.stepLength, 16 },
                         { "stepResolution", d.stepResolution, 0 },
                         { "swing", d.swing, 0 },
                         { "defaultGate", d.defaultGate, 54 },
                         { "activeStepMask", d.activeStepMask, 0 } };
    for (const auto& row : rows)
        EXPECT_EQ (row.value, row.expected) << row.field;

    for (const auto& slot : d.motionSlots)
    {
        EXPECT_FALSE (slot.on);
        EXPECT_FALSE (slot.smooth);
        EXPECT_EQ (slot.parameterId, 0);
    }
    for (int s = 0; s < SeqData::numSteps; ++s)
    {
        for (int v = 0; v < SeqData::numVoices; ++v)
            EXPECT_EQ (d.steps[s].note[v], 0);
        // The init program has no positive note and no motion value in any step, so no step counts
        // as having data.
        EXPECT_FALSE (d.stepHasData (s)) << "step " << s;
    }
}

// Describes one header byte set alone in a zeroed record, together with the int member it must
// decode to. The member is reached through a pointer to member, so one test body serves every
// header field.
struct ByteCase
{
    size_t offset;
    uint8_t byte;
    int SeqData::*field;
    int expected;
};

void PrintTo (const ByteCase& c, std::ostream* os) { *os << "byte " << c.offset << " holding " << (int) c.byte; }

class SeqDataHeaderByte : public ::testing::TestWithParam<ByteCase>
{
};

TEST_P (SeqDataHeaderByte, DecodesWithItsLimits)
{
    const auto& c = GetParam();
    std::vector<uint8_t> record (recordSize, 0);
    record[c.offset] = c.byte;
    const auto d = decode (record);
    EXPECT_EQ (d.*c.field, c.expected) << "byte " << c.offset << " = " << int (c.byte);
}

// Step length is held to 1..16, resolution to at most 4 and default gate to at most 72. Swing is
// only shifted by 75, so byte 255 gives 180. Each tempo byte fills its own half of the 16-bit
// value.
INSTANTIATE_TEST_SUITE_P (
    Header,
    SeqDataHeaderByte,
    ::testing::Values (ByteCase { 166, 0, &SeqData::stepLength, 1 },
                       ByteCase { 166, 1, &SeqData::stepLength, 1 },
                       ByteCase { 166, 16, &SeqData::stepLength, 16 },
                       ByteCase { 166, 20, &SeqData::stepLength, 16 },
                       ByteCase { 166, 255, &SeqData::stepLength, 16 },
                       ByteCase { 167, 4, &SeqData::stepResolution, 4 },
                       ByteCase { 167, 9, &SeqData::stepResolution, 4 },
                       ByteCase { 168, 0, &SeqData::swing, -75 },
                       ByteCase { 168, 75, &SeqData::swing, 0 },
                       ByteCase { 168, 150, &SeqData::swing, 75 },
                       ByteCase { 168, 200, &SeqData::swing, 125 },
                       ByteCase { 168, 255, &SeqData::swing, 180 },
                       ByteCase { 169, 72, &SeqData::defaultGate, 72 },
                       ByteCase { 169, 100, &SeqData::defaultGate, 72 },
                       ByteCase { 164, 0xFF, &SeqData::tempo, 0xFF },
                       ByteCase { 165, 0xFF, &SeqData::tempo, 0xFF00 }),
                          CaseNameFromPrint());

TEST (SeqData, WideValuesAreLittleEndian)
{
    std::vector<uint8_t> record (recordSize, 0);
    // 0x04B0 is 1200, which shows byte 164 is the low half. The mask bytes give 0x8001, setting
    // bits 0 and 15.
    record[164] = 0xB0;
    record[165] = 0x04;
    record[170] = 0x01;
    record[171] = 0x80;
    const auto d = decode (record);
    EXPECT_EQ (d.tempo, 1200);
    EXPECT_EQ (d.activeStepMask, 0x8001);
}

struct SlotCase
{
    uint8_t flags;
    bool on;
    bool smooth;
};

void PrintTo (const SlotCase& c, std::ostream* os) { *os << "flags " << (int) c.flags; }

class SeqDataSlotFlags : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P (SeqDataSlotFlags, BitZeroIsOnAndBitOneSmooth)
{
    const auto& c = GetParam();
    // The same flags byte is tried in every slot. Parameter byte 0xC8 must come through as 200
    // while the flag bits vary.
    for (int slot = 0; slot < SeqData::numMotionSlots; ++slot)
    {
        std::vector<uint8_t> record (recordSize, 0);
        record[174 + 2 * static_cast<size_t> (slot)] = c.flags;
        record[175 + 2 * static_cast<size_t> (slot)] = 0xC8;
        const auto d = decode (record);
        EXPECT_EQ (d.motionSlots[slot].on, c.on) << "slot " << slot << " flags " << int (c.flags);
        EXPECT_EQ (d.motionSlots[slot].smooth, c.smooth) << "slot " << slot << " flags " << int (c.flags);
        EXPECT_EQ (d.motionSlots[slot].parameterId, 200);
    }
}

// Bits 2..7 of the flags byte are ignored, as 0xFC, 0xFD and 0xFF show.
INSTANTIATE_TEST_SUITE_P (Flags,
                          SeqDataSlotFlags,
                          ::testing::Values (SlotCase { 0x00, false, false },
                                             SlotCase { 0x01, true, false },
                                             SlotCase { 0x02, false, true },
                                             SlotCase { 0x03, true, true },
                                             SlotCase { 0xFC, false, false },
                                             SlotCase { 0xFD, true, false },
                                             SlotCase { 0xFF, true, true }),
                          CaseNameFromPrint());

TEST (SeqData, MotionLaneUnpacksFiveTenBitValues)
{
    // The low-bit field is 0xE4 | 0x03 << 8 = 0x3E4. Value 2 takes 0x80 << 2 = 512 plus bits 4..5
    // of 0x3E4, which are 2, giving 514. Value 0 takes 0xFF << 2 = 1020 plus bits 0..1, which are
    // 0.
    const uint8_t lane[] = { 0xFF, 0x00, 0x80, 0x01, 0x40, 0xE4, 0x03 };
    const int expected[] = { 1020, 1, 514, 7, 259 };

    // Steps 0, 7 and 15 with every lane check the offset formula across the whole step block.
    for (int step : { 0, 7, 15 })
        for (int j = 0; j < SeqData::numMotionLanes; ++j)
        {
            std::vector<uint8_t> record (recordSize, 0);
            std::memcpy (record.data() + laneAt (step, j), lane, sizeof (lane));
            const auto d = decode (record);
            for (int k = 0; k < SeqData::valuesPerLane; ++k)
                EXPECT_EQ (d.steps[step].motion[j][k], expected[k]) << "step " << step << " lane " << j << " value " << k;
        }
}

TEST (SeqData, TopBitsOfTheLastLaneByteCarryNothing)
{
    std::vector<uint8_t> record (recordSize, 0);
    // 0xFC in byte 6 only sets bits 10..15 of the 16-bit low-bit field, beyond the ten bits that
    // five values use.
    record[laneAt (3, 2) + 6] = 0xFC;
    const auto d = decode (record);
    for (int k = 0; k < SeqData::valuesPerLane; ++k)
        EXPECT_EQ (d.steps[3].motion[2][k], 0);
}

TEST (SeqData, LastStepEndsAtByte1021)
{
    // Byte 1021 is byte 6 of lane 3 in step 15, so 0x02 gives the last value low bits 2. Byte 1019
    // is that lane's byte 4 and gives 1 << 2 = 4. Together they make 6.
    EXPECT_EQ (laneAt (15, 3) + laneBytes, seqEnd);

    std::vector<uint8_t> record (recordSize, 0);
    record[1021] = 0x02; // bits 1..0 of the last value of the last lane
    record[1019] = 0x01; // bits 9..2 of the same value
    EXPECT_EQ (decode (record).steps[15].motion[3][4], 6);
}

// Every field has its own bytes: a sequence stored with the layout comes back unchanged.
TEST (SeqData, StoredSequenceDecodesUnchanged)
{
    // std::mt19937 is fully specified by the standard, so this seed gives the same fifty sequences
    // on every build.
    std::mt19937 rng (20240611);
    for (int run = 0; run < 50; ++run)
    {
        const auto original = randomSequence (rng);
        std::vector<uint8_t> record (recordSize, 0);
        store (original, record);
        expectSame (decode (record), original, "run " + std::to_string (run));
    }
}

// Bytes outside the sequence, and the gaps the sequence leaves, change nothing.
TEST (SeqData, IgnoresBytesThatAreNotPartOfTheSequence)
{
    std::mt19937 rng (7);
    const auto original = randomSequence (rng);

    std::vector<uint8_t> clean (recordSize, 0);
    store (original, clean);

    // These offsets are every byte store leaves untouched: the header before 164, bytes 172..173
    // and 182..189, the last two record bytes, and the 4-byte gaps at offsets 4, 12 and 20 of each
    // step.
    std::vector<size_t> foreign;
    for (size_t i = 0; i < 164; ++i)
        foreign.push_back (i);
    for (size_t i : { 172, 173, 1022, 1023 })
        foreign.push_back (i);
    for (size_t i = 182; i < 190; ++i)
        foreign.push_back (i);
    for (size_t s = 0; s < 16; ++s)
        for (size_t gap : { 4, 12, 20 })
            for (size_t i = 0; i < 4; ++i)
                foreign.push_back (firstStep + stepBytes * s + gap + i);

    auto noisy = clean;
    for (size_t i : foreign)
        noisy[i] = 0xA5;

    expectSame (decode (noisy), decode (clean), "noisy gaps");
}

TEST (SeqData, LeavesTheRecordUntouched)
{
    std::mt19937 rng (99);
    // Random bytes fill the record, so any write by readFrom would very likely change at least one
    // of them.
    std::vector<uint8_t> record (recordSize);
    for (auto& b : record)
        b = static_cast<uint8_t> (rng());
    const auto copy = record;
    SeqData d {};
    d.readFrom (record.data(), record.size());
    EXPECT_EQ (record, copy);
}

TEST (SeqData, ReadingFillsEveryFieldAgain)
{
    std::mt19937 rng (3);
    std::vector<uint8_t> full (recordSize, 0);
    store (randomSequence (rng), full);

    // The first read fills every member with non-zero data. The second read of zeros must
    // overwrite all of it, not only members whose bytes are non-zero.
    SeqData d {};
    d.readFrom (full);
    const std::vector<uint8_t> zeros (recordSize, 0);
    d.readFrom (zeros);
    expectSame (d, decode (zeros), "second read");
}

TEST (SeqData, EmptyRecordReadsAsZeroBytes)
{
    SeqData d {};
    // Members are set before the read to show readFrom resets them even when it is given no bytes.
    d.tempo = 1;
    d.steps[4].motion[1][1] = 9;
    d.readFrom (nullptr, 0);
    EXPECT_EQ (d.tempo, 0);
    EXPECT_EQ (d.stepLength, 1);      // a length byte of 0 counts as 1
    EXPECT_EQ (d.stepResolution, 0);
    EXPECT_EQ (d.swing, -75);
    EXPECT_EQ (d.defaultGate, 0);
    EXPECT_EQ (d.steps[4].motion[1][1], 0);

    SeqData fromNull {};
    fromNull.readFrom (nullptr, recordSize); // no bytes, whatever the size says
    expectSame (fromNull, d, "null record");
}

// A record cut at any length decodes as the full record with everything from the cut on zero, and reads nothing
// past its end (the copy is exactly as long as the cut, so the address sanitizer sees any overrun).
TEST (SeqData, ShortRecordReadsAsZeroPastItsEnd)
{
    std::mt19937 rng (11);
    std::vector<uint8_t> full (recordSize);
    for (auto& b : full)
        b = static_cast<uint8_t> (rng());

    // Cuts run from 0 to the full 1024 bytes inclusive.
    for (size_t cut = 0; cut <= recordSize; ++cut)
    {
        const auto exact = std::make_unique<uint8_t[]> (cut == 0 ? 1 : cut);
        std::memcpy (exact.get(), full.data(), cut);
        SeqData shortRead {};
        shortRead.readFrom (exact.get(), cut);

        auto padded = full;
        std::fill (padded.begin() + static_cast<std::ptrdiff_t> (cut), padded.end(), uint8_t { 0 });
        expectSame (shortRead, decode (padded), "cut at " + std::to_string (cut));
        // Stops at the first failing cut so a single fault is not reported for every later length.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST (SeqData, RecordCutInsideTheTempoKeepsItsLowByte)
{
    // 165 bytes reach index 164, the tempo's low byte, but not index 165 or the step length byte
    // 166. Byte 166 reads as 0 and so gives length 1.
    const std::vector<uint8_t> record (165, 0x7F);
    const auto d = decode (record);
    EXPECT_EQ (d.tempo, 0x7F);
    EXPECT_EQ (d.stepLength, 1);
}

TEST (SeqData, RecordOf1022BytesIsWhole)
{
    std::mt19937 rng (5);
    std::vector<uint8_t> full (recordSize, 0);
    store (randomSequence (rng), full);
    // A record ending at seqEnd loses only bytes 1022 and 1023, which hold no sequence data.
    const std::vector<uint8_t> cut (full.begin(), full.begin() + seqEnd);
    expectSame (decode (cut), decode (full), "1022 bytes");
}

struct StepCase
{
    const char* name;
    // Sets fields in one step of an otherwise empty sequence.
    std::function<void (SeqData::Step&)> fill;
    bool hasData;
};

TEST (SeqData, StepHasDataCountsNotesAndMotionOnly)
{
    // From these cases, a step has data when any note is positive or any motion value is non-zero.
    // Velocity and gate alone do not count. A negative note does not count either, while a
    // negative motion value does.
    const StepCase cases[] = {
        { "empty", [] (SeqData::Step&) {}, false },
        { "velocity only", [] (SeqData::Step& s) { s.velocity[0] = 100; }, false },
        { "gate only", [] (SeqData::Step& s) { s.gate[2] = 72; }, false },
        { "velocity and gate", [] (SeqData::Step& s) { s.velocity[3] = 127; s.gate[3] = 40; }, false },
        { "note on voice 1", [] (SeqData::Step& s) { s.note[0] = 60; }, true },
        { "note on voice 4", [] (SeqData::Step& s) { s.note[3] = 1; }, true },
        { "motion value 1", [] (SeqData::Step& s) { s.motion[0][0] = 1; }, true },
        { "last motion value", [] (SeqData::Step& s) { s.motion[3][4] = 1023; }, true },
        { "negative note", [] (SeqData::Step& s) { s.note[1] = -5; }, false },
        { "negative motion", [] (SeqData::Step& s) { s.motion[2][3] = -1; }, true },
    };

    for (const auto& c : cases)
        for (int step : { 0, 9, 15 })
        {
            SeqData d {};
            c.fill (d.steps[step]);
            EXPECT_EQ (d.stepHasData (step), c.hasData) << c.name << " at step " << step;
            // Every other step must stay empty, so a fill that reaches the wrong step or a check
            // that reads the wrong step both show up.
            for (int other = 0; other < SeqData::numSteps; ++other)
            {
                if (other == step)
                    continue;
                EXPECT_FALSE (d.stepHasData (other)) << c.name << " leaks into step " << other;
            }
        }
}

TEST (SeqData, StepHasDataIsFalseOutsideTheSixteenSteps)
{
    SeqData d {};
    // Every step holds a note, so a false result can only come from the step index check. The
    // probes include both extremes of int.
    for (auto& step : d.steps)
        step.note[0] = 60;
    for (int step : { -1, 16, 17, INT_MIN, INT_MAX })
        EXPECT_FALSE (d.stepHasData (step)) << step;
}

TEST (SeqData, StepHasDataFromADecodedRecord)
{
    std::vector<uint8_t> record (recordSize, 0);
    // Only steps 5 and 11 should count, because step 2 gets a velocity alone. The motion byte sets
    // the low bits of value 0 in lane 1 to 1.
    record[firstStep + stepBytes * 2 + 8] = 100;  // velocity, voice 1, step 2
    record[laneAt (5, 1) + 5] = 0x01;             // motion value 1, lane 1, step 5
    record[firstStep + stepBytes * 11 + 3] = 64;  // note, voice 4, step 11
    const auto d = decode (record);
    for (int s = 0; s < SeqData::numSteps; ++s)
        EXPECT_EQ (d.stepHasData (s), s == 5 || s == 11) << "step " << s;
}
