// The offset mapper against the simulated synthesizer, whose control changes land in its edit buffer at the program
// layout's offsets: the report of a whole run, missing dumps, cancelling, and a report that cannot be written.

#include "jobs/OffsetMapper.h"
#include "jobs/MapperFixture.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

// The mapper is built on the link's MIDI manager, and the synth, midi, clock and deliver members
// come from SynthLink, which as a base is constructed before the mapper.
class OffsetMapperTest : public ::testing::Test, public SynthLink
{
protected:
    OffsetMapperTest()
    {
        // Tests may share one process: every test starts without a report.
        mapper.getReportFile().deleteFile();
        // The hooks are set in the constructor body, after statuses and completed exist, though
        // both are declared after the mapper; statuses keep every text in order, so after start
        // statuses[0] is the start message and statuses[n] the nth row's message.
        mapper.onStatus = [this] (const juce::String& text) { statuses.add (text); };
        mapper.onComplete = [this] (const juce::File& file) { completed.push_back (file); };
    }

    // Ticks the mapper, delivering the synthesizer's answers in between, until the run ends; returns the ticks.
    int runToEnd()
    {
        // The count includes the tick that ends the run, so 30 rows of 8 ticks return 241; the
        // limit of 10000 makes a run that never stops fail on its counts instead of hanging the
        // test.
        int ticks = 0;
        constexpr int limit = 10000;
        while (mapper.running && ticks < limit)
        {
            // The clock moves one interval before each tick so the mapper's timed waits see time
            // pass, and deliver follows the tick so an answer to a request sent in that tick is
            // there for the next one.
            clock.advance (OffsetMapper::intervalMs);
            mapper.timerCallback();
            deliver();
            ++ticks;
        }
        return ticks;
    }

    // Splits on CR LF only and keeps the text as written, without the time-stamp replacement that
    // CaptureFixture::report applies.
    juce::StringArray reportLines() const
    {
        return crLfLines (mapper.getReportFile().loadFileAsString());
    }

    OffsetMapper mapper { *midi };
    juce::StringArray statuses;
    std::vector<juce::File> completed;
};

// The request bytes the mapper is expected to send; the channel test copies them and changes the
// second byte.
Bytes currentProgramRequest()
{
    return { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 };
}
} // namespace

TEST_F (OffsetMapperTest, StartFillsTheThirtyRowsTheHeaderAndTheTimer)
{
    // Stale values set before start, so the test can see start reset the position and drop old
    // report lines.
    mapper.index = 7;
    mapper.phase = 3;
    mapper.tick = 9;
    mapper.reportLines.add ("old line");
    mapper.start();

    // The first, tenth and last of the 30 rows are checked here; the next test checks every row.
    ASSERT_EQ (mapper.params.size(), 30u);
    EXPECT_EQ (mapper.params.front().name, "VCO1 pitch");
    EXPECT_EQ (mapper.params.front().cc, 34);
    EXPECT_EQ (mapper.params[9].name, "Multi subtype");
    EXPECT_EQ (mapper.params[9].cc, 103);
    EXPECT_EQ (mapper.params.back().name, "Reverb dry/wet");
    EXPECT_EQ (mapper.params.back().cc, 110);
    EXPECT_EQ (mapper.index, 0);
    EXPECT_EQ (mapper.phase, 0);
    EXPECT_EQ (mapper.tick, 0);
    EXPECT_TRUE (mapper.running);
    // Equality with the header alone shows the stale "old line" was dropped.
    EXPECT_EQ (mapper.reportLines, OffsetMapper::reportHeader());
    EXPECT_EQ (mapper.reportLines.size(), 5);
    EXPECT_EQ (mapper.reportLines[4], "");
    EXPECT_EQ (statuses, juce::StringArray { "Auto-mapping 30 parameters..." });
    EXPECT_TRUE (mapper.isTimerRunning());
    EXPECT_EQ (mapper.getTimerInterval(), 120);
}

