// What a user who asked for something sees once every exchange has ended, against the simulated synthesizer through
// the real SysEx gate on an injected clock, with "Follow hardware presets" on: the librarian page's status line (and,
// for an edit on the steps page, the steps page's and the panel's), what reached the synthesizer, and the edit buffer,
// which always holds what the synthesizer plays.
#include "core/LfoSidecar.h"
#include "device/MinilogueXD.h"
#include "pages/LibrarianSynthFixture.h"
#include "pages/SequencerComponent.h"
#include "support/LibraryContent.h"
#include "ui/PanelV2Component.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
using Sim = SimulatedMinilogueXD;

constexpr int keeper = 5;       // "006", filled with "Keeper"
constexpr int other = 6;        // "007", filled with "Other"
constexpr int switchedTo = 42;  // the program the synth switches to: "043"

// The status line left once a follow fetch has read back program 043. It is shared by every case
// that ends with followTo (switchedTo).
const char* const received043 = "Received current patch: \"Sim Prog 043\"";
// The line a refused save of keeper leaves. The held-refusal cases check that it survives later
// messages nobody asked for.
const char* const refused006 = "The synth REFUSED the write to 006 - nothing was stored.";

// Sets up the librarian page, a steps page and a panel on one processor, fills two library slots,
// and starts the editor on what the synth plays.
class UserResultsTest : public LibrarianSynthFixture
{
public:
    void SetUp() override
    {
        LibrarianSynthFixture::SetUp();
        // Following is switched on first, so every later program switch on the synth is followed
        // by the page.
        followOn();
        page->setSize (1408, 620);
        // The steps page and the panel are built after the base SetUp, on the processor it made.
        // TearDown destroys them before that processor goes away.
        steps = std::make_unique<SequencerComponent> (processor());
        panel = std::make_unique<PanelV2Component> (processor());
        processor().library.setPatch (keeper, LibraryContent::program ("Keeper", keeper), false, false);
        processor().library.setPatch (other, LibraryContent::program ("Other", other), false, false);
        // The editor starts on what the synth plays.
        page->fetchCurrentPatch ({}, 0);
        // SetUp settles once, so each case starts after the startup fetch has ended, with the gate
        // closed and nothing queued.
        settle();
    }

