// The setup page: its frame (construction, titles, the two section switches, layout at every editor width), the
// GLOBAL rows (mappings both ways, the channel hand-over after a sent dump), the diagnostics and timing switches,
// the log buttons and the manual reconnect of the direct link.
#include "core/ProcessorFixture.h"
#include "pages/SetupComponent.h"
#include "support/CaseNameFromWhat.h"
#include "support/MidiLogLines.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace
{
using Bytes = std::vector<uint8_t>;

// The link status both reconnect paths are expected to reach once the KBD/KNOB input and the SOUND
// output are open. It is compared with the link label and with the tail of the status line.
const juce::String connected { "Direct hardware link: connected - in \"minilogue xd KBD/KNOB\", out \"minilogue xd SOUND\"" };

// Fixture for every test here. It owns a simulated processor and synthesizer through
// ProcessorFixture and a SetupComponent built on that processor. It counts how often the endpoint
// reports a MIDI channel change. Timers are stopped, so every exchange in a test happens only when
// the test ticks the writer and endpoint itself.
class SetupPage : public ::testing::Test
{
protected:
    // Built with the ports plugged, so the direct link is open and the page's first global read
    // reaches the simulated synth.
    void SetUp() override { build (true); }

    void TearDown() override
    {
        // The page goes first because it holds the processor by reference and must not outlive it.
        page.reset();
        // The channel callback captures this fixture, so it is cleared while the processor still
        // exists.
        if (fixture.processor != nullptr)
            processor().midi.onChannelChanged = nullptr;
    }

    void build (bool plugged)
    {
        // The old page is dropped before the processor it refers to. Resetting the processor first
        // would leave the page pointing at a destroyed object.
        page.reset();
        fixture.processor.reset();
        fixture.build (plugged);
        processor().stopTicking(); // the tests run the endpoint and the global writer themselves
        // Installed before the page is made, so any channel change the page causes from its
        // constructor on is counted.
        processor().midi.onChannelChanged = [this] { ++channelCalls; };
        // Constructing the page sends one global read request, which the construction test counts.
        page = std::make_unique<SetupComponent> (processor());
    }

    // Valid only between build and the end of TearDown, since it dereferences the fixture's
    // processor without a check.
    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    // Runs the global writer until its exchange is done and delivers its change messages.
    void runWriter()
    {
        // A fixed eight rounds are used rather than a completion check. Each round ticks the
        // writer and then the endpoint, so a queued request goes out and its reply is taken in
        // within the same round.
        for (int i = 0; i < 8; ++i)
        {
            processor().globalWriter.timerCallback();
            processor().midi.timerCallback();
        }
        // Change broadcasts are posted to the message queue, so the page's listener only runs once
        // they are delivered here.
        UiTestSupport::deliverPostedMessages();
    }

    SetupComponent::GlobalRow& row (const juce::String& caption)
    {
        // Rows are found by their visible caption, so a renamed caption makes every test that uses
        // the old text fail here.
        for (auto* r : page->allGlobalRows())
            if (r->label.getText() == caption)
                return *r;
        // On a miss the failure is recorded and the first row is returned, so the test goes on
        // without a dangling reference.
        ADD_FAILURE() << "no row " << caption;
        return *page->allGlobalRows().front();
    }

    // The user picks the item with this text.
    static void choose (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                // The selection is set silently and onChange is then called by hand. This runs the
                // page's handler synchronously, as a user pick would, without a message loop.
                box.setSelectedItemIndex (i, juce::dontSendNotification);
                box.onChange();
                return;
            }
        ADD_FAILURE() << "no item " << text;
    }

    static void chooseId (juce::ComboBox& box, int id)
    {
        // Selecting id 0 clears the selection, which the glide test uses to mean "nothing
        // selected".
        box.setSelectedId (id, juce::dontSendNotification);
        box.onChange();
    }

    static void flip (juce::ToggleButton& toggle)
    {
        // Same pattern as choose: the state is changed silently, then the page's click handler is
        // run directly.
        toggle.setToggleState (! toggle.getToggleState(), juce::dontSendNotification);
        toggle.onClick();
    }

    // The global data as the synthesizer would send it, then the writer's change message.
    void showGlobalData (const Bytes& data)
    {
        // The writer's data is replaced, then the page is told that the writer itself changed. The
        // page reacts to this source only, as OtherBroadcastersChangeNothing shows.
        processor().globalWriter.globalData = data;
        page->changeListenerCallback (&processor().globalWriter);
    }

    std::vector<juce::String> ownLogTexts()
    {
        std::vector<juce::String> texts;
        // The log file can hold lines from other sessions. Only lines tagged with this endpoint's
        // session id are kept.
        for (const auto& line : MidiLogLines::read())
            if (line.tag == processor().midi.sessionId.toStdString())
                texts.push_back (line.text);
        return texts;
    }

    std::vector<juce::String> reconnectLines()
    {
        std::vector<juce::String> lines;
        // Keeps only this session's manual-reconnect lines, so tests can count reconnects
        // regardless of other traffic logged around them.
        for (const auto& text : ownLogTexts())
            if (text.startsWith ("DIRECT LINK: manual reconnect requested"))
                lines.push_back (text);
        return lines;
    }

    // Rebuilt by build; its synth, clock and ports are what the tests script and inspect.
    ProcessorFixture fixture;
    // Recreated by build and by tests that want a page made from altered processor state.
    std::unique_ptr<SetupComponent> page;
    // Incremented by the onChannelChanged hook installed in build; reset only when the fixture
    // itself is recreated per test.
    int channelCalls = 0;
};

// ---- construction ------------------------------------------------------------------------------------------------

