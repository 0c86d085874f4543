/*
 * Runs the librarian page: a table of the library's slots with buttons that move patches between
 * the synth, the computer and the library, plus slot reordering by drag and drop and .syx import
 * by dropping files. Each button's onClick calls one method, which checks the selected slot,
 * changes processor.library, calls refreshTable and reports one line through `report`, choosing
 * action, refusal, background or result for it. The bulk loader and writer jobs report through
 * reportJobStatus and redraw the table through their onProgress and onFinished callbacks. Modal
 * dialogs go through showAlert, which numbers them so that only the newest one's answer is acted
 * on. The selected row and scroll position are stored on the processor and restored each time the
 * page is shown.
 */
#include "pages/LibrarianComponent.h"

#include "core/KorgLibraryImport.h"
#include "core/PatchLibrary.h"
#include "device/FolderListing.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <array>
#include <utility>

namespace
{
// Layout sizes in pixels, used by resized and the painting methods; each height is clipped there
// to the room that is left.
constexpr int pageInset = 10;
constexpr int statusHeight = 22;
constexpr float statusFontHeight = 12.0f;
constexpr float captionFontHeight = 10.0f;
constexpr float nameFontHeight = 22.0f;
constexpr float cellFontHeight = 12.0f;
constexpr int captionHeight = 13;
constexpr int buttonHeight = 28;
constexpr int buttonGap = 6;    // right of and below each button
constexpr int lineHeight = 34;  // one line of buttons
constexpr int sectionGap = 2;
constexpr int tableGap = 4;
constexpr int cellInsetX = 6;
constexpr int cellTrimWidth = 8;
constexpr int minColumnWidth = 30;
// Alpha bytes (0-255) for the orange tint of the selected row and of the capture button's fill.
constexpr juce::uint8 selectedRowAlpha = 0x4C;
constexpr juce::uint8 captureButtonAlpha = 0x59;
constexpr int dragScrollZone = 40;      // px at the table's top and bottom edge
// With both values, a pointer 20 px inside a zone asks for 0.6 * 20 = 12 px of scroll on each drag
// move, so the table scrolls faster the nearer the pointer is to its edge.
constexpr double dragScrollFactor = 0.6; // px scrolled per px of depth into the zone
constexpr float dropMarkerThickness = 2.0f;
// Only used to name the bank of the selected row: row 250 / 100 gives bank 2.
constexpr int slotsPerBank = 100;
// Characters a typed name is cut to before nameFromTyped trims it further to the byte limit.
constexpr int nameCharacters = 12;

// A case-insensitive check of the path's ending only, so "A.SYX" counts and the file need not
// exist.
bool isSyxPath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".syx");
}

// A library folder holds numbered program files: "NNN_<name>.syx".
bool holdsNumberedPrograms (const juce::File& folder)
{
    // Returns at the first match. "007_Bass.syx" matches; "07_Bass.syx" does not, because its
    // first three characters "07_" are not all digits.
    for (const auto& file : FolderListing (folder, ".syx").files)
    {
        const auto name = file.getFileName();
        if (name.length() > 3 && name.substring (0, 3).containsOnly ("0123456789") && name[3] == '_')
            return true;
    }
    return false;
}

// What moves with a slot when slots are reordered; the on-synth flag never does.
struct SlotContent
{
    // A copy of one slot's entries in the library's parallel arrays slots, filled, lfoSnapshots
    // and hasLfo, kept together so that a move carries all four.
    PatchData program;
    bool filled = false;
    SoftwareLfoEngine::Snapshot snapshot;
    bool hasLfo = false;
};

// Copies the slot out and leaves it as it was; callers overwrite it afterwards with putSlot. No
// range check: callers pass only slots that isSlot accepts.
SlotContent takeSlot (const PatchLibrary& library, int slot)
{
    const auto i = (size_t) slot;
    return { library.slots[i], library.filled[i], library.lfoSnapshots[i], library.hasLfo[i] };
}

// Clears onSynth for every slot written, so each slot touched by a move or a swap shows "not on
// synth" until it is written again.
void putSlot (PatchLibrary& library, int slot, SlotContent content)
{
    const auto i = (size_t) slot;
    library.slots[i] = std::move (content.program);
    library.filled[i] = content.filled;
    library.lfoSnapshots[i] = content.snapshot;
    library.hasLfo[i] = content.hasLfo;
    library.onSynth[i] = false;
}

} // namespace

// Wraps the text in double quotes without escaping any quote inside it.
juce::String LibrarianComponent::quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// True for 0 to numSlots - 1; the -1 that selectedSlot and slotTableRow give for "no row" is
// false.
bool LibrarianComponent::isSlot (int slot)
{
    return juce::isPositiveAndBelow (slot, PatchLibrary::numSlots);
}

bool LibrarianComponent::isLoaded (int slot) const
{
    // isSlot is checked first so that the filled array is never indexed out of range.
    return isSlot (slot) && processor.library.filled[(size_t) slot];
}

// True when any of the four sources has a target of 0 or more and a non-zero depth; a negative
// target or a zero depth counts as no routing. Decides the "yes" in the Extras column.
bool LibrarianComponent::hasActiveRouting (const SoftwareLfoEngine::Snapshot& s)
{
    return (s.lfo2.target >= 0 && s.lfo2.depth != 0) || (s.lfo3.target >= 0 && s.lfo3.depth != 0)
           || (s.logicTarget >= 0 && s.logicDepth != 0) || (s.xfadeTarget >= 0 && s.xfadeDepth != 0);
}

// Cuts to 12 characters, then drops the last character until the UTF-8 bytes fit
// PatchData::nameLength: twelve two-byte letters take 24 bytes and lose letters until they fit.
// Empty text gives an empty name.
juce::String LibrarianComponent::nameFromTyped (const juce::String& typed)
{
    auto name = typed.substring (0, nameCharacters);
    while (name.getNumBytesAsUTF8() > PatchData::nameLength)
        name = name.dropLastCharacters (1);
    return name;
}

