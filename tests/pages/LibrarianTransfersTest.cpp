// The librarian page moving programs to and from the simulated synthesizer: Capture Live with its naming dialog, Send
// Slot, Save Patch, Load Bank, Load All and Library -> Synth, and a whole library carried from one synthesizer to
// another.
#include "core/ProcessorFixture.h"
#include "device/MinilogueXD.h"
#include "pages/LibrarianComponent.h"
#include "support/LibraryContent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Sim = SimulatedMinilogueXD;

// Each test drives the page by hand, because the processor's periodic work is stopped. Unlike
// LibrarianSynthFixture, deliver here only runs the endpoint's timer callback. It advances neither
// a clock nor the simulated synthesizer's time, so a reply the synth has queued arrives on the
// next delivery.
class LibrarianTransfersTest : public ::testing::Test
{
protected:
    // Upper bound on the ticks that run() and the loops below spend on one job. A job that never
    // finishes makes run's ASSERT_FALSE fail instead of hanging the test.
    static constexpr int enoughTicks = 100000;

    void SetUp() override
    {
        fixture.build (true);
        // Nothing runs on the clock while a dialog's answer is pumped through the message loop: replies arrive when
        // a test delivers them, and the startup fetch waits for the test.
        fixture.processor->stopTicking();
        // The page is built only after ticking stops, so nothing it schedules can run before the
        // test says.
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
        page->setSize (1408, 620);
        page->startupFetch.cancel();
        // The folder is only named here. Tests that save files call createDirectory themselves.
        // The random suffix makes it unlikely that two test processes share one temporary folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("librarian-transfers-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    }

    void TearDown() override
    {
        // The page goes first, before its folder is removed and before the fixture it references
        // is torn down.
        page.reset();
        folder.deleteRecursively();
    }

    // One endpoint tick, which hands any reply the synth has queued to the job or page waiting at
    // the gate.
    void deliver() { fixture.processor->midi.timerCallback(); }
    juce::String status() const { return page->statusLabel.getText(); }
    // The page has an exchange open at the SysEx gate.
    // The page's exchange, or its write, which the processor carries out.
    bool asking() const
    {
        // Single writes are carried out by the processor's librarianWrites rather than by the
        // page. So an exchange counts as the page's if the gate is open for either owner.
        const auto& gate = fixture.processor->midi.gate;
        return gate.isOpenFor (page.get()) || gate.isOpenFor (&fixture.processor->librarianWrites);
    }
    PatchLibrary& library() { return fixture.processor->library; }

    void fill (int slot, const std::string& name, bool onSynth = false)
    {
        // The slot gets a distinct program named after it. onSynth defaults to false, so by
        // default the slot exists only in the librarian.
        library().setPatch (slot, LibraryContent::program (name, slot), onSynth, false);
    }

    // Closes the page's dialog with a result, as its buttons do.
    void answer (int result, const juce::String& typed = {})
    {
        ASSERT_NE (page->alertWindow, nullptr);
        // An empty typed text leaves the dialog's prefilled name untouched rather than clearing
        // it.
        if (typed.isNotEmpty())
            page->alertWindow->getTextEditor ("name")->setText (typed);
        page->alertWindow->exitModalState (result);
        // exitModalState only posts the dialog's callback. Pumping the posted messages runs it,
        // and anything it posts in turn, before the test checks the outcome.
        UiTestSupport::deliverPostedMessages();
    }

    // Both timers of a bulk job, as the message loop would run them, until the job ends.
    void run (SlotRangeJob& job)
    {
        // Each round delivers the endpoint's tick first, then the job's own timer, so a reply is
        // consumed before the job decides on its next step.
        for (int i = 0; i < enoughTicks && job.running; ++i)
        {
            deliver();
            job.timerCallback();
        }
        // Fails if enoughTicks rounds passed with the job still running.
        ASSERT_FALSE (job.running);
    }

    // Library -> Synth for bank 1, skipping empty slots, while another job holds the connection: refused, and the
    // button comes back.
    void expectWriteRefused (const juce::String& holder)
    {
        // Result 1 is "Skip them", the result that would start the writer, so the refusal comes
        // from the busy connection and not from a cancel.
        page->promptWipeThenWriteRange (0, 99);
        answer (1);
        EXPECT_FALSE (page->writer->running);
        // The holder's name is put into the message, for example "Library -> Synth" or "a
        // Librarian load".
        EXPECT_EQ (status(), "Can't start - " + holder + " is already using the SysEx connection. Try again once it "
                             "finishes.");
        EXPECT_EQ (page->libraryToSynthButton.getButtonText(), "Library -> Synth");
    }

    std::vector<juce::String> buttonTexts (juce::AlertWindow& dialog) const
    {
        std::vector<juce::String> texts;
        // Buttons come back in child order, so comparisons check both the labels and their order.
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                texts.push_back (button->getButtonText());
        return texts;
    }

    // The dialog's message, as it gives it to accessibility clients after its title.
    static juce::String messageOf (const juce::AlertWindow& dialog)
    {
        // The description is the title, ". ", then the message, so everything up to and including
        // that prefix is dropped. If the prefix is not found, JUCE's fromFirstOccurrenceOf gives
        // an empty string.
        return dialog.getDescription().fromFirstOccurrenceOf (dialog.getName() + ". ", false, false);
    }

    // The body of the last program dump the synth took, and its program number.
    int lastProgramDumpNumber() const
    {
        // Walks the synth's received SysEx from newest to oldest, taking the first message long
        // enough to carry a program number whose byte 5 marks a program dump.
        for (auto it = fixture.synth.receivedSysEx.rbegin(); it != fixture.synth.receivedSysEx.rend(); ++it)
            if (it->size() > 7 && (*it)[5] == Sim::programDump)
                return (*it)[6] | ((*it)[7] << 7);
        // -1 means no program dump was received at all.
        return -1;
    }

    // Owns the processor and the simulated synth the page talks to. It is declared before the
    // page, so it outlives it.
    ProcessorFixture fixture;
    std::unique_ptr<LibrarianComponent> page;
    juce::File folder;
};

// ---- Capture Live ---------------------------------------------------------------------------------------------------

TEST_F (LibrarianTransfersTest, CaptureNeedsARowAndAFreeConnection)
{
    // With no row selected, the capture stops before any request is sent.
    page->captureToSelectedSlot();
    EXPECT_EQ (status(), "Select a destination slot first.");
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());

