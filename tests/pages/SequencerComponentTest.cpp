// The Steps + Motion page on a processor wired to the simulated synthesizer: layout, step colours, the voice rows,
// the hidden functions, the motion lanes and their menus, the whole-pattern faders, and the sequence bytes that reach
// the synthesizer's edit buffer.
#include "core/ProcessorFixture.h"
#include "pages/SequencerComponent.h"
#include "support/CaseNameFromWhat.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using MinilogueXD::SeqData;

namespace
{
// The orange of the step buttons; the colour table below expects it at alpha 0xd9 for the selected
// step and at 0x4c for a step that is on.
constexpr juce::uint32 orange = 0xffe8722c;
constexpr size_t sequenceFirstByte = 164; // the step sequence's bytes in a program
// Inclusive: the byte loops run from sequenceFirstByte up to and including this index, so they
// compare 858 bytes.
constexpr size_t sequenceLastByte = 1021;

// Steps 0 to 3 hold notes on voice 0, step 5 only motion; steps 1 and 3 are on; slot 1 moves CUTOFF.
SeqData sampleSequence()
{
    // Value-initialised, so every field not set below starts at 0. The tests read a note of 0 as
    // no note.
    SeqData d {};
    // Tempo is held in tenths of a BPM; the hidden Tempo slider shows this value as 120.0.
    d.tempo = 1200;
    d.stepLength = 16;
    d.defaultGate = 36;
    d.swing = 10;
    // Bit n switches step n on, so 0b1010 turns on steps 1 and 3, which the buttons label 2 and 4.
    d.activeStepMask = 0b1010;
    // Resets all four slots before two are set, so slots 3 and 4 stay off and stepped, with
    // destination 0.
    for (auto& slot : d.motionSlots)
        slot = { false, false, 0 };
    // Slot 1 is on and smooth with destination 42, which its lane caption names CUTOFF. Slot 2 is
    // on and stepped with destination 30, which reads DEST 30.
    d.motionSlots[0] = { true, true, 42 };
    d.motionSlots[1] = { true, false, 30 };
    for (int s = 0; s < 4; ++s)
    {
        // Notes 60 to 63 (C4 to D#4) go on voice 0 of steps 0 to 3; voices 1 to 3 keep note 0.
        d.steps[s].note[0] = 60 + s;
        d.steps[s].velocity[0] = 100;
        // The voice rows show a stored gate of 40 as 20 %.
        d.steps[s].gate[0] = 40;
    }
    // Step 5 has no note, but it has a value in lane 1, so its button is drawn as a step that
    // holds data.
    d.steps[5].motion[1][2] = 500;
    return d;
}

// Takes the program by value and returns the copy with the sequence written in, so the caller's
// vector is left as it was.
std::vector<uint8_t> programWith (const SeqData& d, std::vector<uint8_t> program)
{
    d.writeTo (program);
    return program;
}

// Builds a processor wired to the simulated synthesizer and puts the sample sequence into both
// edit buffers and the session. Each test gets a 1400 by 640 page. The helpers drive sliders
// either as typed values or as mouse drags, and they run the writer by hand.
class SequencerComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        auto& p = *fixture.processor;
        p.stopTicking(); // the tests run the endpoint and the writer themselves
        // The synthesizer and the processor agree on a program that holds the sample sequence.
        fixture.synth.editBuffer = programWith (sampleSequence(), SimulatedMinilogueXD::makeProgram (8));
        // The processor's copy starts byte for byte equal to the synthesizer's; the byte tests
        // compare the two again at their end.
        p.editBuffer.bytes = fixture.synth.editBuffer;
        // The session's decoded sequence matches those bytes, so the page and the program agree
        // from the start.
        session().seq = sampleSequence();
        page = std::make_unique<SequencerComponent> (p);
        // The page asks this hook whether the mouse is down on a control. A test puts a slider
        // into held to act as a hand drag; with the set empty, every value change looks like one
        // set without the mouse.
        page->isHeld = [this] (const juce::Component& c) { return held.count (&c) != 0; };
        page->setLookAndFeel (&lookAndFeel);
        // The bounds in the layout test are worked out for this size.
        page->setSize (1400, 640);
    }

    void TearDown() override
    {
        // Detaches the look and feel first, then destroys the page while the fixture and the look
        // and feel still exist.
        page->setLookAndFeel (nullptr);
        page.reset();
    }

    // Shortcuts into the processor that the fixture built; they are valid only after build has run
    // in SetUp.
    SeqSession& session() { return fixture.processor->seqSession; }
    SeqData& seq() { return session().seq; }
    EditBufferWriter& writer() { return fixture.processor->editBufferWriter; }

    // Lets the session's change messages reach the page.
    void deliverChanges() { session().dispatchPendingMessages(); }

    // Sets the sequence as another party would, then lets the page follow.
    void show (const SeqData& d)
    {
        seq() = d;
        // The page learns of the new sequence only through this message and its delivery just
        // below.
        session().sendChangeMessage();
        deliverChanges();
    }

    // A gesture on a slider as JUCE reports it: drag start, the value changes, drag end.
    static void gesture (juce::Slider& slider, double value)
    {
        // Starts the drag on construction and ends it when drag goes out of scope, after the value
        // has changed. Because held stays empty, the page treats the value as typed, and it
        // applies at once.
        juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (value, juce::sendNotificationSync);
    }

    // A mouse drag: the button is held while the value moves, and released before the drag end.
    void drag (juce::Slider& slider, std::initializer_list<double> values)
    {
        // Held in a unique_ptr so the drag end can be triggered explicitly, after the slider has
        // left held.
        auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (slider);
        held.insert (&slider);
        for (auto v : values)
            slider.setValue (v, juce::sendNotificationSync);
        // Erasing before the reset means the drag end sees a released button. The note, gate and
        // offset faders commit at that point.
        held.erase (&slider);
        notification.reset();
    }

    // Runs the edit-buffer writer's exchange with the synthesizer to its end.
    void runWriter()
    {
        // At most eight rounds. Each round is one tick of the writer and then one of the
        // processor's MIDI object. The loop stops early once the writer's timer has stopped and no
        // edits are queued.
        for (int i = 0; i < 8 && (writer().isTimerRunning() || ! writer().edits.empty()); ++i)
        {
            writer().timerCallback();
            fixture.processor->midi.timerCallback();
        }
    }

    ProcessorFixture fixture;
    LookAndFeelMinilogue lookAndFeel;
    // The controls that the isHeld hook reports as held by the mouse.
    std::set<const juce::Component*> held;
    std::unique_ptr<SequencerComponent> page;
};

// ---- Frame and layout ---------------------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, ResyncCallsOnlyWhatTheEditorSet)
{
    // A click with no onResync set does nothing, even once posted messages are delivered.
    page->resyncButton.triggerClick();
    UiTestSupport::deliverPostedMessages(); // nothing set: nothing happens
    int calls = 0;
    page->onResync = [&] { ++calls; };
    page->resyncButton.triggerClick();
    UiTestSupport::deliverPostedMessages();
    // Exactly one call, so the first click left nothing queued that would fire now.
    EXPECT_EQ (calls, 1);
}

TEST_F (SequencerComponentTest, StatusLineFollowsTheSession)
{
    // The page copies the session's status text into its label when the change message arrives.
    session().status = "Hardware confirmed Start.";
    session().sendChangeMessage();
    deliverChanges();
    EXPECT_EQ (page->statusLabel.getText(), "Hardware confirmed Start.");
}

