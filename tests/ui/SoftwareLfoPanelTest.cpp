// The software LFO panel on a processor's LFO engine: readouts and the RATE parser, what each control writes into the
// engine and the host parameters, host moves shown on the panel, refreshes without side effects, and the layout.
#include "support/CaseNameFromWhat.h"
#include "ui/LfoPanelFixture.h"
#include "ui/SoftwareLfoPanel.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/UiTestSupport.h"
#include "ui/XdUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using UiTestSupport::mouseAt;

namespace
{
// Tests for the LFO panel of a processor's software LFO engine, using the fixture's engine, host
// parameters and message log. The static rateText and rateFromText functions are checked on their
// own: each readout must parse back to the same readout. Panels are then built over a live engine
// to show that each control writes the engine and its host parameter, that host moves reach the
// panel through the onLfoParamFromHost callback, and that refreshFromModel only shows state. These
// three names are the panel's own rate-mode segment constants, shortened for the case tables.
constexpr int bpm = SoftwareLfoPanel::bpmSegment;
constexpr int normal = SoftwareLfoPanel::normalSegment;
constexpr int key = SoftwareLfoPanel::keySegment;

//==============================================================================
struct ReadoutCase
{
    // Becomes the gtest case name through CaseNameFromWhat, so it has to be a valid identifier and
    // unique within the suite.
    const char* what;
    int segment;
    double value;
    const char* text;
};

class SoftwareLfoRateReadout : public ::testing::TestWithParam<ReadoutCase>
{
};

// rateText is static, so the readout can be checked without building a panel.
TEST_P (SoftwareLfoRateReadout, ReadsTheValueAsTheModeSays)
{
    const auto& c = GetParam();
    EXPECT_EQ (SoftwareLfoPanel::rateText (c.segment, c.value), c.text);
}

INSTANTIATE_TEST_SUITE_P (
    Modes, SoftwareLfoRateReadout,
    ::testing::Values (ReadoutCase { "bpm_0", bpm, 0.0, "4" },
                       ReadoutCase { "bpm_52_last_of_1_3", bpm, 52.0, "1/3" },
                       ReadoutCase { "bpm_53_first_of_1_4", bpm, 53.0, "1/4" },
                       ReadoutCase { "bpm_60_9_truncates", bpm, 60.9, "1/4" },
                       ReadoutCase { "bpm_61", bpm, 61.0, "3/16" },
                       ReadoutCase { "bpm_121", bpm, 121.0, "1/64" },
                       ReadoutCase { "bpm_127", bpm, 127.0, "1/64" },
                       ReadoutCase { "bpm_above_range", bpm, 500.0, "1/64" },
                       ReadoutCase { "bpm_below_range", bpm, -20.0, "4" },
                       ReadoutCase { "normal_0", normal, 0.0, "0.02 Hz" },
                       ReadoutCase { "normal_84", normal, 84.0, "1.93 Hz" },
                       ReadoutCase { "normal_114_two_decimals", normal, 114.0, "9.86 Hz" },
                       ReadoutCase { "normal_115_one_decimal", normal, 115.0, "10.4 Hz" },
                       ReadoutCase { "normal_127", normal, 127.0, "20.0 Hz" },
                       ReadoutCase { "normal_below_range", normal, -3.0, "0.02 Hz" },
                       ReadoutCase { "normal_above_range", normal, 300.0, "20.0 Hz" },
                       ReadoutCase { "key_0", key, 0.0, "-5 oct" },
                       ReadoutCase { "key_21", key, 21.0, "-5 oct" },
                       ReadoutCase { "key_22", key, 22.0, "-4 oct" },
                       ReadoutCase { "key_42", key, 42.0, "-4 oct" },
                       ReadoutCase { "key_43", key, 43.0, "-3 oct" },
                       ReadoutCase { "key_63", key, 63.0, "-3 oct" },
                       ReadoutCase { "key_64", key, 64.0, "-2 oct" },
                       ReadoutCase { "key_85", key, 85.0, "-2 oct" },
                       ReadoutCase { "key_86", key, 86.0, "-1 oct" },
                       ReadoutCase { "key_106", key, 106.0, "-1 oct" },
                       ReadoutCase { "key_107", key, 107.0, "0 oct" },
                       ReadoutCase { "key_127", key, 127.0, "0 oct" },
                       ReadoutCase { "key_negative", key, -1.0, "-5 oct" },
                       ReadoutCase { "no_segment_plain_number", -1, 60.7, "60" },
                       ReadoutCase { "unknown_segment_plain_number", 3, 12.0, "12" }),
    CaseNameFromWhat());

TEST (SoftwareLfoRateReadout, BpmBandsAreAsWideAsListed)
{
    // Band widths of the 17 divisions over 0..127, slowest first.
    const int widths[] = { 8, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7 };
    // In the same order as widths. Each entry names the division that fills the band at that
    // position.
    const char* names[] = { "4",   "2",    "1",    "3/4",  "1/2",  "3/8",  "1/3",  "1/4", "3/16",
                            "1/6", "1/8", "1/12", "1/16", "1/24", "1/32", "1/36", "1/64" };
    // value runs through 0..127 in order across the bands, so it ends at 128 only when the widths
    // add up to exactly 128 knob positions.
    int value = 0;
    for (int band = 0; band < 17; ++band)
        for (int n = 0; n < widths[band]; ++n, ++value)
            EXPECT_EQ (SoftwareLfoPanel::rateText (bpm, value), names[band]) << value;
    EXPECT_EQ (value, 128);
}

//==============================================================================
struct ParseCase
{
    const char* what;
    int segment;
    const char* text;
    double current;
    double expected;
};

class SoftwareLfoRateParser : public ::testing::TestWithParam<ParseCase>
{
};

// The current value is passed in because BPM parsing and unreadable text depend on it. The
// tolerance allows for the fractional band middles that key mode returns.
TEST_P (SoftwareLfoRateParser, InvertsTheReadout)
{
    const auto& c = GetParam();
    EXPECT_NEAR (SoftwareLfoPanel::rateFromText (c.segment, c.text, c.current), c.expected, 1.0e-9);
}

// Key text gives the middle of its octave band, (octave + 5.5) * 64 / 3, clamped to -5..0 and not
// rounded: "-3" gives 2.5 * 64 / 3, about 53.3. Hz text inverts the exponential curve, 127 * ln(hz
// / 0.02) / ln(1000): 1.93 Hz gives about 84.0. A BPM division equal to the current one keeps the
// current value. Any other division gives the midpoint of its band, rounded down: 1/4 spans
// 53..60, which gives 56. A bare number in BPM mode is the knob value itself. Text with no digit
// keeps the current value. All results clamp to 0..127.
INSTANTIATE_TEST_SUITE_P (
    Modes, SoftwareLfoRateParser,
    ::testing::Values (
        ParseCase { "key_minus_3_is_the_middle_of_its_band", key, "-3 oct", 0.0, 2.5 * 64.0 / 3.0 },
        ParseCase { "key_minus_5", key, "-5", 0.0, 0.5 * 64.0 / 3.0 },
        ParseCase { "key_below_minus_5", key, "-9 oct", 0.0, 0.5 * 64.0 / 3.0 },
        ParseCase { "key_0", key, "0 oct", 0.0, 5.5 * 64.0 / 3.0 },
        ParseCase { "key_above_0", key, "+2", 0.0, 5.5 * 64.0 / 3.0 },
        ParseCase { "key_fraction", key, "-4.5", 0.0, 1.0 * 64.0 / 3.0 },
        ParseCase { "normal_1_93_hz", normal, "1.93 Hz", 0.0, std::log (96.5) * 127.0 / std::log (1000.0) },
        ParseCase { "normal_lowest", normal, "0.02", 50.0, 0.0 },
        ParseCase { "normal_below_lowest", normal, "0.001 Hz", 50.0, 0.0 },
        ParseCase { "normal_highest", normal, "20.0 Hz", 0.0, 127.0 },
        ParseCase { "normal_above_highest", normal, "45", 0.0, 127.0 },
        ParseCase { "normal_negative", normal, "-3", 50.0, 0.0 },
        ParseCase { "bpm_unchanged_division_keeps_the_rate", bpm, "1/4", 60.0, 60.0 },
        ParseCase { "bpm_unchanged_division_at_band_start", bpm, "1/4", 53.0, 53.0 },
        ParseCase { "bpm_other_division_takes_its_band_middle", bpm, "1/4", 10.0, 56.0 },
        ParseCase { "bpm_slowest", bpm, "4", 100.0, 3.0 },
        ParseCase { "bpm_fastest", bpm, "1/64", 0.0, 124.0 },
        ParseCase { "bpm_division_with_blanks", bpm, " 3 / 16 ", 0.0, 64.0 },
        ParseCase { "bpm_plain_number_is_the_knob_value", bpm, "90", 0.0, 90.0 },
        ParseCase { "bpm_number_above_range", bpm, "300", 0.0, 127.0 },
        ParseCase { "bpm_number_below_range", bpm, "-4", 60.0, 0.0 },
        ParseCase { "no_segment_plain_number", -1, "42", 0.0, 42.0 },
        ParseCase { "no_digit_keeps_the_value", key, "fast", 77.0, 77.0 },
        ParseCase { "empty_keeps_the_value", normal, "", 77.0, 77.0 },
        ParseCase { "bpm_unknown_text_reads_its_number", bpm, "1/x", 77.0, 1.0 }, // "1" is left
        ParseCase { "huge_number", normal, "99999999999999999999999999", 0.0, 127.0 }),
    CaseNameFromWhat());

// Round trip over every knob position in all three modes: format, parse with the same value as
// current, snap, then format again.
TEST (SoftwareLfoRateParser, EveryReadoutReadsBackToTheSameReadout)
{
    for (const auto segment : { bpm, normal, key })
        for (int v = 0; v <= 127; ++v)
        {
            const auto text = SoftwareLfoPanel::rateText (segment, v);
            const auto back = SoftwareLfoPanel::rateFromText (segment, text, v);
            // The rate slider has an interval of 1, so a fractional parse result such as 53.3 ends
            // up as 53. The snap reproduces that before comparing.
            const auto snapped = std::floor (back + 0.5); // what the knob keeps
            EXPECT_EQ (SoftwareLfoPanel::rateText (segment, snapped), text) << segment << " " << v;
            // Because the current value is passed back, each BPM division is unchanged, and the
            // parser must return v exactly and not its band middle.
            if (segment == bpm)
                EXPECT_EQ (back, v) << "an unchanged division keeps the rate: " << v;
        }
}

//==============================================================================
class SoftwareLfoPanelTest : public LfoPanelFixture
{
protected:
    // Index 0 is the panel titled LFO 2 and index 1 is the one titled LFO 3. The 260 x 260 size is
    // the wide layout checked at the end of the file.
    std::unique_ptr<SoftwareLfoPanel> makePanel (int index)
    {
        auto panel = std::make_unique<SoftwareLfoPanel> (engine(), index, index == 0 ? "LFO 2" : "LFO 3");
        panel->setSize (260, 260);
        return panel;
    }
};

// Sets every field of the second LFO before the panel exists, so the constructor alone must load
// each control from the engine.
TEST_F (SoftwareLfoPanelTest, BuildsItsControlsAsTheEngineStands)
{
    engine().lfos[1].rate = 99;
    engine().lfos[1].rateMode = 2;
    engine().lfos[1].waveform = 4;
    engine().lfos[1].keySync = true;
    engine().lfos[1].phaseDeg = 90.0;
    engine().lfos[1].slew = 12;
    engine().setDepth (1, -64);
    engine().setTarget (1, 50);

    const auto panel = makePanel (1);
    EXPECT_EQ (panel->index, 1);
    EXPECT_EQ (panel->otherLfoName, "LFO 2");
    EXPECT_EQ (panel->titleLabel.getText(), "LFO 3");
    EXPECT_EQ (panel->titleLabel.findColour (juce::Label::textColourId), LookAndFeelMinilogue::silkscreenWhite);
    EXPECT_EQ (panel->titleLabel.getFont(), XdUI::titleFont());
    EXPECT_EQ (panel->keySyncToggle.findColour (juce::ToggleButton::textColourId),
               LookAndFeelMinilogue::silkscreenWhite);
    EXPECT_FALSE (panel->refreshing);

    // Rate 99 in key mode falls in the 86..106 band, so it reads "-1 oct". Depth -64 of 127 shows
    // as -50%.
    EXPECT_EQ (panel->rateKnob.slider.getValue(), 99.0);
    EXPECT_EQ (panel->rateKnob.valueText(), "-1 oct");
    EXPECT_EQ (panel->depthKnob.slider.getValue(), -64.0);
    EXPECT_EQ (panel->depthKnob.valueText(), "-50%");
    EXPECT_EQ (panel->rateModeSwitch.selected, 2);
    // Waveform 4 belongs to the noise switch (segment 1), so the main wave switch lights no
    // segment and reports -1.
    EXPECT_EQ (panel->waveSwitch.selected, -1);
    EXPECT_EQ (panel->noiseSwitch.selected, 1);
    EXPECT_TRUE (panel->keySyncToggle.getToggleState());
    EXPECT_EQ (panel->targetBox.getText(), "CUTOFF");
    // The phase readout carries a UTF-8 degree sign after the number.
    EXPECT_EQ (panel->phaseFader.valueText(), juce::String (juce::CharPointer_UTF8 ("90\xc2\xb0")));
    EXPECT_EQ (panel->slewFader.valueText(), "12");

    // Every control must be a visible direct child of the panel. A control that was never added
    // would fail here even if its value is right.
    for (auto* c : std::initializer_list<juce::Component*> { &panel->titleLabel, &panel->rateKnob, &panel->depthKnob,
                                                             &panel->rateModeSwitch, &panel->waveSwitch,
                                                             &panel->noiseSwitch, &panel->keySyncToggle,
                                                             &panel->targetBox, &panel->phaseFader, &panel->slewFader })
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_EQ (c->getParentComponent(), panel.get());
    }
}