    page->selectSlot (4);
    int holder = 0;
    // Any non-null owner, even a local int's address, makes the connection look held by another
    // job.
    fixture.processor->midi.sysExOwner = &holder;
    page->captureToSelectedSlot();
    EXPECT_EQ (status(), page->busyText());
    fixture.processor->midi.sysExOwner = nullptr;
    // A running offsetMapper blocks a capture on its own, with the gate free.
    fixture.processor->offsetMapper.running = true;
    page->captureToSelectedSlot();
    EXPECT_EQ (status(), page->busyText());
    fixture.processor->offsetMapper.running = false;
    // Neither refusal sent a byte or left an exchange open.
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());
    EXPECT_FALSE (asking());
}

TEST_F (LibrarianTransfersTest, CaptureFillsTheSlotWithoutModulationAndAsksForAName)
{
    // The slot starts out filled, on the synth and with an older snapshot, so the test can see the
    // capture replace all three.
    fill (4, "Old", true);
    library().lfoSnapshots[4] = LibraryContent::snapshot (9);
    library().hasLfo[4] = true;
    auto& engine = fixture.processor->lfoEngine;
    engine.setDepth (0, 100);
    engine.setTarget (0, 40); // LFO 2 drives a direct control change
    PatchData expected (fixture.synth.editBuffer);
    // The expected capture is the edit buffer with the LFO engine's baselines applied. The two
    // assertions make sure the routing really changes bytes, so a capture that kept the modulated
    // values would fail.
    ASSERT_GT (engine.applyBaselinesToPatch (expected), 0);
    ASSERT_NE (expected.bytes, fixture.synth.editBuffer);

    page->selectSlot (4);
    page->captureToSelectedSlot();
    // The capture's only message so far is the request for the current program.
    EXPECT_EQ (fixture.synth.receivedSysEx.back(), (std::vector<uint8_t> { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 }));
    EXPECT_TRUE (asking());
    // Slots are shown one-based with three digits: slot 4 is 005.
    EXPECT_EQ (status(), "Capturing the synth's live sound into 005...");

    deliver();
    EXPECT_EQ (library().slots[4].bytes, expected.bytes);
    EXPECT_TRUE (library().filled[4]);
    // A captured live sound is not a program stored on the synth, so the slot is marked off the
    // synth.
    EXPECT_FALSE (library().onSynth[4]);
    EXPECT_TRUE (library().hasLfo[4]);
    // The slot's snapshot now holds the engine's current routing. The engine's LFO index 0 is
    // stored as lfo2.
    EXPECT_EQ (library().lfoSnapshots[4].lfo2.target, 40);
    EXPECT_EQ (library().lfoSnapshots[4].lfo2.depth, 100);
    EXPECT_FALSE (asking());
    EXPECT_EQ (status(), "Captured \"Sim Prog 001\" into 005 - name it...");

    ASSERT_NE (page->alertWindow, nullptr);
    EXPECT_EQ (page->alertWindow->getName(), "Name 005");
    EXPECT_EQ (page->alertWindow->getTextEditorContents ("name"), "Sim Prog 001");
    // The naming dialog's results follow this order: 1 Save Everywhere, 2 Computer only, 3 Synth
    // only, 4 Librarian only. Cancel gives 0, as answer(0) shows below.
    EXPECT_EQ (buttonTexts (*page->alertWindow),
               (std::vector<juce::String> { "Save Everywhere", "Computer only", "Synth only", "Librarian only",
                                            "Cancel" }));

    // Cancel keeps the capture under the synth's own name and leaves the status as it was.
    answer (0);
    EXPECT_EQ (page->alertWindow, nullptr);
    EXPECT_EQ (library().slots[4].getName(), "Sim Prog 001");
    EXPECT_EQ (status(), "Captured \"Sim Prog 001\" into 005 - name it...");
}

