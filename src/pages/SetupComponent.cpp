/*
 * Builds the setup page: help text, the user-unit slot list and its buttons, capture tools behind
 * the maintenance switch, rows for the synthesizer's GLOBAL 2-6 settings, and diagnostics switches
 * for MIDI logging and LFO timing. Each row edits one byte of the global dump through
 * processor.globalWriter. The writer's change message updates the rows and the status line, and
 * its onWritten callback passes sent bytes to the rows that follow them. The constructor first
 * adds every widget to the page and then moves all but the diagnostics strip and status line into
 * pageContent, which pageScroller scrolls. resized pins that strip to the bottom and sizes the
 * content from contentHeightNeeded, which has to match layoutContent's stacking.
 */
#include "pages/SetupComponent.h"

#include "device/MidiLog.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Written as the log's first line each time the log is cleared.
const char* const SetupComponent::logHeaderLine = "=== PiOmega+ MIDI log (Korg minilogue xd) ===";

namespace
{
// ---- look ------------------------------------------------------------------------------------------------------
constexpr float titleFontHeight = 13.0f;
constexpr float helpFontHeight = 11.5f;
constexpr float linkFontHeight = 11.0f;
constexpr float statusFontHeight = 12.0f;
constexpr float rowFontHeight = 11.0f;
constexpr juce::uint8 hintAlpha = 0x73; // the note editor's text shown while empty

// ---- layout, in logical pixels -----------------------------------------------------------------------------------
constexpr int pageInset = 14;
// Height of the band holding the three help labels side by side.
constexpr int helpBandHeight = 132;
constexpr int helpGap = 18;
constexpr int sectionGap = 10;
constexpr int globalHeaderHeight = 22;
constexpr int globalRefreshWidth = 150;
constexpr int globalAllowWidth = 230;
constexpr int globalHeaderGap = 8;
constexpr int globalHelpHeight = 60; // its five lines of 11.5 px text and the label's border
constexpr int globalHelpGap = 4;
constexpr int globalBandHeight = 164;
constexpr int globalColumnGap = 12;
constexpr int globalColumnCount = 5;
constexpr int columnTitleHeight = 18;
constexpr int columnRowHeight = 22;
constexpr int columnRowGap = 2;
// Fraction of a GLOBAL column's width given to the row captions; the combo box gets the rest. A
// 200 px column gives a 104 px caption.
constexpr float columnLabelShare = 0.52f;
constexpr int statusHeight = 22;
constexpr int diagnosticsTitleHeight = 20;
constexpr int switchRowHeight = 28;
constexpr int linkRowHeight = 20;
constexpr int diagnosticsFootHeight = 22; // left empty under the link row
constexpr int linkReconnectWidth = 150;
constexpr int linkManualWidth = 110;
constexpr int linkAboutWidth = 80;
constexpr int linkGap = 8;
// Floor of the capture block's target height, before layoutContent clamps it between its own
// minimum and maximum.
constexpr int captureMinHeight = 200;
constexpr int autoMapWidth = 200;
constexpr int autoMapHeight = 26;
constexpr int captureGap = 6;
constexpr int captureTitleHeight = 20;
constexpr int captureHelpHeight = 82;
constexpr int captureTargetWidth = 260;
constexpr int captureTargetHeight = 24;
constexpr int captureButtonsHeight = 28;
constexpr int captureNoteHeight = 26;
constexpr int unitsHeaderHeight = 24;
constexpr int unitsGap = 6;
constexpr int scanWidth = 150;
constexpr int installWidth = 130;
constexpr int learnWidth = 140;
constexpr int readSlotWidth = 110;
constexpr int pageScrollBarThickness = 8; // fits in the page's right inset, so no control is covered
constexpr int textBoxMinLines = 3;        // the slot list and the capture log never get fewer
constexpr int textBoxChrome = 20;         // a text box's border and indents around its lines

// ---- diagnostics -------------------------------------------------------------------------------------------------
constexpr int glideMinMs = 4;
constexpr int glideMaxMs = 60;
constexpr int midiTrimMaxMs = 200;
constexpr int keySyncDelayMaxMs = 120;
// Turns a period into a rate for the labels: 10 ms reads as 100 Hz.
constexpr double millisecondsPerSecond = 1000.0;

// ---- texts -------------------------------------------------------------------------------------------------------
#if JUCE_MAC
constexpr const char* quitKeyName = "Cmd-Q";
#else
constexpr const char* quitKeyName = "Ctrl-Q"; // the standalone quits on it as on its close button
#endif
// A function rather than a constant because it splices in the platform's quit shortcut.
juce::String helpPortsLabelText()
{
    return juce::String ("MIDI PORTS\n   Output must be      \"minilogue xd SOUND\"\n   Input must include  \"minilogue xd KBD/KNOB\"\n\n   SOUND is the port wired to the synth engine.\n   KBD/KNOB is where the panel controls transmit.\n\n   Standalone: set them in Options > Audio/MIDI\n   Settings, then QUIT PROPERLY (") + quitKeyName + ("). Settings\n   are only written on a clean quit; force-quitting\n   discards them.");
}
const char* const helpMidiOutLabelText = "DO NOT USE \"minilogue xd MIDI OUT\"\n   Despite the name it is a pass-through to the DIN\n   socket on the back, so everything sent there\n   leaves the synth and never reaches the sound\n   engine. Nothing works, and nothing reports an\n   error - the editor simply appears to do nothing.\n\n   If the panel looks alive but the synth is silent,\n   this is the first thing to check.";
const char* const helpDawLabelText = "IN A DAW\n   While the link on this page says CONNECTED the\n   plugin reaches the synth itself - the editor's\n   track does not also need its MIDI output routed\n   to the synth.\n\n   Editor gone quiet? \"Connected\" but nothing\n   happening = press Reconnect MIDI link.\n   Nothing from ANY app, standalone included = the\n   synth stopped listening; power-cycle it.";
const char* const captureHelpText = "Capture a baseline, change exactly ONE thing on the synth, describe it, capture again.\nWhatever bytes moved ARE that thing. Each capture becomes the baseline for the next,\nso a session is a chain of single changes. Nothing is ever written to the synth.\nTarget picks which dump: Sequencer (pattern/steps/motion) or Global (GLOBAL 2-6 menus).\nThe text box below labels whichever button you press - it is used by all of them.";
const char* const globalHelpText = "Read directly off the hardware's own GLOBAL 2-6 pages, live since 26 Aug 2026 - change\none here and it's written straight to the synth (same read-modify-write path as Master\nTune/Transpose). The hardware does NOT announce a change made on its own panel though -\npress Refresh from Synth (top right) after changing anything there directly. Master\nTune/Transpose (GLOBAL 1) are knobs on the main Panel instead.";
// Shown in dimmed text while the capture note editor is empty.
const char* const captureNoteEditorText = "TYPE HERE, then press a button above:  session title for New Session  /  what you changed for Capture Change, e.g. \"step 3 note C4 -> D4\" or \"Metronome Off -> On\"";

// Orange bold heading used for every section and column title.
void styleTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (XdUI::sansFont (titleFontHeight, true));
    label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::accentOrange);
}