// The rate knob has no double-click reset. INT (depth), phase and slew reset to 0. All four move
// in whole steps.
TEST_F (SoftwareLfoPanelTest, ControlsHaveTheirRangesAndGestures)
{
    const auto panel = makePanel (0);
    struct Case
    {
        const char* what;
        juce::Slider& slider;
        double min, max;
        bool returnEnabled;
        double returnValue;
    };
    for (const auto& c : { Case { "rate", panel->rateKnob.slider, 0, 127, false, 0 },
                           Case { "int", panel->depthKnob.slider, -127, 127, true, 0 },
                           Case { "phase", panel->phaseFader.slider, 0, 360, true, 0 },
                           Case { "slew", panel->slewFader.slider, 0, 127, true, 0 } })
    {
        EXPECT_EQ (c.slider.getMinimum(), c.min) << c.what;
        EXPECT_EQ (c.slider.getMaximum(), c.max) << c.what;
        EXPECT_EQ (c.slider.getInterval(), 1.0) << c.what;
        EXPECT_EQ (c.slider.isDoubleClickReturnEnabled(), c.returnEnabled) << c.what;
        if (c.returnEnabled)
            EXPECT_EQ (c.slider.getDoubleClickReturnValue(), c.returnValue) << c.what;
    }
    // The faders report on every drag step and not only on release. The drag test further down
    // relies on this.
    EXPECT_TRUE (panel->phaseFader.sendWhileDragging);
    EXPECT_TRUE (panel->slewFader.sendWhileDragging);
    EXPECT_EQ (panel->phaseFader.valueWidth, 46);
    EXPECT_EQ (panel->slewFader.valueWidth, 36);
    // Velocity-mode settings for the phase fader, whose 0..360 range is wider than the others.
    EXPECT_EQ (panel->phaseFader.slider.getVelocitySensitivity(), 0.25);
    EXPECT_EQ (panel->phaseFader.slider.getVelocityThreshold(), 1);
    EXPECT_EQ (panel->phaseFader.slider.getVelocityOffset(), 0.0);
    EXPECT_TRUE (panel->phaseFader.slider.getVelocityModeIsSwappable());
    // Only the rate knob has a text parser, which is rateFromText for the current mode. The depth
    // knob has none.
    EXPECT_TRUE (panel->rateKnob.textToValue != nullptr);
    EXPECT_TRUE (panel->depthKnob.textToValue == nullptr);
}

