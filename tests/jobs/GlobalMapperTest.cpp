// Block capture of the global data and the write-back test against the simulated synthesizer: every reply the
// test can get, 0x25 and silence, the write-back switch, and the Global wording of the captures.

#include "jobs/GlobalMapper.h"
#include "jobs/GlobalWriter.h"
#include "jobs/MapperFixture.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

// The result text expected whenever the write-back test ends without an outcome: after silence,
// and after the 0x25 and 0x27 replies.
const juce::String noReply { "no reply at all (timed out after ~3s) - the synth appears to silently ignore a pushed "
                             "Global dump." };
const juce::String reading { "Reading the synth's Global data to echo it back..." };
const juce::String echoing { "Echoing baseline Global dump back to the synth - watching for a reply..." };

// Fixture whose mapper, synth, deliver, capture, report, statuses and logs come from
// CaptureFixture; the writer is what the write-back test is started with.
class GlobalMapperTest : public ::testing::Test, public CaptureFixture<GlobalMapper>
{
protected:
    // Ticks until the test has its outcome; returns the ticks it took.
    int finishTest()
    {
        // Each round delivers waiting MIDI before it ticks, so a reply is handled before a tick
        // can count toward the timeout. The cap of 100 rounds stops the loop if the mapper never
        // finishes. An acknowledged echo ends in 1 round.
        int ticks = 0;
        while (mapper.pending != 0 && ticks < 100)
        {
            deliver();
            mapper.timerCallback();
            ++ticks;
        }
        return ticks;
    }

    // Its allowWrite switch decides whether startWriteBackTest may send anything.
    GlobalWriter writer { *midi };
};
} // namespace

TEST_F (GlobalMapperTest, BaselineTakesTheGlobalData)
{
    // The request goes out at once; one delivery and one tick then take the 64-byte reply. A
    // baseline writes no report file.
    mapper.requestDump (GlobalMapper::baselineCapture, {});
    EXPECT_EQ (synth.receivedSysEx.back(), (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x0E }));
    deliver();
    mapper.timerCallback();

    EXPECT_EQ (mapper.baseline, synth.globalData);
    EXPECT_EQ (statuses, juce::StringArray { "Global baseline captured (64 bytes). Now change ONE thing in GLOBAL 2-6 "
                                             "on the synth." });
    EXPECT_EQ (logs, juce::StringArray { "Global baseline captured: 64 bytes.\nChange exactly one GLOBAL 2-6 setting on "
                                         "the instrument, then describe it and capture again.\n" });
    EXPECT_FALSE (mapper.getReportFile().exists());
}

// Because the second, unlabelled capture finds no bytes changed although byte 20 still differs
// from the first baseline, each change capture compares against the data of the capture before it.
TEST_F (GlobalMapperTest, ChangeLinesCarryNoAreaTag)
{
    capture (GlobalMapper::baselineCapture);
    const auto before = synth.globalData[20];
    synth.globalData[20] = (uint8_t) (before ^ 0x05);
    capture (GlobalMapper::changeCapture, "Metronome on");

    const auto lines = report();
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[1], "--- Metronome on   <time> ---");
    EXPECT_EQ (lines[2], "1 byte(s) changed:");
    // Two uppercase hex digits per byte, as the change line prints them.
    const auto hex = [] (int b) { return juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase(); };
    EXPECT_EQ (lines[3], "  byte 20         " + hex (before) + "  ->  " + hex (before ^ 0x05) + "   (dec "
                             + juce::String (before) + " -> " + juce::String (before ^ 0x05) + ")");
    EXPECT_EQ (lines[4], "  span: 20 .. 20");
    EXPECT_EQ (statuses.strings.getLast(), "Diff appended. Change ONE more GLOBAL setting, then capture again.");
    EXPECT_TRUE (mapper.getReportFile().getFullPathName().endsWith ("/minilogue-xd-editor/global-map.txt"));

    capture (GlobalMapper::changeCapture, {});
    const auto again = report();
    EXPECT_EQ (again[6], "--- (unlabelled change)   <time> ---");
    EXPECT_EQ (again[7], "NO BYTES CHANGED.");
    EXPECT_EQ (again[8], "Either the edit was not made, or GLOBAL settings changes need a");
    EXPECT_EQ (again[9], "fresh dump request to be reflected - try capturing again.");
}