// Top-left justification, so multi-line help starts at the label's top edge and is not centred
// vertically.
void styleHelp (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::topLeft);
    label.setFont (XdUI::monoFont (helpFontHeight));
    label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
}

// Read-only, word-wrapped, scrollable editor used for both the slot list and the capture log.
void styleList (juce::TextEditor& list)
{
    list.setMultiLine (true, true);
    list.setReadOnly (true);
    list.setScrollbarsShown (true);
    list.setFont (XdUI::monoFont (helpFontHeight));
    list.setColour (juce::TextEditor::backgroundColourId, LookAndFeelMinilogue::sectionBg);
    list.setColour (juce::TextEditor::textColourId, LookAndFeelMinilogue::silkscreenWhite);
}

// Selects the item with this id, or nothing when the box has no such item (a box told to select an id it lacks
// would report that id as selected).
void selectIdIfPresent (juce::ComboBox& box, int id)
{
    // Linear scan over the items; the first item with a matching id wins.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemId (i) == id)
        {
            box.setSelectedId (id, juce::dontSendNotification);
            return;
        }
    // Id 0 clears the selection, so getSelectedId returns 0 and the change handlers' id < 1 guards
    // ignore the box.
    box.setSelectedId (0, juce::dontSendNotification);
}

// std::lround rounds halves away from zero: 2.5 becomes 3.
int nearestInt (double value)
{
    return (int) std::lround (value);
}

// ---- GLOBAL row mappings: item index <-> byte value ------------------------------------------------------------
// "On"/"Off" rows list "On" first, and the synthesizer stores On as 1.
int invertedRaw (int v) { return 1 - v; }
// Index 0 ("On") maps to raw 1 and index 1 to raw 0. A raw value such as 2 gives -1, which
// refreshGlobalRows rejects as out of range.
int invertedIndex (int v) { return 1 - v; }
// The synthesizer's own table: 0 Normal, 1 All; some firmware reports All as 2.
int parameterDispIndex (int v) { return v == 0 ? 0 : (v == 1 || v == 2 ? 1 : -1); }
// Enable is written as 2, Disable as 1; a synthesizer that reports 0 has it enabled.
int oscilloscopeRaw (int v) { return 2 - v; }
// Index 0 (Enable) is written as raw 2 and index 1 as raw 1. Reading, raw 1 shows Disable, raw 0
// or 2 shows Enable, and anything else gives -1.
int oscilloscopeIndex (int v) { return v == 1 ? 1 : (v == 0 || v == 2 ? 0 : -1); }

// Inclusive range as text: numbers (1, 3) gives "1", "2", "3"; first > last gives an empty list.
juce::StringArray numbers (int first, int last)
{
    juce::StringArray texts;
    for (int n = first; n <= last; ++n)
        texts.add (juce::String (n));
    return texts;
}
} // namespace

// ---- construction ------------------------------------------------------------------------------------------------