// An alt-click on a JUCE slider jumps to its double-click return value when that is enabled. The
// rate knob has it disabled, so the rate stays at 90, while the depth goes from 100 to 0.
TEST_F (SoftwareLfoPanelTest, AltClickOnRateDoesNothingAndOnIntCentresTheDepth)
{
    const auto panel = makePanel (0);
    panel->resized();
    engine().lfos[0].rate = 90;
    engine().setDepth (0, 100);
    panel->refreshFromModel();

    for (auto* knob : { &panel->rateKnob, &panel->depthKnob })
    {
        auto& s = knob->slider;
        // Both knobs get the same alt-click at the same spot, so the only difference between them
        // is their reset setting.
        s.mouseDown (mouseAt (s, 22.0f, 22.0f, juce::ModifierKeys::altModifier));
        s.mouseUp (mouseAt (s, 22.0f, 22.0f, juce::ModifierKeys::altModifier));
    }
    EXPECT_EQ (engine().lfos[0].rate, 90);
    EXPECT_EQ (engine().lfoDepths[0], 0);
    EXPECT_EQ (panel->depthKnob.valueText(), "0%");
}

//==============================================================================
// One user action on a panel and what it must leave in the engine and the host parameter.
struct EditCase
{
    const char* what;
    int index;
    // Performs the user action on the panel built for index.
    std::function<void (SoftwareLfoPanel&)> act;
    // Reads back the engine field the action should have set, as an int so one table can hold
    // booleans, phases and targets.
    std::function<int (SoftwareLfoEngine&)> read;
    int expected;
    // Value the host parameter must also hold after tickHost.
    const char* hostId; // nullptr: no host parameter
};

