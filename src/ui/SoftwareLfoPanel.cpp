/*
 * Builds the editor for one software LFO and converts its RATE knob between raw 0..127 values and
 * BPM division, Hz or octave readings. The constructor wires every control's handler, then calls
 * refreshFromModel. Handlers return early while refreshing is set, so filling the controls from
 * the engine never writes back to it. Rate mode, waveform, key sync, phase and slew are written
 * straight into the LFO chosen by index through lfo(); depth and target go through engine setters.
 * rateText and rateFromText are per-mode inverses, used as the rate knob's readout and as its
 * value-dialog parser.
 */
#include "ui/SoftwareLfoPanel.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/SoftwareLfoLogicPanel.h"
#include "ui/XdTargetMenu.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
using Lfo = MinilogueXD::SoftwareLfo;

constexpr double rateMax = 127.0;
constexpr double depthLimit = 127.0;
// Phase is in degrees and is stored unrounded, while rate and slew are truncated to whole numbers.
constexpr double phaseMax = 360.0;
constexpr double slewMax = 127.0;

// BPM readout: 17 bands over 0..127 (index = value x 17 / 128).
constexpr int divisionCount = 17;
// A value v falls in division v × 17 / 128, so each band spans about 7.5 values. Values 0..7 read
// "4", 64 reads division 8 ("3/16"), and 121..127 read "1/64".
constexpr int divisionSpan = 128;
// Integer division truncates toward zero, so -7 × 17 / 128 is still 0 but -8 would give -1. Values
// below -7 are therefore forced to 0.
constexpr int lowestBpmValue = -7; // below it the readout still shows the slowest division

// NORMAL readout: 0.02 Hz at 0 to 20 Hz at 127, exponential.
constexpr double minHz = 0.02;
constexpr double maxHz = 20.0;
constexpr double hzSpan = 1000.0;   // maxHz / minHz
constexpr double twoDecimalsBelowHz = 10.0;

// KEY readout: six octave bands of 64/3 values each, -5 oct to 0 oct.
constexpr double keyBandWidth = 64.0 / 3.0;
constexpr int keyLowestOctave = -5;
constexpr int keyTopBand = 5;
// Parsed octaves are placed mid-band, away from the band edges where rateText's floor changes.
constexpr double keyBandMiddle = 0.5;

constexpr int phaseValueWidth = 46;
constexpr int slewValueWidth = 36;
constexpr double phaseVelocitySensitivity = 0.25;
constexpr int phaseVelocityThreshold = 1;
constexpr double phaseVelocityOffset = 0.0;

// Layout, from the top.
constexpr int titleHeight = 16;
constexpr int gapAfterTitle = 3;
constexpr int knobRowHeight = 72;
constexpr int knobWidth = 52;
constexpr int gapBetweenKnobs = 6;
constexpr int gapAfterKnobs = 5;
constexpr int switchHeight = 18;
constexpr int gapBetweenSwitches = 4;
constexpr int gapAfterSwitches = 6;
constexpr int toggleRowHeight = 22;
constexpr int toggleWidth = 100;
constexpr int gapAfterToggle = 8;
constexpr int gapAfterToggleRow = 8;
constexpr int faderHeight = 26;
constexpr int gapBetweenFaders = 6;

// A slider value as a whole number: truncated toward zero, kept well inside int (not finite: 0).
int truncated (double value)
{
    constexpr double limit = 1.0e6;
    // Clamping before the cast keeps huge values from overflowing int. The cast then drops the
    // fraction, so 2.9 gives 2 and -2.9 gives -2.
    return std::isfinite (value) ? (int) juce::jlimit (-limit, limit, value) : 0;
}

// The BPM division a knob value reads as, 0..16.
int divisionOf (double value)
{
    const auto i = truncated (value);
    // For example, 127 gives 2159 / 128 = 16, the last division. The jmin stops out-of-range
    // values up to 1e6 from indexing past it.
    return i < lowestBpmValue ? 0 : juce::jmin (i * divisionCount / divisionSpan, divisionCount - 1);
}

// The middle knob value of a BPM division's band.
double middleOfDivision (int division)
{
    // first and last are the lowest and highest values in this division's band, found by ceiling
    // division. Division 8 gives 61..67 (middle 64), division 16 gives 121..127 after the clamp
    // (middle 124), and division 0 gives 0..7 (middle 3).
    const auto first = (division * divisionSpan + divisionCount - 1) / divisionCount;
    const auto last = juce::jmin ((int) rateMax, ((division + 1) * divisionSpan + divisionCount - 1) / divisionCount - 1);
    return (double) ((first + last) / 2);
}
} // namespace