// The page owns the window (the last argument of enterModalState keeps JUCE from deleting it);
// storing a new one deletes any dialog still open. Each call takes a new serial so that a callback
// can tell whether its dialog is still the current one.
void LibrarianComponent::showAlert (std::unique_ptr<juce::AlertWindow> window,
                                    std::function<void (int, juce::AlertWindow&)> completion)
{
    alertWindow = std::move (window);
    const int serial = ++dialogSerial;
    alertWindow->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<LibrarianComponent> (this), serial,
                                              completion = std::move (completion)] (int result) {
            // A dialog deleted because a newer one replaced it still reports 0: it no longer speaks for the page.
            if (safe == nullptr || safe->dialogSerial != serial || safe->alertWindow == nullptr)
                return;
            // Moved out before completion runs so that completion may open another dialog through
            // showAlert without deleting the window it is reading; this one is destroyed when the
            // callback returns.
            const auto dialog = std::move (safe->alertWindow);
            completion (result, *dialog);
        }),
        false);
}

// Sets the text only when it differs from the button's current text.
void LibrarianComponent::retitle (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

// Failures go through heldResult, successes through result.
void LibrarianComponent::reportResult (const juce::String& text, bool failed)
{
    if (failed)
        report.heldResult (text);
    else
        report.result (text);
}

// Text from something the user asked for goes through reportResult; anything else only as
// background text.
void LibrarianComponent::reportOutcome (const juce::String& text, bool failed, bool userAsked)
{
    if (userAsked)
        reportResult (text, failed);
    else
        report.background (text);
}

// jobCall says which call on a job is under way while its status arrives. During start the text is
// the first progress or the refusal; during cancel it is an action. Otherwise it is a later
// update: background while the job runs, and the final result once it has stopped, counted as
// failed when the job reports failures.
void LibrarianComponent::reportJobStatus (const juce::String& text, bool running, bool failures)
{
    switch (jobCall)
    {
        case JobCall::start:
            // The first progress text, or the refusal to start.
            if (running)
                report.action (text);
            else
                report.refusal (text);
            return;
        case JobCall::cancel:
            report.action (text);
            return;
        case JobCall::none:
            break;
    }
    if (running)
        report.background (text);
    else
        reportResult (text, failures);
}

LibrarianComponent::LibrarianComponent (MinilogueXDAudioProcessor& p) : processor (p)
{
    auto& header = table.getHeader();
    // Column ids slotColumn to statusColumn are what cellText and cellColour switch on; 30 px is
    // the narrowest each can be dragged to.
    header.addColumn ("Slot", slotColumn, 60, minColumnWidth);
    header.addColumn ("Name", nameColumn, 220, minColumnWidth);
    header.addColumn ("Extras", extrasColumn, 70, minColumnWidth);
    header.addColumn ("Status", statusColumn, 100, minColumnWidth);
    table.setColour (juce::ListBox::backgroundColourId, LookAndFeelMinilogue::sectionBg);
    // paintOverChildren places the drop marker by the same rowHeight, so both must stay the same.
    table.setRowHeight (rowHeight);
    // Single selection: selectedSlot reads only the first selected row.
    table.setMultipleSelectionEnabled (false);
    for (auto* child : std::initializer_list<juce::Component*> { &table, &sendSlotButton, &saveLibraryButton,
                                                                 &saveLibraryAsButton, &loadLibraryButton,
                                                                 &exportSyxButton, &importSyxButton, &loadBankButton,
                                                                 &loadAllButton })
        addAndMakeVisible (child);

    // The page hears the synthesizer before its own jobs do, so that the reply that ends a bulk job still finds it
    // running and is left to it.
    processor.midi.listeners.add (this);
    // Both jobs work on the same MIDI connection and the same library that the page edits.
    loader = std::make_unique<LibraryLoader> (processor.midi, processor.library);
    writer = std::make_unique<LibraryWriter> (processor.midi, processor.library);
    report.log = [this] (const juce::String& line) { processor.midi.logLine ("LIBRARIAN " + line); };
    report.show = [this] (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); };
    // A load counts as failed when any slot got no reply or was refused.
    loader->onStatus = [this] (const juce::String& text) {
        reportJobStatus (text, loader->running, loader->noReply > 0 || loader->refused > 0);
    };
    // A cancelled write leaves the synth part-way updated: that stays said.
    writer->onStatus = [this] (const juce::String& text) {
        reportJobStatus (text, writer->running, writer->failed > 0);
    };
    // Results of writes started from this page are shown here until the destructor calls
    // stopShowingOn; each one also redraws the table, since a write changes the slots' on-synth
    // state.
    processor.librarianWrites.showResultsOn (this, [this] (const juce::String& text, bool failed) {
        reportResult (text, failed);
        refreshTable();
    });
    loader->onProgress = [this] { refreshTable(); };
    writer->onProgress = [this] { refreshTable(); };
    // updateLoadBankLabel leaves the button alone while loader->running, so the bank label is set
    // again here when the job ends.
    loader->onFinished = [this] {
        updateLoadBankLabel();
        retitle (loadAllButton, "Load All 5 Banks");
        refreshTable();
    };
    writer->onFinished = [this] {
        retitle (libraryToSynthButton, "Library -> Synth");
        refreshTable();
    };
    loadBankButton.onClick = [this] { loadBank(); };

    // The three section captions, laid out by resized above their button rows.
    const std::array<std::pair<juce::Label*, const char*>, 3> captions { { { &librarianOnlyLabel, "IN THE LIBRARIAN ONLY" },
                                                                           { &computerLabel, "LIBRARIAN  <->  COMPUTER" },
                                                                           { &synthLabel, "LIBRARIAN  <->  SYNTH" } } };
    for (const auto& [label, text] : captions)
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (XdUI::sansFont (captionFontHeight));
        label->setColour (juce::Label::textColourId, LookAndFeelMinilogue::accentOrange);
        addAndMakeVisible (label);
    }

    addAndMakeVisible (libraryToSynthButton);
    libraryToSynthButton.onClick = [this] { libraryToSynth(); };
    loadAllButton.onClick = [this] { loadAll(); };
    // Safe before any selection: with no slot selected the label reads "Select a slot first".
    updateLoadBankLabel();
    addAndMakeVisible (captureButton);
    captureButton.onClick = [this] { captureToSelectedSlot(); };
    addAndMakeVisible (initSlotButton);
    initSlotButton.onClick = [this] { initSelectedSlot(); };
    addAndMakeVisible (renameButton);
    renameButton.onClick = [this] { renameSelectedSlot(); };
    addAndMakeVisible (savePatchToSynthButton);
    savePatchToSynthButton.onClick = [this] { writeSelectedSlotToSynth(); };
    captureButton.setColour (juce::TextButton::buttonColourId,
                             LookAndFeelMinilogue::accentOrange.withAlpha (captureButtonAlpha));
    addAndMakeVisible (followToggle);
    // Following starts switched on.
    followToggle.setToggleState (true, juce::dontSendNotification);
    followToggle.setTooltip (
        "When a preset is selected on the synth, automatically fetch it so the editor matches what you are hearing.");

    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    report.action ("Ready.");
    addAndMakeVisible (statusLabel);

    // Fetches that are put off arrive here when due; runDelayedFetch decides what to request.
    delayedFetch.onDue = [this] (const DelayedFetch::Request& request) { runDelayedFetch (request); };

    // Once, startupFetchDelayMs after the page is built, asks the synth for its current program as
    // a background read.
    startupFetch.onDue = [this] {
        report.background ("Reading the synth's current sound...");
        requestCurrentProgram (-1, false, "reading the synth's current sound");
    };
    // Tagged with this page so that the destructor clears the hook only if it is still this page's
    // and not one set by a newer page.
    processor.onStateRestored = RestoreHook { this };
    startupFetch.start (startupFetchDelayMs);

    sendSlotButton.onClick = [this] { sendSlotToEditBuffer(); };
    saveLibraryAsButton.onClick = [this] { saveLibraryAs(); };
    addAndMakeVisible (savePatchToComputerButton);
    savePatchToComputerButton.onClick = [this] { savePatchToComputer(); };
    saveLibraryButton.onClick = [this] { saveLibrary(); };
    loadLibraryButton.onClick = [this] { loadLibrary(); };
    exportSyxButton.onClick = [this] { exportSyx(); };
    importSyxButton.onClick = [this] { importSyx(); };
}

