// The librarian page's slot table, its position memory, slot editing and file operations, on a processor wired to the
// simulated synthesizer. Files go to a fresh folder under the test's temporary home.
#include "core/LfoSidecar.h"
#include "core/ProcessorFixture.h"
#include "core/StateBlob.h"
#include "pages/LibrarianComponent.h"
#include "support/CaseNameFromWhat.h"
#include "support/LibraryContent.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
class LibrarianPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor has to exist before the page is made, because the page is constructed from
        // a reference to it.
        fixture.build (true);
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
        // Layout happens on this resize. pointOnRow and the narrow-page layout test both depend on
        // the row and button geometry of this 1408 x 620 size.
        page->setSize (1408, 620);
        // Nothing runs on the clock while a dialog's answer is pumped through the message loop: the startup fetch
        // and the processor's periodic work wait for the test.
        page->startupFetch.cancel();
        fixture.processor->stopTicking();
        // A random number in the folder name keeps the folders of separate tests and separate runs
        // apart. Each test starts with an empty folder that TearDown removes again.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("librarian-page-" + juce::String (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();
    }

    void TearDown() override
    {
        // The page is destroyed first, while the processor and the folder it may still refer to
        // both exist.
        page.reset();
        folder.deleteRecursively();
    }

    PatchLibrary& library() { return fixture.processor->library; }
    juce::String status() const { return page->statusLabel.getText(); }

    // Fills one slot with a generated program named `name`. It is marked as on the synth unless
    // `onSynth` is false, which is what the status column reports.
    void fill (int slot, const std::string& name, bool onSynth = true)
    {
        library().setPatch (slot, LibraryContent::program (name, slot), onSynth, false);
    }

    // A page point over a row that is in view (the table is scrolled to the top).
    juce::Point<int> pointOnRow (int row) const
    {
        // Maps a row to page coordinates: viewport top, plus row times rowHeight, minus the
        // current scroll, plus half a row. The point lands mid-row 20 px in from the table's left
        // edge, and adding the table's position turns table coordinates into page coordinates.
        const auto* viewport = page->table.getViewport();
        return page->table.getPosition()
               + juce::Point<int> (20, viewport->getY() + row * LibrarianComponent::rowHeight
                                           - viewport->getViewPositionY() + LibrarianComponent::rowHeight / 2);
    }

    // Writes a single-program .syx file by exporting slot 0 of a separate library. The page's own
    // library is untouched, and the chosen file name may use any letter case.
    juce::File syxFile (const juce::String& name, const std::string& programName)
    {
        PatchLibrary other;
        other.setPatch (0, LibraryContent::program (programName, 7), false, false);
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (other.exportPatchSyx (0, file, 0).wasOk());
        return file;
    }

    ProcessorFixture fixture;
    std::unique_ptr<LibrarianComponent> page;
    juce::File folder;
};

// ---- the table ------------------------------------------------------------------------------------------------------

TEST_F (LibrarianPageTest, CellsShowSlotNameStatusAndExtras)
{
    fill (0, "On Synth", true);
    fill (1, "Not Yet", false);
    fill (2, "Routed", false);
    // A snapshot with `hasLfo` set on an unloaded slot gives "yes" in the extras column.
    library().lfoSnapshots[2] = LibraryContent::snapshot (5);
    library().hasLfo[2] = true;
    fill (3, "Depth Zero", false);
    // Snapshot 0 with the logic and crossfader depths zeroed counts as no routing, so the extras
    // cell stays empty even though `hasLfo` is set.
    auto quiet = LibraryContent::snapshot (0);
    quiet.logicDepth = 0;
    quiet.xfadeDepth = 0;
    library().lfoSnapshots[3] = quiet;
    library().hasLfo[3] = true;
    // A snapshot left in an emptied slot shows nothing.
    library().lfoSnapshots[4] = LibraryContent::snapshot (5);
    library().hasLfo[4] = true;

    using C = LibrarianComponent;
    struct Row
    {
        int row;
        const char* slot;
        const char* name;
        const char* state;
        const char* extras;
    };
    // Slot numbers are shown 1-based with three digits, so row 0 reads "001" and the last row,
    // 499, reads "500".
    for (const auto& r : { Row { 0, "001", "On Synth", "loaded", "" }, Row { 1, "002", "Not Yet", "not on synth", "" },
                           Row { 2, "003", "Routed", "not on synth", "yes" },
                           Row { 3, "004", "Depth Zero", "not on synth", "" }, Row { 4, "005", "-", "empty", "" },
                           Row { 499, "500", "-", "empty", "" } })
    {
        EXPECT_EQ (page->cellText (r.row, C::slotColumn), r.slot);
        EXPECT_EQ (page->cellText (r.row, C::nameColumn), r.name);
        EXPECT_EQ (page->cellText (r.row, C::statusColumn), r.state);
        EXPECT_EQ (page->cellText (r.row, C::extrasColumn), r.extras) << r.row;
    }
    // Only "not on synth" and an extras "yes" are drawn in the accent colour; a loaded slot's
    // status is drawn in the plain text colour.
    EXPECT_EQ (page->cellColour (1, C::statusColumn), LookAndFeelMinilogue::accentOrange);
    EXPECT_EQ (page->cellColour (0, C::statusColumn), LookAndFeelMinilogue::silkscreenWhite);
    EXPECT_EQ (page->cellColour (2, C::extrasColumn), LookAndFeelMinilogue::accentOrange);
    EXPECT_EQ (page->getNumRows(), 500);
}

TEST_F (LibrarianPageTest, EachRoutingAloneMakesExtras)
{
    fill (9, "R", false);
    library().hasLfo[9] = true;
    using S = SoftwareLfoEngine::Snapshot;
    // Each lambda sets a single routing on a default snapshot. A depth of -1 counts like any other
    // non-zero depth, and target 0 is a real target. The last case, target -1 with depth 50, is no
    // routing at all; it also shows that a default snapshot has no routing.
    const std::vector<std::function<void (S&)>> routings { [] (S& s) { s.lfo2.target = 0; s.lfo2.depth = -1; },
                                                           [] (S& s) { s.lfo3.target = 40; s.lfo3.depth = 1; },
                                                           [] (S& s) { s.logicTarget = 3; s.logicDepth = 9; },
                                                           [] (S& s) { s.xfadeTarget = 66; s.xfadeDepth = 127; },
                                                           [] (S& s) { s.lfo2.target = -1; s.lfo2.depth = 50; } };
    const std::vector<juce::String> expected { "yes", "yes", "yes", "yes", "" };
    for (size_t i = 0; i < routings.size(); ++i)
    {
        S s;
        routings[i] (s);
        library().lfoSnapshots[9] = s;
        // The streamed index names the failing routing.
        EXPECT_EQ (page->cellText (9, LibrarianComponent::extrasColumn), expected[i]) << i;
    }
}

TEST_F (LibrarianPageTest, NamesAreShownThroughTheDisplayName)
{
    auto program = LibraryContent::program ("x", 1);
    // These bytes overwrite the start of the stored name. The cell must match getDisplayName
    // exactly, whatever that makes of the cut-off sequence.
    const uint8_t broken[] = { 'A', 0xE2, 0x82, 'B' }; // a cut-off UTF-8 sequence
    std::copy (std::begin (broken), std::end (broken), program.bytes.begin() + (long) PatchData::nameOffset);
    library().setPatch (5, program, false, false);
    EXPECT_EQ (page->cellText (5, LibrarianComponent::nameColumn), program.getDisplayName());
    // Painting runs every visible cell's drawing code, the damaged name included.
    UiTestSupport::paintToImage (*page); // paints every visible cell without asserting
}