TEST_F (SequencerComponentTest, BuildsItsControlsWithTheirTexts)
{
    EXPECT_EQ (page->stepCaption.getText(), "Step to edit");
    // Step 1 is selected when the page opens.
    EXPECT_EQ (page->notesCaption.getText(), "Notes on step 1");
    EXPECT_EQ (page->motionCaption.getText(), "Motion - draw across the whole pattern, one lane per row");
    ASSERT_EQ (page->stepButtons.size(), 16);
    ASSERT_EQ (page->voiceRows.size(), 4);
    ASSERT_EQ (page->motionLanes.size(), 4);
    EXPECT_EQ (page->stepButtons[15]->getButtonText(), "16");
    EXPECT_EQ (page->voiceRows[3]->caption.getText(), "Voice 4");
    EXPECT_EQ (page->motionLanes[0]->clearButton.getButtonText(), "CLEAR");

    // Item 1 is the menu's title and items 2 to 5 pick a function. hiddenMode is the selected id
    // minus one, so it is 0 while the title is chosen and nothing extra is shown.
    const juce::StringArray hidden { "Hidden functions...", "Step resolution", "Swing", "Default gate time", "Tempo" };
    for (int i = 0; i < hidden.size(); ++i)
        EXPECT_EQ (page->hiddenMenu.getItemText (i), hidden[i]);
    EXPECT_EQ (page->hiddenMenu.getSelectedId(), 1);
    EXPECT_FALSE (page->resolutionBox.isVisible());
    EXPECT_FALSE (page->hiddenSlider.isVisible());
    EXPECT_FALSE (page->hiddenCaption.isVisible());
    EXPECT_EQ (page->hiddenMode, 0);

    EXPECT_EQ (page->noteOffsetCaption.getText(), "Note offset (whole pattern)");
    EXPECT_EQ (page->velocityOffsetCaption.getText(), "Velocity offset (whole pattern)");
    EXPECT_EQ (page->gateScaleCaption.getText(), "Gate length scale (whole pattern, keeps ratios)");
    // The gate scale fader rests at 100 % and the offset faders rest at 0. Velocity reaches down
    // to -127 and the note offset up to 24.
    EXPECT_EQ (page->gateScale.getValue(), 100.0);
    EXPECT_EQ (page->velocityOffset.getMinimum(), -127.0);
    EXPECT_EQ (page->noteOffset.getMaximum(), 24.0);

    const auto caption = page->stepCaption.findColour (juce::Label::textColourId);
    // Captions use silkscreen white at alpha 0xa6 and a font 12.5 pixels high.
    EXPECT_EQ (caption.getARGB(), LookAndFeelMinilogue::silkscreenWhite.withAlpha ((juce::uint8) 0xa6).getARGB());
    EXPECT_FLOAT_EQ (page->stepCaption.getFont().getHeight(), 12.5f);
}

TEST_F (SequencerComponentTest, LayoutOfAFourteenHundredBySixHundredFortyPage)
{
    // Resync sits inside the 10 pixel margin on the right: 1400 - 10 - 160 = 1230.
    EXPECT_EQ (page->resyncButton.getBounds(), juce::Rectangle<int> (1230, 10, 160, 24));
    EXPECT_EQ (page->strip.getBounds(), juce::Rectangle<int> (10, 40, 1380, 80));
    EXPECT_EQ (page->stepCaption.getBounds(), juce::Rectangle<int> (10, 130, 1380, 16));
    // Step buttons are 82 wide with 4 pixel gaps, so button 1 starts at 10 + 82 + 4 = 96. Sixteen
    // buttons and fifteen gaps take 1372 of the 1380 inner width.
    EXPECT_EQ (page->stepButtons[0]->getBounds(), juce::Rectangle<int> (10, 146, 82, 28));
    EXPECT_EQ (page->stepButtons[1]->getX(), 96);
    // The three menus share the row below the steps, 8 pixels apart.
    EXPECT_EQ (page->motionMenu.getBounds(), juce::Rectangle<int> (10, 184, 150, 28));
    EXPECT_EQ (page->smoothMenu.getBounds(), juce::Rectangle<int> (168, 184, 150, 28));
    EXPECT_EQ (page->hiddenMenu.getBounds(), juce::Rectangle<int> (326, 184, 160, 28));

    // The page splits into two columns 682 wide with a 16 pixel gutter: notes on the left from x
    // 10, motion on the right from x 708.
    EXPECT_EQ (page->notesCaption.getBounds(), juce::Rectangle<int> (10, 224, 682, 17));
    const auto& row = *page->voiceRows[0];
    // Voice rows are 30 high and repeat every 36 pixels. The caption and the note name take fixed
    // widths, and the sliders share the rest.
    EXPECT_EQ (row.caption.getBounds(), juce::Rectangle<int> (10, 245, 54, 30));
    EXPECT_EQ (row.noteLabel.getBounds(), juce::Rectangle<int> (64, 245, 44, 30));
    EXPECT_EQ (row.note.getBounds(), juce::Rectangle<int> (108, 245, 194, 30)); // 584 / 3
    EXPECT_EQ (row.velocity.getBounds(), juce::Rectangle<int> (308, 245, 192, 30)); // 384 / 2
    EXPECT_EQ (row.gateLabel.getBounds(), juce::Rectangle<int> (506, 245, 42, 30));
    EXPECT_EQ (row.gate.getBounds(), juce::Rectangle<int> (548, 245, 144, 30));
    EXPECT_EQ (page->voiceRows[3]->caption.getY(), 245 + 3 * 36);
    // The fader block starts below the four voice rows, at 245 + 4 x 36 = 389, plus a 10 pixel
    // gap. Each caption is 17 high and each fader 24, with 8 pixels between a fader and the next
    // caption: 416 + 24 + 8 = 448.
    EXPECT_EQ (page->noteOffsetCaption.getBounds(), juce::Rectangle<int> (10, 399, 227, 17));
    EXPECT_EQ (page->noteOffset.getBounds(), juce::Rectangle<int> (10, 416, 682, 24));
    EXPECT_EQ (page->velocityOffsetCaption.getY(), 448);
    EXPECT_EQ (page->gateScale.getBounds(), juce::Rectangle<int> (10, 514, 682, 24));

    EXPECT_EQ (page->motionCaption.getBounds(), juce::Rectangle<int> (708, 224, 682, 17));
    const auto& lane = *page->motionLanes[0];
    // CLEAR sits at the right of the 20 pixel lane header. The caption takes the rest, less a 4
    // pixel gap: 708 + 624 = 1332.
    EXPECT_EQ (lane.clearButton.getBounds(), juce::Rectangle<int> (1336, 245, 54, 20));
    // The canvas below the header is inset by 2 pixels on each side, giving x 710 and width 678.
    EXPECT_EQ (lane.caption.getBounds(), juce::Rectangle<int> (708, 245, 624, 20));
    // The lanes share what is left above the status line: 84 high each, the last ending before it.
    EXPECT_EQ (lane.canvas.getBounds(), juce::Rectangle<int> (710, 265, 678, 64));
    // Each lane takes 84 pixels plus a 6 pixel gap. Lane 4's header starts at 245 + 3 x 90 = 515
    // and its canvas ends at 599, above the status line at 610.
    EXPECT_EQ (page->motionLanes[3]->caption.getY(), 245 + 3 * 90);
    EXPECT_LT (page->motionLanes[3]->canvas.getBottom(), page->statusLabel.getY());
    // The status line takes the last 20 pixels above the bottom margin: 640 - 10 - 20 = 610.
    EXPECT_EQ (page->statusLabel.getBounds(), juce::Rectangle<int> (10, 610, 1380, 20));
}

TEST_F (SequencerComponentTest, HiddenControlsJoinTheMenuRowOnlyWhenShown)
{
    // The caption starts 12 pixels after the hidden menu ends (486 + 12), and the slider follows
    // it.
    page->hiddenMenu.setSelectedId (5, juce::sendNotificationSync); // Tempo
    EXPECT_EQ (page->hiddenCaption.getBounds(), juce::Rectangle<int> (498, 184, 130, 28));
    EXPECT_EQ (page->hiddenSlider.getBounds(), juce::Rectangle<int> (628, 184, 280, 28));
    // The resolution box takes the slider's place and is 90 wide.
    page->hiddenMenu.setSelectedId (2, juce::sendNotificationSync); // Step resolution
    EXPECT_EQ (page->resolutionBox.getBounds(), juce::Rectangle<int> (628, 184, 90, 28));
}