// The position is saved first, while the table still exists. The processor hooks, the write
// results and the MIDI listener are detached before the owned chooser, jobs and dialog are
// released, and those are released here in this order instead of the order of member destruction.
LibrarianComponent::~LibrarianComponent()
{
    rememberTablePosition();
    if (const auto* hook = processor.onStateRestored.target<RestoreHook>(); hook != nullptr && hook->page == this)
        processor.onStateRestored = nullptr;
    // The page's writes go on without it; their results go to the log only.
    processor.librarianWrites.stopShowingOn (this);
    processor.midi.listeners.remove (this);
    processor.midi.gate.forget (this);
    fileChooser.reset();
    writer.reset();
    loader.reset();
    alertWindow.reset();
}

// ---- table ------------------------------------------------------------------------------------------------------

int LibrarianComponent::getNumRows()
{
    // Every slot is a row, filled or not.
    return PatchLibrary::numSlots;
}

// An empty slot reads "-", "empty" and no extras; a row outside the slots reads empty in every
// column.
juce::String LibrarianComponent::cellText (int row, int columnId) const
{
    if (! isSlot (row))
        return {};
    const auto& library = processor.library;
    const auto i = (size_t) row;
    switch (columnId)
    {
        case slotColumn:
            return PatchLibrary::slotLabel (row);
        case nameColumn:
            return library.filled[i] ? library.slots[i].getDisplayName() : juce::String ("-");
        case statusColumn:
            // Three states: "empty" when not filled, "loaded" when filled and on the synth, "not
            // on synth" when filled but not on the synth.
            return ! library.filled[i] ? "empty" : (library.onSynth[i] ? "loaded" : "not on synth");
        case extrasColumn:
            // "yes" only when the slot is filled, carries an LFO snapshot and that snapshot routes
            // at least one source.
            return library.filled[i] && library.hasLfo[i] && hasActiveRouting (library.lfoSnapshots[i])
                       ? juce::String ("yes")
                       : juce::String();
        default:
            return {};
    }
}

juce::Colour LibrarianComponent::cellColour (int row, int columnId) const
{
    // Goes by the status text, so changing the words "not on synth" in cellText must change them
    // here too. The Extras column is always orange.
    const bool notOnSynth = columnId == statusColumn && cellText (row, columnId) == "not on synth";
    return (columnId == extrasColumn || notOnSynth) ? LookAndFeelMinilogue::accentOrange
                                                    : LookAndFeelMinilogue::silkscreenWhite;
}

void LibrarianComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (selected ? LookAndFeelMinilogue::accentOrange.withAlpha (selectedRowAlpha)
                        : LookAndFeelMinilogue::sectionBg);
}

void LibrarianComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (cellColour (row, columnId));
    g.setFont (XdUI::sansFont (columnId == nameColumn ? nameFontHeight : cellFontHeight));
    // Text starts 6 px in, is clipped to the cell width less 8 px, and shortened with an ellipsis
    // when it does not fit.
    g.drawText (cellText (row, columnId), cellInsetX, 0, width - cellTrimWidth, height,
                juce::Justification::centredLeft, true);
}

// A click on any column selects the row.
void LibrarianComponent::cellClicked (int row, int, const juce::MouseEvent&)
{
    selectSlot (row);
}

void LibrarianComponent::selectedRowsChanged (int)
{
    // The Load Bank button names the bank of the selected slot.
    updateLoadBankLabel();
}

int LibrarianComponent::selectedSlot() const
{
    // -1 when nothing is selected; isSlot also rejects a stored row outside the slots.
    const int row = table.getSelectedRows().size() > 0 ? table.getSelectedRows()[0] : -1;
    return isSlot (row) ? row : -1;
}