SetupComponent::SetupComponent (MinilogueXDAudioProcessor& p) : processor (p)
{
    // Every build function adds its widgets to the page itself; all of them must run before the
    // loop below moves the widgets into the scrolled content.
    buildHelp();
    buildUserUnits();
    buildCapture();
    buildCaptureTools();

    styleTitle (diagnosticsTitle, "DIAGNOSTICS");
    addAndMakeVisible (diagnosticsTitle);
    linkStatusLabel.setFont (XdUI::sansFont (linkFontHeight));
    // Initial text only; timerCallback keeps the label current afterwards.
    linkStatusLabel.setText (processor.midi.linkStatus, juce::dontSendNotification);
    addAndMakeVisible (linkStatusLabel);
    reconnectButton.onClick = [this] { reconnectClicked(); };
    addAndMakeVisible (reconnectButton);
    buildAboutTools();
    addAndMakeVisible (manualButton);
    addAndMakeVisible (aboutButton);

    // Each tick copies the MIDI link status into linkStatusLabel.
    startTimer (timerPeriodMs);

    buildDiagnostics();

    // Starts hidden: it is a maintenance widget.
    addChildComponent (autoMapButton);

    // Starts off, matching the maintenance widgets hidden further down.
    maintenanceToggle.setToggleState (false, juce::dontSendNotification);
    maintenanceToggle.onClick = [this] { maintenanceClicked(); };
    addAndMakeVisible (maintenanceToggle);

    showGlobalToggle.setToggleState (false, juce::dontSendNotification);
    // The allow-write toggle depends on both switches, and the content height depends on this one,
    // so both are recomputed on every click.
    showGlobalToggle.onClick = [this] {
        setGlobalSectionVisible (showGlobalToggle.getToggleState());
        showAllowWriteToggle();
        resized();
    };
    addAndMakeVisible (showGlobalToggle);

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (statusLabel);

    // The GLOBAL section is built visible and then hidden, so it stays hidden until
    // showGlobalToggle is ticked.
    buildGlobalSection();
    buildGlobalRows();
    setGlobalSectionVisible (false);

    scanButton.setTooltip ("Asks the synth which user oscillators and effects are installed,\nand reads their parameter names where the synth will give them.");
    installButton.setTooltip ("Writes a .mnlgxdunit file into a slot on the synth.\nWhatever is in that slot now is replaced.");
    learnButton.setTooltip ("Reads a .mnlgxdunit file so its parameter names show on the Panel.\nNothing is sent to the synth and no slot is changed.");
    readSlotButton.setTooltip ("Asks the synth for one slot's raw data and saves it to Documents.\nA diagnostic - the synth never returns enough to rebuild the unit.");
    captureTargetBox.setTooltip ("Which dump the five capture buttons act on:\nthe program data, or the synth's GLOBAL block.");
    newSessionButton.setTooltip ("Starts a fresh capture session, discarding the previous one.\nStep 0 of finding where an unmapped parameter lives.");
    captureBaselineButton.setTooltip ("Captures the synth's current state as the 'before'.\nThen change ONE thing on the synth and press 2.");
    captureChangeButton.setTooltip ("Captures the 'after' and reports which bytes moved.\nThat is how an unmapped parameter's position is found.");
    saveFullDumpButton.setTooltip ("Saves the whole raw dump to Documents.\nFor inspecting a layout by hand, or sending it on.");
    showReportButton.setTooltip ("Opens the report from the captures above.");
    testWriteBackButton.setTooltip ("Writes a changed byte back to check the mapping was right.\nSends to the synth - it will change the current sound.");
    logToFileToggle.setTooltip ("Records MIDI traffic to a file in Documents.\nTurn it on before reproducing a problem you want to report.");
    logFullSysExToggle.setTooltip ("Logs whole SysEx messages instead of the first ~48 bytes.\nNeeded to compare a write against its source byte for byte; makes big logs.");
    tenBitCcToggle.setTooltip ("Sends modulation as 10-bit CC pairs instead of plain 7-bit.\nSmoother glides, if your synth's firmware uses the fine byte.");
    glideBox.setTooltip ("How often the software LFOs send CC while gliding.\nHigher is smoother but loads the MIDI bus; steps are unaffected.");
    midiTrimBox.setTooltip ("Compensation for the NON-buffer part of the path: MIDI transmission plus the synth's own CC scan rate. Measured at about 7 ms.\n\nDo NOT enter your DAW's reported latency here. The audio buffer's own contribution is measured automatically from the host and added on top of this, so this value stays correct at every buffer size.");
    keySyncDelayBox.setTooltip ("Delays the Key Sync trigger's modulation so it does not land on the note's own attack.\n\n0 = off. Raise it only if a Key-Sync'd S&H step sounds like it fires twice on one note. Unlike PHASE this is a fixed time, so a value that works keeps working at any rate or tempo.");
    clearLogButton.setTooltip ("Empties the MIDI log file.\nDo this just before reproducing a problem, so the log holds only that.");
    showLogButton.setTooltip ("Opens the MIDI log file's folder.\nThat is the file to attach when reporting a problem.");
    autoMapButton.setTooltip ("Re-derives where each parameter sits inside the synth's patch data.\nOnly needed if a firmware change moves them.");
    maintenanceToggle.setTooltip ("Shows the diagnostic and capture tools.\nNot needed for normal use.");
    showGlobalToggle.setTooltip ("Shows the synth's GLOBAL settings below.\nHidden by default so they cannot be changed by accident.");
    reconnectButton.setTooltip ("Tears down and remakes the direct MIDI link to the synth.\nTry it if the editor says connected but nothing reaches the synth.");
    manualButton.setTooltip ("Opens the manual and Read Me that came with the install.\nThey live in a Library folder you would not find on your own.");
    aboutButton.setTooltip ("Shows the installed version, and can check the PiOmega site for a newer one.\nNothing is sent anywhere unless you press Check for Updates.");
    refreshGlobalButton.setTooltip ("Pulls the GLOBAL settings from the synth again.\nNothing else notices a change you made on the hardware.");
    allowWriteToggle.setTooltip ("Lets the GLOBAL rows below write back to the synth.\nWith it off they only show what the synth reports.");

    // Hides the whole maintenance list, including widgets added with addAndMakeVisible, such as
    // allowWriteToggle.
    for (auto* widget : maintenanceWidgets())
        widget->setVisible (false);

    // What lies above the diagnostics moves into the scrolled content, keeping each widget's own visibility.
    const std::initializer_list<const juce::Component*> staying {
        &statusLabel,      &diagnosticsTitle, &logToFileToggle,   &logFullSysExToggle, &tenBitCcToggle,
        &glideBox,         &midiTrimBox,      &keySyncDelayBox,   &clearLogButton,     &showLogButton,
        &maintenanceToggle, &showGlobalToggle, &linkStatusLabel,  &reconnectButton,    &manualButton,
        &aboutButton
    };
    const auto children = getChildren(); // a copy: moving a child changes the page's list
    // Anything not in the staying list is moved; adding a child to pageContent takes it off the
    // page.
    for (auto* child : children)
        if (std::find (staying.begin(), staying.end(), child) == staying.end())
            pageContent.addChildComponent (child);
    // false: the viewport must not delete pageContent, which is a member of this page.
    pageScroller.setViewedComponent (&pageContent, false);
    // Vertical scroll bar only; the content is always as wide as the page.
    pageScroller.setScrollBarsShown (true, false);
    pageScroller.setScrollBarThickness (pageScrollBarThickness);
    // Added after the move loop, so the scroller stays a direct child of the page.
    addAndMakeVisible (pageScroller);

    // Receives the dump as it was sent; globalDataWritten hands its bytes to the rows' onRead
    // functions. The destructor clears it, since it captures this.
    processor.globalWriter.onWritten = [this] (const std::vector<uint8_t>& sent) { globalDataWritten (sent); };
    processor.globalWriter.addChangeListener (this);
    // Dropped when an earlier read is still awaited (the panel's, a moment ago): its reply reaches this page too.
    processor.globalWriter.requestRead();
    // Fills the slot list when the page opens.
    refreshUserSlotList();

    // Files read at start and refused for not being text are named where the user units are shown.
    juce::StringArray notes { processor.userSlotScanner.cacheNote, processor.userUnitManager.unitsNote };
    // Empty notes are dropped, so the status line is set only when at least one file was refused,
    // with the notes joined by spaces.
    notes.removeEmptyStrings();
    if (! notes.isEmpty())
        setStatus (notes.joinIntoString (" "));
}

SetupComponent::~SetupComponent()
{
    // Stopped first, so no tick touches the page while its members are torn down.
    stopTimer();
    // Must happen before the rest of the page goes away.
    updateThread.reset(); // cancels a running check; waits for its thread, never kills it
    // Removes the callbacks this page installed for the user-unit tools, then those of the capture
    // tools.
    clearUserUnitCallbacks();
    clearCaptureCallbacks();
    // The listener and onWritten both point at this page, so both are removed before it is
    // destroyed.
    processor.globalWriter.removeChangeListener (this);
    processor.globalWriter.onWritten = nullptr;
    // Deletes every GLOBAL row and its controls while the rest of the page still exists; each
    // row's onChange captures this.
    for (auto* rows : { &global2Rows, &global3Rows, &global4Rows, &global5Rows, &global6Rows })
        rows->clear();
}

void SetupComponent::buildHelp()
{
    // The ports text is built at call time because it includes the quit shortcut.
    styleHelp (helpPortsLabel, helpPortsLabelText());
    styleHelp (helpMidiOutLabel, helpMidiOutLabelText);
    styleHelp (helpDawLabel, helpDawLabelText);
    addAndMakeVisible (helpPortsLabel);
    addAndMakeVisible (helpMidiOutLabel);
    addAndMakeVisible (helpDawLabel);
}

void SetupComponent::buildUserUnits()
{
    styleTitle (userSlotsTitle, "INSTALLED USER OSCILLATORS / EFFECTS");
    addAndMakeVisible (userSlotsTitle);
    styleList (userSlotList);
    addAndMakeVisible (userSlotList);

    scanButton.onClick = [this] { scanClicked(); };
    // Install opens a file choice; learn only reads a unit file for its parameter names.
    installButton.onClick = [this] { chooseUnitFile(); };
    readSlotButton.onClick = [this] { askReadSlot(); };
    learnButton.onClick = [this] { addUnitFileOnly(); };
    for (auto* button : { &scanButton, &installButton, &learnButton })
        addAndMakeVisible (button);
    // Hidden: it is placed only while the maintenance switch is on.
    addChildComponent (readSlotButton);
    buildUserUnitCallbacks();
}