TEST_F (GlobalMapperTest, FullDumpUsesTheGlobalWording)
{
    capture (GlobalMapper::fullDumpCapture, "factory");

    const auto lines = report();
    // 64 bytes at 16 per row make 4 rows, after the blank line and the header.
    ASSERT_EQ (lines.size(), 2 + 4);
    EXPECT_EQ (lines[1], "--- full Global dump: factory   <time> ---");
    EXPECT_TRUE (lines[2].startsWith ("   0  47 4C 4F 42 ")); // "GLOB"
    EXPECT_EQ (statuses, juce::StringArray { "Full Global dump written to global-map.txt" });
    EXPECT_EQ (logs, juce::StringArray { "Full Global dump of 64 bytes appended to the report.\n" });
    // A full dump also becomes the baseline.
    EXPECT_EQ (mapper.baseline, synth.globalData);
}

TEST_F (GlobalMapperTest, CapturesTakeOnlyGlobalDumps)
{
    // With the request silenced, only the unasked program dump and status reach the mapper, and
    // neither counts as the Global reply.
    synth.addRule (Sim::globalRequest).silent = true;
    mapper.requestDump (GlobalMapper::baselineCapture, {});
    synth.sendCurrentProgramDump();
    synth.sendStatus (Sim::dataLoadCompleted);
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);

    // The 31st tick after the request is the one that gives up.
    for (int i = 0; i < 31; ++i)
        mapper.timerCallback();
    EXPECT_EQ (statuses, juce::StringArray { "No dump received. Check the MIDI output is \"minilogue xd SOUND\"." });
    EXPECT_TRUE (mapper.baseline.empty());
    EXPECT_FALSE (mapper.getReportFile().exists());
}

TEST_F (GlobalMapperTest, WriteBackTestEchoesFreshlyReadDataAndReportsTheLoadAck)
{
    midi->setMidiChannel (3);
    synth.setChannel (3);
    capture (GlobalMapper::baselineCapture);
    // Changed on the instrument after the capture: the test must not undo it.
    synth.globalData[6] = (uint8_t) (synth.globalData[6] ^ 1);
    statuses.clear();
    logs.clear();
    mapper.label = "left over";

    const auto requests = synth.count (Sim::globalRequest);
    mapper.startWriteBackTest (writer);
    // The kind in progress stays in pending until the test has its outcome; the leftover label is
    // cleared and the timer runs at 100 ms.
    EXPECT_EQ (mapper.pending, 4);
    EXPECT_TRUE (mapper.label.isEmpty());
    EXPECT_EQ (mapper.getTimerInterval(), 100);
    EXPECT_EQ (statuses, juce::StringArray { reading });
    // One more request and no dump yet: the test reads before it writes.
    EXPECT_EQ (synth.count (Sim::globalRequest), requests + 1);
    EXPECT_EQ (synth.count (Sim::globalDump), 0);

    deliver();
    mapper.timerCallback();
    EXPECT_EQ (statuses, (juce::StringArray { reading, echoing }));
    ASSERT_EQ (synth.count (Sim::globalDump), 1);
    const auto& sent = synth.receivedSysEx.back();
    // The echo's six-byte header, followed by packed data that unpacks to exactly the synth's
    // current Global data.
    EXPECT_EQ (Bytes (sent.begin(), sent.begin() + 6), (Bytes { 0x42, 0x33, 0x00, 0x01, 0x51, 0x51 }));
    EXPECT_EQ (SimSysEx::unpack (Bytes (sent.begin() + 6, sent.end())), synth.globalData);
    EXPECT_EQ (mapper.baseline, synth.globalData); // the fresh data is the baseline from now on

    // A single round: the load reply is delivered and that tick ends the test.
    EXPECT_EQ (finishTest(), 1);
    const juce::String result { "dataLoadCompleted (0x23) - the synth ACKed the load." };
    EXPECT_EQ (mapper.writeBackResult, result);
    EXPECT_EQ (statuses.strings.getLast(), "Write-back test: " + result);
    EXPECT_EQ (logs, juce::StringArray { "Write-back test result:\n" + result + "\n" });
    const auto lines = report();
    // Only the blank line, the header and the result, since the baseline capture wrote no report.
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], "--- write-back test (baseline echoed back unmodified)   <time> ---");
    EXPECT_EQ (lines[2], "  " + result);
    EXPECT_FALSE (mapper.isTimerRunning());
    EXPECT_FALSE (mapper.echoSent);
}

