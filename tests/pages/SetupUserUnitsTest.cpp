// The setup page's user units against the simulated synthesizer: the installed-unit list, the scan and its cancel,
// the slot read, the unit install from a file to the synth's answer and the rescan, and "Learn Unit...".
#include "core/ProcessorFixture.h"
#include "device/EditorFolder.h"
#include "pages/SetupComponent.h"
#include "pages/UserUnitTexts.h"
#include "support/CaseNameFromWhat.h"
#include "support/SimSysEx.h"
#include "support/UnitFiles.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Sim = SimulatedMinilogueXD;
using Bytes = Sim::Bytes;

// Upper bound on the endpoint-and-scanner tick pairs in runScan; a scan still running after this
// many pairs fails the assertion that follows the loop.
constexpr int enoughTicks = 4000;

// The line each empty section of the slot list shows, indented four spaces under its heading.
const juce::String noneFound = "    (none found - run a scan, or none are installed)";
// Follows a listed unit's name when neither the scan nor a remembered unit gives its parameter
// names, as with "Saw" in the listing test.
const juce::String learnHint =
    "   (parameters unknown - use \"Learn Unit...\" with this unit's .mnlgxdunit to fill them in)";
// The status an install shows when its unit passes every shape check but the scanner still owns
// the SysEx connection.
const juce::String busyConnection = "Can't install - Scan User Slots is using the SysEx connection. Try again in a moment.";

// Three parameters that all pass the install checks; the byte-exact test finds them as header
// records, with -100 stored as the signed byte 0x9C and 100 as 0x64.
const juce::String waveParams = R"([ ["Drive", -100, 100, "%"], ["Mix", 0, 100, "%"], ["Mode", 0, 10, ""] ])";
// Zero developer and program ids are accepted, while a non-zero dev_id is refused (the DeveloperId
// case); api and version reach the first header bytes.
const juce::String waveExtra = R"(, "api": "1.2-3", "version": "1.2", "dev_id": 0, "prg_id": 0)";

// Builds the setup page on a processor with no clock running, so every reply and job tick happens
// only when a test calls for it.
class SetupUnits : public ::testing::Test
{
protected:
    // The order matters: leftover files go first, the processor is built and stopped, learned
    // units are cleared, and only then is the page built, so it starts from an empty list and
    // status.
    void SetUp() override
    {
        // Tests may share one process: start without the files of an earlier one.
        EditorFolder::documents().deleteRecursively();
        // Under the process's own home: test processes run side by side.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("unit-files");
        // Each test gets a fresh, empty folder for the unit files it writes.
        folder.deleteRecursively();
        folder.createDirectory();
        fixture.build (true);
        // Replies reach the jobs only when a test delivers them, also while a dialog's answer is pumped through.
        processor().stopTicking();
        // Learned units from an earlier test would otherwise appear in this test's list and in
        // paramNamesFor.
        processor().userUnitManager.getUnitsDir().deleteRecursively();
        processor().userUnitManager.paramNames.clear();
        processor().userUnitManager.params.clear();
        // Built after the clearing above, so the page's first list shows no units.
        page = std::make_unique<SetupComponent> (processor());
        // The global read the page asks for at construction is answered now: until then the page's other exchanges
        // would wait for it. Then nothing runs on the clock while a dialog's answer is pumped through the message
        // loop: its text would take the status line these tests read.
        processor().midi.timerCallback();
        // With its timer stopped, no later write of the global data posts a status text while a
        // dialog's answer is pumped through the message loop.
        processor().globalWriter.stopTimer();
        // The read's own "Reading ..." text reaches the page now, not in the middle of a test; tests start from an
        // empty status line.
        UiTestSupport::deliverPostedMessages();
        // Clears whatever the construction-time read left, so each test reads only the texts it
        // causes.
        page->statusLabel.setText ({}, juce::dontSendNotification);
    }

    void TearDown() override
    {
        // The page goes first, which drops its callbacks from the jobs (see the last test) before
        // the folder is removed.
        page.reset();
        folder.deleteRecursively();
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }
    // The scanner, the manager and both texts belong to the processor and the page; these helpers
    // only shorten the tests.
    UserSlotScanner& scanner() { return processor().userSlotScanner; }
    UserUnitManager& manager() { return processor().userUnitManager; }
    juce::String status() const { return page->statusLabel.getText(); }
    juce::String list() const { return page->userSlotList.getText(); }

    // Replies arrive on the endpoint's tick; the jobs count their own ticks.
    void runScan()
    {
        // Each pass delivers the synth's replies and then lets the scanner take one tick, stopping
        // as soon as the scanner reports it is no longer running.
        for (int i = 0; i < enoughTicks && scanner().running; ++i)
        {
            processor().midi.timerCallback();
            scanner().timerCallback();
        }
        // A failing ASSERT here returns from this helper only; the calling test goes on to its own
        // checks.
        ASSERT_FALSE (scanner().running);
    }

