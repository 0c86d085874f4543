// The holders that open more than one kind of exchange (the writers and the steps page's edits through them, the
// unit manager, the write-back test, the scanner), each meeting a librarian exchange against the simulated
// synthesizer through the real SysEx gate: every answer is taken by the exchange that asked, with its own meaning,
// and the librarian's waits its turn behind them.
#include "device/MinilogueXD.h"
#include "pages/LibrarianSynthFixture.h"
#include "pages/SequencerComponent.h"
#include "pages/SetupComponent.h"
#include "support/LibraryContent.h"
#include "support/UnitFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Sim = SimulatedMinilogueXD;

constexpr int editOffset = 300; // a byte only the program data holds

class ExchangeHoldersTest : public LibrarianSynthFixture
{
protected:
    void SetUp() override
    {
        LibrarianSynthFixture::SetUp();
        followOn();
        settle();
    }

    void settle() { deliverFor (4000); }

    // The synth switches program with Follow on; the follow's fetch falls due and waits at the gate.
    void followTo (int program)
    {
        LibrarianSynthFixture::followTo (program);
        EXPECT_TRUE (processor().midi.gate.isQueued (page.get()));
    }

    void debounce (EditBufferWriter& writer)
    {
        for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
            writer.timerCallback();
    }

};
} // namespace

TEST_F (ExchangeHoldersTest, AnEditWritesRefusalIsReadBackAheadOfAFollowFetchThatWaits)
{
    auto& writer = processor().editBufferWriter;
    const auto held = synth().editBuffer;
    auto& refuse = synth().addRule (Sim::currentProgramDump);
    refuse.status = Sim::dataLoadError;
    refuse.late = true;
    const auto value = (uint8_t) (held[editOffset] ^ 0x5A);
    writer.requestWrite ([value] (PatchData& program) {
        program.growToProgramSize();
        program.bytes[editOffset] = value;
    });
    debounce (writer);
    deliver(); // the read's answer: the write-back goes out; the synth holds back its refusal
    ASSERT_TRUE (writer.writing);

    followTo (42);
    synth().clearRules();
    synth().releaseLate();
    deliver(); // the refusal: the writer's read-back goes out ahead of the waiting fetch
    deliver(); // the read-back's answer; the fetch goes out
    // The refusal is the write's, and the read-back after it is the writer's, not the page's fetch.
    EXPECT_EQ (writer.status, "The synth refused the change - it was not stored. Showing what the synth holds.");
    EXPECT_EQ (processor().editBuffer.bytes, synth().programs[42]);
    settle();
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 3); // the read, the read-back, the fetch
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 043\"");
    EXPECT_EQ (processor().editBuffer.bytes, synth().programs[42]);
}

TEST_F (ExchangeHoldersTest, AStepsPageEditIsWrittenWhileAFollowFetchWaitsBehindIt)
{
    SequencerComponent steps (processor());
    synth().addRule (Sim::currentProgramDump).late = true;
    steps.setMotionPoint (0, 0, 77);
    debounce (processor().editBufferWriter);
    deliver(); // the read's answer: the edit goes out
    followTo (42);
    EXPECT_EQ (status(), "Waiting for the edit-buffer update to finish before loading 043...");
    synth().clearRules();
    synth().releaseLate();
    settle();

    EXPECT_EQ (synth().count (Sim::currentProgramDump), 1);
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 2); // the edit's read, then the fetch
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 043\"");
}

TEST_F (ExchangeHoldersTest, AUnitInstallsAnswerIsTheInstallsAndASavePatchWaitingBehindItGetsItsOwn)
{
    SetupComponent setup (processor());
    settle(); // the setup page's own read of the global data
    processor().library.setPatch (5, LibraryContent::program ("Keeper", 5), false, false);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("holders-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    const auto unit = UnitFiles::write (folder.getChildFile ("drive.mnlgxdunit"),
                                        UnitFiles::manifest ("osc", "Drive", R"([ ["Drive", -100, 100, "%"] ])",
                                                             R"(, "api": "1.2-3", "version": "1.2", "dev_id": 0, "prg_id": 0)"),
                                        UnitFiles::bytesBlock (64, 0xA5));
    setup.pendingUnit = UserUnitManager::parseUnitFile (unit);
    folder.deleteRecursively();
    ASSERT_TRUE (setup.pendingUnit.ok) << setup.pendingUnit.error;

    synth().addRule (Sim::userSlotData).late = true;
    setup.askInstallSlot (1, 2);
    ASSERT_EQ (synth().count (Sim::userSlotData), 1);

    // The install holds the connection: Save Patch is refused, naming it; the follow's fetch waits.
    page->selectSlot (5);
    page->writeSelectedSlotToSynth();
    EXPECT_EQ (status(), page->busyText());
    followTo (42);
    synth().releaseLate();
    deliver(); // the install's 0x23
    auto& manager = processor().userUnitManager;
    EXPECT_EQ (manager.mode, UserUnitManager::idle);
    EXPECT_EQ (manager.lastMessage, "INSTALLED \"Drive\" into Oscillator slot 3 - the synth accepted it.");
    EXPECT_FALSE (processor().library.onSynth[5]);

    // The accepted install starts a scan; the fetch waits for it too, then the user's write goes.
    for (int i = 0; i < 100000 && processor().userSlotScanner.running; ++i)
    {
        fixture.clock.advance (UserSlotScanner::timerMs);
        synth().elapse (UserSlotScanner::timerMs);
        processor().midi.timerCallback();
        processor().userSlotScanner.timerCallback();
    }
    settle();
    EXPECT_EQ (processor().userSlotScanner.namesOf (Sim::oscillator).at (2), "Drive");
    // The refusal of the user's Save Patch stays; the fetch's text went to the log.
    EXPECT_EQ (status(), "Can't start - the unit install is using the SysEx connection. Try again once it finishes.");
    EXPECT_EQ (processor().editBuffer.bytes, synth().programs[42]);
    page->writeSelectedSlotToSynth();
    answerDialog (1);
    settle();
    EXPECT_TRUE (processor().library.onSynth[5]);
    EXPECT_EQ (synth().programs[5], processor().library.slots[5].bytes);
    EXPECT_EQ (status(), "Stored on the synth: 006. No need to press WRITE on the hardware.");
}