TEST_F (SetupPage, BuildsWithTitlesHiddenSectionsAndTheProcessorsValues)
{
    EXPECT_EQ (fixture.synth.count (0x0E), 1); // the page's one read at construction
    EXPECT_TRUE (page->statusLabel.getText().isEmpty());

    // Each section title has its text and the accent orange colour checked together.
    const std::pair<juce::Label*, const char*> titles[] = {
        { &page->userSlotsTitle, "INSTALLED USER OSCILLATORS / EFFECTS" },
        { &page->captureTitle, "BLOCK CAPTURE" },
        { &page->diagnosticsTitle, "DIAGNOSTICS" },
        { &page->globalTitle, "GLOBAL SETTINGS (pages 2-6)" },
        { &page->global2Title, "GLOBAL 2" },
        { &page->global6Title, "GLOBAL 6" },
    };
    for (const auto& [label, text] : titles)
    {
        EXPECT_EQ (label->getText(), text);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), LookAndFeelMinilogue::accentOrange) << text;
    }

    // Exactly 14 widgets belong to the maintenance tools, and none of them shows until the
    // maintenance switch is turned on.
    const auto maintenance = page->maintenanceWidgets();
    EXPECT_EQ (maintenance.size(), 14u);
    for (auto* widget : maintenance)
        EXPECT_FALSE (widget->isVisible());
    EXPECT_FALSE (page->globalTitle.isVisible());
    // The GLOBAL section starts folded: no caption or combo of any row is visible.
    for (auto* r : page->allGlobalRows())
        EXPECT_FALSE (r->combo.isVisible() || r->label.isVisible());
    EXPECT_FALSE (page->maintenanceToggle.getToggleState());
    EXPECT_FALSE (page->showGlobalToggle.getToggleState());
    EXPECT_FALSE (page->testWriteBackButton.isEnabled());

    // These defaults come from the freshly built processor, not from the page, as the next test
    // shows by changing them first.
    EXPECT_TRUE (page->logToFileToggle.getToggleState());
    EXPECT_FALSE (page->logFullSysExToggle.getToggleState());
    EXPECT_TRUE (page->tenBitCcToggle.getToggleState());
    EXPECT_TRUE (page->allowWriteToggle.getToggleState());
    EXPECT_EQ (page->glideBox.getText(), "CC 15ms (67Hz)");
    EXPECT_EQ (page->midiTrimBox.getText(), "MIDI trim 0 ms");
    EXPECT_EQ (page->keySyncDelayBox.getText(), "Key Sync delay 0 ms");
    // The item counts pin the choice lists. Trim and key-sync ids are milliseconds plus one: index
    // 22 shows 82 ms under id 83, and the trim test picks id 6 for 5 ms.
    EXPECT_EQ (page->glideBox.getNumItems(), 6);
    EXPECT_EQ (page->midiTrimBox.getNumItems(), 17);
    EXPECT_EQ (page->keySyncDelayBox.getNumItems(), 29);
    EXPECT_EQ (page->glideBox.getItemText (5), "CC 30ms (33Hz)");
    EXPECT_EQ (page->midiTrimBox.getItemId (16), 51);
    EXPECT_EQ (page->keySyncDelayBox.getItemText (22), "Key Sync delay 82 ms");
    EXPECT_EQ (page->keySyncDelayBox.getItemId (22), 83);

    // Only the start of the port help is pinned, so the rest of the text can change without
    // breaking this check.
    EXPECT_TRUE (page->helpPortsLabel.getText().startsWith ("MIDI PORTS\n   Output must be      \"minilogue xd SOUND\""));
    EXPECT_EQ (page->captureTargetBox.getSelectedId(), 1);
    // The reconnect tooltip is compared exactly, line break included.
    EXPECT_EQ (page->reconnectButton.getTooltip(),
               "Tears down and remakes the direct MIDI link to the synth.\nTry it if the editor says connected but "
               "nothing reaches the synth.");
}

// The port help names the quit key of the platform: the standalone quits cleanly on Ctrl-Q off macOS.
TEST_F (SetupPage, PortHelpNamesThisPlatformsQuitKey)
{
#if JUCE_MAC
    // The quit shortcut shown in the help depends on the build platform, so each branch checks its
    // own key.
    EXPECT_TRUE (page->helpPortsLabel.getText().contains ("QUIT PROPERLY (Cmd-Q). Settings\n"));
#else
    EXPECT_TRUE (page->helpPortsLabel.getText().contains ("QUIT PROPERLY (Ctrl-Q). Settings\n"));
    // Off macOS the help must not mention Cmd anywhere, not only at the quit key.
    EXPECT_FALSE (page->helpPortsLabel.getText().contains ("Cmd"));
#endif
}

// A second page built after the processor's settings changed must show those settings, not the
// defaults.
TEST_F (SetupPage, ShowsTheValuesLeftByAnEarlierPage)
{
    auto& midi = processor().midi;
    auto& engine = processor().lfoEngine;
    midi.loggingEnabled = false;
    midi.logFullSysEx = true;
    midi.use10BitCc = false;
    processor().globalWriter.allowWrite = false;
    // 7 ms has no item in the glide list, so the box is left with nothing selected: index -1 and
    // id 0.
    engine.glideIntervalMs = 7.0; // no such item
    // 7.4 ms falls between items and shows as the 7 ms item.
    engine.midiTrimMs = 7.4;
    engine.keySyncDelayMs = 82.0;
    // Replacing the fixture's page makes a new page read the processor's current values in its
    // constructor.
    page = std::make_unique<SetupComponent> (processor());

    EXPECT_FALSE (page->logToFileToggle.getToggleState());
    EXPECT_TRUE (page->logFullSysExToggle.getToggleState());
    EXPECT_FALSE (page->tenBitCcToggle.getToggleState());
    EXPECT_FALSE (page->allowWriteToggle.getToggleState());
    EXPECT_EQ (page->glideBox.getSelectedItemIndex(), -1);
    EXPECT_EQ (page->glideBox.getSelectedId(), 0);
    EXPECT_EQ (page->midiTrimBox.getText(), "MIDI trim 7 ms");
    EXPECT_EQ (page->keySyncDelayBox.getText(), "Key Sync delay 82 ms");
}

// ---- GLOBAL rows -------------------------------------------------------------------------------------------------

struct RowSpec
{
    // The text that row() searches for and the label must show.
    const char* caption;
    // Offset into the global data dump that this row reads and writes.
    int byteIndex;
    // The text the combo shows before any data has been read.
    const char* firstChoice;
    // How many choices the combo offers.
    int items;
};

TEST_F (SetupPage, TwentyFiveRowsInFiveColumnsWithTheirFirstChoices)
{
    // Listed in the order allGlobalRows returns them: the GLOBAL 2 to GLOBAL 6 columns, 5 + 4 + 5
    // + 6 + 5 = 25 rows. Most bytes run from 6 to 27; Poly Chain, Oscilloscope and Shift Function
    // sit at 60, 61 and 62.
    const RowSpec specs[] = {
        { "Metronome", 6, "Off", 2 },          { "D. Pedal Polarity", 7, "-(KORG)", 2 },
        { "Local SW", 8, "On", 2 },            { "Velocity Curve", 9, "Type 4", 9 },
        { "Knob Mode", 10, "Jump", 3 },        { "Sync In Unit", 11, "16th note", 2 },
        { "Sync Out Unit", 12, "16th note", 2 }, { "Sync In Polarity", 13, "Rise", 2 },
        { "Sync Out Polarity", 14, "Rise", 2 }, { "MIDI Route", 15, "USB+MIDI", 2 },
        { "MIDI Ch", 16, "1", 16 },            { "Clock Source", 17, "Auto (USB)", 3 },
        { "En Rx Transport", 18, "On", 2 },    { "Poly Chain", 60, "Off", 3 },
        { "MIDI Rx Prog Chg", 19, "On", 2 },   { "MIDI Rx CC", 20, "On", 2 },
        { "MIDI Rx Pitchbend", 21, "On", 2 },  { "MIDI Tx Prog Chg", 22, "On", 2 },
        { "MIDI Tx CC", 23, "On", 2 },         { "MIDI Tx Pitchbend", 24, "On", 2 },
        { "Parameter Disp", 25, "Normal", 2 }, { "Brightness", 26, "5", 10 },
        { "Auto Power Off", 27, "Off", 2 },    { "Oscilloscope", 61, "Enable", 2 },
        { "Shift Function", 62, "Favorite", 2 },
    };
    const auto rows = page->allGlobalRows();
    ASSERT_EQ (rows.size(), std::size (specs));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (specs[i].caption);
        EXPECT_EQ (rows[i]->label.getText(), specs[i].caption);
        EXPECT_EQ (rows[i]->byteIndex, specs[i].byteIndex);
        EXPECT_EQ (rows[i]->combo.getText(), specs[i].firstChoice);
        EXPECT_EQ (rows[i]->combo.getNumItems(), specs[i].items);
        // Every row numbers its items from id 1, so id 0 can mean "no selection".
        EXPECT_EQ (rows[i]->combo.getItemId (0), 1);
        EXPECT_TRUE (rows[i]->combo.isEnabled());
        // Of all the rows, only the one for byte 16 (MIDI Ch) has a read hook.
        EXPECT_EQ ((bool) rows[i]->onRead, specs[i].byteIndex == 16);
    }
    EXPECT_EQ (page->global2Rows.size(), 5);
    EXPECT_EQ (page->global3Rows.size(), 4);
    EXPECT_EQ (page->global4Rows.size(), 5);
    EXPECT_EQ (page->global5Rows.size(), 6);
    EXPECT_EQ (page->global6Rows.size(), 5);
}