    // One endpoint tick: whatever the simulated synth has answered so far reaches the jobs and the
    // page.
    void deliver() { processor().midi.timerCallback(); }

    // Writes a unit file into the test folder with a manifest for the given module, name,
    // parameters and extra fields, and a payload of payloadSize bytes, each 0xA5.
    juce::File unitFile (const juce::String& fileName, const juce::String& module, const juce::String& name,
                         const juce::String& params = "[]", const juce::String& extra = {}, size_t payloadSize = 64)
    {
        return UnitFiles::write (folder.getChildFile (fileName), UnitFiles::manifest (module, name, params, extra),
                                 UnitFiles::bytesBlock (payloadSize, 0xA5));
    }

    // The oscillator unit most install tests use; its name is remembered under module 4 as "wave",
    // and its file under the units folder is "4-Wave.json".
    juce::File wave (size_t payloadSize = 64)
    {
        return unitFile ("wave.mnlgxdunit", "osc", "Wave", waveParams, waveExtra, payloadSize);
    }

    // The user presses the dialog's button with this result.
    void answerDialog (int result)
    {
        // Closing the dialog only posts its result; delivering the posted messages runs the page's
        // handler, which must leave no dialog behind.
        ASSERT_NE (page->unitDialog, nullptr);
        page->unitDialog->exitModalState (result);
        UiTestSupport::deliverPostedMessages();
        EXPECT_EQ (page->unitDialog, nullptr);
    }

    juce::ComboBox& dialogBox (const juce::String& name)
    {
        // Dialog combo boxes are looked up by the names the page gives them, such as "type" and
        // "slot".
        auto* box = page->unitDialog->getComboBoxComponent (name);
        EXPECT_NE (box, nullptr) << name;
        return *box;
    }

    // Collects the visible item texts in order, for comparing a whole list at once.
    static juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }

    // Sets the choice without a notification and then calls the handler directly, so the page
    // reacts at once, with no message loop in between.
    static void chooseId (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::dontSendNotification);
        box.onChange();
    }

    // The last body of that function the synthesizer received.
    Bytes lastSent (int function) const
    {
        const auto& all = fixture.synth.receivedSysEx;
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->size() > 5 && (*it)[5] == function)
                return *it;
        // Returns an empty body after recording a failure, so a missing message fails the
        // comparison that follows too.
        ADD_FAILURE() << "nothing sent with function " << function;
        return {};
    }

    // Holds the processor and the simulated synthesizer whose receivedSysEx lastSent searches.
    ProcessorFixture fixture;
    std::unique_ptr<SetupComponent> page;
    juce::File folder;
};

// ---- the list ------------------------------------------------------------------------------------------------------

TEST_F (SetupUnits, WithoutAScanEverySectionSaysNoneFound)
{
    // The four sections appear in this order, each followed by a blank line, even when nothing has
    // been scanned.
    EXPECT_EQ (list(), "OSCILLATORS:\n" + noneFound + "\n\nMOD FX:\n" + noneFound + "\n\nDELAY FX:\n" + noneFound
                           + "\n\nREVERB FX:\n" + noneFound + "\n");
}

// Keys in names are module types (4 oscillators, 1 mod FX, 3 reverb) and slot indexes are
// zero-based, so index 8 is listed as 9. Parameter names from the scan win over remembered ones,
// which are looked up by module and lowercased unit name.
TEST_F (SetupUnits, ListsSlotsWithTheParameterNamesTheScanOrALearnedUnitGives)
{
    auto& names = scanner().names;
    names[4] = { { 0, "Wave" }, { 8, "Saw" }, { 9, "Learned" } };
    names[1] = { { 15, "Chorus" } };
    names[3] = { { 2, "Hall" } };
    scanner().params[4][0] = { { "Shape", 0, 100, "%" }, { "Drive", 0, 100, "" } };
    // Remembered names for a scanned unit with parameters are not used; for one without they are.
    manager().paramNames[{ 4, "wave" }] = { "Old" };
    manager().paramNames[{ 4, "learned" }] = { "Tone", "Depth" };
    page->refreshUserSlotList();

    EXPECT_EQ (list(), "OSCILLATORS:\n"
                       "     1  Wave   (Shape, Drive)\n"
                       "     9  Saw"
                           + learnHint
                           + "\n"
                             "    10  Learned   (Tone, Depth)\n"
                             "\n"
                             "MOD FX:\n"
                             "    16  Chorus\n"
                             "\n"
                             "DELAY FX:\n"
                           + noneFound
                           + "\n\n"
                             "REVERB FX:\n"
                             "     3  Hall\n");
}

