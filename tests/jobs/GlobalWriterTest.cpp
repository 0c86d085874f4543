// What only the global writer does, against the simulated synthesizer: plain reads, write-back switched off, dumps of
// any length, and unasked dumps. What both writers do: ReadModifyWriterTest.

#include "jobs/GlobalWriter.h"
#include "jobs/WriterFixture.h"
#include "support/SimSysEx.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

const juce::String readingOnRequest { "Reading Global settings from the synth..." };
const juce::String readingForEdit { "Reading the synth's current Global settings..." };
const juce::String readNoChange { "Global settings read - no change queued." };
const juce::String sent { "Sent to synth." };
const juce::String adoptedUnasked { "Read Global settings from synth." };
const juce::String readOnly {
    "Global settings are read-only. Writing them back has been seen to stop the synth responding to MIDI until it is "
    "power-cycled, and which writes are safe is not yet known. Change this on the instrument itself, then press "
    "Refresh from Synth. Nothing was sent. (Setup > Maintenance tools has a switch to allow it, for testing only.)"
};

// An edit of one byte of the global data, which may be shorter than the byte's offset.
GlobalWriter::Edit setByte (size_t offset, uint8_t value)
{
    return [offset, value] (Bytes& data) {
        if (offset < data.size())
            data[offset] = value;
    };
}

class GlobalWriterTest : public ::testing::Test, public SynthLink
{
protected:
    GlobalWriterTest()
    {
        writer.onWritten = [this] (const Bytes& data) { written.push_back (data); };
    }

    ~GlobalWriterTest() override { writer.onWritten = nullptr; }

    // Queues an edit of one byte to a value the synthesizer does not hold there, and notes it.
    void editByte (size_t offset)
    {
        const auto value = static_cast<uint8_t> (synth.globalData[offset] ^ 0x3C);
        expected[offset] = value;
        writer.requestWrite (setByte (offset, value));
    }

    GlobalWriter writer { *midi };
    Bytes original = synth.globalData;
    Bytes expected = synth.globalData;
    std::vector<Bytes> written; // what onWritten was called with
};
} // namespace

TEST_F (GlobalWriterTest, ReadReplacesTheDataWithWhatTheSynthHolds)
{
    writer.requestRead();
    EXPECT_EQ (writer.status, readingOnRequest);
    EXPECT_EQ (synth.count (Sim::globalRequest), 1);
    EXPECT_EQ (synth.receivedSysEx.back(), (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x0E }));
    EXPECT_TRUE (writer.isTimerRunning());

    deliver();
    EXPECT_EQ (writer.globalData, original);
    EXPECT_EQ (writer.status, readNoChange);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (written.empty());
    EXPECT_EQ (synth.count (Sim::globalDump), 0);
}

TEST_F (GlobalWriterTest, ReadWhileAnExchangeIsPendingDoesNothing)
{
    editByte (20);
    writer.requestRead();
    EXPECT_TRUE (writer.status.isEmpty());
    EXPECT_EQ (synth.count (Sim::globalRequest), 0);

    tick (writer, 4);
    EXPECT_EQ (writer.status, readingForEdit);
    writer.requestRead(); // awaiting
    EXPECT_EQ (synth.count (Sim::globalRequest), 1);
    EXPECT_EQ (writer.status, readingForEdit);

    deliver();
    EXPECT_NE (writer.globalData, expected); // not before the synthesizer confirmed the write
    deliver();
    EXPECT_EQ (writer.globalData, expected); // the write's reply refreshed the data
}

TEST_F (GlobalWriterTest, WriteBackSwitchedOffRestoresWhatWasRead)
{
    writer.allowWrite = false;
    editByte (20);
    tick (writer, 4);
    deliver();

    EXPECT_EQ (writer.status, readOnly);
    EXPECT_EQ (writer.globalData, original);
    EXPECT_EQ (synth.globalData, original);
    EXPECT_EQ (synth.count (Sim::globalDump), 0);
    EXPECT_TRUE (written.empty());
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
}

TEST_F (GlobalWriterTest, PlainReadTimesOutOnTheThirtiethTick)
{
    synth.addRule (Sim::globalRequest).silent = true;
    writer.requestRead();
    tick (writer, 29);
    EXPECT_TRUE (writer.awaiting);
    tick (writer);
    EXPECT_EQ (writer.status, noReplyText);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.globalData.empty());
}