TEST_F (SequencerComponentTest, SmallPagesShrinkLaterPiecesToZero)
{
    page->setSize (300, 400); // inner width 280, below 60 + 16 x 18
    // Buttons keep a minimum width of 18 and 4 pixel gaps, so button n starts at 10 + 22n.
    EXPECT_EQ (page->stepButtons[0]->getBounds(), juce::Rectangle<int> (10, 146, 18, 28));
    EXPECT_EQ (page->stepButtons[12]->getBounds(), juce::Rectangle<int> (274, 146, 16, 28)); // what is left
    EXPECT_EQ (page->stepButtons[13]->getWidth(), 0);
    EXPECT_GE (page->motionLanes[0]->canvas.getHeight(), 56 - 20); // at least the minimum lane less its header
    EXPECT_TRUE (page->pageScroller.getVerticalScrollBar().isVisible()); // the rest scrolls into view

    page->setSize (15, 15); // everything clipped, nothing negative
    EXPECT_EQ (page->resyncButton.getWidth(), 0);
    EXPECT_EQ (page->statusLabel.getHeight(), 0);
    for (auto* c : page->getChildren())
        EXPECT_GE (c->getWidth(), 0);
}

// ---- Step selector and colours ----------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, StepButtonColoursFollowTheFirstRuleThatHolds)
{
    const auto white = LookAndFeelMinilogue::silkscreenWhite;
    auto d = sampleSequence();
    d.stepLength = 5;
    // Running with current step 2 marks step 3 (index 2) as playing.
    session().running = true;
    session().currentStep = 2;
    show (d);
    page->stepButtons[3]->triggerClick(); // selects step 4, which is on
    UiTestSupport::deliverPostedMessages();

    struct Row
    {
        int step;
        juce::uint32 button;
        juce::uint32 text;
        float alpha;
    };
    // Listed in the order the rules are tried. A step takes the first of these that holds:
    // selected, playing, on, holding data, empty. A step at or past the length of 5 keeps its
    // colour but is drawn at alpha 0.45.
    const Row rows[] = {
        { 3, juce::Colour (orange).withAlpha ((juce::uint8) 0xd9).getARGB(), 0xff000000, 1.0f }, // selected
        { 2, juce::Colours::limegreen.withAlpha ((juce::uint8) 0xd9).getARGB(),
          white.withAlpha ((juce::uint8) 0xcc).getARGB(), 1.0f },                                // playing
        { 1, juce::Colour (orange).withAlpha ((juce::uint8) 0x4c).getARGB(),
          white.withAlpha ((juce::uint8) 0xcc).getARGB(), 1.0f },                                // on
        { 0, 0xff101216, white.withAlpha ((juce::uint8) 0xcc).getARGB(), 1.0f },                 // data
        { 4, 0xff0b0d10, white.withAlpha ((juce::uint8) 0x4c).getARGB(), 1.0f },                 // empty
        { 5, 0xff101216, white.withAlpha ((juce::uint8) 0xcc).getARGB(), 0.45f },                // beyond the length
        { 15, 0xff0b0d10, white.withAlpha ((juce::uint8) 0x4c).getARGB(), 0.45f },
    };
    for (const auto& r : rows)
    {
        const auto& b = *page->stepButtons[r.step];
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId).getARGB(), r.button) << "step " << r.step;
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId).getARGB(), r.text) << "step " << r.step;
        EXPECT_NEAR (b.getAlpha(), r.alpha, 1.0 / 255.0) << "step " << r.step; // kept as one byte
    }
    // The notes caption follows the selection.
    EXPECT_EQ (page->notesCaption.getText(), "Notes on step 4");

    // The selected step stays orange while it plays.
    session().currentStep = 3;
    show (d);
    EXPECT_EQ (page->stepButtons[3]->findColour (juce::TextButton::buttonColourId).getARGB(), rows[0].button);

    // A step beyond the length is still selected and edited.
    page->stepButtons[9]->triggerClick();
    UiTestSupport::deliverPostedMessages();
    page->voiceRows[0]->velocity.setValue (33, juce::sendNotificationSync);
    // The edit reaches step 10 (index 9) although only steps 0 to 4 play.
    EXPECT_EQ (seq().steps[9].velocity[0], 33);
}

