// The librarian page's exchanges meeting a background fetch, against the simulated synthesizer through the real SysEx
// gate on an injected clock: each user action ends with its own result (the synth's memory, the slot's mark, its
// text, the naming dialog), whatever fetch comes before or after it, and a fetch never replaces a write.
#include "device/MinilogueXD.h"
#include "pages/LibrarianSynthFixture.h"
#include "support/LibraryContent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Sim = SimulatedMinilogueXD;

constexpr int slot = 5;         // "006", filled with "Keeper"
constexpr int synthProgram = 42; // the program the synth switches to: "043", empty in the library
constexpr int editOffset = 300;  // a byte only the program data holds

class LibrarianExchangesTest : public LibrarianSynthFixture
{
public:
    void SetUp() override
    {
        LibrarianSynthFixture::SetUp();
        followOn();
        processor().library.setPatch (slot, LibraryContent::program ("Keeper", slot), false, false);
        page->selectSlot (slot);
        settle();
    }

    const std::vector<uint8_t>& own() { return processor().library.slots[(size_t) slot].bytes; }

    // Past the page's 3 s timeout and any settling time, everything in flight landed.
    void settle() { deliverFor (4000); }

    // Save Patch -> Synth for the selected slot, confirmed in its dialog.
    void savePatch()
    {
        page->writeSelectedSlotToSynth();
        answerDialog (1);
    }

    // A panel edit of one program byte: the edit-buffer writer reads, then writes back; the synth holds back its
    // answer to the write-back until released.
    void editWriteInFlight()
    {
        synth().addRule (Sim::currentProgramDump).late = true;
        const auto value = (uint8_t) (synth().editBuffer[editOffset] ^ 0x5A);
        processor().editBufferWriter.requestWrite ([value] (PatchData& program) {
            program.growToProgramSize();
            program.bytes[editOffset] = value;
        });
        for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
            processor().editBufferWriter.timerCallback();
        deliver(); // the read's answer: the write-back goes out
        ASSERT_TRUE (processor().editBufferWriter.writing);
    }

    void releaseEditWrite()
    {
        synth().clearRules();
        synth().releaseLate();
        settle();
        EXPECT_EQ (synth().count (Sim::currentProgramRequest), 2); // the edit's read, one fetch
    }

    using LibrarianSynthFixture::deliver;
    using LibrarianSynthFixture::followTo;
    using LibrarianSynthFixture::page;
    using LibrarianSynthFixture::processor;
    using LibrarianSynthFixture::status;
    using LibrarianSynthFixture::synth;
};

struct Interleaving
{
    const char* name;
    std::function<void (LibrarianExchangesTest&)> play; // the user's action and the fetch, up to both ending
    bool stored;      // the synth's program memory 006 holds the slot
    bool marked;      // the slot is marked as on the synth
    const char* text; // the status line once both exchanges ended
    const char* dialog; // the open dialog's title, empty for none
};

void PrintTo (const Interleaving& c, std::ostream* os) { *os << c.name; }

class LibrarianInterleaving : public LibrarianExchangesTest, public ::testing::WithParamInterface<Interleaving>
{
};

TEST_P (LibrarianInterleaving, TheUsersActionEndsWithItsOwnResult)
{
    const auto& c = GetParam();
    const auto before = synth().programs[(size_t) slot];
    c.play (*this);
    settle();

    EXPECT_EQ (synth().programs[(size_t) slot], c.stored ? own() : before);
    EXPECT_EQ (processor().library.onSynth[(size_t) slot], c.marked);
    EXPECT_EQ (status(), juce::String (c.text));
    EXPECT_EQ (page->alertWindow != nullptr ? page->alertWindow->getName() : juce::String(), juce::String (c.dialog));
    EXPECT_FALSE (processor().midi.gate.isOpen());
    EXPECT_EQ (processor().midi.gate.queuedCount(), 0);
}

// A Save Patch whose dump is on its way (its answer held back by the synth) when the follow's fetch queues.
void saveThenFollow (LibrarianExchangesTest& t, Sim::ReplyRule& rule)
{
    rule.late = true;
    t.savePatch();
    t.followTo (synthProgram);
    EXPECT_EQ (t.status(), "Waiting for the Librarian to finish before loading 043...");
    EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 0);
    t.synth().releaseLate();
    t.deliver(); // the write's answer; the fetch goes out
    t.deliver(); // the fetch's answer
    EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 1);
}

const char* const received043 = "Received current patch: \"Sim Prog 043\"";

