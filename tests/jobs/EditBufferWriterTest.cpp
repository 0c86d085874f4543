// The edit-buffer writer against the simulated synthesizer: debounce, read, modify, write back, timeouts, dumps that
// arrive unasked, and the SysEx connection held by a bulk job.

#include "jobs/EditBufferWriter.h"
#include "jobs/WriterFixture.h"
#include "support/SimSysEx.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

const juce::String reading { "Reading the synth's current sound..." };
const juce::String sent { "Sent to synth." };
const juce::String noChange { "No change - nothing sent." };
const juce::String adopted { "Read program from synth." };
const juce::String ignoredAfterWrite { "Ignored a dump that arrived right after our own write." };

// An edit of one program byte.
EditBufferWriter::Edit setByte (size_t offset, uint8_t value)
{
    return [offset, value] (PatchData& program) {
        program.growToProgramSize();
        if (offset < program.bytes.size())
            program.bytes[offset] = value;
    };
}

class EditBufferWriterTest : public ::testing::Test, public SynthLink
{
protected:
    // Queues an edit of one byte to a value the synthesizer's program does not hold there, and notes it.
    void editByte (size_t offset)
    {
        const auto value = static_cast<uint8_t> (synth.editBuffer[offset] ^ 0xA5);
        expected[offset] = value;
        writer.requestWrite (setByte (offset, value));
    }

    // Queues an edit, lets the debounce run out and delivers the answer.
    void writeOneByte (size_t offset)
    {
        editByte (offset);
        tick (writer, EditBufferWriter::debounceTicksAfterEdit);
        deliver();
    }

    PatchData editBuffer;
    EditBufferWriter writer { *midi, editBuffer, clock };
    Bytes expected = synth.editBuffer;
};
} // namespace

TEST_F (EditBufferWriterTest, EditsQueuedApartGiveOneReadOnTheFourthTickAndOneWriteHoldingAll)
{
    StatusJournal<EditBufferWriter> journal (writer);

    editByte (300);
    EXPECT_TRUE (writer.isTimerRunning());
    EXPECT_EQ (writer.getTimerInterval(), 100);
    clock.advance (50);
    editByte (301);
    clock.advance (50);
    tick (writer);
    editByte (302);

    tick (writer, 3);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 0);
    tick (writer);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_TRUE (writer.awaiting);
    EXPECT_EQ (writer.status, reading);

    deliver();
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 1);
    EXPECT_EQ (synth.editBuffer, expected);
    EXPECT_EQ (editBuffer.bytes, expected);
    EXPECT_EQ (writer.status, sent);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_EQ (writer.lastWriteMs, clock.ms32());

    // Whatever the synthesizer answers to the dump is no program: nothing more goes out.
    deliver();
    tick (writer, 40);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 1);

    // Several statuses before the message loop ran: one call, which reads the latest.
    writer.dispatchPendingMessages();
    EXPECT_EQ (journal.statuses, (std::vector<juce::String> { sent }));
}

TEST_F (EditBufferWriterTest, RequestAndDumpGoOutOnTheProgramsChannel)
{
    midi->setMidiChannel (5);
    synth.setChannel (5);
    writeOneByte (400);

    ASSERT_EQ (synth.receivedSysEx.size(), 2u);
    EXPECT_EQ (synth.receivedSysEx[0], (Bytes { 0x42, 0x35, 0x00, 0x01, 0x51, 0x10 }));
    EXPECT_EQ (synth.receivedSysEx[1][1], 0x35);
    EXPECT_EQ (synth.editBuffer, expected);
}

TEST_F (EditBufferWriterTest, UnchangedResultSendsNothing)
{
    writer.requestWrite (setByte (300, synth.editBuffer[300]));
    tick (writer, 4);
    deliver();

    EXPECT_EQ (writer.status, noChange);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);
    EXPECT_EQ (editBuffer.bytes, PatchData().bytes); // left as it was
    EXPECT_EQ (writer.lastWriteMs, 0u);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
}

TEST_F (EditBufferWriterTest, SilenceGivesTheTimeoutTextOnTheThirtiethTick)
{
    synth.addRule (Sim::currentProgramRequest).silent = true;
    editByte (300);
    tick (writer, 4);
    ASSERT_TRUE (writer.awaiting);

    deliver();
    tick (writer, 29);
    EXPECT_EQ (writer.status, reading);
    EXPECT_TRUE (writer.awaiting);

    tick (writer);
    EXPECT_EQ (writer.status, noReplyText);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1); // never retried
}

namespace
{
struct ReplySizeCase
{
    const char* name;
    int sizeChange; // bytes more or fewer than 1024
    bool taken;
};

class EditBufferWriterReplySize : public EditBufferWriterTest, public ::testing::WithParamInterface<ReplySizeCase>
{
};
} // namespace