struct ReadCase
{
    // Used as the printed case name and, through CaseNameFromWhat, as the test name.
    std::string what;
    const char* caption;
    // Size of the dump handed to the page. It can be too short to hold byteIndex, which tests the
    // length check.
    size_t dataSize;
    int byteIndex;
    // Raw byte value written at byteIndex when the dump is long enough.
    int value;
    const char* shown; // what the row shows afterwards; it showed its first choice before
};

// Makes gtest print a case by its what text instead of dumping the struct's bytes.
void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.what; }

class SetupRowRead : public SetupPage, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (SetupRowRead, ShowsTheChoiceItsByteHolds)
{
    const auto& c = GetParam();
    // The dump is all zeros apart from the byte under test.
    Bytes data (c.dataSize, 0);
    // Every other row's first choice as data, so only the row under test can move.
    if ((size_t) c.byteIndex < data.size())
        data[(size_t) c.byteIndex] = (uint8_t) c.value;
    // The row is taken before the data is shown, so before records the first choice for the
    // failure message.
    auto& r = row (c.caption);
    const auto before = r.combo.getText();
    showGlobalData (data);
    EXPECT_EQ (r.combo.getText(), c.shown) << "before: " << before;
    // Even for MIDI Ch, which has a read hook, showing read data must not queue a write.
    EXPECT_TRUE (processor().globalWriter.edits.empty()); // a refresh queues nothing
    // Channel 0 is the program's starting channel; a read must not move it, even when the dump
    // holds another channel.
    EXPECT_EQ (processor().midi.midiChannel.load(), 0);   // nor does it move the program's channel
    EXPECT_EQ (channelCalls, 0);
}

// Out-of-range bytes leave the row as it was. Local SW 2 stays "On" and MIDI Ch 16 stays "1".
// Channel and brightness show the byte plus one: 4 shows 5, 9 shows 10. A 60-byte dump cannot hold
// byte 60, so Poly Chain keeps "Off".
INSTANTIATE_TEST_SUITE_P (
    Mappings, SetupRowRead,
    ::testing::Values (
        ReadCase { "local sw 0 is off", "Local SW", 64, 8, 0, "Off" },
        ReadCase { "local sw 1 is on", "Local SW", 64, 8, 1, "On" },
        ReadCase { "local sw 2 keeps the row", "Local SW", 64, 8, 2, "On" },
        ReadCase { "tx pitchbend 0 is off", "MIDI Tx Pitchbend", 64, 24, 0, "Off" },
        ReadCase { "rx transport 1 is on", "En Rx Transport", 64, 18, 1, "On" },
        ReadCase { "oscilloscope 2 is enable", "Oscilloscope", 64, 61, 2, "Enable" },
        ReadCase { "oscilloscope 1 is disable", "Oscilloscope", 64, 61, 1, "Disable" },
        ReadCase { "oscilloscope 0 is enable", "Oscilloscope", 64, 61, 0, "Enable" },
        ReadCase { "oscilloscope 3 keeps the row", "Oscilloscope", 64, 61, 3, "Enable" },
        ReadCase { "parameter disp 1 is all", "Parameter Disp", 64, 25, 1, "All" },
        ReadCase { "parameter disp 2 is all", "Parameter Disp", 64, 25, 2, "All" },
        ReadCase { "parameter disp 0 is normal", "Parameter Disp", 64, 25, 0, "Normal" },
        ReadCase { "parameter disp 3 keeps the row", "Parameter Disp", 64, 25, 3, "Normal" },
        ReadCase { "midi ch 4 shows 5", "MIDI Ch", 64, 16, 4, "5" },
        ReadCase { "midi ch 15 shows 16", "MIDI Ch", 64, 16, 15, "16" },
        ReadCase { "midi ch 16 keeps the row", "MIDI Ch", 64, 16, 16, "1" },
        ReadCase { "brightness 9 shows 10", "Brightness", 64, 26, 9, "10" },
        ReadCase { "brightness 0 shows 1", "Brightness", 64, 26, 0, "1" },
        ReadCase { "velocity 8 is const 127", "Velocity Curve", 64, 9, 8, "Const 127" },
        ReadCase { "metronome 1 is on", "Metronome", 64, 6, 1, "On" },
        ReadCase { "poly chain 2 is slave", "Poly Chain", 64, 60, 2, "Slave" },
        ReadCase { "shift function 1 is active step", "Shift Function", 64, 62, 1, "Active Step" },
        ReadCase { "byte 255 keeps the row", "Knob Mode", 64, 10, 255, "Jump" },
        ReadCase { "data too short keeps the row", "Poly Chain", 60, 60, 2, "Off" },
        ReadCase { "no data keeps the row", "Brightness", 0, 26, 0, "5" }),
    CaseNameFromWhat());

struct WriteCase
{
    std::string what;
    const char* caption;
    const char* choice;
    size_t byteIndex;
    // The byte value the pick must write at byteIndex.
    uint8_t raw;
};

void PrintTo (const WriteCase& c, std::ostream* os) { *os << c.what; }

class SetupRowWrite : public SetupPage, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P (SetupRowWrite, QueuesOneEditOfItsByte)
{
    const auto& c = GetParam();
    auto& r = row (c.caption);
    // A single pick must queue exactly one edit, an action that rewrites a dump in place.
    choose (r.combo, c.choice);

    auto& edits = processor().globalWriter.edits;
    ASSERT_EQ (edits.size(), 1u);
    // 0xAA marks untouched bytes, so any stray write next to the row's byte shows up as a
    // mismatch.
    Bytes data (64, 0xAA);
    edits[0] (data);
    Bytes expected (64, 0xAA);
    expected[c.byteIndex] = c.raw;
    EXPECT_EQ (data, expected);

    // The buffer ends just before the row's byte. The edit must neither write past the end nor
    // resize the buffer.
    Bytes shortData (c.byteIndex, 0xAA); // the row's byte lies past the end: nothing changes
    edits[0] (shortData);
    EXPECT_EQ (shortData, Bytes (c.byteIndex, 0xAA));
}

