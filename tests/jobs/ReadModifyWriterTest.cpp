// What the edit-buffer writer and the global writer do alike, against the simulated synthesizer: the debounce, one
// read and one write for many edits, the reply timeout, status replies, and a bulk job holding the SysEx connection.

#include "jobs/EditBufferWriter.h"
#include "jobs/GlobalWriter.h"
#include "jobs/WriterFixture.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

// The edit-buffer writer with the edit buffer it keeps.
struct EditBufferCase
{
    using Writer = EditBufferWriter;

    // The request and dump codes the shared tests count on the synthesizer, and the status texts
    // they expect from this writer.
    static constexpr int request = Sim::currentProgramRequest;
    static constexpr int dump = Sim::currentProgramDump;
    static constexpr const char* reading = "Reading the synth's current sound...";
    static constexpr const char* unchanged = "No change - nothing sent.";
    static constexpr const char* writing = "Writing to the synth...";
    static constexpr const char* waiting = "Waiting for another job to finish before reading the synth's current sound.";

    // editBuffer is declared before writer, so it is constructed first and the writer is handed a
    // built PatchData.
    struct Holder
    {
        Holder (MidiIOManager& midi, Clock& clock) : writer (midi, editBuffer, clock) {}
        const Bytes& kept() const { return editBuffer.bytes; }
        // With no write hook, expectWritten checks reported() only for the global case.
        std::vector<Bytes> reported() const { return {}; } // no hook after a write

        PatchData editBuffer;
        Writer writer;
    };

    // The synthesizer-side bytes the write must change.
    static Bytes& synthData (Sim& synth) { return synth.editBuffer; }

    static Writer::Edit setByte (size_t offset, uint8_t value)
    {
        // The edit calls growToProgramSize before writing the byte at the offset.
        return [offset, value] (PatchData& program) {
            program.growToProgramSize();
            program.bytes[offset] = value;
        };
    }
};

// The global writer, whose write hook is recorded.
struct GlobalCase
{
    using Writer = GlobalWriter;

    // The same codes and texts for the global read and write.
    static constexpr int request = Sim::globalRequest;
    static constexpr int dump = Sim::globalDump;
    static constexpr const char* reading = "Reading the synth's current Global settings...";
    static constexpr const char* unchanged = "Global settings read - no change queued.";
    static constexpr const char* writing = "Writing Global settings to the synth...";
    static constexpr const char* waiting = "Waiting for another job to finish before reading the synth's Global "
                                           "settings.";

    struct Holder
    {
        Holder (MidiIOManager& midi, Clock&) : writer (midi)
        {
            // Each write the writer reports through onWritten is kept, in order.
            writer.onWritten = [this] (const Bytes& data) { written.push_back (data); };
        }
        // The hook is cleared in the destructor body, which runs before either member is
        // destroyed; written, declared after writer, is destroyed before it.
        ~Holder() { writer.onWritten = nullptr; }
        const Bytes& kept() const { return writer.globalData; }
        std::vector<Bytes> reported() const { return written; }

        Writer writer;
        std::vector<Bytes> written;
    };

    static Bytes& synthData (Sim& synth) { return synth.globalData; }

    static Writer::Edit setByte (size_t offset, uint8_t value)
    {
        return [offset, value] (Bytes& data) {
            // An offset past the data leaves it unchanged.
            if (offset < data.size())
                data[offset] = value;
        };
    }
};

// Each typed test runs once per writer; original is copied from the synthesizer when the fixture
// is built (the SynthLink base already exists), expected starts equal to it, and editByte records
// each change in expected.
template <typename Case>
class ReadModifyWriterTest : public ::testing::Test, public SynthLink
{
protected:
    using Writer = typename Case::Writer;