TEST_F (LibrarianPageTest, BankButtonFollowsTheSelectionUnlessALoadRuns)
{
    // With nothing selected, the button asks for a selection instead of naming a bank.
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Select a slot first");
    // The bank is the row divided by 100 and truncated: 99 gives bank 0, 100 gives 1, 249 gives 2,
    // 499 gives 4.
    for (const auto& [row, text] : std::vector<std::pair<int, juce::String>> {
             { 0, "Load Bank 0 from Synth" }, { 99, "Load Bank 0 from Synth" }, { 100, "Load Bank 1 from Synth" },
             { 249, "Load Bank 2 from Synth" }, { 499, "Load Bank 4 from Synth" } })
    {
        page->selectSlot (row);
        EXPECT_EQ (page->loadBankButton.getButtonText(), text);
    }
    // While a bank load runs, a new selection leaves the text as it was; row 3 would otherwise
    // read bank 0.
    page->loader->running = true;
    page->selectSlot (3);
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Load Bank 4 from Synth");
    // Cleared again so the page behaves normally from here to teardown.
    page->loader->running = false;
}

TEST_F (LibrarianPageTest, RowLookupKnowsNoRowOverTheHeaderBesideOrBelow)
{
    const auto tableArea = page->table.getBounds();
    EXPECT_EQ (page->slotTableRow (pointOnRow (0)), 0);
    EXPECT_EQ (page->slotTableRow (pointOnRow (3)), 3);
    // A point 2 px below the table's top lies in the column header, which is no row.
    EXPECT_EQ (page->slotTableRow ({ tableArea.getX() + 5, tableArea.getY() + 2 }), -1); // header
    // To the right of the table at a row's height, and below the table's bottom edge, are both
    // outside the table.
    EXPECT_EQ (page->slotTableRow ({ tableArea.getRight() + 3, pointOnRow (1).y }), -1);
    EXPECT_EQ (page->slotTableRow ({ tableArea.getX() + 5, tableArea.getBottom() + 2 }), -1);

    // Scrolled down, the header still is no row.
    page->table.getViewport()->setViewPosition (0, 300);
    EXPECT_EQ (page->slotTableRow ({ tableArea.getX() + 5, tableArea.getY() + 2 }), -1);
    EXPECT_EQ (page->slotTableRow (pointOnRow (12)), 12);
}

TEST_F (LibrarianPageTest, ButtonsWrapOnANarrowPageAndTheTableShrinks)
{
    // The wide layout keeps all buttons on one line; the check after this records that.
    const int wideTop = page->table.getY();
    EXPECT_EQ (page->captureButton.getY(), page->sendSlotButton.getY());
    // At 600 px the buttons wrap onto more lines, pushing the table down so that it gets shorter.
    page->setSize (600, 620);
    EXPECT_GT (page->table.getY(), wideTop);
    EXPECT_GT (page->libraryToSynthButton.getY(), page->captureButton.getY());
    // Button lines sit a whole number of 34 px steps apart.
    EXPECT_EQ ((page->libraryToSynthButton.getY() - page->captureButton.getY()) % 34, 0);
    // The status label keeps a 10 px margin: y = 620 - 10 - 22 = 588, and its width is 600 - 2 *
    // 10 = 580.
    EXPECT_EQ (page->statusLabel.getBounds(), juce::Rectangle<int> (10, 620 - 10 - 22, 580, 22));
    // The first button stays at the same place whatever the width.
    EXPECT_EQ (page->captureButton.getBounds(), juce::Rectangle<int> (10, 23, 160, 28));
}

// ---- position memory ------------------------------------------------------------------------------------------------

TEST_F (LibrarianPageTest, APageNeverShownStoresNothing)
{
    // The page is never made visible here, so neither selecting nor destroying it may overwrite
    // the stored row and scroll.
    fixture.processor->librarianRow = 123;
    fixture.processor->librarianScroll = 0.5;
    page->selectSlot (7);
    page.reset();
    EXPECT_EQ (fixture.processor->librarianRow, 123);
    EXPECT_EQ (fixture.processor->librarianScroll, 0.5);
}

TEST_F (LibrarianPageTest, HidingStoresRowAndScrollAndShowingBringsThemBack)
{
    // The page must have been shown for the following hide to store anything.
    page->setVisible (true);
    page->selectSlot (250);
    page->setVisible (false);
    EXPECT_EQ (fixture.processor->librarianRow, 250);
    const double stored = fixture.processor->librarianScroll;
    // Row 250 is mid-table, so the stored scroll fraction lies strictly between 0 and 1.
    EXPECT_GT (stored, 0.0);
    EXPECT_LT (stored, 1.0);

    // A fresh page stands in for reopening the editor; it reads the processor's stored row and
    // scroll.
    page = std::make_unique<LibrarianComponent> (*fixture.processor);
    page->startupFetch.cancel();
    page->setSize (1408, 620);
    // Hiding and then showing makes the page take the show path and restore. Part of the restore
    // arrives as a posted message, which is why messages are delivered before checking.
    page->setVisible (false);
    page->setVisible (true);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->selectedSlot(), 250);
    // The restored selection also updates the bank button: row 250 is bank 2.
    EXPECT_EQ (page->loadBankButton.getButtonText(), "Load Bank 2 from Synth");
    page->setVisible (false);
    // The next hide stores a fraction within 0.01 of the earlier one, so the scroll survived the
    // round trip.
    EXPECT_NEAR (fixture.processor->librarianScroll, stored, 0.01);

    // No selection stores -1; a scroll of 1 puts the last row at the bottom.
    fixture.processor->librarianRow = -1;
    fixture.processor->librarianScroll = 1.0;
    page->table.deselectAllRows();
    page->restoreTablePosition();
    EXPECT_EQ (page->selectedSlot(), -1);
    const auto* viewport = page->table.getViewport();
    // A scroll of 1 means the largest view position: the bottom of the view sits exactly at 500
    // rows.
    EXPECT_EQ (viewport->getViewPositionY() + viewport->getViewHeight(), 500 * LibrarianComponent::rowHeight);
    page->setVisible (true);
    page->setVisible (false);
    // A show/hide cycle after that stores -1 and exactly 1.0 again.
    EXPECT_EQ (fixture.processor->librarianRow, -1);
    EXPECT_DOUBLE_EQ (fixture.processor->librarianScroll, 1.0);
}

TEST_F (LibrarianPageTest, RestoredValuesOutOfRangeAreNotUsed)
{
    // Rows run from 0 to 499 and scroll fractions from 0 to 1. Row 500 and 7.0 lie outside, so
    // both are ignored: nothing is selected and the view stays at the top.
    fixture.processor->librarianRow = 500;
    fixture.processor->librarianScroll = 7.0;
    page->restoreTablePosition();
    EXPECT_EQ (page->selectedSlot(), -1);
    EXPECT_EQ (page->table.getViewport()->getViewPositionY(), 0);
}

// ---- slot editing ---------------------------------------------------------------------------------------------------

struct DragCase
{
    // Also used as the name of the generated test.
    const char* name;
    int from;
    int to;
    // True to exchange the two slots; false to move `from` to `to` and shift the rows in between
    // by one.
    bool swap;
    // Expected name cells after the drag; "-" means an empty slot.
    std::vector<juce::String> names; // slots 9 to 13 afterwards
    std::vector<bool> onSynth;       // slots 9 to 13 afterwards
    // Compared exactly. "before" means the status was left unchanged.
    std::string status;
};

// Runs MovesOrSwapsSlots once for each DragCase.
class LibrarianDrag : public LibrarianPageTest, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (LibrarianDrag, MovesOrSwapsSlots)
{
    const auto& c = GetParam();
    for (int slot = 9; slot <= 13; ++slot)
        fill (slot, "S" + std::to_string (slot), true);
    // Slot 11 is emptied but still flagged as on the synth, so a move has to carry or clear the
    // flag on an empty slot too.
    library().emptySlot (11);
    library().onSynth[11] = true;
    // Only slot 10 carries a snapshot, so its `hasLfo` flag marks where S10 ends up.
    library().lfoSnapshots[10] = LibraryContent::snapshot (3);
    library().hasLfo[10] = true;
    // A marker that shows whether the drag wrote a status at all.
    page->statusLabel.setText ("before", juce::dontSendNotification);