void SetupComponent::buildCapture()
{
    styleTitle (captureTitle, "BLOCK CAPTURE");
    // All capture widgets are added hidden; maintenanceClicked shows or hides them together.
    addChildComponent (captureTitle);
    styleHelp (captureHelp, captureHelpText);
    addChildComponent (captureHelp);

    // Id 1 is the sequencer dump and id 2 the GLOBAL dump.
    captureTargetBox.addItem ("Target: Sequencer (patch dump)", 1);
    captureTargetBox.addItem ("Target: Global (GLOBAL 2-6 dump)", 2);
    captureTargetBox.setSelectedId (1, juce::dontSendNotification);
    addChildComponent (captureTargetBox);

    captureNoteEditor.setTextToShowWhenEmpty (captureNoteEditorText,
                                              LookAndFeelMinilogue::silkscreenWhite.withAlpha (hintAlpha));
    captureNoteEditor.setColour (juce::TextEditor::backgroundColourId, LookAndFeelMinilogue::sectionBg);
    captureNoteEditor.setColour (juce::TextEditor::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addChildComponent (captureNoteEditor);

    for (auto* button : { &newSessionButton, &captureBaselineButton, &captureChangeButton, &saveFullDumpButton,
                          &showReportButton, &testWriteBackButton })
        addChildComponent (button);
    testWriteBackButton.setEnabled (false); // until the Global target is chosen

    styleList (captureLog);
    addChildComponent (captureLog);
}

void SetupComponent::buildDiagnostics()
{
    // Each toggle starts from the processor's current atomic flag, read once here.
    logToFileToggle.setToggleState (processor.midi.loggingEnabled.load(), juce::dontSendNotification);
    logFullSysExToggle.setToggleState (processor.midi.logFullSysEx.load(), juce::dontSendNotification);
    tenBitCcToggle.setToggleState (processor.midi.use10BitCc.load(), juce::dontSendNotification);

    // Item ids are the milliseconds plus one, so a 0 ms choice gets id 1, because id 0 means no
    // selection. A 7 ms choice is id 8, and midiTrimChanged subtracts the one again.
    for (const int ms : midiTrimChoicesMs)
        midiTrimBox.addItem ("MIDI trim " + juce::String (ms) + " ms", ms + 1);
    // The current trim is rounded to whole milliseconds. A value that is not among the choices
    // leaves the box unselected.
    selectIdIfPresent (midiTrimBox, nearestInt (processor.lfoEngine.midiTrimMs) + 1);

    for (const int ms : keySyncDelayChoicesMs)
        keySyncDelayBox.addItem ("Key Sync delay " + juce::String (ms) + " ms", ms + 1);
    selectIdIfPresent (keySyncDelayBox, nearestInt (processor.lfoEngine.keySyncDelayMs) + 1);

    // Glide ids are the milliseconds themselves; the label adds the rate, so 10 reads "CC 10ms
    // (100Hz)".
    for (const int ms : glideChoicesMs)
        glideBox.addItem ("CC " + juce::String (ms) + "ms (" + juce::String (nearestInt (millisecondsPerSecond / ms))
                              + "Hz)",
                          ms);
    // Selects the current glide interval, or nothing when it is not among the choices.
    selectIdIfPresent (glideBox, nearestInt (processor.lfoEngine.glideIntervalMs));

    logToFileToggle.onClick = [this] { logToFileClicked(); };
    // Writes the processor's flag directly, with no status message.
    logFullSysExToggle.onClick = [this] { processor.midi.logFullSysEx = logFullSysExToggle.getToggleState(); };
    tenBitCcToggle.onClick = [this] { tenBitCcClicked(); };
    glideBox.onChange = [this] { glideChanged(); };
    midiTrimBox.onChange = [this] { midiTrimChanged(); };
    keySyncDelayBox.onChange = [this] { keySyncDelayChanged(); };
    clearLogButton.onClick = [this] { clearLogClicked(); };
    showLogButton.onClick = [this] { showLogClicked(); };

    for (auto* widget : std::initializer_list<juce::Component*> { &logToFileToggle, &logFullSysExToggle, &tenBitCcToggle,
                                                                  &glideBox, &midiTrimBox, &keySyncDelayBox,
                                                                  &clearLogButton, &showLogButton })
        addAndMakeVisible (widget);
}

void SetupComponent::buildGlobalSection()
{
    styleTitle (globalTitle, "GLOBAL SETTINGS (pages 2-6)");
    addAndMakeVisible (globalTitle);

    // Only requests a read; the reply arrives through changeListenerCallback, which updates the
    // rows.
    refreshGlobalButton.onClick = [this] { processor.globalWriter.requestRead(); };
    addAndMakeVisible (refreshGlobalButton);

    // Shows the writer's current allowWrite flag.
    allowWriteToggle.setToggleState (processor.globalWriter.allowWrite, juce::dontSendNotification);
    allowWriteToggle.onClick = [this] { allowWriteClicked(); };
    addAndMakeVisible (allowWriteToggle);

    styleHelp (globalHelp, globalHelpText);
    addAndMakeVisible (globalHelp);
}

void SetupComponent::buildGlobalRows()
{
    // Shared choice lists. onOff lists "On" first, which is why its rows use the inverted
    // mappings.
    const juce::StringArray offOn { "Off", "On" };
    const juce::StringArray onOff { "On", "Off" };
    const juce::StringArray noteUnits { "16th note", "8th note" };
    const juce::StringArray riseFall { "Rise", "Fall" };

    // Numbers the column titles GLOBAL 2 to GLOBAL 6 in order.
    int column = 2;
    for (auto* title : { &global2Title, &global3Title, &global4Title, &global5Title, &global6Title })
    {
        styleTitle (*title, "GLOBAL " + juce::String (column++));
        addAndMakeVisible (title);
    }

    // Forwards to addGlobalRow. A mapping or onRead left empty leaves the row's own default in
    // place.
    const auto add = [this] (GlobalRows& rows, const juce::String& caption, const juce::StringArray& choices,
                             int firstIndex, int byteIndex, GlobalRow::Mapping raw = {}, GlobalRow::Mapping index = {},
                             std::function<void (int)> onRead = {}) {
        addGlobalRow (rows, caption, choices, firstIndex, byteIndex, std::move (raw), std::move (index),
                      std::move (onRead));
    };

    // Arguments after the choices: the index shown before the first dump arrives, then the byte's
    // position in the global dump.
    add (global2Rows, "Metronome", offOn, 0, 6);
    add (global2Rows, "D. Pedal Polarity", { "-(KORG)", "+" }, 0, 7);
    add (global2Rows, "Local SW", onOff, 0, 8, invertedRaw, invertedIndex);
    // Index 3 shows "Type 4" until a dump is read.
    add (global2Rows, "Velocity Curve",
         { "Type 1", "Type 2", "Type 3", "Type 4", "Type 5", "Type 6", "Type 7", "Type 8", "Const 127" }, 3, 9);
    add (global2Rows, "Knob Mode", { "Jump", "Catch", "Scale" }, 0, 10);

    add (global3Rows, "Sync In Unit", noteUnits, 0, 11);
    add (global3Rows, "Sync Out Unit", noteUnits, 0, 12);
    add (global3Rows, "Sync In Polarity", riseFall, 0, 13);
    add (global3Rows, "Sync Out Polarity", riseFall, 0, 14);

    add (global4Rows, "MIDI Route", { "USB+MIDI", "USB" }, 0, 15);
    // Called only for a dump that was sent: the program follows the channel the synthesizer now listens on.
    add (global4Rows, "MIDI Ch", numbers (1, 16), 0, (int) midiChannelByte, {}, {},
         [this] (int channel) { processor.midi.setMidiChannel (channel); });
    add (global4Rows, "Clock Source", { "Auto (USB)", "Auto (MIDI)", "Internal" }, 0, 17);
    add (global4Rows, "En Rx Transport", onOff, 0, 18, invertedRaw, invertedIndex);
    // Byte positions need not follow one another; this row reads byte 60.
    add (global4Rows, "Poly Chain", { "Off", "Master", "Slave" }, 0, 60);

    add (global5Rows, "MIDI Rx Prog Chg", onOff, 0, 19, invertedRaw, invertedIndex);
    add (global5Rows, "MIDI Rx CC", onOff, 0, 20, invertedRaw, invertedIndex);
    add (global5Rows, "MIDI Rx Pitchbend", onOff, 0, 21, invertedRaw, invertedIndex);
    add (global5Rows, "MIDI Tx Prog Chg", onOff, 0, 22, invertedRaw, invertedIndex);
    add (global5Rows, "MIDI Tx CC", onOff, 0, 23, invertedRaw, invertedIndex);
    add (global5Rows, "MIDI Tx Pitchbend", onOff, 0, 24, invertedRaw, invertedIndex);

    // Written with the row's default mapping, but read with parameterDispIndex, so a reported 2
    // still shows "All".
    add (global6Rows, "Parameter Disp", { "Normal", "All" }, 0, 25, {}, parameterDispIndex);
    // Index 4 shows brightness "5" before the first dump.
    add (global6Rows, "Brightness", numbers (1, 10), 4, 26);
    add (global6Rows, "Auto Power Off", offOn, 0, 27);
    add (global6Rows, "Oscilloscope", { "Enable", "Disable" }, 0, 61, oscilloscopeRaw, oscilloscopeIndex);
    add (global6Rows, "Shift Function", { "Favorite", "Active Step" }, 0, 62);
}

// ---- GLOBAL rows -------------------------------------------------------------------------------------------------

void SetupComponent::addGlobalRow (GlobalRows& rows, const juce::String& caption, const juce::StringArray& choices,
                                   int firstIndex, int byteIndex, GlobalRow::Mapping rawFromIndex,
                                   GlobalRow::Mapping indexFromRaw, std::function<void (int)> onRead)
{
    // The OwnedArray owns the row; its label and combo box become children of the page.
    auto* row = rows.add (new GlobalRow());
    row->byteIndex = byteIndex;
    // Only a non-empty mapping replaces the row's default, so rows added without mappings keep it.
    if (rawFromIndex)
        row->rawFromIndex = std::move (rawFromIndex);
    if (indexFromRaw)
        row->indexFromRaw = std::move (indexFromRaw);
    row->onRead = std::move (onRead);

    row->label.setText (caption, juce::dontSendNotification);
    row->label.setFont (XdUI::sansFont (rowFontHeight));
    row->label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (row->label);

    // An empty choice adds no item but still uses up its id.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].isNotEmpty())
            row->combo.addItem (choices[i], i + 1);
    // A first index outside the items leaves nothing selected, and shownIndex then starts at -1.
    if (firstIndex >= 0 && firstIndex < row->combo.getNumItems())
        row->combo.setSelectedItemIndex (firstIndex, juce::dontSendNotification);
    row->shownIndex = row->combo.getSelectedItemIndex();

    // A negative byte index gets no handler, and the combo box is disabled below.
    if (byteIndex >= 0)
    {
        // Runs only for the user's choice: the page itself always selects without notification.
        row->combo.onChange = [this, row] {
            // Runs only when the user picks an item.
            const int index = row->combo.getSelectedItemIndex();
            // Nothing selected means nothing to write.
            if (index < 0)
                return;
            // For Local SW, picking "Off" (index 1) gives raw 0.
            const int raw = row->rawFromIndex (index);
            // The byte position is copied into the edit, so the edit never refers back to the row.
            const auto at = (size_t) row->byteIndex;
            // The writer hands the edit its current dump to change in place, so every other byte
            // keeps its value. The size check leaves a dump too short for this byte untouched.
            processor.globalWriter.requestWrite ([at, raw] (std::vector<uint8_t>& data) {
                if (at < data.size())
                    data[at] = static_cast<uint8_t> (raw); // its low 8 bits
            });
        };
    }
    // Only rows with a byte position can be changed.
    row->combo.setEnabled (byteIndex >= 0);
    addAndMakeVisible (row->combo);
}

void SetupComponent::refreshGlobalRows()
{
    // Before any dump arrives the data is empty, and every row keeps the index it already showed.
    const auto& data = processor.globalWriter.globalData;
    for (auto* row : allGlobalRows())
    {
        auto index = row->shownIndex; // what the page showed before any pick, e.g. before the first dump
        if (row->byteIndex >= 0 && (size_t) row->byteIndex < data.size())
        {
            // Local SW with raw 1 maps through invertedIndex to index 0, "On".
            const int read = row->indexFromRaw (data[(size_t) row->byteIndex]);
            if (read >= 0 && read < row->combo.getNumItems()) // else a value outside the row's choices
                index = read;
        }
        // A pick that the data does not hold yet is undone on screen, as for rows whose byte is known.
        if (index >= 0 && index < row->combo.getNumItems())
            row->combo.setSelectedItemIndex (index, juce::dontSendNotification);
        // Remembered, so the next pass falls back to it when the dump lacks or rejects this row's
        // byte.
        row->shownIndex = index;
    }
}

// Called through onWritten. In the shown rows only MIDI Ch has an onRead; it receives the raw byte
// from the dump that was sent.
void SetupComponent::globalDataWritten (const std::vector<uint8_t>& sent)
{
    // The dump itself already went out on the old channel; the program follows right after.
    for (auto* row : allGlobalRows())
        if (row->onRead && row->byteIndex >= 0 && (size_t) row->byteIndex < sent.size())
            row->onRead (sent[(size_t) row->byteIndex]);
}

// Rows in column order GLOBAL 2 to 6. The pointers belong to the OwnedArrays and stay valid until
// the rows are cleared.
std::vector<SetupComponent::GlobalRow*> SetupComponent::allGlobalRows() const
{
    std::vector<GlobalRow*> rows;
    for (const auto* column : { &global2Rows, &global3Rows, &global4Rows, &global5Rows, &global6Rows })
        for (auto* row : *column)
            rows.push_back (row);
    return rows;
}

// allowWriteToggle is left out here; showAllowWriteToggle decides its visibility from both
// switches.
void SetupComponent::setGlobalSectionVisible (bool visible)
{
    for (auto* widget : std::initializer_list<juce::Component*> { &globalTitle, &globalHelp, &refreshGlobalButton,
                                                                  &global2Title, &global3Title, &global4Title,
                                                                  &global5Title, &global6Title })
        widget->setVisible (visible);
    for (auto* row : allGlobalRows())
    {
        row->label.setVisible (visible);
        row->combo.setVisible (visible);
    }
}

// Only sets the writer's flag and explains it on the status line.
void SetupComponent::allowWriteClicked()
{
    const bool on = allowWriteToggle.getToggleState();
    processor.globalWriter.allowWrite = on;
    setStatus (on ? "GLOBAL write-back enabled (the default)."
                  : "GLOBAL write-back DISABLED - the GLOBAL pages and Master Tune / Transpose are now read-only. Set "
                    "them on the instrument instead. This resets to enabled when the plugin reloads.");
}

// ---- diagnostics -------------------------------------------------------------------------------------------------

std::vector<juce::Component*> SetupComponent::maintenanceWidgets()
{
    // allowWriteToggle is in this list, but showAllowWriteToggle runs after each use of it and
    // sets the toggle's final visibility.
    return { &captureTitle,        &captureHelp,         &captureTargetBox,   &newSessionButton, &captureBaselineButton,
             &captureChangeButton, &saveFullDumpButton,  &showReportButton,   &testWriteBackButton,
             &captureNoteEditor,   &captureLog,          &autoMapButton,      &readSlotButton,   &allowWriteToggle };
}

// The flag is set before the "enabled" marker and cleared after the "disabled" marker, so both
// markers are logged while the flag is on.
void SetupComponent::logToFileClicked()
{
    auto& midi = processor.midi;
    if (logToFileToggle.getToggleState())
    {
        midi.loggingEnabled = true;
        midi.logLine ("--- logging enabled ---");
    }
    else
    {
        midi.logLine ("--- logging disabled ---");
        midi.loggingEnabled = false;
    }
}

void SetupComponent::tenBitCcClicked()
{
    const bool on = tenBitCcToggle.getToggleState();
    processor.midi.use10BitCc = on;
    setStatus (on ? "10-bit CC on (fine byte on CC 63 before each coarse value)."
                  : "10-bit CC off - sending plain 7-bit. If this sounds the same, the synth was ignoring the fine "
                    "byte.");
}

void SetupComponent::glideChanged()
{
    // An id below 1 means nothing is selected.
    const int id = glideBox.getSelectedId();
    if (id < 1)
        return;
    // Clamped to 4..60 ms, though the status line below shows the chosen id as it is.
    processor.lfoEngine.glideIntervalMs = juce::jlimit (glideMinMs, glideMaxMs, id);
    setStatus ("Direct-CC glide interval " + juce::String (id) + " ms ("
               + juce::String (nearestInt (millisecondsPerSecond / id))
               + " Hz per parameter). Steps still bypass this and go out immediately.");
}

void SetupComponent::midiTrimChanged()
{
    const int id = midiTrimBox.getSelectedId();
    if (id < 1)
        return;
    auto& engine = processor.lfoEngine;
    // The id minus one, capped at 200 ms.
    const int trim = juce::jmin (id - 1, midiTrimMaxMs);
    engine.midiTrimMs = trim;
    // Every LFO's lead is the trim plus the audio block lead measured from the host: id 8 gives a
    // 7 ms trim, and with a 5.3 ms block lead that makes 12.3 ms.
    const double lead = trim + engine.audioBlockLeadMs;
    for (auto& lfo : engine.lfos)
        lfo.leadMs = lead;
    // The message uses id - 1 without the cap.
    setStatus ("MIDI trim " + juce::String (id - 1) + " ms + audio block " + juce::String (engine.audioBlockLeadMs, 1)
               + " ms (measured from the host) = " + juce::String (id - 1 + engine.audioBlockLeadMs, 1)
               + " ms total lead. The buffer part is automatic - do not add your DAW's reported latency here.");
}

void SetupComponent::keySyncDelayChanged()
{
    const int id = keySyncDelayBox.getSelectedId();
    if (id < 1)
        return;
    // The id minus one, capped at 120 ms; no status message is shown.
    processor.lfoEngine.keySyncDelayMs = juce::jmin (id - 1, keySyncDelayMaxMs);
}

void SetupComponent::clearLogClicked()
{
    // On success the file starts again with logHeaderLine.
    const auto& file = processor.midi.getLogFile();
    // Under the log's own lock, whatever the logging switch says.
    if (MidiLog::reset (file, logHeaderLine))
        setStatus ("Log cleared.");
    else
        setStatus ("Could not clear the log: " + file.getFullPathName()
                   + " could not be written. Check that its folder is writable.");
}

void SetupComponent::showLogClicked()
{
    // A missing file is reported here, so reveal is only asked for a file that exists.
    const auto& file = processor.midi.getLogFile();
    if (! file.existsAsFile())
    {
        setStatus ("No log file yet.");
        return;
    }
    // problemText returns empty when the reveal worked; only a problem reaches the status line.
    const auto problem = FileOpener::problemText (opener.reveal (file), file);
    if (problem.isNotEmpty())
        setStatus (problem);
}

void SetupComponent::maintenanceClicked()
{
    // Shows or hides every maintenance widget at once.
    const bool on = maintenanceToggle.getToggleState();
    for (auto* widget : maintenanceWidgets())
        widget->setVisible (on);
    // Then corrects the allow-write toggle, which also needs the GLOBAL section shown.
    showAllowWriteToggle();
    // The content height and the capture layout depend on this switch.
    resized();
}

void SetupComponent::showAllowWriteToggle()
{
    // It is placed in the GLOBAL header: without that section it would stand over the user-unit buttons.
    allowWriteToggle.setVisible (maintenanceToggle.getToggleState() && showGlobalToggle.getToggleState());
}

// ---- reconnect ---------------------------------------------------------------------------------------------------

void SetupComponent::reconnectClicked()
{
    // The port names are read and logged before the link is closed, while they still name the open
    // ports.
    auto& midi = processor.midi;
    const auto quoted = [] (const juce::String& name) { return "\"" + name + "\""; };
    // With both ports open this reads, for example, " (dropping in "A", out "B")".
    const juce::String dropped = midi.hasDirectInput() || midi.hasDirectOutput()
                                     ? " (dropping in " + quoted (midi.directInputName) + ", out "
                                           + quoted (midi.directOutputName) + ")"
                                     : juce::String (" (nothing was open)");
    midi.logLine ("DIRECT LINK: manual reconnect requested" + dropped);

    // Stops the input before closing it, so no input callback reaches a port that is going away.
    midi.closeDirectLink();
    // With the listing emptied this scan logs the ports afresh and opens the best of each direction.
    midi.tryConnectDirectHardwareLink();

    // Updated at once rather than waiting for the next timer tick.
    linkStatusLabel.setText (midi.linkStatus, juce::dontSendNotification);
    setStatus ("Direct MIDI link rebuilt. " + midi.linkStatus);
}

// ---- frame -------------------------------------------------------------------------------------------------------

void SetupComponent::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void SetupComponent::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

// Polls the status string at the timer's rate; this page is told of no link change.
void SetupComponent::timerCallback()
{
    linkStatusLabel.setText (processor.midi.linkStatus, juce::dontSendNotification);
}

void SetupComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The global writer is the only broadcaster this page listens to.
    if (source != &processor.globalWriter)
        return;
    // Shows the writer's own status text, then loads the dump into the rows.
    setStatus (processor.globalWriter.status);
    refreshGlobalRows();
}

