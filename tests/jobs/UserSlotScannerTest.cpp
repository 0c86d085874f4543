// The user slot scan against the simulated synthesizer: status and data requests, timeouts, the report and the
// cache, and the cache read back at construction.

#include "core/ProcessorFixture.h"
#include "device/MidiIOManager.h"
#include "jobs/UserSlotScanner.h"
#include "support/CaseNameFromWhat.h"
#include "support/ManualClock.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

namespace
{
using Sim = SimulatedMinilogueXD;
using Bytes = Sim::Bytes;

// One status request goes out per module type and slot: 4 types × 16 slots, as the report and the
// status texts number them.
constexpr int statusRequests = 64;
constexpr int enoughTicks = 4000;  // a silent synth takes 64 x 13 ticks

// The file is split at LF only, so CRs stay on each line, which is why the expected report lines
// end in "\r". The empty token after the final newline is dropped.
juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", "");
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

class UserSlotScan : public ::testing::Test
{
protected:
    // A throwaway scanner is built only to locate the report's folder; deleting that folder keeps
    // a report or cache left by an earlier test from being read or counted.
    void SetUp() override
    {
        // Tests may share one process: start each without the files of an earlier one.
        auto backend = std::make_unique<SimulatedMidiPorts> (sim);
        midi = std::make_unique<MidiIOManager> (std::move (backend), clock);
        UserSlotScanner probe (*midi);
        probe.getReportFile().getParentDirectory().deleteRecursively();
    }

    // The scanner goes before the endpoint it is registered with.
    void TearDown() override
    {
        scanner.reset();
        midi.reset();
    }

    // This replaces any earlier scanner. Building a scanner reads the cache, as the construction
    // tests below rely on, and the callbacks only record what is reported.
    UserSlotScanner& makeScanner()
    {
        scanner = std::make_unique<UserSlotScanner> (*midi);
        scanner->onStatus = [this] (const juce::String& text) { statuses.add (text); };
        scanner->onFinished = [this] { ++finished; };
        return *scanner;
    }

    // Replies arrive on the endpoint's tick; timeouts count the scanner's ticks; the time passes with them.
    void run (int maxTicks = enoughTicks)
    {
        // The order matters: replies arrive on the endpoint's tick, and the scanner's tick then
        // counts toward the timeouts.
        for (int i = 0; i < maxTicks && scanner->running; ++i)
        {
            clock.advance (UserSlotScanner::timerMs);
            midi->timerCallback();
            scanner->timerCallback();
        }
    }

    // Two oscillators with parameters and one mod effect without parameters give the 3 names and 2
    // data requests the next test expects.
    void installTypicalUnits()
    {
        sim.putUnit (Sim::oscillator, 0, "Wave", { { "Shape", 0, 100, 0 }, { "Drive", -100, 100, 1 }, { "Mode", 0, 3, 2 } });
        sim.putUnit (Sim::oscillator, 4, "Saw", { { "Bright", 0, 100, 0 } });
        sim.putUnit (Sim::modFx, 2, "Chorus");
    }

