// The setup page's capture and mapping tools against the simulated synthesizer: the target box, the session
// header, baseline, change and full-dump captures with their texts, log and report, the write-back test (always of
// data read within the test) and the automatic offset map.
#include "pages/SetupToolsFixture.h"
#include "support/CaseNameFromWhat.h"

#include <regex>

namespace
{
using Sim = SimulatedMinilogueXD;
using Bytes = std::vector<uint8_t>;

// The status shown when a change capture is asked for before the chosen target has a baseline.
const juce::String noBaseline { "No baseline yet - capture one first." };

class SetupCaptureTools : public SetupToolsFixture
{
protected:
    // setToggleState with dontSendNotification does not run onClick, so the handler is called by
    // hand to apply the change.
    void showMaintenance()
    {
        page->maintenanceToggle.setToggleState (true, juce::dontSendNotification);
        page->maintenanceToggle.onClick();
    }

    // The report's lines are passed through withoutTimes so that they compare against the "<time>"
    // placeholder used in the expected headers.
    juce::StringArray reportOf (const BlockCapture& mapper) const
    {
        return withoutTimes (crLfLines (mapper.getReportFile().loadFileAsString()));
    }

    // Ticks the global mapper until its write-back test is over.
    void finishWriteBackTest()
    {
        // At most 80 ticks are run, stopping as soon as pending reaches zero, so a write-back that
        // never ends still lets the test finish, and its checks then fail.
        for (int i = 0; i < 80 && processor().globalMapper.pending != 0; ++i)
            tickMappers();
    }
};

// One session-header case: target is the box id (1 selects the sequencer mapper, any other value
// the global one), title is typed into the note box, and the last three fields are the header
// lines expected in the report named fileName.
struct SessionCase
{
    const char* what;
    int target;
    const char* title;
    const char* fileName;
    const char* titleLine;
    const char* offsetsLine;
    const char* mappedLine;
};

class SetupSessionHeader : public SetupCaptureTools, public ::testing::WithParamInterface<SessionCase>
{
};
} // namespace

// Only the global target enables the write-back button; the new-session and auto-map buttons stay
// enabled for every target.
TEST_F (SetupCaptureTools, TargetBoxEnablesTheWriteBackTestOnlyForGlobal)
{
    showMaintenance();
    EXPECT_FALSE (page->testWriteBackButton.isEnabled());
    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    EXPECT_TRUE (page->testWriteBackButton.isEnabled());
    chooseId (page->captureTargetBox, SetupComponent::sequencerTarget);
    EXPECT_FALSE (page->testWriteBackButton.isEnabled());

    const auto sent = fixture.synth.receivedSysEx.size();
    // With the sequencer target, a click only sets the status line; no SysEx message reaches the
    // synth.
    click (page->testWriteBackButton);
    EXPECT_EQ (status(), "Write-back test only applies to Target: Global.");
    EXPECT_EQ (fixture.synth.receivedSysEx.size(), sent);
    EXPECT_TRUE (page->newSessionButton.isEnabled() && page->autoMapButton.isEnabled());
}

// The header is seven lines: a blank line, a rule of 56 "=" characters, the title (or "capture
// session" when no title was typed), the date and time, two lines about offsets, and another rule.
TEST_P (SetupSessionHeader, NewSessionAppendsTheHeaderAndEmptiesTheNote)
{
    const auto& c = GetParam();
    chooseId (page->captureTargetBox, c.target);
    page->captureNoteEditor.setText (c.title);
    click (page->newSessionButton);

    auto& mapper = c.target == 1 ? (BlockCapture&) processor().seqMapper : (BlockCapture&) processor().globalMapper;
    EXPECT_EQ (status(), juce::String ("Session started in ") + c.fileName);
    EXPECT_TRUE (page->captureNoteEditor.getText().isEmpty());
    EXPECT_EQ (mapper.getReportFile().getFileName(), c.fileName);

    const auto lines = crLfLines (mapper.getReportFile().loadFileAsString());
    const auto rule = juce::String::repeatedString ("=", 56);
    ASSERT_EQ (lines.size(), 7);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], rule);
    EXPECT_EQ (lines[2], c.titleLine);
    // The day has no leading zero and the hour may be one digit, so the day 7 at 9:05 appears as "
    // 7 Mon yyyy 9:05".
    EXPECT_TRUE (std::regex_match (lines[3].toStdString(), std::regex ("  [1-9][0-9]? [A-Z][a-z]{2} [0-9]{4} [1-2]?[0-9]:[0-5][0-9]")))
        << lines[3];
    EXPECT_EQ (lines[4], c.offsetsLine);
    EXPECT_EQ (lines[5], c.mappedLine);
    EXPECT_EQ (lines[6], rule);
    // Starting a session writes only the header and leaves the baseline empty.
    EXPECT_TRUE (mapper.baseline.empty()); // nothing else changes
}

