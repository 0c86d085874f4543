// Block capture of the current program against the simulated synthesizer: baseline, change and full-dump captures
// with their report texts, timeouts, dropped requests, and a report that cannot be written.

#include "jobs/MapperFixture.h"
#include "jobs/SeqMapper.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

const juce::String timeoutText { "No dump received. Check the MIDI output is \"minilogue xd SOUND\"." };

class SeqMapperTest : public ::testing::Test, public CaptureFixture<SeqMapper>
{
};
} // namespace

// A baseline capture only records the dump in memory; it is compared against by later change
// captures and never touches the report file.
TEST_F (SeqMapperTest, BaselineTakesTheCurrentProgramAndWritesNothing)
{
    // The endpoint and the simulated synth are put on the same channel, so the request goes out on
    // channel 2 and the synth, listening on 2, answers it.
    midi->setMidiChannel (2);
    synth.setChannel (2);
    mapper.requestDump (SeqMapper::baselineCapture, "ignored");

    EXPECT_EQ (synth.receivedSysEx.back(), (Bytes { 0x42, 0x32, 0x00, 0x01, 0x51, 0x10 }));
    // Requesting starts a 100 ms poll timer, and `pending` holds the requested kind; baseline is
    // 1, and a change capture shows 2 in the timeout test.
    EXPECT_TRUE (mapper.isTimerRunning());
    EXPECT_EQ (mapper.getTimerInterval(), 100);
    EXPECT_EQ (mapper.pending, 1);

    // `deliver` only hands the answer over, which sets `dumpReceived`; the capture is processed on
    // the next timer tick, so the baseline is still unset until the callback below.
    deliver();
    EXPECT_TRUE (mapper.dumpReceived);
    // This tick sees the received dump, stores it, clears `pending` and stops the timer.
    mapper.timerCallback();

    EXPECT_EQ (mapper.pending, 0);
    EXPECT_FALSE (mapper.isTimerRunning());
    EXPECT_EQ (mapper.baseline, synth.editBuffer);
    EXPECT_EQ (statuses, juce::StringArray { "Baseline captured (1024 bytes). Now change ONE thing on the synth." });
    EXPECT_EQ (logs, juce::StringArray { "Baseline captured: 1024 bytes.\nChange exactly one thing on the instrument, "
                                         "then describe it and capture again.\n" });
    // The report file must not exist after a baseline, because a baseline writes nothing.
    EXPECT_FALSE (mapper.getReportFile().exists());
}

