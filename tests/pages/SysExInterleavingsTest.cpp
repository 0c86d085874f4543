// Senders whose exchanges meet, against the simulated synthesizer: every answer reaches the sender that asked for
// it, the waiting ones go in turn, and no slot is marked as on the synth that the synthesizer did not store.
#include "device/MinilogueXD.h"
#include "pages/LibrarianSynthFixture.h"
#include "pages/SetupComponent.h"
#include "support/LibraryContent.h"
#include "support/UnitFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Sim = SimulatedMinilogueXD;
using Bytes = std::vector<uint8_t>;

class SysExInterleavingsTest : public LibrarianSynthFixture
{
protected:
    static constexpr int enoughTicks = 100000;
    static constexpr int editOffset = 300; // a byte only the program data holds

    void SetUp() override
    {
        LibrarianSynthFixture::SetUp();
        page->setSize (1408, 620);
        settle();
    }

    // Lets whatever is in flight land and any settling time pass.
    void settle()
    {
        for (int i = 0; i < 64; ++i)
            deliver();
    }

    void fill (int slot, const std::string& name)
    {
        processor().library.setPatch (slot, LibraryContent::program (name, slot), false, false);
    }

    // An edit of one program byte, queued on the edit-buffer writer and debounced to its read.
    void editProgramByte (uint8_t value)
    {
        processor().editBufferWriter.requestWrite ([value] (PatchData& program) {
            program.growToProgramSize();
            program.bytes[editOffset] = value;
        });
        for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
            processor().editBufferWriter.timerCallback();
    }

    // The bulk writer's timer and the endpoint's, as the message loop runs them, until it ends.
    void runWriter()
    {
        for (int i = 0; i < enoughTicks && page->writer->running; ++i)
        {
            deliver();
            page->writer->timerCallback();
        }
        ASSERT_FALSE (page->writer->running);
    }

};
} // namespace

TEST_F (SysExInterleavingsTest, AnEditWriteAnsweredWithARefusalIsReportedAndReadBack)
{
    auto& writer = processor().editBufferWriter;
    const auto held = synth().editBuffer;
    auto& refuse = synth().addRule (Sim::currentProgramDump);
    refuse.status = Sim::dataLoadError;
    refuse.times = 1;

    editProgramByte ((uint8_t) (held[editOffset] ^ 0x5A));
    deliver(); // the read's answer: the write-back goes out
    deliver(); // 0x24: the read-back goes out
    deliver();

    EXPECT_EQ (writer.status, "The synth refused the change - it was not stored. Showing what the synth holds.");
    EXPECT_EQ (synth().editBuffer, held);
    EXPECT_EQ (processor().editBuffer.bytes[editOffset], held[editOffset]);
    EXPECT_EQ (synth().count (Sim::currentProgramDump), 1);
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 2);
}

TEST_F (SysExInterleavingsTest, AnEditWritesAnswerOnItsWayWhenLibraryToSynthStartsIsTheEditWritersOnly)
{
    fill (0, "Zero");
    fill (1, "One");
    const auto slot0 = synth().programs[0];
    synth().addRule (Sim::currentProgramDump).late = true; // the edit write's 0x23 is on its way
    auto& refuse = synth().addRule (Sim::programDump);
    refuse.when = [] (const Sim::Request& r) { return r.program == 0; };
    refuse.status = Sim::dataLoadError;

    editProgramByte ((uint8_t) (synth().editBuffer[editOffset] ^ 0x11));
    deliver();
    ASSERT_TRUE (processor().editBufferWriter.writing);

    page->startWriter (0, 1, false);
    EXPECT_TRUE (page->writer->running);
    EXPECT_EQ (synth().count (Sim::programDump), 0); // waits for the edit write's answer
    EXPECT_TRUE (page->writer->queued);

    synth().releaseLate();
    runWriter();
    EXPECT_EQ (processor().editBufferWriter.status, "Sent to synth.");
    EXPECT_EQ (status(), "Wrote 1 patches to the synth, 1 FAILED.");
    EXPECT_FALSE (processor().library.onSynth[0]);
    EXPECT_TRUE (processor().library.onSynth[1]);
    EXPECT_EQ (synth().programs[0], slot0);
    EXPECT_EQ (synth().programs[1], processor().library.slots[1].bytes);
}

