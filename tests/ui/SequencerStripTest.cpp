// The step strip on a sequencer session wired to the simulated synthesizer: layout, colours, step and length edits,
// PLAY's Start and Stop, CLEAR's confirmation, and two strips on one session.
#include "core/SeqSession.h"
#include "jobs/WriterFixture.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/SequencerStrip.h"
#include "ui/XdUI.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using MinilogueXD::SeqData;
using UiTestSupport::argbAt;

namespace
{
// Expected ARGB values the strip puts on its buttons: orange marks the playing step and the marker
// at the pattern length, the two step backgrounds tell a step with data from an empty one, the dot
// colours mark markers inside and past the pattern length, and the danger pair is CLEAR at rest.
const juce::uint32 orange = 0xffe8722c;
const juce::uint32 stepOffBg = 0xff101216;
const juce::uint32 stepEmptyBg = 0xff0b0d10;
const juce::uint32 dotIn = 0xff2b2f36;
const juce::uint32 dotOut = 0xff0d0f12;
const juce::uint32 dangerBg = 0xff241416;
const juce::uint32 dangerText = 0xffd98080;

// Reads back the background colour the strip set on a button as ARGB, so it compares directly with
// the constants above.
std::uint32_t buttonColour (const juce::Button& b)
{
    return b.findColour (juce::TextButton::buttonColourId).getARGB();
}

// Reads the text colour used while the button is not toggled on.
std::uint32_t textColour (const juce::Button& b)
{
    return b.findColour (juce::TextButton::textColourOffId).getARGB();
}

// A program whose steps 0 to 3 hold notes and step 4 only motion; steps 1 and 3 are on.
std::vector<uint8_t> sampleProgram()
{
    SeqData d {};
    d.tempo = 1200;
    d.stepLength = 16;
    d.defaultGate = 72;
    d.activeStepMask = 0b1010;
    for (auto& slot : d.motionSlots)
        slot = { true, false, 0 };
    // Only voice 0 of steps 0 to 3 gets a note (60 to 63), velocity 100 and gate 40; the other
    // three voices of each step keep their initial values.
    for (int s = 0; s < 4; ++s)
    {
        d.steps[s].note[0] = 60 + s;
        d.steps[s].velocity[0] = 100;
        d.steps[s].gate[0] = 40;
    }
    // A motion value alone on step 4 makes it count as holding data, which the toggle case
    // motion_only_goes_on relies on.
    d.steps[4].motion[1][2] = 500;
    PatchData program;
    // writeBack encodes the pattern into this zero-filled 1024-byte program; the bytes seed the
    // fixture's edit buffer and, in one test, the simulated synthesizer's buffer, so both start
    // alike.
    program.bytes.assign (1024, 0);
    SeqSession::writeBack (d, program);
    return program.bytes;
}

// Fixture owning a session over an edit buffer built from sampleProgram, and one strip on it;
// SynthLink supplies the simulated synthesizer, midi and clock used by the members below.
class SequencerStripTest : public ::testing::Test, public SynthLink
{
protected:
    SequencerStripTest()
    {
        strip = makeStrip();
    }

    std::unique_ptr<SequencerStrip> makeStrip()
    {
        auto s = std::make_unique<SequencerStrip> (session);
        s->stopTimer(); // the tests call the tick themselves
        // The fixture's look and feel gives the colours and fonts the paint test checks; the
        // destructor detaches it from each strip again.
        s->setLookAndFeel (&lookAndFeel);
        // 1000 by 70 is the size whose layout LayoutOfAThousandBySeventyStrip checks; other tests
        // resize as they need.
        s->setSize (1000, 70);
        return s;
    }

    ~SequencerStripTest() override
    {
        // second exists only after a test calls makeStrip for it, so null entries are skipped.
        for (auto* s : { strip.get(), second.get() })
            if (s != nullptr)
                s->setLookAndFeel (nullptr);
    }

    // A click as the user makes it: the button flips a toggle, then calls its click action.
    static void click (juce::Button& button)
    {
        // triggerClick posts the click as a message, so pending messages are delivered here before
        // the test looks at its effects.
        button.triggerClick();
        UiTestSupport::deliverPostedMessages();
    }