// Writing undoes the display offset: MIDI Ch "5" writes 4 and Brightness "10" writes 9.
// Oscilloscope Enable writes 2 and Parameter Disp All writes 1, the values the read cases map
// back.
INSTANTIATE_TEST_SUITE_P (
    Mappings, SetupRowWrite,
    ::testing::Values (WriteCase { "local sw off is 0", "Local SW", "Off", 8, 0 },
                       WriteCase { "local sw on is 1", "Local SW", "On", 8, 1 },
                       WriteCase { "rx cc off is 0", "MIDI Rx CC", "Off", 20, 0 },
                       WriteCase { "oscilloscope enable is 2", "Oscilloscope", "Enable", 61, 2 },
                       WriteCase { "oscilloscope disable is 1", "Oscilloscope", "Disable", 61, 1 },
                       WriteCase { "parameter disp all is 1", "Parameter Disp", "All", 25, 1 },
                       WriteCase { "parameter disp normal is 0", "Parameter Disp", "Normal", 25, 0 },
                       WriteCase { "midi ch 5 is 4", "MIDI Ch", "5", 16, 4 },
                       WriteCase { "brightness 10 is 9", "Brightness", "10", 26, 9 },
                       WriteCase { "knob mode scale is 2", "Knob Mode", "Scale", 10, 2 },
                       WriteCase { "poly chain slave is 2", "Poly Chain", "Slave", 60, 2 },
                       WriteCase { "shift function active step is 1", "Shift Function", "Active Step", 62, 1 }),
    CaseNameFromWhat());

// The two GLOBAL 6 rows whose bytes the synthesizer's own table defines: every value read in turn, so each one
// has to move the row away from what the one before showed, and what each choice writes.
TEST_F (SetupPage, DisplayAndOscilloscopeRowsFollowTheSynthesizersTable)
{
    struct Step
    {
        const char* caption;
        int byteIndex;
        int value;
        const char* shown;
    };
    // The values 5 and 7 are outside the read mapping and follow steps that already show "All" and
    // "Enable". They check that an unknown byte leaves the row where the previous step put it.
    const Step steps[] = {
        { "Parameter Disp", 25, 1, "All" },    { "Parameter Disp", 25, 0, "Normal" },
        { "Parameter Disp", 25, 2, "All" },    { "Parameter Disp", 25, 5, "All" },
        { "Parameter Disp", 25, 0, "Normal" }, { "Oscilloscope", 61, 1, "Disable" },
        { "Oscilloscope", 61, 0, "Enable" },   { "Oscilloscope", 61, 1, "Disable" },
        { "Oscilloscope", 61, 2, "Enable" },   { "Oscilloscope", 61, 7, "Enable" },
    };
    for (const auto& step : steps)
    {
        // A fresh all-zero dump for each step, so the row not under test reads 0 every time.
        Bytes data (64, 0);
        data[(size_t) step.byteIndex] = (uint8_t) step.value;
        showGlobalData (data);
        EXPECT_EQ (row (step.caption).combo.getText(), step.shown) << step.caption << " byte " << step.value;
    }

    struct Write
    {
        const char* caption;
        const char* choice;
        size_t byteIndex;
        uint8_t raw;
    };
    // Only the target byte is checked here, because the full-dump comparison is done by
    // SetupRowWrite.
    for (const auto& w : { Write { "Parameter Disp", "All", 25, 1 }, Write { "Parameter Disp", "Normal", 25, 0 },
                           Write { "Oscilloscope", "Disable", 61, 1 }, Write { "Oscilloscope", "Enable", 61, 2 } })
    {
        // Cleared before each pick, so edits[0] is the edit this pick queued.
        processor().globalWriter.edits.clear();
        choose (row (w.caption).combo, w.choice);
        ASSERT_EQ (processor().globalWriter.edits.size(), 1u);
        // 0x55 differs from every expected value, so an edit that did not write would fail the
        // check.
        Bytes data (64, 0x55);
        processor().globalWriter.edits[0] (data);
        EXPECT_EQ (data[w.byteIndex], w.raw) << w.caption << " " << w.choice;
    }
}

// Before any global data was read, an edit that gets no reply is undone on screen like any other.
TEST_F (SetupPage, UnansweredEditBeforeAnyDataPutsTheRowBack)
{
    // The silent rule must exist before build, because the page's constructor sends the first
    // read.
    fixture.synth.addRule (0x0E).silent = true; // global data requests go unanswered, the page's first one too
    build (true);
    for (int i = 0; i < 40; ++i)                  // the page's own first read times out
        processor().globalWriter.timerCallback();
    fixture.clock.advance (fixture.processor->midi.gate.settlingLeftMs()); // a refusal of that read could still come meanwhile
    processor().midi.gate.tick();
    // Precondition: no dump has been read, so the row can only fall back to its first choice.
    ASSERT_TRUE (processor().globalWriter.globalData.empty());
    // Picking "On" with no data yet must still queue a write and show the pick at once.
    choose (row ("Metronome").combo, "On");
    EXPECT_EQ (row ("Metronome").combo.getText(), "On"); // the pick shows while it waits
    // Another forty writer ticks let the unanswered write time out, after which the page is told
    // through a posted message.
    for (int i = 0; i < 40; ++i)
        processor().globalWriter.timerCallback();
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->statusLabel.getText(), GlobalWriter::noReplyText());
    // "Off" is the Metronome row's first choice, the only value it had before the pick.
    EXPECT_EQ (row ("Metronome").combo.getText(), "Off");
}

// Picking channel 5 writes byte 4, and the program follows the new channel only after the dump was
// sent.
TEST_F (SetupPage, ChosenChannelIsWrittenAndThenFollowed)
{
    // Without this first round the page's construction read would still be pending when the pick
    // queues its write.
    runWriter(); // the page's first read
    choose (row ("MIDI Ch").combo, "5");
    runWriter();
    EXPECT_EQ (fixture.synth.globalData[SetupComponent::midiChannelByte], 4); // went out on the old channel
    // After the written dump the program sends on the chosen channel (4, shown as "5"), and the
    // hook fired once.
    EXPECT_EQ (processor().midi.midiChannel.load(), 4);
    EXPECT_EQ (channelCalls, 1);
    EXPECT_EQ (row ("MIDI Ch").combo.getText(), "5");
    // The status line takes the writer's success text.
    EXPECT_EQ (page->statusLabel.getText(), "Sent to synth.");
}

// A dump the synth sends on its own counts as a read, so the row moves but the program's channel
// does not. Any write the writer completes hands the written channel to the program, whichever
// control asked for it.
TEST_F (SetupPage, AnyWrittenDumpMovesTheChannelButAReadNever)
{
    runWriter();
    // Without acceptAnyChannel the synth, now set to byte 9 (channel 10), would ignore the
    // program's channel 0 traffic.
    fixture.synth.acceptAnyChannel = true; // it now listens on channel 10, the program still sends on 1
    fixture.synth.globalData[SetupComponent::midiChannelByte] = 9;
    fixture.synth.sendGlobalDump(); // adopted unasked: only a read
    runWriter();
    EXPECT_EQ (processor().midi.midiChannel.load(), 0);
    // The row shows the synth's channel 10 while the program stays on 0 and no hook fired.
    EXPECT_EQ (row ("MIDI Ch").combo.getText(), "10");
    EXPECT_EQ (channelCalls, 0);

    // The panel's master tune goes through the same writer: the program takes the synthesizer's channel.
    processor().globalWriter.requestWrite ([] (Bytes& data) { data[SimulatedMinilogueXD::globalMasterTuneByte] ^= 1; });
    // The master tune edit writes a dump that still holds channel byte 9, and this moves the
    // program onto channel 10.
    runWriter();
    EXPECT_EQ (processor().midi.midiChannel.load(), 9);
    EXPECT_EQ (channelCalls, 1);
}