// Indexed by divisionOf. The 17 names match divisionCount, and rateFromText looks names up exactly
// as written here, after stripping whitespace.
const juce::StringArray SoftwareLfoPanel::divisions { "4",   "2",    "1",   "3/4",  "1/2",  "3/8",
                                                     "1/3", "1/4",  "3/16", "1/6", "1/8",  "1/12",
                                                     "1/16", "1/24", "1/32", "1/36", "1/64" };

SoftwareLfoPanel::SoftwareLfoPanel (SoftwareLfoEngine& lfoEngine, int lfoIndex, const juce::String& panelTitle)
    : engine (lfoEngine),
      index (juce::jlimit (0, SoftwareLfoEngine::lfoCount - 1, lfoIndex)),
      title (panelTitle),
      otherLfoName (index == 0 ? "LFO 3" : "LFO 2")
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (XdUI::titleFont());
    titleLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (titleLabel);

    auto& rate = rateKnob.slider;
    rate.setRange (0.0, rateMax, 1.0);
    rate.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier); // a rate has no neutral value
    // The readout reads the mode switch at paint time, so changing the mode needs only a repaint
    // of the knob.
    rateKnob.valueToText = [this] (double v) { return rateText (rateModeSwitch.selected, v); };
    rateKnob.onChange = [this] {
        if (! refreshing)
            lfo().rate = truncated (rateKnob.slider.getValue());
    };
    // The value dialog starts from the same text the readout shows. textToValue parses it back in
    // the current mode and falls back to the current value.
    rateKnob.valueToEditText = rateKnob.valueToText;
    rateKnob.textToValue = [this] (const juce::String& text) {
        return rateFromText (rateModeSwitch.selected, text, rateKnob.slider.getValue());
    };
    rate.addMouseListener (&rateKnob, false); // a double-click on the dial opens the value dialog too
    addAndMakeVisible (rateKnob);

    depthKnob.slider.setRange (-depthLimit, depthLimit, 1.0);
    depthKnob.slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    depthKnob.valueToText = signedPct;
    depthKnob.onChange = [this] {
        if (! refreshing)
            engine.setDepth (index, truncated (depthKnob.slider.getValue()));
    };
    addAndMakeVisible (depthKnob);

    rateModeSwitch.onChange = [this] (int segment) {
        if (refreshing)
            return;
        // Any segment value other than bpmSegment or normalSegment selects key track.
        lfo().rateMode = segment == bpmSegment      ? Lfo::bpmRateMode
                         : segment == normalSegment ? Lfo::freeRateMode
                                                    : Lfo::keyTrackMode;
        rateKnob.repaint(); // the readout follows the mode; the value stays
    };
    waveSwitch.onChange = [this] (int segment) {
        if (refreshing)
            return;
        // Clamps the segment to the saw..square range and clears the noise switch, so only one of
        // the two waveform switches shows a selection.
        lfo().waveform = juce::jlimit (Lfo::sawWave, Lfo::squareWave, segment);
        noiseSwitch.setSelected (-1);
    };
    noiseSwitch.onChange = [this] (int segment) {
        if (refreshing)
            return;
        // Segment 1 (NOISE) picks the random wave; any other segment picks sample and hold.
        // Clearing the other switch keeps a single selection across both switches.
        lfo().waveform = segment > 0 ? Lfo::randomWave : Lfo::sampleAndHoldWave;
        waveSwitch.setSelected (-1);
    };
    addAndMakeVisible (rateModeSwitch);
    addAndMakeVisible (waveSwitch);
    addAndMakeVisible (noiseSwitch);

    keySyncToggle.setColour (juce::ToggleButton::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    keySyncToggle.onClick = [this] {
        if (! refreshing)
            lfo().keySync = keySyncToggle.getToggleState();
    };
    addAndMakeVisible (keySyncToggle);

    XdTargetMenu::populate (targetBox, otherLfoName);
    targetBox.onChange = [this] {
        if (refreshing)
            return;
        if (const auto target = XdTargetMenu::selectedTarget (targetBox))
            engine.setTarget (index, *target);
    };
    addAndMakeVisible (targetBox);

    auto& phase = phaseFader.slider;
    phase.setRange (0.0, phaseMax, 1.0);
    phase.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    phaseFader.sendWhileDragging = true;
    phaseFader.valueWidth = phaseValueWidth;
    phaseFader.repaint();
    phaseFader.valueToText = [] (double v) { return juce::String (truncated (v)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")); };
    // Shift-drag moves the phase finely, with velocity-sensitive steps.
    phase.setVelocityModeParameters (phaseVelocitySensitivity, phaseVelocityThreshold, phaseVelocityOffset, true,
                                     juce::ModifierKeys::shiftModifier);
    phaseFader.onChange = [this] {
        if (! refreshing)
            lfo().phaseDeg = phaseFader.slider.getValue();
    };
    addAndMakeVisible (phaseFader);

    slewFader.slider.setRange (0.0, slewMax, 1.0);
    slewFader.slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slewFader.sendWhileDragging = true;
    slewFader.valueWidth = slewValueWidth;
    slewFader.repaint();
    slewFader.valueToText = [] (double v) { return juce::String (truncated (v)); };
    slewFader.onChange = [this] {
        if (! refreshing)
            lfo().slew = truncated (slewFader.slider.getValue());
    };
    addAndMakeVisible (slewFader);

    // Runs only after every handler is in place, so the controls start out showing the engine's
    // state.
    refreshFromModel();
}

MinilogueXD::SoftwareLfo& SoftwareLfoPanel::lfo()
{
    // Uses the index clamped in the constructor.
    return engine.lfos[(size_t) index];
}

int SoftwareLfoPanel::segmentOfRateMode() const
{
    const auto mode = engine.lfos[(size_t) index].rateMode;
    // Any mode other than BPM or free rate is shown as the KEY segment.
    return mode == Lfo::bpmRateMode ? bpmSegment : mode == Lfo::freeRateMode ? normalSegment : keySegment;
}

void SoftwareLfoPanel::refreshFromModel()
{
    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    const auto& l = lfo();

    rateKnob.slider.setValue (l.rate, juce::dontSendNotification);
    depthKnob.slider.setValue (engine.lfoDepths[(size_t) index], juce::dontSendNotification);

    rateModeSwitch.setSelected (segmentOfRateMode());

    // A waveform in neither range leaves both switches as they were.
    if (l.waveform >= Lfo::sawWave && l.waveform <= Lfo::squareWave)
    {
        waveSwitch.setSelected (l.waveform);
        noiseSwitch.setSelected (-1);
    }
    else if (l.waveform == Lfo::sampleAndHoldWave || l.waveform == Lfo::randomWave)
    {
        // The offset from sampleAndHoldWave becomes the noise segment, the counterpart of the
        // noise handler's segment > 0 test.
        noiseSwitch.setSelected (l.waveform - Lfo::sampleAndHoldWave);
        waveSwitch.setSelected (-1);
    }

    keySyncToggle.setToggleState (l.keySync, juce::dontSendNotification);
    XdTargetMenu::showTarget (targetBox, engine.lfoTargets[(size_t) index]);
    phaseFader.slider.setValue (l.phaseDeg, juce::dontSendNotification);
    slewFader.slider.setValue (l.slew, juce::dontSendNotification);

    // Values set without notification do not repaint the readouts.
    for (auto* c : std::initializer_list<juce::Component*> { &rateKnob, &depthKnob, &phaseFader, &slewFader })
        c->repaint();
}

juce::String SoftwareLfoPanel::rateText (int modeSegment, double value)
{
    const auto i = truncated (value);
    switch (modeSegment)
    {
        case bpmSegment:
            // BPM mode bands the raw value through divisionOf rather than using i; for example, 64
            // reads "3/16".
            return divisions[divisionOf (value)];

        case normalSegment:
        {
            // Computes 0.02 × 1000^(i/127): 0 gives "0.02 Hz", 64 about "0.65 Hz", and 127 "20.0
            // Hz". Two decimals are shown below 10 Hz and one from 10 Hz up.
            const auto x = minHz * std::pow (hzSpan, juce::jlimit (0, (int) rateMax, i) / rateMax);
            return juce::String (x, x < twoDecimalsBelowHz ? 2 : 1) + " Hz";
        }

        case keySegment:
        {
            const auto n = std::floor ((std::isfinite (value) ? value : 0.0) / keyBandWidth);
            // Bands are 64/3 ≈ 21.3 values wide, counted up from -5 oct. Values 0..21 read -5 oct,
            // 64 falls in band 3 and reads -2 oct, and 107..127 are capped at band 5 and read 0
            // oct. Negative values read -5 oct.
            const auto octave = n < 0.0 ? keyLowestOctave : (int) juce::jmin (n, (double) keyTopBand) - keyTopBand;
            return juce::String (octave) + " oct";
        }

        default:
            // Any other segment shows the whole knob value.
            return juce::String (i);
    }
}

double SoftwareLfoPanel::rateFromText (int modeSegment, const juce::String& text, double current)
{
    // Only digits, point and minus count toward a number, so a text without any of them leaves the
    // rate unchanged.
    const auto kept = text.retainCharacters ("0123456789.-");
    if (kept.isEmpty())
        return current;

    if (modeSegment == bpmSegment)
    {
        // A division name picks its band; the band the rate already lies in keeps the rate as it is.
        const auto division = divisions.indexOf (text.removeCharacters (" \t\r\n"));
        if (division >= 0)
            return division == divisionOf (current) ? current : middleOfDivision (division);
    }

    // Texts that name no division fall through and are read as numbers; in BPM mode that number is
    // the raw knob value.
    const auto d = kept.getDoubleValue();
    switch (modeSegment)
    {
        case keySegment:
        {
            // Inverts the KEY readout: -2 oct gives band 3.5, and 3.5 × 64/3 ≈ 74.7, which
            // rateText reads back as -2 oct. Inputs below -5 go to the middle of the lowest band,
            // and inputs above 0 to the middle of the top band.
            const auto band = d < keyLowestOctave ? keyBandMiddle
                            : d > 0.0             ? keyTopBand + keyBandMiddle
                                                  : -keyLowestOctave + keyBandMiddle + d;
            return juce::jlimit (0.0, rateMax, band * keyBandWidth);
        }

        case normalSegment:
        {
            // Inverts the Hz readout: 0.65 Hz gives r = 32.5, and ln 32.5 / ln 1000 × 127 ≈ 64.
            // Anything below 0.02 Hz maps to 0, and anything above 20 Hz maps to 127.
            const auto r = d < minHz ? 1.0 : d > maxHz ? hzSpan : d / minHz;
            return juce::jlimit (0.0, rateMax, std::log (r) * rateMax / std::log (hzSpan));
        }

        default:
            return juce::jlimit (0.0, rateMax, d); // the raw knob value
    }
}

int SoftwareLfoPanel::neededHeight()
{
    // 16 + 3 + 72 + 5, plus three 18 px switches with two 4 px gaps, + 6 + 22 + 8, plus two 26 px
    // faders with a 6 px gap, gives 252 pixels.
    return titleHeight + gapAfterTitle + knobRowHeight + gapAfterKnobs + 3 * switchHeight + 2 * gapBetweenSwitches
           + gapAfterSwitches + toggleRowHeight + gapAfterToggleRow + 2 * faderHeight + gapBetweenFaders;
}

void SoftwareLfoPanel::resized()
{
    auto area = getLocalBounds();
    titleLabel.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (gapAfterTitle);

    auto knobs = area.removeFromTop (knobRowHeight);
    // Rate and depth sit side by side from the left; the rest of the knob row stays empty.
    rateKnob.setBounds (knobs.removeFromLeft (knobWidth));
    knobs.removeFromLeft (gapBetweenKnobs);
    depthKnob.setBounds (knobs.removeFromLeft (knobWidth));
    area.removeFromTop (gapAfterKnobs);

    rateModeSwitch.setBounds (area.removeFromTop (switchHeight));
    area.removeFromTop (gapBetweenSwitches);
    waveSwitch.setBounds (area.removeFromTop (switchHeight));
    area.removeFromTop (gapBetweenSwitches);
    noiseSwitch.setBounds (area.removeFromTop (switchHeight));
    area.removeFromTop (gapAfterSwitches);

    auto toggles = area.removeFromTop (toggleRowHeight);
    // Key sync takes 100 px, and the target box fills the rest of the row after an 8 px gap.
    keySyncToggle.setBounds (toggles.removeFromLeft (toggleWidth));
    toggles.removeFromLeft (gapAfterToggle);
    targetBox.setBounds (toggles);
    area.removeFromTop (gapAfterToggleRow);

    phaseFader.setBounds (area.removeFromTop (faderHeight));
    area.removeFromTop (gapBetweenFaders);
    // Any height beyond neededHeight is left empty below the slew fader.
    slewFader.setBounds (area.removeFromTop (faderHeight));
}