// Lays pieces left to right and wraps when a piece plus its gap would pass the width; no gap is
// added at a line's start. With width 300 and pieces (150,0), (140,6), (110,6): the first goes at
// x 0, the second at 156 (ending at 296), and the third wraps to y 28 at x 0, for a 28 px line
// height.
std::vector<juce::Rectangle<int>> SetupComponent::flowRow (const std::vector<std::pair<int, int>>& widthsAndGaps,
                                                           int width, int lineHeight)
{
    std::vector<juce::Rectangle<int>> places;
    int x = 0;
    int y = 0;
    for (const auto& [pieceWidth, gap] : widthsAndGaps)
    {
        // A piece that starts a line is never wrapped, even if it is wider than the line.
        const bool lineStart = x == 0;
        if (! lineStart && x + gap + pieceWidth > width)
        {
            x = 0;
            y += lineHeight;
        }
        if (x > 0)
            x += gap;
        // Clipped to what is left of the line, and never negative.
        const int w = juce::jmax (0, juce::jmin (pieceWidth, width - x));
        places.emplace_back (x, y, w, lineHeight);
        x += w;
    }
    return places;
}

void SetupComponent::layoutGlobalColumn (juce::Rectangle<int> area, juce::Label& title, const GlobalRows& rows)
{
    // Title on top, then one fixed-height line per row, each caption and combo box side by side.
    const int w = area.getWidth();
    title.setBounds (area.removeFromTop (columnTitleHeight));
    if (rows.isEmpty())
        return;
    // With w = 200 the captions get 104 px and the combo boxes 96 px.
    const int labelWidth = juce::jmin (w, juce::roundToInt ((float) w * columnLabelShare));
    area.removeFromTop (columnRowGap);
    for (auto* row : rows)
    {
        auto line = area.removeFromTop (columnRowHeight);
        row->label.setBounds (line.removeFromLeft (labelWidth));
        row->combo.setBounds (line);
        area.removeFromTop (columnRowGap);
    }
}