    // Queues an edit of one byte to a value the synthesizer does not hold there, and notes it.
    void editByte (size_t offset)
    {
        // XOR with 0xA5 always changes the byte, 0x00 becoming 0xA5 and 0xA5 becoming 0x00, so the
        // edit can never produce an unchanged result.
        const auto value = static_cast<uint8_t> (original[offset] ^ 0xA5);
        expected[offset] = value;
        writer.requestWrite (Case::setByte (offset, value));
    }

    // What the writer holds and reported once it wrote the expected data. The synthesizer's 0x23 to the write-back
    // reaches the writer with the endpoint's next tick.
    void expectWritten()
    {
        // A writer still writing waits for the acknowledgement; its status stays the writing text
        // until deliver brings it.
        if (writer.writing)
        {
            EXPECT_EQ (writer.status, Case::writing);
            if constexpr (std::is_same_v<Case, GlobalCase>)
                EXPECT_TRUE (holder.reported().empty()); // not before the synthesizer confirmed it
            deliver();
        }
        // After the acknowledgement both sides hold expected, nothing is awaited, the timer has
        // stopped and the edit queue is empty.
        EXPECT_EQ (writer.status, "Sent to synth.");
        EXPECT_EQ (Case::synthData (synth), expected);
        EXPECT_EQ (holder.kept(), expected);
        // Only the global writer reports the written data, once per write.
        if (std::is_same_v<Case, GlobalCase>)
            EXPECT_EQ (holder.reported(), (std::vector<Bytes> { expected }));
        EXPECT_FALSE (writer.awaiting);
        EXPECT_FALSE (writer.isTimerRunning());
        EXPECT_TRUE (writer.edits.empty());
    }

    Bytes original = Case::synthData (synth);
    Bytes expected = original;
    // holder is declared after original and expected, and writer refers into it.
    typename Case::Holder holder { *midi, clock };
    Writer& writer = holder.writer;
};

using Writers = ::testing::Types<EditBufferCase, GlobalCase>;

// Gives the typed instances the names EditBuffer and Global in test names.
class WriterNames
{
public:
    template <typename T>
    static std::string GetName (int)
    {
        return std::is_same_v<T, EditBufferCase> ? "EditBuffer" : "Global";
    }
};
} // namespace

TYPED_TEST_SUITE (ReadModifyWriterTest, Writers, WriterNames);

TYPED_TEST (ReadModifyWriterTest, EditsQueuedApartGiveOneReadOnTheFourthTickAndOneWriteHoldingAll)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // The journal records the statuses the writer sends once its messages are dispatched.
    StatusJournal<typename TypeParam::Writer> journal (writer);

    this->editByte (20);
    EXPECT_TRUE (writer.isTimerRunning());
    EXPECT_EQ (writer.getTimerInterval(), 100);
    this->clock.advance (50);
    this->editByte (21);
    this->clock.advance (50);
    // Edits land at 0 ms, at 50 ms and after the first tick.
    SynthLink::tick (writer);
    this->editByte (22);

    // The read goes out on the fourth tick after the last edit, by which time the first edit is
    // five ticks old, so the wait counts from the latest edit.
    SynthLink::tick (writer, 3);
    EXPECT_EQ (synth.count (TypeParam::request), 0);
    SynthLink::tick (writer);
    EXPECT_EQ (synth.count (TypeParam::request), 1);
    EXPECT_TRUE (writer.awaiting);
    EXPECT_EQ (writer.status, TypeParam::reading);

    this->deliver();
    // One dump holds all three edits, since expectWritten compares every byte with expected.
    EXPECT_EQ (synth.count (TypeParam::dump), 1);
    this->expectWritten();

    // The synthesizer's acknowledgement of the dump starts nothing more.
    this->deliver();
    SynthLink::tick (writer, 40);
    // Forty idle ticks send neither a second read nor a second write.
    EXPECT_EQ (synth.count (TypeParam::request), 1);
    EXPECT_EQ (synth.count (TypeParam::dump), 1);

    // Several statuses before the message loop ran: one call, which reads the latest.
    writer.dispatchPendingMessages();
    EXPECT_EQ (journal.statuses, (std::vector<juce::String> { "Sent to synth." }));
}

