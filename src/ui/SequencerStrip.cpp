/*
 * Shows the session's sequence as a row of step buttons with a length marker under each, plus a
 * play toggle and a two-click clear. Step and marker clicks become edits through seqSession.edit;
 * play sends MIDI Start or Stop and broadcasts a change. Button colours are set only in refresh,
 * which runs at construction and on each change message from the session. The timer only counts
 * down an armed clear, so an unconfirmed clear disarms itself.
 */
#include "ui/SequencerStrip.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
using MinilogueXD::SeqData;

const juce::Colour stepOffBg { 0xff101216 };   // a step that holds data and is off
const juce::Colour stepEmptyBg { 0xff0b0d10 }; // a step without data that is off
const juce::Colour dotIn { 0xff2b2f36 };       // length marker inside the pattern
const juce::Colour dotOut { 0xff0d0f12 };      // length marker beyond the pattern
const juce::Colour dangerBg { 0xff241416 };
const juce::Colour dangerText { 0xffd98080 };

constexpr juce::uint8 armedAlpha = 0x80;
constexpr juce::uint8 onStepAlpha = 0x8c;
constexpr juce::uint8 dataTextAlpha = 0xcc;
constexpr juce::uint8 emptyTextAlpha = 0x4c;
constexpr float beyondLengthAlpha = 0.45f;

constexpr int unsetVelocity = 127; // given to a note that comes back on with velocity 0
constexpr int unsetGate = 150;     // and with gate 0

constexpr float corner = 4.0f;
constexpr juce::uint32 outlineArgb = 0x99000000;
constexpr int margin = 10;
constexpr int top = 6;
constexpr int captionTop = 5;
constexpr int captionHeight = 15;
constexpr int captionRow = 19;
constexpr int rightBlock = 150;
constexpr int transportWidth = 70;
constexpr int transportHeight = 28;
constexpr int transportGap = 6;
constexpr int cellMinimum = 18;
constexpr int cellSpareWidth = 60;
constexpr int cellGap = 4;
constexpr int stepHeight = 28;
constexpr int markerHeight = 5;
constexpr int markerInsetX = 2;
constexpr int markerInsetY = 1;

bool isValidStep (int step)
{
    return step >= 0 && step < SeqData::numSteps;
}
} // namespace

SequencerStrip::SequencerStrip (SeqSession& session) : seqSession (session)
{
    for (int i = 0; i < SeqData::numSteps; ++i)
    {
        // Each lambda captures its own index, so button i acts on step i; the labels count from 1.
        auto* step = stepButtons.add (new juce::TextButton (juce::String (i + 1)));
        step->onClick = [this, i] { stepClicked (i); };
        addAndMakeVisible (step);

        auto* marker = lengthButtons.add (new juce::TextButton());
        marker->setTooltip ("Set pattern length to " + juce::String (i + 1) + " steps");
        marker->onClick = [this, i] { lengthClicked (i); };
        addAndMakeVisible (marker);
    }

    playButton.setClickingTogglesState (true);
    playButton.onClick = [this] { playClicked(); };
    addAndMakeVisible (playButton);

    showClear (false);
    clearButton.onClick = [this] { clearClicked(); };
    addAndMakeVisible (clearButton);

    // Registered before the first refresh, and removed in the destructor only after the timer
    // stops, so no callback reaches a destroyed strip.
    seqSession.addChangeListener (this);
    startTimer (timerPeriodMs);
    refresh();
}

SequencerStrip::~SequencerStrip()
{
    stopTimer();
    seqSession.removeChangeListener (this);
}

// Steps without data cannot be switched. For step 3 the bit is 0x0008; if the shown mask has it,
// the edit clears it, otherwise it sets it.
void SequencerStrip::stepClicked (int step)
{
    if (! isValidStep (step) || ! seqSession.seq.stepHasData (step))
        return;
    // What the user saw decides: the edit sets the step's bit rather than flipping whatever the synth holds.
    const auto bit = (uint16_t) (1u << step);
    const bool switchOn = (seqSession.seq.activeStepMask & bit) == 0;
    seqSession.edit ([bit, step, switchOn] (SeqData& d) {
        if (! switchOn)
        {
            d.activeStepMask = (uint16_t) (d.activeStepMask & ~bit);
            return;
        }
        // Checked again on the data the edit receives, so a step that has lost its data is not
        // switched on.
        if (! d.stepHasData (step))
            return;
        // A note switched back on must sound: fill in a velocity and gate that were never set.
        auto& s = d.steps[step];
        for (int v = 0; v < SeqData::numVoices; ++v)
        {
            // Voices with note 0 or below are skipped.
            if (s.note[v] <= 0)
                continue;
            if (s.velocity[v] == 0)
                s.velocity[v] = unsetVelocity;
            if (s.gate[v] == 0)
                s.gate[v] = unsetGate;
        }
        d.activeStepMask = (uint16_t) (d.activeStepMask | bit);
    });
}

// Marker index i sets the length to i + 1, so index 7 makes an 8-step pattern.
void SequencerStrip::lengthClicked (int step)
{
    seqSession.edit ([step] (SeqData& d) { d.stepLength = step + 1; });
}

// Starting rewinds the session's step and tick count to 0. Both directions send the message with
// timestamp 0, set the status and broadcast, so refresh then sets this toggle from
// session.running.
void SequencerStrip::playClicked()
{
    // The toggle has flipped already.
    const auto running = playButton.getToggleState();
    seqSession.running = running;
    if (running)
    {
        seqSession.currentStep = 0;
        seqSession.tickCount = 0;
    }
    seqSession.midi.sendMidiMessage ((running ? juce::MidiMessage::midiStart() : juce::MidiMessage::midiStop())
                                         .withTimeStamp (0.0));
    seqSession.status = running ? "Sent MIDI Start." : "Sent MIDI Stop.";
    seqSession.sendChangeMessage();
}