    // Rows are 0-based and the status is 1-based. In MoveDown, S10 leaves row 10, the empty row 11
    // and S12 shift up one, and S10 lands in row 12. Every row in that range loses its on-synth
    // flag, while rows 9 and 13 keep theirs.
    page->moveOrSwapSlots (c.from, c.to, c.swap);
    for (int slot = 9; slot <= 13; ++slot)
    {
        EXPECT_EQ (page->cellText (slot, LibrarianComponent::nameColumn), c.names[(size_t) slot - 9]) << slot;
        EXPECT_EQ (library().onSynth[(size_t) slot], c.onSynth[(size_t) slot - 9]) << slot;
        // The snapshot travels with slot 10's program.
        EXPECT_EQ (library().hasLfo[(size_t) slot], c.names[(size_t) slot - 9] == "S10") << slot;
    }
    EXPECT_EQ (status(), juce::String (c.status));
    // When something actually moved, the selection follows the slot to its new row.
    if (c.from != c.to && c.to >= 0)
        EXPECT_EQ (page->selectedSlot(), c.to);
}

// In the Swap case only rows 10 and 12 change and lose their on-synth flag; row 11 keeps its flag.
// A drag onto itself or to -1 changes nothing.
INSTANTIATE_TEST_SUITE_P (
    Cases, LibrarianDrag,
    ::testing::Values (
        DragCase { "MoveDown", 10, 12, false, { "S9", "-", "S12", "S10", "S13" }, { true, false, false, false, true },
                   "Moved 011 to 013 - slots in between shifted. " + std::string (LibrarianComponent::swapHint)
                       + " Nothing has been written to the synth yet." },
        DragCase { "MoveUp", 12, 10, false, { "S9", "S12", "S10", "-", "S13" }, { true, false, false, false, true },
                   "Moved 013 to 011 - slots in between shifted. " + std::string (LibrarianComponent::swapHint)
                       + " Nothing has been written to the synth yet." },
        DragCase { "Swap", 10, 12, true, { "S9", "S12", "-", "S10", "S13" }, { true, false, true, false, true },
                   "Swapped 011 with 013 (in the librarian only - not yet written to the synth)." },
        DragCase { "OntoItself", 10, 10, false, { "S9", "S10", "-", "S12", "S13" }, { true, true, true, true, true },
                   "before" },
        DragCase { "BesideTheTable", 10, -1, false, { "S9", "S10", "-", "S12", "S13" },
                   { true, true, true, true, true }, "before" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianPageTest, DropsFindTheirRowAndAltSwaps)
{
    fill (1, "One");
    fill (2, "Two");
    // The drag description is the source row as an integer, here row 1, and the drop point is over
    // row 2.
    juce::DragAndDropTarget::SourceDetails drop (juce::var (1), nullptr, pointOnRow (2));
    EXPECT_TRUE (page->isInterestedInDragSource (drop));
    // A string description is not a slot drag, so it is refused.
    EXPECT_FALSE (page->isInterestedInDragSource ({ juce::var ("text"), nullptr, {} }));
    // Hovering sets the highlighted drop row that the next assertion reads.
    page->itemDragMove (drop);
    EXPECT_EQ (page->dropTargetRow, 2);
    // The modifier state is global to the process, so it is reset right after the drop to keep it
    // out of later tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    page->itemDropped (drop);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // A finished drop clears the highlight.
    EXPECT_EQ (page->dropTargetRow, -1);
    EXPECT_EQ (page->cellText (1, LibrarianComponent::nameColumn), "Two");
    EXPECT_EQ (page->cellText (2, LibrarianComponent::nameColumn), "One");

    // Over the header: no row, nothing changes.
    const auto header = page->table.getPosition() + juce::Point<int> (20, 3);
    page->statusLabel.setText ("kept", juce::dontSendNotification);
    page->itemDropped ({ juce::var (1), nullptr, header });
    EXPECT_EQ (status(), "kept");
    EXPECT_EQ (page->cellText (1, LibrarianComponent::nameColumn), "Two");
    // With no rows given there is no drag to start, so the description is void.
    EXPECT_TRUE (page->getDragSourceDescription ({}).isVoid());
}

// Alt-drag is the window manager's on Linux: Ctrl held at the drop swaps there, and the hint names it.
TEST_F (LibrarianPageTest, SwapTakesCtrlAtTheDropOffMacOs)
{
    using Keys = juce::ModifierKeys;
    // Alt means swap on every platform; no modifier and Shift never do.
    EXPECT_TRUE (LibrarianComponent::isSwapDrop (Keys (Keys::altModifier)));
    EXPECT_FALSE (LibrarianComponent::isSwapDrop (Keys()));
    EXPECT_FALSE (LibrarianComponent::isSwapDrop (Keys (Keys::shiftModifier)));
#if JUCE_MAC
    // On macOS, Ctrl is not a swap key and the hint names Option.
    EXPECT_FALSE (LibrarianComponent::isSwapDrop (Keys (Keys::ctrlModifier)));
    EXPECT_EQ (juce::String (LibrarianComponent::swapHint), "Hold Option while dragging to swap instead.");
#else
    // Everywhere else Ctrl also swaps, and a real drop with Ctrl held swaps rows 1 and 2.
    EXPECT_TRUE (LibrarianComponent::isSwapDrop (Keys (Keys::ctrlModifier)));
    EXPECT_EQ (juce::String (LibrarianComponent::swapHint), "Hold Ctrl while dragging to swap instead.");

    fill (1, "One");
    fill (2, "Two");
    juce::DragAndDropTarget::SourceDetails drop (juce::var (1), nullptr, pointOnRow (2));
    Keys::currentModifiers = Keys (Keys::ctrlModifier);
    page->itemDropped (drop);
    Keys::currentModifiers = Keys();
    EXPECT_EQ (page->cellText (1, LibrarianComponent::nameColumn), "Two");
    EXPECT_EQ (page->cellText (2, LibrarianComponent::nameColumn), "One");
    EXPECT_TRUE (status().startsWith ("Swapped 002 with 003"));
#endif
}

TEST_F (LibrarianPageTest, DraggingAtTheTopEdgeScrollsUpToTheTop)
{
    auto* viewport = page->table.getViewport();
    // Starts scrolled down so that there is room to scroll up.
    viewport->setViewPosition (0, 100);
    const auto top = page->table.getPosition() + juce::Point<int> (20, 5); // 35 px into the zone
    // Each hover in the edge zone scrolls by a step. Ten are enough to go from 100 to 0, and the
    // scroll stops at 0 instead of going past it.
    for (int i = 0; i < 10; ++i)
        page->itemDragMove ({ juce::var (3), nullptr, top });
    EXPECT_EQ (viewport->getViewPositionY(), 0);
    // Leaving the page clears the drop highlight.
    page->itemDragExit ({ juce::var (3), nullptr, top });
    EXPECT_EQ (page->dropTargetRow, -1);
}

TEST_F (LibrarianPageTest, RenameCutsTheNameAndKeepsTheSnapshot)
{
    struct Case
    {
        juce::String typed;
        juce::String shown;
        juce::String inStatus;
    };
    const juce::String euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    // The stored name holds at most 12 bytes, cut on a UTF-8 character boundary. "Fifteen Chars!!"
    // keeps 12 characters. "ABCDEFGHIJ" plus a 3-byte euro sign would be 13 bytes, so the euro is
    // dropped whole. Four euros are exactly 12 bytes, so the trailing "x" is dropped. The name
    // cell drops trailing spaces, but the status quotes the stored name with its padding.
    for (const auto& c : { Case { "Fifteen Chars!!", "Fifteen Char", "Fifteen Char" }, Case { "", "", "" },
                           Case { "  pad  ", "  pad", "  pad  " },
                           Case { "ABCDEFGHIJ" + euro, "ABCDEFGHIJ", "ABCDEFGHIJ" },
                           Case { euro + euro + euro + euro + "x", euro + euro + euro + euro, euro + euro + euro + euro } })
    {
        // The slot is refilled and its snapshot reset on every pass, so each case starts from the
        // same state.
        fill (6, "Old", true);
        library().lfoSnapshots[6] = LibraryContent::snapshot (4);
        library().hasLfo[6] = true;
        page->renameSlot (6, c.typed);
        EXPECT_EQ (page->cellText (6, LibrarianComponent::nameColumn), c.shown) << c.typed;
        // Renaming changes only the name; the program keeps its full size.
        EXPECT_EQ (library().slots[6].bytes.size(), PatchData::programSize);
        EXPECT_TRUE (library().filled[6]);
        // The renamed program differs from the synth's copy, so it is no longer marked as on the
        // synth, while its snapshot stays.
        EXPECT_FALSE (library().onSynth[6]);
        EXPECT_TRUE (library().hasLfo[6]);
        EXPECT_EQ (status(), "007 renamed to \"" + c.inStatus
                                 + "\" in the librarian. The synth is unchanged - use Save Patch -> Synth if you want "
                                   "the name on the instrument too.");
    }
}

TEST_F (LibrarianPageTest, RenameNeedsAFilledSlotAndAnEmptiedOneStaysEmpty)
{
    // The command is refused both without a selection and on an empty slot, and no dialog opens in
    // either case.
    page->renameSelectedSlot();
    EXPECT_EQ (status(), "Select a loaded slot first.");
    page->selectSlot (4);
    page->renameSelectedSlot();
    EXPECT_EQ (status(), "Select a loaded slot first.");
    EXPECT_EQ (page->alertWindow, nullptr);

    fill (4, "Four");
    page->renameSelectedSlot();
    // The dialog title uses the 1-based slot number, and its "name" field starts with the current
    // name.
    ASSERT_NE (page->alertWindow, nullptr);
    EXPECT_EQ (page->alertWindow->getName(), "Rename 005");
    EXPECT_EQ (page->alertWindow->getTextEditorContents ("name"), "Four");
    page->alertWindow->getTextEditor ("name")->setText ("Cancelled");
    // Result 0 cancels. The answer is handled through the message loop, so posted messages must be
    // delivered before the text may stay unapplied and the dialog pointer be cleared.
    page->alertWindow->exitModalState (0);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->alertWindow, nullptr);
    EXPECT_EQ (page->cellText (4, LibrarianComponent::nameColumn), "Four");

    page->renameSelectedSlot();
    page->alertWindow->getTextEditor ("name")->setText ("Renamed");
    // The slot is emptied while the dialog is open; confirming afterwards must not bring a program
    // back into it.
    library().emptySlot (4);
    page->alertWindow->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_FALSE (library().filled[4]);

    fill (4, "Four");
    page->renameSelectedSlot();
    page->alertWindow->getTextEditor ("name")->setText ("Renamed");
    page->alertWindow->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->cellText (4, LibrarianComponent::nameColumn), "Renamed");
}