// ---- the scan ------------------------------------------------------------------------------------------------------

TEST_F (SetupUnits, ScanFindsTheUnitsAndPutsTheButtonBack)
{
    // Index 1 is the second oscillator slot, so the list shows it as slot 2.
    fixture.synth.putUnit (Sim::oscillator, 1, "Saw", { { "Bright", 0, 100, 0 } });
    fixture.synth.putUnit (Sim::modFx, 0, "Chorus");
    // Starting a scan clears the manager's earlier result text.
    manager().lastMessage = "old result";

    // The first click starts the scan and turns the button into a cancel button until the scan
    // ends.
    page->scanButton.onClick();
    EXPECT_EQ (page->scanButton.getButtonText(), "Cancel");
    EXPECT_TRUE (manager().lastMessage.isEmpty());
    EXPECT_TRUE (status().startsWith ("Scanning user slots - module type 1, slot 1/16")) << status();

    // Ticks the scan to its end: "Found 2" counts one oscillator and one mod FX.
    runScan();
    EXPECT_EQ (page->scanButton.getButtonText(), "Scan User Slots");
    EXPECT_TRUE (status().startsWith ("Found 2 user slots -> ")) << status();
    EXPECT_TRUE (list().startsWith ("OSCILLATORS:\n     2  Saw   (Bright)\n\nMOD FX:\n     1  Chorus\n\n")) << list();
}

// A page built while the scan runs shows the start label, yet its click still cancels the running
// scan, releases the connection and puts back the label.
TEST_F (SetupUnits, SecondClickCancelsEvenOnAPageBuiltDuringTheScan)
{
    page->scanButton.onClick();
    // One reply is delivered so the scan is under way when the first page is destroyed.
    processor().midi.timerCallback();
    page.reset();
    page = std::make_unique<SetupComponent> (processor());
    EXPECT_EQ (page->scanButton.getButtonText(), "Scan User Slots");

    page->scanButton.onClick();
    EXPECT_FALSE (scanner().running);
    EXPECT_EQ (processor().midi.sysExOwner, nullptr);
    EXPECT_EQ (status(), "User slot scan cancelled.");
    EXPECT_EQ (page->scanButton.getButtonText(), "Scan User Slots");
}

TEST_F (SetupUnits, RefusedScanSaysWhyAndPutsTheButtonBack)
{
    // Any non-null owner blocks the scan; the address of a local int stands for another job
    // holding the connection.
    int other = 0;
    processor().midi.sysExOwner = &other;
    page->scanButton.onClick();
    EXPECT_EQ (status(), "Can't start - another job is already using the SysEx connection. Try again once it "
                         "finishes.");
    EXPECT_EQ (page->scanButton.getButtonText(), "Scan User Slots");
    // The refused scan sends no message with function 0x19 at all.
    EXPECT_EQ (fixture.synth.count (0x19), 0);
    // Released again so teardown and the page do not see a foreign owner.
    processor().midi.sysExOwner = nullptr;
}

// ---- the slot read -------------------------------------------------------------------------------------------------

struct ReadCase
{
    // Names the generated test through CaseNameFromWhat; moduleIndex is the page's module choice
    // and slotId its one-based slot.
    const char* what;
    int moduleIndex;
    int slotId;
    int channel;
    // The whole expected request: byte 1 carries the MIDI channel (0x30 plus channel), byte 6 the
    // module type and byte 7 the zero-based slot.
    Bytes body;
    const char* text;
};

class SetupSlotRead : public SetupUnits, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (SetupSlotRead, SendsTheRequestAndWaitsForTheReply)
{
    const auto& c = GetParam();
    // The channel set here shows up in byte 1 of the request; the synth is told to answer on any
    // channel so the case does not depend on it.
    processor().midi.midiChannel = c.channel;
    fixture.synth.acceptAnyChannel = true;
    page->readSlot (c.moduleIndex, c.slotId);

    EXPECT_EQ (lastSent (0x1A), c.body);
    EXPECT_EQ (status(), juce::String (c.text));
    // Starting a read puts the manager in its reading state with a fresh tick count, makes it the
    // connection's owner and starts its timer for the reply.
    EXPECT_EQ (manager().mode, UserUnitManager::reading);
    EXPECT_EQ (manager().moduleType, c.body[6]);
    EXPECT_EQ (manager().slot, c.body[7]);
    EXPECT_EQ (manager().ticks, 0);
    EXPECT_EQ (processor().midi.sysExOwner, &manager());
    EXPECT_TRUE (manager().isTimerRunning());
}