TEST_F (ExchangeHoldersTest, TheWriteBackTestsReadAndEchoTakeTheirOwnAnswersWhileAFetchWaits)
{
    SetupComponent setup (processor());
    settle();
    processor().globalMapper.baseline = synth().globalData;
    synth().addRule (Sim::globalRequest).late = true;
    setup.captureTargetBox.setSelectedId (2, juce::sendNotificationSync); // Global
    setup.testWriteBackClicked();
    followTo (42);

    synth().clearRules();
    synth().releaseLate();
    for (int i = 0; i < 400 && processor().globalMapper.pending != BlockCapture::none; ++i)
    {
        deliver();
        processor().globalMapper.timerCallback();
    }
    settle();
    // The echo's answer is the write-back test's outcome; the global dump went out once, and the fetch after it.
    EXPECT_EQ (setup.statusLabel.getText(),
               "Write-back test: dataLoadCompleted (0x23) - the synth ACKed the load.");
    EXPECT_EQ (synth().count (Sim::globalDump), 1);
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 043\"");
}

TEST_F (ExchangeHoldersTest, TheScansStatusAndDataAnswersAreItsOwnWhileAFetchWaits)
{
    auto& scanner = processor().userSlotScanner;
    synth().putUnit (Sim::oscillator, 3, "Wave", { { "Shape", 0, 100, 0 } });
    scanner.start();
    // The page takes no program change during a scan; a resync waits for the connection.
    synth().selectProgram (42);
    page->fetchCurrentPatch ("Resyncing from synth...", 0);
    EXPECT_EQ (status(), "Waiting for Scan User Slots to finish before reading the synth's current sound...");
    for (int i = 0; i < 100000 && scanner.running; ++i)
    {
        fixture.clock.advance (UserSlotScanner::timerMs);
        synth().elapse (UserSlotScanner::timerMs);
        processor().midi.timerCallback();
        scanner.timerCallback();
    }
    settle();
    // The fetch waited for the whole scan.
    const auto& sent = synth().receivedSysEx;
    const auto isFetch = [] (const std::vector<uint8_t>& body) {
        return body.size() > MinilogueXD::functionOffset
               && body[MinilogueXD::functionOffset] == MinilogueXD::currentProgramDataDumpRequest;
    };
    ASSERT_FALSE (sent.empty());
    EXPECT_TRUE (isFetch (sent.back()));
    EXPECT_EQ (scanner.namesOf (Sim::oscillator).at (3), "Wave");
    ASSERT_EQ (scanner.paramsOf (Sim::oscillator, 3).size(), 1u);
    EXPECT_EQ (scanner.paramsOf (Sim::oscillator, 3)[0].name, "Shape");
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 1);
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 043\"");
}

TEST_F (ExchangeHoldersTest, AGlobalSettingsWriteIsConfirmedAsItsOwnWhileAFollowFetchWaits)
{
    SetupComponent setup (processor());
    settle(); // the setup page's own read of the global data
    auto& writer = processor().globalWriter;
    constexpr size_t byte = 20;
    const auto value = (uint8_t) (synth().globalData[byte] ^ 0x01);
    synth().addRule (Sim::globalDump).late = true;
    writer.requestWrite ([value] (std::vector<uint8_t>& data) {
        if (byte < data.size())
            data[byte] = value;
    });
    for (int i = 0; i < GlobalWriter::debounceTicksAfterEdit; ++i)
        writer.timerCallback();
    deliver(); // the read's answer: the write-back goes out
    ASSERT_TRUE (writer.writing);
    followTo (42);
    EXPECT_EQ (status(), "Waiting for the Global settings update to finish before loading 043...");

    synth().clearRules();
    synth().releaseLate();
    deliver(); // the 0x23 is the global write's; the fetch goes out
    EXPECT_EQ (writer.status, "Sent to synth.");
    EXPECT_EQ (synth().globalData[byte], value);
    settle();
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 043\"");
}