void LibrarianComponent::selectSlot (int row)
{
    // Selects without scrolling and deselects any other row.
    table.selectRow (row, false, true);
}

void LibrarianComponent::refreshTable()
{
    table.updateContent();
    table.repaint();
}

// Takes a point in page coordinates. Anything outside the viewport that holds the rows, such as
// the header, gives -1, so drops and drags over it hit no slot.
int LibrarianComponent::slotTableRow (juce::Point<int> pagePoint) const
{
    const auto local = table.getLocalPoint (this, pagePoint);
    const auto* viewport = table.getViewport();
    // The header and anything below the rows' view are no row, whatever the scroll position.
    if (viewport == nullptr || local.y < viewport->getY() || local.y >= viewport->getBottom())
        return -1;
    return table.getRowContainingPosition (local.x, local.y);
}

// Left unchanged while the loader runs, so its title stays as set by the job. Row 37 gives "Load
// Bank 0 from Synth", row 250 "Load Bank 2 from Synth".
void LibrarianComponent::updateLoadBankLabel()
{
    if (loader != nullptr && loader->running)
        return;
    const int row = selectedSlot();
    const juce::String text = row >= 0 ? "Load Bank " + juce::String (row / slotsPerBank) + " from Synth"
                                       : juce::String ("Select a slot first");
    retitle (loadBankButton, text);
}

// ---- position memory ------------------------------------------------------------------------------------------

namespace
{
// How far down the rows are scrolled, from 0 at the top to 1 at the bottom: content 3000 px high
// in a 600 px view at position 1200 gives 1200 / 2400 = 0.5. Content that fits the view gives 0.
double scrollFraction (const juce::TableListBox& table)
{
    const auto* viewport = table.getViewport();
    const auto* content = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    if (content == nullptr || content->getHeight() <= viewport->getViewHeight())
        return 0.0;
    return (double) viewport->getViewPositionY() / (double) (content->getHeight() - viewport->getViewHeight());
}
} // namespace

// Skipped until the page has been shown once, so a page built and destroyed unseen does not
// overwrite the stored row and scroll with -1 and 0.
void LibrarianComponent::rememberTablePosition()
{
    if (! hasBeenShown)
        return;
    processor.librarianRow = selectedSlot();
    // Clamped to 0..1 so that restoreTablePosition accepts it.
    processor.librarianScroll = juce::jlimit (0.0, 1.0, scrollFraction (table));
    processor.midi.logLine ("LIBPOS saved: row=" + juce::String (processor.librarianRow)
                            + " scroll=" + juce::String (processor.librarianScroll, 4));
}

// Hiding stores the position; showing restores it. The restore is posted as a later message so
// that it runs after this visibility change has been handled, and the SafePointer drops it if the
// page has been deleted by then.
void LibrarianComponent::visibilityChanged()
{
    if (! isVisible())
    {
        rememberTablePosition();
        return;
    }
    hasBeenShown = true;
    processor.midi.logLine ("LIBPOS restore requested: row=" + juce::String (processor.librarianRow) + " scroll="
                            + juce::String (processor.librarianScroll, 4) + " tableH=" + juce::String (table.getHeight()));
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<LibrarianComponent> (this)] {
        if (safe != nullptr)
            safe->restoreTablePosition();
    });
}

void LibrarianComponent::restoreTablePosition()
{
    // The stored values come from a saved state: only rows and fractions in range are used.
    const int row = processor.librarianRow;
    const double scroll = processor.librarianScroll;
    if (isSlot (row))
    {
        // Selects without scrolling and deselects others, then scrolls just enough to show the
        // row.
        table.selectRow (row, true, true);
        table.scrollToEnsureRowIsOnscreen (row);
    }
    auto* viewport = table.getViewport();
    const auto* content = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    // Only fractions above 0 and up to 1 are used; 0, out-of-range values and NaN leave the scroll
    // set by the row. With content 3000 px, view 600 px and 0.5, the view moves to 1200.
    if (scroll > 0.0 && scroll <= 1.0 && content != nullptr)
        viewport->setViewPosition (
            viewport->getViewPositionX(),
            juce::jmax (0, juce::roundToInt ((content->getHeight() - viewport->getViewHeight()) * scroll)));
    processor.midi.logLine ("LIBPOS restore applied: row=" + juce::String (row) + " scroll=" + juce::String (scroll, 4)
                            + " -> now=" + juce::String (scrollFraction (table), 4)
                            + " tableH=" + juce::String (table.getHeight()));
}

// ---- painting and layout ---------------------------------------------------------------------------------------