// Page index 0 maps to type 4, 1 to 1, 2 to 2, and 3 or anything past the list to 3. Slots past a
// module's count are capped: Mod FX 17 becomes 16, Delay FX 12 becomes 8.
INSTANTIATE_TEST_SUITE_P (
    Table, SetupSlotRead,
    ::testing::Values (
        ReadCase { "FirstOscillator", 0, 1, 0, { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 4, 0 },
                   "Reading Oscillator slot 1 from the synth..." },
        ReadCase { "LastOscillator", 0, 16, 0, { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 4, 15 },
                   "Reading Oscillator slot 16 from the synth..." },
        ReadCase { "ModFxPastItsSlotsIsCapped", 1, 17, 0, { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 1, 15 },
                   "Reading Mod FX slot 16 from the synth..." },
        ReadCase { "DelayTwelveAsksForItsLast", 2, 12, 0, { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 2, 7 },
                   "Reading Delay FX slot 8 from the synth..." },
        ReadCase { "ReverbOnChannelSixteen", 3, 3, 15, { 0x42, 0x3F, 0x00, 0x01, 0x51, 0x1A, 3, 2 },
                   "Reading Reverb FX slot 3 from the synth..." },
        ReadCase { "ItemPastTheListIsReverb", 9, 1, 0, { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 3, 0 },
                   "Reading Reverb FX slot 1 from the synth..." }),
    CaseNameFromWhat());

// Slot 5 holds nothing in the simulated synth, so one delivered reply ends the read.
TEST_F (SetupUnits, ReadOfAnEmptySlotEndsWithTheManagersText)
{
    page->readSlot (0, 5);
    deliver();  // the empty slot's answer carries no data
    // After that reply the manager is idle again and the connection is free for other jobs.
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
    EXPECT_EQ (processor().midi.sysExOwner, nullptr);
    EXPECT_TRUE (status().startsWith ("Got the slot data")) << status();
}

// A read refused for a foreign owner leaves that owner in place and sends no 0x1A message.
TEST_F (SetupUnits, ReadIsRefusedWhileTheConnectionIsTakenAndIgnoredWhileBusy)
{
    int other = 0;
    processor().midi.sysExOwner = &other;
    page->readSlot (0, 1);
    deliver();
    EXPECT_EQ (status(), "Can't read - another job is using the SysEx connection. Try again in a moment.");
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
    EXPECT_EQ (processor().midi.sysExOwner, &other);
    EXPECT_EQ (fixture.synth.count (0x1A), 0);

    processor().midi.sysExOwner = nullptr;
    // Cleared so the silent refusals below can be seen to leave the status empty.
    page->statusLabel.setText ({}, juce::dontSendNotification);
    // While an install runs, both a direct read and the button are ignored without a dialog or a
    // word.
    manager().mode = UserUnitManager::installing;
    page->readSlot (0, 1);
    page->readSlotButton.onClick();
    EXPECT_EQ (page->unitDialog, nullptr);
    EXPECT_TRUE (status().isEmpty());
    // Put back so the teardown starts from an idle manager.
    manager().mode = UserUnitManager::idle;
}

// Type ids 1 to 4 follow the list's order, and slot ids are one-based. Going to Delay FX drops the
// slot list to 8 and moves a choice of 12 to the last slot; back on Oscillator the 8 stays chosen.
TEST_F (SetupUnits, ReadDialogOffersTheModulesSlotsAndReadsTheChosenOne)
{
    page->readSlotButton.onClick();
    ASSERT_NE (page->unitDialog, nullptr);
    EXPECT_EQ (page->unitDialog->getName(), "Read a user slot");
    auto& type = dialogBox ("type");
    auto& slot = dialogBox ("slot");
    EXPECT_EQ (itemsOf (type), (juce::StringArray { "Oscillator", "Mod FX", "Delay FX", "Reverb FX" }));
    EXPECT_EQ (type.getSelectedId(), 1);
    EXPECT_EQ (slot.getNumItems(), 16);
    EXPECT_EQ (slot.getSelectedId(), 1);

    slot.setSelectedId (12, juce::dontSendNotification);
    chooseId (type, 3);  // Delay FX: eight slots, and "12" falls back to the last
    EXPECT_EQ (slot.getNumItems(), 8);
    EXPECT_EQ (slot.getItemText (7), "8");
    EXPECT_EQ (slot.getSelectedId(), 8);
    chooseId (type, 1);
    EXPECT_EQ (slot.getNumItems(), 16);
    EXPECT_EQ (slot.getSelectedId(), 8);
    chooseId (type, 4);
    slot.setSelectedId (2, juce::dontSendNotification);

    // Reverb FX slot 2 goes out as type 3, zero-based slot 1.
    answerDialog (1);
    EXPECT_EQ (lastSent (0x1A), (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x1A, 3, 1 }));
    EXPECT_EQ (manager().mode, UserUnitManager::reading);
}

