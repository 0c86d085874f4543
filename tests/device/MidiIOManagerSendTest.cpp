// The endpoint's senders, the bounded host-bound queue and the SysEx connection claim.

#include "device/MidiIOManager.h"
#include "support/FakeMidiPorts.h"
#include "support/ManualClock.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies each event of the buffer into its own byte vector, in the buffer's iteration order. When
// positions is given, each event's sample position is pushed alongside, so index i of both vectors
// describes the same event.
std::vector<Bytes> bytesOf (const juce::MidiBuffer& buffer, std::vector<int>* positions = nullptr)
{
    std::vector<Bytes> messages;
    for (const auto meta : buffer)
    {
        messages.emplace_back (meta.data, meta.data + meta.numBytes);
        if (positions != nullptr)
            positions->push_back (meta.samplePosition);
    }
    return messages;
}

class MidiSend : public ::testing::Test
{
protected:
    // Each test gets a fresh manager over fake ports that have no outputs, so sends land in the
    // host-bound queue unless a test adds a port and rescans. The default log file is deleted
    // first so the test starts from an empty log.
    MidiSend()
    {
        MidiLog::defaultFile().deleteFile();
        auto fake = std::make_unique<FakeMidiPorts>();
        // The raw pointer stays usable after ownership moves into the manager, for as long as midi
        // lives.
        ports = fake.get();
        midi = std::make_unique<MidiIOManager> (std::move (fake), clock);
    }

    // Takes everything queued for the host into a fresh buffer, as the audio block would. The
    // queue is then empty, so a second call returns nothing until more is sent.
    std::vector<Bytes> flush()
    {
        juce::MidiBuffer buffer;
        midi->flushHostBound (buffer);
        return bytesOf (buffer);
    }

    // Only this manager's lines that start with "TX " are counted, so lines from other sessions in
    // the shared file don't disturb the comparisons.
    std::vector<juce::String> txLines() const { return MidiLogLines::textsStartingWith (midi->sessionId, "TX "); }

    // The log prints the time with one decimal, so 2500.26 shows as "t=2500.3" in the expected
    // lines.
    ManualClock clock { 2500.26 };
    FakeMidiPorts* ports = nullptr;
    std::unique_ptr<MidiIOManager> midi;
};

// One sender case. channel is the manager's zero-based midiChannel, wire is the messages expected
// in order, and logLine is the single TX line the send must write.
struct SendCase
{
    const char* name;
    int channel;
    std::function<void (MidiIOManager&)> send;
    std::vector<Bytes> wire;
    juce::String logLine;
};

class MidiSenders : public MidiSend, public ::testing::WithParamInterface<SendCase>
{
};

// With no direct output, the messages go only to the host queue. Exactly one TX line is expected
// per case, even for the program change that puts two messages on the wire.
TEST_P (MidiSenders, QueueForTheHostWhatTheyLog)
{
    midi->midiChannel = GetParam().channel;
    GetParam().send (*midi);
    EXPECT_EQ (flush(), GetParam().wire);
    EXPECT_EQ (txLines(), (std::vector<juce::String> { GetParam().logLine }));
}

// Adding the output and rescanning opens it as the direct link. The same bytes then go out on the
// port, and nothing is queued for the host.
TEST_P (MidiSenders, SendTheSameOnTheDirectOutput)
{
    ports->addOutput ("minilogue xd SOUND", "out-1");
    midi->tryConnectDirectHardwareLink();
    ASSERT_TRUE (midi->hasDirectOutput());

    midi->midiChannel = GetParam().channel;
    GetParam().send (*midi);
    EXPECT_EQ (ports->wire->sentCopy(), GetParam().wire);
    EXPECT_EQ (midi->hostBoundCount(), 0);
}

