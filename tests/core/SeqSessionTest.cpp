// The sequencer session: decoding, following the synthesizer's transport and clock, and sequence edits written back
// through the edit-buffer writer to the simulated synthesizer.

#include "core/SeqSession.h"
#include "jobs/WriterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using MinilogueXD::SeqData;

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

// Raises to lowest first, then lowers to highest. clampTo (80, -75, 75) gives 75.
int clampTo (int value, int lowest, int highest)
{
    return std::min (std::max (value, lowest), highest);
}

// The write-back as the layout table gives it, byte by byte.
Bytes referenceWriteBack (Bytes r, const SeqData& d)
{
    const auto put = [&r] (size_t at, int value) { r[at] = static_cast<uint8_t> (value); };
    // Tempo is a 16-bit little-endian value at 164 and 165. 0x1234 gives 0x34 then 0x12, 70000
    // gives 0xFF 0xFF and -1 gives 0 0.
    const int tempo = clampTo (d.tempo, 0, 65535);
    put (164, tempo & 0xFF);
    put (165, tempo >> 8);
    put (166, clampTo (d.stepLength, 1, 16));
    put (167, clampTo (d.stepResolution, 0, 4));
    // Swing is stored offset by 75, so -75 to 75 become 0 to 150, and 80 is stored as 150.
    put (168, clampTo (d.swing, -75, 75) + 75);
    put (169, clampTo (d.defaultGate, 0, 72));
    // The mask's low byte is at 170 and its high byte at 171. 0xA55A gives 0x5A and 0xA5.
    put (170, d.activeStepMask & 0xFF);
    put (171, d.activeStepMask >> 8);
    for (size_t k = 0; k < 4; ++k)
    {
        // Each slot takes two bytes from 174: flags with on in bit 0 and smooth in bit 1, then the
        // parameter. Slot 2's flags are at 178 and slot 1's parameter at 177.
        put (174 + 2 * k, (d.motionSlots[k].on ? 1 : 0) | (d.motionSlots[k].smooth ? 2 : 0));
        put (175 + 2 * k, clampTo (d.motionSlots[k].parameterId, 0, 255));
    }
    for (size_t step = 0; step < 16; ++step)
    {
        const auto& st = d.steps[step];
        // Each step is 52 bytes from 190: notes at s, velocities at s + 8, gates at s + 16 and
        // four 7-byte motion lanes from s + 24. The gaps s + 4 to 7, s + 12 to 15 and s + 20 to 23
        // are not written.
        const size_t s = 190 + 52 * step;
        for (size_t v = 0; v < 4; ++v)
        {
            put (s + v, clampTo (st.note[v], 0, 127));
            put (s + 8 + v, clampTo (st.velocity[v], 0, 127));
            // Gate 255 passes through untouched, while any other gate is clamped to 0 to 200, so
            // 220 becomes 200.
            put (s + 16 + v, st.gate[v] == 255 ? 255 : clampTo (st.gate[v], 0, 200));
        }
        for (size_t lane = 0; lane < 4; ++lane)
        {
            // Motion values are 10 bits. Bytes l to l + 4 hold each value's top eight bits, and
            // value k's low two bits sit at bit 2k of a 10-bit field spread over l + 5 and l + 6.
            const size_t l = s + 24 + 7 * lane;
            int low = 0;
            for (size_t k = 0; k < 5; ++k)
            {
                // For step 1 lane 2, l = 190 + 52 + 24 + 14 = 280. Value 0 at 1023 puts 255 at 280
                // and 3 in bits 0 and 1 of 285.
                const int value = clampTo (st.motion[lane][k], 0, 1023);
                put (l + k, value >> 2);
                low |= (value & 3) << (2 * k);
            }
            // Value 4's low bits land in bits 8 and 9, which is bits 0 and 1 of l + 6. This
            // whole-byte write leaves that byte's upper six bits at zero.
            put (l + 5, low & 0xFF);
            put (l + 6, low >> 8);
        }
    }
    return r;
}