TEST_P (EditBufferWriterReplySize, ShortRepliesAreNotAdoptedAndLongOnesAreCut)
{
    synth.addRule (Sim::currentProgramRequest).sizeChange = GetParam().sizeChange;
    editByte (300);
    tick (writer, 4);
    deliver();

    if (GetParam().taken)
    {
        EXPECT_EQ (writer.status, sent);
        EXPECT_EQ (editBuffer.bytes, expected);
        EXPECT_EQ (synth.editBuffer, expected);
        return;
    }
    EXPECT_EQ (writer.status, reading); // still waiting
    EXPECT_TRUE (writer.awaiting);
    EXPECT_EQ (editBuffer.bytes, PatchData().bytes);
    tick (writer, 30);
    EXPECT_EQ (writer.status, noReplyText);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditBufferWriterReplySize,
                          ::testing::Values (ReplySizeCase { "OneByteShort", -1, false },
                                             ReplySizeCase { "Empty", -1024, false },
                                             ReplySizeCase { "Whole", 0, true },
                                             ReplySizeCase { "SixBytesLong", 6, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditBufferWriterTest, StatusRepliesAreIgnoredWhileTheDumpIsAwaited)
{
    auto& busy = synth.addRule (Sim::currentProgramRequest);
    busy.status = Sim::dataLoadError;
    busy.times = 1;
    editByte (300);
    tick (writer, 4);
    deliver();
    synth.sendStatus (Sim::dataLoadCompleted);
    deliver();

    EXPECT_TRUE (writer.awaiting);
    EXPECT_EQ (writer.status, reading);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);

    // The program still counts as the reply when it comes later.
    synth.sendCurrentProgramDump();
    deliver();
    EXPECT_EQ (writer.status, sent);
    EXPECT_EQ (synth.editBuffer, expected);
}

TEST_F (EditBufferWriterTest, EditsQueuedWhileTheReplyIsAwaitedGoIntoTheSameWrite)
{
    synth.addRule (Sim::currentProgramRequest).late = true;
    editByte (300);
    tick (writer, 4);
    editByte (301);
    ASSERT_EQ (synth.releaseLate(), 1);
    deliver();

    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 1);
    EXPECT_EQ (synth.editBuffer, expected);
    EXPECT_FALSE (writer.isTimerRunning());
}

TEST_F (EditBufferWriterTest, EmptyEditChangesNothing)
{
    writer.requestWrite ({});
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (writer.debounceTicks, 0);
}

TEST_F (EditBufferWriterTest, TickWithNothingQueuedStopsTheTimer)
{
    writer.startTimer (EditBufferWriter::tickMs);
    tick (writer);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 0);
}

namespace
{
struct UnaskedCase
{
    const char* name;
    bool ownWrite;   // the writer wrote a program first
    double startMs;  // clock at the own write
    double laterMs;  // the unasked dump comes this much later
    bool adopted;
};

class EditBufferWriterUnasked : public EditBufferWriterTest, public ::testing::WithParamInterface<UnaskedCase>
{
};
} // namespace

TEST_P (EditBufferWriterUnasked, UnaskedDumpIsAdoptedExceptRightAfterTheOwnWrite)
{
    const auto& c = GetParam();
    clock.set (c.startMs);
    if (c.ownWrite)
    {
        writeOneByte (300);
        ASSERT_EQ (writer.status, sent);
    }
    const auto before = editBuffer.bytes;

    clock.advance (c.laterMs);
    synth.editBuffer = Sim::makeProgram (9);
    synth.sendCurrentProgramDump();
    deliver();

    EXPECT_EQ (writer.status, c.adopted ? adopted : ignoredAfterWrite);
    EXPECT_EQ (editBuffer.bytes, c.adopted ? Sim::makeProgram (9) : before);
    EXPECT_FALSE (writer.isTimerRunning());
}

constexpr double counterWrap = 4294967296.0; // the 32-bit millisecond counter starts again at 0