// Adds up the same bands, in the same order, as layoutContent. A band added there without a
// matching term here would push content past the scrolled area.
int SetupComponent::contentHeightNeeded() const
{
    const auto lineHeight = XdUI::monoFont (helpFontHeight).getHeight();
    // Three lines of the list's font inside the editor's border and indents.
    const auto textBoxMin = (int) std::ceil (textBoxMinLines * lineHeight) + textBoxChrome;
    // The help band and its gap are always counted; the GLOBAL and capture blocks only while their
    // switches are on.
    auto needed = pageInset + helpBandHeight + sectionGap;
    if (showGlobalToggle.getToggleState())
        needed += globalHeaderHeight + globalHelpHeight + globalHelpGap + globalBandHeight + sectionGap;
    // The units header and a slot list of at least three lines.
    needed += unitsHeaderHeight + textBoxMin + sectionGap;
    if (maintenanceToggle.getToggleState())
        needed += autoMapHeight + captureGap + captureTitleHeight + captureHelpHeight + captureTargetHeight
                  + captureGap + captureButtonsHeight + captureGap + captureNoteHeight + captureGap + textBoxMin
                  + sectionGap;
    return needed;
}

void SetupComponent::resized()
{
    // The inset width is shared by the diagnostics strip and the scrolled content.
    auto area = getLocalBounds().reduced (pageInset);
    const int width = area.getWidth();

    // The status line and the switches are placed first, so they stay on the page however little height is left:
    // the switch that hides the GLOBAL section must never be pushed off it.
    statusLabel.setBounds (area.removeFromBottom (statusHeight));

    // Must list the switches in the same order as the widths passed to flowRow, one for one.
    juce::Component* switches[] = { &logToFileToggle, &logFullSysExToggle, &tenBitCcToggle, &glideBox, &midiTrimBox,
                                    &keySyncDelayBox, &clearLogButton,     &showLogButton,  &maintenanceToggle,
                                    &showGlobalToggle };
    // Pairs of width and leading gap; the maintenance switch gets a wider 18 px gap that sets it
    // apart from the settings before it.
    const auto places = flowRow ({ { 150, 0 }, { 140, 6 }, { 110, 6 }, { 140, 6 }, { 150, 6 }, { 170, 6 },
                                   { 110, 6 }, { 130, 6 }, { 170, 18 }, { 190, 6 } },
                                 width, switchRowHeight);
    // Two wrapped lines put the last piece's bottom at 56, giving 2 lines.
    const int switchLines = places.empty() ? 1 : places.back().getBottom() / switchRowHeight;
    // Title, switch lines, link row and an empty foot, taken from the bottom above the status
    // line.
    auto diagnostics = area.removeFromBottom (diagnosticsTitleHeight + switchLines * switchRowHeight + linkRowHeight
                                              + diagnosticsFootHeight);
    diagnosticsTitle.setBounds (diagnostics.removeFromTop (diagnosticsTitleHeight));
    const auto switchArea = diagnostics.removeFromTop (switchLines * switchRowHeight);
    // Each place is moved into switchArea and clipped to it.
    for (size_t i = 0; i < places.size(); ++i)
        switches[i]->setBounds (places[i].translated (switchArea.getX(), switchArea.getY())
                                    .getIntersection (switchArea));
    // Laid right to left: Reconnect, Manual, About; the link status gets what remains.
    auto linkRow = diagnostics.removeFromTop (linkRowHeight);
    reconnectButton.setBounds (linkRow.removeFromRight (linkReconnectWidth));
    linkRow.removeFromRight (linkGap);
    manualButton.setBounds (linkRow.removeFromRight (linkManualWidth));
    linkRow.removeFromRight (linkGap);
    aboutButton.setBounds (linkRow.removeFromRight (linkAboutWidth));
    linkRow.removeFromRight (linkGap);
    linkStatusLabel.setBounds (linkRow);

    // The rest of the page, above the diagnostics, scrolls where its sections need more height than there is.
    const auto visibleHeight = juce::jmax (0, area.getBottom());
    pageScroller.setBounds (0, 0, getWidth(), visibleHeight);
    // At least the viewport's height, so the content does not scroll when everything fits.
    const auto contentHeight = juce::jmax (visibleHeight, contentHeightNeeded());
    pageContent.setSize (getWidth(), contentHeight);
    // The content keeps the page inset at left and top, so at scroll 0 its widgets sit where they
    // would on the page.
    layoutContent ({ pageInset, pageInset, width, contentHeight - pageInset });
}