TEST_F (LibrarianTransfersTest, ACaptureWithEveryRoutingOffStillKeepsASnapshot)
{
    page->selectSlot (0);
    page->captureToSelectedSlot();
    deliver();
    // A snapshot is kept even when no routing is active. The extras column stays blank because
    // nothing in it is active.
    EXPECT_TRUE (library().hasLfo[0]);
    EXPECT_EQ (page->cellText (0, LibrarianComponent::extrasColumn), "");
}

TEST_F (LibrarianTransfersTest, AnIncompleteCaptureFillsNothing)
{
    // The rule makes the synth's reply to the current-program request one byte short: 1023 of
    // 1024.
    fixture.synth.addRule (Sim::currentProgramRequest).sizeChange = -1;
    page->selectSlot (6);
    page->captureToSelectedSlot();
    deliver();
    EXPECT_FALSE (library().filled[6]);
    // Nothing was captured, so no naming dialog opens.
    EXPECT_EQ (page->alertWindow, nullptr);
    EXPECT_EQ (status(), "The synth's dump was incomplete (1023 of 1024 bytes) - nothing was taken.");
    EXPECT_FALSE (asking());
}

// One way of answering the naming dialog and what it must leave behind. folderKnown sets a library
// folder beforehand, and status has {folder} replaced by that folder's path.
struct SaveChoice
{
    const char* name;
    int result;
    bool folderKnown;
    bool savedToComputer;
    bool toSynth;
    const char* status; // {label}, {folder} replaced
};

class LibrarianCaptureChoice : public LibrarianTransfersTest, public ::testing::WithParamInterface<SaveChoice>
{
};

TEST_P (LibrarianCaptureChoice, PutsTheNamedProgramWhereChosen)
{
    const auto& c = GetParam();
    if (c.folderKnown)
    {
        folder.createDirectory();
        library().libraryFolder = folder.getFullPathName();
    }
    page->selectSlot (0);
    page->captureToSelectedSlot();
    deliver();
    answer (c.result, "A Much Longer Name");

    // The typed 18-character name is cut to the 12 characters a program name holds: "A Much Longer
    // Name" becomes "A Much Longe".
    EXPECT_EQ (library().slots[0].getName(), "A Much Longe");
    EXPECT_TRUE (library().filled[0]);
    EXPECT_FALSE (library().onSynth[0]);
    // Only .syx files directly in the folder are counted. When the folder was never created, none
    // are found.
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.syx");
    EXPECT_EQ (files.size(), c.savedToComputer ? 1 : 0);
    EXPECT_EQ (fixture.synth.count (Sim::programDump), c.toSynth ? 1 : 0);
    EXPECT_EQ (status(), juce::String (c.status).replace ("{folder}", folder.getFullPathName()));

    if (c.toSynth)
    {
        // The program number in the dump is the slot itself, not the one-based number shown on
        // screen.
        EXPECT_EQ (lastProgramDumpNumber(), 0); // slot 001 is program number 0
        EXPECT_TRUE (asking());
        // The synth's answer to the dump completes the write and marks the slot as on the synth.
        deliver();
        EXPECT_EQ (fixture.synth.programs[0], library().slots[0].bytes);
        EXPECT_TRUE (library().onSynth[0]);
        EXPECT_EQ (status(), "Stored on the synth: 001. No need to press WRITE on the hardware.");
    }
    // A computer save with no known folder opens a folder chooser instead of writing a file. Of
    // these cases, only ComputerOnlyWithoutFolderAsks reaches this line.
    if (! c.savedToComputer && (c.result == 1 || c.result == 2))
        EXPECT_NE (page->fileChooser, nullptr); // asks for the folder
}