class SoftwareLfoPanelEdits : public SoftwareLfoPanelTest, public ::testing::WithParamInterface<EditCase>
{
};

// The engine must change as soon as the action runs. The host parameter is checked only after
// tickHost, as it catches up on a host tick.
TEST_P (SoftwareLfoPanelEdits, ReachTheEngineAndTheHost)
{
    const auto& c = GetParam();
    const auto panel = makePanel (c.index);
    panel->resized();
    c.act (*panel);

    EXPECT_EQ (c.read (engine()), c.expected);
    if (c.hostId != nullptr)
    {
        tickHost();
        EXPECT_EQ (param (c.hostId).get(), c.expected);
    }
}

using Panel = SoftwareLfoPanel;
using Engine = SoftwareLfoEngine;

// The cases show how controls map to engine values. Rate-mode segment 0 stores mode 1, segment 1
// stores mode 0 and segment 2 stores mode 2. Wave segments store waveforms 0..2, and noise
// segments 0 and 1 store 3 and 4. Each target combo id stores id - 2 (31 gives 29, 38 gives 36)
// and id 1 stores -1. Targets have no host parameter, so they are checked only in the engine.
INSTANTIATE_TEST_SUITE_P (
    Controls, SoftwareLfoPanelEdits,
    ::testing::Values (
        EditCase { "lfo2_rate", 0, [] (Panel& p) { p.rateKnob.slider.setValue (90.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfos[0].rate; }, 90, "lfo2Rate" },
        EditCase { "lfo3_rate", 1, [] (Panel& p) { p.rateKnob.slider.setValue (3.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfos[1].rate; }, 3, "lfo3Rate" },
        EditCase { "lfo2_int", 0, [] (Panel& p) { p.depthKnob.slider.setValue (-100.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfoDepths[0]; }, -100, "lfo2Int" },
        EditCase { "lfo3_int", 1, [] (Panel& p) { p.depthKnob.slider.setValue (127.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfoDepths[1]; }, 127, "lfo3Int" },
        EditCase { "lfo2_mode_key", 0, [] (Panel& p) { clickSegment (p.rateModeSwitch, 2); },
                   [] (Engine& e) { return e.lfos[0].rateMode; }, 2, "lfo2Mode" },
        EditCase { "lfo2_mode_bpm", 0, [] (Panel& p) { clickSegment (p.rateModeSwitch, 0); },
                   [] (Engine& e) { return e.lfos[0].rateMode; }, 1, "lfo2Mode" },
        EditCase { "lfo3_mode_normal", 1,
                   [] (Panel& p) {
                       // LFO 3 starts in mode 0, which is what segment 1 stores. Going to key
                       // first makes sure the final click really writes mode 0.
                       clickSegment (p.rateModeSwitch, 2);
                       clickSegment (p.rateModeSwitch, 1);
                   },
                   [] (Engine& e) { return e.lfos[1].rateMode; }, 0, "lfo3Mode" },
        EditCase { "lfo2_wave_sqr", 0, [] (Panel& p) { clickSegment (p.waveSwitch, 2); },
                   [] (Engine& e) { return e.lfos[0].waveform; }, 2, "lfo2Wave" },
        EditCase { "lfo3_wave_noise", 1, [] (Panel& p) { clickSegment (p.noiseSwitch, 1); },
                   [] (Engine& e) { return e.lfos[1].waveform; }, 4, "lfo3Wave" },
        EditCase { "lfo3_wave_sample_and_hold", 1, [] (Panel& p) { clickSegment (p.noiseSwitch, 0); },
                   [] (Engine& e) { return e.lfos[1].waveform; }, 3, "lfo3Wave" },
        EditCase { "lfo2_key_sync", 0,
                   [] (Panel& p) { p.keySyncToggle.setToggleState (true, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfos[0].keySync ? 1 : 0; }, 1, "lfo2Key" },
        EditCase { "lfo3_phase", 1, [] (Panel& p) { dragThrough (p.phaseFader, { 200.0 }); },
                   [] (Engine& e) { return (int) e.lfos[1].phaseDeg; }, 200, "lfo3Phase" },
        EditCase { "lfo2_slew", 0, [] (Panel& p) { dragThrough (p.slewFader, { 77.0 }); },
                   [] (Engine& e) { return e.lfos[0].slew; }, 77, "lfo2Slew" },
        EditCase { "lfo2_target_other_lfo_rate", 0,
                   [] (Panel& p) { p.targetBox.setSelectedId (31, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfoTargets[0]; }, 29, nullptr },
        EditCase { "lfo3_target_multi_shift", 1,
                   [] (Panel& p) { p.targetBox.setSelectedId (38, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.lfoTargets[1]; }, 36, nullptr },
        EditCase { "lfo3_target_off", 1,
                   [] (Panel& p) {
                       // Id 52 first stores target 50, so going back to id 1 must actively clear
                       // the target to -1.
                       p.targetBox.setSelectedId (52, juce::sendNotificationSync);
                       p.targetBox.setSelectedId (1, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.lfoTargets[1]; }, -1, nullptr },
        EditCase { "no_selection_changes_nothing", 0,
                   [] (Panel& p) {
                       // Id 0 means the combo has no selection. The target of 50 set by the first
                       // call must stay.
                       p.targetBox.setSelectedId (52, juce::sendNotificationSync);
                       p.targetBox.setSelectedId (0, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.lfoTargets[0]; }, 50, nullptr }),
    CaseNameFromWhat());

// The wave and noise switches act as one selector: choosing a segment on one sets the other to -1,
// and the engine gets the matching waveform.
TEST_F (SoftwareLfoPanelTest, WaveSwitchesLightOneWaveformBetweenThem)
{
    const auto panel = makePanel (0);
    panel->resized();

    clickSegment (panel->noiseSwitch, 0);
    EXPECT_EQ (panel->noiseSwitch.selected, 0);
    EXPECT_EQ (panel->waveSwitch.selected, -1);
    EXPECT_EQ (engine().lfos[0].waveform, 3);

    clickSegment (panel->waveSwitch, 1);
    EXPECT_EQ (panel->waveSwitch.selected, 1);
    EXPECT_EQ (panel->noiseSwitch.selected, -1);
    EXPECT_EQ (engine().lfos[0].waveform, 1);
}

// Mode 1 with rate 60 reads "1/4" (band 53..60). After switching to key the same 60 reads "-3 oct"
// (43..63), so only the readout changes.
TEST_F (SoftwareLfoPanelTest, RateModeChangesTheReadoutButNotTheRate)
{
    engine().lfos[0].rateMode = 1;
    engine().lfos[0].rate = 60;
    const auto panel = makePanel (0);
    panel->resized();
    EXPECT_EQ (panel->rateKnob.valueText(), "1/4");

    clickSegment (panel->rateModeSwitch, 2);
    EXPECT_EQ (panel->rateKnob.valueText(), "-3 oct");
    EXPECT_EQ (panel->rateKnob.slider.getValue(), 60.0);
    EXPECT_EQ (engine().lfos[0].rate, 60);
    EXPECT_EQ (engine().lfos[0].rateMode, 2);
}

// Wraps each fader's existing onChange so the engine can be read right after every write.
TEST_F (SoftwareLfoPanelTest, PhaseAndSlewWriteTheEngineOnEveryStepOfADrag)
{
    const auto panel = makePanel (1);
    std::vector<double> phases;
    std::vector<int> slews;
    // The original handler is copied before it is replaced. The wrapper calls it first so the
    // engine field is already updated when recorded.
    const auto phaseWrite = panel->phaseFader.onChange;
    panel->phaseFader.onChange = [&] {
        phaseWrite();
        phases.push_back (engine().lfos[1].phaseDeg);
    };
    const auto slewWrite = panel->slewFader.onChange;
    panel->slewFader.onChange = [&] {
        slewWrite();
        slews.push_back (engine().lfos[1].slew);
    };

    dragThrough (panel->phaseFader, { 10.0, 45.0, 359.0 });
    dragThrough (panel->slewFader, { 1.0, 2.0 });

    // Each fader reports once more on release with the last value. That gives four phase entries
    // for three steps and three slew entries for two.
    EXPECT_EQ (phases, (std::vector<double> { 10.0, 45.0, 359.0, 359.0 })); // the release sends once more
    EXPECT_EQ (slews, (std::vector<int> { 1, 2, 2 }));
}

TEST_F (SoftwareLfoPanelTest, TypedRateGoesThroughTheParserToTheEngine)
{
    engine().lfos[0].rateMode = 2;
    const auto panel = makePanel (0);
    // Copies what the value dialog's Set does: parse the text, clamp it to the slider range, then
    // set the value with a synchronous notification.
    const auto typed = [&] (const juce::String& text) {
        // What the value dialog's Set does with the text.
        auto& s = panel->rateKnob.slider;
        s.setValue (juce::jlimit (s.getMinimum(), s.getMaximum(), panel->rateKnob.textToValue (text)),
                    juce::sendNotificationSync);
    };

    // In key mode the edit text is the readout itself. Value 20 is in the -5 band (0..21).
    EXPECT_EQ (panel->rateKnob.valueToEditText (20.0), "-5 oct");
    typed ("-3");
    // "-3" parses to the band middle of about 53.3, and the slider's whole-number interval keeps
    // 53.
    EXPECT_EQ (engine().lfos[0].rate, 53);
    EXPECT_EQ (panel->rateKnob.valueText(), "-3 oct");

    clickSegment (panel->rateModeSwitch, 1);
    // Switching the mode with the rate still at 53 changes how the next text is read: 1.93 Hz
    // inverts to about 84.0, and the slider stores 84.
    typed ("1.93");
    EXPECT_EQ (engine().lfos[0].rate, 84);

    clickSegment (panel->rateModeSwitch, 0);
    typed ("1/64");
    EXPECT_EQ (engine().lfos[0].rate, 124);
    // The edit text for 124 is "1/64", the division already current, so the parser returns 124 and
    // not the band middle. Here both are 124.
    typed (panel->rateKnob.valueToEditText (124.0)); // confirmed unchanged
    EXPECT_EQ (engine().lfos[0].rate, 124);
}

// Uses the real modal value dialog that a double-click on the rate knob opens, so it needs a
// display.
TEST_F (SoftwareLfoPanelTest, RateDialogOpensOnTheReadoutAndAnUnchangedDivisionKeepsTheRate)
{
    if (! UiTestSupport::hasDisplay())
        GTEST_SKIP() << "the value dialog needs a display";
    engine().lfos[0].rateMode = 1;
    engine().lfos[0].rate = 58;
    const auto panel = makePanel (0);
    panel->resized();
    int calls = 0;
    const auto write = panel->rateKnob.onChange;
    // Counts calls through the knob's onChange, to see whether confirming the dialog wrote the
    // engine.
    panel->rateKnob.onChange = [&] {
        ++calls;
        write();
    };
    // Double-clicks to open the dialog, replaces its "value" text unless text is empty, confirms
    // with result 1, then delivers posted messages so the asynchronous result runs before the
    // checks.
    const auto confirm = [&] (const juce::String& text) {
        panel->rateKnob.mouseDoubleClick (mouseAt (panel->rateKnob, 26.0f, 64.0f, 0, 2));
        auto* dialog = panel->rateKnob.valueDialog.get();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "RATE VALUE");
        if (text.isNotEmpty())
            dialog->getTextEditor ("value")->setText (text);
        dialog->exitModalState (1);
        UiTestSupport::deliverPostedMessages();
    };

    // Rate 58 reads "1/4". Its band middle would be 56, but the parser keeps the current value, so
    // the rate stays 58 and no change fires.
    confirm ({}); // the dialog's own text, "1/4"
    EXPECT_EQ (engine().lfos[0].rate, 58);
    EXPECT_EQ (calls, 0);

    // 1/8 covers 76..82, so a new division gives its middle, 79, and onChange fires once.
    confirm ("1/8");
    EXPECT_EQ (engine().lfos[0].rate, 79);
    EXPECT_EQ (panel->rateKnob.valueText(), "1/8");
    EXPECT_EQ (calls, 1);
}

TEST_F (SoftwareLfoPanelTest, DepthOnAJoystickRouteSendsTheRangeToTheSynthesizer)
{
    // The menu offers no joystick target, but a restored setup can hold one: the panel's depth still drives its range.
    engine().setTarget (0, 3);
    const auto panel = makePanel (0);
    // A target the menu does not list leaves the combo text empty and does not stop the depth
    // writes.
    EXPECT_EQ (panel->targetBox.getText(), "");
    // Clears messages sent while the target was set and the panel was built, so only the messages
    // from the depth change are counted.
    sent().clear();

    panel->depthKnob.slider.setValue (-127.0, juce::sendNotificationSync);
    // v = 100 + 100 = 200: CC 63 = 0, then NRPN 35 with 200 >> 3.
    ASSERT_EQ (sent().size(), 4u);
    EXPECT_EQ (sent()[0].getControllerNumber(), 63);
    EXPECT_EQ (sent()[0].getControllerValue(), 0);
    EXPECT_EQ (sent()[2].getControllerValue(), 35);
    EXPECT_EQ (sent()[3].getControllerValue(), 25);
}

//==============================================================================
struct RefreshCase
{
    const char* what;
    std::function<void (SoftwareLfoEngine&)> set;
    int modeSegment, waveSegment, noiseSegment;
    const char* rateText;
    const char* targetText;
};

class SoftwareLfoPanelRefresh : public SoftwareLfoPanelTest, public ::testing::WithParamInterface<RefreshCase>
{
};

// The refresh must not write the engine, send MIDI, call the knob handlers, or leave the
// refreshing flag set. All controls must still show the engine.
TEST_P (SoftwareLfoPanelRefresh, ShowsTheEngineWithoutChangingIt)
{
    const auto& c = GetParam();
    const auto panel = makePanel (0);
    panel->setSize (260, 260);
    panel->resized();
    // Lights wave segment 1 first so the unknown-waveform case can show that the refresh leaves
    // this switch as it was.
    clickSegment (panel->waveSwitch, 1); // what an unknown waveform must leave alone
    int handlerCalls = 0;
    // Each wrapper keeps its own copy of the original handler and counts the calls, so any
    // notification that the refresh sets off is seen.
    for (auto* f : { &panel->rateKnob.onChange, &panel->depthKnob.onChange })
        *f = [&handlerCalls, original = *f] { ++handlerCalls; original(); };

    c.set (engine());
    sent().clear();
    // Snapshot taken after the engine is set and the log cleared. Any later difference or message
    // can only come from the refresh.
    const auto before = engine().captureSnapshot();

    panel->refreshFromModel();
    UiTestSupport::deliverPostedMessages(); // any notification the refresh queued would arrive now
    tickHost();

    EXPECT_TRUE (engine().captureSnapshot() == before);
    EXPECT_TRUE (sent().empty());
    EXPECT_EQ (handlerCalls, 0);
    EXPECT_FALSE (panel->refreshing);
    EXPECT_EQ (panel->rateModeSwitch.selected, c.modeSegment);
    EXPECT_EQ (panel->waveSwitch.selected, c.waveSegment);
    EXPECT_EQ (panel->noiseSwitch.selected, c.noiseSegment);
    EXPECT_EQ (panel->rateKnob.valueText(), c.rateText);
    EXPECT_EQ (panel->targetBox.getText(), c.targetText);
    // The engine may hold rates outside 0..127 (300 in one case). The knob shows the value clamped
    // to its range while the engine keeps the raw one.
    EXPECT_EQ (panel->rateKnob.slider.getValue(), (double) juce::jlimit (0, 127, before.lfo2.rate));
    EXPECT_EQ (panel->depthKnob.slider.getValue(), (double) before.lfo2.depth);
    EXPECT_EQ (panel->keySyncToggle.getToggleState(), before.lfo2.keySync);
    EXPECT_EQ (panel->phaseFader.slider.getValue(), before.lfo2.phaseDeg);
    EXPECT_EQ (panel->slewFader.slider.getValue(), (double) before.lfo2.slew);
}

// The expected segments follow the mapping of the edit cases. Defaults are mode segment 1
// (normal), wave segment 1, 0.65 Hz and target OFF.
INSTANTIATE_TEST_SUITE_P (
    States, SoftwareLfoPanelRefresh,
    ::testing::Values (
        RefreshCase { "defaults", [] (Engine&) {}, 1, 1, -1, "0.65 Hz", "OFF" },
        RefreshCase { "bpm_saw_cutoff",
                      [] (Engine& e) {
                          e.lfos[0].rateMode = 1;
                          e.lfos[0].rate = 60;
                          e.lfos[0].waveform = 0;
                          e.lfos[0].keySync = true;
                          e.lfos[0].phaseDeg = 180.0;
                          e.lfos[0].slew = 5;
                          e.setDepth (0, -30);
                          e.setTarget (0, 50);
                      },
                      0, 0, -1, "1/4", "CUTOFF" },
        RefreshCase { "key_noise_other_lfo",
                      [] (Engine& e) {
                          // Waveform 4 is noise, and target 29 shows as "LFO 3 RATE" on the panel
                          // of the LFO titled LFO 2.
                          e.lfos[0].rateMode = 2;
                          e.lfos[0].rate = 0;
                          e.lfos[0].waveform = 4;
                          e.setTarget (0, 29);
                      },
                      2, -1, 1, "-5 oct", "LFO 3 RATE" },
        RefreshCase { "sample_and_hold_joystick_target",
                      [] (Engine& e) {
                          e.lfos[0].waveform = 3;
                          e.setTarget (0, 12); // sends its assign: cleared before the refresh
                      },
                      1, -1, 0, "0.65 Hz", "" },
        RefreshCase { "unknown_waveform_and_mode",
                      [] (Engine& e) {
                          // Unknown values: waveform 9 lights no segment, so the wave switch keeps
                          // the 1 set earlier. Mode 7 is shown as the key segment, and rate 300
                          // clamps to 127, which reads "0 oct".
                          e.lfos[0].waveform = 9;
                          e.lfos[0].rateMode = 7;
                          e.lfos[0].rate = 300;
                      },
                      2, 1, -1, "0 oct", "OFF" }),
    CaseNameFromWhat());

//==============================================================================
struct HostMoveCase
{
    const char* what;
    const char* hostId;
    int value;
    int index;
    std::function<juce::String (SoftwareLfoPanel&)> shown;
    juce::String expected;
};

class SoftwareLfoPanelHostMoves : public SoftwareLfoPanelTest, public ::testing::WithParamInterface<HostMoveCase>
{
};

// A host parameter change reaches the panel only through onLfoParamFromHost, which the test wires
// up to refreshFromModel.
TEST_P (SoftwareLfoPanelHostMoves, ShowOnThePanel)
{
    const auto& c = GetParam();
    const auto panel = makePanel (c.index);
    panel->resized();
    // As the front panel wires it.
    processor().hostParams.onLfoParamFromHost = [&] { panel->refreshFromModel(); };

    // The callback is cleared after the tick, so it cannot point at the panel after the panel is
    // destroyed at the end of the test.
    hostSets (c.hostId, c.value);
    tickHost();
    processor().hostParams.onLfoParamFromHost = nullptr;

    EXPECT_EQ (c.shown (*panel), c.expected);
}

// Shows the three switch selections as one string, rate mode then wave then noise, so a single
// comparison checks all of them.
juce::String segmentsShown (SoftwareLfoPanel& p)
{
    return juce::String (p.rateModeSwitch.selected) + " " + juce::String (p.waveSwitch.selected) + " "
         + juce::String (p.noiseSwitch.selected);
}

// Each case moves one host parameter on the panel with the matching index. Wave 4 lights noise
// segment 1 and clears the wave switch. Mode 1 on LFO 3 lights BPM segment 0 and leaves its wave
// segment at 0.
INSTANTIATE_TEST_SUITE_P (
    Parameters, SoftwareLfoPanelHostMoves,
    ::testing::Values (
        HostMoveCase { "lfo2_rate", "lfo2Rate", 84, 0, [] (Panel& p) { return p.rateKnob.valueText(); }, "1.93 Hz" },
        HostMoveCase { "lfo3_int", "lfo3Int", -127, 1, [] (Panel& p) { return p.depthKnob.valueText(); }, "-100%" },
        HostMoveCase { "lfo2_wave", "lfo2Wave", 4, 0, segmentsShown, "1 -1 1" },
        HostMoveCase { "lfo3_mode", "lfo3Mode", 1, 1, segmentsShown, "0 0 -1" },
        HostMoveCase { "lfo2_phase", "lfo2Phase", 270, 0, [] (Panel& p) { return p.phaseFader.valueText(); },
                       juce::CharPointer_UTF8 ("270\xc2\xb0") },
        HostMoveCase { "lfo3_slew", "lfo3Slew", 99, 1, [] (Panel& p) { return p.slewFader.valueText(); }, "99" },
        HostMoveCase { "lfo2_key_sync", "lfo2Key", 1, 0,
                       [] (Panel& p) { return juce::String ((int) p.keySyncToggle.getToggleState()); }, "1" }),
    CaseNameFromWhat());

//==============================================================================
TEST_F (SoftwareLfoPanelTest, LayoutStacksTheRowsFromTheTop)
{
    // Each control's bounds in the 260 x 260 layout and in the 90 x 100 one.
    struct Case
    {
        const char* what;
        juce::Component& c;
        juce::Rectangle<int> wide, short_;
    };
    const auto panel = makePanel (0);
    auto& p = *panel;
    const Case cases[] = {
        { "title", p.titleLabel, { 0, 0, 260, 16 }, { 0, 0, 90, 16 } },
        { "rate", p.rateKnob, { 0, 19, 52, 72 }, { 0, 19, 52, 72 } },
        { "int", p.depthKnob, { 58, 19, 52, 72 }, { 58, 19, 32, 72 } },
        { "mode", p.rateModeSwitch, { 0, 96, 260, 18 }, { 0, 96, 90, 4 } },
        { "wave", p.waveSwitch, { 0, 118, 260, 18 }, { 0, 100, 90, 0 } },
        { "noise", p.noiseSwitch, { 0, 140, 260, 18 }, { 0, 100, 90, 0 } },
        { "key_sync", p.keySyncToggle, { 0, 164, 100, 22 }, { 0, 100, 90, 0 } },
        { "target", p.targetBox, { 108, 164, 152, 22 }, { 90, 100, 0, 0 } },
        { "phase", p.phaseFader, { 0, 194, 260, 26 }, { 0, 100, 90, 0 } },
        { "slew", p.slewFader, { 0, 226, 260, 26 }, { 0, 100, 90, 0 } },
    };
    // Rows stack down from the title: knobs at y 19, then the three switch rows, then key sync
    // beside the target box, then the two faders.
    p.setSize (260, 260);
    p.resized();
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.wide) << c.what;

    // At 90 x 100 the knob row keeps its height and the INT knob gets only the 32 pixels left.
    // Everything below is squeezed into the 4 pixels that remain, so later rows end up with zero
    // height at y 100, and the target box gets zero width.
    p.setSize (90, 100);
    p.resized();
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.short_) << c.what;
}
} // namespace