INSTANTIATE_TEST_SUITE_P (
    Exchanges, LibrarianInterleaving,
    ::testing::Values (
        Interleaving { "SavePatchConfirmedWhileAFollowFetchQueues",
                       [] (LibrarianExchangesTest& t) {
                           saveThenFollow (t, t.synth().addRule (Sim::programDump));
                           // The fetch's answer comes after the stored text; the slot keeps its mark.
                       },
                       true, true, received043, "" },
        Interleaving { "SavePatchRefusedWhileAFollowFetchQueues",
                       [] (LibrarianExchangesTest& t) {
                           auto& refuse = t.synth().addRule (Sim::programDump);
                           refuse.status = Sim::dataLoadError;
                           saveThenFollow (t, refuse);
                           // The fetch still reached the edit buffer behind the held refusal.
                           EXPECT_EQ (t.processor().editBuffer.bytes, t.synth().programs[synthProgram]);
                       },
                       false, false, "The synth REFUSED the write to 006 - nothing was stored.", "" },
        Interleaving { "SavePatchUnansweredWhileAFollowFetchQueues",
                       [] (LibrarianExchangesTest& t) {
                           t.synth().addRule (Sim::programDump).silent = true; // stored, never answered
                           t.savePatch();
                           t.followTo (synthProgram);
                           t.settle();
                           EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 1);
                           EXPECT_EQ (t.processor().editBuffer.bytes, t.synth().programs[synthProgram]);
                       },
                       true, false,
                       "No answer from the synth for 006 - it may not have been stored. Check the MIDI input is "
                       "\"minilogue xd KBD/KNOB\".",
                       "" },
        Interleaving { "SavePatchConfirmedWhileAFetchIsInFlight",
                       [] (LibrarianExchangesTest& t) {
                           t.synth().addRule (Sim::currentProgramRequest).late = true;
                           t.page->fetchCurrentPatch ("Resyncing from synth...", 0);
                           t.savePatch();
                           EXPECT_EQ (t.status(), "Waiting for the Librarian to finish before writing to 006...");
                           EXPECT_EQ (t.synth().count (Sim::programDump), 0);
                           t.synth().releaseLate();
                           t.deliver(); // the fetch's answer; the write goes out
                           t.deliver(); // its 0x23
                       },
                       true, true, "Stored on the synth: 006. No need to press WRITE on the hardware.", "" },
        Interleaving { "CaptureLiveWithAFollowFetchQueuedBehindIt",
                       [] (LibrarianExchangesTest& t) {
                           auto& late = t.synth().addRule (Sim::currentProgramRequest);
                           late.late = true;
                           late.times = 1;
                           t.page->captureToSelectedSlot();
                           t.followTo (synthProgram);
                           t.synth().releaseLate();
                           t.deliver(); // the capture's answer: the synth's program 001 before the switch
                           EXPECT_EQ (t.processor().library.slots[(size_t) slot].getName(), "Sim Prog 001");
                           EXPECT_EQ (t.status(), "Captured \"Sim Prog 001\" into 006 - name it...");
                           t.deliver(); // the fetch's answer
                           ASSERT_NE (t.page->alertWindow, nullptr);
                           EXPECT_EQ (t.page->alertWindow->getTextEditorContents ("name"), "Sim Prog 001");
                       },
                       false, false, received043, "Name 006" },
        Interleaving { "SavePatchWaitingBehindTheEditWriterWhenAFollowFetchComes",
                       [] (LibrarianExchangesTest& t) {
                           t.editWriteInFlight();
                           t.savePatch();
                           EXPECT_EQ (t.status(),
                                      "Waiting for the edit-buffer update to finish before writing to 006...");
                           t.followTo (synthProgram);
                           t.releaseEditWrite();
                           EXPECT_EQ (t.synth().count (Sim::programDump), 1);
                       },
                       true, true, received043, "" },
        Interleaving { "SendSlotWaitingBehindTheEditWriterWhenAFollowFetchComes",
                       [] (LibrarianExchangesTest& t) {
                           t.editWriteInFlight();
                           t.page->sendSlotToEditBuffer();
                           EXPECT_EQ (t.status(),
                                      "Waiting for the edit-buffer update to finish before sending 006...");
                           t.synth().selectProgram (synthProgram);
                           t.deliver();
                           t.page->delayedFetch.fire();
                           t.releaseEditWrite();
                           // The slot went to the edit buffer after the switch, and the fetch read it back.
                           EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 2); // the edit's, the slot's
                           EXPECT_EQ (t.synth().editBuffer, t.own());
                       },
                       false, false, "Received current patch: \"Keeper\"", "" },
        Interleaving { "RecallWaitingBehindTheEditWriterWhenAFollowFetchComes",
                       [] (LibrarianExchangesTest& t) {
                           t.editWriteInFlight();
                           t.page->recallSlot (slot);
                           t.page->delayedFetch.fire();
                           t.followTo (synthProgram);
                           t.synth().clearRules();
                           t.synth().releaseLate();
                           t.settle();
                           // The recall's fetch was not replaced: its answer (043, not "Keeper") put the slot's
                           // program in the edit buffer, and the follow's fetch after it read that back.
                           EXPECT_EQ (t.synth().count (Sim::currentProgramRequest), 3);
                           EXPECT_EQ (t.synth().count (Sim::currentProgramDump), 2); // the edit's, the slot's
                           EXPECT_EQ (t.synth().editBuffer, t.own());
                       },
                       false, false, "Received current patch: \"Keeper\"", "" },
        Interleaving { "TwoFetchesInARowSendOnlyTheNewest",
                       [] (LibrarianExchangesTest& t) {
                           t.editWriteInFlight();
                           t.followTo (synthProgram);
                           t.followTo (synthProgram + 1);
                           t.releaseEditWrite();
                       },
                       false, false, "Received current patch: \"Sim Prog 044\"", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianExchangesTest, AHeldRefusalEndsWithTheUsersNextAction)
{
    synth().addRule (Sim::programDump).status = Sim::dataLoadError;
    savePatch();
    deliver();
    EXPECT_EQ (status(), "The synth REFUSED the write to 006 - nothing was stored.");
    followTo (synthProgram);
    settle();
    EXPECT_EQ (status(), "The synth REFUSED the write to 006 - nothing was stored.");

    page->selectSlot (499);
    page->sendSlotToEditBuffer(); // the user's next action, an empty slot: a hint, which stays too
    EXPECT_EQ (status(), "Select a loaded slot first.");
    followTo (synthProgram + 1);
    settle();
    EXPECT_EQ (status(), "Select a loaded slot first.");

    page->selectSlot (slot);
    page->sendSlotToEditBuffer(); // the user's next action, which the synth takes
    settle();
    EXPECT_EQ (status(), "Sent 006 to synth's edit buffer (play it, then Write on the synth to keep it).");
    followTo (synthProgram + 2);
    settle();
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 045\"");
}
} // namespace