// globalDataWritten is called directly, without a writer exchange.
TEST_F (SetupPage, WrittenChannelIsLimitedToSixteen)
{
    // An all-0x7F dump comes out as channel 15, the last of the sixteen channels.
    page->globalDataWritten (Bytes (64, 0x7F));
    EXPECT_EQ (processor().midi.midiChannel.load(), 15);
    // A 16-byte dump ends before the channel byte, so the channel stays 15 and no second hook call
    // happens.
    page->globalDataWritten (Bytes (16, 3)); // too short to hold the channel
    EXPECT_EQ (processor().midi.midiChannel.load(), 15);
    EXPECT_EQ (channelCalls, 1);
}

// With write-back switched off, a pick is refused and the row returns to the value read from the
// synth.
TEST_F (SetupPage, RefusedWriteBackPutsTheRowBack)
{
    // The synth's own Local SW byte is set before the first read, so the row starts at "On".
    fixture.synth.globalData[8] = 1; // Local SW on
    runWriter();
    ASSERT_EQ (row ("Local SW").combo.getText(), "On");
    // The switch starts on, so one flip disables write-back.
    flip (page->allowWriteToggle);
    choose (row ("Local SW").combo, "Off");
    runWriter();
    EXPECT_TRUE (page->statusLabel.getText().startsWith ("Global settings are read-only."));
    EXPECT_EQ (row ("Local SW").combo.getText(), "On");
    // The synth's count of 0x51 messages stays zero.
    EXPECT_EQ (fixture.synth.count (0x51), 0);
}

// The switch changes only the writer's flag and the status text. Rows keep what they show in both
// directions.
TEST_F (SetupPage, AllowWriteSwitchSetsTheWriterAndSaysSo)
{
    showGlobalData (Bytes (64, 0));
    const auto shown = row ("Local SW").combo.getText();
    flip (page->allowWriteToggle);
    EXPECT_FALSE (processor().globalWriter.allowWrite);
    EXPECT_EQ (page->statusLabel.getText(),
               "GLOBAL write-back DISABLED - the GLOBAL pages and Master Tune / Transpose are now read-only. Set them "
               "on the instrument instead. This resets to enabled when the plugin reloads.");
    flip (page->allowWriteToggle);
    EXPECT_TRUE (processor().globalWriter.allowWrite);
    EXPECT_EQ (page->statusLabel.getText(), "GLOBAL write-back enabled (the default).");
    EXPECT_EQ (row ("Local SW").combo.getText(), shown);
}

// A refresh while a read is still awaited sends nothing. Once the exchange finishes, a refresh
// sends exactly one new request.
TEST_F (SetupPage, RefreshAsksOnceAndNotWhileAReadIsAwaited)
{
    page->refreshGlobalButton.onClick(); // the construction's read is still awaited
    EXPECT_EQ (fixture.synth.count (0x0E), 1);
    runWriter();
    page->refreshGlobalButton.onClick();
    EXPECT_EQ (fixture.synth.count (0x0E), 2);
    runWriter();
    // After the exchange the page's status line mirrors the writer's status string.
    EXPECT_EQ (page->statusLabel.getText(), processor().globalWriter.status);
}

// A change from the edit-buffer writer must be ignored. The Metronome row is the telling check:
// the all-ones data would show "On" there if it were read.
TEST_F (SetupPage, OtherBroadcastersChangeNothing)
{
    page->statusLabel.setText ("kept", juce::dontSendNotification);
    processor().globalWriter.globalData = Bytes (64, 1);
    // Fired with a different broadcaster as the source while the global writer holds data the page
    // has not seen.
    page->changeListenerCallback (&processor().editBufferWriter);
    EXPECT_EQ (page->statusLabel.getText(), "kept");
    EXPECT_EQ (row ("Local SW").combo.getText(), "On");
    EXPECT_EQ (row ("Metronome").combo.getText(), "Off");
}

// ---- diagnostics -------------------------------------------------------------------------------------------------

TEST_F (SetupPage, LoggingSwitchWritesItsLastAndFirstLines)
{
    // Turning logging off writes a last marker line, and turning it on writes a first one. The
    // line logged in between must not appear, so the two markers end the session's lines.
    auto& midi = processor().midi;
    flip (page->logToFileToggle);
    EXPECT_FALSE (midi.loggingEnabled.load());
    midi.logLine ("while off");
    flip (page->logToFileToggle);
    EXPECT_TRUE (midi.loggingEnabled.load());
    const auto texts = ownLogTexts();
    ASSERT_GE (texts.size(), 2u);
    EXPECT_EQ (texts[texts.size() - 2], "--- logging disabled ---");
    EXPECT_EQ (texts.back(), "--- logging enabled ---");
    EXPECT_TRUE (page->statusLabel.getText().isEmpty());
}

TEST_F (SetupPage, FullSysExSwitchSetsTheEndpointQuietly)
{
    // This switch sets the endpoint flag both ways and leaves the status line empty.
    flip (page->logFullSysExToggle);
    EXPECT_TRUE (processor().midi.logFullSysEx.load());
    flip (page->logFullSysExToggle);
    EXPECT_FALSE (processor().midi.logFullSysEx.load());
    EXPECT_TRUE (page->statusLabel.getText().isEmpty());
}

// Each state of the 10-bit switch writes its own explanation to the status line.
TEST_F (SetupPage, TenBitSwitchSetsTheEndpointAndSaysWhatItSends)
{
    flip (page->tenBitCcToggle);
    EXPECT_FALSE (processor().midi.use10BitCc.load());
    EXPECT_EQ (page->statusLabel.getText(),
               "10-bit CC off - sending plain 7-bit. If this sounds the same, the synth was ignoring the fine byte.");
    flip (page->tenBitCcToggle);
    EXPECT_TRUE (processor().midi.use10BitCc.load());
    EXPECT_EQ (page->statusLabel.getText(), "10-bit CC on (fine byte on CC 63 before each coarse value).");
}

// Glide ids are milliseconds, and the status gives the rate per parameter as 1000 / ms rounded.
// For example, 15 ms gives 66.7, shown as 67 Hz, and 30 ms gives 33.3, shown as 33 Hz.
TEST_F (SetupPage, GlideChoiceSetsTheIntervalAndItsRate)
{
    const std::pair<int, const char*> cases[] = {
        { 5, "Direct-CC glide interval 5 ms (200 Hz per parameter). Steps still bypass this and go out immediately." },
        { 30, "Direct-CC glide interval 30 ms (33 Hz per parameter). Steps still bypass this and go out immediately." },
        { 15, "Direct-CC glide interval 15 ms (67 Hz per parameter). Steps still bypass this and go out immediately." },
    };
    for (const auto& [id, text] : cases)
    {
        chooseId (page->glideBox, id);
        EXPECT_EQ (processor().lfoEngine.glideIntervalMs, id);
        EXPECT_EQ (page->statusLabel.getText(), text);
    }
    page->statusLabel.setText ("kept", juce::dontSendNotification);
    // With no selection the interval stays at the last pick (15 ms) and the status line is left
    // alone.
    chooseId (page->glideBox, 0); // nothing selected
    EXPECT_EQ (processor().lfoEngine.glideIntervalMs, 15.0);
    EXPECT_EQ (page->statusLabel.getText(), "kept");
}