// Data bytes keep their low seven bits, so cc 200 becomes 0x48 and value 300 becomes 0x2C. The
// status byte is 0xB0 plus the channel clamped to 0..15, so channel 20 gives 0xBF and -3 gives
// 0xB0, while the log shows the unclamped channel plus one (ch21, ch-2). SysEx bodies gain F0 and
// F7, and the log counts the framed length, so 6 body bytes give 8.
const SendCase sendCases[] = {
    { "ControlChangeMasksItsDataBytes", 0, [] (MidiIOManager& m) { m.sendCC (200, 300); }, { { 0xB0, 0x48, 0x2C } },
      "TX CC  ch1  cc=200  value=300  t=2500.3" },
    { "ControlChangeOnChannelTen", 9, [] (MidiIOManager& m) { m.sendCC (43, 100); }, { { 0xB9, 43, 100 } },
      "TX CC  ch10  cc=43  value=100  t=2500.3" },
    { "ChannelAboveRangeIsSentAsSixteen", 20, [] (MidiIOManager& m) { m.sendCC (1, 2); }, { { 0xBF, 1, 2 } },
      "TX CC  ch21  cc=1  value=2  t=2500.3" },
    { "ChannelBelowRangeIsSentAsOne", -3, [] (MidiIOManager& m) { m.sendCC (1, 2); }, { { 0xB0, 1, 2 } },
      "TX CC  ch-2  cc=1  value=2  t=2500.3" },
    { "ProgramChangeClampsBankAndProgram", 9, [] (MidiIOManager& m) { m.sendProgramChange (7, 150); },
      { { 0xB9, 0x20, 0x04 }, { 0xC9, 0x63 } }, "TX PROGRAM CHANGE  ch10  bank=7  program=150" },
    { "ProgramChangeBelowRange", 0, [] (MidiIOManager& m) { m.sendProgramChange (-1, -5); },
      { { 0xB0, 0x20, 0x00 }, { 0xC0, 0x00 } }, "TX PROGRAM CHANGE  ch1  bank=-1  program=-5" },
    { "SysExIsFramed", 0, [] (MidiIOManager& m) { m.sendSysEx ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 }); },
      { { 0xF0, 0x42, 0x30, 0x00, 0x01, 0x51, 0x10, 0xF7 } }, "TX SYSEX (8 bytes): F0 42 30 00 01 51 10 F7" },
    { "OtherMessagesGoUnchanged", 0, [] (MidiIOManager& m) { m.sendMidiMessage (juce::MidiMessage::pitchWheel (3, 8192)); },
      { { 0xE2, 0x00, 0x40 } }, "TX MSG " + juce::MidiMessage::pitchWheel (3, 8192).getDescription() },
    { "StartGoesUnchanged", 0, [] (MidiIOManager& m) { m.sendMidiMessage (juce::MidiMessage::midiStart()); }, { { 0xFA } },
      "TX MSG " + juce::MidiMessage::midiStart().getDescription() },
};

// The name callback turns each case's name field into the test name suffix, so names must be
// unique valid identifiers.
INSTANTIATE_TEST_SUITE_P (Cases, MidiSenders, ::testing::ValuesIn (sendCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Four sends give five messages because the program change writes its bank select (CC 32) before
// the program message. All five take sample position 0 and come out in send order.
TEST_F (MidiSend, HostGetsEverythingInSendOrderAtTheStartOfTheBlock)
{
    midi->sendCC (63, 5);
    midi->sendCC (43, 100);
    midi->sendProgramChange (1, 23);
    midi->sendSysEx ({ 0x42 });
    juce::MidiBuffer buffer;
    // flushHostBound returns the number of messages it wrote into the buffer.
    EXPECT_EQ (midi->flushHostBound (buffer), 5);
    std::vector<int> positions;
    EXPECT_EQ (bytesOf (buffer, &positions),
               (std::vector<Bytes> { { 0xB0, 63, 5 }, { 0xB0, 43, 100 }, { 0xB0, 32, 1 }, { 0xC0, 23 }, { 0xF0, 0x42, 0xF7 } }));
    EXPECT_EQ (positions, (std::vector<int> (5, 0)));
    EXPECT_TRUE (flush().empty());
}

TEST_F (MidiSend, NothingIsSentWhileLoggingIsOffButTheMessagesStillGo)
{
    // Removing the whole folder shows that a send with logging off doesn't even create the log
    // directory, while the message is still queued.
    MidiLog::defaultFile().getParentDirectory().deleteRecursively();
    midi->loggingEnabled = false;
    midi->sendCC (7, 1);
    EXPECT_EQ (flush().size(), 1u);
    EXPECT_FALSE (MidiLog::defaultFile().getParentDirectory().exists());
}

TEST_F (MidiSend, FlushedSysExIsLoggedByTheNextTickWithItsBodySize)
{
    // The flushed line is not written during the flush, which stands for the audio thread, but by
    // the next timer tick. Its size is the body, 20, not the framed 22.
    midi->sendSysEx (Bytes (20, 0x11));
    flush();
    EXPECT_TRUE (MidiLogLines::textsStartingWith (midi->sessionId, "TX SYSEX FLUSHED").empty());
    midi->timerCallback();
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "TX SYSEX FLUSHED"),
               (std::vector<juce::String> { "TX SYSEX FLUSHED (20 bytes)" }));
}