    // The pages that watch the processor go first, then the base fixture. The temporary folder
    // exists only if a case set it; otherwise it is the default File and is skipped.
    void TearDown() override
    {
        panel.reset();
        steps.reset();
        LibrarianSynthFixture::TearDown();
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    // Past every timeout and settling time; then the change messages reach the pages.
    void settle()
    {
        // deliverFor runs the exchanges for 4000 ms. Posted messages are delivered afterwards, so
        // the status labels show the state at the end.
        deliverFor (4000);
        UiTestSupport::deliverPostedMessages();
    }

    // Selects the slot, asks to write it to the synth, and answers the dialog that opens with
    // choice 1.
    void savePatch (int slot)
    {
        page->selectSlot (slot);
        page->writeSelectedSlotToSynth();
        answerDialog (1);
    }

    // Program dumps for the given program are answered with a data load error. The rule is
    // returned so a caller can change it further.
    Sim::ReplyRule& refuseProgramWrite (int program)
    {
        auto& rule = synth().addRule (Sim::programDump);
        rule.when = [program] (const Sim::Request& r) { return r.program == program; };
        rule.status = Sim::dataLoadError;
        return rule;
    }

    // An edit on the steps page, debounced to its read; the writer's timer runs as the test says.
    void stepsEdit()
    {
        // One motion point is edited. The writer's timer is then ticked debounceTicksAfterEdit
        // times, so the debounce runs out and the read starts without waiting on real time.
        steps->setMotionPoint (0, 0, 77);
        for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
            processor().editBufferWriter.timerCallback();
    }

    // An edit on the panel of a setting only the program data holds (the aftertouch assign), debounced to its read.
    void panelEdit()
    {
        // The notification is synchronous, so the panel's handler has run before the loop ticks
        // the writer.
        panel->aftertouchAssign->setSelectedId (7, juce::sendNotificationSync);
        for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
            processor().editBufferWriter.timerCallback();
    }

    // The writer's ticks until its reply timeout has passed.
    void writerTimesOut()
    {
        // The loop uses <=, so it runs replyTimeoutTicks + 1 times: one tick past the timeout.
        // Before each tick, tickMs of exchanges are delivered.
        for (int i = 0; i <= EditBufferWriter::replyTimeoutTicks; ++i)
        {
            deliverFor (EditBufferWriter::tickMs);
            processor().editBufferWriter.timerCallback();
        }
    }

    // Returns empty once a case has destroyed the page, as when the window closes, so it is safe
    // to call in every case.
    juce::String pageText() const { return page != nullptr ? status() : juce::String(); }

    using LibrarianSynthFixture::deliver;
    using LibrarianSynthFixture::deliverFor;
    using LibrarianSynthFixture::fixture;
    using LibrarianSynthFixture::followTo;
    using LibrarianSynthFixture::page;
    using LibrarianSynthFixture::processor;
    using LibrarianSynthFixture::status;
    using LibrarianSynthFixture::synth;

    std::unique_ptr<SequencerComponent> steps;
    std::unique_ptr<PanelV2Component> panel;
    // Set only by the save case, to a random folder under the temp directory; TearDown deletes it.
    juce::File folder;
};

// One row: the actions, the expected librarian status, the steps and panel status, a check of what
// the synth holds, and the name in the edit buffer.
struct UserResult
{
    const char* name;
    std::function<void (UserResultsTest&)> play; // the user's actions and what the synth does meanwhile
    const char* page;  // the librarian's status line; "{folder}" stands for the library folder. With the window
                       // closed: a line of the MIDI log
    const char* steps; // the steps page's and the panel's status line; nullptr: not checked
    std::function<void (UserResultsTest&)> reached; // what the synthesizer received and holds
    const char* editBuffer; // the name of the program in the editor's edit buffer, which the synth plays
};

// gtest prints just the case name, not the raw bytes of the struct with its std::function members.
void PrintTo (const UserResult& c, std::ostream* os) { *os << c.name; }

class UserResults : public UserResultsTest, public ::testing::WithParamInterface<UserResult>
{
};

// Each case ends with settle, so the checks see the state after every exchange has ended. Once the
// page is gone, the result is looked for in the MIDI log, which must hold exactly one "LIBRARIAN
// WRITE DONE" line with it.
TEST_P (UserResults, StayUntilTheUsersNextActionAndNeverHideEachOther)
{
    const auto& c = GetParam();
    c.play (*this);
    settle();

    // Only the save case's text holds {folder}; in the other rows replace changes nothing.
    const auto expected = juce::String (c.page).replace ("{folder}", folder.getFullPathName());
    if (page != nullptr)
        EXPECT_EQ (status(), expected);
    else
        EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN WRITE DONE: " + expected), 1);
    // The steps page and the panel must show the same line.
    if (c.steps != nullptr)
    {
        EXPECT_EQ (steps->statusLabel.getText(), juce::String (c.steps));
        EXPECT_EQ (panel->statusLabel.getText(), juce::String (c.steps));
    }
    c.reached (*this);
    EXPECT_EQ (processor().editBuffer.getDisplayName(), juce::String (c.editBuffer));
    // The edit buffer must match the synth byte for byte. The gate must then be closed with
    // nothing queued, so no exchange is left pending.
    EXPECT_EQ (processor().editBuffer.bytes, synth().editBuffer);
    EXPECT_FALSE (processor().midi.gate.isOpen());
    EXPECT_EQ (processor().midi.gate.queuedCount(), 0);
}

void nothingWritten (UserResultsTest& t)
{
    // Neither a program dump nor a current-program dump reached the synth.
    EXPECT_EQ (t.synth().count (Sim::programDump), 0);
    EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 0);
}

void switchedWithoutWrites (UserResultsTest& t)
{
    nothingWritten (t);
    // The synth's edit buffer holds program 043 exactly as stored, untouched by any dump.
    EXPECT_EQ (t.synth().editBuffer, t.synth().programs[switchedTo]);
}

// While a longer job runs, the synth switches to 043 and the program change is delivered. The
// page's delayed fetch is then fired at once rather than waiting for its timer.
void writesAndAFollow (UserResultsTest& t)
{
    t.synth().selectProgram (switchedTo);
    t.deliver();
    t.page->delayedFetch.fire();
}