// The offsets the write-back may change.
std::vector<bool> writtenOffsets()
{
    // Marks exactly the bytes referenceWriteBack writes. Bytes 172, 173, 182 to 189, the gaps
    // inside each step and the bytes past the last step (190 + 52 * 16 = 1022 onward) stay false.
    std::vector<bool> named (1024, false);
    for (size_t at = 164; at <= 171; ++at)
        named[at] = true;
    for (size_t at = 174; at <= 181; ++at)
        named[at] = true;
    for (size_t step = 0; step < 16; ++step)
    {
        const size_t s = 190 + 52 * step;
        for (size_t v = 0; v < 4; ++v)
            named[s + v] = named[s + 8 + v] = named[s + 16 + v] = true;
        for (size_t at = s + 24; at < s + 52; ++at)
            named[at] = true;
    }
    return named;
}

// Every byte differs from its neighbours and from every other byte within 256 of it.
Bytes distinctRecord()
{
    Bytes record (1024);
    // Because 151 is odd, (i * 151 + 7) mod 256 takes each value once over any 256 consecutive
    // indices, and neighbours differ by 151. A byte written to the wrong offset therefore shows up
    // as a mismatch.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t> ((i * 151 + 7) & 0xFF);
    return record;
}

bool sameSequence (const SeqData& a, const SeqData& b)
{
    // Compares each field the write-back stores and returns false at the first difference.
    if (a.tempo != b.tempo || a.stepLength != b.stepLength || a.stepResolution != b.stepResolution
        || a.swing != b.swing || a.defaultGate != b.defaultGate || a.activeStepMask != b.activeStepMask)
        return false;
    for (int i = 0; i < 4; ++i)
        if (a.motionSlots[i].on != b.motionSlots[i].on || a.motionSlots[i].smooth != b.motionSlots[i].smooth
            || a.motionSlots[i].parameterId != b.motionSlots[i].parameterId)
            return false;
    for (int s = 0; s < 16; ++s)
    {
        const auto& x = a.steps[s];
        const auto& y = b.steps[s];
        if (! std::equal (std::begin (x.note), std::end (x.note), std::begin (y.note))
            || ! std::equal (std::begin (x.velocity), std::end (x.velocity), std::begin (y.velocity))
            || ! std::equal (std::begin (x.gate), std::end (x.gate), std::begin (y.gate)))
            return false;
        for (int j = 0; j < 4; ++j)
            if (! std::equal (std::begin (x.motion[j]), std::end (x.motion[j]), std::begin (y.motion[j])))
                return false;
    }
    return true;
}

// Counts change broadcasts so the tests can check how many a step or edit sends.
class ChangeCounter final : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

class SeqSessionTest : public ::testing::Test, public SynthLink
{
protected:
    // changes is declared after session and so is destroyed before it. The destructor removes the
    // listener while both still exist.
    SeqSessionTest() { session.addChangeListener (&changes); }
    ~SeqSessionTest() override { session.removeChangeListener (&changes); }

    // Broadcasts delivered since the last call.
    int broadcasts()
    {
        // Delivers the session's queued change messages now, so the count includes those broadcast
        // asynchronously.
        session.dispatchPendingMessages();
        // Returns the count and resets it, so each call reports only what came since the previous
        // one.
        return std::exchange (changes.calls, 0);
    }

    void startAndTick (int ticks)
    {
        // A start followed by the given clock ticks, then one deliver that hands them all to the
        // session. With 0 ticks only the start is sent.
        synth.sendStart();
        synth.sendClockTicks (ticks);
        deliver();
    }

    // Declaration order matters here: editBuffer is built before writer and session, which both
    // take it by reference. It holds distinctRecord, so construction has a full record to decode.
    PatchData editBuffer { distinctRecord() };
    EditBufferWriter writer { *midi, editBuffer, clock };
    SeqSession session { *midi, writer, editBuffer };
    ChangeCounter changes;
};
} // namespace

// ---- decoding ------------------------------------------------------------------------------------------------------

TEST_F (SeqSessionTest, ConstructionDecodesTheEditBuffer)
{
    SeqData decoded {};
    decoded.readFrom (distinctRecord());
    EXPECT_TRUE (sameSequence (session.seq, decoded));
    EXPECT_FALSE (session.running);
    EXPECT_EQ (session.currentStep, 0);
    EXPECT_EQ (session.tickCount, 0);
    EXPECT_TRUE (session.status.isEmpty());
}