TEST_F (LibrarianPageTest, InitFillsAnySlotWithTheInitProgram)
{
    // Without a selection nothing is initialised.
    page->initSelectedSlot();
    EXPECT_EQ (status(), "Select a slot to initialise.");

    // Init works on an empty slot and also clears any snapshot left in it.
    library().lfoSnapshots[8] = LibraryContent::snapshot (4);
    library().hasLfo[8] = true;
    page->selectSlot (8);
    page->initSelectedSlot();
    // The slot holds the stock init program byte for byte, and it is marked as not on the synth.
    EXPECT_EQ (library().slots[8].bytes, PatchData::makeInit().bytes);
    EXPECT_TRUE (library().filled[8]);
    EXPECT_FALSE (library().onSynth[8]);
    EXPECT_FALSE (library().hasLfo[8]);
    EXPECT_EQ (status(), "009 initialised as \"INIT\" in the librarian. The synth is unchanged until you use 'Save "
                         "Patch -> Synth'.");
}

// ---- files ----------------------------------------------------------------------------------------------------------

TEST_F (LibrarianPageTest, LoadLibraryTellsFoldersFilesAndKorgArchivesApart)
{
    // A program in slot 2 shows whether a failed load left the library as it was.
    fill (2, "Kept");
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    // An existing file that is neither a folder nor a library archive is rejected before anything
    // is replaced.
    page->loadLibraryFrom (text);
    EXPECT_TRUE (status().startsWith ("That is a file, not a library folder - and not a Korg .mnlgxdlib either."));
    EXPECT_TRUE (library().filled[2]);

    // A path that does not exist is reported as not a folder.
    page->loadLibraryFrom (folder.getChildFile ("missing"));
    EXPECT_TRUE (status().startsWith ("Load failed: Not a folder: ")) << status();
    EXPECT_TRUE (library().filled[2]);

    // The extension alone is not enough: unreadable content fails and the library stays.
    const auto korg = folder.getChildFile ("plain.mnlgxdlib");
    korg.replaceWithText ("not a zip");
    page->loadLibraryFrom (korg);
    EXPECT_EQ (status(), "Load failed: That does not look like a Korg library file - nothing readable inside plain.mnlgxdlib");
    EXPECT_TRUE (library().filled[2]);

    // A one-entry zip archive, built at compression level 9. The builder takes ownership of the
    // stream, and the stream keeps its own copy of the bytes. The "017" in the entry name puts the
    // program into row 17.
    juce::ZipFile::Builder builder;
    const auto program = LibraryContent::program ("Korg", 1).bytes;
    builder.addEntry (new juce::MemoryInputStream (program.data(), program.size(), true), 9, "x_017.prog_bin", {});
    // The upper-case extension is still recognised.
    const auto prog = folder.getChildFile ("one.MNLGXDPROG");
    {
        juce::FileOutputStream out (prog);
        builder.writeToStream (out, nullptr);
    }
    page->loadLibraryFrom (prog);
    EXPECT_EQ (status(), "1 program(s) loaded from one.MNLGXDPROG  -  none of them are on the synth yet; use Library -> "
                         "Synth to write them, after backing up what is on the instrument now.");
    // A successful import replaces the whole library, so slot 2 is now empty.
    EXPECT_FALSE (library().filled[2]);
    EXPECT_EQ (page->cellText (17, LibrarianComponent::nameColumn), "Korg");

    // An empty folder loads as an empty library, which clears row 17 again.
    const auto empty = folder.getChildFile ("empty");
    empty.createDirectory();
    page->loadLibraryFrom (empty);
    EXPECT_EQ (status(), "Library loaded from " + empty.getFullPathName()
                             + "  -  0 LFO snapshot(s) restored (no xd-editor-lfo.txt in that folder, or it was empty)");
    EXPECT_FALSE (library().filled[17]);

    // Files that could not be read are named after the Part's text.
    PatchLibrary saved;
    saved.setPatch (4, LibraryContent::program ("Good", 4), false, false);
    ASSERT_TRUE (saved.saveLibraryToFolder (empty).result.wasOk());
    empty.getChildFile ("009_Bad.syx").replaceWithText ("nope");
    page->loadLibraryFrom (empty);
    EXPECT_TRUE (status().endsWith ("LFO snapshot(s) restored (no xd-editor-lfo.txt in that folder, or it was empty)  -  "
                                    "Skipped 1 file that could not be read: 009_Bad.syx."))
        << status();
    EXPECT_EQ (page->cellText (4, LibrarianComponent::nameColumn), "Good");
}

TEST_F (LibrarianPageTest, SaveLibraryUsesTheRememberedFolderOrAsks)
{
    fill (0, "Zero");
    // No folder is remembered yet, so the page explains why and opens a folder chooser instead of
    // writing.
    page->saveLibrary();
    EXPECT_TRUE (status().startsWith ("No folder remembered yet - this library has not been loaded from or saved to "
                                      "disk in this session"));
    EXPECT_TRUE (status().endsWith ("Choose a folder; \"Save Library -> Disk\" will reuse it from then on."));
    EXPECT_NE (page->fileChooser, nullptr);

    // A remembered folder that has gone is reported, not recreated.
    library().libraryFolder = folder.getChildFile ("gone").getFullPathName();
    page->saveLibrary();
    EXPECT_EQ (status(), "The remembered folder no longer exists (" + folder.getChildFile ("gone").getFullPathName()
                             + "). Choose a new one.");

    // With an existing remembered folder the save happens at once, one .syx for the one filled
    // slot.
    library().libraryFolder = folder.getFullPathName();
    page->saveLibrary();
    EXPECT_EQ (status(), "Library saved to " + folder.getFullPathName());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.syx").size(), 1);
}