TEST_F (SysExInterleavingsTest, DuringABulkWriteAPanelEditAFollowAndCaptureLiveWaitOrAreRefused)
{
    for (int slot = 0; slot < 3; ++slot)
        fill (slot, "Slot " + std::to_string (slot));
    page->followToggle.setToggleState (true, juce::dontSendNotification);
    page->startWriter (0, 2, false);
    ASSERT_EQ (synth().count (Sim::programDump), 1);

    // The panel's edit: its read waits for the bulk write.
    const auto edited = (uint8_t) (synth().editBuffer[editOffset] ^ 0x22);
    editProgramByte (edited);
    EXPECT_EQ (processor().editBufferWriter.status,
               "Waiting for Library -> Synth to finish before reading the synth's current sound.");

    // The synth switches program: the follow's fetch waits too.
    synth().selectProgram (42);
    deliver();
    EXPECT_EQ (status(), "Synth switched to 043 - fetching...");
    page->delayedFetch.fire();
    EXPECT_EQ (status(), "Waiting for Library -> Synth to finish before loading 043...");

    // Capture Live is refused, naming the job.
    page->selectSlot (7);
    page->captureToSelectedSlot();
    EXPECT_EQ (status(), "Can't start - Library -> Synth is using the SysEx connection. Try again once it finishes.");

    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 0);
    runWriter();
    // The write's result is said with the refusal of Capture Live, which it does not hide.
    const juce::String combined = "Wrote 3 patches to the synth.  Earlier: Can't start - Library -> Synth is using "
                                  "the SysEx connection. Try again once it finishes.";
    EXPECT_EQ (status(), combined);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE (processor().library.onSynth[(size_t) slot]) << slot;
    EXPECT_FALSE (processor().library.filled[7]);

    // Then the waiting exchanges go in turn: the edit's read (first to wait), its write, the fetch.
    settle();
    // The fetch's answer reached the edit writer too, right after its confirmed write.
    EXPECT_EQ (processor().editBufferWriter.status, "Ignored a dump that arrived right after our own write.");
    EXPECT_EQ (synth().editBuffer[editOffset], edited);
    // The follow's fetch is background: its text went to the log.
    EXPECT_EQ (status(), combined);
    EXPECT_EQ (synth().count (Sim::currentProgramRequest), 2);
}

TEST_F (SysExInterleavingsTest, ASlotReadAndAnInstallWaitForAFetchAndTakeOnlyTheirOwnAnswers)
{
    SetupComponent setup (processor());
    settle(); // the setup page's own read of the global data
    synth().putUnit (Sim::oscillator, 2, "Saw");
    synth().addRule (Sim::currentProgramRequest).late = true;
    page->fetchCurrentPatch ("Resyncing from synth...", 0);

    setup.readSlot (0, 3); // oscillator slot 3
    auto& manager = processor().userUnitManager;
    EXPECT_EQ (manager.mode, UserUnitManager::reading);
    EXPECT_TRUE (manager.queued);
    EXPECT_EQ (setup.statusLabel.getText(), "Waiting for the Librarian to finish before reading Oscillator slot 3...");
    EXPECT_EQ (synth().count (Sim::userSlotDataRequest), 0);

    synth().clearRules();
    synth().releaseLate();
    deliver(); // the fetch's answer; the read goes out
    EXPECT_TRUE (status().startsWith ("Received current patch: ")) << status();
    EXPECT_EQ (synth().count (Sim::userSlotDataRequest), 1);
    deliver();
    EXPECT_EQ (manager.mode, UserUnitManager::idle);
    EXPECT_EQ (setup.statusLabel.getText(),
               "Oscillator slot 3: layout confirmed (size " + juce::String ((int) synth().userSlot (4, 2).size())
                   + " bytes, CRC32 matches).");

    // An install while the synth is busy waits for a fetch, like the read; the fetch's answer was on its way before
    // the synth became busy, and the install is refused with 0x24.
    synth().addRule (Sim::currentProgramRequest).late = true;
    page->fetchCurrentPatch ("Resyncing from synth...", 0);
    synth().busy = true;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("interleavings-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    const auto unit = UnitFiles::write (folder.getChildFile ("busy.mnlgxdunit"),
                                        UnitFiles::manifest ("osc", "Busy", R"([ ["Drive", -100, 100, "%"] ])",
                                                             R"(, "api": "1.2-3", "version": "1.2", "dev_id": 0, "prg_id": 0)"),
                                        UnitFiles::bytesBlock (64, 0xA5));
    setup.pendingUnit = UserUnitManager::parseUnitFile (unit);
    folder.deleteRecursively();
    ASSERT_TRUE (setup.pendingUnit.ok) << setup.pendingUnit.error;
    setup.askInstallSlot (1, 5);
    EXPECT_TRUE (manager.queued);
    EXPECT_EQ (setup.statusLabel.getText(), "Waiting for the Librarian to finish before sending \"Busy\"...");
    EXPECT_EQ (synth().count (Sim::userSlotData), 0);
    synth().clearRules();
    synth().releaseLate();
    deliver();
    EXPECT_TRUE (status().startsWith ("Received current patch: ")) << status();
    EXPECT_EQ (synth().count (Sim::userSlotData), 1);
    deliver();
    EXPECT_EQ (manager.mode, UserUnitManager::idle);
    EXPECT_TRUE (manager.lastMessage.startsWith ("REFUSED \"Busy\" for Oscillator slot 6: ")) << manager.lastMessage;
    EXPECT_TRUE (synth().userSlot (Sim::oscillator, 5).empty());
}