void SequencerStrip::showClear (bool armed)
{
    clearArmed = armed;
    clearButton.setButtonText (armed ? "SURE?" : "CLEAR");
    clearButton.setColour (juce::TextButton::buttonColourId,
                           armed ? LookAndFeelMinilogue::accentOrange.withAlpha (armedAlpha) : dangerBg);
    clearButton.setColour (juce::TextButton::textColourOffId, armed ? juce::Colours::black : dangerText);
}

// The first click only arms the button and starts the countdown. A click while still armed disarms
// it, zeroes the on mask and resets every step to a default Step.
void SequencerStrip::clearClicked()
{
    if (! clearArmed)
    {
        showClear (true);
        clearCountdown = clearConfirmTicks;
        return;
    }

    showClear (false);
    // Only the notes and the on bits go; length, resolution, swing, gate, tempo and the motion slots stay.
    seqSession.edit ([] (SeqData& d) {
        d.activeStepMask = 0;
        for (auto& s : d.steps)
            s = SeqData::Step {};
    });
}

// Counts down only while armed. With a countdown of 3, the first two ticks leave 2 and 1, and the
// third sees 1, leaves 0 and disarms.
void SequencerStrip::timerCallback()
{
    if (! clearArmed)
        return;
    const auto expired = clearCountdown <= 1;
    --clearCountdown;
    if (expired)
        showClear (false);
}

void SequencerStrip::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void SequencerStrip::refresh()
{
    const auto& seq = seqSession.seq;
    const auto playing = seqSession.running;
    // -1 matches no step index, so a stopped sequence highlights nothing.
    const auto playStep = playing ? seqSession.currentStep : -1;
    playButton.setToggleState (playing, juce::dontSendNotification);

    const auto length = seq.stepLength;
    const auto white = LookAndFeelMinilogue::silkscreenWhite;
    const auto orange = LookAndFeelMinilogue::accentOrange;
    for (int i = 0; i < SeqData::numSteps; ++i)
    {
        const auto hasData = seq.stepHasData (i);
        const auto on = (seq.activeStepMask & (1u << i)) != 0;
        auto& step = *stepButtons[i];

        // Colour precedence: the playing step in full orange, then on steps in translucent orange,
        // then off steps shaded by whether they hold data.
        if (i == playStep)
        {
            step.setColour (juce::TextButton::buttonColourId, orange);
            step.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        }
        else if (on)
        {
            step.setColour (juce::TextButton::buttonColourId, orange.withAlpha (onStepAlpha));
            step.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        }
        else
        {
            step.setColour (juce::TextButton::buttonColourId, hasData ? stepOffBg : stepEmptyBg);
            step.setColour (juce::TextButton::textColourOffId,
                            white.withAlpha (hasData ? dataTextAlpha : emptyTextAlpha));
        }
        // Steps past the pattern length stay clickable but draw at 45% opacity.
        step.setAlpha (i < length ? 1.0f : beyondLengthAlpha);

        // With length 8, marker 7 is orange, markers 0 to 6 use the inside colour and 8 onward the
        // outside one.
        lengthButtons[i]->setColour (juce::TextButton::buttonColourId,
                                     i + 1 == length ? orange : (i < length ? dotIn : dotOut));
    }
    repaint();
}

void SequencerStrip::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (LookAndFeelMinilogue::sectionBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (juce::Colour (outlineArgb));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), corner, 1.0f);

    g.setColour (LookAndFeelMinilogue::accentOrange);
    g.setFont (XdUI::titleFont());
    // The caption height is clamped so a strip shorter than its top margins gets no negative text
    // area.
    g.drawText ("SEQUENCER", margin, captionTop, juce::jmax (w - 2 * margin, 0),
                juce::jmin (captionHeight, juce::jmax (h - 2 * captionTop, 0)), juce::Justification::topLeft, false);
}

void SequencerStrip::resized()
{
    // Every take is limited to what remains.
    juce::Rectangle<int> area (margin, top, juce::jmax (getWidth() - 2 * margin, 0),
                               juce::jmax (getHeight() - 2 * top, 0));
    area.removeFromTop (captionRow);

    // Two 70-wide buttons and a 6-pixel gap use 146 of the 150-wide block, each 28 high whatever
    // the row's height.
    auto block = area.removeFromRight (rightBlock);
    playButton.setBounds (block.removeFromLeft (transportWidth).withHeight (transportHeight));
    block.removeFromLeft (transportGap);
    clearButton.setBounds (block.removeFromLeft (transportWidth).withHeight (transportHeight));

    area.removeFromRight (margin);
    // At width 1000, 820 pixels remain after the right block and margin, so a cell is max(18, 760
    // / numSteps). Steps and markers use the same cell and gap, so each marker lines up under its
    // step.
    const auto cell = juce::jmax (cellMinimum, (area.getWidth() - cellSpareWidth) / SeqData::numSteps);
    auto stepRow = area.removeFromTop (stepHeight);
    auto markerRow = area.removeFromTop (markerHeight);
    for (int i = 0; i < SeqData::numSteps; ++i)
    {
        stepButtons[i]->setBounds (stepRow.removeFromLeft (cell));
        stepRow.removeFromLeft (cellGap);
        lengthButtons[i]->setBounds (markerRow.removeFromLeft (cell).reduced (markerInsetX, markerInsetY));
        markerRow.removeFromLeft (cellGap);
    }
}