TEST_F (GlobalWriterTest, UnaskedDumpIsAlwaysAdopted)
{
    editByte (20);
    tick (writer, 4);
    deliver();
    deliver();
    ASSERT_EQ (writer.status, sent);

    // At once after the own write: no guard here.
    synth.globalData[21] ^= 0xFF;
    synth.sendGlobalDump();
    deliver();
    EXPECT_EQ (writer.status, adoptedUnasked);
    EXPECT_EQ (writer.globalData, synth.globalData);
    EXPECT_EQ (synth.count (Sim::globalRequest), 1);
}

namespace
{
struct LengthCase
{
    const char* name;
    int sizeChange;    // bytes more or fewer than the synthesizer's global data
    bool taken;
};

class GlobalWriterLength : public GlobalWriterTest, public ::testing::WithParamInterface<LengthCase>
{
};
} // namespace

TEST_P (GlobalWriterLength, DataOfAnyLengthIsTakenAsItIsExceptEmpty)
{
    synth.addRule (Sim::globalRequest).sizeChange = GetParam().sizeChange;
    // Past the end of the shorter data: nothing to change there.
    writer.requestWrite (setByte (40, static_cast<uint8_t> (original[40] ^ 0xFF)));
    tick (writer, 4);
    deliver();

    if (! GetParam().taken)
    {
        EXPECT_TRUE (writer.awaiting);
        EXPECT_TRUE (writer.globalData.empty());
        return;
    }
    // The write-back's answer; the synthesizer refuses global data longer than its own, and the read-back follows.
    for (int i = 0; i < 4 && (writer.awaiting || writer.queued); ++i)
        deliver();
    const auto size = static_cast<size_t> ((int) original.size() + GetParam().sizeChange);
    ASSERT_EQ (writer.globalData.size(), size);
    const auto unedited = static_cast<std::ptrdiff_t> (std::min (size, (size_t) 40));
    EXPECT_TRUE (std::equal (writer.globalData.begin(), writer.globalData.begin() + unedited, original.begin()));
    if (size > original.size())
        EXPECT_EQ (writer.status, "The synth refused the change - it was not stored. Showing what the synth holds.");
    else
        EXPECT_EQ (writer.status, size > 40 ? sent : readNoChange);
}

INSTANTIATE_TEST_SUITE_P (Lengths, GlobalWriterLength,
                          ::testing::Values (LengthCase { "Empty", -64, false },
                                             LengthCase { "OneByte", -63, true },
                                             LengthCase { "ShorterThanTheEditedByte", -30, true },
                                             LengthCase { "Whole", 0, true },
                                             LengthCase { "Longer", 100, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (GlobalWriterTest, OtherMessagesAreIgnored)
{
    const int ch = synth.channelByte();
    for (const auto& body : { SimSysEx::makeBody (ch, Sim::currentProgramDump, {}, synth.editBuffer),
                              SimSysEx::makeBody (ch, Sim::globalDump, {}), // no data
                              SimSysEx::makeBody (ch, Sim::dataLoadCompleted, {}),
                              Bytes { 0x42, (uint8_t) ch, 0x00, 0x01, 0x51 } })
        synth.sendSysEx (body);
    deliver();
    EXPECT_TRUE (writer.status.isEmpty());
    EXPECT_TRUE (writer.globalData.empty());
}

// ---- a bulk job holding the SysEx connection -------------------------------------------------------------------

TEST_F (GlobalWriterTest, ReadAskedForWhileABulkJobHoldsTheConnectionGoesOutOnceItIsFree)
{
    BulkJobStandIn job (*midi);
    job.start();
    writer.requestRead();
    EXPECT_EQ (writer.status, "Waiting for another job to finish before reading the synth's Global settings.");
    writer.requestRead(); // asked twice: still one read
    tick (writer, 50);
    EXPECT_TRUE (synth.receivedSysEx.empty());

    job.finish(); // the read goes out at once
    EXPECT_EQ (synth.count (Sim::globalRequest), 1);
    EXPECT_EQ (writer.status, readingOnRequest);
    deliver();
    EXPECT_EQ (writer.status, readNoChange);
    EXPECT_EQ (writer.globalData, original);
}