void SetupComponent::layoutContent (juce::Rectangle<int> area)
{
    const int width = area.getWidth();
    auto help = area.removeFromTop (helpBandHeight);
    // Three equal columns; the last one takes the remainder. Width 1000 gives 321, 321 and 322 px.
    const int helpWidth = (width - 2 * helpGap) / 3;
    helpPortsLabel.setBounds (help.removeFromLeft (helpWidth));
    help.removeFromLeft (helpGap);
    helpMidiOutLabel.setBounds (help.removeFromLeft (helpWidth));
    help.removeFromLeft (helpGap);
    helpDawLabel.setBounds (help);
    area.removeFromTop (sectionGap);

    // Takes height only while shown, as in contentHeightNeeded.
    if (showGlobalToggle.getToggleState())
    {
        auto header = area.removeFromTop (globalHeaderHeight);
        // Right to left: Refresh, then allow-write, then the title in what remains.
        // allowWriteToggle gets bounds even while it is hidden.
        refreshGlobalButton.setBounds (header.removeFromRight (globalRefreshWidth));
        header.removeFromRight (globalHeaderGap);
        allowWriteToggle.setBounds (header.removeFromRight (globalAllowWidth));
        header.removeFromRight (globalHeaderGap);
        globalTitle.setBounds (header);

        globalHelp.setBounds (area.removeFromTop (globalHelpHeight));
        area.removeFromTop (globalHelpGap);

        auto band = area.removeFromTop (globalBandHeight);
        // Five equal columns: width 1000 gives (1000 - 48) / 5 = 190 px each.
        const int columnWidth = (width - (globalColumnCount - 1) * globalColumnGap) / globalColumnCount;
        const std::pair<juce::Label*, const GlobalRows*> columns[] = { { &global2Title, &global2Rows },
                                                                        { &global3Title, &global3Rows },
                                                                        { &global4Title, &global4Rows },
                                                                        { &global5Title, &global5Rows },
                                                                        { &global6Title, &global6Rows } };
        for (const auto& [title, rows] : columns)
        {
            layoutGlobalColumn (band.removeFromLeft (columnWidth), *title, *rows);
            band.removeFromLeft (globalColumnGap);
        }
        area.removeFromTop (sectionGap);
    }

    // The rest of the content holds the capture block at the bottom and the user units above it.
    auto middle = area;
    middle.removeFromBottom (sectionGap);

    const bool maintenance = maintenanceToggle.getToggleState();
    if (maintenance)
    {
        // Three fifths of the height, at least 200, but never so much that the slot list or the capture log would
        // lose its three lines (the content is made tall enough for both).
        const auto textBoxMin = (int) std::ceil (textBoxMinLines * XdUI::monoFont (helpFontHeight).getHeight()) + textBoxChrome;
        // With m = 600 and a text box minimum of 60: blockMin is 290 and blockMax 506, and three
        // fifths of m is 360, which falls between them, so the block is 360 px tall.
        const int m = middle.getHeight();
        const int blockMin = autoMapHeight + captureGap + captureTitleHeight + captureHelpHeight
                             + captureTargetHeight + captureGap + captureButtonsHeight + captureGap + captureNoteHeight
                             + captureGap + textBoxMin;
        const int blockMax = juce::jmax (blockMin, m - (unitsHeaderHeight + textBoxMin + sectionGap));
        // Never taller than the middle area itself.
        auto block = middle.removeFromBottom (
            juce::jmin (m, juce::jlimit (blockMin, blockMax, juce::jmax (m * 3 / 5, captureMinHeight))));
        autoMapButton.setBounds (block.removeFromTop (autoMapHeight).removeFromLeft (autoMapWidth));
        block.removeFromTop (captureGap);
        captureTitle.setBounds (block.removeFromTop (captureTitleHeight));
        captureHelp.setBounds (block.removeFromTop (captureHelpHeight));
        captureTargetBox.setBounds (block.removeFromTop (captureTargetHeight).removeFromLeft (captureTargetWidth));
        block.removeFromTop (captureGap);
        auto buttons = block.removeFromTop (captureButtonsHeight);
        // Fixed widths left to right with 6 px gaps; a button that does not fit gets what is left
        // of the row, down to zero width.
        const std::pair<juce::Component*, int> row[] = { { &newSessionButton, 110 },    { &captureBaselineButton, 150 },
                                                         { &captureChangeButton, 150 }, { &saveFullDumpButton, 130 },
                                                         { &showReportButton, 120 },    { &testWriteBackButton, 140 } };
        for (const auto& [button, buttonWidth] : row)
        {
            if (button != &newSessionButton)
                buttons.removeFromLeft (captureGap);
            button->setBounds (buttons.removeFromLeft (buttonWidth));
        }
        block.removeFromTop (captureGap);
        captureNoteEditor.setBounds (block.removeFromTop (captureNoteHeight));
        block.removeFromTop (captureGap);
        // The capture log takes whatever height the block has left.
        captureLog.setBounds (block);
        // Gap between the capture block and the user-unit list above it.
        middle.removeFromBottom (sectionGap);
    }

    // Right to left: Scan, then Install with no gap, then Learn, then Read Slot only in
    // maintenance mode; the title takes the rest.
    auto unitsHeader = middle.removeFromTop (unitsHeaderHeight);
    scanButton.setBounds (unitsHeader.removeFromRight (scanWidth));
    installButton.setBounds (unitsHeader.removeFromRight (installWidth));
    unitsHeader.removeFromRight (unitsGap);
    learnButton.setBounds (unitsHeader.removeFromRight (learnWidth));
    if (maintenance)
    {
        unitsHeader.removeFromRight (unitsGap);
        readSlotButton.setBounds (unitsHeader.removeFromRight (readSlotWidth));
    }
    userSlotsTitle.setBounds (unitsHeader);
    // The slot list fills all that is left of the middle area.
    userSlotList.setBounds (middle);
}