TEST_F (SeqMapperTest, ChangeAppendsTheRunsTaggedByAreaAndBecomesTheBaseline)
{
    capture (SeqMapper::baselineCapture);
    const auto before = synth.editBuffer;
    // Changed bytes next to each other form one run: 4-5 is one run, 108 and 110 are two runs
    // because 109 is unchanged, and 120-121 is one run, giving 2 + 1 + 1 + 2 = 6 changed bytes.
    synth.editBuffer[4] ^= 0x01; // known area, one byte
    synth.editBuffer[5] ^= 0x80;
    synth.editBuffer[108] = 0x11; // 108 and 110: two runs, the first known, the second not
    synth.editBuffer[110] = 0x22;
    synth.editBuffer[120] = 0xE8; // a two-byte run outside the known area: 1000 little-endian
    synth.editBuffer[121] = 0x03;

    // The change is diffed against the baseline taken above, and the label goes into the header
    // line.
    capture (SeqMapper::changeCapture, "Step 1 on");

    // These formatters build the expected text the way the report prints bytes: two-digit
    // uppercase hex and plain decimal.
    const auto hex = [] (uint8_t b) { return juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase(); };
    const auto dec = [] (uint8_t b) { return juce::String (b); };
    // The header's time reads as "<time>" in what `report()` returns. Each run shows old and new
    // bytes in hex and decimal, and two-byte runs add a u16 little-endian line, low + 256 × high:
    // E8 03 is 232 + 256 × 3 = 1000. The span runs from the first to the last changed offset, 4 ..
    // 121.
    const juce::StringArray expected {
        "",
        "--- Step 1 on   <time> ---",
        "6 byte(s) changed:",
        "  bytes 4-5       [known param area] " + hex (before[4]) + " " + hex (before[5]) + "  ->  "
            + hex (synth.editBuffer[4]) + " " + hex (synth.editBuffer[5]) + "   (dec " + dec (before[4]) + " "
            + dec (before[5]) + " -> " + dec (synth.editBuffer[4]) + " " + dec (synth.editBuffer[5]) + ")",
        "                   as u16 little-endian: " + juce::String (before[4] + 256 * before[5]) + " -> "
            + juce::String (synth.editBuffer[4] + 256 * synth.editBuffer[5]),
        "  byte 108        [known param area] " + hex (before[108]) + "  ->  11   (dec " + dec (before[108])
            + " -> 17)",
        "  byte 110        [UNMAPPED area]    " + hex (before[110]) + "  ->  22   (dec " + dec (before[110])
            + " -> 34)",
        "  bytes 120-121   [UNMAPPED area]    " + hex (before[120]) + " " + hex (before[121]) + "  ->  E8 03   (dec "
            + dec (before[120]) + " " + dec (before[121]) + " -> 232 3)",
        "                   as u16 little-endian: " + juce::String (before[120] + 256 * before[121]) + " -> 1000",
        "  span: 4 .. 121",
    };
    // If the baseline already held these values, bytes 108 and 110 would not change and the
    // expected lines would be wrong, so the test stops here first.
    ASSERT_NE (before[108], 0x11);
    ASSERT_NE (before[110], 0x22);
    EXPECT_EQ (report(), expected);

    // The changed dump replaces the baseline, so the next change capture is compared against it
    // rather than against the first dump.
    EXPECT_EQ (mapper.baseline, synth.editBuffer);
    EXPECT_EQ (statuses.strings.getLast(), "Diff appended. Change ONE more thing, then capture again.");
    // The log gets the report body without the leading blank line and the header, joined with
    // plain "\n".
    juce::StringArray body (expected);
    body.removeRange (0, 2);
    EXPECT_EQ (logs.strings.getLast(), body.joinIntoString ("\n"));
}

// With no label, the header reads "(unlabelled change)", and an identical dump gives a fixed
// three-line explanation.
TEST_F (SeqMapperTest, NothingChangedGivesTheThreeLines)
{
    capture (SeqMapper::baselineCapture);
    capture (SeqMapper::changeCapture);

    EXPECT_EQ (report(),
               (juce::StringArray { "", "--- (unlabelled change)   <time> ---", "NO BYTES CHANGED.",
                                    "Either the edit was not made, or it lives outside the program dump",
                                    "(global settings and some sequencer state may be stored separately)." }));
}

TEST_F (SeqMapperTest, DumpsOfAnotherSizeCannotBeComparedButBecomeTheBaseline)
{
    capture (SeqMapper::baselineCapture);
    // The simulated answer is made 4 bytes short: 1024 vs 1020 bytes cannot be diffed, yet the
    // short dump still becomes the baseline.
    synth.addRule (Sim::currentProgramRequest).sizeChange = -4;
    capture (SeqMapper::changeCapture, "short");

    EXPECT_EQ (report(),
               (juce::StringArray { "", "--- short   <time> ---", "Dump sizes differ (1024 vs 1020) - cannot compare." }));
    EXPECT_EQ (mapper.baseline.size(), 1020u);
    EXPECT_EQ (logs.strings.getLast(), "Dump sizes differ (1024 vs 1020) - cannot compare.");
}