// The rows as the tool's documentation lists them, in its order; a run sends exactly these numbers.
TEST_F (OffsetMapperTest, RowsAreTheDocumentedThirtyWithTheirControlChanges)
{
    // Row names with their control numbers, in run order; each index must match autoMapRows.
    const std::vector<std::pair<std::string, int>> documented {
        { "VCO1 pitch", 34 },     { "VCO1 shape", 36 },    { "VCO1 level", 39 },    { "VCO2 pitch", 35 },
        { "VCO2 shape", 37 },     { "VCO2 level", 40 },    { "Cross mod", 41 },     { "Multi shape", 54 },
        { "Multi level", 33 },    { "Multi subtype", 103 }, { "Cutoff", 43 },       { "Resonance", 44 },
        { "Amp EG A", 16 },       { "Amp EG D", 17 },      { "Amp EG S", 18 },      { "Amp EG R", 19 },
        { "EG A", 20 },           { "EG D", 21 },          { "EG int", 22 },        { "LFO rate", 24 },
        { "LFO int", 26 },        { "Mod FX time", 28 },   { "Mod FX depth", 29 },  { "Mod FX subtype", 96 },
        { "Delay time", 105 },    { "Delay depth", 106 },  { "Delay dry/wet", 107 }, { "Reverb time", 108 },
        { "Reverb depth", 109 },  { "Reverb dry/wet", 110 },
    };
    const auto rows = OffsetMapper::autoMapRows();
    ASSERT_EQ (rows.size(), documented.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].name.toStdString(), documented[i].first) << "row " << i + 1;
        EXPECT_EQ (rows[i].cc, documented[i].second) << documented[i].first;
    }

    mapper.start();
    runToEnd();
    // Control changes only, in the order the synthesizer received them; 60 is two moves for each
    // of the 30 rows.
    std::vector<std::pair<int, int>> moves;
    for (const auto& m : synth.receivedOther)
        if (m.isController())
            moves.emplace_back (m.getControllerNumber(), m.getControllerValue());
    ASSERT_EQ (moves.size(), 60u);
    for (size_t i = 0; i < documented.size(); ++i)
    {
        // Even entries are a row's move to 0, odd entries its move to 127.
        EXPECT_EQ (moves[2 * i], std::make_pair (documented[i].second, 0)) << documented[i].first;
        EXPECT_EQ (moves[2 * i + 1], std::make_pair (documented[i].second, 127)) << documented[i].first;
    }
}

TEST_F (OffsetMapperTest, RunAgainstTheSynthWritesTheHeaderAndOneLinePerParameter)
{
    mapper.start();
    const int ticks = runToEnd();

    // Eight ticks per parameter when both dumps come (move, three of waiting, move, three of waiting), one to finish.
    EXPECT_EQ (ticks, 30 * 8 + 1);
    EXPECT_FALSE (mapper.running);
    EXPECT_FALSE (mapper.isTimerRunning());
    // One program request after each move gives two per row, 60 in all.
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 60);

    const auto lines = reportLines();
    // Five header lines plus one line per row.
    ASSERT_EQ (lines.size(), 5 + 30);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (lines[i], OffsetMapper::reportHeader()[i]);

    // lines[5 + i] is row i counting from 0: row 7 is Multi shape, row 9 Multi subtype, row 23 Mod
    // FX subtype, row 26 Delay dry/wet.
    EXPECT_EQ (lines[5], "VCO1 pitch             CC  34  ->  bytes 24-25 u16: 0 -> 1016");
    EXPECT_EQ (lines[5 + 7], "Multi shape            CC  54  ->  bytes 42-43 u16: 0 -> 1016"); // program 0: NOISE
    // A row whose two dumps are equal gets the no-change text instead of byte ranges.
    EXPECT_EQ (lines[5 + 9], "Multi subtype          CC 103  ->  no change (parameter may not be CC-controllable)");
    EXPECT_EQ (lines[5 + 23], "Mod FX subtype         CC  96  ->  no change (parameter may not be CC-controllable)");
    EXPECT_EQ (lines[5 + 26], "Delay dry/wet          CC 107  ->  bytes 151-152 u16: 0 -> 1016");
    EXPECT_EQ (lines[5 + 29], "Reverb dry/wet         CC 110  ->  bytes 153-154 u16: 0 -> 1016");

    // Every control change went out as 0, then 127, in row order.
    std::vector<std::pair<int, int>> moves;
    for (const auto& m : synth.receivedOther)
        if (m.isController())
            moves.emplace_back (m.getControllerNumber(), m.getControllerValue());
    ASSERT_EQ (moves.size(), 60u);
    const auto rows = OffsetMapper::autoMapRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (moves[2 * i], std::make_pair (rows[i].cc, 0)) << rows[i].name;
        EXPECT_EQ (moves[2 * i + 1], std::make_pair (rows[i].cc, 127)) << rows[i].name;
    }

    const auto path = mapper.getReportFile().getFullPathName();
    // statuses[0] is the start message, so statuses[1] to statuses[30] are the rows' messages and
    // the completion message comes last.
    EXPECT_EQ (statuses[1], "Mapping VCO1 pitch  (1/30)");
    EXPECT_EQ (statuses[30], "Mapping Reverb dry/wet  (30/30)");
    EXPECT_EQ (statuses.strings.getLast(), "Auto-map complete -> " + path);
    // onComplete fires once, with the report file.
    ASSERT_EQ (completed.size(), 1u);
    EXPECT_EQ (completed.front(), mapper.getReportFile());
    EXPECT_TRUE (path.endsWith ("/minilogue-xd-editor/offset-map.txt"));
}