// A result of 0 sends no 0x1A message, and the manager stays idle.
TEST_F (SetupUnits, CancelledReadDialogSendsNothing)
{
    page->readSlotButton.onClick();
    answerDialog (0);
    deliver();
    EXPECT_EQ (fixture.synth.count (0x1A), 0);
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
}

// Both clicks happen before any message is delivered, so the first dialog's posted answer comes in
// after it is replaced and must neither send nor close the new one.
TEST_F (SetupUnits, AReplacedDialogsLateAnswerLeavesTheNewOneAlone)
{
    page->readSlotButton.onClick();
    page->readSlotButton.onClick();  // the first dialog is deleted with its pending answer
    UiTestSupport::deliverPostedMessages();
    ASSERT_NE (page->unitDialog, nullptr);
    EXPECT_EQ (fixture.synth.count (0x1A), 0);
    answerDialog (1);
    EXPECT_EQ (fixture.synth.count (0x1A), 1);
}

// ---- the install ---------------------------------------------------------------------------------------------------

TEST_F (SetupUnits, InstallEndsInstalledAndTheRescanListsTheUnit)
{
    // Choosing a file reads it and remembers its parameter names under module 4, writing
    // "4-Wave.json" before any question is answered.
    page->unitFileChosen (wave());
    ASSERT_TRUE (page->pendingUnit.ok);
    // Remembered at once, whether or not it is installed.
    EXPECT_EQ (manager().paramNamesFor (4, "wave"), (juce::StringArray { "Drive", "Mix", "Mode" }));
    EXPECT_TRUE (manager().getUnitsDir().getChildFile ("4-Wave.json").existsAsFile());

    ASSERT_NE (page->unitDialog, nullptr);
    EXPECT_EQ (page->unitDialog->getName(), "Install \"Wave\"");
    // The question's text is built from the pending unit alone, so it is checked without the
    // dialog.
    EXPECT_EQ (UserUnitTexts::installQuestion (page->pendingUnit),
               "Oscillator, version 1.2, 64 bytes.\n\nParameters:\n  Drive  [-100, 100, %]\n  Mix  [0, 100, %]\n  "
               "Mode  [0, 10, ]\n\nChoose the slot. Whatever is in it now is REPLACED.");
    // Slot id 3 is the third slot, which the simulated synth stores at zero-based index 2.
    chooseId (dialogBox ("slot"), 3);
    answerDialog (1);

    // A 64-byte payload gives a 1407-byte message; the 4096-byte test gives 6015.
    EXPECT_EQ (status(), "Sending \"Wave\" to Oscillator slot 3 (1407 bytes). Keep the synth untouched until it answers...");
    EXPECT_EQ (lastSent (0x4A).size(), 1407u);
    EXPECT_EQ (manager().mode, UserUnitManager::installing);
    EXPECT_EQ (manager().loadedName, "Wave");
    EXPECT_EQ (manager().loadedPayload, Bytes (64, 0xA5));
    EXPECT_EQ (processor().midi.sysExOwner, &manager());

    // The accepted answer leads straight into a rescan, whose status follows the install text in
    // brackets.
    deliver();  // the synth's answer
    const juce::String installed = "INSTALLED \"Wave\" into Oscillator slot 3 - the synth accepted it.";
    EXPECT_EQ (manager().lastMessage, installed);
    EXPECT_EQ (Sim::unitName (fixture.synth.userSlot (Sim::oscillator, 2)), "Wave");
    EXPECT_TRUE (scanner().running);
    EXPECT_EQ (page->scanButton.getButtonText(), "Cancel");
    EXPECT_TRUE (status().startsWith (installed + "   [Scanning user slots")) << status();

    runScan();
    // Once the rescan ends, its bracketed progress is replaced by the closing text.
    EXPECT_EQ (status(), installed + "   User slots rescanned.");
    EXPECT_EQ (page->scanButton.getButtonText(), "Scan User Slots");
    EXPECT_TRUE (list().startsWith ("OSCILLATORS:\n     3  Wave   (Drive, Mix, Mode)\n\n")) << list();
}