TYPED_TEST (ReadModifyWriterTest, RequestAndDumpGoOutOnTheProgramsChannel)
{
    this->midi->setMidiChannel (5);
    this->synth.setChannel (5);
    this->original = this->expected = TypeParam::synthData (this->synth); // the channel is global data too
    this->editByte (20);
    SynthLink::tick (this->writer, 4);
    this->deliver();

    const auto& received = this->synth.receivedSysEx;
    ASSERT_EQ (received.size(), 2u);
    // On channel 5 the request's second byte is 0x35 and its last byte is the case's request code.
    EXPECT_EQ (received[0], (Bytes { 0x42, 0x35, 0x00, 0x01, 0x51, (uint8_t) TypeParam::request }));
    // The write-back carries the channel too.
    EXPECT_EQ (received[1][1], 0x35);
    this->expectWritten();
}

TYPED_TEST (ReadModifyWriterTest, UnchangedResultSendsNothing)
{
    auto& writer = this->writer;
    // Writes the byte the synthesizer already holds, so the read's answer equals the edited data.
    writer.requestWrite (TypeParam::setByte (20, this->original[20]));
    SynthLink::tick (writer, 4);
    this->deliver();

    // No write goes out and the hook is not called.
    EXPECT_EQ (writer.status, TypeParam::unchanged);
    EXPECT_EQ (this->synth.count (TypeParam::dump), 0);
    EXPECT_TRUE (this->holder.reported().empty());
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
}

TYPED_TEST (ReadModifyWriterTest, SilenceGivesTheTimeoutTextOnTheThirtiethTick)
{
    auto& writer = this->writer;
    this->synth.addRule (TypeParam::request).silent = true;
    this->editByte (20);
    SynthLink::tick (writer, 4);
    ASSERT_TRUE (writer.awaiting);

    this->deliver();
    // The silent request brings nothing to deliver, and 29 more ticks keep the writer awaiting.
    SynthLink::tick (writer, 29);
    EXPECT_EQ (writer.status, TypeParam::reading);
    EXPECT_TRUE (writer.awaiting);

    // The thirtieth tick after the read gives the timeout, drops the queued edit and sends no
    // retry.
    SynthLink::tick (writer);
    EXPECT_EQ (writer.status, noReplyText);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_EQ (this->synth.count (TypeParam::dump), 0);
    EXPECT_EQ (this->synth.count (TypeParam::request), 1); // never retried
}

TYPED_TEST (ReadModifyWriterTest, AStrayStatusIsNotTheReadsAnswerButARefusalIs)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // late holds the read's answer until releaseLate.
    synth.addRule (TypeParam::request).late = true;
    this->editByte (20);
    SynthLink::tick (writer, 4);
    // The status arrives while the read is awaited, yet the writer keeps awaiting.
    synth.sendStatus (Sim::dataLoadCompleted); // nobody asked for it
    this->deliver();
    EXPECT_TRUE (writer.awaiting);
    EXPECT_EQ (writer.status, TypeParam::reading);

    // The synthesizer answers the read with 0x24 (busy): nothing is written, and the edits are dropped.
    synth.clearRules();
    synth.busy = true;
    SynthLink::tick (writer, 30); // the timed out read's late answer (held) is gone
    EXPECT_EQ (writer.status, noReplyText);
    // A new edit starts a second exchange after the timeout.
    this->editByte (21);
    SynthLink::tick (writer, 4);
    // The clock moves past the gate's settling time, so the read is no longer held back.
    this->clock.advance (this->midi->gate.settlingLeftMs());
    this->deliver(); // the settling time ends: the read goes out and is refused at once
    this->deliver();
    // A refusal ends the exchange: edits dropped, nothing written, the synthesizer's data
    // untouched.
    EXPECT_EQ (writer.status, "The synth refused the request (it may be busy) - nothing was sent.");
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_EQ (synth.count (TypeParam::dump), 0);
    EXPECT_EQ (TypeParam::synthData (synth), this->original);
}