// The trim id is ms + 1. Every LFO's lead becomes the trim plus the host's audio block time.
TEST_F (SetupPage, TrimSetsBothLeadsToTrimPlusTheHostsBlock)
{
    auto& engine = processor().lfoEngine;
    // Before the processor is prepared the block time is 0, so the total lead is the 5 ms trim
    // alone.
    chooseId (page->midiTrimBox, 5 + 1); // before the host prepared the processor
    EXPECT_EQ (engine.midiTrimMs, 5.0);
    for (const auto& lfo : engine.lfos)
        EXPECT_EQ (lfo.leadMs, 5.0);
    EXPECT_EQ (page->statusLabel.getText(),
               "MIDI trim 5 ms + audio block 0.0 ms (measured from the host) = 5.0 ms total lead. The buffer part is "
               "automatic - do not add your DAW's reported latency here.");

    // 512 samples at 44.1 kHz is about 11.61 ms. With a 7 ms trim the lead is about 18.61 ms,
    // shown to one decimal as 18.6.
    engine.audioBlockLeadMs = 512.0 / 44100.0 * 1000.0;
    chooseId (page->midiTrimBox, 7 + 1);
    for (const auto& lfo : engine.lfos)
        EXPECT_NEAR (lfo.leadMs, 7.0 + engine.audioBlockLeadMs, 1e-9);
    EXPECT_EQ (page->statusLabel.getText(),
               "MIDI trim 7 ms + audio block 11.6 ms (measured from the host) = 18.6 ms total lead. The buffer part is "
               "automatic - do not add your DAW's reported latency here.");
}

TEST_F (SetupPage, KeySyncDelayTakesTheChosenMilliseconds)
{
    // The key-sync id is ms + 1 across the whole range: id 121 is 120 ms and id 1 is 0 ms.
    const std::pair<int, double> cases[] = { { 121, 120.0 }, { 83, 82.0 }, { 1, 0.0 } };
    for (const auto& [id, ms] : cases)
    {
        chooseId (page->keySyncDelayBox, id);
        EXPECT_EQ (processor().lfoEngine.keySyncDelayMs, ms) << id;
    }
    EXPECT_TRUE (page->statusLabel.getText().isEmpty());
}

TEST_F (SetupPage, ClearLogLeavesTheHeaderEvenWithLoggingOff)
{
    // Old traffic is logged first, so the clear must remove it.
    processor().midi.logLine ("old traffic");
    // With logging off, clearing must still rewrite the file with its header.
    flip (page->logToFileToggle); // off
    page->clearLogButton.onClick();
    // Only the header line with its CRLF ending remains, so the logging-off marker was not written
    // after the clear.
    EXPECT_EQ (processor().midi.getLogFile().loadFileAsString(), "=== PiOmega+ MIDI log (Korg minilogue xd) ===\r\n");
    EXPECT_EQ (page->statusLabel.getText(), "Log cleared.");
}

// A plain file is put where the log folder should be, so clearing cannot create the log. The
// status line must name the log's full path.
TEST_F (SetupPage, ClearLogThatCannotWriteSaysSo)
{
    const auto folder = processor().midi.getLogFile().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder belongs"));
    page->clearLogButton.onClick();
    EXPECT_TRUE (page->statusLabel.getText().startsWith ("Could not clear the log: "
                                                         + processor().midi.getLogFile().getFullPathName()))
        << page->statusLabel.getText();
    // Removes the blocking file so later tests can recreate the folder.
    folder.deleteFile();
}

TEST_F (SetupPage, ShowLogRevealsTheFileOrSaysWhyNot)
{
    // The opener is replaced by a recorder. Outcome is captured by reference, so changing it later
    // changes what the next click reports.
    std::vector<std::pair<FileOpener::Action, juce::File>> calls;
    auto outcome = FileOpener::Outcome::started;
    page->opener.run = [&] (FileOpener::Action action, const juce::File& file) {
        calls.emplace_back (action, file);
        return outcome;
    };
    const auto log = processor().midi.getLogFile();

    // With no log file the button reports that and never calls the opener.
    log.deleteFile();
    page->showLogButton.onClick();
    EXPECT_EQ (page->statusLabel.getText(), "No log file yet.");
    EXPECT_TRUE (calls.empty());

    page->clearLogButton.onClick();
    // Clearing creates the file, so the next click reveals it. A started opener leaves the status
    // at "Log cleared.".
    page->showLogButton.onClick();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, FileOpener::Action::reveal);
    EXPECT_EQ (calls[0].second, log);
    EXPECT_EQ (page->statusLabel.getText(), "Log cleared.");

    // When no opener is available, the status shows FileOpener's problem text for that outcome,
    // which includes the log's path.
    outcome = FileOpener::Outcome::noOpener;
    page->showLogButton.onClick();
    EXPECT_EQ (page->statusLabel.getText(), FileOpener::problemText (outcome, log));
    EXPECT_TRUE (page->statusLabel.getText().contains (log.getFullPathName()));
}

TEST_F (SetupPage, MaintenanceSwitchShowsTheToolsAndMakesRoomForThem)
{
    // Laid out at 1408 × 644 before the tools are shown, so their positions can be checked.
    page->setSize (1408, 644);
    flip (page->maintenanceToggle);
    for (auto* widget : page->maintenanceWidgets())
        EXPECT_EQ (widget->isVisible(), widget != &page->allowWriteToggle); // that one waits for GLOBAL too
    // The read button sits on the user-slot title's line, right after the title, with the learn
    // button 6 px further on.
    EXPECT_EQ (page->readSlotButton.getY(), page->userSlotsTitle.getY());
    EXPECT_EQ (page->readSlotButton.getX(), page->userSlotsTitle.getRight());
    EXPECT_EQ (page->learnButton.getX() - page->readSlotButton.getRight(), 6);
    EXPECT_LT (page->userSlotList.getBottom(), page->autoMapButton.getY());
    // From the top of the auto-map button to the bottom of the capture log there are at least 199
    // px.
    EXPECT_GE (page->captureLog.getBottom() - page->autoMapButton.getY(), 200 - 1);

    flip (page->maintenanceToggle);
    for (auto* widget : page->maintenanceWidgets())
        EXPECT_FALSE (widget->isVisible());
}

// ---- layout ------------------------------------------------------------------------------------------------------

class SetupPageWidth : public SetupPage, public ::testing::WithParamInterface<int>
{
};

