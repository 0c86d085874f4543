// What only the edit-buffer writer does, against the simulated synthesizer: the size rule of its replies, dumps that
// arrive unasked (not right after its own write), and the fixup hook. What both writers do: ReadModifyWriterTest.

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
    // The edit, its read and write-back, and the synthesizer's confirmation.
    void writeOneByte (size_t offset)
    {
        editByte (offset);
        tick (writer, EditBufferWriter::debounceTicksAfterEdit);
        deliver();
        deliver();
    }

    PatchData editBuffer;
    EditBufferWriter writer { *midi, editBuffer, clock };
    Bytes expected = synth.editBuffer;
};
} // namespace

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
        deliver(); // the confirmation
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
    // Adopted; its text goes to the log, since the failure of the edit stays until the next one.
    EXPECT_EQ (writer.status, noReplyText);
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