TYPED_TEST (ReadModifyWriterTest, ARefusedWriteSaysSoAndReadsBackWhatTheSynthHolds)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // The first dump is answered with dataLoadError; times = 1 limits the rule to that dump.
    auto& refuse = synth.addRule (TypeParam::dump);
    refuse.status = Sim::dataLoadError;
    refuse.times = 1;
    this->editByte (20);
    SynthLink::tick (writer, 4);
    this->deliver(); // the read's answer: the write-back goes out
    EXPECT_EQ (synth.count (TypeParam::dump), 1);
    EXPECT_TRUE (writer.writing);
    EXPECT_EQ (writer.status, TypeParam::writing);

    this->deliver(); // 0x24: the read-back goes out
    EXPECT_EQ (writer.status, "The synth refused the change - it was not stored. Reading back what it holds...");
    // The second request is the read-back.
    EXPECT_EQ (synth.count (TypeParam::request), 2);
    this->deliver();
    EXPECT_EQ (writer.status, "The synth refused the change - it was not stored. Showing what the synth holds.");
    EXPECT_EQ (TypeParam::synthData (synth), this->original);
    // The writer keeps what the synthesizer holds, not the refused edit, and the hook is not
    // called.
    EXPECT_EQ (this->holder.kept(), this->original);
    EXPECT_TRUE (this->holder.reported().empty());
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (synth.count (TypeParam::dump), 1); // never retried
}

TYPED_TEST (ReadModifyWriterTest, AWriteWithoutAnAnswerSaysTheSynthDidNotConfirmIt)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // The write-back goes unanswered.
    synth.addRule (TypeParam::dump).silent = true;
    this->editByte (20);
    SynthLink::tick (writer, 4);
    this->deliver();
    ASSERT_TRUE (writer.writing);
    // 29 ticks after the write keep the writing text; the thirtieth gives the not-confirmed text.
    SynthLink::tick (writer, 29);
    EXPECT_EQ (writer.status, TypeParam::writing);
    SynthLink::tick (writer);
    EXPECT_EQ (writer.status, "The synth did not confirm the change - it may not have been stored. Check the MIDI "
                              "input is \"minilogue xd KBD/KNOB\".");
    // The hook is not called for an unconfirmed write.
    EXPECT_TRUE (this->holder.reported().empty());
    EXPECT_FALSE (writer.awaiting);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (synth.count (TypeParam::dump), 1);
}

TYPED_TEST (ReadModifyWriterTest, EditsQueuedWhileTheReplyIsAwaitedGoIntoTheSameWrite)
{
    auto& synth = this->synth;
    // The read's answer is held so a second edit can be queued while it is awaited.
    synth.addRule (TypeParam::request).late = true;
    this->editByte (20);
    SynthLink::tick (this->writer, 4);
    // Queued during the wait, this edit joins the write instead of starting another read.
    this->editByte (21);
    ASSERT_EQ (synth.releaseLate(), 1);
    this->deliver();

    // One read and one write carry both edits.
    EXPECT_EQ (synth.count (TypeParam::request), 1);
    EXPECT_EQ (synth.count (TypeParam::dump), 1);
    this->expectWritten();
}

TYPED_TEST (ReadModifyWriterTest, EmptyEditChangesNothingAndAnIdleTickStopsTheTimer)
{
    auto& writer = this->writer;
    // An empty edit is not queued and starts neither the timer nor the debounce.
    writer.requestWrite ({});
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_EQ (writer.debounceTicks, 0);

    // Starting the timer by hand and ticking with nothing queued stops it without sending
    // anything.
    writer.startTimer (TypeParam::Writer::tickMs);
    SynthLink::tick (writer);
    EXPECT_FALSE (writer.isTimerRunning());
    EXPECT_TRUE (this->synth.receivedSysEx.empty());
}

// ---- a bulk job holding the SysEx connection -------------------------------------------------------------------