INSTANTIATE_TEST_SUITE_P (
    Targets, SetupSessionHeader,
    ::testing::Values (SessionCase { "sequencer untitled", 1, "", "seq-map.txt", "  capture session",
                                     "  Offsets are into the UNPACKED 1024-byte patch.",
                                     "  Bytes 4-109 are the already-mapped synth parameters." },
                       SessionCase { "global titled", 2, "Metronome hunt", "global-map.txt", "  Metronome hunt",
                                     "  Offsets are into the UNPACKED Global dump (globalDataDump, 0x51).",
                                     "  Nothing in this dump is mapped yet - every byte is fair game." }),
    CaseNameFromWhat());

TEST_F (SetupCaptureTools, NewSessionThatCannotBeWrittenSaysSo)
{
    const auto folder = processor().seqMapper.getReportFile().getParentDirectory();
    folder.deleteRecursively();
    // A file placed where the report folder should be makes the write fail; the file is removed
    // after the check so it does not affect later tests.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    click (page->newSessionButton);
    EXPECT_TRUE (status().startsWith ("Report NOT written - could not write to ")) << status();
    folder.deleteFile();
}

TEST_F (SetupCaptureTools, SequencerBaselineThenChangeReportsTheBytesThatMoved)
{
    auto& mapper = processor().seqMapper;
    page->captureNoteEditor.setText ("kept for the change");
    // The note is kept through the baseline capture so it can label the change that comes next.
    click (page->captureBaselineButton);
    EXPECT_EQ (status(), "Requesting baseline dump...");
    EXPECT_EQ (page->captureNoteEditor.getText(), "kept for the change");
    tickMappers();
    EXPECT_EQ (status(), "Baseline captured (1024 bytes). Now change ONE thing on the synth.");
    EXPECT_EQ (mapper.baseline, fixture.synth.editBuffer);
    EXPECT_TRUE (page->captureLog.getText().startsWith ("Baseline captured: 1024 bytes.\n"));

    // XOR with 0x11 always changes byte 200, so exactly one byte differs from the baseline; 200
    // lies outside the mapped bytes 4-109 named in the sequencer header, so it is reported as
    // unmapped.
    fixture.synth.editBuffer[200] = (uint8_t) (fixture.synth.editBuffer[200] ^ 0x11);
    page->captureNoteEditor.setText ("step 3 note C4 -> D4");
    click (page->captureChangeButton);
    EXPECT_EQ (status(), "Requesting dump to compare...");
    EXPECT_TRUE (page->captureNoteEditor.getText().isEmpty());
    tickMappers();
    EXPECT_EQ (status(), "Diff appended. Change ONE more thing, then capture again.");

    const auto report = reportOf (mapper);
    // The appended block is a blank line, a header with the note and the time, a count of changed
    // bytes, and then one line per changed byte.
    ASSERT_GE (report.size(), 4);
    EXPECT_EQ (report[0], "");
    EXPECT_EQ (report[1], "--- step 3 note C4 -> D4   <time> ---");
    EXPECT_EQ (report[2], "1 byte(s) changed:");
    EXPECT_TRUE (report[3].startsWith ("  byte 200        [UNMAPPED area]    ")) << report[3];
    // The newest result stands first, then a blank line, then the older ones.
    EXPECT_TRUE (page->captureLog.getText().startsWith ("1 byte(s) changed:\n")) << page->captureLog.getText();
    EXPECT_TRUE (page->captureLog.getText().contains ("\n\nBaseline captured: 1024 bytes."));
}