// At every editor width the ten switches keep their fixed sizes, stay inside the 14 px margin
// above the status line and never overlap. They wrap onto new lines instead of shrinking.
TEST_P (SetupPageWidth, EverySwitchKeepsItsWidthInsideThePage)
{
    // Height 468 is the smallest the page gets, so wrapping has the least room here.
    page->setSize (GetParam(), 468); // the editor's smallest height under its header
    flip (page->showGlobalToggle);
    const juce::Component* switches[] = { &page->logToFileToggle,   &page->logFullSysExToggle, &page->tenBitCcToggle,
                                          &page->glideBox,          &page->midiTrimBox,        &page->keySyncDelayBox,
                                          &page->clearLogButton,    &page->showLogButton,      &page->maintenanceToggle,
                                          &page->showGlobalToggle };
    // Widths in the same order as switches: for example 150 for the logging switch and 190 for the
    // GLOBAL switch.
    const int widths[] = { 150, 140, 110, 140, 150, 170, 110, 130, 170, 190 };
    const auto inside = page->getLocalBounds().reduced (14);
    for (size_t i = 0; i < std::size (switches); ++i)
    {
        const auto bounds = switches[i]->getBounds();
        EXPECT_EQ (bounds.getWidth(), widths[i]) << i;
        EXPECT_EQ (bounds.getHeight(), 28) << i;
        EXPECT_TRUE (inside.contains (bounds)) << i;
        EXPECT_LE (bounds.getBottom(), page->statusLabel.getY()) << i;
        // Each switch is checked against all earlier ones, which covers every pair once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE (bounds.intersects (switches[j]->getBounds())) << i << " overlaps " << j;
    }
    // After wrapping the switches at this width, the link status label must still get some height.
    EXPECT_GT (page->linkStatusLabel.getHeight(), 0);
}

// Widths from 1240 to 2400, including the 1408 and 1600 used elsewhere in these tests.
INSTANTIATE_TEST_SUITE_P (EditorWidths, SetupPageWidth, ::testing::Values (1240, 1408, 1540, 1600, 2400));

// "Allow GLOBAL write-back" stands in the GLOBAL header: it shows only while both switches are on, so it never
// stays drawn over the user-unit buttons.
TEST_F (SetupPage, WriteBackSwitchShowsOnlyWithToolsAndGlobal)
{
    page->setSize (1408, 644);
    flip (page->maintenanceToggle);
    EXPECT_FALSE (page->allowWriteToggle.isVisible());
    flip (page->showGlobalToggle);
    EXPECT_TRUE (page->allowWriteToggle.isVisible());
    // When shown, the switch sits on the GLOBAL title's line.
    EXPECT_EQ (page->allowWriteToggle.getY(), page->globalTitle.getY());
    flip (page->showGlobalToggle);
    EXPECT_FALSE (page->allowWriteToggle.isVisible());
    // Passes when the switch is hidden or clear of the learn button; it fails only if it is drawn
    // over it.
    EXPECT_FALSE (page->allowWriteToggle.getBounds().intersects (page->learnButton.getBounds())
                  && page->allowWriteToggle.isVisible());
    flip (page->showGlobalToggle);
    flip (page->maintenanceToggle);
    EXPECT_FALSE (page->allowWriteToggle.isVisible());
}

// Showing GLOBAL inserts a section below the help text and pushes the user-slot list down; hiding
// it puts the list back.
TEST_F (SetupPage, GlobalSectionTakesItsPlaceUnderTheHelpAndGivesItBack)
{
    page->setSize (1600, 900);
    const auto listTop = page->userSlotList.getY();
    flip (page->showGlobalToggle);
    EXPECT_TRUE (page->globalTitle.isVisible());
    EXPECT_TRUE (row ("Shift Function").combo.isVisible());
    EXPECT_FALSE (page->allowWriteToggle.isVisible()); // a maintenance tool
    // The title sits 132 + 10 px below the 14 px top margin.
    EXPECT_EQ (page->globalTitle.getY(), 14 + 132 + 10);
    EXPECT_EQ (page->refreshGlobalButton.getWidth(), 150);
    EXPECT_EQ (page->refreshGlobalButton.getRight(), 1600 - 14);
    // The list moves down by 22 + 60 + 4 + 164 + 10 = 260 px, where 164 is the band the rows fill.
    EXPECT_EQ (page->userSlotList.getY(), listTop + 22 + 60 + 4 + 164 + 10);

    // Five columns of k = (W - 48) / 5; a row is 22 px, its caption 52 % of the column.
    const int k = (1600 - 28 - 48) / 5;
    EXPECT_EQ (page->global2Title.getWidth(), k);
    // The fifth column starts at 14 + 4 × (304 + 12) = 1278.
    EXPECT_EQ (page->global6Title.getX(), 14 + 4 * (k + 12));
    auto& last = *page->global5Rows.getLast(); // the tallest column: six rows fill the 164 px band
    EXPECT_EQ (last.combo.getBottom(), page->global5Title.getY() + 164 - 2);
    // The caption takes round(304 × 0.52) = 158 px, and the combo gets the remaining 146 px.
    EXPECT_EQ (last.label.getWidth(), juce::roundToInt (k * 0.52f));
    EXPECT_EQ (last.combo.getWidth(), k - last.label.getWidth());

    flip (page->showGlobalToggle);
    EXPECT_FALSE (page->globalTitle.isVisible());
    EXPECT_FALSE (row ("Shift Function").label.isVisible());
    EXPECT_EQ (page->userSlotList.getY(), listTop);
}

TEST_F (SetupPage, EveryHelpTextFitsItsPlace)
{
    // The page is made tall and both sections are shown, so every help label is laid out and
    // visible.
    page->setSize (1408, 2000);
    flip (page->showGlobalToggle);
    flip (page->maintenanceToggle);
    for (auto* help : { &page->helpPortsLabel, &page->helpMidiOutLabel, &page->helpDawLabel, &page->globalHelp,
                        &page->captureHelp })
    {
        juce::StringArray lines;
        lines.addLines (help->getText());
        const auto border = help->getBorderSize();
        // Needed height is one font height per text line plus the label's top and bottom border.
        const float needed = (float) lines.size() * help->getFont().getHeight() + (float) border.getTopAndBottom();
        EXPECT_LE (needed, (float) help->getHeight()) << lines[0];
        const float widest = [&] {
            float w = 0.0f;
            for (const auto& line : lines)
                w = juce::jmax (w, help->getFont().getStringWidthFloat (line));
            return w;
        }();
        // The widest line plus the left and right border must fit, because a help label is not
        // expected to wrap.
        EXPECT_LE (widest + (float) border.getLeftAndRight(), (float) help->getWidth()) << lines[0];
    }
}

TEST_F (SetupPage, FlowRowWrapsOnlyWhatDoesNotFit)
{
    // Each piece is a width and the gap placed before it: at 324 px they fit on one line at x 0,
    // 106 and 224.
    const std::vector<std::pair<int, int>> pieces { { 100, 0 }, { 100, 6 }, { 100, 18 } };
    EXPECT_EQ (SetupComponent::flowRow (pieces, 324, 28),
               (std::vector<juce::Rectangle<int>> { { 0, 0, 100, 28 }, { 106, 0, 100, 28 }, { 224, 0, 100, 28 } }));
    // One pixel less and the third piece wraps to x 0 on the next line; its gap is not applied at
    // a line start.
    EXPECT_EQ (SetupComponent::flowRow (pieces, 323, 28),
               (std::vector<juce::Rectangle<int>> { { 0, 0, 100, 28 }, { 106, 0, 100, 28 }, { 0, 28, 100, 28 } }));
    EXPECT_EQ (SetupComponent::flowRow (pieces, 60, 28), // narrower than one piece: each line gets what there is
               (std::vector<juce::Rectangle<int>> { { 0, 0, 60, 28 }, { 0, 28, 60, 28 }, { 0, 56, 60, 28 } }));
}