    ManualClock clock;
    Sim sim;
    std::unique_ptr<MidiIOManager> midi;
    std::unique_ptr<UserSlotScanner> scanner;
    juce::StringArray statuses;
    int finished = 0;
};

TEST_F (UserSlotScan, FindsOscillatorsWithTheirParametersAndEffectsAndWritesReportAndCache)
{
    installTypicalUnits();
    auto& s = makeScanner();
    // A running scan holds the SysEx connection, recorded as `sysExOwner`, until it finishes.
    s.start();
    EXPECT_EQ (midi->sysExOwner, &s);
    run();

    EXPECT_FALSE (s.running);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), statusRequests);
    // Only the two oscillator slots found get a data request, for their parameter names; the
    // effect gets none.
    EXPECT_EQ (sim.count (Sim::userSlotDataRequest), 2);

    // Names are keyed by module number (4 for oscillators, 1 for mod effects here) and a 0-based
    // slot, while statuses and the report count slots from 1.
    EXPECT_EQ (s.namesOf (4).size(), 2u);
    EXPECT_EQ (s.namesOf (4).at (0), "Wave");
    EXPECT_EQ (s.namesOf (4).at (4), "Saw");
    EXPECT_EQ (s.namesOf (1).at (2), "Chorus");
    EXPECT_TRUE (s.namesOf (2).empty());
    ASSERT_EQ (s.paramsOf (4, 0).size(), 3u);
    EXPECT_EQ (s.paramsOf (4, 0)[1].name, "Drive");
    EXPECT_EQ (s.paramsOf (4, 0)[1].min, -100);
    EXPECT_EQ (s.paramsOf (4, 0)[2].unit, "");
    EXPECT_TRUE (s.paramsOf (1, 2).empty());
    // The lookup ignores surrounding blanks and letter case, so " wave " finds "Wave".
    EXPECT_EQ (s.paramNamesFor (4, " wave "), (juce::StringArray { "Shape", "Drive", "Mode" }));
    EXPECT_EQ (statuses[statuses.size() - 1], "Found 3 user slots -> " + s.getReportFile().getFullPathName());
    EXPECT_TRUE (statuses.contains ("Reading parameter names - oscillator slot 5 (2/2)"));
    EXPECT_TRUE (statuses.contains ("Scanning user slots - module type 3, slot 8/16"));

    const auto report = linesOf (s.getReportFile());
    // Eight lines: the header block, a blank line at index 4, then one line per found slot, sorted
    // by module and then slot.
    ASSERT_EQ (report.size(), 8);
    EXPECT_EQ (report[0], "=== minilogue xd installed user slots (logue SDK) ===\r");
    EXPECT_EQ (report[4], "\r");
    EXPECT_TRUE (report[5].startsWith ("module 1  slot  3  name: Chorus              "
                                       "  raw: 01 02 00 "))
        << report[5];
    EXPECT_TRUE (report[5].endsWith (" \r"));
    EXPECT_TRUE (report[6].startsWith ("module 4  slot  1  name: Wave  "));
    EXPECT_TRUE (report[7].startsWith ("module 4  slot  5  name: Saw  "));

    // Cache lines hold module, slot and name, separated by tabs, plus a fourth field only when
    // parameters exist: items joined by "|", each name~min~max~unit, with "-" for an empty unit.
    // Lines end in CRLF.
    EXPECT_EQ (s.getCacheFile().loadFileAsString(), "1\t2\tChorus\r\n"
                                                    "4\t0\tWave\tShape~0~100~%|Drive~-100~100~%|Mode~0~3~-\r\n"
                                                    "4\t4\tSaw\tBright~0~100~%\r\n");
}

// The synth answers only on channel 15, so finding the unit proves that the scanner sent its
// requests on `midiChannel`.
TEST_F (UserSlotScan, AsksOnTheMidiChannel)
{
    sim.putUnit (Sim::oscillator, 15, "Last", { { "P", 0, 1, 2 } });
    sim.setChannel (15);  // answers only requests on its own channel
    midi->midiChannel = 15;
    makeScanner().start();
    run();
    EXPECT_EQ (sim.receivedSysEx.front()[1], 0x3F);
    EXPECT_EQ (scanner->namesOf (4).at (15), "Last");
    EXPECT_EQ (scanner->paramNamesFor (4, "Last"), (juce::StringArray { "P" }));
}

TEST_F (UserSlotScan, ANewProcessorReadsTheCacheBackIntoTheSameNamesAndParameters)
{
    installTypicalUnits();
    ProcessorFixture first;
    // These units go to the processor fixture's own synth, not to `sim`, so only Wave with two
    // parameters and Flanger reach the cache that the second processor reads.
    first.synth.putUnit (Sim::oscillator, 0, "Wave", { { "Shape", 0, 100, 0 }, { "Mode", 0, 3, 2 } });
    first.synth.putUnit (Sim::modFx, 15, "Flanger");
    first.build (true);
    auto& scan = first.processor->userSlotScanner;
    scan.start();
    for (int i = 0; i < enoughTicks && scan.running; ++i)
    {
        first.processor->midi.timerCallback();
        scan.timerCallback();
    }
    ASSERT_FALSE (scan.running);
    const auto names = scan.names;
    const auto params = scan.params;
    first.processor.reset();

    ProcessorFixture second;
    second.build (false);
    const auto& again = second.processor->userSlotScanner;
    // The second processor never scans; everything it knows comes from the cache written by the
    // first, including the unit "-" read back as empty.
    EXPECT_EQ (again.names, names);
    ASSERT_EQ (again.params.size(), params.size());
    const auto& wave = again.paramsOf (4, 0);
    ASSERT_EQ (wave.size(), 2u);
    EXPECT_EQ (wave[0].name, "Shape");
    EXPECT_EQ (wave[0].unit, "%");
    EXPECT_EQ (wave[1].max, 3);
    EXPECT_EQ (wave[1].unit, "");
    EXPECT_EQ (again.namesOf (1).at (15), "Flanger");
}