TEST_F (SetupCaptureTools, ChangeWithoutABaselineOfItsOwnTargetRequestsNothing)
{
    // Each target keeps its own baseline, so a global baseline does not count for a sequencer
    // change capture.
    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    click (page->captureBaselineButton);
    EXPECT_EQ (status(), "Requesting Global baseline dump...");
    tickMappers();
    EXPECT_FALSE (processor().globalMapper.baseline.empty());

    chooseId (page->captureTargetBox, SetupComponent::sequencerTarget);
    page->captureNoteEditor.setText ("something");
    const auto requests = fixture.synth.count (Sim::currentProgramRequest);
    click (page->captureChangeButton);
    EXPECT_EQ (status(), noBaseline);
    EXPECT_TRUE (page->captureNoteEditor.getText().isEmpty());
    // The refusal sends no program request and leaves the sequencer mapper with nothing pending;
    // the note is still cleared.
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramRequest), requests);
    EXPECT_EQ (processor().seqMapper.pending, 0);
}

TEST_F (SetupCaptureTools, ReturnInTheNoteBoxClicksCaptureChangeAfterTheKey)
{
    click (page->captureBaselineButton);
    tickMappers();
    page->captureNoteEditor.setText ("typed");
    // The return key posts the click instead of making it at once, so the note is only read and
    // cleared after the posted messages are delivered.
    page->captureNoteEditor.onReturnKey();
    EXPECT_EQ (page->captureNoteEditor.getText(), "typed"); // the click comes later
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (status(), "Requesting dump to compare...");
    EXPECT_EQ (processor().seqMapper.label, "typed");
    EXPECT_TRUE (page->captureNoteEditor.getText().isEmpty());
}

TEST_F (SetupCaptureTools, FullDumpNeedsNoBaselineAndShowReportRevealsTheReport)
{
    // Before any capture there is no report file, so nothing is revealed.
    click (page->showReportButton);
    EXPECT_EQ (status(), "No capture report yet.");
    EXPECT_TRUE (shown.empty());

    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    page->captureNoteEditor.setText ("factory globals");
    click (page->saveFullDumpButton);
    EXPECT_EQ (status(), "Requesting full Global dump...");
    EXPECT_TRUE (page->captureNoteEditor.getText().isEmpty());
    tickMappers();
    EXPECT_EQ (status(), "Full Global dump written to global-map.txt");
    const auto report = reportOf (processor().globalMapper);
    EXPECT_EQ (report[1], "--- full Global dump: factory globals   <time> ---");
    // The report holds a blank line and a header, then the 64-byte global dump at 16 bytes per
    // line: 2 + 4 = 6 lines.
    EXPECT_EQ (report.size(), 2 + 64 / 16);

    click (page->showReportButton);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].first, FileOpener::Action::reveal);
    EXPECT_EQ (shown[0].second, processor().globalMapper.getReportFile());

    chooseId (page->captureTargetBox, SetupComponent::sequencerTarget);
    click (page->saveFullDumpButton);
    EXPECT_EQ (status(), "Requesting full dump...");
}

TEST_F (SetupCaptureTools, CaptureButtonWhileAwaitingKeepsThePendingCapture)
{
    // A silent rule stops the synth from answering program requests, so the baseline capture stays
    // pending.
    fixture.synth.addRule (Sim::currentProgramRequest).silent = true;
    click (page->captureBaselineButton);
    page->captureNoteEditor.setText ("ignored");
    // A second capture button pressed while one capture is pending only changes the status; the
    // first capture remains the single pending one, and the typed note is not taken as its label.
    click (page->saveFullDumpButton);
    EXPECT_EQ (status(), "Requesting full dump...");
    EXPECT_EQ (processor().seqMapper.pending, 1);
    EXPECT_TRUE (processor().seqMapper.label.isEmpty());

    // With no reply, 31 ticks are enough to reach the no-dump timeout status.
    for (int i = 0; i < 31; ++i)
        tickMappers();
    EXPECT_EQ (status(), "No dump received. Check the MIDI output is \"minilogue xd SOUND\".");
}