TEST_F (GlobalMapperTest, WriteBackTestWithoutFreshDataSendsNothing)
{
    capture (GlobalMapper::baselineCapture);
    synth.addRule (Sim::globalRequest).silent = true;
    mapper.startWriteBackTest (writer);
    // This status arrives before the echo and is not taken as the outcome.
    synth.sendStatus (Sim::dataLoadCompleted); // no outcome before anything was sent
    for (int i = 0; i < 30; ++i)
    {
        deliver();
        mapper.timerCallback();
    }
    // After 30 silent rounds the read is still pending; the 31st tick ends it with the no-dump
    // message, having echoed nothing.
    EXPECT_EQ (mapper.pending, 4);
    mapper.timerCallback();
    EXPECT_EQ (mapper.pending, 0);
    EXPECT_EQ (statuses.strings.getLast(), "No dump received. Check the MIDI output is \"minilogue xd SOUND\".");
    EXPECT_EQ (synth.count (Sim::globalDump), 0);
    EXPECT_TRUE (mapper.writeBackResult.isEmpty());
    EXPECT_FALSE (mapper.getReportFile().exists());
}

namespace
{
struct ReplyCase
{
    const char* what;
    // result holds the expected text, and an empty one stands for noReply; ticks counts the rounds
    // after the echo.
    int status; // -1: the synth stays silent
    const char* result;
    int ticks;  // until the outcome
};

class GlobalMapperReply : public GlobalMapperTest, public ::testing::WithParamInterface<ReplyCase>
{
};
} // namespace

TEST_P (GlobalMapperReply, EveryAnswerGivesItsText)
{
    const auto& c = GetParam();
    capture (GlobalMapper::baselineCapture);
    // The rule sets how the synth answers the echoed Global dump.
    auto& rule = synth.addRule (Sim::globalDump);
    if (c.status < 0)
        rule.silent = true;
    else
        rule.status = c.status;

    mapper.startWriteBackTest (writer);
    // One round more than ticks, because the first round only takes the fresh data and echoes it;
    // 0x25 and 0x27 run to the same 31-round timeout as silence.
    EXPECT_EQ (finishTest(), c.ticks + 1); // the first tick echoes the fresh data

    const juce::String result = c.result[0] != 0 ? juce::String (c.result) : noReply;
    EXPECT_EQ (statuses.strings.getLast(), "Write-back test: " + result);
    EXPECT_EQ (report().strings.getLast(), "  " + result);
    EXPECT_EQ (mapper.pending, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Replies, GlobalMapperReply,
    ::testing::Values (ReplyCase { "write completed", 0x21, "writeCompleted (0x21) - the synth ACKed the write.", 1 },
                       ReplyCase { "write error", 0x22, "writeError (0x22) - the synth NAKed the write.", 1 },
                       ReplyCase { "load completed", 0x23, "dataLoadCompleted (0x23) - the synth ACKed the load.", 1 },
                       ReplyCase { "load error", 0x24, "dataLoadError (0x24) - the synth NAKed the load.", 1 },
                       ReplyCase { "format error", 0x26, "dataFormatError (0x26) - the synth rejected the format.", 1 },
                       ReplyCase { "not supported is no outcome", 0x25, "", 31 },
                       ReplyCase { "size error is no outcome", 0x27, "", 31 },
                       ReplyCase { "silence", -1, "", 31 }),
    CaseNameFromWhat());

TEST_F (GlobalMapperTest, WriteBackTestIgnoresGlobalDumpsAndWaitsThirtyTicks)
{
    capture (GlobalMapper::baselineCapture);
    synth.addRule (Sim::globalDump).silent = true;
    mapper.startWriteBackTest (writer);
    deliver();
    mapper.timerCallback(); // echoed
    // A Global dump after the echo is neither a capture nor an outcome.
    synth.sendGlobalDump();
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);

    // The echo's tick does not count: 30 further ticks keep the test pending and the 31st ends it.
    for (int i = 0; i < 30; ++i)
        mapper.timerCallback();
    EXPECT_EQ (mapper.pending, 4);
    mapper.timerCallback();
    EXPECT_EQ (mapper.pending, 0);
    EXPECT_EQ (statuses.strings.getLast(), "Write-back test: " + noReply);
}