TEST_F (MidiSend, FlushedSysExLinesThatFindTheHandOverFullAreCountedInOneLine)
{
    constexpr int sent = 300; // more than the hand-over between the audio thread and the tick holds
    // Logging is off while sending so that 300 TX lines aren't written. The flushed lines are
    // still handed to the tick, and the hand-over keeps only some of them; each 4-byte flush ends
    // up either as its own line or in the single lost count, which comes last.
    midi->loggingEnabled = false;
    for (int i = 0; i < sent; ++i)
        midi->sendSysEx (Bytes (4, 0x11));
    // All 300 reach the host, so only the log hand-over loses anything, not the host queue.
    EXPECT_EQ ((int) flush().size(), sent);
    midi->loggingEnabled = true;
    midi->timerCallback();

    auto lines = MidiLogLines::textsStartingWith (midi->sessionId, "TX SYSEX FLUSHED");
    ASSERT_GE (lines.size(), 2u);
    const auto lostLine = lines.back();
    lines.pop_back();
    ASSERT_TRUE (lostLine.startsWith ("TX SYSEX FLUSHED lines lost="));
    const int lost = lostLine.fromLastOccurrenceOf ("=", false, false).getIntValue();
    EXPECT_GT (lost, 0);
    EXPECT_EQ ((int) lines.size() + lost, sent);
    for (const auto& line : lines)
        EXPECT_EQ (line, "TX SYSEX FLUSHED (4 bytes)");

    // The count starts again: a flush the tick keeps up with loses nothing.
    midi->sendSysEx (Bytes (7, 0x11));
    flush();
    midi->timerCallback();
    const auto after = MidiLogLines::textsStartingWith (midi->sessionId, "TX SYSEX FLUSHED");
    // The earlier lines, plus the lost line, plus one new line: no second lost line appears, so
    // the lost count was cleared once written.
    EXPECT_EQ (after.size(), lines.size() + 2);
    EXPECT_EQ (after.back(), "TX SYSEX FLUSHED (7 bytes)");
}

TEST_F (MidiSend, FlushedSysExLinesNotYetWrittenAreWrittenAtDestruction)
{
    midi->sendSysEx (Bytes (20, 0x11));
    midi->sendSysEx (Bytes (3, 0x11));
    flush();
    // The session id is copied before the reset because the manager is gone when the log is read.
    // Lines still waiting in the hand-over are written at destruction, in flush order.
    const auto tag = midi->sessionId;
    midi.reset();
    EXPECT_EQ (MidiLogLines::textsStartingWith (tag, "TX SYSEX FLUSHED"),
               (std::vector<juce::String> { "TX SYSEX FLUSHED (20 bytes)", "TX SYSEX FLUSHED (3 bytes)" }));
}

// ---- overflow

struct OverflowCase
{
    const char* name;
    std::function<void (MidiIOManager&)> head; // sent first
    int dropped;                                // messages lost when the queue overflows once
    Bytes firstLeft;                            // the oldest message kept
};

class MidiHostQueueOverflow : public MidiSend, public ::testing::WithParamInterface<OverflowCase>
{
};