TEST_F (SetupUnits, FourKilobytePayloadGoesOutByteExact)
{
    // Channel 15 puts 0x3F in byte 1; the synth accepts any channel.
    processor().midi.midiChannel = 15;
    fixture.synth.acceptAnyChannel = true;
    page->unitFileChosen (wave (4096));
    answerDialog (1);
    EXPECT_TRUE (status().contains ("(6015 bytes)")) << status();

    const auto body = lastSent (0x4A);
    ASSERT_EQ (body.size(), 6015u);
    EXPECT_EQ (Bytes (body.begin(), body.begin() + 8), (Bytes { 0x42, 0x3F, 0x00, 0x01, 0x51, 0x4A, 4, 0 }));
    // The 6007 bytes after the eight-byte prefix unpack to 5256: a 4-byte lead, a 1024-byte
    // header, the 4096-byte payload and 132 zero bytes.
    const auto data = SimSysEx::unpack (Bytes (body.begin() + 8, body.end()));
    ASSERT_EQ (data.size(), 5256u);
    // Read little-endian, 0x84 0x14 is 0x1484, 5252, the 1024 + 4096 + 132 bytes that follow the
    // lead.
    EXPECT_EQ (Bytes (data.begin(), data.begin() + 4), (Bytes { 0x84, 0x14, 0x00, 0x00 }));

    const auto header = Bytes (data.begin() + 4, data.begin() + 4 + 1024);
    EXPECT_EQ (Bytes (header.begin(), header.begin() + 18),
               (Bytes { 4, 2, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0 }));  // API 1.2-3, version 1.2
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) header.data() + 18, 4), "Wave");
    // Byte 32 holds the parameter count, three for this unit.
    EXPECT_EQ (header[32], 3);
    // Each parameter record is 16 bytes from offset 36 and starts with its minimum and maximum as
    // signed bytes, so -100 is 0x9C.
    const Bytes records[] = { { 0x9C, 0x64, 1 }, { 0x00, 0x64, 0 }, { 0x00, 0x0A, 2 } };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (Bytes (header.begin() + 36 + 16 * (long) i, header.begin() + 39 + 16 * (long) i), records[i]) << i;
    // The header's last four bytes read little-endian as 0x1000, the payload's 4096 bytes.
    EXPECT_EQ (Bytes (header.begin() + 1020, header.end()), (Bytes { 0x00, 0x10, 0x00, 0x00 }));
    EXPECT_EQ (Bytes (data.begin() + 1028, data.begin() + 1028 + 4096), Bytes (4096, 0xA5));
    EXPECT_EQ (Bytes (data.begin() + 1028 + 4096, data.end()), Bytes (132, 0));

    deliver();
    EXPECT_EQ (manager().lastMessage, "INSTALLED \"Wave\" into Oscillator slot 1 - the synth accepted it.");
}

TEST_F (SetupUnits, InstallDialogListsTheModulesSlotsWithTheScannedNames)
{
    // Scanned names are shown as "slot - name" in the dialog; unnamed slots read "(empty /
    // unknown)".
    scanner().names[4] = { { 1, "Saw" }, { 15, "Last" } };
    page->unitFileChosen (wave());
    const auto items = itemsOf (dialogBox ("slot"));
    ASSERT_EQ (items.size(), 16);
    EXPECT_EQ (items[0], "1 - (empty / unknown)");
    EXPECT_EQ (items[1], "2 - Saw");
    EXPECT_EQ (items[15], "16 - Last");
    answerDialog (0);

    page->unitFileChosen (unitFile ("chorus.mnlgxdunit", "modfx", "Chorus"));
    EXPECT_EQ (dialogBox ("slot").getNumItems(), 16);
    answerDialog (0);
    // A Delay FX file offers its eight slots, and its question already warns that Install will
    // refuse it.
    page->unitFileChosen (unitFile ("delay.mnlgxdunit", "delfx", "Echo"));
    EXPECT_EQ (dialogBox ("slot").getNumItems(), 8);
    EXPECT_TRUE (UserUnitTexts::installQuestion (page->pendingUnit).endsWith ("so Install will refuse it."));
    answerDialog (0);
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
}

TEST_F (SetupUnits, ModFxGoesToTheChosenLastSlot)
{
    // Slot id 16 is zero-based index 15 in the simulated synth.
    page->unitFileChosen (unitFile ("chorus.mnlgxdunit", "modfx", "Chorus"));
    chooseId (dialogBox ("slot"), 16);
    answerDialog (1);
    deliver();
    EXPECT_EQ (manager().lastMessage, "INSTALLED \"Chorus\" into Mod FX slot 16 - the synth accepted it.");
    EXPECT_EQ (Sim::unitName (fixture.synth.userSlot (Sim::modFx, 15)), "Chorus");
}