TEST_F (GlobalMapperTest, WriteBackTestIsRefusedWhileWriteBackIsOff)
{
    capture (GlobalMapper::baselineCapture);
    writer.allowWrite = false;
    const auto sent = synth.receivedSysEx.size();

    // Refused before anything is sent or timed.
    mapper.startWriteBackTest (writer);
    EXPECT_EQ (statuses.strings.getLast(), "Write-back is off - turn on GLOBAL write-back first.");
    EXPECT_EQ (synth.receivedSysEx.size(), sent);
    EXPECT_EQ (mapper.pending, 0);
    EXPECT_FALSE (mapper.isTimerRunning());
}

TEST_F (GlobalMapperTest, WriteBackTestNeedsABaselineAndAnIdleMapper)
{
    mapper.startWriteBackTest (writer);
    EXPECT_EQ (statuses, juce::StringArray { "No baseline yet - capture one first, then test write-back." });
    EXPECT_TRUE (synth.receivedSysEx.empty());

    capture (GlobalMapper::baselineCapture);
    synth.addRule (Sim::globalRequest).silent = true;
    // With the request silenced, this change capture stays pending (2), and starting the test
    // during it changes no status, sends nothing and keeps the label.
    mapper.requestDump (GlobalMapper::changeCapture, "pending");
    const auto texts = statuses.size();
    const auto sent = synth.receivedSysEx.size();
    mapper.startWriteBackTest (writer);
    EXPECT_EQ (statuses.size(), texts);
    EXPECT_EQ (synth.receivedSysEx.size(), sent);
    EXPECT_EQ (mapper.pending, 2);
    EXPECT_EQ (mapper.label, "pending");

    // The write-back kind is never requested as a capture.
    mapper.pending = 0;
    // Even with the mapper idle, asking for the write-back kind as a capture starts nothing.
    mapper.requestDump (GlobalMapper::writeBackTest, {});
    EXPECT_EQ (mapper.pending, 0);
}

TEST_F (GlobalMapperTest, CaptureIgnoresStatusRepliesAndTheTestIgnoresNothingElse)
{
    capture (GlobalMapper::baselineCapture);
    synth.addRule (Sim::globalRequest).silent = true;
    mapper.requestDump (GlobalMapper::fullDumpCapture, {});
    // During a full-dump capture a status reply neither completes the capture nor sets a
    // write-back result.
    synth.sendStatus (Sim::dataLoadCompleted);
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);
    EXPECT_TRUE (mapper.writeBackResult.isEmpty());
}

TEST_F (GlobalMapperTest, WriteBackResultThatCannotBeWrittenIsReportedAsNotWritten)
{
    capture (GlobalMapper::baselineCapture);
    const auto folder = mapper.getReportFile().getParentDirectory();
    // A file in place of the report folder makes the report write fail.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    mapper.startWriteBackTest (writer);
    finishTest();
    const juce::String notWritten = "Report NOT written - could not write to "
                                    + mapper.getReportFile().getFullPathName() + ".";
    // The not-written notice follows the result in the same status, and it ends the log text.
    EXPECT_EQ (statuses.strings.getLast(),
               "Write-back test: dataLoadCompleted (0x23) - the synth ACKed the load. " + notWritten);
    EXPECT_TRUE (logs.strings.getLast().endsWith (notWritten + "\n"));
    // Removes the blocking file so later tests can write the report.
    folder.deleteFile();
}