INSTANTIATE_TEST_SUITE_P (
    Cases, UserResults,
    ::testing::Values (
        UserResult {
            "LibraryToSynthWithARefusedSlotWhileTheSynthSwitchesProgram",
            [] (UserResultsTest& t) {
                for (int slot = 0; slot < 4; ++slot)
                    t.processor().library.setPatch (slot, LibraryContent::program ("Slot " + std::to_string (slot), slot),
                                                   false, false);
                // The write of slot 1 is refused, so the summary counts 3 written and 1 failed,
                // and slot 1 keeps the synth's own program.
                t.refuseProgramWrite (1);
                t.page->startWriter (0, 3, false);
                writesAndAFollow (t);
                // The loop is bounded at 100000 passes, so a writer that never stops fails the
                // test instead of hanging it.
                for (int i = 0; i < 100000 && t.page->writer->running; ++i)
                {
                    t.deliver();
                    t.page->writer->timerCallback();
                }
            },
            "Wrote 3 patches to the synth, 1 FAILED.", nullptr,
            [] (UserResultsTest& t) {
                for (const int slot : { 0, 2, 3 })
                    EXPECT_EQ (t.synth().programs[(size_t) slot], t.processor().library.slots[(size_t) slot].bytes);
                EXPECT_EQ (t.synth().programs[1], Sim::makeProgram (1));
                // Writing library slots uses program dumps only; none reaches the edit buffer.
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 0);
            },
            "Sim Prog 043" },
        UserResult {
            "LoadBankWithASilentSlotWhileTheSynthSwitchesProgram",
            [] (UserResultsTest& t) {
                // The synth never answers the request for program 3, so the loader counts that
                // slot as not responding.
                auto& silent = t.synth().addRule (Sim::programRequest);
                silent.when = [] (const Sim::Request& r) { return r.program == 3; };
                silent.silent = true;
                t.page->selectSlot (0);
                t.page->loadBank();
                writesAndAFollow (t);
                for (int i = 0; i < 100000 && t.page->loader->running; ++i)
                {
                    t.deliver();
                    t.page->loader->timerCallback();
                }
            },
            "Loaded 99 patches, 1 slots did not respond.", nullptr, switchedWithoutWrites, "Sim Prog 043" },
        UserResult {
            "SaveLibraryIntoAFolderWhoseSidecarIsFromAnotherVersion",
            [] (UserResultsTest& t) {
                // A random name keeps runs apart. The folder field records it so TearDown removes
                // it.
                t.folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("user-results-" + juce::String (juce::Random::getSystemRandom().nextInt()));
                ASSERT_TRUE (t.folder.createDirectory().wasOk());
                // A sidecar from another version is already there. The save must leave it as it is
                // and say why the LFO setup was not saved.
                ASSERT_TRUE (t.folder.getChildFile (LfoSidecar::fileName).replaceWithText ("XD-EDITOR-LFO 2\r\n"));
                auto& library = t.processor().library;
                // The keeper slot gets an LFO snapshot, so the save has LFO setup to write.
                library.lfoSnapshots[(size_t) keeper] = LibraryContent::snapshot (3);
                library.hasLfo[(size_t) keeper] = true;
                library.libraryFolder = t.folder.getFullPathName();
                t.page->saveLibrary();
                t.followTo (switchedTo);
            },
            "Library saved to {folder}  -  LFO setup not saved there: xd-editor-lfo.txt is from another version "
            "(\"XD-EDITOR-LFO 2\") and was left as it is.",
            nullptr, switchedWithoutWrites, "Sim Prog 043" },
        UserResult {
            "SelectALoadedSlotFirstThenTheSynthSwitchesProgram",
            [] (UserResultsTest& t) {
                // Slot 499 holds nothing loaded, so sending it to the edit buffer is refused and
                // nothing is written.
                t.page->selectSlot (499);
                t.page->sendSlotToEditBuffer();
                t.followTo (switchedTo);
            },
            "Select a loaded slot first.", nullptr, switchedWithoutWrites, "Sim Prog 043" },
        UserResult {
            "StepsEditRefusedThenAFollowFetchEnds",
            [] (UserResultsTest& t) {
                auto& refuse = t.synth().addRule (Sim::currentProgramDump);
                refuse.status = Sim::dataLoadError;
                // Only the first current-program dump is refused; any later one is answered
                // normally.
                refuse.times = 1;
                t.stepsEdit();
                t.deliverFor (100); // the read, the refused write, the read-back
                t.followTo (switchedTo);
            },
            received043,
            "The synth refused the change - it was not stored. Showing what the synth holds.",
            [] (UserResultsTest& t) {
                // One dump only: the refusal is not retried, and the follow fetch reads rather
                // than writes.
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 1); // the refused edit
                EXPECT_EQ (t.synth().editBuffer, t.synth().programs[switchedTo]);
            },
            "Sim Prog 043" },
        UserResult {
            "PanelEditRefusedThenAFollowFetchEnds",
            [] (UserResultsTest& t) {
                auto& refuse = t.synth().addRule (Sim::currentProgramDump);
                refuse.status = Sim::dataLoadError;
                refuse.times = 1;
                t.panelEdit();
                t.deliverFor (100);
                t.followTo (switchedTo);
            },
            received043,
            "The synth refused the change - it was not stored. Showing what the synth holds.",
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 1);
                EXPECT_EQ (t.synth().editBuffer, t.synth().programs[switchedTo]);
            },
            "Sim Prog 043" },
        UserResult {
            "StepsEditNotConfirmedThenAFollowFetchEnds",
            [] (UserResultsTest& t) {
                auto& silent = t.synth().addRule (Sim::currentProgramDump);
                silent.silent = true; // stored, never answered
                silent.times = 1;
                t.stepsEdit();
                // The writer times out on its own ticks before the follow, so the "did not
                // confirm" line is already set when the fetch starts.
                t.writerTimesOut();
                t.followTo (switchedTo);
            },
            received043,
            "The synth did not confirm the change - it may not have been stored. Check the MIDI input is "
            "\"minilogue xd KBD/KNOB\".",
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 1);
                EXPECT_EQ (t.synth().editBuffer, t.synth().programs[switchedTo]);
            },
            "Sim Prog 043" },
        UserResult {
            "AnIdentityReplyNobodyAskedForWhileARefusalIsHeld",
            [] (UserResultsTest& t) {
                // The keeper's save is refused and settled. The synth then sends a message nobody
                // asked for, and the refusal line must still be shown.
                t.refuseProgramWrite (keeper);
                t.savePatch (keeper);
                t.settle();
                t.synth().sendSysEx ({ 0x7E, 0x00, 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00 });
            },
            refused006, nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().count (Sim::programDump), 1);
                // The refused program keeps the synth's own content. The edit buffer stays on
                // program 001, which SetUp read.
                EXPECT_EQ (t.synth().programs[(size_t) keeper], Sim::makeProgram (keeper));
            },
            "Sim Prog 001" },
        UserResult {
            "AnUnknownFunctionNobodyAskedForWhileARefusalIsHeld",
            [] (UserResultsTest& t) {
                t.refuseProgramWrite (keeper);
                t.savePatch (keeper);
                t.settle();
                // An unasked-for message with a function the editor does not know must not replace
                // the held refusal either.
                t.synth().sendSysEx ({ MinilogueXD::korgId, 0x30, 0x00, 0x01, 0x51, 0x7F });
            },
            refused006, nullptr,
            [] (UserResultsTest& t) { EXPECT_EQ (t.synth().programs[(size_t) keeper], Sim::makeProgram (keeper)); },
            "Sim Prog 001" },
        UserResult {
            "ResyncAfterAHeldRefusalIsAnswered",
            [] (UserResultsTest& t) {
                t.refuseProgramWrite (keeper);
                t.savePatch (keeper);
                t.settle();
                // A resync replaces the held refusal with its own result. Two current-program
                // requests are counted: the one from SetUp and this one.
                t.page->fetchCurrentPatch ("Resyncing from synth...", 0);
            },
            "Received current patch: \"Sim Prog 001\"", nullptr,
            [] (UserResultsTest& t) { EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 2); },
            "Sim Prog 001" },
        UserResult {
            "ResyncAfterAHeldRefusalIsNotAnswered",
            [] (UserResultsTest& t) {
                t.refuseProgramWrite (keeper);
                t.savePatch (keeper);
                t.settle();
                // Every current-program request goes unanswered from here on, so the resync ends
                // on its timeout.
                t.synth().addRule (Sim::currentProgramRequest).silent = true;
                t.page->fetchCurrentPatch ("Resyncing from synth...", 0);
            },
            "No reply from the synth - nothing was read. Check the MIDI output is \"minilogue xd SOUND\".", nullptr,
            [] (UserResultsTest& t) { EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 2); },
            "Sim Prog 001" },
        UserResult {
            "TwoSavesWhileAFetchIsInFlightTheFirstRefused",
            [] (UserResultsTest& t) {
                // The answer to the first current-program request is held back until releaseLate.
                // The fetch that followTo starts therefore stays in flight while both saves queue
                // behind it.
                auto& late = t.synth().addRule (Sim::currentProgramRequest);
                late.late = true;
                late.times = 1;
                t.followTo (switchedTo);
                t.refuseProgramWrite (keeper);
                t.savePatch (keeper);
                // The later success leads and the earlier refusal follows as "Earlier: ...", so
                // neither result hides the other.
                t.savePatch (other);
                t.synth().releaseLate();
            },
            "Stored on the synth: 007. No need to press WRITE on the hardware.  Earlier: The synth REFUSED the write "
            "to 006 - nothing was stored.",
            nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().programs[(size_t) other], t.processor().library.slots[(size_t) other].bytes);
                EXPECT_EQ (t.synth().programs[(size_t) keeper], Sim::makeProgram (keeper));
                // onSynth is set only for the slot whose write was confirmed.
                EXPECT_TRUE (t.processor().library.onSynth[(size_t) other]);
                EXPECT_FALSE (t.processor().library.onSynth[(size_t) keeper]);
            },
            "Sim Prog 043" },
        UserResult {
            "FollowSendsTheLibrarysVersionAndTheSynthRefusesIt",
            [] (UserResultsTest& t) {
                // With the library holding its own program 043, following the switch sends that
                // version to the synth's edit buffer rather than reading the synth's.
                t.processor().library.setPatch (switchedTo, LibraryContent::program ("Library 43", switchedTo), true,
                                                false);
                // This rule has no times limit, so every current-program dump is refused.
                auto& refuse = t.synth().addRule (Sim::currentProgramDump);
                refuse.status = Sim::dataLoadError;
                t.followTo (switchedTo);
            },
            "The synth REFUSED 043 for its edit buffer - it still plays its own program there.", nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 1);
                // The one refused attempt leaves the edit buffer on the synth's own 043.
                EXPECT_EQ (t.synth().editBuffer, t.synth().programs[switchedTo]);
            },
            "Sim Prog 043" },
        UserResult {
            "FollowSendsTheLibrarysVersionAndTheSynthTakesIt",
            [] (UserResultsTest& t) {
                t.processor().library.setPatch (switchedTo, LibraryContent::program ("Library 43", switchedTo), true,
                                                false);
                t.followTo (switchedTo);
            },
            "043 \"Library 43\" sent to the edit buffer (the synth's own program there is \"Sim Prog 043\") - play it, "
            "then Write on the synth to keep it.",
            nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 1);
                EXPECT_EQ (t.synth().programs[switchedTo], Sim::makeProgram (switchedTo)); // its memory stays
            },
            "Library 43" },
        UserResult {
            "ASaveConfirmedWhileAFetchIsInFlightOutlivesTheWindow",
            [] (UserResultsTest& t) {
                // Every current-program request is held until releaseLate, so the save has to wait
                // behind the fetch.
                t.synth().addRule (Sim::currentProgramRequest).late = true;
                t.followTo (switchedTo);
                t.savePatch (keeper);
                EXPECT_EQ (t.status(), "Waiting for the Librarian to finish before writing to 006...");
                // The window closes before the held answer comes. Clearing the rules lets the
                // queued save's write be answered normally.
                t.page.reset();
                t.synth().clearRules();
                t.synth().releaseLate();
            },
            "Stored on the synth: 006. No need to press WRITE on the hardware.", nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().programs[(size_t) keeper], t.processor().library.slots[(size_t) keeper].bytes);
                EXPECT_TRUE (t.processor().library.onSynth[(size_t) keeper]);
            },
            "Sim Prog 043" },
        UserResult {
            "ASaveConfirmedWhileAFetchIsInFlightReachesTheNextWindow",
            [] (UserResultsTest& t) {
                t.synth().addRule (Sim::currentProgramRequest).late = true;
                t.followTo (switchedTo);
                t.savePatch (keeper);
                // A new page replaces the old one while the save waits. Its startup fetch is
                // cancelled so it sends no request of its own, and the save's result must reach
                // it.
                t.page = std::make_unique<LibrarianComponent> (t.processor());
                t.page->startupFetch.cancel();
                t.synth().clearRules();
                t.synth().releaseLate();
            },
            "Stored on the synth: 006. No need to press WRITE on the hardware.", nullptr,
            [] (UserResultsTest& t) {
                EXPECT_EQ (t.synth().programs[(size_t) keeper], t.processor().library.slots[(size_t) keeper].bytes);
                EXPECT_TRUE (t.processor().library.onSynth[(size_t) keeper]);
            },
            "Sim Prog 043" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