TYPED_TEST (ReadModifyWriterTest, NothingIsSentWhileABulkJobHoldsTheConnection)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // The bulk job takes the SysEx connection before any edit.
    BulkJobStandIn job (*this->midi);
    ASSERT_TRUE (job.start());
    this->editByte (20);
    // Fifty ticks, far past the four-tick debounce and the thirty-tick timeout, send nothing: the
    // read waits, queued, with the waiting text.
    SynthLink::tick (writer, 50);

    EXPECT_TRUE (synth.receivedSysEx.empty());
    EXPECT_EQ (writer.edits.size(), 1u);
    EXPECT_TRUE (writer.isTimerRunning());
    EXPECT_FALSE (writer.awaiting);
    EXPECT_TRUE (writer.queued);
    EXPECT_EQ (writer.status, TypeParam::waiting);

    // The job's own dump brings it its own acknowledgement, and only that.
    job.sendProgram (7, synth.programs[7]);
    // A second edit while the job still holds the connection.
    this->editByte (21);
    SynthLink::tick (writer, 10);
    this->deliver();
    EXPECT_EQ (job.statuses, (std::vector<int> { Sim::dataLoadCompleted }));
    // Only the job's dump reached the synthesizer.
    EXPECT_EQ (synth.receivedSysEx.size(), 1u);

    // The release sends the waiting read at once.
    job.finish();
    EXPECT_EQ (synth.count (TypeParam::request), 1);
    EXPECT_EQ (writer.status, TypeParam::reading);
    this->deliver();
    // The single write holds both edits.
    this->expectWritten();
}

TYPED_TEST (ReadModifyWriterTest, AWriterThatLosesTheGateBetweenItsReadAndItsWriteReadsAgain)
{
    auto& writer = this->writer;
    auto& synth = this->synth;
    // The read's answer is held until the job has the connection.
    synth.addRule (TypeParam::request).late = true;
    this->editByte (20);
    SynthLink::tick (writer, 4);
    BulkJobStandIn job (*this->midi);
    ASSERT_TRUE (job.start());
    // The answer arrives while the job holds the gate; the writer writes nothing and queues again
    // with its edit.
    synth.releaseLate();
    this->deliver();

    EXPECT_EQ (synth.count (TypeParam::dump), 0);
    EXPECT_FALSE (writer.awaiting);
    EXPECT_TRUE (writer.queued);
    EXPECT_EQ (writer.edits.size(), 1u);
    EXPECT_EQ (writer.status, TypeParam::waiting);
    EXPECT_TRUE (this->holder.reported().empty());
    SynthLink::tick (writer, 100); // no timeout while waiting
    // Still only the first read.
    EXPECT_EQ (synth.count (TypeParam::request), 1);

    // Rules cleared so the second read is answered at once.
    synth.clearRules();
    job.finish();
    // The release sends a new read rather than writing from the first answer.
    EXPECT_EQ (synth.count (TypeParam::request), 2);
    this->deliver();
    EXPECT_EQ (synth.count (TypeParam::dump), 1);
    this->expectWritten();
}

TYPED_TEST (ReadModifyWriterTest, UnchangedReplyWhileABulkJobHoldsTheConnectionEndsTheExchange)
{
    auto& writer = this->writer;
    // An unchanged edit, with the answer held until the job holds the connection.
    this->synth.addRule (TypeParam::request).late = true;
    writer.requestWrite (TypeParam::setByte (20, this->original[20]));
    SynthLink::tick (writer, 4);
    BulkJobStandIn job (*this->midi);
    job.start();
    this->synth.releaseLate();
    this->deliver();

    // An unchanged result needs no write, so the writer ends without waiting for the job: edits
    // cleared and timer stopped.
    EXPECT_EQ (writer.status, TypeParam::unchanged);
    EXPECT_TRUE (writer.edits.empty());
    EXPECT_FALSE (writer.isTimerRunning());
}