TEST_F (OffsetMapperTest, ReportHasCrLfAfterEveryLineIncludingTheLast)
{
    mapper.start();
    runToEnd();

    juce::MemoryBlock bytes;
    // Read as raw bytes so the line endings and the first byte are seen exactly as written.
    ASSERT_TRUE (mapper.getReportFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("=== minilogue xd automatic offset map ===\r\nDerived by"));
    EXPECT_TRUE (text.endsWith ("0 -> 1016\r\n"));
    // The trailing CR LF leaves nothing after it, so crLfLines adds no empty tail and the count
    // stays 35.
    EXPECT_EQ (crLfLines (text).size(), 35);
    // Once every CR LF is removed, no lone CR or LF may remain.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
    EXPECT_NE ((uint8_t) bytes[0], 0xEF); // no byte-order mark
}

TEST_F (OffsetMapperTest, ProgramRequestGoesOutOnTheSecondTickOfEachWaitOnTheCurrentChannel)
{
    // Both ends on channel 5, so the request must carry that channel.
    midi->setMidiChannel (5);
    synth.setChannel (5);
    mapper.start();

    mapper.timerCallback(); // move to 0
    mapper.timerCallback(); // first tick of the wait
    // Tick 1 sent the move and tick 2, the wait's first, sends nothing; the request goes out with
    // tick 3.
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 0);
    mapper.timerCallback();
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    auto request = currentProgramRequest();
    // On channel 5 the second byte is 0x35 where the helper has 0x30.
    request[1] = 0x35;
    EXPECT_EQ (synth.receivedSysEx.back(), request);
}

TEST_F (OffsetMapperTest, SilentSynthGivesNoDumpLinesAfterTwentySixTicksWithoutMovingTo127)
{
    // Every program request goes unanswered.
    synth.addRule (Sim::currentProgramRequest).silent = true;
    mapper.start();
    // Without a dump a row takes its move plus 26 waiting ticks and never moves to 127: 30 × 27 +
    // 1 = 811 ticks.
    const int ticks = runToEnd();

    // Move, 26 ticks of waiting, next parameter.
    EXPECT_EQ (ticks, 30 * 27 + 1);
    const auto lines = reportLines();
    ASSERT_EQ (lines.size(), 35);
    EXPECT_EQ (lines[5], "VCO1 pitch (CC 34): NO DUMP RECEIVED");
    EXPECT_EQ (lines[34], "Reverb dry/wet (CC 110): NO DUMP RECEIVED");
    // No move to 127 was ever sent, so every control value is 0.
    for (const auto& m : synth.receivedOther)
        if (m.isController())
            EXPECT_EQ (m.getControllerValue(), 0);
    // A run in which every dump is missing still completes and writes its report.
    EXPECT_EQ (completed.size(), 1u);
}