TEST_F (LibrarianPageTest, SaveAsAsksBeforeSavingIntoAnotherLibrary)
{
    fill (0, "Zero");
    const auto other = folder.getChildFile ("other");
    // A numbered .syx file makes the folder look like another library, so Save As asks first.
    other.getChildFile ("007_Theirs.syx").create();
    page->saveLibraryAsInto (other);
    const auto programFiles = [&other] { return other.findChildFiles (juce::File::findFiles, false, "*.syx").size(); };
    ASSERT_NE (page->alertWindow, nullptr);
    EXPECT_EQ (programFiles(), 1);
    // Result 0 declines, and the folder still holds only the other library's file.
    page->alertWindow->exitModalState (0);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->alertWindow, nullptr);
    EXPECT_EQ (programFiles(), 1);

    page->saveLibraryAsInto (other);
    // Result 1 confirms, and the library's one program is added beside the existing file.
    page->alertWindow->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (status(), "Library saved to " + other.getFullPathName());
    EXPECT_EQ (programFiles(), 2);

    // A new folder, or the library's own, is saved at once.
    const auto fresh = folder.getChildFile ("fresh");
    // A folder that does not exist yet is created and saved into without a question. It then
    // counts as the library's own folder, so the second Save As asks nothing either.
    page->saveLibraryAsInto (fresh);
    EXPECT_EQ (page->alertWindow, nullptr);
    EXPECT_EQ (status(), "Library saved to " + fresh.getFullPathName());
    page->saveLibraryAsInto (fresh);
    EXPECT_EQ (page->alertWindow, nullptr);
}

// The folder check of Save As lists the folder by name bytes: a file whose name is not text beside another library's
// files is passed over, and the question is still asked.
TEST_F (LibrarianPageTest, SaveAsAsksAlsoBesideAFileWhoseNameIsNotText)
{
    fill (0, "Zero");
    const auto other = folder.getChildFile ("other");
    // The folder and the file are made with std::filesystem, because the file's name bytes are not
    // valid text.
    const std::filesystem::path otherPath (other.getFullPathName().toStdString());
    std::filesystem::create_directories (otherPath);
    std::ofstream (otherPath / "008_\xC1\x81\xC1\x81\xC1\x81\xC1\x81.syx") << "x";
    // Removed by the system's calls before the fixture's JUCE listing sees it.
    const juce::ScopeGuard removeWithSystemCalls { [&otherPath] { std::filesystem::remove_all (otherPath); } };

    // The odd file is not taken as a numbered program, so there is no question here.
    page->saveLibraryAsInto (other);
    EXPECT_EQ (page->alertWindow, nullptr); // nothing there that is a numbered program it can name
    EXPECT_EQ (status(), "Library saved to " + other.getFullPathName());

    std::ofstream (otherPath / "007_Theirs.syx") << "x";
    // The first save made `other` the library's own folder; clearing it brings back the check, and
    // 007_Theirs.syx now triggers the question.
    library().libraryFolder = {};
    page->saveLibraryAsInto (other);
    ASSERT_NE (page->alertWindow, nullptr);
    // The question is declined so that no dialog outlives the test.
    page->alertWindow->exitModalState (0);
    UiTestSupport::deliverPostedMessages();
}

namespace
{
// Every file directly in a folder with its bytes.
std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder)
{
    // Collects every file directly in the folder, not in subfolders, keyed by file name. Two
    // snapshots compare equal only if the names and bytes all match.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        f.loadFileAsData (files[f.getFileName()]);
    return files;
}

// Writes a one-program archive whose entry name carries the slot in three digits; slot 17 gives
// "Prog_017.prog_bin". The output stream closes when the function returns, before the caller reads
// the file.
juce::File korgProgramFile (const juce::File& folder, int slot)
{
    juce::ZipFile::Builder builder;
    const auto bytes = LibraryContent::program ("Korg", slot).bytes;
    builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), 9,
                      "Prog_" + juce::String::formatted ("%03d", slot) + ".prog_bin", {});
    const auto file = folder.getChildFile ("download.mnlgxdprog");
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}
} // namespace

TEST_F (LibrarianPageTest, AKorgImportLeavesTheOldFolderAsItWasUntilTheUserChoosesIt)
{
    // A folder library of ten programs, two with LFO setups, loaded into the page.
    const auto old = folder.getChildFile ("ten");
    {
        // Saves a ten-program library with snapshots on slots 2 and 6, in its own scope so that
        // only the files on disk remain.
        PatchLibrary ten;
        for (int slot = 0; slot < 10; ++slot)
            ten.setPatch (slot, LibraryContent::program ("Ten " + std::to_string (slot), slot), false, false);
        for (const int slot : { 2, 6 })
        {
            ten.lfoSnapshots[(size_t) slot] = LibraryContent::snapshot (slot);
            ten.hasLfo[(size_t) slot] = true;
        }
        ASSERT_TRUE (ten.saveLibraryToFolder (old).result.wasOk());
    }
    page->loadLibraryFrom (old);
    // Loading a folder makes it the remembered library folder.
    ASSERT_EQ (library().libraryFolder, old.getFullPathName());
    const auto before = filesIn (old);
    ASSERT_EQ (before.size(), 12u); // ten programs, the sidecar, the log

    // The import replaces the library and forgets the folder, so nothing points at the old folder
    // any more.
    page->loadLibraryFrom (korgProgramFile (folder, 17));
    ASSERT_TRUE (library().filled[17]);
    EXPECT_TRUE (library().libraryFolder.isEmpty());

    // Both saves ask where to go instead of rewriting the old folder.
    page->saveLibrary();
    EXPECT_TRUE (status().startsWith ("This library was replaced from a Korg file, so it has no folder yet"))
        << status();
    EXPECT_NE (page->fileChooser, nullptr);
    // The open chooser is dropped so the next command can open its own.
    page->fileChooser.reset();
    page->selectSlot (17);
    page->savePatchToComputer();
    EXPECT_TRUE (status().startsWith ("No library folder yet - choose one")) << status();
    page->fileChooser.reset();
    // Neither the library save nor the patch save touched a byte of the old folder.
    EXPECT_EQ (filesIn (old), before);

    // A host project saved meanwhile remembers no folder.
    juce::MemoryBlock blob;
    // The processor's saved state carries no folder either, so reloading a host project cannot
    // point back at the old one.
    fixture.processor->getStateInformation (blob);
    const auto saved = StateBlob::read (blob.getData(), blob.getSize());
    ASSERT_TRUE (saved.has_value());
    EXPECT_TRUE (saved->libraryFolder.isEmpty());

    // Choosing the old folder asks once; cancelling leaves it as it was, confirming adds the one program.
    page->saveLibraryAsInto (old);
    ASSERT_NE (page->alertWindow, nullptr);
    page->alertWindow->exitModalState (0);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (filesIn (old), before);
    page->saveLibraryAsInto (old);
    ASSERT_NE (page->alertWindow, nullptr);
    page->alertWindow->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (status(), "Library saved to " + old.getFullPathName());
    const auto after = filesIn (old);
    // Every earlier file except the log and the sidecar must keep its bytes. The new file is named
    // row, 1-based number, then name: row 17 gives "017_018_Korg.syx".
    for (const auto& [name, bytes] : before)
        if (name != PatchLibrary::debugLogName && name != LfoSidecar::fileName)
            EXPECT_EQ (after.at (name), bytes) << name;
    EXPECT_EQ (after.count ("017_018_Korg.syx"), 1u);
    EXPECT_EQ (after.at (LfoSidecar::fileName), before.at (LfoSidecar::fileName)); // its two setups kept
}