TEST_F (UserSlotScan, ASilentSynthLeavesTheCacheAndTheKnownNamesAlone)
{
    installTypicalUnits();
    makeScanner().start();
    run();
    const auto cache = scanner->getCacheFile().loadFileAsString();
    ASSERT_TRUE (cache.isNotEmpty());

    // A new scanner reads the cache; the synth now answers nothing.
    makeScanner();
    // The first scan wrote the cache. Now every status request goes unanswered, so the second scan
    // finds nothing.
    sim.addRule (Sim::userSlotStatusRequest).silent = true;
    const auto knownNames = scanner->names;
    scanner->start();
    EXPECT_TRUE (scanner->names.empty());  // emptied while the scan runs
    run();

    // Both scans sent all 64 status requests, 128 in total; the silent one leaves the cache
    // unchanged and restores the names it cleared at start.
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 2 * statusRequests);
    EXPECT_EQ (scanner->getCacheFile().loadFileAsString(), cache);
    EXPECT_EQ (scanner->names, knownNames);
    EXPECT_EQ (scanner->paramNamesFor (4, "Wave").size(), 3);
    EXPECT_EQ (statuses[statuses.size() - 1], "Found 0 user slots -> " + scanner->getReportFile().getFullPathName());

    const auto report = linesOf (scanner->getReportFile());
    ASSERT_EQ (report.size(), 7);
    EXPECT_EQ (report[5], "No user slots answered. Either none are installed, or the\r");
    EXPECT_EQ (report[6], "module type numbering differs from what was assumed (1-4).\r");
}

TEST_F (UserSlotScan, TheNoteOfACacheThatWasNotTextLastsUntilAScanWritesTheCache)
{
    const juce::String note ("The user slot cache is not valid UTF-8 text.");
    installTypicalUnits();
    auto& s = makeScanner();
    // A note set before a scan survives a scan that writes no cache, and is cleared only once a
    // scan writes one.
    s.cacheNote = note;
    sim.addRule (Sim::userSlotStatusRequest).silent = true;
    s.start();
    run();
    EXPECT_FALSE (s.getCacheFile().exists());
    EXPECT_EQ (s.cacheNote, note);

    sim.clearRules();
    s.start();
    run();
    EXPECT_TRUE (s.getCacheFile().existsAsFile());
    EXPECT_TRUE (s.cacheNote.isEmpty());
}

TEST_F (UserSlotScan, CancellingBeforeAnyReplyKeepsTheKnownNames)
{
    installTypicalUnits();
    makeScanner().start();
    run();
    const auto known = scanner->names;

    makeScanner();
    sim.addRule (Sim::userSlotStatusRequest).silent = true;
    scanner->start();
    // Cancelling before any reply puts back the names and parameters that were cleared at start.
    scanner->cancel();
    EXPECT_EQ (scanner->names, known);
    EXPECT_EQ (scanner->paramsOf (4, 0).size(), 3u);
}

TEST_F (UserSlotScan, ASynthThatAnswersEverySlotAsEmptyReplacesTheKnownNamesButNotTheCache)
{
    installTypicalUnits();
    makeScanner().start();
    run();
    const auto cache = scanner->getCacheFile().loadFileAsString();

    // Every slot now answers as empty. The scan succeeds, so the known names and parameters are
    // cleared, but with nothing found the cache file keeps its old text.
    for (int slot = 0; slot < 16; ++slot)
    {
        sim.userSlot (Sim::oscillator, slot).clear();
        sim.userSlot (Sim::modFx, slot).clear();
    }
    makeScanner().start();
    run();
    EXPECT_TRUE (scanner->names.empty());
    EXPECT_TRUE (scanner->params.empty());
    EXPECT_EQ (scanner->getCacheFile().loadFileAsString(), cache);
    // The second scan finds no oscillator and so sends no data request.
    EXPECT_EQ (sim.count (Sim::userSlotDataRequest), 2);  // only by the first scan
}