TEST_F (SetupUnits, SynthRefusalIsShownAndStartsNoScan)
{
    // The simulated synth answers the unit's data message with a slot error.
    fixture.synth.addRule (Sim::userSlotData).status = Sim::slotError;
    page->unitFileChosen (wave());
    answerDialog (1);
    deliver();
    // A refused install ends with the synth's reason, starts no rescan and frees the connection.
    EXPECT_EQ (status(), "REFUSED \"Wave\" for Oscillator slot 1: slot error.");
    EXPECT_FALSE (scanner().running);
    EXPECT_EQ (processor().midi.sysExOwner, nullptr);
}

TEST_F (SetupUnits, UnreadableFileSaysWhyAndAsksNothing)
{
    // A file that exists but is not a zip archive is named as invalid and opens no dialog.
    const auto bad = folder.getChildFile ("bad.mnlgxdunit");
    bad.replaceWithText ("not a zip");
    page->unitFileChosen (bad);
    EXPECT_EQ (status(), "That file is not a valid unit file (it is not a zip archive).");
    EXPECT_EQ (page->unitDialog, nullptr);
    EXPECT_FALSE (page->pendingUnit.ok);

    // Missing files and folders are passed over without a word.
    page->statusLabel.setText ({}, juce::dontSendNotification);
    // A missing file, a folder and the default File are skipped silently.
    page->unitFileChosen (folder.getChildFile ("gone.mnlgxdunit"));
    page->unitFileChosen (folder);
    page->unitFileChosen (juce::File());
    EXPECT_TRUE (status().isEmpty());
    EXPECT_EQ (page->unitDialog, nullptr);
}

struct RefuseCase
{
    // The module, parameter list and extra manifest fields of a unit that reaches the dialog but
    // is refused on install; reason is the text after "This unit was NOT sent. ".
    const char* what;
    const char* module;
    const char* params;
    const char* extra;
    const char* reason;
};

class SetupInstallRefusal : public SetupUnits, public ::testing::WithParamInterface<RefuseCase>
{
};

// Refused before the connection is looked at: the same while a scan holds it.
TEST_P (SetupInstallRefusal, SendsNothingAndLeavesTheConnection)
{
    const auto& c = GetParam();
    // Each such unit still opens the install dialog, and its question ends with the warning.
    page->unitFileChosen (unitFile ("unit.mnlgxdunit", c.module, "Unit", c.params, c.extra));
    EXPECT_TRUE (UserUnitTexts::installQuestion (page->pendingUnit).endsWith (
        "\n\nThis unit's layout has not been checked against Korg Sound Librarian yet, so Install will refuse it."));
    // Started after the dialog is up, so the scanner owns the connection when the answer arrives.
    page->scanButton.onClick();
    manager().lastMessage = "earlier";

    answerDialog (1);
    // The shape refusal comes first, so its reason appears instead of the busy-connection text,
    // and the manager's earlier message is cleared.
    EXPECT_EQ (status(), juce::String ("This unit was NOT sent. ") + c.reason);
    EXPECT_TRUE (manager().lastMessage.isEmpty());
    EXPECT_EQ (fixture.synth.count (0x4A), 0);
    EXPECT_EQ (processor().midi.sysExOwner, &scanner());
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
}

INSTANTIATE_TEST_SUITE_P (
    Table, SetupInstallRefusal,
    ::testing::Values (
        RefuseCase { "Delay", "delfx", "[]", "",
                     "Delay and reverb units have not been checked against Korg Sound Librarian yet, so they are "
                     "refused. Oscillators and mod FX are supported." },
        RefuseCase { "DeveloperId", "modfx", "[]", ", \"dev_id\": 4",
                     "It declares a developer/program id, and where those go in the synth's message is not known yet." },
        RefuseCase { "SevenParameters", "osc",
                     R"([ ["a",0,1,""],["b",0,1,""],["c",0,1,""],["d",0,1,""],["e",0,1,""],["f",0,1,""],["g",0,1,""] ])", "",
                     "It declares 7 parameters; only 1 to 6 have been checked." },
        RefuseCase { "UncheckedRange", "osc", R"([ ["Level", -12, 12, "dB"] ])", "",
                     "One of its parameters uses a range or unit that has not been checked against Korg Sound "
                     "Librarian's own message for the same unit." }),
    CaseNameFromWhat());

// The wave unit passes every shape check, so the connection check is reached, and the scan holding
// it stops the install.
TEST_F (SetupUnits, AcceptedShapeWaitsForTheConnectionTheScanHolds)
{
    page->unitFileChosen (wave());
    page->scanButton.onClick();
    answerDialog (1);
    EXPECT_EQ (status(), busyConnection);
    EXPECT_EQ (manager().mode, UserUnitManager::idle);
    EXPECT_EQ (processor().midi.sysExOwner, &scanner());
}

