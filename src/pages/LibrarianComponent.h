#pragma once

#include "core/PluginProcessor.h"
#include "core/StatusReport.h"
#include "device/MidiIOManager.h"
#include "jobs/LibraryLoader.h"
#include "jobs/LibraryWriter.h"
#include "pages/DelayedFetch.h"
#include "pages/OneShotTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The Librarian page: the 500 slots of the processor's library in a table, with controls in three sections that move
// programs between the librarian (slots in memory), the computer (files) and the synth (SysEx). Slots are reordered by
// dragging rows, renamed and initialised here; folders, .syx files and Korg library files are read and written here.
// It reads the synthesizer's current program 600 ms after the page is built and whenever the editor asks ("Resync from
// Synth"), follows the synthesizer's program changes, recalls a slot on a double-click, captures the synthesizer's
// live sound into a slot and moves programs to and from the synthesizer one at a time or in bulk (its own loader and
// writer). Single requests of the page take no SysEx connection; each goes through the SysEx gate with its own answer
// and timeout handlers, so what an answer means never depends on a later request. Capture Live, Send Slot and Save
// Patch -> Synth are refused while a bulk job holds the connection. Every text goes through the page's StatusReport:
// a refusal, failure, warning or hint of the user's action stays until the user's next action, and background texts
// (follow, the startup fetch, progress, SysEx nobody asked for) go to the log meanwhile. The page's writes belong to
// the processor's LibrarianWrites, so that one the user confirmed outlives the page.
// The code is split by concern over several files:
// LibrarianComponent.cpp (table, layout, slot editing, files), LibrarianComponentSynth.cpp (fetch, follow, recall,
// replies), LibrarianComponentCapture.cpp (Capture Live and its naming dialog) and LibrarianComponentTransfers.cpp
// (Send Slot, Save Patch, Load Bank, Load All, Library -> Synth). Message thread only; no locks.
class LibrarianComponent final : public juce::Component,
                                 public juce::TableListBoxModel,
                                 public juce::DragAndDropContainer,
                                 public juce::DragAndDropTarget,
                                 public juce::FileDragAndDropTarget,
                                 public MidiIOManager::Listener
{
public:
    // Table column ids.
    enum Column
    {
        slotColumn = 1,
        nameColumn = 2,
        statusColumn = 3,
        extrasColumn = 4
    };

    static constexpr int startupFetchDelayMs = 600;
    static constexpr int rowHeight = 30;

    // Joins the processor's MIDI listeners, builds its loader and writer and schedules the startup fetch.
    explicit LibrarianComponent (MinilogueXDAudioProcessor& processor);
    // Stores the table position (once shown), leaves the MIDI listeners and the processor's hooks it still has; a
    // startup fetch still due then does nothing.
    ~LibrarianComponent() override;

    // The user asks for the synthesizer's current program ("Resync from Synth"): a non-empty status goes to the status
    // line as the user's action, and the answer, or its absence, is the action's result. The int is unused.
    void fetchCurrentPatch (const juce::String& status, int);

    // The double-click on a row: program change to the slot's number, the slot's software-LFO routing (or all
    // routing off), then a fetch 300 ms later whose reply is compared with the slot.
    void recallSlot (int row);

    // "Capture Live -> Slot": asks for the synthesizer's current program for the selected slot.
    void captureToSelectedSlot();
    // The naming dialog after a capture: a name and where the program goes.
    void promptRenameThenWriteToSynth (int slot);
    // The naming dialog's result (0 cancel, 1 everywhere, 2 computer, 3 synth, 4 librarian) with the typed name.
    // Nothing happens when the slot was emptied while the dialog was open.
    void completeNaming (int slot, int result, const juce::String& typed);

    // What the naming dialog decided, kept for the step that runs once the computer side is done.
    struct NamedProgram
    {
        int slot = -1;
        std::vector<uint8_t> program; // the bytes carrying the new name
        juce::String name;
        bool toSynth = false;
    };
    // The last step of results 1 to 3, with the text of what happened on the computer side.
    // computerOk: the computer side kept the program whole; otherwise its text is a warning that stays.
    void finishNaming (const NamedProgram& named, const juce::String& computerText, bool computerOk = true);

    // The section "LIBRARIAN <-> SYNTH".
    void sendSlotToEditBuffer();
    void writeSelectedSlotToSynth();
    void loadBank();
    void loadAll();
    void libraryToSynth();
    // The second dialog of Library -> Synth: skip or wipe the empty slots of the range; then the writer starts.
    void promptWipeThenWriteRange (int first, int last);
    void startWriter (int first, int last, bool wipe);
    // A bulk job (loader, writer, scanner, unit manager) holds the SysEx connection, or the auto-map runs.
    bool sysExConnectionBusy() const;

    // "Load Bank n from Synth" for the selected row, "Select a slot first" without one; untouched while a load runs.
    void updateLoadBankLabel();
    // Stores the selected row and the scroll fraction in the processor; nothing before the page was first shown.
    void rememberTablePosition();
    // Selects and reveals the remembered row, then sets the remembered scroll fraction.
    void restoreTablePosition();

    // What the table shows for a row (0..499) in a column, and in which colour.
    juce::String cellText (int row, int columnId) const;
    juce::Colour cellColour (int row, int columnId) const;
    // The table row at a point in page coordinates; -1 beside the table, over its header or past its rows.
    int slotTableRow (juce::Point<int> pagePoint) const;
    int selectedSlot() const; // the first selected row, -1 when none
    void selectSlot (int row); // selects one row, scrolling it into view
    void refreshTable();

    // Slot editing, in the librarian only. A move shifts the slots in between; a swap exchanges two slots.
    // Whether a row drop swaps instead of moving: Option (Alt) held; elsewhere than macOS Ctrl too.
    static bool isSwapDrop (juce::ModifierKeys held);
#if JUCE_MAC
    static constexpr const char* swapHint = "Hold Option while dragging to swap instead.";
#else
    static constexpr const char* swapHint = "Hold Ctrl while dragging to swap instead.";
#endif
    void moveOrSwapSlots (int from, int to, bool swap);
    void renameSelectedSlot();
    // The rename dialog's result for a slot fixed when it opened.
    void renameSlot (int slot, const juce::String& text);
    void initSelectedSlot();

    // File operations (the section "LIBRARIAN <-> COMPUTER"). The dialogs call the functions that take a path.
    void loadLibrary();
    void loadLibraryFrom (const juce::File& chosen);
    void saveLibrary();
    void saveLibraryAs();
    // The Save As dialog's choice: a folder that already holds another library's program files is asked about first.
    void saveLibraryAsInto (const juce::File& chosen);
    void saveLibraryTo (const juce::File& folder);
    void savePatchToComputer();
    juce::String saveSlotToComputerIn (int slot, const juce::File& folder, bool& ok);
    void importSyx();
    void importSyxFrom (const juce::File& file, int slot);
    void exportSyx();
    void exportSyxTo (const juce::File& file, int slot);

    // juce::Component
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // juce::FileDragAndDropTarget (page coordinates)
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // juce::DragAndDropTarget (page coordinates)
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // MidiIOManager::Listener
    void sysExReceived (const std::vector<uint8_t>& body) override;
    void programChangeReceived (int bank, int program) override;

    int fileDropRow = -1;      // row under a file drag, -1 when none
    bool hasBeenShown = false; // gates rememberTablePosition
    // Called after the edit buffer was replaced in answer to a fetch: true when the library's own version of a slot
    // was sent to the synthesizer, false when the synthesizer's program was taken. Set by the editor.
    std::function<void (bool isPatchLoad)> onPatchLoaded;
    MinilogueXDAudioProcessor& processor;
    juce::TableListBox table { "patches", this };
    juce::TextButton sendSlotButton { "Send Slot -> Synth Edit Buffer" };
    juce::TextButton saveLibraryButton { "Save Library -> Disk" };
    juce::TextButton saveLibraryAsButton { "Save Library As..." };
    juce::TextButton loadLibraryButton { "Load Library..." };
    juce::TextButton exportSyxButton { "Export Slot as .syx" };
    juce::TextButton importSyxButton { "Import .syx into Slot" };
    juce::ToggleButton followToggle { "Follow hardware presets" };
    juce::TextButton loadBankButton { "Load Bank from Synth" };
    juce::TextButton loadAllButton { "Load All 5 Banks" };
    juce::TextButton libraryToSynthButton { "Library -> Synth" };
    juce::Label librarianOnlyLabel;
    juce::Label computerLabel;
    juce::Label synthLabel;
    juce::TextButton captureButton { "Capture Live -> Slot" };
    juce::TextButton renameButton { "Rename..." };
    juce::TextButton initSlotButton { "Init Slot" };
    juce::TextButton savePatchToComputerButton { "Save Patch -> Computer" };
    juce::TextButton savePatchToSynthButton { "Save Patch -> Synth" };
    std::unique_ptr<juce::AlertWindow> alertWindow; // the page's one open dialog
    int dropTargetRow = -1;                         // row under a row drag, -1 when none
    std::unique_ptr<LibraryLoader> loader;
    std::unique_ptr<LibraryWriter> writer;
    juce::Label statusLabel;
    StatusReport report; // what statusLabel says
    std::unique_ptr<juce::FileChooser> fileChooser; // the page's one open file dialog
    int followGeneration = 0;
    DelayedFetch delayedFetch; // the fetch a follow or recall schedules
    OneShotTimer startupFetch; // the fetch startupFetchDelayMs after the page was built

    static constexpr double replyTimeoutMs = LibrarianWrites::replyTimeoutMs; // the page's own exchanges give up then

    // The refusal while a bulk job holds the SysEx connection, naming it.
    juce::String busyText() const;

private:
    static juce::String quoted (const juce::String& text);
    static bool isSlot (int slot);
    static bool hasActiveRouting (const SoftwareLfoEngine::Snapshot& snapshot);
    // At most 12 characters, cut further to the 12 bytes a name holds, never inside a UTF-8 sequence.
    static juce::String nameFromTyped (const juce::String& typed);
    bool isLoaded (int slot) const;
    // The selected slot when it is loaded and no bulk job holds the SysEx connection; otherwise -1, with the reason
    // in the status line.
    int selectedSlotToSend();
    // The library folder remembered in the library; none when it is not set or not a full path.
    juce::File rememberedFolder() const;
    // Sets a button's text only when it differs, so that an unchanged text causes no repaint.
    static void retitle (juce::Button& button, const juce::String& text);

    // Opens one of the page's exchanges through the SysEx gate, with the handlers that give its answer and its
    // timeout their meaning; a text says what it waits for while it waits its turn (background: as a background
    // text). readOf: non-empty for a read that a newer one of the same thing replaces while it waits. kind: the
    // gate's mark of the exchange (fetchExchange for a fetch and for the library's version it sends).
    void openExchange (std::vector<uint8_t> message, SysExGate::Expect expect, const juce::String& waitingFor,
                       bool background, const juce::String& readOf,
                       std::function<void (const std::vector<uint8_t>&)> onAnswer, std::function<void()> onTimeout,
                       int kind = 0);
    // A fetch of the synth's current program; its answer is compared with compareSlot (-1 none). userAsked: the fetch
    // is the user's action (Resync, a recall), whose answer is its result; otherwise it is of the background
    // (startup, follow) and gives way to a newer fetch while it waits.
    void requestCurrentProgram (int compareSlot, bool userAsked, const juce::String& waitingFor);
    void takeFetchAnswer (const std::vector<uint8_t>& body, int compareSlot, bool userAsked);
    void takeFetchReply (std::vector<uint8_t> program, int compareSlot, bool userAsked);
    // The synthesizer's program becomes the edit buffer, corrected for the software LFOs' modulation.
    void adoptSynthProgram (PatchData program);
    // The library's version of a slot goes to the synthesizer's edit buffer in place of synthName; it becomes the
    // editor's edit buffer once the synthesizer confirms it.
    void sendLibraryVersion (int slot, const juce::String& synthName, bool userAsked);
    void takeCaptureAnswer (const std::vector<uint8_t>& body, int slot);
    // A result of the user's action: held when failed, said with what is held otherwise.
    void reportResult (const juce::String& text, bool failed);
    // A result of the user's action or of the background.
    void reportOutcome (const juce::String& text, bool failed, bool userAsked);
    // A bulk job's text: progress, its end, or (within the user's start or cancel) the user's action.
    void reportJobStatus (const juce::String& text, bool running, bool failures);
    // The program a current program dump answer carries, into program; empty, or the text saying why it carries
    // none (a refusal, a short dump).
    static juce::String programIn (const std::vector<uint8_t>& body, std::vector<uint8_t>& program);
    void runDelayedFetch (const DelayedFetch::Request& request);
    // A state restore: the fetches that began before it, scheduled, waiting or awaiting their answer, and the
    // library's versions they send, are dropped (logged), so that none replaces the restored program. Message
    // thread, or under its lock.
    void dropFetchesForRestore();
    // The processor's onStateRestored while this page has it: a newer page that took it over keeps it when this one
    // goes.
    struct RestoreHook
    {
        LibrarianComponent* page;
        void operator()() const { page->dropFetchesForRestore(); }
    };
    void applySlotRouting (int slot);
    void writeSlotToSynth (int slot);
    // Hands a write of the user's to the processor's LibrarianWrites; says so when it waits its turn.
    void sendWrite (LibrarianWrites::Write write);
    // A slot's program into the synthesizer's program memory of the slot's number, with its result texts.
    static LibrarianWrites::Write programWrite (int slot, const std::vector<uint8_t>& program, int channel);
    void keepCaptureOnComputer (NamedProgram named);
    // Installs the page's one dialog (deleting one still open) and shows it modally. The completion gets the result
    // and the dialog, which is deleted after the completion returns; a dialog that a newer one replaced calls none.
    void showAlert (std::unique_ptr<juce::AlertWindow> window,
                    std::function<void (int result, juce::AlertWindow& dialog)> completion);

    static constexpr int fetchExchange = 1; // the mark of the page's fetches, and of what they send, in the SysEx gate
    int dialogSerial = 0; // numbers the dialogs, so that a replaced one is told apart from the one shown
    // What the user's click on a bulk job's button does while the job reports within it.
    enum class JobCall
    {
        none,
        start,
        cancel
    };
    JobCall jobCall = JobCall::none;
    void openChooser (const juce::String& title, const juce::String& filter, int chooserFlags, bool native,
                      std::function<void (const juce::File&)> onChosen, const juce::File& start = {});
    void askBeforeSavingInto (const juce::File& folder);
    void importKorgLibrary (const juce::File& file);
    void autoScrollForDrag (int tableY);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibrarianComponent)
};