TEST_F (UserSlotScan, StatusRequestsTimeOnTheThirteenthTickAndDataRequestsOnTheHundredAndTwentyFirst)
{
    sim.putUnit (Sim::oscillator, 4, "Saw", { { "Bright", 0, 100, 0 } });
    sim.addRule (Sim::userSlotStatusRequest).silent = true;
    auto& s = makeScanner();
    s.start();
    // `start` sends the first status request at once; its 12 silent ticks pass and the 13th gives
    // up on the slot.
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 1);
    for (int i = 0; i < 12; ++i)
        s.timerCallback();
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 1);
    s.timerCallback();
    EXPECT_EQ (s.slot, 1);
    // The next request waits out the settling time: the silent slot's answer could still come.
    EXPECT_TRUE (s.queued);
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 1);
    clock.advance (midi->gate.settlingLeftMs());
    midi->timerCallback();
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 2);

    // The remaining status requests of oscillators answer; the data request stays silent.
    sim.clearRules();
    // The gate's hold for the scanner is dropped and the scan is moved by hand to the oscillator
    // module, slot 0, so the data phase comes quickly.
    midi->gate.forget (&s);
    clock.advance (midi->gate.settlingLeftMs());
    s.moduleType = 4;
    s.slot = 0;
    s.awaiting = false;
    sim.addRule (Sim::userSlotDataRequest).silent = true;
    for (int i = 0; i < 100; ++i)
    {
        midi->timerCallback();
        // The loop stops as soon as phase 1, the data phase, begins, so that no scanner tick of
        // the data wait is counted yet.
        if (s.phase == 1)
            break;
        s.timerCallback();
    }
    ASSERT_EQ (s.phase, 1);
    EXPECT_EQ (sim.count (Sim::userSlotDataRequest), 1);
    // 120 ticks still wait; the 121st gives up. The slot keeps its name without parameters in the
    // cache, and the report lists it under the heading for unread parameter names.
    for (int i = 0; i < 120; ++i)
        s.timerCallback();
    EXPECT_TRUE (s.running);
    s.timerCallback();
    EXPECT_FALSE (s.running);
    EXPECT_EQ (s.problems, (juce::StringArray { "    osc slot 5: no data reply within 3 s (timed out)" }));
    EXPECT_EQ (s.getCacheFile().loadFileAsString(), "4\t4\tSaw\r\n");
    EXPECT_TRUE (s.getReportFile().loadFileAsString().contains (
        "\r\nSlots whose parameter names could NOT be read (0x1A -> 0x4A):\r\n    osc slot 5: no data reply"));
}

TEST_F (UserSlotScan, ReadsTheUnitHeaderFromEitherUnpackOffset)
{
    sim.putUnit (Sim::oscillator, 1, "Saw", { { "Bright", 0, 100, 0 } });
    // The data reply loses one byte, shifting the unit header, and it is still found at the other
    // offset.
    sim.addRule (Sim::userSlotDataRequest).argumentsCut = 1;
    makeScanner().start();
    run();
    EXPECT_EQ (scanner->paramNamesFor (4, "saw"), (juce::StringArray { "Bright" }));
    EXPECT_TRUE (scanner->problems.isEmpty());
}