void LibrarianComponent::paint (juce::Graphics& g)
{
    // The page background behind the sections; the table paints its own rows.
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

// Draws the outline of the row under a slot drag over the table. rowTop is in table coordinates:
// row 5 with the view scrolled by exactly five rows lands at the viewport's top edge. getLocalArea
// turns it into page coordinates.
void LibrarianComponent::paintOverChildren (juce::Graphics& g)
{
    const auto* viewport = table.getViewport();
    if (dropTargetRow < 0 || viewport == nullptr)
        return;
    const auto rowTop = viewport->getY() + dropTargetRow * rowHeight - viewport->getViewPositionY();
    const juce::Rectangle<int> marker (viewport->getX(), rowTop, viewport->getViewWidth(), rowHeight);
    g.setColour (LookAndFeelMinilogue::accentOrange);
    g.drawRect (getLocalArea (&table, marker).toFloat(), dropMarkerThickness);
}

void LibrarianComponent::resized()
{
    // The status line takes the bottom, then the sections come from the top in the order called
    // below and the table gets what is left.
    auto area = getLocalBounds().reduced (pageInset);
    statusLabel.setBounds (area.removeFromBottom (juce::jmin (statusHeight, area.getHeight())));

    using Button = std::pair<juce::Component*, int>;
    // Two passes over one section's buttons: the first counts the lines they wrap into so that
    // their height can be taken from area, the second places them.
    const auto layOutSection = [&area] (juce::Label& caption, std::initializer_list<Button> buttons) {
        caption.setBounds (area.removeFromTop (juce::jmin (captionHeight, area.getHeight())));
        // With a row 500 px wide, the synth buttons wrap after 160+6+210+6 = 382 px (170 more
        // would pass 500), again after 176+150+6 = 332 px, and again after 196+190+6 = 392 px, so
        // four lines take 4 * 34 = 136 px.
        int lines = 1;
        int x = 0;
        for (const auto& [button, width] : buttons)
        {
            if (x + width + buttonGap > area.getWidth())
            {
                ++lines;
                x = width + buttonGap;
            }
            else
            {
                x += width + buttonGap;
            }
        }
        const auto lineArea = area.removeFromTop (juce::jmin (lines * lineHeight, area.getHeight()));
        // A wrapping row: a button that does not fit starts the next line (one alone on a line stays there).
        int bx = 0;
        int by = 0;
        for (const auto& [button, width] : buttons)
        {
            // bx > 0 keeps a button that is wider than the row on the line it starts instead of
            // moving it down again.
            if (bx > 0 && bx + width + buttonGap > lineArea.getWidth())
            {
                bx = 0;
                by += lineHeight;
            }
            button->setBounds (lineArea.getX() + bx, lineArea.getY() + by, width, buttonHeight);
            bx += width + buttonGap;
        }
        area.removeFromTop (juce::jmin (sectionGap, area.getHeight()));
    };

    layOutSection (synthLabel, { { &captureButton, 160 }, { &sendSlotButton, 210 }, { &savePatchToSynthButton, 170 },
                                 { &loadAllButton, 150 }, { &loadBankButton, 190 }, { &followToggle, 190 },
                                 { &libraryToSynthButton, 170 } });
    layOutSection (computerLabel, { { &loadLibraryButton, 140 }, { &savePatchToComputerButton, 190 },
                                    { &saveLibraryButton, 170 }, { &saveLibraryAsButton, 150 },
                                    { &importSyxButton, 170 }, { &exportSyxButton, 150 } });
    layOutSection (librarianOnlyLabel, { { &renameButton, 100 }, { &initSlotButton, 100 } });
    // The table fills all the height left below the three sections.
    area.removeFromTop (juce::jmin (tableGap, area.getHeight()));
    table.setBounds (area);
}

// ---- slot editing ------------------------------------------------------------------------------------------------

juce::var LibrarianComponent::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // The first selected row's index as an int; with no selection the description is void, so no
    // drag starts.
    return rows.isEmpty() ? juce::var() : juce::var (rows[0]);
}

bool LibrarianComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts any drag whose description is an int, which is what getDragSourceDescription gives.
    return details.description.isInt();
}

// tableY is in table coordinates, header included. 10 px from the top gives distance 10 - 40 = -30
// and scrolls up by 18 px; the view never goes above 0.
void LibrarianComponent::autoScrollForDrag (int tableY)
{
    auto* viewport = table.getViewport();
    const int h = table.getHeight();
    if (viewport == nullptr || h <= 0)
        return;
    int distance = 0;
    if (tableY < dragScrollZone)
        distance = tableY - dragScrollZone;
    else if (tableY > h - dragScrollZone)
        distance = tableY - (h - dragScrollZone);
    if (distance != 0)
        viewport->setViewPosition (viewport->getViewPositionX(),
                                   juce::jmax (0, viewport->getViewPositionY()
                                                      + juce::roundToInt (dragScrollFactor * distance)));
}

void LibrarianComponent::itemDragMove (const SourceDetails& details)
{
    // The drag position arrives in page coordinates, so it is converted for the scroll zone;
    // slotTableRow converts it itself.
    autoScrollForDrag (table.getLocalPoint (this, details.localPosition).y);
    const int row = slotTableRow (details.localPosition);
    // Repaints only when the hovered row changes.
    if (row != dropTargetRow)
    {
        dropTargetRow = row;
        repaint();
    }
}

void LibrarianComponent::itemDragExit (const SourceDetails&)
{
    dropTargetRow = -1;
    repaint();
}

void LibrarianComponent::itemDropped (const SourceDetails& details)
{
    // from is the dragged row, to the row under the drop point; -1 for either, or the same row,
    // makes moveOrSwapSlots do nothing. The modifier keys are read at the moment of the drop.
    const int from = details.description.isInt() ? (int) details.description : -1;
    const int to = slotTableRow (details.localPosition);
    dropTargetRow = -1;
    repaint();
    moveOrSwapSlots (from, to, isSwapDrop (juce::ModifierKeys::currentModifiers));
}

bool LibrarianComponent::isSwapDrop (juce::ModifierKeys held)
{
#if JUCE_MAC
    return held.isAltDown();
#else
    // Window managers take Alt-drag to move windows, so Ctrl at the drop swaps too.
    return held.isAltDown() || held.isCtrlDown();
#endif
}

// A swap exchanges two slots. A move shifts the slots between: moving 2 to 5 copies 3 into 2, 4
// into 3, 5 into 4 and then the old 2 into 5; moving 5 to 2 runs the other way. Every slot touched
// loses its on-synth flag through putSlot.
void LibrarianComponent::moveOrSwapSlots (int from, int to, bool swap)
{
    if (from < 0 || to < 0 || from == to)
        return;
    auto& library = processor.library;
    const bool inRange = isSlot (from) && isSlot (to);
    if (swap)
    {
        if (inRange)
        {
            auto taken = takeSlot (library, from);
            putSlot (library, from, takeSlot (library, to));
            putSlot (library, to, std::move (taken));
        }
        report.action ("Swapped " + PatchLibrary::slotLabel (from) + " with " + PatchLibrary::slotLabel (to)
                    + " (in the librarian only - not yet written to the synth).");
    }
    else
    {
        if (inRange)
        {
            auto taken = takeSlot (library, from);
            const int step = from < to ? 1 : -1;
            for (int i = from; i != to; i += step)
                putSlot (library, i, takeSlot (library, i + step));
            putSlot (library, to, std::move (taken));
        }
        report.action ("Moved " + PatchLibrary::slotLabel (from) + " to " + PatchLibrary::slotLabel (to)
                    + " - slots in between shifted. " + swapHint + " Nothing has been written to the synth yet.");
    }
    // The selection follows the moved slot to its new place.
    selectSlot (to);
    refreshTable();
}

