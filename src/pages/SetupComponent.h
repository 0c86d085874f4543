#pragma once

#include "core/PluginProcessor.h"
#include "pages/FileOpener.h"
#include "pages/UpdateCheckThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The Setup page: help on the synthesizer's MIDI ports, the installed user units, the maintenance and capture tools,
// the diagnostics and timing switches, the link status with its reconnect, the status line and the synthesizer's
// GLOBAL 2 to 6 settings. It keeps nothing of its own: every switch shows and writes a processor-side value, and
// nothing here is saved. Message thread only; no locks.
class SetupComponent final : public juce::Component,
                             public juce::ChangeListener,
                             public juce::Timer
{
public:
    // One GLOBAL setting: a caption and a box of choices bound to one byte of the global data.
    struct GlobalRow
    {
        using Mapping = std::function<int (int)>;

        juce::Label label;
        juce::ComboBox combo;                       // item at list position i has id i + 1
        int byteIndex = -1;                         // -1: not bound (box disabled, no handler)
        Mapping rawFromIndex = [] (int v) { return v; };
        Mapping indexFromRaw = [] (int v) { return v; };
        std::function<void (int)> onRead;           // with the row's byte of every dump that was sent
        int shownIndex = -1;                        // the choice the page itself last showed (not a pick)
    };
    using GlobalRows = juce::OwnedArray<GlobalRow, juce::DummyCriticalSection>;

    static constexpr int timerPeriodMs = 1000;
    static constexpr size_t midiChannelByte = 16; // global data: the synthesizer's MIDI channel, 0..15

    static constexpr std::array<int, 6> glideChoicesMs { 5, 8, 10, 15, 20, 30 };
    static constexpr std::array<int, 17> midiTrimChoicesMs { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 20, 25, 30, 40, 50 };
    static constexpr std::array<int, 29> keySyncDelayChoicesMs { 0,  1,  2,  3,  4,  5,  6,  8,  10, 12,
                                                                 15, 20, 25, 30, 40, 50, 55, 60, 65, 70,
                                                                 75, 80, 82, 85, 90, 95, 100, 110, 120 };

    static const char* const logHeaderLine; // what "Clear Log" leaves in the MIDI log

    // The switch row's pieces at a width: left to right, a piece that no longer fits starts a new line, so every
    // switch stays reachable at any editor width. Positions relative to the row's top left; the widths in order
    // of the widgets, each with the gap before it (ignored at the start of a line).
    static std::vector<juce::Rectangle<int>> flowRow (const std::vector<std::pair<int, int>>& widthsAndGaps,
                                                      int width, int lineHeight);

    // Builds every widget, installs GlobalWriter::onWritten, listens to the global writer, asks it to read and
    // starts the 1 s timer.
    explicit SetupComponent (MinilogueXDAudioProcessor& processor);
    // Stops the timer, stops listening and empties the callbacks it installed; jobs it started keep running.
    ~SetupComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;                                       // link status
    void changeListenerCallback (juce::ChangeBroadcaster* source) override; // global writer: status and rows

    // Shows or hides the GLOBAL section's title, help, refresh button, column titles and rows; lays nothing out.
    void setGlobalSectionVisible (bool visible);

    // Builds one GLOBAL row into rows; an empty mapping keeps the identity.
    void addGlobalRow (GlobalRows& rows, const juce::String& caption, const juce::StringArray& choices, int firstIndex,
                       int byteIndex, GlobalRow::Mapping rawFromIndex, GlobalRow::Mapping indexFromRaw,
                       std::function<void (int)> onRead);
    // Selects in every row the choice that the global writer's data holds.
    void refreshGlobalRows();
    // One GLOBAL column: its title over its rows.
    void layoutGlobalColumn (juce::Rectangle<int> area, juce::Label& title, const GlobalRows& rows);
    // GlobalWriter::onWritten: each row's onRead with its byte of the data just sent (the MIDI channel hand-over).
    void globalDataWritten (const std::vector<uint8_t>& sent);

    // Every row of the five columns, GLOBAL 2 first.
    std::vector<GlobalRow*> allGlobalRows() const;
    // The maintenance widgets, in the order "Maintenance tools" shows and hides them.
    std::vector<juce::Component*> maintenanceWidgets();
    // "Allow GLOBAL write-back" shows only with both the maintenance tools and the GLOBAL section.
    void showAllowWriteToggle();

    MinilogueXDAudioProcessor& processor;
    FileOpener opener; // shows files to the user; tests replace its run

    // Everything above the diagnostics scrolls where the page is too short for it; the diagnostics, the switches
    // and the status line stay on the page. At scroll 0 the content's coordinates are the page's.
    juce::Component pageContent;
    juce::Viewport pageScroller;
    // The content's height at a page width: what its sections need, with text boxes of at least three lines.
    int contentHeightNeeded() const;

    juce::Label helpPortsLabel;
    juce::Label helpMidiOutLabel;
    juce::Label helpDawLabel;

    juce::Label userSlotsTitle;
    juce::TextEditor userSlotList;
    juce::TextButton scanButton { "Scan User Slots" };
    juce::TextButton installButton { "Install Unit..." };
    juce::TextButton readSlotButton { "Read Slot..." };
    juce::TextButton learnButton { "Learn Unit..." };
    std::unique_ptr<juce::FileChooser> fileChooser;  // the open chooser of "Install Unit..." or "Learn Unit..."
    UserUnitManager::UnitFile pendingUnit;           // the unit file waiting for its slot choice

    juce::Label captureTitle;
    juce::Label captureHelp;
    juce::ComboBox captureTargetBox;
    juce::TextEditor captureNoteEditor;
    juce::TextButton newSessionButton { "New Session" };
    juce::TextButton captureBaselineButton { "1. Capture Baseline" };
    juce::TextButton captureChangeButton { "2. Capture Change" };
    juce::TextButton saveFullDumpButton { "Save Full Dump" };
    juce::TextButton showReportButton { "Show Report" };
    juce::TextButton testWriteBackButton { "Test Write-Back" };
    juce::TextEditor captureLog;

    juce::Label diagnosticsTitle;
    juce::ToggleButton logToFileToggle { "Log MIDI to file" };
    juce::ToggleButton logFullSysExToggle { "Log full SysEx" };
    juce::ToggleButton tenBitCcToggle { "10-bit CC" };
    juce::ComboBox glideBox;
    juce::ComboBox midiTrimBox;
    juce::ComboBox keySyncDelayBox;
    juce::TextButton clearLogButton { "Clear Log" };
    juce::TextButton showLogButton { "Show Log File" };
    juce::TextButton autoMapButton { "Re-run Auto-Map Offsets" };
    juce::ToggleButton maintenanceToggle { "Maintenance tools" };
    juce::ToggleButton showGlobalToggle { "Show GLOBAL settings" };
    juce::Label linkStatusLabel;
    juce::TextButton reconnectButton { "Reconnect MIDI link" };
    juce::TextButton manualButton { "Open Manual" };
    juce::TextButton aboutButton { "About" };
    std::unique_ptr<UpdateCheckThread> updateThread;       // the last update check
    juce::Component::SafePointer<juce::AlertWindow> aboutWindow; // the open About box
    juce::Label statusLabel;

    juce::Label globalTitle;
    juce::Label globalHelp;
    juce::TextButton refreshGlobalButton { "Refresh from Synth" };
    juce::ToggleButton allowWriteToggle { "Allow GLOBAL write-back" };
    juce::Label global2Title, global3Title, global4Title, global5Title, global6Title;
    GlobalRows global2Rows, global3Rows, global4Rows, global5Rows, global6Rows;

    // ---- capture and mapping tools (SetupComponentCapture.cpp) ----------------------------------------------------
    static constexpr int sequencerTarget = 1;
    static constexpr int globalTarget = 2;
    // The header block "New Session" appends to the chosen report.
    static juce::StringArray sessionHeader (const juce::String& title, bool globalTarget, const juce::String& when);
    void captureTargetChanged();
    void newSessionClicked();
    void captureBaselineClicked();
    void captureChangeClicked();
    void saveFullDumpClicked();
    void showReportClicked();
    void testWriteBackClicked();
    void autoMapClicked();
    void autoMapCompleted (const juce::File& report);
    void addToCaptureLog (const juce::String& text);
    BlockCapture& chosenMapper(); // by the target box: the sequencer's or the global data's

    // ---- About box, manual and update check (SetupComponentAbout.cpp) ---------------------------------------------
    static constexpr const char* manualFileName = "PiOmega+ Manual.txt";
    static constexpr const char* productVersion = PIOMEGA_VERSION;
    // The About box's message.
    static juce::String aboutText();
    // Where the manual is looked for, in order: the user's data folder, then the system's (XDG data folders).
    static juce::Array<juce::File> manualFolders();
    void showAbout();
    void aboutClosed (int result);
    void startUpdateCheck();
    // The outcome of a check, on the message thread.
    void showUpdateResult (const juce::String& version, const juce::String& error);
    void openManual();

    UpdateSettings updateSettings = UpdateSettings::ofThisBuild(); // tests point it at a server of their own

private:
    void buildHelp();
    void buildUserUnits();
    void buildCapture();
    void buildDiagnostics();
    void buildGlobalSection();
    void buildGlobalRows();
    void buildCaptureTools();   // handlers and mapper callbacks of the capture tools
    void clearCaptureCallbacks();
    void buildAboutTools();

    // Diagnostics handlers.
    void logToFileClicked();
    void tenBitCcClicked();
    void glideChanged();
    void midiTrimChanged();
    void keySyncDelayChanged();
    void clearLogClicked();
    void showLogClicked();
    void maintenanceClicked();
    void reconnectClicked();
    void allowWriteClicked();

    void setStatus (const juce::String& text);
    void layoutContent (juce::Rectangle<int> area); // the scrolled part, in the content's coordinates

public:
    // ---- installed user units, unit install and learn (SetupComponentUnits.cpp) ----------------------------------
    // Rebuilds the slot list from the scanner's names, with the parameter names the scanner or the manager know.
    void refreshUserSlotList();
    // "Scan User Slots": starts a scan, or cancels the one that runs.
    void scanClicked();
    // "Read Slot...": the read dialog; its "Read" calls readSlot with the chosen module item and slot id.
    void askReadSlot();
    // The slot-read start: takes the connection for the manager, sends the 0x1A request and starts its timer.
    void readSlot (int moduleIndex, int slotId);
    // "Install Unit...": the file chooser; its result goes to unitFileChosen.
    void chooseUnitFile();
    // Reads the unit file, remembers it and asks for the slot; "Install" calls askInstallSlot.
    void unitFileChosen (const juce::File& file);
    // The install dialog's result: checks the unit, builds the install message and sends it.
    void askInstallSlot (int result, int chosenSlot);
    // "Learn Unit...": the file chooser for several files; its result goes to learnUnitFiles.
    void addUnitFileOnly();
    // Remembers the parameter names of every valid unit file and says which files could not be read.
    void learnUnitFiles (const juce::Array<juce::File>& files);

    std::unique_ptr<juce::AlertWindow> unitDialog;   // the open read or install dialog

private:
    void buildUserUnitCallbacks();
    void clearUserUnitCallbacks();
    void startScan();                             // a refused start puts the button text back
    void unitStatus (const juce::String& text);   // through the manager's status callback, as its own texts
    void openUnitChooser (const juce::String& title, int flags,
                          std::function<void (const juce::Array<juce::File>&)> onChosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupComponent)
};