// The 1024-byte dump prints as 64 rows of 1024 / 64 = 16 bytes, each led by its offset
// right-aligned in four columns; the last row starts at 1024 − 16 = 1008.
TEST_F (SeqMapperTest, FullDumpListsSixtyFourRowsAndBecomesTheBaseline)
{
    capture (SeqMapper::fullDumpCapture, "");

    const auto lines = report();
    ASSERT_EQ (lines.size(), 2 + 64);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], "--- full dump: (unlabelled)   <time> ---");
    // The report rows come from `BlockCapture::fullDumpRows`, so the test checks them against that
    // function rather than against hand-written text.
    EXPECT_EQ (lines[2], BlockCapture::fullDumpRows (synth.editBuffer)[0]);
    EXPECT_TRUE (lines[2].startsWith ("   0  50 52 4F 47 ")); // "PROG"
    EXPECT_TRUE (lines[65].startsWith ("1008  "));
    EXPECT_EQ (mapper.baseline, synth.editBuffer);
    EXPECT_EQ (statuses, juce::StringArray { "Full dump written to seq-map.txt" });
    EXPECT_EQ (logs, juce::StringArray { "Full dump of 1024 bytes appended to the report.\n" });
}

TEST_F (SeqMapperTest, CapturesAreAppendedAfterWhatTheReportHeld)
{
    // Text already in the report stays. The expected count is 2 appended lines, plus 66 for the
    // full dump (blank, header, 64 rows), plus 5 for the unchanged diff.
    ASSERT_TRUE (mapper.append ({ "", "  capture session" }));
    capture (SeqMapper::fullDumpCapture, "first");
    capture (SeqMapper::changeCapture, "second");

    const auto lines = report();
    ASSERT_EQ (lines.size(), 2 + 66 + 5);
    EXPECT_EQ (lines[1], "  capture session");
    EXPECT_EQ (lines[3], "--- full dump: first   <time> ---");
    EXPECT_EQ (lines[69], "--- second   <time> ---");
    EXPECT_EQ (lines[70], "NO BYTES CHANGED.");

    const auto text = mapper.getReportFile().loadFileAsString();
    // The file uses CRLF line endings, ends with one, and holds no stray CR or LF once the CRLF
    // pairs are removed.
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
}

// CR and LF are stripped from labels and appended lines. A label of only "\r\n" becomes empty and
// is shown as unlabelled.
TEST_F (SeqMapperTest, TypedLabelsLoseTheirLineBreaks)
{
    capture (SeqMapper::baselineCapture);
    capture (SeqMapper::changeCapture, "Gate\r\non step\n3\r");
    capture (SeqMapper::fullDumpCapture, "\r\n");
    mapper.append ({ "title\nwith break" });

    const auto lines = report();
    // The change block has 5 lines (blank, header, three no-change lines), so the full dump's
    // blank line is at index 5 and its header at index 6.
    EXPECT_EQ (lines[1], "--- Gateon step3   <time> ---");
    EXPECT_EQ (lines[6], "--- full dump: (unlabelled)   <time> ---");
    EXPECT_EQ (lines.strings.getLast(), "titlewith break");
}

// At 100 ms a tick, thirty ticks still wait; the 31st gives up, after about 3 s.
TEST_F (SeqMapperTest, SilenceTimesOutOnTheThirtyFirstTickWithoutWriting)
{
    capture (SeqMapper::baselineCapture);
    synth.addRule (Sim::currentProgramRequest).silent = true;
    // The baseline is kept to prove a timeout leaves it alone, and statuses are cleared so only
    // the timeout text can appear.
    const auto baseline = mapper.baseline;
    statuses.clear();

    mapper.requestDump (SeqMapper::changeCapture, "lost");
    for (int i = 0; i < 30; ++i)
        mapper.timerCallback();
    EXPECT_EQ (mapper.pending, 2);
    EXPECT_TRUE (statuses.isEmpty());

    mapper.timerCallback();
    EXPECT_EQ (mapper.pending, 0);
    EXPECT_FALSE (mapper.isTimerRunning());
    EXPECT_EQ (statuses, juce::StringArray { timeoutText });
    EXPECT_EQ (logs.size(), 1); // only the baseline's
    EXPECT_EQ (mapper.baseline, baseline);
    EXPECT_FALSE (mapper.getReportFile().exists());
}