// Each case's name becomes its test name. The double spaces around the dashes in the expected
// statuses are how the page joins its parts.
INSTANTIATE_TEST_SUITE_P (
    Results, LibrarianCaptureChoice,
    ::testing::Values (
        SaveChoice { "Everywhere", 1, true, true, true,
                     "Writing \"A Much Longe\" to 001 on the synth  -  saved to {folder}  -  with its own LFO "
                     "2/3/LOGIC/CROSSFADER setup" },
        SaveChoice { "ComputerOnly", 2, true, true, false,
                     "001 \"A Much Longe\"  -  saved to {folder}  -  with its own LFO 2/3/LOGIC/CROSSFADER setup  The "
                     "synth is unchanged." },
        SaveChoice { "ComputerOnlyWithoutFolderAsks", 2, false, false, false,
                     "Captured \"Sim Prog 001\" into 001 - name it..." },
        SaveChoice { "SynthOnly", 3, false, false, true,
                     "Writing \"A Much Longe\" to 001 on the synth  -  Not saved to the computer (Synth only)." },
        SaveChoice { "LibrarianOnly", 4, true, false, false,
                     "001 named \"A Much Longe\" in the librarian only - held in MEMORY. Save Library -> Disk to keep "
                     "it; closing the plugin loses it." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianTransfersTest, TheFinishingStepSaysWhatTheComputerSideDid)
{
    // finishNaming is called directly, with no capture, so its status wording can be checked for
    // each situation.
    LibrarianComponent::NamedProgram named { 7, LibraryContent::program ("Seven", 7).bytes, "Seven", true };
    fill (7, "Seven");
    page->finishNaming (named, "NOT saved to the computer: no folder chosen.");
    // The text passed in is appended after the write message as the computer side's outcome. Slot
    // 7 is written as program 7, shown as 008.
    EXPECT_EQ (status(), "Writing \"Seven\" to 008 on the synth  -  NOT saved to the computer: no folder chosen.");
    EXPECT_EQ (lastProgramDumpNumber(), 7);

    // An active routing in the slot's snapshot adds the note.
    library().lfoSnapshots[7] = LibraryContent::snapshot (5);
    library().hasLfo[7] = true;
    page->finishNaming (named, "t");
    EXPECT_EQ (status(), "Writing \"Seven\" to 008 on the synth  -  t  -  NOTE: the synth's own copy plays WITHOUT "
                         "LFO 2/3/LOGIC/CROSSFADER. Only the computer copy has those, and only this editor can play "
                         "them back.");

    // A bulk job that started meanwhile keeps the synth's memory untouched.
    int holder = 0;
    // With the connection held, the busy text replaces the write message and no further dump
    // reaches the synth.
    fixture.processor->midi.sysExOwner = &holder;
    const auto dumps = fixture.synth.count (Sim::programDump);
    page->finishNaming (named, "t");
    EXPECT_EQ (status(), page->busyText() + "  -  t");
    EXPECT_EQ (fixture.synth.count (Sim::programDump), dumps);
    fixture.processor->midi.sysExOwner = nullptr;
}

TEST_F (LibrarianTransfersTest, NamesAreCutAtACharacterBoundary)
{
    fill (2, "Two");
    const juce::String eightUmlauts = juce::String::fromUTF8 ("\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84");
    struct Case
    {
        juce::String typed;
        // A program name occupies 12 bytes at offsets 4 to 15, padded with spaces.
        std::string stored; // bytes 4 to 15
    };
    // Short and empty names are padded, and a 15-character name loses its last three. For the
    // multi-byte name, the expected bytes are exactly the UTF-8 encoding of its first six
    // characters, so no character is split at the cut.
    for (const auto& c : { Case { "Abc", "Abc         " }, Case { "", "            " },
                           Case { "Fifteen chars!!", "Fifteen char" },
                           Case { eightUmlauts, eightUmlauts.substring (0, 6).toStdString() } })
    {
        page->completeNaming (2, 4, c.typed);
        const auto& bytes = library().slots[2].bytes;
        EXPECT_EQ (std::string (bytes.begin() + 4, bytes.begin() + 16), c.stored) << c.typed;
    }
}

// A slot emptied while its naming dialog was open is not revived by a late answer.
TEST_F (LibrarianTransfersTest, ANamingDialogForAnEmptiedSlotChangesNothing)
{
    page->selectSlot (3);
    page->captureToSelectedSlot();
    deliver();
    library().emptySlot (3);
    // Result 1 is Save Everywhere, yet no dump is sent and no folder chooser opens.
    answer (1, "Late");
    EXPECT_FALSE (library().filled[3]);
    EXPECT_EQ (fixture.synth.count (Sim::programDump), 0);
    EXPECT_EQ (page->fileChooser, nullptr);

    // Asking to name the emptied slot again is refused with a status and no dialog.
    page->promptRenameThenWriteToSynth (3);
    EXPECT_EQ (status(), "Nothing was captured into 004.");
    EXPECT_EQ (page->alertWindow, nullptr);
}

// ---- single slots -------------------------------------------------------------------------------------------------

TEST_F (LibrarianTransfersTest, SendSlotPlaysTheSlotInTheEditBufferOnly)
{
    page->selectSlot (8);
    page->sendSlotToEditBuffer();
    // Slot 8 is still empty here, so nothing is sent.
    EXPECT_EQ (status(), "Select a loaded slot first.");
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());

    // The slot is filled but held off the synth, so the later check shows that sending it does not
    // mark it as stored.
    fill (8, "Eight", false);
    int holder = 0;
    fixture.processor->midi.sysExOwner = &holder;
    page->sendSlotToEditBuffer();
    EXPECT_EQ (status(), page->busyText());
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());
    fixture.processor->midi.sysExOwner = nullptr;

    // The processor's own copy of the edit buffer is noted. Sending a slot must not overwrite it,
    // though the synth's edit buffer changes.
    const auto editBuffer = fixture.processor->editBuffer.bytes;
    page->sendSlotToEditBuffer();
    // Exactly one current-program dump goes out, and the synth's edit buffer now holds the slot's
    // bytes.
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 1);
    EXPECT_EQ (fixture.synth.editBuffer, library().slots[8].bytes);
    EXPECT_EQ (status(), "Sending 009 to the synth's edit buffer...");
    deliver(); // the synth's 0x23
    EXPECT_EQ (status(), "Sent 009 to synth's edit buffer (play it, then Write on the synth to keep it).");
    // The edit buffer is not program memory, so the slot is still not on the synth.
    EXPECT_FALSE (library().onSynth[8]);
    EXPECT_EQ (fixture.processor->editBuffer.bytes, editBuffer);
    EXPECT_FALSE (asking());
}