TEST_F (SetupCaptureTools, WriteBackTestEchoesDataReadWithinTheTestNeverTheOlderCapture)
{
    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    click (page->testWriteBackButton);
    EXPECT_EQ (status(), "No baseline yet - capture one first, then test write-back.");

    click (page->captureBaselineButton);
    tickMappers();
    // The older baseline is recorded so the test can show that the write-back does not echo it.
    const auto older = processor().globalMapper.baseline;

    // Set on the instrument after the capture: a metronome, and a new MIDI channel that the program follows.
    fixture.synth.globalData[6] = 1;
    fixture.synth.setChannel (5);
    processor().midi.setMidiChannel (5);
    const auto current = fixture.synth.globalData;
    ASSERT_NE (current, older);

    const auto dumpsBefore = fixture.synth.count (Sim::globalDump);
    click (page->testWriteBackButton);
    // The click first starts a fresh read of the global data; the dump is echoed only after that
    // read's answer has been delivered.
    EXPECT_EQ (processor().globalMapper.pending, 4);
    EXPECT_EQ (fixture.synth.count (Sim::globalDump), dumpsBefore); // nothing is sent before the fresh read
    tickMappers();
    EXPECT_EQ (status(), "Echoing baseline Global dump back to the synth - watching for a reply...");
    ASSERT_EQ (fixture.synth.count (Sim::globalDump), dumpsBefore + 1);
    const auto& sent = fixture.synth.receivedSysEx.back();
    // The first six bytes of the sent message are skipped as its header, and the rest is unpacked
    // to compare it with the data read during the test.
    EXPECT_EQ (SimSysEx::unpack (Bytes (sent.begin() + 6, sent.end())), current);
    EXPECT_EQ (processor().globalMapper.baseline, current);

    finishWriteBackTest();
    const juce::String result { "dataLoadCompleted (0x23) - the synth ACKed the load." };
    EXPECT_EQ (status(), "Write-back test: " + result);
    EXPECT_TRUE (page->captureLog.getText().startsWith ("Write-back test result:\n" + result + "\n"));
    EXPECT_EQ (fixture.synth.globalData, current); // the later changes stand
    EXPECT_EQ (fixture.synth.channel(), 5);
    const auto report = reportOf (processor().globalMapper);
    // The write-back test ends the report with its own header followed by the result line.
    EXPECT_EQ (report[report.size() - 2], "--- write-back test (baseline echoed back unmodified)   <time> ---");
    EXPECT_EQ (report[report.size() - 1], "  " + result);
}

TEST_F (SetupCaptureTools, WriteBackTestIsRefusedWhileGlobalWriteBackIsOff)
{
    showMaintenance();
    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    click (page->captureBaselineButton);
    tickMappers();
    // onClick is called by hand to apply the toggle change, because setToggleState was told not to
    // notify.
    page->allowWriteToggle.setToggleState (false, juce::dontSendNotification);
    page->allowWriteToggle.onClick();

    const auto sent = fixture.synth.receivedSysEx.size();
    click (page->testWriteBackButton);
    EXPECT_EQ (status(), "Write-back is off - turn on GLOBAL write-back first.");
    EXPECT_EQ (fixture.synth.receivedSysEx.size(), sent);
    EXPECT_EQ (processor().globalMapper.pending, 0);
}

TEST_F (SetupCaptureTools, WriteBackTestWithoutTheFreshDataSendsNothing)
{
    chooseId (page->captureTargetBox, SetupComponent::globalTarget);
    click (page->captureBaselineButton);
    tickMappers();
    // The synth stays silent on global requests, so the fresh read never arrives, nothing is
    // echoed, and the mapper's pending count drops back to zero after the timeout.
    fixture.synth.addRule (Sim::globalRequest).silent = true;
    const auto dumps = fixture.synth.count (Sim::globalDump);
    click (page->testWriteBackButton);
    for (int i = 0; i < 31; ++i)
        tickMappers();
    EXPECT_EQ (status(), "No dump received. Check the MIDI output is \"minilogue xd SOUND\".");
    EXPECT_EQ (fixture.synth.count (Sim::globalDump), dumps);
    EXPECT_EQ (processor().globalMapper.pending, 0);
}