TEST_F (OffsetMapperTest, MissingSecondDumpGivesTheNoDumpLineAndTheRunGoesOn)
{
    // The second request (after the move to 127) goes unanswered, once.
    int requests = 0;
    auto& rule = synth.addRule (Sim::currentProgramRequest);
    // requests counts every program request, so the rule matches only the second, VCO1's request
    // after its move to 127; every later request is answered.
    rule.when = [&requests] (const Sim::Request&) { return ++requests == 2; };
    rule.silent = true;

    mapper.start();
    // VCO1 takes 31 ticks (move, 3 waiting, move, 26 waiting), the other 29 rows 8 each, plus the
    // final tick.
    const int ticks = runToEnd();

    // Only a refusal of the silent request could still come, within about 5 ms: the next request waits no tick more.
    EXPECT_EQ (ticks, 29 * 8 + 31 + 1);
    const auto lines = reportLines();
    ASSERT_EQ (lines.size(), 35);
    // One missing dump gives the NO DUMP line, though VCO1's first dump came.
    EXPECT_EQ (lines[5], "VCO1 pitch (CC 34): NO DUMP RECEIVED");
    EXPECT_EQ (lines[6], "VCO1 shape             CC  36  ->  bytes 26-27 u16: 0 -> 1016");
}

TEST_F (OffsetMapperTest, DumpThatArrivesBeforeTheRequestCounts)
{
    mapper.start();
    mapper.timerCallback(); // move to 0
    // The dump comes unasked, between the move and the first waiting tick.
    synth.sendCurrentProgramDump();
    deliver();
    mapper.timerCallback(); // first tick: the dump is taken, no request
    // Phase 2 after one waiting tick: the early dump was taken as the baseline and no request went
    // out.
    EXPECT_EQ (mapper.phase, 2);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 0);
    EXPECT_EQ (mapper.baseline, synth.editBuffer);
}

TEST_F (OffsetMapperTest, NumberedProgramDumpsCountAndOtherSysExDoesNot)
{
    mapper.start();
    // A global dump and a status message reach the running mapper before any tick; neither sets
    // dumpReceived.
    synth.sendGlobalDump();
    synth.sendStatus (Sim::dataLoadCompleted);
    deliver();
    EXPECT_FALSE (mapper.dumpReceived);

    // A numbered program dump counts like the current-program dump, and lastDump holds its bytes.
    synth.sendProgramDump (42);
    deliver();
    EXPECT_TRUE (mapper.dumpReceived);
    EXPECT_EQ (mapper.lastDump, synth.programs[42]);
}