TEST_F (LibrarianTransfersTest, SavePatchAsksThenWritesTheProgramMemoryOfTheSlot)
{
    page->writeSelectedSlotToSynth();
    EXPECT_EQ (status(), "Select a loaded slot first.");
    EXPECT_EQ (page->alertWindow, nullptr);

    fill (150, "Keeper");
    page->selectSlot (150);
    page->writeSelectedSlotToSynth();
    ASSERT_NE (page->alertWindow, nullptr);
    // Slot 150 is shown as 151, both in the title and on the confirming button.
    EXPECT_EQ (page->alertWindow->getName(), "Overwrite 151 on the synth?");
    EXPECT_TRUE (messageOf (*page->alertWindow).startsWith (
        "This will PERMANENTLY REPLACE the patch stored in slot 151 on your minilogue xd with \"Keeper\".\n\n"));
    EXPECT_EQ (buttonTexts (*page->alertWindow), (std::vector<juce::String> { "Overwrite 151", "Cancel" }));
    // Result 0 is Cancel: no dump goes out and no exchange is left open.
    answer (0);
    EXPECT_EQ (fixture.synth.count (Sim::programDump), 0);
    EXPECT_FALSE (asking());

    page->writeSelectedSlotToSynth();
    // Result 1 confirms, and the dump carries program number 150.
    answer (1);
    EXPECT_EQ (lastProgramDumpNumber(), 150);
    EXPECT_TRUE (asking());
    EXPECT_EQ (status(), "Writing to 151 on the synth...");
    deliver();
    EXPECT_EQ (fixture.synth.programs[150], library().slots[150].bytes);
    EXPECT_TRUE (library().onSynth[150]);
    EXPECT_EQ (status(), "Stored on the synth: 151. No need to press WRITE on the hardware.");
    EXPECT_FALSE (asking());
}

TEST_F (LibrarianTransfersTest, ARefusedSavePatchKeepsTheSlotOffTheSynth)
{
    fill (20, "Twenty");
    page->selectSlot (20);
    // Every program dump is answered with a data-load error.
    fixture.synth.addRule (Sim::programDump).status = Sim::dataLoadError;
    page->writeSelectedSlotToSynth();
    answer (1);
    deliver();
    EXPECT_EQ (status(), "The synth REFUSED the write to 021 - nothing was stored.");
    // A refused write does not mark the slot as on the synth.
    EXPECT_FALSE (library().onSynth[20]);
    EXPECT_FALSE (asking());
}

TEST_F (LibrarianTransfersTest, SavePatchIsRefusedWhileABulkJobRunsAndForASlotEmptiedMeanwhile)
{
    fill (20, "Twenty");
    page->selectSlot (20);
    fill (300, "Bank");
    // A one-slot load of slot 300 is enough to hold the connection while Save Patch is tried.
    ASSERT_TRUE (page->loader->start (300, 300));
    page->writeSelectedSlotToSynth();
    EXPECT_EQ (status(), page->busyText());
    EXPECT_EQ (page->alertWindow, nullptr);
    // Cancelling the load frees the connection for the second attempt.
    page->loader->cancel();

    page->writeSelectedSlotToSynth();
    // The slot is emptied while its confirmation dialog is open, so confirming writes nothing.
    library().emptySlot (20);
    answer (1);
    EXPECT_EQ (status(), "Nothing was written: 021 is empty now.");
    EXPECT_EQ (fixture.synth.count (Sim::programDump), 0);
}

// ---- bulk reads -----------------------------------------------------------------------------------------------------