namespace
{
// A depth-first search that tests each child before that child's own children and returns the
// first match. An empty `wanted` accepts any child of the type.
template <typename Child>
Child* findChild (juce::Component& parent, const std::function<bool (Child&)>& wanted = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<Child*> (child); c != nullptr && (! wanted || wanted (*c)))
            return c;
        if (auto* deeper = findChild<Child> (*child, wanted))
            return deeper;
    }
    return nullptr;
}

// Counts visible alert windows among all top-level desktop components, so a second dialog is
// counted even if the page holds no pointer to it.
int alertWindowsOnScreen()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            count += window->isVisible() ? 1 : 0;
    return count;
}

// Types a path into the open file dialog and presses its own button, as a user would.
void chooseInFileDialog (const juce::File& chosen)
{
    // The currently modal component has to be the chooser's dialog box; if it isn't, the helper
    // stops.
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // A full path typed into the name field picks the folder wherever the browser is rooted.
    browser->setFileName (chosen.getFullPathName());
    // The dialog's confirm button is found by its label, which equals the browser's action verb.
    const auto verb = browser->getActionVerb();
    auto* button
        = findChild<juce::TextButton> (*box, [&verb] (juce::TextButton& b) { return b.getButtonText() == verb; });
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    // Pumping lets the click's result reach the page's chooser callback.
    UiTestSupport::pumpMessages (100);
}

struct SaveAsCase
{
    // Turned into the test name by CaseNameFromWhat.
    const char* what;
    const char* folderName;
    // Whether the chosen folder already holds a numbered program from another library.
    bool holdsALibrary;
};

class LibrarianSaveAs : public LibrarianPageTest, public ::testing::WithParamInterface<SaveAsCase>
{
};
} // namespace

TEST_P (LibrarianSaveAs, AsksOnceAndOnlyAboutAFolderHoldingALibrary)
{
    // The file dialog needs a real display; without one the test is skipped, not failed.
    if (! UiTestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display for the file dialog";
    fill (0, "Zero");
    const auto chosen = folder.getChildFile (GetParam().folderName);
    ASSERT_TRUE (chosen.createDirectory().wasOk());
    if (GetParam().holdsALibrary)
        ASSERT_TRUE (syxFile ("Theirs.syx", "Theirs").moveFileTo (chosen.getChildFile ("007_008_Theirs.syx")));

    page->saveLibraryAs();
    // Gives the dialog time to open before it is driven.
    UiTestSupport::pumpMessages (20);
    chooseInFileDialog (chosen);

    if (GetParam().holdsALibrary)
    {
        // Exactly one dialog is open, the page's question, so the chooser did not ask a second
        // time.
        EXPECT_EQ (alertWindowsOnScreen(), 1);
        ASSERT_NE (page->alertWindow, nullptr);
        EXPECT_EQ (page->alertWindow->getName(), "Save into " + chosen.getFileName() + "?");
        page->alertWindow->exitModalState (1);
        UiTestSupport::deliverPostedMessages();
    }
    // After confirming, or with no question at all, no dialog is left open.
    EXPECT_EQ (alertWindowsOnScreen(), 0);
    EXPECT_EQ (status(), "Library saved to " + chosen.getFullPathName());
    // Slot 0's program is written as "000_001_Zero.syx".
    EXPECT_TRUE (chosen.getChildFile ("000_001_Zero.syx").existsAsFile());
}

TEST_F (LibrarianPageTest, AfterAKorgImportTheSaveDialogOpensInTheOldFolder)
{
    if (! UiTestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display for the file dialog";
    fill (0, "Zero");
    // Saving first makes `folder` the remembered folder; the archive import that follows clears
    // it.
    ASSERT_TRUE (library().saveLibraryToFolder (folder).result.wasOk());
    page->loadLibraryFrom (korgProgramFile (folder, 3));
    page->saveLibrary();
    UiTestSupport::pumpMessages (20);
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The dialog opens in the folder used before the import, not in a default place.
    EXPECT_EQ (browser->getRoot(), folder);
}

INSTANTIATE_TEST_SUITE_P (Folders, LibrarianSaveAs,
                          ::testing::Values (SaveAsCase { "an empty folder", "empty", false },
                                             SaveAsCase { "a library folder", "library", true }),
                          CaseNameFromWhat());

TEST_F (LibrarianPageTest, SavePatchToComputerAttachesTheLiveSetupOnce)
{
    // Save Patch -> Computer refuses without a selection, on an empty slot, and asks for a folder
    // while none is remembered.
    page->savePatchToComputer();
    EXPECT_EQ (status(), "Select a patch first.");
    page->selectSlot (5);
    page->savePatchToComputer();
    EXPECT_EQ (status(), "That slot is empty - nothing to save.");

    fill (5, "Five");
    page->savePatchToComputer();
    EXPECT_TRUE (status().startsWith ("No library folder yet - choose one"));

    library().libraryFolder = folder.getFullPathName();
    // Sets the live engine's first LFO depth to 33, which shows up as the snapshot's `lfo2.depth`.
    fixture.processor->lfoEngine.setDepth (0, 33);
    // The slot has no snapshot of its own, so the live setup is attached to it and saved with it.
    page->savePatchToComputer();
    EXPECT_EQ (status(), "006 saved to " + folder.getFullPathName()
                             + "  -  with the LFO 2/3/LOGIC/CROSSFADER setup that is live now");
    EXPECT_TRUE (library().hasLfo[5]);
    EXPECT_EQ (library().lfoSnapshots[5].lfo2.depth, 33);

    // The slot now has its own setup, so the changed live depth of 12 is not taken and the saved
    // depth stays 33.
    fixture.processor->lfoEngine.setDepth (0, 12);
    page->savePatchToComputer();
    EXPECT_TRUE (status().endsWith ("  -  with its own LFO 2/3/LOGIC/CROSSFADER setup"));
    EXPECT_EQ (library().lfoSnapshots[5].lfo2.depth, 33);

    bool ok = true;
    // Row 500 is past the last row, so nothing is saved and `ok` is cleared.
    EXPECT_EQ (page->saveSlotToComputerIn (500, folder, ok), "computer save FAILED: Slot out of range");
    EXPECT_FALSE (ok);
    // The live setup is attached before the emptiness test, so even this failed save leaves slot 6
    // with a snapshot.
    EXPECT_EQ (page->saveSlotToComputerIn (6, folder, ok), "computer save FAILED: That slot is empty");
    EXPECT_TRUE (library().hasLfo[6]); // the live setup is attached before the emptiness test
    // A folder that does not exist is created, saved into, and remembered as the library folder.
    const auto newFolder = folder.getChildFile ("made");
    EXPECT_TRUE (page->saveSlotToComputerIn (5, newFolder, ok).startsWith ("saved to " + newFolder.getFullPathName()));
    EXPECT_TRUE (ok);
    EXPECT_EQ (library().libraryFolder, newFolder.getFullPathName());
}

// ---- the folder's LFO sidecar on a save -----------------------------------------------------------------------------

namespace
{
// Another library's lines: slot n with the setup snapshot(n). Ours: slot n with snapshot(100 + n).
std::string header()
{
    // The header lines every sidecar written by this version starts with.
    return LfoSidecar::headerLines();
}

std::string theirs (int slot)
{
    // One CRLF-ended sidecar line for `slot` with the setup snapshot(slot).
    return LfoSidecar::formatLine (slot, LibraryContent::snapshot (slot)) + "\r\n";
}

std::string ours (int slot)
{
    // Uses snapshot(100 + slot), so our line for a slot never equals theirs for the same slot.
    return LfoSidecar::formatLine (slot, LibraryContent::snapshot (100 + slot)) + "\r\n";
}

// Another library's lines with a comment that takes the file to a few bytes under the read limit: one line more
// passes it.
std::string justUnderTheLimit()
{
    // The comment filler takes the file to maxFileBytes - 8 bytes: the lines, plus a filler of max
    // - lines - 8 - 4 dashes, plus 4 bytes of frame. Any added slot line is longer than 8 bytes,
    // so the save would pass the limit.
    const auto lines = header() + theirs (5) + theirs (9);
    constexpr size_t spare = 8; // fewer than any slot line has
    constexpr size_t commentFrame = 4; // "# " and CR LF
    const auto comment = "# " + std::string ((size_t) LfoSidecar::maxFileBytes - lines.size() - spare - commentFrame, '-')
                         + "\r\n";
    return header() + theirs (5) + comment + theirs (9);
}

// Slots 0 "Zero" and 7 "Seven", saved as a whole library without setups or with setups of their own, or slot 7 alone
// by Save Patch -> Computer with its own setup.
enum class SidecarSave
{
    // Each value picks a kind of save in the parameterised sidecar test; SidecarSaveName names
    // them in this order.
    libraryWithoutSetups,
    libraryWithSetups,
    oneSlot
};

// A folder's sidecar before a save and after each kind of save (nothing: the file is gone). A file that this version
// cannot read (`why` says why) stays as it was, and the status says so when the save had setups for it.
struct SidecarOnDisk
{
    // Used for the case name.
    const char* what;
    std::string before;
    // The expected file after each kind of save; std::nullopt means the file must be gone.
    std::optional<std::string> afterWithoutSetups, afterWithSetups, afterOneSlot;
    // Empty for a file that can be read. Otherwise it is the reason quoted in the status, and the
    // file must stay unchanged.
    const char* why = "";
    // When set, a folder is created at the sidecar's name instead of a file.
    bool folderAtItsName = false;
};

// Lets gtest print a case by its description instead of dumping the bytes.
void PrintTo (const SidecarOnDisk& disk, std::ostream* os)
{
    *os << disk.what;
}

SidecarOnDisk leftAsItIs (const char* what, const std::string& before, const char* why, bool folder = false)
{
    // All three saves must leave such a file exactly as it was.
    return { what, before, before, before, before, why, folder };
}

class LibrarianSidecarSave : public LibrarianPageTest,
                             public ::testing::WithParamInterface<std::tuple<SidecarOnDisk, SidecarSave>>
{
};

struct SidecarSaveName final
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        // The names follow the enum's order, so the cast indexes the matching entry.
        static const char* const saves[] { "by_a_library_without_setups", "by_a_library_with_setups", "by_one_slot" };
        return caseName (std::get<0> (info.param).what) + "_saved_over_"
               + saves[(int) std::get<1> (info.param)];
    }
};
} // namespace