TEST_F (OffsetMapperTest, IdleMapperIgnoresDumpsAndTicks)
{
    // Without start the mapper takes no dump, sends nothing and reports nothing on a tick.
    synth.sendCurrentProgramDump();
    deliver();
    mapper.timerCallback();
    EXPECT_FALSE (mapper.dumpReceived);
    EXPECT_TRUE (mapper.lastDump.empty());
    EXPECT_TRUE (synth.receivedOther.empty());
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (OffsetMapperTest, CancelWritesNothingAndLeavesTheOldReport)
{
    const auto report = mapper.getReportFile();
    // The report folder and an old report exist before the run.
    ASSERT_TRUE (report.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (report.replaceWithText ("previous map\r\n"));

    mapper.start();
    // Rows take 8 ticks each, so 20 ticks stop within the third row.
    for (int i = 0; i < 20; ++i)
    {
        mapper.timerCallback();
        deliver();
    }
    mapper.cancel();

    EXPECT_FALSE (mapper.running);
    EXPECT_FALSE (mapper.isTimerRunning());
    EXPECT_EQ (statuses.strings.getLast(), "Auto-map cancelled.");
    EXPECT_TRUE (completed.empty());
    // The old report is left byte for byte, with no completion call.
    EXPECT_EQ (report.loadFileAsString(), "previous map\r\n");

    // Ticks that were already on their way do nothing.
    const auto sent = synth.receivedOther.size();
    // A tick after cancel sends no control change and writes no report.
    mapper.timerCallback();
    EXPECT_EQ (synth.receivedOther.size(), sent);
    EXPECT_EQ (report.loadFileAsString(), "previous map\r\n");
}

TEST_F (OffsetMapperTest, CancelAndStartDoNothingInTheWrongState)
{
    // Cancel with no run gives no status.
    mapper.cancel();
    EXPECT_TRUE (statuses.isEmpty());

    mapper.start();
    mapper.timerCallback();
    mapper.timerCallback();
    mapper.start(); // a run is going: left as it is
    // Phase 1 and tick 1 are where the two ticks left the run, and statuses hold only the start
    // message and the first row's message.
    EXPECT_EQ (mapper.phase, 1);
    EXPECT_EQ (mapper.tick, 1);
    EXPECT_EQ (statuses.size(), 2);
}

TEST_F (OffsetMapperTest, ReportThatCannotBeWrittenIsReportedAsAFailure)
{
    // A file where the folder should be.
    const auto folder = mapper.getReportFile().getParentDirectory();
    // A file at the folder's path makes writing the report fail.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    mapper.start();
    runToEnd();

    EXPECT_FALSE (mapper.running);
    EXPECT_TRUE (completed.empty());
    // The failure text is the last status and names the report path; onComplete is never called.
    const auto last = statuses.strings.getLast();
    EXPECT_TRUE (last.startsWith ("Auto-map report NOT written - could not write "
                                  + mapper.getReportFile().getFullPathName()))
        << last;
    EXPECT_FALSE (last.contains ("complete"));
    // Removes the blocking file so later tests in the same process can create the folder.
    folder.deleteFile();
}

namespace
{
// One resultLine case: what names the case, param is the row, low and high are the two dumps
// passed in that order, and line is the expected text.
struct ResultCase
{
    const char* what;
    OffsetMapper::CcParam param;
    Bytes low;
    Bytes high;
    const char* line;
};

// A zero-filled dump of size bytes with the listed offsets set; each offset must be below size,
// since operator[] does not check.
Bytes withBytes (size_t size, std::vector<std::pair<size_t, uint8_t>> values)
{
    Bytes bytes (size, 0);
    for (const auto& [at, value] : values)
        bytes[at] = value;
    return bytes;
}

class OffsetMapperResult : public ::testing::TestWithParam<ResultCase>
{
};
} // namespace

// resultLine pairs adjacent differing bytes into little-endian u16 values, so 0x34 then 0x12 give
// 0x1234 = 4660, and writes a leftover or lone byte as u8; four in a row give two pairs, 1 and 2
// giving 513.
TEST_P (OffsetMapperResult, LineNamesTheDifferingBytes)
{
    const auto& c = GetParam();
    EXPECT_EQ (OffsetMapper::resultLine (c.param, c.low, c.high), c.line);
}

// Only the common length is compared: in the 6-byte dump byte 5 is ignored while bytes 2-3 pair to
// 257. Names are padded to 22 columns and longer ones written whole, the control number is
// right-aligned in 3 columns, and an empty dump against 1024 bytes gives no change.
INSTANTIATE_TEST_SUITE_P (
    Cases, OffsetMapperResult,
    ::testing::Values (
        ResultCase { "three in a row: a pair then a single byte", { "Cutoff", 43 }, Bytes (20, 0),
                     withBytes (20, { { 10, 0x34 }, { 11, 0x12 }, { 12, 7 } }),
                     "Cutoff                 CC  43  ->  bytes 10-11 u16: 0 -> 4660; byte 12 u8: 0 -> 7" },
        ResultCase { "two apart: two single bytes", { "Cutoff", 43 }, withBytes (20, { { 10, 200 } }),
                     withBytes (20, { { 12, 255 } }),
                     "Cutoff                 CC  43  ->  byte 10 u8: 200 -> 0; byte 12 u8: 0 -> 255" },
        ResultCase { "four in a row: two pairs", { "X", 1 }, withBytes (8, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 } }),
                     Bytes (8, 0),
                     "X                      CC   1  ->  bytes 0-1 u16: 513 -> 0; bytes 2-3 u16: 1027 -> 0" },
        ResultCase { "pair at the last common byte", { "X", 1 }, Bytes (4, 0), withBytes (6, { { 2, 1 }, { 3, 1 }, { 5, 9 } }),
                     "X                      CC   1  ->  bytes 2-3 u16: 0 -> 257" },
        ResultCase { "long name written whole", { "A name longer than twenty-two", 5 }, Bytes (4, 0), Bytes (4, 0),
                     "A name longer than twenty-two CC   5  ->  no change (parameter may not be CC-controllable)" },
        ResultCase { "name of exactly 22 characters", { "Twenty-two characters!", 105 }, Bytes (2, 0), Bytes (2, 0),
                     "Twenty-two characters! CC 105  ->  no change (parameter may not be CC-controllable)" },
        ResultCase { "empty dump", { "Resonance", 44 }, Bytes(), Bytes (1024, 1),
                     "Resonance              CC  44  ->  no change (parameter may not be CC-controllable)" }),
    CaseNameFromWhat());