TEST_F (SetupCaptureTools, AutoMapStartsCancelsAndRunsToItsReport)
{
    auto& mapper = processor().offsetMapper;
    click (page->autoMapButton);
    EXPECT_TRUE (mapper.running);
    EXPECT_EQ (page->autoMapButton.getButtonText(), "Cancel");
    EXPECT_EQ (status(), "Auto-mapping 30 parameters...");
    // The mapper works through 30 parameters; the tenth is Multi subtype on CC 103, and its timer
    // fires every 120 ms.
    ASSERT_EQ (mapper.params.size(), 30u);
    EXPECT_EQ (mapper.params[9].name, "Multi subtype");
    EXPECT_EQ (mapper.params[9].cc, 103);
    EXPECT_EQ (mapper.getTimerInterval(), 120);

    click (page->autoMapButton);
    EXPECT_FALSE (mapper.running);
    EXPECT_EQ (status(), "Auto-map cancelled.");
    EXPECT_EQ (page->autoMapButton.getButtonText(), "Re-run Auto-Map Offsets");
    // Cancelling writes no report.
    EXPECT_FALSE (mapper.getReportFile().exists());

    click (page->autoMapButton);
    // At most 30 × 60 = 1800 ticks are run, each one after the synth's replies have been
    // delivered, and the loop stops once the mapper stops running.
    for (int i = 0; i < 30 * 60 && mapper.running; ++i)
    {
        deliver();
        mapper.timerCallback();
    }
    ASSERT_FALSE (mapper.running);
    EXPECT_EQ (status(), "Auto-map complete -> " + mapper.getReportFile().getFullPathName());
    EXPECT_EQ (page->autoMapButton.getButtonText(), "Re-run Auto-Map Offsets");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].first, FileOpener::Action::reveal);
    EXPECT_EQ (shown[0].second, mapper.getReportFile());
    const auto lines = crLfLines (mapper.getReportFile().loadFileAsString());
    EXPECT_EQ (lines[0], "=== minilogue xd automatic offset map ===");
    // The report is five header lines followed by one line per parameter: 5 + 30 = 35.
    EXPECT_EQ (lines.size(), 5 + 30);
}

TEST_F (SetupCaptureTools, AutoMapOutlivesThePageAndALaterPageOffersToCancelIt)
{
    click (page->autoMapButton);
    // The mapper belongs to the processor, so a rebuilt page finds it still running and offers
    // Cancel.
    buildPage();
    auto& mapper = processor().offsetMapper;
    EXPECT_TRUE (mapper.running);
    EXPECT_EQ (page->autoMapButton.getButtonText(), "Cancel");

    page.reset();
    // Destroying the page clears the callbacks it set on the mappers, so timer ticks afterwards
    // call nothing on the deleted page.
    EXPECT_FALSE (mapper.onStatus || mapper.onComplete || processor().seqMapper.onLog || processor().globalMapper.onStatus);
    for (int i = 0; i < 5; ++i)
        mapper.timerCallback(); // reports go nowhere
    EXPECT_TRUE (mapper.running);

    buildPage();
    click (page->autoMapButton);
    EXPECT_FALSE (mapper.running);
    EXPECT_EQ (status(), "Auto-map cancelled.");
}

TEST_F (SetupCaptureTools, AutoMapWhoseReportCannotBeWrittenGivesTheButtonBack)
{
    auto& mapper = processor().offsetMapper;
    const auto folder = mapper.getReportFile().getParentDirectory();
    click (page->autoMapButton);
    folder.deleteRecursively();
    // The report folder is replaced by a file while the mapping runs, so the final report write
    // fails; the run still hands the button back, and nothing is revealed.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    for (int i = 0; i < 30 * 60 && mapper.running; ++i)
    {
        deliver();
        mapper.timerCallback();
    }
    EXPECT_TRUE (status().startsWith ("Auto-map report NOT written")) << status();
    EXPECT_EQ (page->autoMapButton.getButtonText(), "Re-run Auto-Map Offsets");
    EXPECT_TRUE (shown.empty());
    folder.deleteFile();
}