TEST_F (UserSlotScan, EmptyOrUnreadableDataRepliesBecomeProblemLines)
{
    sim.putUnit (Sim::oscillator, 0, "Empty");
    sim.putUnit (Sim::oscillator, 1, "Broken");
    sim.putUnit (Sim::oscillator, 2, "Short");
    // Slot 1 claims 30 parameters, more than a header holds; slot 2's data is cut to 20 bytes,
    // which shows as 28 unpacked.
    sim.userSlot (Sim::oscillator, 1)[32] = 30;  // more parameters than a header holds
    sim.userSlot (Sim::oscillator, 2).resize (20);
    auto& empty = sim.addRule (Sim::userSlotDataRequest);  // slot 0 answers without data: a 3-byte payload
    empty.when = [] (const Sim::Request& r) { return r.slot == 0; };
    empty.sizeChange = -100000;

    makeScanner().start();
    run();

    // Problem lines number slots from 1. All three names are kept even though no parameters could
    // be read.
    ASSERT_EQ (scanner->problems.size(), 3);
    EXPECT_EQ (scanner->problems[0], "    osc slot 1: the synth returned an EMPTY data reply (11 bytes, no info block)");
    EXPECT_TRUE (scanner->problems[1].startsWith ("    osc slot 2: reply ")) << scanner->problems[1];
    EXPECT_TRUE (scanner->problems[1].contains (", count byte 30, info: 04 02 00 00 01 00 00 ")) << scanner->problems[1];
    EXPECT_FALSE (scanner->problems[1].endsWith (" "));
    EXPECT_TRUE (scanner->problems[2].startsWith ("    osc slot 3: reply ")) << scanner->problems[2];
    EXPECT_TRUE (scanner->problems[2].contains (", unpacked 28, count byte n/a, info: ")) << scanner->problems[2];
    EXPECT_EQ (scanner->namesOf (4).size(), 3u);
    EXPECT_TRUE (scanner->params.empty());
}

TEST_F (UserSlotScan, StatusNamesDropNonPrintableBytesAndEmptyNamesLeaveNoTrace)
{
    sim.putUnit (Sim::oscillator, 3, "Saw");
    // A control byte inside the name is dropped, leaving "Saw". Empty and blank-only names make no
    // entry, so only one slot info remains.
    sim.userSlot (Sim::oscillator, 3)[18 + 2] = 0x01;
    sim.userSlot (Sim::oscillator, 3)[18 + 3] = 'w';
    sim.putUnit (Sim::modFx, 0, "");       // no name: an empty slot
    sim.putUnit (Sim::modFx, 1, "  ");     // blanks only
    sim.addRule (Sim::userSlotDataRequest).silent = true;
    makeScanner().start();
    run();
    EXPECT_EQ (scanner->namesOf (4).at (3), "Saw");
    EXPECT_TRUE (scanner->namesOf (1).empty());
    EXPECT_EQ (scanner->slotInfos.size(), 1u);
}

TEST_F (UserSlotScan, ShortStatusRepliesCountAsEmptySlots)
{
    sim.putUnit (Sim::modFx, 0, "Chorus");
    auto& cut = sim.addRule (Sim::userSlotStatusRequest);
    // Status replies without packed data count as empty slots, yet the scan still asks every one
    // of the 64.
    cut.sizeChange = -100000;  // no packed data: a 3-byte payload
    makeScanner().start();
    run();
    EXPECT_TRUE (scanner->names.empty());
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), statusRequests);
}

TEST_F (UserSlotScan, RepliesOfTheWrongKindOrWithoutARequestChangeNothing)
{
    sim.putUnit (Sim::oscillator, 0, "Wave", { { "Shape", 0, 100, 0 } });
    auto& s = makeScanner();
    // A reply arriving while idle changes nothing.
    s.sysExReceived (Sim::makeInstallBody (0, 4, 0, {}));  // idle
    EXPECT_TRUE (s.names.empty());

    // Data replies are held back until released, so the scan stays waiting in phase 1 for the test
    // below.
    sim.addRule (Sim::userSlotDataRequest).late = true;
    s.start();
    run (100);
    ASSERT_EQ (s.phase, 1);
    // A status reply in phase 1 is ignored and the data request stays outstanding.
    sim.sendSysEx (SimSysEx::makeBody (0x30, Sim::userSlotStatus, { 4, 0, 0 }, Bytes (40, 0x41)));
    midi->timerCallback();
    EXPECT_TRUE (s.awaiting);
    EXPECT_EQ (s.readIndex, 0u);
    // Releasing the held reply answers the outstanding request and ends the scan with Wave's
    // parameters.
    EXPECT_EQ (sim.releaseLate(), 1);
    midi->timerCallback();
    EXPECT_FALSE (s.running);
    EXPECT_EQ (s.paramNamesFor (4, "Wave"), (juce::StringArray { "Shape" }));
}