// After the head, the queue is filled to capacity with single CC 7 messages, then one more send
// overflows it. The oldest send group is dropped whole, so the count is capacity + 1 minus the
// group's size. For example, BankSelectWithItsProgramChange drops bank select and program change
// together (2 messages), and the oldest one left is the first CC 7.
TEST_P (MidiHostQueueOverflow, DropsTheOldestWholeSendGroup)
{
    // Logging is off so that filling the queue writes no TX lines.
    midi->loggingEnabled = false;
    GetParam().head (*midi);
    while (midi->hostBoundCount() < MidiIOManager::hostQueueCapacity)
        midi->sendCC (7, 1);
    midi->sendCC (8, 2);

    EXPECT_EQ (midi->hostBoundCount(), MidiIOManager::hostQueueCapacity + 1 - GetParam().dropped);
    const auto left = flush();
    ASSERT_FALSE (left.empty());
    EXPECT_EQ (left.front(), GetParam().firstLeft);
    EXPECT_EQ (left.back(), (Bytes { 0xB0, 8, 2 }));
}

// In FineBitsWithTheirControlChange, cc 63 and the cc sent after it count as one group. In
// WholeNrpn, cc 63 and the controller messages 99, 98 and 6 make four. A SysEx of 300 bytes is
// still one message.
const OverflowCase overflowCases[] = {
    { "SingleControlChange", [] (MidiIOManager& m) { m.sendCC (1, 9); m.sendCC (2, 9); }, 1, { 0xB0, 2, 9 } },
    { "BankSelectWithItsProgramChange", [] (MidiIOManager& m) { m.sendProgramChange (2, 3); }, 2, { 0xB0, 7, 1 } },
    { "FineBitsWithTheirControlChange", [] (MidiIOManager& m) { m.sendCC (63, 5); m.sendCC (43, 100); }, 2, { 0xB0, 7, 1 } },
    { "WholeNrpn",
      [] (MidiIOManager& m) { m.sendCC (63, 5); m.sendCC (99, 0); m.sendCC (98, 35); m.sendCC (6, 64); }, 4, { 0xB0, 7, 1 } },
    { "SysEx", [] (MidiIOManager& m) { m.sendSysEx (Bytes (300, 0x22)); m.sendCC (3, 3); }, 1, { 0xB0, 3, 3 } },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiHostQueueOverflow, ::testing::ValuesIn (overflowCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// While drops go on (no host takes the queue), one line a second at most on the tick, with the count since the
// last line; the host taking the queue and destruction write what is left at once.
TEST_F (MidiSend, OverflowIsLoggedWhileItHappensAtMostOnceASecond)
{
    const auto overflowLines = [this] { return MidiLogLines::textsStartingWith (midi->sessionId, "TX QUEUE OVERFLOW"); };
    using Lines = std::vector<juce::String>;
    // Fills the queue to capacity with logging off, doing nothing if it is already full, then
    // sends n more, each dropping one single-message group. Logging is turned back on so that only
    // the tick's overflow lines get written.
    const auto drop = [this] (int n) {
        midi->loggingEnabled = false;
        while (midi->hostBoundCount() < MidiIOManager::hostQueueCapacity)
            midi->sendCC (7, 1);
        for (int i = 0; i < n; ++i)
            midi->sendCC (7, 2);
        midi->loggingEnabled = true;
    };

    drop (10);
    EXPECT_TRUE (overflowLines().empty()); // written by the tick, not by the sender
    midi->timerCallback();
    EXPECT_EQ (overflowLines(), (Lines { "TX QUEUE OVERFLOW dropped=10" }));

    // Within the second after the first line, these 5 drops wait. 999 is still short of a second;
    // after 1 more, the tick writes these 5 and the next 2 together as dropped=7, and the second
    // tick finds nothing new.
    drop (5);
    midi->timerCallback();
    clock.advance (999.0);
    midi->timerCallback();
    EXPECT_EQ (overflowLines().size(), 1u);
    drop (2);
    clock.advance (1.0);
    midi->timerCallback();
    midi->timerCallback();
    EXPECT_EQ (overflowLines(), (Lines { "TX QUEUE OVERFLOW dropped=10", "TX QUEUE OVERFLOW dropped=7" }));

    // Taken by the host within the second: the episode's count at the next tick.
    clock.advance (100.0);
    // The flush takes the full queue, capacity messages. The pending count is still not written at
    // the flush but at the next tick, only 100 after the last line.
    drop (3);
    const auto taken = flush();
    EXPECT_EQ ((int) taken.size(), MidiIOManager::hostQueueCapacity);
    EXPECT_EQ (overflowLines().size(), 2u);
    midi->timerCallback();
    EXPECT_EQ (overflowLines().back(), "TX QUEUE OVERFLOW dropped=3");

    // A full queue without drops writes nothing; drops after a quiet spell are written at once; what is left at
    // destruction is written then, within the second too.
    clock.advance (5000.0);
    // drop(0) only refills the queue, so the tick writes nothing. After the 5000 gap, the 4 drops
    // are written at the first tick, and the 6 that follow within the same second are written when
    // the manager is destroyed.
    drop (0);
    midi->timerCallback();
    EXPECT_EQ (overflowLines().size(), 3u);
    drop (4);
    midi->timerCallback();
    drop (6);
    const auto tag = midi->sessionId;
    midi.reset();
    EXPECT_EQ (MidiLogLines::textsStartingWith (tag, "TX QUEUE OVERFLOW"),
               (Lines { "TX QUEUE OVERFLOW dropped=10", "TX QUEUE OVERFLOW dropped=7", "TX QUEUE OVERFLOW dropped=3",
                        "TX QUEUE OVERFLOW dropped=4", "TX QUEUE OVERFLOW dropped=6" }));
}

// ---- SysEx connection

struct ClaimStep
{
    enum Kind
    {
        claim,
        release
    } kind;
    int job;         // 1 or 2; 0 is no job
    bool expected;   // for a claim: whether the job holds the connection afterwards
};

struct ClaimCase
{
    const char* name;
    std::vector<ClaimStep> steps;
    int ownerAtEnd;
};

class SysExConnection : public MidiSend, public ::testing::WithParamInterface<ClaimCase>
{
};

// Each step claims or releases for one job identity. At the end, the owner must be that case's
// job, or null for 0.
TEST_P (SysExConnection, FollowsTheBulkJobContract)
{
    int jobs[3] {};
    // Job identities are the addresses of distinct array elements. Index 0 maps to null, meaning
    // no job, so jobs[0] itself is never used.
    const auto job = [&jobs] (int i) -> void* { return i == 0 ? nullptr : &jobs[i]; };
    for (const auto& step : GetParam().steps)
    {
        if (step.kind == ClaimStep::claim)
            EXPECT_EQ (midi->claimSysEx (job (step.job)), step.expected);
        else
            midi->releaseSysEx (job (step.job));
    }
    EXPECT_EQ (midi->sysExOwner, job (GetParam().ownerAtEnd));
}

// The owner's repeated claim succeeds, another job is refused while the connection is held, a
// release by a job that doesn't hold it changes nothing, and a null job gets false even on a free
// connection.
const ClaimCase claimCases[] = {
    { "FreeConnectionIsTaken", { { ClaimStep::claim, 1, true } }, 1 },
    { "OwnClaimIsKept", { { ClaimStep::claim, 1, true }, { ClaimStep::claim, 1, true } }, 1 },
    { "SecondJobIsRefusedAndTheFirstKeepsIt", { { ClaimStep::claim, 1, true }, { ClaimStep::claim, 2, false } }, 1 },
    { "JobReleasesOnlyItsOwnClaim", { { ClaimStep::claim, 1, true }, { ClaimStep::release, 2, false } }, 1 },
    { "ReleasedConnectionIsFreeForTheNext",
      { { ClaimStep::claim, 1, true }, { ClaimStep::release, 1, false }, { ClaimStep::claim, 2, true } }, 2 },
    { "NoJobNeverClaims", { { ClaimStep::claim, 0, false } }, 0 },
};

INSTANTIATE_TEST_SUITE_P (Cases, SysExConnection, ::testing::ValuesIn (claimCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A held claim doesn't hold back sendSysEx: the message is still queued for the host.
TEST_F (MidiSend, SendersIgnoreTheSysExOwner)
{
    int job = 0;
    ASSERT_TRUE (midi->claimSysEx (&job));
    midi->sendSysEx ({ 0x42, 0x30 });
    EXPECT_EQ (flush().size(), 1u);
}
} // namespace