TEST_F (LibrarianTransfersTest, LoadBankReadsTheBankOfTheSelection)
{
    // With no selection, no bank can be chosen, so the load never starts.
    page->loadBank();
    EXPECT_EQ (status(), "Select a slot in the bank you want first - this loads the 100 slots of whichever bank your "
                         "selection is in, overwriting them in the librarian with what is on the synth.");
    EXPECT_FALSE (page->loader->running);

    // Banks hold 100 slots each. Slot 250 is in bank 250 / 100 = 2, which is slots 200 to 299.
    page->selectSlot (250);
    page->loadBank();
    EXPECT_TRUE (page->loader->running);
    // While the load runs, its button turns into Cancel.
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Cancel");
    run (*page->loader);
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Load Bank 2 from Synth");
    EXPECT_EQ (status(), "Loaded 100 patches.");
    // Only the selected bank's slots are filled, each with the synth's bytes and marked as on the
    // synth. All other slots stay empty.
    for (int slot = 0; slot < 500; ++slot)
    {
        const bool inBank = slot >= 200 && slot <= 299;
        ASSERT_EQ (library().filled[(size_t) slot], inBank) << slot;
        if (inBank)
        {
            ASSERT_EQ (library().slots[(size_t) slot].bytes, fixture.synth.programs[(size_t) slot]) << slot;
            ASSERT_TRUE (library().onSynth[(size_t) slot]);
        }
    }
}

TEST_F (LibrarianTransfersTest, EitherLoadButtonCancelsARunningLoad)
{
    page->selectSlot (0);
    page->loadBank();
    // A few rounds run, so the load is cancelled part-way.
    for (int i = 0; i < 3; ++i)
    {
        deliver();
        page->loader->timerCallback();
    }
    // Load All, pressed while a bank load runs, cancels that load rather than starting its own.
    page->loadAll();
    EXPECT_FALSE (page->loader->running);
    EXPECT_TRUE (status().startsWith ("Cancelled after "));
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Load Bank 0 from Synth");
    EXPECT_EQ (page->loadAllButton.getButtonText(), "Load All 5 Banks");

    page->loadAll();
    EXPECT_EQ (page->loadAllButton.getButtonText(), "Cancel");
    // Likewise, Load Bank cancels a running Load All.
    page->loadBank();
    EXPECT_FALSE (page->loader->running);
    EXPECT_EQ (page->loadAllButton.getButtonText(), "Load All 5 Banks");
}

TEST_F (LibrarianTransfersTest, ARefusedLoadGivesTheButtonsTheirTextsBack)
{
    int holder = 0;
    fixture.processor->midi.sysExOwner = &holder;
    page->selectSlot (120);
    // A refused start leaves both buttons with their idle texts instead of Cancel.
    page->loadBank();
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Load Bank 1 from Synth");
    page->loadAll();
    EXPECT_EQ (page->loadAllButton.getButtonText(), "Load All 5 Banks");
    // The owner here is a bare int, none of the page's jobs, so the message names "another job".
    EXPECT_EQ (status(), "Can't start - another job is already using the SysEx connection. Try again once it "
                         "finishes.");
    fixture.processor->midi.sysExOwner = nullptr;
}

// ---- Library -> Synth -----------------------------------------------------------------------------------------------

TEST_F (LibrarianTransfersTest, LibraryToSynthOffersTheRangeThenTheEmptySlots)
{
    // Without a selection, the bank offered is the first one, 001 to 100. Results: 1 is all banks,
    // 2 is this bank, 0 is Cancel.
    page->libraryToSynth();
    ASSERT_NE (page->alertWindow, nullptr);
    EXPECT_EQ (page->alertWindow->getName(), "Write the librarian INTO the synth");
    EXPECT_EQ (buttonTexts (*page->alertWindow),
               (std::vector<juce::String> { "All 5 banks (001-500)", "This bank only (001-100)", "Cancel" }));
    answer (0);
    EXPECT_EQ (page->alertWindow, nullptr);

    // The second bank is empty.
    page->selectSlot (150);
    page->libraryToSynth();
    EXPECT_EQ (buttonTexts (*page->alertWindow)[1], "This bank only (101-200)");
    // Bank 2 of the librarian is empty, so choosing it ends with a status and no second dialog.
    answer (2);
    EXPECT_EQ (status(), "Nothing to write - the librarian has no patches in 101 to 200.");
    EXPECT_EQ (page->alertWindow, nullptr);

    for (int slot = 100; slot < 200; ++slot)
        fill (slot, "Full");
    // This goes straight to the second dialog. With every slot of the range filled, it still opens
    // and reports 0 empty slots.
    page->promptWipeThenWriteRange (100, 199);
    ASSERT_NE (page->alertWindow, nullptr);
    EXPECT_EQ (page->alertWindow->getName(), "Slots the librarian has nothing in");
    EXPECT_TRUE (messageOf (*page->alertWindow).startsWith ("101 to 200: 100 patches to write, 0 empty slots.\n\n"));
    EXPECT_EQ (buttonTexts (*page->alertWindow),
               (std::vector<juce::String> { "Skip them", "Wipe them to INIT", "Cancel" }));
    // Result 0 is Cancel, so the writer never starts and the button keeps its idle text.
    answer (0);
    EXPECT_FALSE (page->writer->running);
    EXPECT_EQ (page->libraryToSynthButton.getButtonText(), "Library -> Synth");
}