TEST_F (UserSlotScan, IsRefusedWhileAnotherJobHoldsTheConnection)
{
    int other = 0;
    // Any other pointer as owner blocks the start; the scanner sends nothing, does not finish, and
    // leaves the owner as it was.
    midi->sysExOwner = &other;
    auto& s = makeScanner();
    s.start();
    EXPECT_FALSE (s.running);
    EXPECT_EQ (sim.count (Sim::userSlotStatusRequest), 0);
    EXPECT_EQ (statuses, (juce::StringArray {
                             "Can't start - another job is already using the SysEx connection. Try again once it "
                             "finishes." }));
    EXPECT_EQ (finished, 0);
    EXPECT_EQ (midi->sysExOwner, &other);
}

TEST_F (UserSlotScan, CancellingInPhaseOneKeepsWhatWasFoundWritesNothingAndFreesTheConnection)
{
    installTypicalUnits();
    auto& late = sim.addRule (Sim::userSlotDataRequest);
    late.when = [] (const Sim::Request& r) { return r.slot == 4; };
    late.silent = true;

    auto& s = makeScanner();
    s.start();
    // Slot 4's data request stays silent, so after the first data read (Wave) the scan waits
    // there, and the cancel comes mid-phase.
    for (int i = 0; i < 200 && s.readIndex < 1; ++i)
    {
        midi->timerCallback();
        s.timerCallback();
    }
    ASSERT_EQ (s.phase, 1);
    ASSERT_EQ (s.readIndex, 1u);
    s.cancel();

    EXPECT_FALSE (s.running);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (statuses[statuses.size() - 1], "User slot scan cancelled.");
    EXPECT_EQ (finished, 1);
    // Cancelling writes neither report nor cache, yet keeps everything found so far: Wave's
    // parameters but not Saw's.
    EXPECT_FALSE (s.getReportFile().exists());
    EXPECT_FALSE (s.getCacheFile().exists());
    EXPECT_EQ (s.namesOf (1).at (2), "Chorus");
    EXPECT_EQ (s.namesOf (4).size(), 2u);
    EXPECT_EQ (s.paramsOf (4, 0).size(), 3u);
    EXPECT_TRUE (s.paramsOf (4, 4).empty());

    // After a cancel, a tick sends nothing and a second cancel does not call `onFinished` again.
    s.timerCallback();  // a tick after the cancel does nothing
    EXPECT_EQ (sim.count (Sim::userSlotDataRequest), 2);
    s.cancel();
    EXPECT_EQ (finished, 1);
}

TEST_F (UserSlotScan, AFailedWriteIsReportedAsAFailure)
{
    installTypicalUnits();
    auto& s = makeScanner();
    // A folder with something in it where the report should be: the write cannot replace it.
    ASSERT_TRUE (s.getReportFile().getChildFile ("inside").create().wasOk());
    s.start();
    run();
    EXPECT_TRUE (statuses[statuses.size() - 1].startsWith ("The user slot scan ended, but its report could not be written"))
        << statuses[statuses.size() - 1];
    EXPECT_FALSE (statuses.joinIntoString ("\n").contains ("Found "));
}

TEST_F (UserSlotScan, DestructionFreesTheConnectionAndCallsNothing)
{
    auto& s = makeScanner();
    s.start();
    ASSERT_EQ (midi->sysExOwner, &s);
    // Destroying the scanner mid-scan releases the connection and removes it from the listeners
    // without calling `onFinished`.
    scanner.reset();
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (finished, 0);
    EXPECT_FALSE (midi->listeners.contains (&s));
}

// ---- the cache read at construction ----------------------------------------------------------------------------------

struct CacheCase
{
    const char* what;
    const char* text;
    int module;
    int slot;
    const char* name;      // nullptr: no entry
    // Each expected parameter is name~min~max~unit, with the unit as read, so "-" appears as
    // empty.
    std::vector<std::string> params;
};

class CacheRead : public ::testing::TestWithParam<CacheCase>
{
};

TEST_P (CacheRead, TakesWellShapedLinesOnly)
{
    const auto& c = GetParam();
    std::map<int, UserSlotScanner::NameMap> names;
    std::map<int, std::map<int, UserSlotScanner::ParamList>> params;
    // `parseCache` is static, so it fills plain maps from text without a scanner or a file.
    UserSlotScanner::parseCache (c.text, names, params);

    if (c.name == nullptr)
    {
        EXPECT_TRUE (names.empty());
        return;
    }
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[c.module][c.slot], juce::String (c.name));
    std::vector<std::string> got;
    for (const auto& p : params[c.module][c.slot])
        got.push_back (p.name + "~" + std::to_string (p.min) + "~" + std::to_string (p.max) + "~" + p.unit);
    EXPECT_EQ (got, c.params);
}