TEST (SequencerNoteName, SharpNamesAndOctaves)
{
    // Note 0 and below show as no note. Otherwise the octave is note / 12 - 1 and the name uses
    // sharps, so 60 is C4 and 127 (10 x 12 + 7) is G9.
    const std::pair<int, const char*> cases[] = { { -5, "-" }, { 0, "-" },   { 1, "C#-1" }, { 11, "B-1" },
                                                  { 12, "C0" }, { 60, "C4" }, { 61, "C#4" }, { 64, "E4" },
                                                  { 127, "G9" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (SequencerComponent::noteName (note), name) << note;
}

TEST (SequencerRounding, HalvesGoToEvenForMotionAndAwayFromZeroElsewhere)
{
    struct Case
    {
        double x;
        int even, away;
    };
    // A half goes to the even neighbour in one function (2.5 to 2, 3.5 to 4) and away from zero in
    // the other (2.5 to 3, -2.5 to -3). Anything that is not a half rounds to the nearest integer
    // in both.
    const Case cases[] = { { 2.5, 2, 3 },   { 3.5, 4, 4 },   { 4.5, 4, 5 },     { -2.5, -2, -3 },
                           { 0.49, 0, 0 },  { 0.51, 1, 1 },  { 1022.5, 1022, 1023 }, { 7.0, 7, 7 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SequencerComponent::roundHalfToEven (c.x), c.even) << c.x;
        EXPECT_EQ (SequencerComponent::roundHalfAwayFromZero (c.x), c.away) << c.x;
    }
}

// ---- Voice rows ---------------------------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, VoiceRowsShowTheSelectedStep)
{
    auto d = sampleSequence();
    auto& s = d.steps[0];
    // Voice 1 has no note but a tie gate of 255, which the slider shows as 101 and the label as
    // TIE.
    s.note[1] = 0;
    s.gate[1] = 255;
    s.gate[2] = 220; // out of range: shown as 100 %
    s.gate[3] = 41;
    s.velocity[3] = 77;
    show (d);

    struct Row
    {
        int voice;
        double note;
        const char* noteText;
        double gate;
        const char* gateText;
    };
    // 40 and 41 both read 20 %, not 21. A gate above 200 that is not 255 reads 100 %.
    const Row rows[] = { { 0, 60, "C4", 20, "20%" }, { 1, 0, "-", 101, "TIE" }, { 2, 0, "-", 100, "100%" },
                         { 3, 0, "-", 20, "20%" } };
    for (const auto& r : rows)
    {
        const auto& row = *page->voiceRows[r.voice];
        EXPECT_EQ (row.note.getValue(), r.note) << "voice " << r.voice;
        EXPECT_EQ (row.noteLabel.getText(), r.noteText) << "voice " << r.voice;
        EXPECT_EQ (row.gate.getValue(), r.gate) << "voice " << r.voice;
        EXPECT_EQ (row.gateLabel.getText(), r.gateText) << "voice " << r.voice;
    }
    EXPECT_EQ (page->voiceRows[3]->velocity.getValue(), 77.0);
}

TEST_F (SequencerComponentTest, NoteAndGateDragsWriteOnRelease)
{
    auto& row = *page->voiceRows[0];
    // A drag begun by hand: the slider stays in held while its value moves.
    auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (row.note);
    held.insert (&row.note);
    row.note.setValue (62, juce::sendNotificationSync);
    row.note.setValue (64, juce::sendNotificationSync);
    // The label follows the slider at once, but the step keeps 60 until the mouse is released.
    EXPECT_EQ (row.noteLabel.getText(), "E4");
    EXPECT_EQ (seq().steps[0].note[0], 60);
    // A refresh during the drag leaves the held slider and its label alone.
    show (seq());
    EXPECT_EQ (row.note.getValue(), 64.0);
    EXPECT_EQ (row.noteLabel.getText(), "E4");
    // Release, then the drag end: the last value, 64, is written.
    held.clear();
    notification.reset();
    EXPECT_EQ (seq().steps[0].note[0], 64);

    // Dragging the gate to 101 stores the tie value 255.
    drag (row.gate, { 50, 101 });
    EXPECT_EQ (seq().steps[0].gate[0], 255);
    EXPECT_EQ (row.gateLabel.getText(), "TIE");
}

TEST_F (SequencerComponentTest, ValuesSetWithoutTheMouseWriteAtOnce)
{
    auto& row = *page->voiceRows[2];
    // Selects step 2 (index 1), which has no note on voice 2 in the sample sequence.
    page->stepButtons[1]->triggerClick();
    UiTestSupport::deliverPostedMessages();

    struct Case
    {
        const char* what;
        juce::Slider& slider;
        double value;
        int note, velocity, gate;
    };
    // A reference, so each check sees the step after the writes of all earlier cases.
    const auto& step = seq().steps[1];
    // The cases run in order and build on each other, so each row lists the totals so far. A gate
    // percent p stores 2p, so 100 gives 200 and 37 gives 74; 101 stores the tie value 255.
    const Case cases[] = {
        { "note 0 is no note", row.note, 0, 0, 0, 0 },
        { "note 61", row.note, 61, 61, 0, 0 },
        { "velocity 200 is limited to 127", row.velocity, 200, 61, 127, 0 },
        { "gate 100 %", row.gate, 100, 61, 127, 200 },
        { "gate 101 is a tie", row.gate, 101, 61, 127, 255 },
        { "gate 37 %", row.gate, 37, 61, 127, 74 },
    };
    for (const auto& c : cases)
    {
        c.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (step.note[2], c.note) << c.what;
        EXPECT_EQ (step.velocity[2], c.velocity) << c.what;
        EXPECT_EQ (step.gate[2], c.gate) << c.what;
    }
    EXPECT_EQ (row.noteLabel.getText(), "C#4");
    EXPECT_EQ (row.gateLabel.getText(), "37%");
}

// ---- Hidden functions ---------------------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, HiddenFunctionsLoadAndWriteTheirConversions)
{
    struct Case
    {
        const char* what;
        int item;
        const char* caption;
        double shown;
        double moved;
        // Pointer to the SeqData member that the function writes; it is read back through
        // seq().*field.
        int SeqData::*field;
        int stored;
    };
    // Each case starts from the value the previous case stored. The default gate values agree with
    // stored = percent x 0.72, rounded: 36 shows 50, 99 stores 71 (71.28), 75 stores 54, and 1
    // stores 1 (0.72). The 71 stored before reads back as 99 (98.6). Tempo 133.3 stores 1333
    // tenths.
    const Case cases[] = {
        { "swing", 3, "SWING %", 10, -75, &SeqData::swing, -75 },
        { "default gate 36 shows 50; 1 stores 1", 4, "DEFAULT GATE %", 50, 1, &SeqData::defaultGate, 1 },
        { "default gate 99 stores 71", 4, "DEFAULT GATE %", 1, 99, &SeqData::defaultGate, 71 },
        { "default gate 75 stores 54", 4, "DEFAULT GATE %", 99, 75, &SeqData::defaultGate, 54 },
        { "tempo 1200 shows 120.0", 5, "TEMPO BPM", 120.0, 133.3, &SeqData::tempo, 1333 },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the empty check below sees only what loading did.
        writer().edits.clear();
        page->hiddenMenu.setSelectedId (1, juce::sendNotificationSync); // the reload needs a change of choice
        page->hiddenMenu.setSelectedId (c.item, juce::sendNotificationSync);
        EXPECT_EQ (page->hiddenMode, c.item - 1) << c.what;
        EXPECT_EQ (page->hiddenCaption.getText(), c.caption) << c.what;
        EXPECT_TRUE (page->hiddenSlider.isVisible()) << c.what;
        EXPECT_NEAR (page->hiddenSlider.getValue(), c.shown, 1e-9) << c.what;
        EXPECT_TRUE (writer().edits.empty()) << c.what << ": loading writes nothing";
        page->hiddenSlider.setValue (c.moved, juce::sendNotificationSync);
        EXPECT_EQ (seq().*c.field, c.stored) << c.what;
    }

    // Item 2 is Step resolution, which uses the combo box instead of the slider.
    page->hiddenMenu.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (page->resolutionBox.isVisible());
    EXPECT_FALSE (page->hiddenSlider.isVisible());
    // The box id is the stored resolution plus one: id 1 for the sample's 0, and choosing id 4
    // stores 3.
    EXPECT_EQ (page->resolutionBox.getSelectedId(), 1);
    page->resolutionBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (seq().stepResolution, 3);

    page->hiddenMenu.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page->hiddenMode, 0);
    EXPECT_FALSE (page->resolutionBox.isVisible());
    EXPECT_FALSE (page->hiddenCaption.isVisible());
}

TEST_F (SequencerComponentTest, ATempoBelowTheSliderIsShownAtItsMinimumAndNotWritten)
{
    auto d = sampleSequence();
    // 500 tenths is 50.0 BPM, below the slider's minimum of 56.
    d.tempo = 500;
    show (d);
    page->hiddenMenu.setSelectedId (5, juce::sendNotificationSync);
    // The slider shows the value clamped to 56, and loading does not write that clamped value
    // back.
    EXPECT_EQ (page->hiddenSlider.getValue(), 56.0);
    EXPECT_EQ (seq().tempo, 500);
    EXPECT_TRUE (writer().edits.empty());
}

// ---- Motion lanes -------------------------------------------------------------------------------------------------

TEST (SequencerMotionPoints, PointsMapToStepAndValue)
{
    struct Case
    {
        int point, length, step, index;
    };
    // A lane has four points per step plus one at the end. Point p falls on step p / 4 at index p
    // % 4, but the step is capped at the pattern's last step and the index at 4. So point 64 of 16
    // steps is step 15, index 4, and point 32 of 8 steps is step 7, index 4. A length of 0 maps as
    // if it were 1.
    const Case cases[] = { { 0, 16, 0, 0 },  { 3, 16, 0, 3 },  { 4, 16, 1, 0 },  { 8, 16, 2, 0 }, { 63, 16, 15, 3 },
                           { 64, 16, 15, 4 }, { 4, 1, 0, 4 },   { 3, 1, 0, 3 },   { 32, 8, 7, 4 }, { 40, 0, 0, 4 },
                           { 31, 99, 7, 3 } };
    for (const auto& c : cases)
    {
        const auto p = SequencerComponent::motionPointOf (c.point, c.length);
        EXPECT_EQ (p.step, c.step) << "point " << c.point << " length " << c.length;
        EXPECT_EQ (p.index, c.index) << "point " << c.point << " length " << c.length;
    }
}

TEST_F (SequencerComponentTest, SettingAPointWritesTheSharedMomentWithinThePattern)
{
    struct Case
    {
        const char* what;
        int length, point, value;
        std::vector<std::pair<int, int>> written; // (step, index) that hold the value afterwards
        std::pair<int, int> untouched;
    };
    // Point 8 of 16 steps is both the start of step 2 and the end of step 1, so both slots get the
    // value. Point 32 of 8 steps exists only as index 4 of step 7. Point 6 lies inside step 1, so
    // only index 2 changes. Values above 1023 are clamped.
    const Case cases[] = {
        { "start of step 2 is the end of step 1", 16, 8, 700, { { 2, 0 }, { 1, 4 } }, { 2, 1 } },
        { "the last point stays in the pattern", 8, 32, 900, { { 7, 4 } }, { 8, 0 } },
        { "length 1", 1, 4, 1023, { { 0, 4 } }, { 1, 0 } },
        { "a quarter point alone; the value is clamped", 16, 6, 5000, { { 1, 2 } }, { 1, 1 } },
    };
    for (const auto& c : cases)
    {
        auto d = sampleSequence();
        d.stepLength = c.length;
        show (d);
        // Draws in lane 3 (index 2), which is all 0 in the sample sequence, so any slot left
        // untouched must still read 0.
        page->setMotionPoint (2, c.point, c.value);
        for (const auto& [step, index] : c.written)
            EXPECT_EQ (seq().steps[step].motion[2][index], std::min (c.value, 1023)) << c.what;
        EXPECT_EQ (seq().steps[c.untouched.first].motion[2][c.untouched.second], 0) << c.what;
    }
}

TEST_F (SequencerComponentTest, ClearZeroesTheLaneInAllSixteenSteps)
{
    auto d = sampleSequence();
    // With a length of 4, the clear must also reach steps 4 to 15, which lie beyond the pattern.
    d.stepLength = 4;
    // Each lane gets its own value, 300 + lane, so a clear that touched the wrong lane would show
    // up.
    for (auto& step : d.steps)
        for (int lane = 0; lane < 4; ++lane)
            for (auto& v : step.motion[lane])
                v = 300 + lane;
    show (d);
    page->motionLanes[1]->clearButton.triggerClick();
    UiTestSupport::deliverPostedMessages();
    for (int s = 0; s < 16; ++s)
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (seq().steps[s].motion[1][i], 0) << s;
            EXPECT_EQ (seq().steps[s].motion[2][i], 302) << s;
        }
}