void LibrarianComponent::renameSelectedSlot()
{
    // Needs a selected, filled slot.
    const int slot = selectedSlot();
    if (slot < 0 || ! processor.library.filled[(size_t) slot])
    {
        report.refusal ("Select a loaded slot first.");
        return;
    }

    auto dialog = std::make_unique<juce::AlertWindow> (
        "Rename " + PatchLibrary::slotLabel (slot),
        "The minilogue xd stores names as 12 characters. Longer names are truncated.", juce::MessageBoxIconType::NoIcon);
    // The editor starts with the slot's current name; Return answers 1 and Escape 0.
    dialog->addTextEditor ("name", processor.library.slots[(size_t) slot].getDisplayName(), "Name:");
    dialog->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The slot is captured when the dialog opens, so a later change of selection does not change
    // which slot is renamed.
    showAlert (std::move (dialog), [this, slot] (int result, juce::AlertWindow& shown) {
        if (result == 1)
            renameSlot (slot, shown.getTextEditorContents ("name"));
    });
}

void LibrarianComponent::renameSlot (int slot, const juce::String& text)
{
    // A slot emptied while the dialog was open is left empty.
    if (! isSlot (slot) || ! processor.library.filled[(size_t) slot])
        return;
    // The typed text is cut to fit the synth's name field before being stored.
    const auto name = nameFromTyped (text);
    // A copy of the program is renamed and handed back to setPatch.
    auto program = processor.library.slots[(size_t) slot];
    program.setName (name.toStdString());
    processor.library.setPatch (slot, std::move (program), false, true);
    refreshTable();
    report.action (PatchLibrary::slotLabel (slot) + " renamed to " + quoted (name)
                + " in the librarian. The synth is unchanged - use Save Patch -> Synth if you want the name on the "
                  "instrument too.");
}

void LibrarianComponent::initSelectedSlot()
{
    // Any selected slot, empty or not, becomes the INIT program.
    const int slot = selectedSlot();
    if (slot < 0)
    {
        report.refusal ("Select a slot to initialise.");
        return;
    }
    processor.library.setPatch (slot, PatchData::makeInit(), false, false);
    refreshTable();
    report.action (PatchLibrary::slotLabel (slot) + " initialised as " + quoted ("INIT")
                + " in the librarian. The synth is unchanged until you use 'Save Patch -> Synth'.");
}

// ---- file operations -----------------------------------------------------------------------------------------------

void LibrarianComponent::openChooser (const juce::String& title, const juce::String& filter, int chooserFlags, bool native,
                                      std::function<void (const juce::File&)> onChosen, const juce::File& start)
{
    // A new chooser replaces and deletes any previous one; the page owns it until the destructor
    // resets it.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, filter, native);
    fileChooser->launchAsync (chooserFlags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser) {
        const auto results = chooser.getResults();
        // Cancelling gives no results or a default File, and then onChosen is not called.
        if (! results.isEmpty() && results[0] != juce::File())
            onChosen (results[0]);
    });
}

void LibrarianComponent::loadLibrary()
{
#if JUCE_LINUX
    constexpr bool native = false; // the desktop's own dialogs pick files or folders, never both
#else
    constexpr bool native = true;
#endif
    openChooser ("Choose a library folder, or a Korg .mnlgxdlib file", {},
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::canSelectDirectories,
                 native, [this] (const juce::File& chosen) { loadLibraryFrom (chosen); });
}

// Files with a Korg extension are imported; any other file is refused. Anything that is not a
// file, a folder or a missing path, is passed to loadLibraryFromFolder, which reports its own
// failure. The extension is compared in lower case, so ".MNLGXDLIB" counts too.
void LibrarianComponent::loadLibraryFrom (const juce::File& chosen)
{
    if (chosen.existsAsFile())
    {
        const auto extension = chosen.getFileExtension().toLowerCase();
        if (extension == ".mnlgxdlib" || extension == ".mnlgxdprog")
        {
            importKorgLibrary (chosen);
            return;
        }
        report.refusal ("That is a file, not a library folder - and not a Korg .mnlgxdlib either. Choose the FOLDER a "
                    "library was saved into, or a .mnlgxdlib from Korg's Librarian.");
        return;
    }

    const auto loaded = processor.library.loadLibraryFromFolder (chosen);
    if (loaded.result.failed())
    {
        report.refusal ("Load failed: " + loaded.result.getErrorMessage());
    }
    else
    {
        // The count of LFO snapshots restored by the load just done.
        const int n = processor.library.lfoSidecarSlotCount;
        // Files that could not be read are a warning that stays.
        const auto text = "Library loaded from " + chosen.getFullPathName() + "  -  " + juce::String (n)
                          + " LFO snapshot(s) restored"
                          + (n == 0 ? " (no xd-editor-lfo.txt in that folder, or it was empty)" : "")
                          + (loaded.skipped.isNotEmpty() ? "  -  " + loaded.skipped : juce::String());
        // Slots whose files were skipped turn the success line into a refusal, so the skipped list
        // stays in view.
        if (loaded.skipped.isNotEmpty())
            report.refusal (text);
        else
            report.action (text);
    }
    // Redrawn even after a failed load, since a load may have changed slots before failing.
    refreshTable();
}

void LibrarianComponent::importKorgLibrary (const juce::File& file)
{
    // Replaces the library's slots from the Korg file; on success the count says how many programs
    // came in.
    const auto outcome = KorgLibraryImport::importKorgLibrary (processor.library, file);
    if (outcome.result.failed())
        report.refusal ("Load failed: " + outcome.result.getErrorMessage());
    else
        report.action (juce::String (outcome.count) + " program(s) loaded from " + file.getFileName()
                    + "  -  none of them are on the synth yet; use Library -> Synth to write them, after backing up "
                      "what is on the instrument now.");
    refreshTable();
}