    // Lets the session's change message reach the strips.
    void deliverChanges() { session.dispatchPendingMessages(); }

    LookAndFeelMinilogue lookAndFeel;
    // Members are built in declaration order, so the edit buffer exists before the writer, and
    // both before the session that takes them; reordering these lines would hand unbuilt objects
    // on.
    PatchData editBuffer { sampleProgram() };
    EditBufferWriter writer { *midi, editBuffer, clock };
    SeqSession session { *midi, writer, editBuffer };
    // strip is made in the constructor; second stays null unless a test needs a second strip on
    // the same session.
    std::unique_ptr<SequencerStrip> strip, second;
};

TEST_F (SequencerStripTest, BuildsSixteenStepsAndMarkersThenPlayAndClear)
{
    ASSERT_EQ (strip->stepButtons.size(), 16);
    ASSERT_EQ (strip->lengthButtons.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (strip->stepButtons[i]->getButtonText(), juce::String (i + 1));
        EXPECT_TRUE (strip->lengthButtons[i]->getButtonText().isEmpty());
        EXPECT_EQ (strip->lengthButtons[i]->getTooltip(), "Set pattern length to " + juce::String (i + 1) + " steps");
        // children alternate step, marker
        EXPECT_EQ (strip->getIndexOfChildComponent (strip->stepButtons[i]), 2 * i);
        EXPECT_EQ (strip->getIndexOfChildComponent (strip->lengthButtons[i]), 2 * i + 1);
    }
    EXPECT_EQ (strip->playButton.getButtonText(), "PLAY");
    // PLAY toggles on click, so its toggle state can mirror session.running.
    EXPECT_TRUE (strip->playButton.getClickingTogglesState());
    EXPECT_EQ (strip->clearButton.getButtonText(), "CLEAR");
    EXPECT_EQ (buttonColour (strip->clearButton), dangerBg);
    EXPECT_EQ (textColour (strip->clearButton), dangerText);
    // CLEAR starts unarmed with no countdown running.
    EXPECT_FALSE (strip->clearArmed);
    EXPECT_EQ (strip->clearCountdown, 0);

    // Made without makeStrip, this strip keeps the timer its constructor starts, at 100 ms per
    // tick; the clear countdown of 30 ticks thus lasts three seconds when the timer runs.
    SequencerStrip running (session);
    EXPECT_TRUE (running.isTimerRunning());
    EXPECT_EQ (running.getTimerInterval(), 100);
}

TEST_F (SequencerStripTest, LayoutOfAThousandBySeventyStrip)
{
    // PLAY and CLEAR sit at the right, each 70 wide with 6 pixels between: 840 + 70 + 6 = 916.
    EXPECT_EQ (strip->playButton.getBounds(), juce::Rectangle<int> (840, 25, 70, 28));
    EXPECT_EQ (strip->clearButton.getBounds(), juce::Rectangle<int> (916, 25, 70, 28));
    // Steps are 47 wide every 51 pixels from x 10, so step 15 starts at 10 + 15 × 51 = 775.
    EXPECT_EQ (strip->stepButtons[0]->getBounds(), juce::Rectangle<int> (10, 25, 47, 28));
    EXPECT_EQ (strip->stepButtons[1]->getX(), 61);
    EXPECT_EQ (strip->stepButtons[15]->getBounds(), juce::Rectangle<int> (775, 25, 47, 28));
    // Each marker sits one pixel under its step (25 + 28 + 1 = 54), 3 high and inset 2 pixels at
    // each side: 10 + 2 = 12 and 47 − 4 = 43.
    EXPECT_EQ (strip->lengthButtons[0]->getBounds(), juce::Rectangle<int> (12, 54, 43, 3));
    EXPECT_EQ (strip->lengthButtons[15]->getBounds(), juce::Rectangle<int> (777, 54, 43, 3));
}

TEST_F (SequencerStripTest, NarrowAndFlatStripsShrinkTheLaterCells)
{
    // Expected bounds at one strip size; steps 9 and 10 are the last cell fitted and the first
    // squeezed in the narrow case.
    struct Case
    {
        const char* what;
        int w, h;
        juce::Rectangle<int> play, clear, step0, step9, step10, marker0;
    };
    // In narrow, step 9 starts at 10 + 9 × 22 = 208 and ends at 226, so step 10 starts at 230 with
    // zero width; in flat the rows move up to y 24; in empty everything collapses to zero size
    // near the top left.
    for (const auto& c : {
             // left part 220 < 348: cells of 18 every 22 pixels; step 10 starts at the end with nothing left
             Case { "narrow", 400, 70, { 240, 25, 70, 28 }, { 316, 25, 70, 28 }, { 10, 25, 18, 28 },
                    { 208, 25, 18, 28 }, { 230, 25, 0, 28 }, { 12, 54, 14, 3 } },
             // the right block takes everything: no left part, CLEAR squeezed to 70 of 74
             Case { "block_only", 164, 70, { 10, 25, 70, 28 }, { 86, 25, 68, 28 }, { 10, 25, 0, 28 },
                    { 10, 25, 0, 28 }, { 10, 25, 0, 28 }, { 12, 54, 0, 3 } },
             // too low for the rows: PLAY and CLEAR stay 28 high, steps and markers get no height
             Case { "flat", 1000, 30, { 840, 24, 70, 28 }, { 916, 24, 70, 28 }, { 10, 24, 47, 0 },
                    { 469, 24, 47, 0 }, { 520, 24, 47, 0 }, { 12, 25, 43, 0 } },
             Case { "empty", 0, 0, { 10, 6, 0, 28 }, { 10, 6, 0, 28 }, { 10, 6, 0, 0 }, { 10, 6, 0, 0 },
                    { 10, 6, 0, 0 }, { 12, 7, 0, 0 } } })
    {
        strip->setSize (c.w, c.h);
        strip->resized(); // also at a size the strip already had
        EXPECT_EQ (strip->playButton.getBounds(), c.play) << c.what;
        EXPECT_EQ (strip->clearButton.getBounds(), c.clear) << c.what;
        EXPECT_EQ (strip->stepButtons[0]->getBounds(), c.step0) << c.what;
        EXPECT_EQ (strip->stepButtons[9]->getBounds(), c.step9) << c.what;
        EXPECT_EQ (strip->stepButtons[10]->getBounds(), c.step10) << c.what;
        EXPECT_EQ (strip->lengthButtons[0]->getBounds(), c.marker0) << c.what;
        // Painting at each size, even 0 by 0, must get through without failing; nothing in the
        // image is checked.
        UiTestSupport::paintToImage (*strip);
    }
}

TEST_F (SequencerStripTest, StepColoursShowOnOffDataAndThePlayingStep)
{
    // steps 0..3 hold notes, 4 motion only; 1 and 3 on
    struct Case
    {
        int step;
        bool running;
        int currentStep;
        std::uint32_t button, text;
    };
    // Text on steps that are not highlighted is silkscreen white at reduced alpha: 0xcc on steps
    // with data, 0x4c on empty ones.
    const auto white = LookAndFeelMinilogue::silkscreenWhite;
    // An on step is orange at alpha 0x8c with black text; the current step turns solid orange only
    // while running, so step 5 at the cursor but stopped keeps its empty colours, and a running
    // cursor on step 2 leaves the on step 1 at its usual colour.
    for (const auto& c : { Case { 0, false, 0, stepOffBg, white.withAlpha ((juce::uint8) 0xcc).getARGB() },
                           Case { 1, false, 0, 0x8ce8722c, 0xff000000 },
                           Case { 4, false, 0, stepOffBg, white.withAlpha ((juce::uint8) 0xcc).getARGB() },
                           Case { 5, false, 0, stepEmptyBg, white.withAlpha ((juce::uint8) 0x4c).getARGB() },
                           Case { 5, false, 5, stepEmptyBg, white.withAlpha ((juce::uint8) 0x4c).getARGB() }, // stopped
                           Case { 5, true, 5, orange, 0xff000000 },  // playing, off and empty
                           Case { 1, true, 1, orange, 0xff000000 },  // playing and on
                           Case { 1, true, 2, 0x8ce8722c, 0xff000000 } })
    {
        // Set directly on the session, then applied with refresh, so no change message is needed.
        session.running = c.running;
        session.currentStep = c.currentStep;
        strip->refresh();
        const auto& b = *strip->stepButtons[c.step];
        EXPECT_EQ (buttonColour (b), c.button) << "step " << c.step << std::hex;
        EXPECT_EQ (textColour (b), c.text) << "step " << c.step << std::hex;
        // PLAY's toggle follows session.running on every refresh.
        EXPECT_EQ (strip->playButton.getToggleState(), c.running);
    }
}

TEST_F (SequencerStripTest, PaintsTheFrameCaptionAndExactButtonColours)
{
    // Painted at the fixture's 1000 by 70 size, so x 13 lies inside step 1, 64 inside step 2, 268
    // inside step 6, 850 inside PLAY and 920 inside CLEAR, all at y 28 within the row from 25 to
    // 53.
    const auto image = UiTestSupport::paintToImage (*strip);
    // y 62 lies below the markers, which end at 57, so the section background shows.
    EXPECT_EQ (argbAt (image, 500, 62), LookAndFeelMinilogue::sectionBg.getARGB());
    EXPECT_EQ (argbAt (image, 13, 28), stepOffBg);          // step 1: data, off
    // The background of a step with data but off equals XdUI::sunken.
    EXPECT_EQ (argbAt (image, 13, 28), XdUI::sunken.getARGB());
    EXPECT_EQ (argbAt (image, 64, 28), 0xff8d4c29u);         // step 2: on, orange at alpha 0x8c over sectionBg
    EXPECT_EQ (argbAt (image, 268, 28), stepEmptyBg);        // step 6: empty, off
    // An untoggled PLAY paints in the section background colour.
    EXPECT_EQ (argbAt (image, 850, 28), LookAndFeelMinilogue::sectionBg.getARGB()); // PLAY off
    EXPECT_EQ (argbAt (image, 920, 28), dangerBg);
    const auto outline = image.getPixelAt (500, 0); // black at alpha 0x99 over the fill
    EXPECT_EQ (outline.getAlpha(), 0xff);
    // The blended red channel is checked to a range rather than one value, since blending may
    // round either way.
    EXPECT_LE (outline.getRed(), 0x0d);
    EXPECT_GE (outline.getRed(), 0x0b);
    // The caption at the top left must paint some pixels in the accent orange.
    EXPECT_GT (UiTestSupport::textPixels (image, { 10, 5, 120, 15 }, LookAndFeelMinilogue::accentOrange), 0);
}

TEST_F (SequencerStripTest, LengthMarkersAndDimmedStepsFollowThePatternLength)
{
    // Marker index 7 sets the length to 8 and writes one edit at once; the markers and dimming
    // change only after the change message is delivered.
    click (*strip->lengthButtons[7]);
    EXPECT_EQ (session.seq.stepLength, 8);
    EXPECT_EQ (writer.edits.size(), 1u);
    deliverChanges();

    for (int i = 0; i < 16; ++i)
    {
        // With length 8, markers 1 to 7 are inside, marker 8 is orange and 9 to 16 are outside;
        // steps 9 to 16 fade to alpha 115/255.
        const auto expected = i < 7 ? dotIn : (i == 7 ? orange : dotOut);
        EXPECT_EQ (buttonColour (*strip->lengthButtons[i]), expected) << "marker " << i + 1;
        EXPECT_EQ (strip->stepButtons[i]->getAlpha(), i < 8 ? 1.0f : 115.0f / 255.0f) << "step " << i + 1;
    }

    // Going to 16 moves the orange to the last marker, turns marker 8 back to an inside dot and
    // undims step 16.
    click (*strip->lengthButtons[15]);
    deliverChanges();
    EXPECT_EQ (buttonColour (*strip->lengthButtons[15]), orange);
    EXPECT_EQ (buttonColour (*strip->lengthButtons[7]), dotIn);
    EXPECT_EQ (strip->stepButtons[15]->getAlpha(), 1.0f);
}

// One click on one step: whether it should write an edit and whether the step's active bit is set
// afterwards.
struct ToggleCase
{
    const char* what;
    int step;
    std::function<void (SeqData&)> prepare; // applied to the decoded pattern before the click
    bool edits;
    bool onAfter;
};

class SequencerStripToggle : public SequencerStripTest, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P (SequencerStripToggle, StepToggleFlipsOnlyStepsThatHoldData)
{
    const auto& c = GetParam();
    // prepare changes session.seq in place, so it adds no edit of its own.
    if (c.prepare)
        c.prepare (session.seq);
    const auto before = session.seq;