TEST_F (SetupPage, PaintsThePanelBackground)
{
    page->setSize (1408, 644);
    const auto image = UiTestSupport::paintToImage (*page);
    EXPECT_EQ (UiTestSupport::argbAt (image, 2, 2), LookAndFeelMinilogue::panelBg.getARGB());
    // More than 20 accent-orange pixels inside the diagnostics title show that the title's text
    // was actually painted.
    EXPECT_GT (UiTestSupport::textPixels (image, page->diagnosticsTitle.getBounds(), LookAndFeelMinilogue::accentOrange), 20);
}

// ---- link status and reconnect -----------------------------------------------------------------------------------

TEST_F (SetupPage, LinkStatusFollowsEverySecond)
{
    // The page starts a one-second timer and copies the endpoint's link status into its label on
    // each tick.
    EXPECT_EQ (page->linkStatusLabel.getText(), processor().midi.linkStatus);
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (page->getTimerInterval(), 1000);
    processor().midi.linkStatus = "Direct hardware link: something else";
    page->timerCallback();
    EXPECT_EQ (page->linkStatusLabel.getText(), "Direct hardware link: something else");
}

// Each click logs the ports it drops, then reopens both. The status line prefixes the new link
// status.
TEST_F (SetupPage, ReconnectDropsBothPortsAndOpensThemAgain)
{
    // Two clicks in a row, so the second rebuilds a link the first one already rebuilt.
    page->reconnectButton.onClick();
    page->reconnectButton.onClick();
    const auto lines = reconnectLines();
    ASSERT_EQ (lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_EQ (line, "DIRECT LINK: manual reconnect requested (dropping in \"minilogue xd KBD/KNOB\", out "
                         "\"minilogue xd SOUND\")");
    EXPECT_TRUE (processor().midi.hasDirectInput());
    EXPECT_TRUE (processor().midi.hasDirectOutput());
    EXPECT_EQ (page->linkStatusLabel.getText(), connected);
    EXPECT_EQ (page->statusLabel.getText(), "Direct MIDI link rebuilt. " + connected);

    // The rebuilt link carries traffic: a read reaches the synthesizer and its reply comes back.
    runWriter();
    // A full read exchange over the rebuilt ports copies the synth's dump into the writer.
    EXPECT_EQ (processor().globalWriter.globalData, fixture.synth.globalData);
}

TEST_F (SetupPage, ReconnectWithOnlyTheOutputOpenNamesNoInput)
{
    // Both candidate inputs refuse to open, so after the first click only the output is open.
    fixture.ports->refuseOpen (SimulatedMidiPorts::Direction::input, SimulatedMidiPorts::kbdKnob);
    fixture.ports->refuseOpen (SimulatedMidiPorts::Direction::input, SimulatedMidiPorts::midiOut);
    page->reconnectButton.onClick(); // drops the input, cannot open one again
    ASSERT_FALSE (processor().midi.hasDirectInput());
    page->reconnectButton.onClick();
    const auto lines = reconnectLines();
    ASSERT_EQ (lines.size(), 2u);
    // The second click names the missing input as an empty string.
    EXPECT_EQ (lines[1], "DIRECT LINK: manual reconnect requested (dropping in \"\", out \"minilogue xd SOUND\")");
    EXPECT_TRUE (page->statusLabel.getText().startsWith ("Direct MIDI link rebuilt. Direct hardware link: OUTPUT ONLY"));
}

TEST_F (SetupPage, ReconnectWithNothingOpenStillOpensWhatIsThereNow)
{
    // Built unplugged and then replugged, so the ports exist now but the endpoint has nothing
    // open.
    build (false);
    fixture.ports->replug();
    page->reconnectButton.onClick();
    const auto lines = reconnectLines();
    ASSERT_EQ (lines.size(), 1u);
    // With nothing open the log line says so instead of naming ports.
    EXPECT_EQ (lines[0], "DIRECT LINK: manual reconnect requested (nothing was open)");
    EXPECT_TRUE (processor().midi.hasDirectInput());
    EXPECT_EQ (page->linkStatusLabel.getText(), connected);
}

// With logging off, the reconnect still rebuilds the link and updates both labels, but it must not
// create the log file.
TEST_F (SetupPage, ReconnectWithLoggingOffWritesNothingButRebuilds)
{
    processor().midi.getLogFile().deleteFile();
    processor().midi.loggingEnabled = false;
    // A stale text shows that the label is refreshed at once by the click, not by the timer.
    processor().midi.linkStatus = "stale";
    page->reconnectButton.onClick();
    EXPECT_FALSE (processor().midi.getLogFile().exists());
    EXPECT_EQ (page->linkStatusLabel.getText(), connected);
    EXPECT_EQ (page->statusLabel.getText(), "Direct MIDI link rebuilt. " + connected);
}

// Destroying the page must clear the writer's onWritten hook. A dump written afterwards then
// changes no channel through it.
TEST_F (SetupPage, DestroyedPageLeavesNoCallback)
{
    page.reset();
    EXPECT_TRUE (processor().globalWriter.onWritten == nullptr);
    // This edit goes through the writer with no page present, so only the processor can react to
    // the written dump.
    processor().globalWriter.requestWrite ([] (Bytes& data) { data[20] ^= 1; });
    runWriter(); // a dump sent now reaches no page
    EXPECT_EQ (channelCalls, 0);
}
} // namespace

// Files read at start and refused for not being text (the slot cache, names in the units folder) are named where
// the user units are shown.
TEST_F (SetupPage, NotesOfFilesNotReadAtStartShowOnTheStatusLine)
{
    // Recorded before any note is set, so the last check can compare against the page's own
    // default text.
    const auto before = page->statusLabel.getText();
    processor().userSlotScanner.cacheNote = "The user slot cache is not valid UTF-8 text.";
    page = std::make_unique<SetupComponent> (processor());
    EXPECT_EQ (page->statusLabel.getText(), "The user slot cache is not valid UTF-8 text.");

    processor().userUnitManager.unitsNote = "Skipped 1 remembered unit file.";
    page = std::make_unique<SetupComponent> (processor());
    // The cache note still set from before comes first, then the units note.
    EXPECT_EQ (page->statusLabel.getText(), "The user slot cache is not valid UTF-8 text. Skipped 1 remembered unit file.");

    // Both notes are cleared so the third page is built the way the fixture's page was.
    processor().userSlotScanner.cacheNote = {};
    processor().userUnitManager.unitsNote = {};
    page = std::make_unique<SetupComponent> (processor());
    EXPECT_EQ (page->statusLabel.getText(), before);
}