// Reading the cases: a save without setups drops the lines for slots 0 and 7, and deletes a file
// that would keep no lines. A save with setups puts our lines in slot order among theirs. A
// one-slot save touches only slot 7's line. Comments and unparsed lines stay where they were, and
// so do TAB-separated, short and out-of-range lines. The header is rewritten, but kept LF line
// ends stay; only the last line gains CRLF.
TEST_P (LibrarianSidecarSave, KeepsEveryLineNotItsOwnAndLeavesAFileItCannotRead)
{
    const auto& [disk, save] = GetParam();
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    // The sidecar's place holds either a folder or a file with the case's starting bytes.
    if (disk.folderAtItsName)
        ASSERT_TRUE (sidecar.createDirectory().wasOk());
    else
        ASSERT_TRUE (sidecar.replaceWithData (disk.before.data(), disk.before.size()));

    // Slots 0 and 7 are filled off the synth. With setups, they carry snapshot(100 + slot),
    // matching the `ours` lines.
    fill (0, "Zero", false);
    fill (7, "Seven", false);
    if (save != SidecarSave::libraryWithoutSetups)
        for (const int slot : { 0, 7 })
        {
            library().lfoSnapshots[(size_t) slot] = LibraryContent::snapshot (100 + slot);
            library().hasLfo[(size_t) slot] = true;
        }
    // With a folder remembered, both saves write straight away without a chooser.
    library().libraryFolder = folder.getFullPathName();

    const juce::String why (disk.why);
    // The suffix the status gains when the sidecar could not be updated. It says "setups" for a
    // library and "setup" for one slot.
    const auto notSaved = [&why] (const char* setups) {
        return "  -  " + juce::String (setups) + " not saved there: xd-editor-lfo.txt " + why
               + " and was left as it is.";
    };
    std::optional<std::string> after;
    juce::String expectedStatus;
    switch (save)
    {
        // Without setups there is nothing to write to the sidecar, so even a file that cannot be
        // read adds no suffix to the status.
        case SidecarSave::libraryWithoutSetups:
            page->saveLibrary();
            after = disk.afterWithoutSetups;
            expectedStatus = "Library saved to " + folder.getFullPathName();
            break;
        case SidecarSave::libraryWithSetups:
            page->saveLibrary();
            after = disk.afterWithSetups;
            expectedStatus = "Library saved to " + folder.getFullPathName()
                             + (why.isEmpty() ? "" : notSaved ("LFO setups"));
            break;
        case SidecarSave::oneSlot:
            page->selectSlot (7);
            page->savePatchToComputer();
            after = disk.afterOneSlot;
            // Slot 7 is shown as "008". A one-slot save names its own setup unless the sidecar
            // blocks it.
            expectedStatus = "008 saved to " + folder.getFullPathName()
                             + (why.isEmpty() ? juce::String ("  -  with its own LFO 2/3/LOGIC/CROSSFADER setup")
                                              : notSaved ("LFO setup"));
            break;
    }

    EXPECT_EQ (status(), expectedStatus);
    if (disk.folderAtItsName)
    {
        EXPECT_TRUE (sidecar.isDirectory());
    }
    else if (! after.has_value())
    {
        EXPECT_FALSE (sidecar.exists());
    }
    else
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (sidecar.loadFileAsData (bytes));
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), *after);
    }
    // The programs are saved whatever the sidecar holds.
    EXPECT_TRUE (folder.getChildFile ("007_008_Seven.syx").existsAsFile());
    // Only a whole-library save writes slot 0's file.
    EXPECT_EQ (folder.getChildFile ("000_001_Zero.syx").existsAsFile(), save != SidecarSave::oneSlot);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Folders, LibrarianSidecarSave, ::testing::Combine (::testing::Values (
    SidecarOnDisk { "lines of other slots", header() + theirs (5) + theirs (9),
                    header() + theirs (5) + theirs (9),
                    header() + ours (0) + theirs (5) + ours (7) + theirs (9),
                    header() + theirs (5) + ours (7) + theirs (9) },
    SidecarOnDisk { "their line for a slot we write", header() + theirs (5) + theirs (7) + theirs (9),
                    header() + theirs (5) + theirs (9),
                    header() + ours (0) + theirs (5) + ours (7) + theirs (9),
                    header() + theirs (5) + ours (7) + theirs (9) },
    SidecarOnDisk { "a comment", header() + theirs (5) + "# Anna's pads, keep\r\n" + theirs (9),
                    header() + theirs (5) + "# Anna's pads, keep\r\n" + theirs (9),
                    header() + ours (0) + theirs (5) + ours (7) + "# Anna's pads, keep\r\n" + theirs (9),
                    header() + theirs (5) + ours (7) + "# Anna's pads, keep\r\n" + theirs (9) },
    SidecarOnDisk { "a TAB separated line", header() + "7\t1\t1\t64\r\n" + theirs (9),
                    header() + "7\t1\t1\t64\r\n" + theirs (9),
                    header() + "7\t1\t1\t64\r\n" + ours (0) + ours (7) + theirs (9),
                    header() + "7\t1\t1\t64\r\n" + ours (7) + theirs (9) },
    SidecarOnDisk { "a short line", header() + theirs (5) + "0 1 1 64\r\n" + theirs (9),
                    header() + theirs (5) + "0 1 1 64\r\n" + theirs (9),
                    header() + ours (0) + theirs (5) + ours (7) + "0 1 1 64\r\n" + theirs (9),
                    header() + theirs (5) + ours (7) + "0 1 1 64\r\n" + theirs (9) },
    SidecarOnDisk { "a line with a slot out of range", header() + theirs (5) + "500" + theirs (5).substr (1) + theirs (9),
                    header() + theirs (5) + "500" + theirs (5).substr (1) + theirs (9),
                    header() + ours (0) + theirs (5) + ours (7) + "500" + theirs (5).substr (1) + theirs (9),
                    header() + theirs (5) + ours (7) + "500" + theirs (5).substr (1) + theirs (9) },
    SidecarOnDisk { "LF line ends and no last line end",
                    "XD-EDITOR-LFO 1\n" + theirs (5).substr (0, theirs (5).size() - 2) + "\n# end",
                    header() + theirs (5).substr (0, theirs (5).size() - 2) + "\n# end\r\n",
                    header() + ours (0) + theirs (5).substr (0, theirs (5).size() - 2) + "\n" + ours (7) + "# end\r\n",
                    header() + theirs (5).substr (0, theirs (5).size() - 2) + "\n" + ours (7) + "# end\r\n" },
    SidecarOnDisk { "an empty file", "", std::nullopt, header() + ours (0) + ours (7), header() + ours (7) },
    leftAsItIs ("a header of version 2", "XD-EDITOR-LFO 2\r\n" + theirs (5) + "# mine\r\n",
                "is from another version (\"XD-EDITOR-LFO 2\")"),
    leftAsItIs ("binary content", std::string { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', '\0', '\0', '\r', 'I' },
                "is not a text file"),
    leftAsItIs ("a file over 1 MiB", std::string ((size_t) LfoSidecar::maxFileBytes + 1, '#'), "is larger than 1 MB"),
    leftAsItIs ("a file the save would take past 1 MiB", justUnderTheLimit(), "would be larger than 1 MB"),
    leftAsItIs ("a folder at its name", "", "is a folder", true)),
    ::testing::Values (SidecarSave::libraryWithoutSetups, SidecarSave::libraryWithSetups, SidecarSave::oneSlot)),
    SidecarSaveName());