TEST_F (SeqSessionTest, ShortEditBufferLeavesTheInitialSequence)
{
    PatchData shortBuffer;
    shortBuffer.bytes.resize (1023);
    // A 1023-byte buffer, one byte under 1024, is not decoded, and the session keeps the initial
    // sequence spelled out below.
    SeqSession other (*midi, writer, shortBuffer);

    SeqData expected {};
    expected.tempo = 1200;
    expected.stepLength = 16;
    expected.defaultGate = 72;
    for (auto& slot : expected.motionSlots)
        slot = { true, true, 0 };
    EXPECT_TRUE (sameSequence (other.seq, expected));
}

// ---- transport and clock -------------------------------------------------------------------------------------------

TEST_F (SeqSessionTest, ClockTicksBeforeTheFirstStartChangeNothing)
{
    broadcasts();
    // Ticks with no start before them must neither count nor broadcast.
    synth.sendClockTicks (100);
    deliver();
    EXPECT_FALSE (session.running);
    EXPECT_EQ (session.currentStep, 0);
    EXPECT_EQ (session.tickCount, 0);
    EXPECT_EQ (broadcasts(), 0);
}

namespace
{
struct ResolutionCase
{
    const char* name;
    int resolution;
    int ticksPerStep;
};

class SeqSessionResolution : public SeqSessionTest, public ::testing::WithParamInterface<ResolutionCase>
{
};
} // namespace

TEST_P (SeqSessionResolution, StepAdvancesAfterTheResolutionsTicks)
{
    session.seq.stepResolution = GetParam().resolution;
    session.seq.stepLength = 16;
    // The ticks per step are 6 doubled per resolution step, from 6 at 0 to 96 at 4. Values outside
    // 0 to 4 count as the nearest end, so 9 gives 96 and -1 gives 6.
    EXPECT_EQ (SeqSession::ticksPerStep (GetParam().resolution), GetParam().ticksPerStep);

    // One tick short of a step leaves the step at 0 with the ticks counted.
    startAndTick (GetParam().ticksPerStep - 1);
    EXPECT_EQ (session.currentStep, 0);
    EXPECT_EQ (session.tickCount, GetParam().ticksPerStep - 1);
    broadcasts();

    // The last tick advances the step, resets the count and sends one broadcast.
    synth.sendClockTicks (1);
    deliver();
    EXPECT_EQ (session.currentStep, 1);
    EXPECT_EQ (session.tickCount, 0);
    EXPECT_EQ (broadcasts(), 1);
}