// Drives a bare motion canvas with mouse events and records each point it reports, with no
// sequence behind it.
class SequencerCanvasTest : public ::testing::Test
{
protected:
    SequencerCanvasTest()
    {
        // At 128 wide, each of the 64 segments is 2 pixels. At 100 high, y 0 maps to 1023 and y
        // 100 to 0.
        canvas.setSize (128, 100);
        // Records every (point, value) pair the canvas reports.
        canvas.onDraw = [this] (int point, int value) { writes.push_back ({ point, value }); };
    }

    void press (float x, float y) { canvas.mouseDown (UiTestSupport::mouseAt (canvas, x, y)); }
    // press sends a mouse-down; moveTo sends a drag event, as the canvas sees it between press and
    // release.
    void moveTo (float x, float y) { canvas.mouseDrag (UiTestSupport::mouseAt (canvas, x, y, 0, 1, true)); }

    SequencerComponent::MotionLaneCanvas canvas;
    std::vector<std::pair<int, int>> writes;
};

TEST_F (SequencerCanvasTest, AClickWritesOnePointAndHalvesRoundToEven)
{
    press (5.0f, 50.0f); // 64 x 5 / 128 = 2.5: point 2; 1023 x 0.5 = 511.5: 512
    EXPECT_EQ (writes, (std::vector<std::pair<int, int>> { { 2, 512 } }));
    writes.clear();
    press (7.0f, 75.0f); // 3.5: point 4; 255.75: 256
    EXPECT_EQ (writes, (std::vector<std::pair<int, int>> { { 4, 256 } }));
}

TEST_F (SequencerCanvasTest, ADragWritesEveryPointOnTheLineAndClampsBeyondTheEdges)
{
    press (-64.0f, 150.0f); // left of and below the canvas: point 0, value 0
    EXPECT_EQ (writes, (std::vector<std::pair<int, int>> { { 0, 0 } }));
    writes.clear();
    moveTo (192.0f, -50.0f); // the line y = 150 - (x + 64) x 200 / 256, at every point of the width
    // One write for each point from 0 to 64, 65 in all, each clamped into the lane.
    ASSERT_EQ (writes.size(), 65u);
    EXPECT_EQ (writes[0], (std::pair<int, int> { 0, 0 }));     // y 100
    EXPECT_EQ (writes[32], (std::pair<int, int> { 32, 512 })); // y 50: 511.5
    EXPECT_EQ (writes[64], (std::pair<int, int> { 64, 1023 })); // y 0
    // lastPos keeps the raw position outside the canvas, not a clamped one.
    EXPECT_EQ (canvas.lastPos, juce::Point<float> (192.0f, -50.0f));
    writes.clear();
    // A new press starts a fresh stroke: only its own point is written, clamped to point 64 and
    // value 1023.
    press (300.0f, -10.0f);
    EXPECT_EQ (writes, (std::vector<std::pair<int, int>> { { 64, 1023 } }));
}

TEST_F (SequencerCanvasTest, AVerticalDragWritesThePreviousHeight)
{
    press (64.0f, 0.0f);
    moveTo (64.0f, 50.0f);
    moveTo (64.0f, 100.0f);
    // On a vertical line every move covers the same point, so each move writes it at the height
    // the drag came from. The move to y 50 writes 1023 again, and the move to y 100 writes 512,
    // the value at y 50.
    EXPECT_EQ (writes, (std::vector<std::pair<int, int>> { { 32, 1023 }, { 32, 1023 }, { 32, 512 } }));
}

TEST_F (SequencerCanvasTest, NothingIsWrittenWithoutPointsOrSize)
{
    // With one point there is no segment to map x onto, and with zero width there is no x to map,
    // so neither press writes.
    canvas.numPoints = 1;
    press (10.0f, 10.0f);
    canvas.numPoints = 65;
    canvas.setSize (0, 100);
    press (0.0f, 10.0f);
    EXPECT_TRUE (writes.empty());
}

TEST_F (SequencerComponentTest, CanvasDrawsIntoItsLane)
{
    auto& canvas = page->motionLanes[3]->canvas;
    ASSERT_EQ (canvas.getWidth(), 678);
    // The lane's top left is point 0 at full value. It lands in step 0, index 0 of slot 4, and
    // valueAt reads it back.
    canvas.mouseDown (UiTestSupport::mouseAt (canvas, 0.0f, 0.0f));
    EXPECT_EQ (seq().steps[0].motion[3][0], 1023);
    EXPECT_EQ (canvas.valueAt (0), 1023);
    // The last point, 64, is still 0.
    EXPECT_EQ (canvas.valueAt (64), 0);
}

TEST_F (SequencerComponentTest, CanvasPaintsGridAndCurve)
{
    auto d = sampleSequence();
    for (auto& step : d.steps)
        for (auto& v : step.motion[0])
            v = 1023; // a line along the top
    show (d);
    auto& canvas = page->motionLanes[0]->canvas;
    const auto image = UiTestSupport::paintToImage (canvas);
    const auto bg = LookAndFeelMinilogue::sectionBg.getARGB();
    // x 50 lies between grid lines, so it shows the plain section background.
    EXPECT_EQ (UiTestSupport::argbAt (image, 50, 40), bg);
    EXPECT_NE (UiTestSupport::argbAt (image, 42, 40), bg); // step 2's boundary: 4 x 678 / 64 = 42.4
    // The top row carries the curve drawn at 1023.
    EXPECT_GT (image.getPixelAt (300, 0).getRed(), 0x80);   // the curve
}

TEST_F (SequencerComponentTest, LaneCaptionsNameTheSlotAndItsDestination)
{
    auto d = sampleSequence();
    // Slot 3 is off and smooth. Slot 4 is on and stepped with destination 75, which the caption
    // names REVERB DEPTH; a destination without a name reads DEST and its number.
    d.motionSlots[2] = { false, true, 0 };
    d.motionSlots[3] = { true, false, 75 };
    d.stepLength = 5;
    show (d);
    const char* captions[] = { "Slot 1  on / smooth  CUTOFF", "Slot 2  on / stepped  DEST 30",
                               "Slot 3  off / smooth  DEST 0", "Slot 4  on / stepped  REVERB DEPTH" };
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (page->motionLanes[j]->caption.getText(), captions[j]);
        // A length of 5 gives 4 x 5 + 1 = 21 points in every lane.
        EXPECT_EQ (page->motionLanes[j]->canvas.numPoints, 21);
    }
}