// clang-format on

TEST_F (LibrarianPageTest, ImportAndExportOneSlot)
{
    // Import needs a destination slot and export a loaded one; each reports that instead of
    // opening a dialog.
    page->importSyx();
    EXPECT_EQ (status(), "Select a destination slot first.");
    page->exportSyx();
    EXPECT_EQ (status(), "Select a loaded slot first.");

    // The extension is checked first, so a file that does not even exist is turned away as "not a
    // .syx file".
    page->importSyxFrom (folder.getChildFile ("a.txt"), 3);
    EXPECT_EQ (status(), "That is not a .syx file (a.txt) - nothing was imported.");

    // The extension check ignores case, so .SYX imports.
    const auto file = syxFile ("Good.SYX", "Imported");
    page->importSyxFrom (file, 3);
    EXPECT_EQ (status(), "Imported into 004");
    EXPECT_EQ (page->cellText (3, LibrarianComponent::nameColumn), "Imported");
    // An imported program is marked as not on the synth.
    EXPECT_EQ (page->cellText (3, LibrarianComponent::statusColumn), "not on synth");

    const auto broken = folder.getChildFile ("broken.syx");
    broken.replaceWithText ("nope");
    // A failed import leaves the slot's earlier program in place.
    page->importSyxFrom (broken, 3);
    EXPECT_TRUE (status().startsWith ("Import failed: ")) << status();
    EXPECT_EQ (page->cellText (3, LibrarianComponent::nameColumn), "Imported");

    const auto out = folder.getChildFile ("out.syx");
    page->exportSyxTo (out, 3);
    EXPECT_EQ (status(), "Exported to " + out.getFullPathName());
    EXPECT_TRUE (out.existsAsFile());
    // Row 4 is empty, so exporting it fails.
    page->exportSyxTo (out, 4);
    EXPECT_TRUE (status().startsWith ("Export failed: ")) << status();
}

TEST_F (LibrarianPageTest, DroppedFilesFillSlotsFromTheRow)
{
    const auto a = syxFile ("a.syx", "A");
    const auto b = syxFile ("B.syx", "B");
    const auto c = syxFile ("c.syx", "C");
    const auto broken = folder.getChildFile ("0-broken.syx");
    broken.replaceWithText ("nope");
    const auto text = folder.getChildFile ("notes.txt");

    // One .syx file among the dropped files is enough to accept the drag.
    EXPECT_TRUE (page->isInterestedInFileDrag ({ text.getFullPathName(), a.getFullPathName() }));
    EXPECT_FALSE (page->isInterestedInFileDrag ({ text.getFullPathName() }));

    const auto onRow0 = pointOnRow (0);
    // notes.txt is never created; files that are not .syx are skipped by name, not read.
    page->filesDropped ({ text.getFullPathName() }, onRow0.x, onRow0.y);
    EXPECT_EQ (status(), "Nothing dropped was a .syx file.");
    // A drop beside the table is refused even for a .syx file.
    page->filesDropped ({ a.getFullPathName() }, page->table.getRight() + 2, onRow0.y);
    EXPECT_EQ (status(), "Drop .syx files onto a slot row.");

    // Sorted ignoring case: the broken one first, then a, B, c.
    page->filesDropped ({ c.getFullPathName(), b.getFullPathName(), broken.getFullPathName(), a.getFullPathName() },
                        onRow0.x, onRow0.y);
    EXPECT_TRUE (status().startsWith ("Imported 3 patches from 001.  1 failed: ")) << status();
    EXPECT_FALSE (library().filled[0]);
    EXPECT_EQ (page->cellText (1, LibrarianComponent::nameColumn), "A");
    EXPECT_EQ (page->cellText (2, LibrarianComponent::nameColumn), "B");
    EXPECT_EQ (page->cellText (3, LibrarianComponent::nameColumn), "C");

    // A single import uses the singular "patch".
    page->filesDropped ({ a.getFullPathName() }, onRow0.x, onRow0.y);
    EXPECT_EQ (status(), "Imported 1 patch from 001.");
}

TEST_F (LibrarianPageTest, DropsThatRunOutOfSlotsSayWhatFailed)
{
    const auto a = syxFile ("a.syx", "A");
    const auto broken = folder.getChildFile ("b.syx");
    broken.replaceWithText ("nope");
    const auto c = syxFile ("c.syx", "C");
    // Scrolls to the end so rows 498 and 499 are in view for the drop point.
    page->table.scrollToEnsureRowIsOnscreen (499);
    const auto* viewport = page->table.getViewport();
    // Five pixels into row 498, built like pointOnRow but for the scrolled view.
    const auto onRow498 = page->table.getPosition()
                          + juce::Point<int> (20, viewport->getY() + 498 * LibrarianComponent::rowHeight
                                                      - viewport->getViewPositionY() + 5);
    ASSERT_EQ (page->slotTableRow (onRow498), 498);
    // Sorted, the files are a, b (broken) and c. The file a fills row 498, b takes row 499 and
    // fails, and c finds no row left. The status reports one import from "499", running out of
    // slots, and one failure.
    page->filesDropped ({ c.getFullPathName(), broken.getFullPathName(), a.getFullPathName() }, onRow498.x, onRow498.y);
    EXPECT_TRUE (status().startsWith ("Imported 1 from 499 - ran out of slots before the rest.  1 failed: "))
        << status();
    EXPECT_TRUE (library().filled[498]);
    EXPECT_FALSE (library().filled[499]);

    // Hovering files over a row highlights it and selects it; leaving clears the highlight.
    page->fileDragMove ({ a.getFullPathName() }, onRow498.x, onRow498.y);
    EXPECT_EQ (page->fileDropRow, 498);
    EXPECT_EQ (page->selectedSlot(), 498);
    page->fileDragExit ({});
    EXPECT_EQ (page->fileDropRow, -1);
}
} // namespace