INSTANTIATE_TEST_SUITE_P (Resolutions, SeqSessionResolution,
                          ::testing::Values (ResolutionCase { "Sixteenth", 0, 6 }, ResolutionCase { "Eighth", 1, 12 },
                                             ResolutionCase { "Quarter", 2, 24 }, ResolutionCase { "Half", 3, 48 },
                                             ResolutionCase { "Whole", 4, 96 },
                                             ResolutionCase { "NineCountsAsWhole", 9, 96 },
                                             ResolutionCase { "MinusOneCountsAsSixteenth", -1, 6 }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct LengthCase
{
    const char* name;
    int length;
    int steps;     // steps advanced
    int expected;  // the step then
};

class SeqSessionLength : public SeqSessionTest, public ::testing::WithParamInterface<LengthCase>
{
};
} // namespace

TEST_P (SeqSessionLength, StepWrapsAtTheLength)
{
    session.seq.stepResolution = 0;
    session.seq.stepLength = GetParam().length;
    // At resolution 0 each step is 6 ticks. Length 5 after 7 steps gives 7 mod 5 = 2, and length
    // 40 counts as 16, so 17 steps give 1. Lengths of 1 or less keep step 0.
    startAndTick (6 * GetParam().steps);
    EXPECT_EQ (session.currentStep, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Lengths, SeqSessionLength,
                          ::testing::Values (LengthCase { "SixteenAt15", 16, 15, 15 },
                                             LengthCase { "SixteenWrapsTo0", 16, 16, 0 },
                                             LengthCase { "FiveWraps", 5, 7, 2 },
                                             LengthCase { "OneStays0", 1, 3, 0 },
                                             LengthCase { "ZeroStays0", 0, 3, 0 },
                                             LengthCase { "MinusFiveStays0", -5, 3, 0 },
                                             LengthCase { "FortyWrapsAt16", 40, 17, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SeqSessionTest, StartRestartsAndContinueResumesWhereStopLeftIt)
{
    session.seq.stepResolution = 0;
    session.seq.stepLength = 16;
    // 20 ticks are 3 whole steps of 6 with 2 ticks left over.
    startAndTick (6 * 3 + 2);
    EXPECT_TRUE (session.running);
    EXPECT_EQ (session.status, "Hardware confirmed Start.");
    EXPECT_EQ (session.currentStep, 3);

    // Stop keeps both the step and the partial tick count. The ticks after it are ignored.
    synth.sendStop();
    synth.sendClockTicks (30); // not counted while stopped
    deliver();
    EXPECT_FALSE (session.running);
    EXPECT_EQ (session.status, "Hardware confirmed Stop.");
    EXPECT_EQ (session.currentStep, 3);
    EXPECT_EQ (session.tickCount, 2);

    broadcasts();
    // Continue resumes from the kept count: 2 + 3 = 5 ticks, so one more tick reaches 6 and step
    // 4.
    synth.sendContinue();
    synth.sendClockTicks (3);
    deliver();
    EXPECT_TRUE (session.running);
    EXPECT_EQ (session.status, "Hardware confirmed Continue.");
    EXPECT_EQ (session.currentStep, 3);
    EXPECT_EQ (session.tickCount, 5);
    EXPECT_EQ (broadcasts(), 1);
    synth.sendClockTicks (1);
    deliver();
    EXPECT_EQ (session.currentStep, 4);

    // Start, unlike Continue, resets the step and the tick count.
    startAndTick (0);
    EXPECT_EQ (session.currentStep, 0);
    EXPECT_EQ (session.tickCount, 0);
}

TEST_F (SeqSessionTest, StepLeftOutOfRangeByAPageStillAdvancesWithinTheLength)
{
    session.seq.stepResolution = 0;
    session.seq.stepLength = 16;
    startAndTick (0);
    // A step of -3 advances to -2, which wraps into the length as 14.
    session.currentStep = -3;
    synth.sendClockTicks (6);
    deliver();
    EXPECT_EQ (session.currentStep, 14);
}

// ---- edits and the write-back --------------------------------------------------------------------------------------

TEST_F (SeqSessionTest, EmptyEditChangesNothingAndQueuesNothing)
{
    broadcasts();
    // An empty function leaves the sequence alone. Nothing is queued, the writer's timer is not
    // started and nothing is broadcast.
    session.edit ({});
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (broadcasts(), 0);
}

TEST_F (SeqSessionTest, EditShowsAtOnceAndIsWrittenBackThroughTheEditBufferWriter)
{
    // The synthesizer's program arrives and is decoded.
    synth.editBuffer = distinctRecord();
    synth.editBuffer[0] = 0x01; // outside the sequence: must survive the write-back
    const Bytes original = synth.editBuffer;
    // The synth's dump is decoded into the session, and dispatching the writer's messages brings
    // its status into session.status.
    synth.sendCurrentProgramDump();
    deliver();
    writer.dispatchPendingMessages();
    EXPECT_EQ (session.status, "Read program from synth.");
    broadcasts();

    // The edit shows in session.seq and is broadcast at once, before anything reaches the synth.
    session.edit ([] (SeqData& s) { s.swing = 80; });
    EXPECT_EQ (session.seq.swing, 80);
    EXPECT_EQ (broadcasts(), 1);
    ASSERT_EQ (writer.edits.size(), 1u);

    // The second edit is queued behind the first and goes out in the same write-back.
    session.edit ([] (SeqData& s) { s.steps[3].note[2] = 64; });

    // Ticking the writer lets it request the current program, apply both queued edits to the reply
    // and send it. The second deliver carries the write-back's confirmation.
    SynthLink::tick (writer, 4);
    deliver();
    deliver(); // the write-back's confirmation
    // One request and one dump show that both edits went out in a single read and write.
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 1);
    // Only the two edited values: the rest of the program, in and outside the sequence, stays as the synth held it.
    Bytes expected = original;
    // Swing 80 is clamped to 75, then offset by 75, giving 150.
    expected[168] = 150;
    // Step 3 starts at 190 + 156 = 346, so note 2 is byte 348.
    expected[190 + 52 * 3 + 2] = 64;
    EXPECT_EQ (synth.editBuffer, expected);

    writer.dispatchPendingMessages();
    EXPECT_EQ (session.status, "Sent to synth.");
    SeqData written {};
    written.readFrom (synth.editBuffer);
    EXPECT_TRUE (sameSequence (session.seq, written)); // decoded again from what was written
    EXPECT_EQ (session.seq.steps[3].note[2], 64);
}

TEST_F (SeqSessionTest, StatusFollowsTheWriterEvenWhenTheProgramIsTooShortToDecode)
{
    synth.addRule (Sim::currentProgramRequest).silent = true;
    // A silent synth never answers the request, and a 100-byte buffer is too short to decode.
    editBuffer.bytes.resize (100);
    session.edit ([] (SeqData& s) { s.tempo = 900; });
    // 4 ticks start the request and 30 more let the writer give up waiting.
    SynthLink::tick (writer, 4 + 30);
    writer.dispatchPendingMessages();

    // The status still follows the writer's failure, while the sequence keeps the edit shown to
    // the user.
    EXPECT_EQ (session.status, noReplyText);
    EXPECT_EQ (session.seq.tempo, 900);
}

namespace
{
struct WriteBackCase
{
    const char* name;
    std::function<void (SeqData&)> change;
    size_t offset;
    int byte; // what the write-back puts there
};

class SeqSessionWriteBack : public ::testing::TestWithParam<WriteBackCase>
{
};
} // namespace

TEST_P (SeqSessionWriteBack, ChangesExactlyTheSequenceBytesWithTheirClamps)
{
    const Bytes original = distinctRecord();
    SeqData seq {};
    seq.readFrom (original);
    GetParam().change (seq);

    // Runs three checks: the one byte the case names, the whole record against referenceWriteBack,
    // and each byte outside writtenOffsets against the original.
    PatchData program { original };
    SeqSession::writeBack (seq, program);

    EXPECT_EQ ((int) program.bytes[GetParam().offset], GetParam().byte);
    EXPECT_EQ (program.bytes, referenceWriteBack (original, seq));

    const auto named = writtenOffsets();
    for (size_t i = 0; i < original.size(); ++i)
        if (! named[i])
            EXPECT_EQ (program.bytes[i], original[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Values, SeqSessionWriteBack,
    ::testing::Values (
        WriteBackCase { "SwingBelowRange", [] (SeqData& s) { s.swing = -80; }, 168, 0 },
        WriteBackCase { "SwingAboveRange", [] (SeqData& s) { s.swing = 80; }, 168, 150 },
        WriteBackCase { "SwingCentre", [] (SeqData& s) { s.swing = 0; }, 168, 75 },
        WriteBackCase { "TempoNegativeLow", [] (SeqData& s) { s.tempo = -1; }, 164, 0 },
        WriteBackCase { "TempoNegativeHigh", [] (SeqData& s) { s.tempo = -1; }, 165, 0 },
        WriteBackCase { "TempoHigh", [] (SeqData& s) { s.tempo = 0x1234; }, 165, 0x12 },
        WriteBackCase { "TempoAboveSixteenBits", [] (SeqData& s) { s.tempo = 70000; }, 164, 0xFF },
        WriteBackCase { "StepLengthZero", [] (SeqData& s) { s.stepLength = 0; }, 166, 1 },
        WriteBackCase { "StepLengthSeventeen", [] (SeqData& s) { s.stepLength = 17; }, 166, 16 },
        WriteBackCase { "ResolutionNine", [] (SeqData& s) { s.stepResolution = 9; }, 167, 4 },
        WriteBackCase { "ResolutionNegative", [] (SeqData& s) { s.stepResolution = -1; }, 167, 0 },
        WriteBackCase { "DefaultGateAboveRange", [] (SeqData& s) { s.defaultGate = 73; }, 169, 72 },
        WriteBackCase { "MaskHigh", [] (SeqData& s) { s.activeStepMask = 0xA55A; }, 171, 0xA5 },
        WriteBackCase { "SlotSmoothOnly", [] (SeqData& s) { s.motionSlots[2] = { false, true, 7 }; }, 178, 2 },
        WriteBackCase { "SlotOnOnly", [] (SeqData& s) { s.motionSlots[3] = { true, false, 7 }; }, 180, 1 },
        WriteBackCase { "SlotParameterAboveRange", [] (SeqData& s) { s.motionSlots[1].parameterId = 300; }, 177, 255 },
        WriteBackCase { "NoteAboveRange", [] (SeqData& s) { s.steps[15].note[3] = 128; }, 190 + 52 * 15 + 3, 127 },
        WriteBackCase { "VelocityNegative", [] (SeqData& s) { s.steps[0].velocity[1] = -1; }, 190 + 8 + 1, 0 },
        WriteBackCase { "GateTieStays", [] (SeqData& s) { s.steps[2].gate[0] = 255; }, 190 + 104 + 16, 255 },
        WriteBackCase { "GateAboveRange", [] (SeqData& s) { s.steps[2].gate[1] = 220; }, 190 + 104 + 17, 200 },
        WriteBackCase { "GateNegative", [] (SeqData& s) { s.steps[2].gate[2] = -3; }, 190 + 104 + 18, 0 },
        WriteBackCase { "MotionTopHighByte", [] (SeqData& s) { s.steps[1].motion[2][0] = 1023; },
                        190 + 52 + 24 + 14, 255 },
        WriteBackCase { "MotionTopLowBits",
                        [] (SeqData& s) {
                            // Zeroing values 0 to 3 clears their low bits in l + 5, so value 0 at
                            // 1023 leaves exactly 3 there.
                            for (int k = 0; k < 4; ++k)
                                s.steps[1].motion[2][k] = 0;
                            s.steps[1].motion[2][0] = 1023;
                        },
                        190 + 52 + 24 + 14 + 5, 3 },
        WriteBackCase { "MotionNegative", [] (SeqData& s) { s.steps[1].motion[0][4] = -10; }, 190 + 52 + 24 + 4, 0 },
        WriteBackCase { "MotionFifthLowBitsOnly",
                        [] (SeqData& s) { s.steps[0].motion[3][4] = 1023; }, 190 + 24 + 21 + 6, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct EditCase
{
    const char* name;
    std::function<void (SeqData&)> change;
    std::function<void (Bytes&)> expect; // what the change does to the record's bytes
};

class SeqSessionApplyEdit : public ::testing::TestWithParam<EditCase>
{
};
} // namespace

// An edit queued for the synthesizer runs on the record read then and writes only what it changed there, keeping every
// other byte and bit, also those the sequence does not hold or holds out of range.
TEST_P (SeqSessionApplyEdit, WritesOnlyTheChangedValuesAndBits)
{
    const Bytes original = distinctRecord();
    PatchData program { original };
    // Unlike writeBack, this test expects only the bytes and bits the change touches to move.
    // Spare bits and out-of-range bytes already in the record stay as they were.
    SeqSession::applyEdit (GetParam().change, program);
    Bytes expected = original;
    GetParam().expect (expected);
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_EQ ((int) program.bytes[i], (int) expected[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Edits, SeqSessionApplyEdit,
    ::testing::Values (
        EditCase { "NothingChanged", [] (SeqData&) {}, [] (Bytes&) {} },
        EditCase { "SwingAboveRange", [] (SeqData& s) { s.swing = 80; }, [] (Bytes& r) { r[168] = 150; } },
        EditCase { "Tempo", [] (SeqData& s) { s.tempo = 0x1234; },
                   [] (Bytes& r) { r[164] = 0x34; r[165] = 0x12; } },
        EditCase { "OneStepBit", [] (SeqData& s) { s.activeStepMask ^= 0x0020; }, [] (Bytes& r) { r[170] ^= 0x20; } },
        EditCase { "OneStepBitOfTheHighByte", [] (SeqData& s) { s.activeStepMask ^= 0x8000; },
                   [] (Bytes& r) { r[171] ^= 0x80; } },
        EditCase { "SlotSmoothFlagKeepsTheSpareBits",
                   [] (SeqData& s) { s.motionSlots[2].smooth = ! s.motionSlots[2].smooth; },
                   [] (Bytes& r) { r[178] ^= 0x02; } },
        EditCase { "SlotParameterAboveRange", [] (SeqData& s) { s.motionSlots[1].parameterId = 300; },
                   [] (Bytes& r) { r[177] = 255; } },
        EditCase { "GateAboveRange", [] (SeqData& s) { s.steps[2].gate[1] = 220; },
                   [] (Bytes& r) { r[190 + 104 + 17] = 200; } },
        EditCase { "MotionValueKeepsItsNeighboursLowBits", [] (SeqData& s) { s.steps[1].motion[2][1] = 1023; },
                   [] (Bytes& r) {
                       // Value 1 of step 1 lane 2 puts its top bits at byte 281 and sets its low
                       // bits, bits 2 and 3 (0x0C), of byte 285. The other values' bits in that
                       // byte are kept.
                       r[190 + 52 + 24 + 14 + 1] = 255;
                       r[190 + 52 + 24 + 14 + 5] |= 0x0C;
                   } },
        EditCase { "FifthMotionValueKeepsTheSpareBits", [] (SeqData& s) { s.steps[0].motion[3][4] = 0; },
                   [] (Bytes& r) {
                       // Value 4 of step 0 lane 3 (l = 235) clears byte 239 and only bits 0 and 1
                       // of byte 241. The six upper bits stay, where referenceWriteBack would zero
                       // them.
                       r[190 + 24 + 21 + 4] = 0;
                       r[190 + 24 + 21 + 6] &= 0xFC;
                   } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SeqSessionWriteBackRecord, AnEditOnAShortProgramLeavesItAsItIs)
{
    PatchData program;
    // Fewer than 1024 bytes: applyEdit must leave each byte as it was.
    program.bytes.assign (1023, 0x77);
    SeqSession::applyEdit ([] (SeqData& s) { s.tempo = 1234; }, program);
    EXPECT_EQ (program.bytes, Bytes (1023, 0x77));
}

TEST (SeqSessionWriteBackRecord, ShortProgramIsLeftAsItIs)
{
    SeqData seq {};
    seq.tempo = 1234;
    PatchData program;
    program.bytes.assign (1023, 0x77);
    SeqSession::writeBack (seq, program);
    EXPECT_EQ (program.bytes, Bytes (1023, 0x77));
}

TEST (SeqSessionWriteBackRecord, DecodingWhatWasWrittenGivesTheSequenceBack)
{
    // A fixed seed makes each round repeat the same values, so a failing round can be rerun.
    std::mt19937 random (20260501);
    const auto in = [&random] (int lowest, int highest) {
        return std::uniform_int_distribution<int> (lowest, highest) (random);
    };
    for (int round = 0; round < 50; ++round)
    {
        SeqData seq {};
        seq.tempo = in (0, 65535);
        seq.stepLength = in (1, 16);
        seq.stepResolution = in (0, 4);
        seq.swing = in (-75, 75);
        seq.defaultGate = in (0, 72);
        seq.activeStepMask = static_cast<uint16_t> (in (0, 65535));
        for (auto& slot : seq.motionSlots)
            slot = { in (0, 1) == 1, in (0, 1) == 1, in (0, 255) };
        for (auto& step : seq.steps)
        {
            for (int v = 0; v < 4; ++v)
            {
                step.note[v] = in (0, 127);
                step.velocity[v] = in (0, 127);
                // A gate of 255 comes up in about one case in four, so the untouched value is
                // tested alongside the clamped range.
                step.gate[v] = in (0, 3) == 0 ? 255 : in (0, 200);
            }
            for (auto& lane : step.motion)
                for (auto& value : lane)
                    value = in (0, 1023);
        }

        // Each value drawn lies inside its write-back range, so no clamp alters it, and decoding
        // must return the sequence exactly.
        PatchData program { distinctRecord() };
        SeqSession::writeBack (seq, program);
        SeqData back {};
        back.readFrom (program.bytes);
        EXPECT_TRUE (sameSequence (back, seq)) << "round " << round;
    }
}