TEST_F (SequencerComponentTest, LaneMenusMarkEachSlotAndSwitchIt)
{
    // Item 1 is the title. Slot k's ON is id 2k and its OFF is id 2k + 1, and a star marks each
    // slot's current state.
    const juce::StringArray motion { "MOTION ON/OFF", "* Slot 1 ON", "   Slot 1 OFF", "* Slot 2 ON", "   Slot 2 OFF",
                                     "   Slot 3 ON",   "* Slot 3 OFF", "   Slot 4 ON", "* Slot 4 OFF" };
    ASSERT_EQ (page->motionMenu.getNumItems(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (page->motionMenu.getItemText (i), motion[i]);
    EXPECT_EQ (page->smoothMenu.getItemText (0), "SMOOTH ON/OFF");
    EXPECT_EQ (page->smoothMenu.getItemText (3), "   Slot 2 ON");
    // The title stays selected between choices.
    EXPECT_EQ (page->motionMenu.getSelectedId(), 1);

    page->motionMenu.setSelectedId (5, juce::sendNotificationSync); // Slot 2 OFF
    EXPECT_FALSE (seq().motionSlots[1].on);
    page->motionMenu.setSelectedId (6, juce::sendNotificationSync); // Slot 3 ON
    EXPECT_TRUE (seq().motionSlots[2].on);
    page->smoothMenu.setSelectedId (3, juce::sendNotificationSync); // Slot 1 OFF
    EXPECT_FALSE (seq().motionSlots[0].smooth);
    // The stars change only once the change message reaches the page, and the menu is then back on
    // its title.
    deliverChanges();
    EXPECT_EQ (page->motionMenu.getItemText (5), "* Slot 3 ON");
    EXPECT_EQ (page->motionMenu.getSelectedId(), 1);

    writer().edits.clear();
    // Puts the menu on a slot item without notifying, so the notified move to the title is the
    // only choice acted on.
    page->smoothMenu.setSelectedId (2, juce::dontSendNotification);
    page->smoothMenu.setSelectedId (1, juce::sendNotificationSync); // the title changes nothing
    EXPECT_TRUE (writer().edits.empty());
}

// ---- Whole-pattern faders -----------------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, NoteOffsetMovesNotesOnlyAndClampsWithinOneTo127)
{
    auto d = sampleSequence();
    // 120 checks the upper clamp and 10 the lower one, in later gestures.
    d.steps[0].note[1] = 120;
    d.steps[0].note[2] = 10;
    show (d);

    // The intermediate values 2 and 4 are not applied. On release the last one, +5, goes to every
    // note above 0.
    drag (page->noteOffset, { 2, 4, 5 });
    EXPECT_EQ (seq().steps[0].note[0], 65);
    EXPECT_EQ (seq().steps[3].note[0], 68);
    EXPECT_EQ (seq().steps[0].note[3], 0) << "no note stays no note";
    EXPECT_EQ (seq().steps[0].note[1], 125);
    EXPECT_EQ (seq().steps[0].velocity[0], 100);
    // After applying, the fader returns to 0 and its snapshot is dropped.
    EXPECT_EQ (page->noteOffset.getValue(), 0.0);
    EXPECT_FALSE (page->offsetSnapshotValid);

    // Delivering the change before each new gesture lets that gesture start from the sequence as
    // it now is.
    deliverChanges();
    gesture (page->noteOffset, 24); // typed: applies at once
    // 125 + 24 is clamped to 127.
    EXPECT_EQ (seq().steps[0].note[1], 127);
    deliverChanges();
    gesture (page->noteOffset, -24);
    // 127 - 24 = 103: the offset starts from the clamped value, not from the 125 before it.
    EXPECT_EQ (seq().steps[0].note[1], 103);
    EXPECT_EQ (seq().steps[0].note[0], 65);
    // 10 + 5 + 24 - 24 = 15.
    EXPECT_EQ (seq().steps[0].note[2], 15);
    deliverChanges();
    gesture (page->noteOffset, -24);
    // 15 - 24 stops at 1.
    EXPECT_EQ (seq().steps[0].note[2], 1) << "never 0";
}

TEST_F (SequencerComponentTest, NoteOffsetChangesNothingWhileTheMouseIsHeld)
{
    auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (page->noteOffset);
    held.insert (&page->noteOffset);
    page->noteOffset.setValue (3, juce::sendNotificationSync);
    EXPECT_EQ (seq().steps[0].note[0], 60);
    held.clear();
    notification.reset();
    // On release the 3 is applied: 60 + 3.
    EXPECT_EQ (seq().steps[0].note[0], 63);
}

TEST_F (SequencerComponentTest, VelocityOffsetFollowsTheDragFromTheSnapshot)
{
    auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (page->velocityOffset);
    held.insert (&page->velocityOffset);
    // Velocity applies during the drag. Each value is offset from the snapshot taken at the drag's
    // start and clamped at 0.
    page->velocityOffset.setValue (-127, juce::sendNotificationSync);
    for (const auto& step : seq().steps)
        for (auto v : step.velocity)
            EXPECT_EQ (v, 0);
    // 20 is added to the snapshot, not to the zeros just written: 100 + 20 = 120, and 0 + 20 on
    // voice 1.
    page->velocityOffset.setValue (20, juce::sendNotificationSync);
    EXPECT_EQ (seq().steps[0].velocity[0], 120);
    EXPECT_EQ (seq().steps[0].velocity[1], 20) << "also voices without a note";
    // Going back to 0 restores the snapshot exactly.
    page->velocityOffset.setValue (0, juce::sendNotificationSync);
    EXPECT_EQ (seq().steps[0].velocity[0], 100);
    EXPECT_EQ (seq().steps[0].velocity[1], 0);
    held.clear();
    notification.reset();
    EXPECT_EQ (page->velocityOffset.getValue(), 0.0);
    EXPECT_FALSE (page->offsetSnapshotValid);

    // Without a gesture under way nothing is applied.
    page->velocityOffset.setValue (5, juce::sendNotificationSync);
    EXPECT_EQ (seq().steps[0].velocity[0], 100);
}

TEST_F (SequencerComponentTest, GateScaleKeepsTiesAndRoundsHalvesAwayFromZero)
{
    auto d = sampleSequence();
    auto& s = d.steps[0];
    s.gate[0] = 150;
    s.gate[1] = 255;
    s.gate[2] = 0;
    s.gate[3] = 3;
    show (d);

    struct Case
    {
        const char* what;
        double percent;
        int gates[4];
    };
    // Each case starts from the previous case's result. At 200 %, 150 is capped at 200, so 50 %
    // gives 100, not 150. Ties of 255 stay, and 0 stays 0. 3 x 1.5 = 4.5 rounds away from zero to
    // 5.
    const Case cases[] = {
        { "200 %", 200, { 200, 255, 0, 6 } },
        { "then 50 % gives back all but the clamped gate", 50, { 100, 255, 0, 3 } },
        { "150 % of 3 is 5", 150, { 150, 255, 0, 5 } },
        { "0 %", 0, { 0, 255, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        gesture (page->gateScale, c.percent);
        deliverChanges();
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ (seq().steps[0].gate[v], c.gates[v]) << c.what << ", voice " << v;
        EXPECT_EQ (page->gateScale.getValue(), 100.0) << c.what;
        EXPECT_FALSE (page->gateGestureActive) << c.what;
    }
}

TEST_F (SequencerComponentTest, TwoQuickGateGesturesNeverReuseAStaleSnapshot)
{
    auto d = sampleSequence();
    d.steps[0].gate[0] = 50;
    show (d);
    gesture (page->gateScale, 200); // no change message delivered in between
    gesture (page->gateScale, 150);
    // 200 % of 50 is 100, and 150 % of that is 150. A reused snapshot of 50 would have given 75.
    EXPECT_EQ (seq().steps[0].gate[0], 150);
    EXPECT_FALSE (page->gateSnapshotValid);

    // Any change message drops the snapshot too, also in the middle of a gesture.
    juce::Slider::ScopedDragNotification under (page->gateScale);
    // Starting a drag takes a new snapshot.
    EXPECT_TRUE (page->gateSnapshotValid);
    deliverChanges();
    EXPECT_FALSE (page->gateSnapshotValid);
}

TEST_F (SequencerComponentTest, DoubleClickResetsEveryFaderAndKeepsAPatternInRange)
{
    const auto before = seq();
    for (auto* fader : { &page->noteOffset, &page->velocityOffset, &page->gateScale })
    {
        // Moves each fader away from rest without notifying, so the reset is the only thing that
        // could change the pattern.
        fader->setValue (fader == &page->gateScale ? 250.0 : 7.0, juce::dontSendNotification);
        // A double click returns the fader to rest. The pattern must come through unchanged.
        fader->mouseDoubleClick (UiTestSupport::mouseAt (*fader, 5.0f, 5.0f, 0, 2));
        deliverChanges();
        EXPECT_EQ (fader->getValue(), fader == &page->gateScale ? 100.0 : 0.0);
    }
    for (int st = 0; st < 16; ++st)
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (seq().steps[st].note[v], before.steps[st].note[v]);
            EXPECT_EQ (seq().steps[st].velocity[v], before.steps[st].velocity[v]);
            EXPECT_EQ (seq().steps[st].gate[v], before.steps[st].gate[v]);
        }
    EXPECT_FALSE (page->offsetSnapshotValid);

    // A click with Alt held resets as well.
    page->velocityOffset.setValue (-9.0, juce::dontSendNotification);
    // An Alt-click resets the fader just as a double click does.
    page->velocityOffset.mouseDown (UiTestSupport::mouseAt (page->velocityOffset, 5.0f, 5.0f,
                                                            juce::ModifierKeys::altModifier));
    EXPECT_EQ (page->velocityOffset.getValue(), 0.0);
    EXPECT_EQ (seq().steps[0].velocity[0], before.steps[0].velocity[0]);
}

// ---- What reaches the synthesizer ------------------------------------------------------------------------------

TEST_F (SequencerComponentTest, EveryEditReachesTheSynthsEditBufferAsExactSequenceBytes)
{
    const auto original = fixture.synth.editBuffer;

    // Selects step 3 (index 2); voice 1 there starts with no note.
    page->stepButtons[2]->triggerClick();
    UiTestSupport::deliverPostedMessages();
    page->voiceRows[1]->note.setValue (72, juce::sendNotificationSync);
    page->voiceRows[1]->velocity.setValue (90, juce::sendNotificationSync);
    page->voiceRows[1]->gate.setValue (101, juce::sendNotificationSync);
    page->hiddenMenu.setSelectedId (5, juce::sendNotificationSync);
    // 98.6 BPM stores 986 tenths.
    page->hiddenSlider.setValue (98.6, juce::sendNotificationSync);
    // Point 8 of lane 1 writes step 2, index 0 and step 1, index 4.
    page->setMotionPoint (0, 8, 640);
    page->motionMenu.setSelectedId (9, juce::sendNotificationSync); // Slot 4 OFF
    // Delivering changes between the gestures lets each fader snapshot the sequence as it stands.
    deliverChanges();
    gesture (page->noteOffset, 2);
    deliverChanges();
    // The scale reaches every gate that is not a tie; the new 255 on step 3 stays.
    gesture (page->gateScale, 50);
    runWriter();

    auto expected = sampleSequence();
    auto& step = expected.steps[2];
    step.note[1] = 72;
    step.velocity[1] = 90;
    step.gate[1] = 255;
    expected.tempo = 986;
    expected.steps[2].motion[0][0] = 640;
    expected.steps[1].motion[0][4] = 640;
    expected.motionSlots[3].on = false;
    // The offset and the scale in the order they were applied: +2 on every note above 0, then half
    // of every gate that is not a tie. std::lround rounds halves away from zero.
    for (auto& s : expected.steps)
        for (int v = 0; v < 4; ++v)
        {
            if (s.note[v] != 0)
                s.note[v] += 2;
            if (s.gate[v] != 255)
                s.gate[v] = (int) std::lround (s.gate[v] * 0.5);
        }

    // The sequence's bytes exactly; the rest of the program is the writer's business.
    const auto want = programWith (expected, original);
    ASSERT_EQ (fixture.synth.editBuffer.size(), want.size());
    for (size_t i = sequenceFirstByte; i <= sequenceLastByte; ++i)
        EXPECT_EQ (fixture.synth.editBuffer[i], want[i]) << "byte " << i;
    // The processor's copy ends byte for byte equal to the synthesizer's.
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.editBuffer);
}

// ---- A program changed on the synthesizer that the page has not seen ---------------------------------------------

// Another program, with its own sequence in range (so its bytes read back as they are) and bits that no sequence value
// holds (a motion slot's spare flag bits, the spare bits of a lane's last byte); bits 0 and 3 of its steps are on.
SeqData otherSequence()
{
    SeqData d {};
    d.tempo = 1333;
    d.stepLength = 16;
    d.stepResolution = 1;
    d.swing = -5;
    d.defaultGate = 50;
    // Steps 0, 3 and 15 are on; the low byte holds bits 0 and 3.
    d.activeStepMask = 0b1000'0000'0000'1001;
    for (int k = 0; k < 4; ++k)
        d.motionSlots[k] = { k % 2 == 0, k < 2, 40 + k };
    for (int s = 0; s < 16; ++s)
        for (int v = 0; v < 4; ++v)
        {
            // Voice 0 always has a note; the other voices have one only on steps 0, 3, 6, 9, 12
            // and 15.
            d.steps[s].note[v] = (v == 0 || s % 3 == 0) ? 40 + s + v : 0;
            d.steps[s].velocity[v] = 3 + 7 * s + v;
            // Step 4, voice 0 is a tie. The other gates run from 20 up to 20 + 135 + 3 = 158,
            // within the 200 that a gate can hold.
            d.steps[s].gate[v] = (s == 4 && v == 0) ? 255 : 20 + 9 * s + v;
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 5; ++k)
                    d.steps[s].motion[j][k] = (s * 97 + j * 31 + k * 7) % 1024;
        }
    return d;
}

size_t stepByte (int step)
{
    // Each step takes 52 bytes from byte 190. The expectations below put notes at +0 to +3,
    // velocities at +8 to +11, gates at +16 to +19, and the bytes of lane 1's values from +24.
    return 190 + 52 * (size_t) step;
}

// The edits made against a program the page has not read, one for each parameterised case.
enum class Edit
{
    stepNote,
    stepSwitchedOff,
    stepSwitchedOn,
    laneStroke,
    noteFader,
    velocityFader,
    gateFader,
    valueTheProgramHolds
};

struct ProgramChangeCase
{
    const char* what;
    Edit edit;
};

// Runs each edit after the synthesizer has moved to another program, and checks which sequence
// bytes end up changed.
class SequencerProgramChange : public SequencerComponentTest, public ::testing::WithParamInterface<ProgramChangeCase>
{
protected:
    void perform (Edit edit)
    {
        switch (edit)
        {
            case Edit::stepNote:
            case Edit::valueTheProgramHolds:
                // Both note cases select step 3 (index 2).
                page->stepButtons[2]->triggerClick();
                UiTestSupport::deliverPostedMessages();
                // The page shows 62 on voice 0 of step 2; the synthesizer's program holds 42 there.
                page->voiceRows[edit == Edit::stepNote ? 1 : 0]->note.setValue (edit == Edit::stepNote ? 72 : 42,
                                                                             juce::sendNotificationSync);
                break;
            // Calls the strip's click handler directly. Step 4 (bit 3) is on in both the page's
            // sequence and the new program, so the click switches it off.
            case Edit::stepSwitchedOff: page->strip.stepButtons[3]->onClick(); break;
            // Step 3 (bit 2) is off in both, so the click switches it on.
            case Edit::stepSwitchedOn: page->strip.stepButtons[2]->onClick(); break;
            case Edit::laneStroke:
            {
                auto& canvas = page->motionLanes[0]->canvas;
                const auto w = (float) canvas.getWidth();
                // Points 8 and 9, at the top of the lane.
                canvas.paintBetween ({ 8.0f * w / 64.0f, 0.0f }, { 9.0f * w / 64.0f, 0.0f });
                break;
            }
            // Only the last values apply: the note offset +2 on release, and the velocity offset
            // -10 from the snapshot.
            case Edit::noteFader: drag (page->noteOffset, { 1, 2 }); break;
            case Edit::velocityFader: drag (page->velocityOffset, { -30, -10 }); break;
            case Edit::gateFader: gesture (page->gateScale, 50); break;
        }
    }

    // The new program with only what the edit changes, byte by byte.
    static std::vector<uint8_t> expectedAfter (Edit edit, std::vector<uint8_t> r, const SeqData& b)
    {
        const auto put = [&r] (size_t at, int value) { r[at] = (uint8_t) value; };
        switch (edit)
        {
            case Edit::stepNote: put (stepByte (2) + 1, 72); break;
            // Writing 42 where the program already holds 42 changes no byte.
            case Edit::valueTheProgramHolds: break;
            case Edit::stepSwitchedOff: put (170, 0b0000'0001); break;            // bit 3 off, 0 and 15 kept
            case Edit::stepSwitchedOn: put (170, 0b0000'0101 | 0b1000); break;  // bit 2 on
            case Edit::laneStroke:
                put (stepByte (2) + 24, 255);                          // value 0 of step 2: 1023
                put (stepByte (2) + 25, 255);                          // value 1 of step 2: 1023
                put (stepByte (2) + 29, r[stepByte (2) + 29] | 0x0F);  // their low bits
                put (stepByte (1) + 28, 255);                          // value 4 of step 1, the same moment
                put (stepByte (1) + 30, r[stepByte (1) + 30] | 0x03);  // its low bits; the spare bits stay
                break;
            case Edit::noteFader:
                for (int s = 0; s < 16; ++s)
                    for (int v = 0; v < 4; ++v)
                        if (b.steps[s].note[v] != 0)
                            put (stepByte (s) + (size_t) v, std::min (b.steps[s].note[v] + 2, 127));
                break;
            case Edit::velocityFader:
                for (int s = 0; s < 16; ++s)
                    for (int v = 0; v < 4; ++v)
                        put (stepByte (s) + 8 + (size_t) v, std::max (b.steps[s].velocity[v] - 10, 0));
                break;
            case Edit::gateFader:
                for (int s = 0; s < 16; ++s)
                    for (int v = 0; v < 4; ++v)
                        if (b.steps[s].gate[v] != 255)
                            put (stepByte (s) + 16 + (size_t) v, (int) std::lround (b.steps[s].gate[v] * 0.5));
                break;
        }
        return r;
    }
};

TEST_P (SequencerProgramChange, OnlyTheEditedValuesAndBitsDifferFromTheNewProgram)
{
    // The synthesizer moves to another program; the page has not read it (follow off, a scan running, the delay).
    const auto b = otherSequence();
    auto newProgram = programWith (b, SimulatedMinilogueXD::makeProgram (21));
    newProgram[174] |= 0x80;               // a spare flag bit of motion slot 1
    newProgram[stepByte (1) + 30] |= 0xF0; // spare bits of the first lane's last byte in the second step
    // Only the synthesizer's copy changes; the processor and the page still hold the sample
    // program.
    fixture.synth.editBuffer = newProgram;

    perform (GetParam().edit);
    runWriter();

    const auto want = expectedAfter (GetParam().edit, newProgram, b);
    // Every sequence byte is compared, so any byte carried over from the page's older view would
    // show up.
    for (size_t i = sequenceFirstByte; i <= sequenceLastByte; ++i)
        EXPECT_EQ ((int) fixture.synth.editBuffer[i], (int) want[i]) << "byte " << i;

    // The page then shows the fresh read.
    UiTestSupport::deliverPostedMessages();
    deliverChanges();
    // Afterwards the processor's copy equals the synthesizer's, and the session holds the decoded
    // new sequence.
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.editBuffer);
    SeqData shown {};
    shown.readFrom (fixture.synth.editBuffer);
    // 1333 is the new program's tempo, not the sample's 1200.
    EXPECT_EQ (seq().tempo, 1333);
    for (int s = 0; s < 16; ++s)
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (seq().steps[s].note[v], shown.steps[s].note[v]);
            EXPECT_EQ (seq().steps[s].velocity[v], shown.steps[s].velocity[v]);
            EXPECT_EQ (seq().steps[s].gate[v], shown.steps[s].gate[v]);
        }
}

// CaseNameFromWhat names each instance after its what text.
INSTANTIATE_TEST_SUITE_P (
    Edits, SequencerProgramChange,
    ::testing::Values (ProgramChangeCase { "a step note", Edit::stepNote },
                       ProgramChangeCase { "a step switched off", Edit::stepSwitchedOff },
                       ProgramChangeCase { "a step switched on", Edit::stepSwitchedOn },
                       ProgramChangeCase { "a motion lane stroke", Edit::laneStroke },
                       ProgramChangeCase { "the note offset fader", Edit::noteFader },
                       ProgramChangeCase { "the velocity offset fader", Edit::velocityFader },
                       ProgramChangeCase { "the gate length fader", Edit::gateFader },
                       ProgramChangeCase { "a value the new program already holds", Edit::valueTheProgramHolds }),
    CaseNameFromWhat());

// A velocity drag long enough for two writes: each write starts from what the synth held when the gesture began, so
// dragging back restores its velocities (also those held at 0 in between), and a program changed on the synth between
// the writes is offset from its own velocities.
TEST_F (SequencerComponentTest, AVelocityDragSpanningTwoWritesStartsFromTheSynthsProgram)
{
    // Collects the 64 velocity bytes, voice by voice within each step.
    const auto velocityBytes = [] (const std::vector<uint8_t>& program) {
        std::vector<int> v;
        for (int s = 0; s < 16; ++s)
            for (size_t voice = 0; voice < 4; ++voice)
                v.push_back (program[stepByte (s) + 8 + voice]);
        return v;
    };
    const auto original = fixture.synth.editBuffer;
    auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (page->velocityOffset);
    held.insert (&page->velocityOffset);

    // -127 takes every velocity to 0, and the writer sends this while the drag is still held.
    page->velocityOffset.setValue (-127, juce::sendNotificationSync);
    runWriter();
    EXPECT_EQ (velocityBytes (fixture.synth.editBuffer), std::vector<int> (64, 0));
    // Going back to 0 restores the original velocities from the snapshot, so the whole program
    // matches the original again.
    page->velocityOffset.setValue (0, juce::sendNotificationSync);
    runWriter();
    EXPECT_EQ (fixture.synth.editBuffer, original);

    // The synth moves to another program in the middle of the drag.
    const auto b = otherSequence();
    fixture.synth.editBuffer = programWith (b, SimulatedMinilogueXD::makeProgram (21));
    // -10 is applied to the new program's velocities, not to those snapshotted when the drag
    // began.
    page->velocityOffset.setValue (-10, juce::sendNotificationSync);
    runWriter();
    std::vector<int> want;
    for (int s = 0; s < 16; ++s)
        for (int v = 0; v < 4; ++v)
            want.push_back (std::max (b.steps[s].velocity[v] - 10, 0));
    EXPECT_EQ (velocityBytes (fixture.synth.editBuffer), want);
    held.clear();
    notification.reset();
}

TEST_F (SequencerComponentTest, ARefreshWritesNothing)
{
    // The counts are taken first, so only requests and dumps sent during this test would change
    // them.
    const auto requests = fixture.synth.count (SimulatedMinilogueXD::currentProgramRequest);
    const auto dumps = fixture.synth.count (SimulatedMinilogueXD::currentProgramDump);
    auto d = sampleSequence();
    d.steps[0].gate[0] = 255;
    d.stepLength = 3;
    d.motionSlots[3].smooth = true;
    // Opens Default gate first, so the show below has a hidden function on screen while it
    // refreshes.
    page->hiddenMenu.setSelectedId (4, juce::sendNotificationSync);
    session().running = true;
    session().currentStep = 1;
    show (d);
    // An explicit refresh, on top of the one the change message brought.
    page->refresh();
    page->stepButtons[6]->triggerClick(); // selecting a step refreshes
    UiTestSupport::deliverPostedMessages();
    page->hiddenMenu.setSelectedId (5, juce::sendNotificationSync); // loading a hidden function
    runWriter();
    // No edit is queued, the writer is idle, and the synthesizer was neither asked for a program
    // nor sent one.
    EXPECT_TRUE (writer().edits.empty());
    EXPECT_FALSE (writer().isTimerRunning());
    EXPECT_EQ (fixture.synth.count (SimulatedMinilogueXD::currentProgramRequest), requests);
    EXPECT_EQ (fixture.synth.count (SimulatedMinilogueXD::currentProgramDump), dumps);
}
} // namespace