INSTANTIATE_TEST_SUITE_P (
    Windows, EditBufferWriterUnasked,
    ::testing::Values (UnaskedCase { "NeverWritten", false, 5000.0, 0.0, true },
                       UnaskedCase { "AtOnce", true, 5000.0, 0.0, false },
                       UnaskedCase { "After1499ms", true, 5000.0, 1499.0, false },
                       UnaskedCase { "After1500ms", true, 5000.0, 1500.0, true },
                       UnaskedCase { "After1000msAcrossTheCounterWrap", true, counterWrap - 100.0, 1000.0, false },
                       UnaskedCase { "After1600msAcrossTheCounterWrap", true, counterWrap - 100.0, 1600.0, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditBufferWriterTest, ReplyAfterTheTimeoutIsAnUnaskedDump)
{
    synth.addRule (Sim::currentProgramRequest).late = true;
    editByte (300);
    tick (writer, 4 + 30);
    ASSERT_EQ (writer.status, noReplyText);

    synth.releaseLate();
    deliver();
    EXPECT_EQ (writer.status, adopted);
    EXPECT_EQ (editBuffer.bytes, synth.editBuffer); // the dropped edit is not in it
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);
}

TEST_F (EditBufferWriterTest, OtherMessagesAreIgnored)
{
    const int ch = synth.channelByte();
    const Bytes program = synth.editBuffer;
    const std::vector<Bytes> bodies {
        SimSysEx::makeBody (ch, Sim::programDump, { 5, 0 }, program),
        SimSysEx::makeBody (ch, Sim::globalDump, {}, program),
        SimSysEx::makeBody (ch, Sim::dataLoadCompleted, {}),
        Bytes { 0x42, (uint8_t) ch, 0x00, 0x01, 0x52, 0x40, 0x00 }, // another model
        Bytes { 0x42, (uint8_t) ch, 0x00, 0x01, 0x51 },             // no function
        Bytes { 0x41, (uint8_t) ch, 0x00, 0x01, 0x51, 0x40, 0x00 }, // another maker
    };
    for (const auto& body : bodies)
        synth.sendSysEx (body);
    deliver();

    EXPECT_TRUE (writer.status.isEmpty());
    EXPECT_EQ (editBuffer.bytes, PatchData().bytes);
}

TEST_F (EditBufferWriterTest, FixupCorrectsEveryProgramAdoptedOrSent)
{
    constexpr size_t corrected = 900;
    int calls = 0;
    writer.fixup = [&calls] (PatchData& program) {
        ++calls;
        program.bytes[corrected] = 0x55;
    };

    synth.sendCurrentProgramDump();
    deliver();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (editBuffer.bytes[corrected], 0x55);

    clock.advance (10000.0);
    writeOneByte (300);
    EXPECT_EQ (calls, 2);
    expected[corrected] = 0x55;
    EXPECT_EQ (synth.editBuffer, expected);
    EXPECT_EQ (editBuffer.bytes, expected);

    // Cleared (as the processor does before it goes): programs are still adopted and written.
    writer.fixup = nullptr;
    clock.advance (10000.0);
    synth.editBuffer = Sim::makeProgram (4);
    synth.sendCurrentProgramDump();
    deliver();
    EXPECT_EQ (editBuffer.bytes, Sim::makeProgram (4));
    EXPECT_EQ (calls, 2);
}

// ---- a bulk job holding the SysEx connection -------------------------------------------------------------------

TEST_F (EditBufferWriterTest, NothingIsSentWhileABulkJobHoldsTheConnection)
{
    BulkJobStandIn job (*midi);
    ASSERT_TRUE (job.start());
    editByte (300);
    tick (writer, 50);

    EXPECT_TRUE (synth.receivedSysEx.empty());
    EXPECT_EQ (writer.edits.size(), 1u);
    EXPECT_TRUE (writer.isTimerRunning());
    EXPECT_FALSE (writer.awaiting);

    // The job's own dump brings it its own acknowledgement, and only that.
    job.sendProgram (7, synth.programs[7]);
    editByte (301);
    tick (writer, 10);
    deliver();
    EXPECT_EQ (job.statuses, (std::vector<int> { Sim::dataLoadCompleted }));
    EXPECT_EQ (synth.receivedSysEx.size(), 1u);

    // The first tick after the release sends.
    job.finish();
    tick (writer);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (writer.status, reading);

    deliver();
    EXPECT_EQ (writer.status, sent);
    EXPECT_EQ (synth.editBuffer, expected);
}

TEST_F (EditBufferWriterTest, ReplyArrivingWhileABulkJobHoldsTheConnectionWaitsForAFreshRead)
{
    synth.addRule (Sim::currentProgramRequest).late = true;
    editByte (300);
    tick (writer, 4);
    BulkJobStandIn job (*midi);
    ASSERT_TRUE (job.start());
    synth.releaseLate();
    job.sendProgram (7, synth.programs[7]);
    deliver();
    EXPECT_EQ (job.statuses, (std::vector<int> { Sim::dataLoadCompleted }));

    EXPECT_EQ (synth.count (Sim::currentProgramDump), 0);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_EQ (writer.edits.size(), 1u);
    EXPECT_EQ (editBuffer.bytes, PatchData().bytes);
    tick (writer, 100); // no timeout while held
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (writer.status, reading);

    synth.clearRules();
    job.finish();
    tick (writer);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 2);
    deliver();
    EXPECT_EQ (synth.count (Sim::currentProgramDump), 1);
    EXPECT_EQ (synth.editBuffer, expected);
    EXPECT_EQ (writer.status, sent);
}

TEST_F (EditBufferWriterTest, UnchangedReplyWhileABulkJobHoldsTheConnectionEndsTheExchange)
{
    synth.addRule (Sim::currentProgramRequest).late = true;
    writer.requestWrite (setByte (300, synth.editBuffer[300]));
    tick (writer, 4);
    BulkJobStandIn job (*midi);
    job.start();
    synth.releaseLate();
    deliver();

    EXPECT_EQ (writer.status, noChange);
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
}