// Result 1 skips the empty slots and result 2 wipes them. wiped is how many slots are expected to
// be reset to INIT.
struct WipeCase
{
    const char* name;
    int result;
    int wiped;
};

class LibrarianWipe : public LibrarianTransfersTest, public ::testing::WithParamInterface<WipeCase>
{
};

TEST_P (LibrarianWipe, EmptySlotsAreLeftOrWipedToInit)
{
    const auto& c = GetParam();
    // The even slots of the first bank are filled, leaving 50 patches and 50 empty slots.
    for (int slot = 0; slot < 100; slot += 2)
        fill (slot, "Even " + std::to_string (slot));
    page->promptWipeThenWriteRange (0, 99);
    EXPECT_TRUE (messageOf (*page->alertWindow).startsWith ("001 to 100: 50 patches to write, 50 empty slots."));
    answer (c.result);
    EXPECT_EQ (page->libraryToSynthButton.getButtonText(), "Cancel");
    run (*page->writer);
    EXPECT_EQ (page->libraryToSynthButton.getButtonText(), "Library -> Synth");

    const auto init = PatchData::makeInit().bytes;
    for (int slot = 0; slot < 100; ++slot)
    {
        const bool filled = slot % 2 == 0;
        // Filled slots must hold the librarian's bytes. Empty slots must hold either the INIT
        // program or, when skipped, the program the simulator started with.
        const auto& expected = filled ? library().slots[(size_t) slot].bytes
                               : c.wiped > 0 ? init
                                             : Sim::makeProgram (slot);
        ASSERT_EQ (fixture.synth.programs[(size_t) slot], expected) << slot;
        // Only written slots are marked as on the synth. Wiped slots are not.
        ASSERT_EQ (library().onSynth[(size_t) slot], filled) << slot;
    }
    // Slot 100 lies outside the range and keeps its original program.
    EXPECT_EQ (fixture.synth.programs[100], Sim::makeProgram (100));
    EXPECT_EQ (status(), c.wiped > 0 ? "Wrote 50 patches to the synth, 50 slots wiped to INIT."
                                     : "Wrote 50 patches to the synth, 50 empty slots left alone.");
}