// A second request while one is pending sends nothing and keeps the first request's label, kind
// and tick count (2 after two ticks).
TEST_F (SeqMapperTest, RequestWhilePendingSendsAndChangesNothing)
{
    synth.addRule (Sim::currentProgramRequest).silent = true;
    mapper.requestDump (SeqMapper::changeCapture, "first");
    mapper.timerCallback();
    mapper.timerCallback();

    mapper.requestDump (SeqMapper::fullDumpCapture, "second");
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (mapper.pending, 2);
    EXPECT_EQ (mapper.label, "first");
    EXPECT_EQ (mapper.tick, 2);
}

// Only kinds 1 to 3 are accepted; anything else leaves `pending` at 0 and sends no SysEx.
TEST_F (SeqMapperTest, KindsOutsideOneToThreeAreNotRequested)
{
    for (const int kind : { 0, 4, -1, 99 })
    {
        mapper.requestDump (kind, "x");
        EXPECT_EQ (mapper.pending, 0) << kind;
    }
    EXPECT_TRUE (synth.receivedSysEx.empty());
}

// A dump arriving while the mapper is idle is ignored.
TEST_F (SeqMapperTest, TakesCurrentAndNumberedProgramDumpsOnlyWhilePending)
{
    synth.sendCurrentProgramDump();
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);

    synth.addRule (Sim::currentProgramRequest).silent = true;
    // The request itself stays unanswered, so only the dumps sent by hand below reach the mapper;
    // global dumps and status messages do not answer a capture.
    mapper.requestDump (SeqMapper::baselineCapture, {});
    synth.sendGlobalDump();
    synth.sendStatus (Sim::dataLoadCompleted);
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);

    // The first dump answers the capture; a later one before the tick is nobody's.
    synth.sendProgramDump (77);
    synth.sendCurrentProgramDump();
    deliver();
    mapper.timerCallback();
    // A numbered program dump answers the capture just as a current-program dump does; the later
    // current-program dump does not replace it.
    EXPECT_EQ (mapper.baseline, synth.programs[77]);
}

TEST_F (SeqMapperTest, ReportThatCannotBeWrittenIsReportedAsAFailure)
{
    // A plain file is put where the report's folder should be, so every report write fails.
    const auto folder = mapper.getReportFile().getParentDirectory();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    const juce::String notWritten = "Report NOT written - could not write to " + mapper.getReportFile().getFullPathName()
                                    + ".";

    capture (SeqMapper::fullDumpCapture, "full");
    EXPECT_EQ (statuses.strings.getLast(), notWritten);
    EXPECT_EQ (logs.strings.getLast(), notWritten + "\n");
    // A failed write still moves the baseline forward, and a change still logs its diff while the
    // status reports the failure.
    EXPECT_EQ (mapper.baseline, synth.editBuffer);

    synth.editBuffer[200] ^= 0xFF;
    capture (SeqMapper::changeCapture, "change");
    EXPECT_EQ (statuses.strings.getLast(), notWritten);
    EXPECT_TRUE (logs.strings.getLast().startsWith ("1 byte(s) changed:"));
    EXPECT_EQ (mapper.baseline, synth.editBuffer);

    // `append` reports failure by returning false. The blocking file is then removed so later
    // tests can create the folder.
    EXPECT_FALSE (mapper.append ({ "header" }));
    folder.deleteFile();
}

// The destroyed mapper removes itself from the endpoint's listeners, leaving only the fixture's
// mapper.
TEST_F (SeqMapperTest, DestroyedMapperLeavesTheListenersAndStopsItsTimer)
{
    {
        SeqMapper other { *midi };
        other.requestDump (SeqMapper::baselineCapture, {});
        EXPECT_TRUE (midi->listeners.contains (&other));
    }
    EXPECT_EQ (midi->listeners.size(), 1);
    // The answer to the destroyed mapper's request reaches only the idle fixture mapper, which
    // ignores it.
    deliver(); // the answer finds only the remaining mapper, which is idle
    EXPECT_FALSE (mapper.dumpReceived);
}