TEST_F (SetupUnits, InstallResultChecksInTheirOrder)
{
    // A result of 0 is a cancel and comes before every other check, leaving the status untouched.
    page->askInstallSlot (0, 0);  // cancelled: nothing at all
    EXPECT_TRUE (status().isEmpty());

    // Without a chosen file, the next check fails even for a valid slot.
    page->askInstallSlot (1, 0);  // nothing read yet
    EXPECT_EQ (status(), "That unit file could not be read.");

    page->unitFileChosen (wave());
    // Answering with cancel still leaves the pending unit loaded, so the busy check below is
    // reached.
    answerDialog (0);
    manager().mode = UserUnitManager::reading;
    manager().lastMessage = "earlier";
    page->askInstallSlot (1, 0);
    EXPECT_EQ (status(), "Busy - wait for the current operation to finish.");
    EXPECT_TRUE (manager().lastMessage.isEmpty());
    manager().mode = UserUnitManager::idle;

    // Slots are zero-based here: an oscillator has 0 to 15, so -1 and 16 are both outside.
    for (const int slot : { -1, 16 })
    {
        page->askInstallSlot (1, slot);
        EXPECT_EQ (status(), "That slot does not exist for this module type.") << slot;
    }
    EXPECT_EQ (fixture.synth.count (0x4A), 0);
    EXPECT_EQ (processor().midi.sysExOwner, nullptr);
}

TEST_F (SetupUnits, ButtonsIgnoreClicksWhileAReadOrInstallRuns)
{
    // While an install runs, none of the three buttons opens a file chooser or a dialog.
    manager().mode = UserUnitManager::installing;
    page->installButton.onClick();
    page->learnButton.onClick();
    page->readSlotButton.onClick();
    EXPECT_EQ (page->fileChooser, nullptr);
    EXPECT_EQ (page->unitDialog, nullptr);
    manager().mode = UserUnitManager::idle;
}

// ---- learn ---------------------------------------------------------------------------------------------------------

TEST_F (SetupUnits, LearnedNamesFillTheListAndTheOthersAreNamed)
{
    // Index 4 is oscillator slot 5; before learning, it shows the hint.
    scanner().names[4] = { { 4, "Alpha" } };
    page->refreshUserSlotList();
    EXPECT_TRUE (list().contains ("     5  Alpha" + learnHint));

    const auto alpha = unitFile ("alpha.mnlgxdunit", "osc", "Alpha", R"([ ["Tone", 0, 100, "%"] ])");
    const auto beta = unitFile ("beta.mnlgxdunit", "modfx", "Beta");
    const auto bad = folder.getChildFile ("bad.mnlgxdunit");
    bad.replaceWithText ("nope");

    // Learning remembers names for each readable file without sending anything or setting a
    // pending unit, and refreshes the list at once.
    page->learnUnitFiles ({ alpha, beta });
    EXPECT_EQ (status(), "Parameter names learned for Alpha, Beta. Nothing was sent to the synth.");
    EXPECT_TRUE (list().contains ("     5  Alpha   (Tone)\n")) << list();
    EXPECT_EQ (page->pendingUnit.ok, false);
    EXPECT_TRUE (manager().getUnitsDir().getChildFile ("1-Beta.json").existsAsFile());

    // Unreadable files are named after the learned ones; the folder and the missing file are
    // skipped without a word.
    page->learnUnitFiles ({ alpha, bad, folder, folder.getChildFile ("gone.mnlgxdunit") });
    EXPECT_EQ (status(), "Parameter names learned for Alpha. Nothing was sent to the synth.  Could not read: "
                         "bad.mnlgxdunit.");
    page->learnUnitFiles ({ bad });
    EXPECT_EQ (status(), "Could not read: bad.mnlgxdunit.");

    page->statusLabel.setText ("kept", juce::dontSendNotification);
    // When every entry is skipped, the status keeps whatever it showed before.
    page->learnUnitFiles ({ folder, folder.getChildFile ("gone.mnlgxdunit"), juce::File() });
    EXPECT_EQ (status(), "kept");
    EXPECT_EQ (fixture.synth.count (Sim::userSlotData), 0);
}

TEST_F (SetupUnits, DestroyedPageLeavesTheJobsWithoutCallbacks)
{
    // Destroying the page clears every callback it gave the scanner and the manager, so a job
    // finishing later calls into nothing.
    page.reset();
    EXPECT_TRUE (scanner().onStatus == nullptr);
    EXPECT_TRUE (scanner().onFinished == nullptr);
    EXPECT_TRUE (manager().onStatus == nullptr);
    EXPECT_TRUE (manager().onUnitsChanged == nullptr);
    EXPECT_TRUE (manager().onInstalled == nullptr);
}
} // namespace