    click (*strip->stepButtons[c.step]);

    EXPECT_EQ (writer.edits.size(), c.edits ? 1u : 0u);
    EXPECT_EQ ((session.seq.activeStepMask >> c.step) & 1, c.onAfter ? 1 : 0);
    // Bits other than the clicked step's must stay as they were.
    EXPECT_EQ (session.seq.activeStepMask & ~(1 << c.step), before.activeStepMask & ~(1 << c.step));
}

// Step 6 holds nothing, so it ignores the click whether on or off; steps 0, 1 and 4 hold data and
// flip; step 15 gets data from a note on voice 3 alone, so one voice is enough.
INSTANTIATE_TEST_SUITE_P (
    Cases, SequencerStripToggle,
    ::testing::Values (
        ToggleCase { "empty_and_off_stays_off", 6, nullptr, false, false },
        ToggleCase { "empty_but_on_stays_on", 6, [] (SeqData& d) { d.activeStepMask |= 1 << 6; }, false, true },
        ToggleCase { "notes_and_on_goes_off", 1, nullptr, true, false },
        ToggleCase { "notes_and_off_goes_on", 0, nullptr, true, true },
        ToggleCase { "motion_only_goes_on", 4, nullptr, true, true },
        ToggleCase { "last_step", 15, [] (SeqData& d) { d.steps[15].note[3] = 1; }, true, true }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST_F (SequencerStripTest, SwitchingAStepOnGivesItsSilentNotesVelocityAndGate)
{
    auto& step = session.seq.steps[2];
    // Overwrites all four voices of step 2: voice 0 has a note but no velocity or gate, voice 1 no
    // note, voice 2 a velocity, voice 3 a gate.
    const int notes[] = { 60, 0, 64, 67 };
    const int velocities[] = { 0, 0, 90, 0 };
    const int gates[] = { 0, 0, 0, 255 };
    for (int v = 0; v < 4; ++v)
    {
        step.note[v] = notes[v];
        step.velocity[v] = velocities[v];
        step.gate[v] = gates[v];
    }

    click (*strip->stepButtons[2]);

    const int expectedVelocities[] = { 127, 0, 90, 127 }; // the voice without a note keeps its values
    // Only zero values of voices with a note are filled, with velocity 127 and gate 150; voice 2's
    // velocity 90 and voice 3's gate 255 stay.
    const int expectedGates[] = { 150, 0, 150, 255 };
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (step.velocity[v], expectedVelocities[v]) << "voice " << v;
        EXPECT_EQ (step.gate[v], expectedGates[v]) << "voice " << v;
        EXPECT_EQ (step.note[v], notes[v]) << "voice " << v;
    }
    EXPECT_TRUE ((session.seq.activeStepMask >> 2) & 1);

    // Off again changes only the bit.
    click (*strip->stepButtons[2]);
    EXPECT_FALSE ((session.seq.activeStepMask >> 2) & 1);
    EXPECT_EQ (step.velocity[0], 127);
}

TEST_F (SequencerStripTest, StepEditReachesTheSynthThroughTheEditBufferWriter)
{
    // The simulated synthesizer starts from the same program bytes as the edit buffer.
    synth.editBuffer = sampleProgram();
    click (*strip->stepButtons[0]);
    // Drives the writer through SynthLink so the edit goes out, then delivers the MIDI to the
    // synthesizer.
    SynthLink::tick (writer, 4);
    deliver();
    // Step 0 switched on joins steps 1 and 3: the mask 0b1010 becomes 0b1011, read at byte 170 of
    // the synthesizer's buffer.
    EXPECT_EQ (synth.editBuffer[170], 0b1011);
}

// One press of PLAY from a stopped or running session: the status byte expected on the wire, the
// status text, and the current step left afterwards.
struct PlayCase
{
    const char* what;
    bool runningBefore;
    uint8_t sent;
    const char* status;
    int currentStepAfter;
};

class SequencerStripPlay : public SequencerStripTest, public ::testing::WithParamInterface<PlayCase>
{
};

TEST_P (SequencerStripPlay, PlaySendsStartOrStopAndTellsEveryListener)
{
    const auto& c = GetParam();
    session.running = c.runningBefore;
    // A non-zero step and tick count show which of them Start resets.
    session.currentStep = 7;
    session.tickCount = 3;
    strip->refresh();
    // Cleared so the one message asserted below is the one the click sent.
    synth.receivedOther.clear();
    deliverChanges();

    click (strip->playButton);

    ASSERT_EQ (synth.receivedOther.size(), 1u);
    const auto& sent = synth.receivedOther.front();
    ASSERT_EQ (sent.getRawDataSize(), 1);
    EXPECT_EQ (sent.getRawData()[0], c.sent);
    EXPECT_EQ (session.running, ! c.runningBefore);
    EXPECT_EQ (session.currentStep, c.currentStepAfter);
    // Start zeroes tickCount; Stop leaves it at 3.
    EXPECT_EQ (session.tickCount, c.runningBefore ? 3 : 0);
    EXPECT_EQ (session.status, c.status);
    deliverChanges();
    EXPECT_EQ (strip->playButton.getToggleState(), ! c.runningBefore);
    // After Start, step 0 is the current step of a running session and shows solid orange; after
    // Stop it falls back to its colour for data but off.
    EXPECT_EQ (buttonColour (*strip->stepButtons[0]), c.runningBefore ? stepOffBg : orange);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SequencerStripPlay,
    ::testing::Values (PlayCase { "start_resets_step_and_ticks", false, 0xFA, "Sent MIDI Start.", 0 },
                       PlayCase { "stop_leaves_the_step", true, 0xFC, "Sent MIDI Stop.", 7 }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST_F (SequencerStripTest, ClearAsksSureAndFallsBackAfterThirtyTicksUntouched)
{
    const auto before = session.seq;
    // The first click only arms CLEAR: a 30-tick countdown, text SURE?, orange at alpha 0x80 and
    // black text.
    click (strip->clearButton);
    EXPECT_TRUE (strip->clearArmed);
    EXPECT_EQ (strip->clearCountdown, 30);
    EXPECT_EQ (strip->clearButton.getButtonText(), "SURE?");
    EXPECT_EQ (buttonColour (strip->clearButton), 0x80e8722cu);
    EXPECT_EQ (textColour (strip->clearButton), 0xff000000u);

    // Ticks 1 to 29 leave it armed; the 30th brings the countdown to zero and disarms it.
    for (int tick = 1; tick < 30; ++tick)
        strip->timerCallback();
    EXPECT_TRUE (strip->clearArmed);
    EXPECT_EQ (strip->clearButton.getButtonText(), "SURE?");

    strip->timerCallback();
    EXPECT_FALSE (strip->clearArmed);
    EXPECT_EQ (strip->clearButton.getButtonText(), "CLEAR");
    EXPECT_EQ (buttonColour (strip->clearButton), dangerBg);
    EXPECT_EQ (textColour (strip->clearButton), dangerText);
    // Running out the countdown clears nothing and writes no edit.
    EXPECT_EQ (session.seq.activeStepMask, before.activeStepMask);
    EXPECT_TRUE (writer.edits.empty());

    strip->timerCallback(); // an idle CLEAR ignores the tick
    EXPECT_FALSE (strip->clearArmed);
}

TEST_F (SequencerStripTest, SecondClickWithinTheCountdownClearsStepsButKeepsTheSettings)
{
    // Settings go through session.edit so they are in the session before the clear.
    session.edit ([] (SeqData& d) {
        d.stepLength = 12;
        d.stepResolution = 2;
        d.swing = -20;
        d.defaultGate = 50;
        d.tempo = 1333;
        d.motionSlots[2] = { true, true, 77 };
        d.steps[9].motion[3][4] = 1023;
    });
    const auto before = session.seq;
    // Drops the record of the setup edit so only the clear's edit is counted.
    writer.edits.clear();

    click (strip->clearButton);
    // 29 ticks leave one of the 30, so the second click lands inside the countdown.
    for (int tick = 0; tick < 29; ++tick)
        strip->timerCallback();
    click (strip->clearButton);

    EXPECT_FALSE (strip->clearArmed);
    EXPECT_EQ (strip->clearButton.getButtonText(), "CLEAR");
    EXPECT_EQ (buttonColour (strip->clearButton), dangerBg);
    // The clear reaches the writer as a single edit.
    EXPECT_EQ (writer.edits.size(), 1u);
    const auto& d = session.seq;
    // Every step ends off with no data and all voice values zero; step 9's motion value goes too,
    // since stepHasData must be false for it.
    EXPECT_EQ (d.activeStepMask, 0);
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_FALSE (d.stepHasData (s)) << s;
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ (d.steps[s].note[v] | d.steps[s].velocity[v] | d.steps[s].gate[v], 0) << s;
    }
    // Length, resolution, swing, default gate, tempo and the motion slot setup survive the clear.
    EXPECT_EQ (d.stepLength, 12);
    EXPECT_EQ (d.stepResolution, 2);
    EXPECT_EQ (d.swing, -20);
    EXPECT_EQ (d.defaultGate, 50);
    EXPECT_EQ (d.tempo, 1333);
    EXPECT_EQ (d.motionSlots[2].parameterId, 77);
    EXPECT_TRUE (d.motionSlots[2].smooth);
    juce::ignoreUnused (before);
}

TEST_F (SequencerStripTest, TwoStripsOnOneSessionAgreeAfterEditsInEither)
{
    // A second strip on the same session, updated by the same change messages.
    second = makeStrip();
    const auto same = [this] {
        EXPECT_EQ (strip->playButton.getToggleState(), second->playButton.getToggleState());
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (buttonColour (*strip->stepButtons[i]), buttonColour (*second->stepButtons[i])) << i;
            EXPECT_EQ (textColour (*strip->stepButtons[i]), textColour (*second->stepButtons[i])) << i;
            EXPECT_EQ (strip->stepButtons[i]->getAlpha(), second->stepButtons[i]->getAlpha()) << i;
            EXPECT_EQ (buttonColour (*strip->lengthButtons[i]), buttonColour (*second->lengthButtons[i])) << i;
        }
    };

    // Length set from the first strip must show in the second.
    click (*strip->lengthButtons[5]);
    deliverChanges();
    same();
    EXPECT_EQ (buttonColour (*second->lengthButtons[5]), orange);

    // Step 0 switched on from the second strip shows the on colour in the first.
    click (*second->stepButtons[0]);
    deliverChanges();
    same();
    EXPECT_EQ (buttonColour (*strip->stepButtons[0]), 0x8ce8722cu);

    // PLAY pressed on the second strip toggles the first.
    click (second->playButton);
    deliverChanges();
    same();
    EXPECT_TRUE (strip->playButton.getToggleState());

    // The synthesizer's own Stop reaches both.
    synth.sendStop();
    deliver();
    deliverChanges();
    same();
    EXPECT_FALSE (strip->playButton.getToggleState());
}

TEST_F (SequencerStripTest, DestroyedStripLeavesTheSessionsListeners)
{
    // The strip is destroyed before a change message is sent and dispatched.
    strip.reset();
    session.sendChangeMessage();
    deliverChanges(); // would reach a destroyed strip
    SUCCEED();
}
} // namespace