INSTANTIATE_TEST_SUITE_P (Choices, LibrarianWipe,
                          ::testing::Values (WipeCase { "Skip", 1, 0 }, WipeCase { "Wipe", 2, 50 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianTransfersTest, TheSameButtonCancelsTheWrite)
{
    for (int slot = 0; slot < 500; ++slot)
        fill (slot, "P");
    // With a write running, Library -> Synth cancels it instead of opening its dialog.
    page->startWriter (0, 499, false);
    page->libraryToSynth();
    EXPECT_EQ (status(), "CANCELLED - nothing was written to the synth.");
    EXPECT_EQ (page->libraryToSynthButton.getButtonText(), "Library -> Synth");
    // The writer keeps the gate until the synth answers the dump already in flight, so that answer
    // cannot be taken for someone else's.
    EXPECT_EQ (fixture.processor->midi.sysExOwner, page->writer.get()); // until the cancelled slot is answered
    deliver(); // the answer for the cancelled slot, ignored
    EXPECT_EQ (fixture.processor->midi.sysExOwner, nullptr);

    page->startWriter (0, 499, false);
    // Stops just after the 38th dump has gone out, while 37 slots are confirmed. The writer's
    // timer is not run at that point, so it does not move on.
    for (int i = 0; i < enoughTicks && ! (page->writer->index == 37 && page->writer->awaiting); ++i)
    {
        deliver();
        if (! (page->writer->index == 37 && page->writer->awaiting))
            page->writer->timerCallback();
    }
    page->libraryToSynth();
    EXPECT_EQ (status(), "CANCELLED after 37 slots. The synth is part-way updated: 001 to 037 were written, the rest "
                         "are untouched.");
    deliver(); // the reply for the 38th is the writer's, no longer running; the page does not take it either
    // The 38th reply arrives after the cancel and is taken by no one, so slot 37 stays off the
    // synth.
    EXPECT_FALSE (library().onSynth[37]);
    EXPECT_EQ (page->alertWindow, nullptr);
}

// The synth's late refusal of a cancelled write's last dump: a new write is refused until it comes, and the page does
// not show it as an answer to a request of its own.
TEST_F (LibrarianTransfersTest, ANewWriteWaitsForTheCancelledWritesLastAnswer)
{
    for (int slot = 0; slot < 10; ++slot)
        fill (slot, "P");
    // Only the first dump, for program 0, is refused. Its refusal is held back until releaseLate.
    auto& rule = fixture.synth.addRule (Sim::programDump);
    rule.when = [] (const Sim::Request& r) { return r.program == 0; };
    rule.times = 1;
    rule.status = Sim::dataLoadError;
    rule.late = true;
    page->startWriter (0, 9, false);
    // The writer sends program 0's dump, and the refusal is not yet delivered.
    deliver();
    page->libraryToSynth();
    const juce::String cancelled = "CANCELLED - nothing was written to the synth.";
    EXPECT_EQ (status(), cancelled);

    expectWriteRefused ("Library -> Synth");
    page->selectSlot (0);
    // A single send is refused as well while the cancelled writer still waits.
    page->sendSlotToEditBuffer(); // its acknowledgement could be taken for the cancelled slot's
    const auto busy = page->busyText();
    EXPECT_EQ (status(), "Can't start - Library -> Synth is using the SysEx connection. Try again once it finishes.");
    // Only the cancelled writer's one dump has reached the synth.
    EXPECT_EQ (fixture.synth.count (Sim::programDump), 1);
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 0);

    fixture.synth.releaseLate();
    deliver();
    // Once the late refusal is delivered, the gate is free. The status still shows the busy text,
    // because the refusal was not shown as an answer to the page.
    EXPECT_EQ (status(), busy);
    EXPECT_EQ (fixture.processor->midi.sysExOwner, nullptr);

    // The rule was used up on its one match, so this write of all ten slots succeeds.
    page->startWriter (0, 9, false);
    run (*page->writer);
    EXPECT_EQ (status(), "Wrote 10 patches to the synth.");
}

TEST_F (LibrarianTransfersTest, AWriteIsRefusedWhileALoadRunsAndTheButtonComesBack)
{
    fill (0, "Zero");
    page->selectSlot (0);
    // A running bank load holds the connection, so the write is refused in its name.
    page->loadBank();
    expectWriteRefused ("a Librarian load");
}

TEST_F (LibrarianTransfersTest, StatusRepliesDuringABulkWriteAreTheWritersOwn)
{
    for (int slot = 0; slot < 3; ++slot)
        fill (slot, "P");
    // Every dump is refused. The count shows that the writer took all three replies.
    fixture.synth.addRule (Sim::programDump).status = Sim::dataLoadError;
    page->startWriter (0, 2, false);
    run (*page->writer);
    EXPECT_EQ (status(), "Wrote 0 patches to the synth, 3 FAILED.");
}

// ---- a whole library from one synthesizer to another -------------------------------------------------------------

TEST_F (LibrarianTransfersTest, AWholeLibraryGoesFromOneSynthToAnother)
{
    // The first synthesizer holds 500 distinct programs; the second holds the init program everywhere.
    ProcessorFixture second;
    // The second processor and synthesizer are fully separate, with their own gate and ticks.
    second.build (true);
    second.processor->stopTicking();
    const auto init = PatchData::makeInit().bytes;
    // Filling the second synth with INIT makes any slot the transfer misses show up as a
    // difference.
    for (auto& program : second.synth.programs)
        program = init;
    auto secondPage = std::make_unique<LibrarianComponent> (*second.processor);

    // All 500 programs are read from the first synth and then saved as files.
    page->loadAll();
    run (*page->loader);
    ASSERT_EQ (status(), "Loaded 500 patches.");
    folder.createDirectory();
    page->saveLibraryTo (folder);
    ASSERT_EQ (status(), "Library saved to " + folder.getFullPathName());

    // The second page gets its library only from the saved files, so the comparison covers the
    // round trip through disk.
    secondPage->loadLibraryFrom (folder);
    secondPage->startWriter (0, 499, false);
    for (int i = 0; i < enoughTicks && secondPage->writer->running; ++i)
    {
        // The second processor's endpoint and the writer's timer alternate, as in run.
        second.processor->midi.timerCallback();
        secondPage->writer->timerCallback();
    }
    EXPECT_EQ (secondPage->statusLabel.getText(), "Wrote 500 patches to the synth.");

    for (int n = 0; n < Sim::programCount; ++n)
        ASSERT_EQ (second.synth.programs[(size_t) n], fixture.synth.programs[(size_t) n]) << n;
    for (int n = 0; n < Sim::programCount; ++n)
        ASSERT_EQ (fixture.synth.programs[(size_t) n], Sim::makeProgram (n)) << n; // the first is untouched
    // The second page is destroyed while the second processor it references still exists.
    secondPage.reset();
}
} // namespace