// Four cases: no folder but a former one (after a Korg import), no folder at all, a folder that no
// longer exists, and a folder that exists. All but the last explain and open Save As. A relative
// libraryFolder gives a default File from rememberedFolder and so takes the "no longer exists"
// path.
void LibrarianComponent::saveLibrary()
{
    const auto remembered = processor.library.libraryFolder;
    if (remembered.isEmpty() && processor.library.formerFolder.isNotEmpty())
    {
        report.refusal ("This library was replaced from a Korg file, so it has no folder yet - choose one (the old folder "
                    "is only rewritten if you choose it); "
                    + quoted ("Save Library -> Disk") + " will reuse it from then on.");
        saveLibraryAs();
        return;
    }
    if (remembered.isEmpty())
    {
        report.refusal ("No folder remembered yet - this library has not been loaded from or saved to disk in this "
                    "session (loading banks from the synth doesn't set one). Choose a folder; "
                    + quoted ("Save Library -> Disk") + " will reuse it from then on.");
        saveLibraryAs();
        return;
    }
    const auto folder = rememberedFolder();
    if (! folder.isDirectory())
    {
        report.refusal ("The remembered folder no longer exists (" + remembered + "). Choose a new one.");
        saveLibraryAs();
        return;
    }
    saveLibraryTo (folder);
}

void LibrarianComponent::saveLibraryAs()
{
    // Without a folder of its own, a library that lost its folder to an import starts where it was.
    auto start = juce::File();
    const auto& former = processor.library.formerFolder;
    // The former folder is used only when it is a full path that still exists; otherwise start
    // stays a default File and the chooser picks its own starting place.
    if (processor.library.libraryFolder.isEmpty() && juce::File::isAbsolutePath (former)
        && juce::File (former).isDirectory())
        start = juce::File (former);

    // No overwrite warning of the dialog's own: it would also come for an empty folder, and the page asks once
    // about a folder that holds another library.
    openChooser ("Name a new folder for this library", {},
                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::canSelectDirectories,
                 true, [this] (const juce::File& chosen) { saveLibraryAsInto (chosen); }, start);
}

// The own-folder test compares path strings exactly, so another spelling of the same folder counts
// as another folder and is asked about if it holds numbered files. A path that does not exist yet
// is saved into directly.
void LibrarianComponent::saveLibraryAsInto (const juce::File& chosen)
{
    // Saving into another library's folder would mix two libraries: ask first.
    const bool ownFolder = chosen.getFullPathName() == processor.library.libraryFolder;
    if (chosen.isDirectory() && ! ownFolder && holdsNumberedPrograms (chosen))
        askBeforeSavingInto (chosen);
    else
        saveLibraryTo (chosen);
}

void LibrarianComponent::askBeforeSavingInto (const juce::File& folder)
{
    auto dialog = std::make_unique<juce::AlertWindow> (
        "Save into " + folder.getFileName() + "?",
        "That folder already holds numbered program files - another library. Saving there replaces the files of the "
        "slots this library fills and mixes the rest.",
        juce::MessageBoxIconType::WarningIcon);
    dialog->addButton ("Save There", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The folder is captured by value, so the answer saves where the question named.
    showAlert (std::move (dialog), [this, folder] (int result, juce::AlertWindow&) {
        if (result == 1)
            saveLibraryTo (folder);
    });
}

// Three outcomes: failed, saved without the LFO sidecar (the note stays in view as a refusal), or
// saved in full.
void LibrarianComponent::saveLibraryTo (const juce::File& folder)
{
    const auto saved = processor.library.saveLibraryToFolder (folder);
    // A note that the LFO setups were not saved there is a warning that stays.
    if (saved.result.failed())
        report.refusal ("Save failed: " + saved.result.getErrorMessage());
    else if (saved.sidecarNote.isNotEmpty())
        report.refusal ("Library saved to " + folder.getFullPathName() + "  -  " + saved.sidecarNote);
    else
        report.action ("Library saved to " + folder.getFullPathName());
}

// Needs a selected, filled slot. With a remembered folder that exists, only this slot is written;
// without one, Save As is opened and saves the whole library into the folder chosen.
void LibrarianComponent::savePatchToComputer()
{
    const int slot = selectedSlot();
    if (slot < 0)
    {
        report.refusal ("Select a patch first.");
        return;
    }
    if (! processor.library.filled[(size_t) slot])
    {
        report.refusal ("That slot is empty - nothing to save.");
        return;
    }
    const auto folder = rememberedFolder();
    if (folder.isDirectory())
    {
        bool ok = false;
        const auto text = PatchLibrary::slotLabel (slot) + " " + saveSlotToComputerIn (slot, folder, ok);
        if (ok)
            report.action (text);
        else
            report.refusal (text);
        return;
    }
    report.refusal ("No library folder yet - choose one, and both Save Patch -> Computer and Save Library -> Disk will "
                "reuse it from then on.");
    saveLibraryAs();
}

// An empty or relative path gives a default File, whose isDirectory is false, so callers fall into
// their "choose a folder" branch.
juce::File LibrarianComponent::rememberedFolder() const
{
    const auto& remembered = processor.library.libraryFolder;
    return remembered.isNotEmpty() && juce::File::isAbsolutePath (remembered) ? juce::File (remembered) : juce::File();
}

// ok is false on every path except a write without a sidecar note. The text returned follows the
// slot label in the status line.
juce::String LibrarianComponent::saveSlotToComputerIn (int slot, const juce::File& folder, bool& ok)
{
    ok = false;
    if (! isSlot (slot))
        return "computer save FAILED: Slot out of range";

    auto& library = processor.library;
    const auto i = (size_t) slot;
    // A slot with no LFO setup of its own is given the one that is live now, and hasLfo is set, so
    // the file written carries a setup; the final text says which one it carries.
    const bool hadOwnSetup = library.hasLfo[i];
    if (! hadOwnSetup)
    {
        library.lfoSnapshots[i] = processor.lfoEngine.captureSnapshot();
        library.hasLfo[i] = true;
    }
    if (! library.filled[i])
        return "computer save FAILED: That slot is empty";

    if (! folder.isDirectory())
    {
        // A missing folder is created first; failure to create it ends the save.
        const auto created = folder.createDirectory();
        if (created.failed())
            return "computer save FAILED: " + created.getErrorMessage();
    }
    // The folder is remembered before the write, so it is reused even when the write below fails.
    library.libraryFolder = folder.getFullPathName();

    // The slot's file, then its line merged into the folder's sidecar (every other line stays as on disk).
    const auto written = library.saveSlotToFolder (slot, folder);
    if (written.result.failed())
        return "computer save FAILED: " + written.result.getErrorMessage();

    // Saved, but without its LFO setup: not a whole save.
    ok = written.sidecarNote.isEmpty();
    if (! ok)
        return "saved to " + folder.getFullPathName() + "  -  " + written.sidecarNote;
    return "saved to " + folder.getFullPathName()
           + (hadOwnSetup ? "  -  with its own LFO 2/3/LOGIC/CROSSFADER setup"
                          : "  -  with the LFO 2/3/LOGIC/CROSSFADER setup that is live now");
}

// The destination slot is taken when the chooser opens, not when the file is picked.
void LibrarianComponent::importSyx()
{
    const int slot = selectedSlot();
    if (slot < 0)
    {
        report.refusal ("Select a destination slot first.");
        return;
    }
    openChooser ("Import a .syx file (SysEx patch dump)", {},
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, true,
                 [this, slot] (const juce::File& file) { importSyxFrom (file, slot); });
}

void LibrarianComponent::importSyxFrom (const juce::File& file, int slot)
{
    // Case-insensitive, so ".SYX" is accepted.
    if (! file.getFileExtension().equalsIgnoreCase (".syx"))
    {
        report.refusal ("That is not a .syx file (" + file.getFileName() + ") - nothing was imported.");
        return;
    }
    const auto imported = processor.library.importPatchSyx (file, slot);
    if (imported.wasOk())
        report.action ("Imported into " + PatchLibrary::slotLabel (slot));
    else
        report.refusal ("Import failed: " + imported.getErrorMessage());
    // Redrawn after a failure too.
    refreshTable();
}

void LibrarianComponent::exportSyx()
{
    const int slot = selectedSlot();
    if (slot < 0 || ! processor.library.filled[(size_t) slot])
    {
        report.refusal ("Select a loaded slot first.");
        return;
    }
    // The chooser filters for .syx and warns before overwriting an existing file.
    openChooser ("Export slot as .syx", "*.syx",
                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting,
                 true, [this, slot] (const juce::File& file) { exportSyxTo (file, slot); });
}

void LibrarianComponent::exportSyxTo (const juce::File& file, int slot)
{
    // Exported for the MIDI channel set at this moment.
    const auto exported = processor.library.exportPatchSyx (slot, file, processor.midi.midiChannel.load());
    if (exported.wasOk())
        report.action ("Exported to " + file.getFullPathName());
    else
        report.refusal ("Export failed: " + exported.getErrorMessage());
}

// ---- file drops ------------------------------------------------------------------------------------------------------

bool LibrarianComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Accepts a drag if any path ends in .syx; filesDropped drops the others.
    for (const auto& path : files)
        if (isSyxPath (path))
            return true;
    return false;
}

void LibrarianComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    // Entering is handled as a first move.
    fileDragMove (files, x, y);
}

// Selects the row under the pointer as feedback; moving off the rows leaves the last selection.
void LibrarianComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    const int row = slotTableRow ({ x, y });
    if (row == fileDropRow)
        return;
    fileDropRow = row;
    if (row >= 0)
        selectSlot (row);
    repaint();
}

void LibrarianComponent::fileDragExit (const juce::StringArray&)
{
    fileDropRow = -1;
    repaint();
}

// Imports every dropped .syx file into consecutive slots, starting at the row under the drop.
void LibrarianComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const int row = slotTableRow ({ x, y });
    fileDropRow = -1;
    repaint();
    if (row < 0)
    {
        report.refusal ("Drop .syx files onto a slot row.");
        return;
    }

    juce::StringArray paths;
    for (const auto& path : files)
        if (isSyxPath (path))
            paths.add (path);
    if (paths.isEmpty())
    {
        report.refusal ("Nothing dropped was a .syx file.");
        return;
    }
    // Sorted ignoring case, so files land in name order: "a.syx", "B.syx" and "c.syx" fill row,
    // row+1 and row+2.
    paths.sort (true);

    // Slots from row to the last one. With room 2 and three files, two are imported and the third
    // stops the loop with a refusal.
    const int room = PatchLibrary::numSlots - row;
    int imported = 0;
    int failed = 0;
    juce::String firstFailure;
    // The failure count and the first failure's message, or nothing when none failed.
    const auto failures = [&failed, &firstFailure] {
        return failed > 0 ? "  " + juce::String (failed) + " failed: " + firstFailure : juce::String();
    };
    for (int i = 0; i < paths.size(); ++i)
    {
        if (i == room)
        {
            report.refusal ("Imported " + juce::String (imported) + " from " + PatchLibrary::slotLabel (row)
                        + " - ran out of slots before the rest." + failures());
            refreshTable();
            return;
        }
        // Relative paths count as failures and still take up their slot: the next file goes to row
        // + i + 1 either way.
        const auto result = juce::File::isAbsolutePath (paths[i])
                                ? processor.library.importPatchSyx (juce::File (paths[i]), row + i)
                                : juce::Result::fail ("Not a full path: " + paths[i]);
        if (result.failed())
        {
            // Only the first failure's message is kept; later ones are only counted.
            if (failed++ == 0)
                firstFailure = result.getErrorMessage();
        }
        else
        {
            ++imported;
        }
    }
    const auto text = "Imported " + juce::String (imported) + (imported == 1 ? " patch from " : " patches from ")
                      + PatchLibrary::slotLabel (row) + "." + failures();
    // Any failure turns the summary into a refusal.
    if (failed > 0)
        report.refusal (text);
    else
        report.action (text);
    refreshTable();
}