TEST_F (SysExInterleavingsTest, AnAutoMapAndAWriteBackTestStartedDuringABulkJobAreRefusedNamingIt)
{
    SetupComponent setup (processor());
    settle();
    processor().globalMapper.baseline = synth().globalData;
    for (int slot = 0; slot < 3; ++slot)
        fill (slot, "Slot " + std::to_string (slot));
    ASSERT_TRUE (page->loader->start (0, 2));
    const auto sent = synth().receivedSysEx.size();

    setup.autoMapClicked();
    EXPECT_FALSE (processor().offsetMapper.running);
    EXPECT_EQ (setup.autoMapButton.getButtonText(), "Re-run Auto-Map Offsets");
    EXPECT_EQ (setup.statusLabel.getText(),
               "Can't start - a Librarian load is using the SysEx connection. Try again once it finishes.");

    setup.captureTargetBox.setSelectedId (2, juce::sendNotificationSync); // Global
    setup.testWriteBackClicked();
    EXPECT_EQ (processor().globalMapper.pending, BlockCapture::none);
    EXPECT_EQ (setup.statusLabel.getText(),
               "Can't start - a Librarian load is using the SysEx connection. Try again once it finishes.");
    EXPECT_EQ (synth().receivedSysEx.size(), sent);

    for (int i = 0; i < enoughTicks && page->loader->running; ++i)
    {
        deliver();
        page->loader->timerCallback();
    }
    EXPECT_EQ (page->loader->loaded, 3);
}

struct LateScanAnswer
{
    const char* name;
    double delayMs; // after the request; it times out on the 13th 25 ms tick, 325 ms after it went out
};

void PrintTo (const LateScanAnswer& c, std::ostream* os) { *os << c.name; }

class ScannerLateAnswer : public SysExInterleavingsTest, public ::testing::WithParamInterface<LateScanAnswer>
{
};

TEST_P (ScannerLateAnswer, IsNeverCreditedToTheNextSlot)
{
    auto& scanner = processor().userSlotScanner;
    synth().putUnit (Sim::modFx, 0, "First");
    auto& late = synth().addRule (Sim::userSlotStatusRequest);
    late.when = [] (const Sim::Request& r) { return r.module == Sim::modFx && r.slot == 0; };
    late.times = 1;
    late.delayMs = GetParam().delayMs;
    scanner.start();
    // Steps of 5 ms, so that an answer can land just after the next slot was asked (the request and its answer left
    // the wire long before the timeout: nothing waits for them); the scanner's own timer runs every fifth step.
    constexpr double stepMs = 5.0;
    const int stepsPerTick = UserSlotScanner::timerMs / (int) stepMs;
    for (int i = 0; i < enoughTicks && scanner.running; ++i)
    {
        fixture.clock.advance (stepMs);
        synth().elapse (stepMs);
        processor().midi.timerCallback();
        if (i % stepsPerTick == stepsPerTick - 1)
            scanner.timerCallback();
    }
    EXPECT_TRUE (scanner.namesOf (Sim::modFx).empty());
    EXPECT_EQ (synth().count (Sim::userSlotStatusRequest), 64);
}

INSTANTIATE_TEST_SUITE_P (
    Delays, ScannerLateAnswer,
    ::testing::Values (LateScanAnswer { "TenMsAfterTheTimeout", 335.0 },
                       LateScanAnswer { "TwentyMsAfterTheTimeout", 345.0 },
                       LateScanAnswer { "WhileTheNextSlotIsAsked", 400.0 },
                       LateScanAnswer { "AfterTheNextSlotTimedOutToo", 700.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SysExInterleavingsTest, ALate0x23AfterASlotWritesTimeoutMarksNothing)
{
    fill (5, "Five");
    page->selectSlot (5);
    // Stored later than the page waits, but within the store time that the settling after its timeout still counts.
    synth().addRule (Sim::programDump).delayMs = LibrarianComponent::replyTimeoutMs + 100.0;
    page->writeSelectedSlotToSynth();
    answerDialog (1); // "Overwrite 006"
    EXPECT_EQ (status(), "Writing to 006 on the synth...");
    for (int i = 0; i * MidiIOManager::timerIntervalMs < LibrarianComponent::replyTimeoutMs; ++i)
        deliver();
    EXPECT_EQ (status(), "No answer from the synth for 006 - it may not have been stored. Check the MIDI input is "
                         "\"minilogue xd KBD/KNOB\".");

    // Send to edit buffer at once: it waits the settling time, in which the late 0x23 arrives and is dropped.
    page->sendSlotToEditBuffer();
    EXPECT_EQ (status(), "Waiting for the synth's last answer to finish before sending 006...");
    settle();
    EXPECT_FALSE (processor().library.onSynth[5]);
    EXPECT_EQ (status(), "Sent 006 to synth's edit buffer (play it, then Write on the synth to keep it).");
    EXPECT_EQ (synth().count (Sim::currentProgramDump), 1);
}