// Numbers past the int range saturate to its limits. Module and slot must lie in 1..4 and 0..15,
// and a line needs three or four fields. 4294967300 is 2^32 + 4, so it would become 4 if cut to 32
// bits, and the line is still refused.
INSTANTIATE_TEST_SUITE_P (
    Table, CacheRead,
    ::testing::Values (
        CacheCase { "name trimmed", "4\t2\t  Wave  ", 4, 2, "Wave", {} },
        CacheCase { "CR LF line", "1\t0\tChorus\r\n", 1, 0, "Chorus", {} },
        CacheCase { "parameters", "4\t0\tWave\tShape~0~100~%|Mode~0~3~-", 4, 0, "Wave", { "Shape~0~100~%", "Mode~0~3~" } },
        CacheCase { "an item of two fields drops all parameters", "4\t1\tWave\tA~0~10~%|B~1", 4, 1, "Wave", {} },
        CacheCase { "parameter numbers saturate", "4\t1\tW\tA~-99999999999~99999999999~%", 4, 1, "W",
                    { "A~-2147483648~2147483647~%" } },
        CacheCase { "no leading number reads as 0", "4\tx\tWave", 4, 0, "Wave", {} },
        CacheCase { "empty name", "4\t1\t   ", 0, 0, nullptr, {} },
        CacheCase { "two fields", "4\t1", 0, 0, nullptr, {} },
        CacheCase { "five fields", "4\t1\tA\tB~0~1~-\tC", 0, 0, nullptr, {} },
        CacheCase { "module 0", "0\t1\tWave", 0, 0, nullptr, {} },
        CacheCase { "module 5", "5\t1\tWave", 0, 0, nullptr, {} },
        CacheCase { "slot 16", "4\t16\tWave", 0, 0, nullptr, {} },
        CacheCase { "slot -1", "4\t-1\tWave", 0, 0, nullptr, {} },
        CacheCase { "module that wraps to 4 in 32 bits", "4294967300\t1\tWave", 0, 0, nullptr, {} }),
    CaseNameFromWhat());

TEST_F (UserSlotScan, ParamNamesForTakesTheLowestMatchingSlotWithParameters)
{
    auto& s = makeScanner();
    // Slot 1 matches but has no parameters, so slot 3, the lowest matching slot with parameters,
    // wins over slot 5.
    s.names[4] = { { 1, "Wave" }, { 3, " WAVE" }, { 5, "wave" } };
    s.params[4][3] = { { "B", 0, 1, "" } };
    s.params[4][5] = { { "C", 0, 1, "" } };
    EXPECT_EQ (s.paramNamesFor (4, "  wave "), (juce::StringArray { "B" }));
    EXPECT_TRUE (s.paramNamesFor (1, "wave").isEmpty());
    EXPECT_TRUE (s.paramNamesFor (4, "other").isEmpty());
    // Looking up a missing module or slot must not insert an empty entry into either map.
    EXPECT_EQ (s.names.count (1), 0u);  // looking up inserted nothing
    EXPECT_EQ (s.params[4].count (1), 0u);
}

TEST_F (UserSlotScan, AnOversizedCacheIsNotRead)
{
    const auto cache = makeScanner().getCacheFile();
    const juce::String line = "4\t0\tWave\r\n";
    // Each line is 10 characters, so maxCacheBytes / 10 + 1 lines exceed the limit by at most 10
    // bytes; with a limit of 100, that is 11 lines, or 110 bytes. A cache over the limit is not
    // read at all.
    const auto text = juce::String::repeatedString (line, (int) (UserSlotScanner::maxCacheBytes / 10 + 1));
    ASSERT_TRUE (cache.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (cache.replaceWithText (text));
    makeScanner();
    EXPECT_TRUE (scanner->names.empty());

    // A cache within the limit is read as before.
    ASSERT_TRUE (cache.replaceWithText ("4\t0\tWave\r\n"));
    makeScanner();
    EXPECT_EQ (scanner->namesOf (4).at (0), "Wave");
}
} // namespace
