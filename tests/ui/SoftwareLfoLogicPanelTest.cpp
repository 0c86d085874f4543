// The logic and crossfader panel on a processor's LFO engine: readouts, target boxes, what each control writes into
// the engine and the host parameters, host moves shown on the panel, refreshes without side effects, and the layout.
#include "support/CaseNameFromWhat.h"
#include "ui/LfoPanelFixture.h"
#include "ui/SoftwareLfoLogicPanel.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/UiTestSupport.h"
#include "ui/XdUI.h"

#include <gtest/gtest.h>

#include <memory>

using UiTestSupport::mouseAt;

namespace
{
// A control value and the text expected for it.
struct TextCase
{
    const char* what;
    double value;
    const char* text;
};

class SoftwareLfoMixReadout : public ::testing::TestWithParam<TextCase>
{
};

// Values 0 to 62 name LFO 2 and 65 to 127 name LFO 3, with 63 and 64 both reading 50/50; the
// percent falls toward the middle, so 0 and 127 read 100% and 62 and 65 read 2%.
TEST_P (SoftwareLfoMixReadout, SaysHowMuchOfTheNearerLfoIsHeard)
{
    EXPECT_EQ (SoftwareLfoLogicPanel::mixText (GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Values, SoftwareLfoMixReadout,
                          ::testing::Values (TextCase { "mix_0", 0.0, "100% LFO 2" },
                                             TextCase { "mix_1", 1.0, "98% LFO 2" },
                                             TextCase { "mix_32", 32.0, "50% LFO 2" },
                                             TextCase { "mix_62", 62.0, "2% LFO 2" },
                                             TextCase { "mix_63", 63.0, "50/50" },
                                             TextCase { "mix_64", 64.0, "50/50" },
                                             TextCase { "mix_65", 65.0, "2% LFO 3" },
                                             TextCase { "mix_95", 95.0, "50% LFO 3" },
                                             TextCase { "mix_126", 126.0, "98% LFO 3" },
                                             TextCase { "mix_127", 127.0, "100% LFO 3" }),
                          CaseNameFromWhat());

class SoftwareLfoSignedPercent : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (SoftwareLfoSignedPercent, ReadsTheDepthAsPercentOfFull)
{
    // signedPct reads a depth of −127 to 127 as a rounded percent of 127: 0.64 is 0.504% and
    // rounds to +1%, 0.6 is 0.47% and rounds to a plain 0% with no sign, −64 is −50.4% and reads
    // −50%.
    EXPECT_EQ (signedPct (GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Values, SoftwareLfoSignedPercent,
                          ::testing::Values (TextCase { "full_up", 127.0, "+100%" },
                                             TextCase { "full_down", -127.0, "-100%" },
                                             TextCase { "zero", 0.0, "0%" },
                                             TextCase { "half_down", -64.0, "-50%" },
                                             TextCase { "rounds_up_to_plus_1", 1.0, "+1%" },
                                             TextCase { "rounds_to_zero_without_sign", 0.6, "0%" },
                                             TextCase { "minus_rounds_to_zero", -0.6, "0%" },
                                             TextCase { "just_over_half_a_percent", 0.64, "+1%" }),
                          CaseNameFromWhat());

//==============================================================================
class SoftwareLfoLogicPanelTest : public LfoPanelFixture
{
protected:
    std::unique_ptr<SoftwareLfoLogicPanel> makePanel()
    {
        // Each panel is built on the fixture engine as it stands at that moment, so tests set the
        // engine first.
        auto panel = std::make_unique<SoftwareLfoLogicPanel> (engine());
        // 240 by 300 is the wide layout checked by the layout test.
        panel->setSize (240, 300);
        panel->resized();
        return panel;
    }
};

TEST_F (SoftwareLfoLogicPanelTest, BuildsItsControlsAsTheEngineStands)
{
    // The engine is set before the panel is built, so the controls must take these values when
    // constructed.
    engine().setLogicFunction (2);
    engine().setLogicDepth (64);
    engine().setLogicTarget (34);
    engine().setXfadeDepth (-127);
    engine().setXfadeTarget (50);
    engine().setXfadeMix (0);

    const auto panel = makePanel();
    auto& p = *panel;
    EXPECT_EQ (p.functionSwitch.selected, 2);
    // Depth 64 reads +50%, since 64 of 127 is 50.4%.
    EXPECT_EQ (p.logicDepthKnob.valueText(), "+50%");
    // Target 34 shows as XFADER INT and target 50 as CUTOFF.
    EXPECT_EQ (p.logicTargetBox.getText(), "XFADER INT");
    EXPECT_EQ (p.xfadeDepthKnob.valueText(), "-100%");
    EXPECT_EQ (p.xfadeTargetBox.getText(), "CUTOFF");
    EXPECT_EQ (p.mixFader.valueText(), "100% LFO 2");
    // Construction leaves refreshing false.
    EXPECT_FALSE (p.refreshing);

    struct LabelCase
    {
        juce::Label& label;
        const char* text;
        juce::Font font;
    };
    for (const auto& c : { LabelCase { p.titleLabel, "LOGIC", XdUI::titleFont() },
                           LabelCase { p.logicHint, "Logic Function -> Target", XdUI::tinyFont() },
                           LabelCase { p.logicCaption, "LOGIC", XdUI::tinyFont() },
                           LabelCase { p.xfadeHint, "Crossfader -> Target", XdUI::tinyFont() },
                           LabelCase { p.xfadeCaption, "XFADER", XdUI::tinyFont() } })
    {
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getFont(), c.font) << c.text;
        EXPECT_EQ (c.label.findColour (juce::Label::textColourId), LookAndFeelMinilogue::silkscreenWhite) << c.text;
        EXPECT_TRUE (c.label.isVisible()) << c.text;
    }

    // Both depth knobs span −127 to 127 and return to 0 on double-click.
    for (auto* knob : { &p.logicDepthKnob, &p.xfadeDepthKnob })
    {
        EXPECT_EQ (knob->slider.getMinimum(), -127.0);
        EXPECT_EQ (knob->slider.getMaximum(), 127.0);
        EXPECT_EQ (knob->slider.getDoubleClickReturnValue(), 0.0);
        EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled());
    }
    // The mix fader spans 0 to 127 and returns to 64, a 50/50 reading, on double-click.
    EXPECT_EQ (p.mixFader.slider.getMinimum(), 0.0);
    EXPECT_EQ (p.mixFader.slider.getMaximum(), 127.0);
    EXPECT_EQ (p.mixFader.slider.getDoubleClickReturnValue(), 64.0);
    EXPECT_TRUE (p.mixFader.sendWhileDragging);
    EXPECT_EQ (p.mixFader.valueWidth, 74);
}

TEST_F (SoftwareLfoLogicPanelTest, TargetBoxesOfferWhatEachCombinerMayDrive)
{
    const auto panel = makePanel();
    // True when any item in the box has exactly this text.
    const auto offered = [] (juce::ComboBox& box, const char* text) {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return true;
        return false;
    };
    // Neither box offers the crossfader itself, LFO rates, or item texts with a blank name before
    // the suffix.
    const char* neverOffered[] = { "CROSSFADER", "LFO 2 RATE", "LFO 3 RATE", " RATE", " INT", " PHASE", " SLEW" };
    for (const auto* text : neverOffered)
    {
        EXPECT_FALSE (offered (panel->logicTargetBox, text)) << text;
        EXPECT_FALSE (offered (panel->xfadeTargetBox, text)) << text;
    }
    // Each combiner's box offers the other combiner's depth but not its own.
    EXPECT_TRUE (offered (panel->logicTargetBox, "XFADER INT"));
    EXPECT_FALSE (offered (panel->logicTargetBox, "LOGIC INT"));
    EXPECT_TRUE (offered (panel->xfadeTargetBox, "LOGIC INT"));
    EXPECT_FALSE (offered (panel->xfadeTargetBox, "XFADER INT"));
    EXPECT_TRUE (offered (panel->logicTargetBox, "CUTOFF"));
    EXPECT_EQ (panel->logicTargetBox.getNumItems(), 33); // OFF, 31 synthesizer targets, one combiner
    EXPECT_EQ (panel->xfadeTargetBox.getNumItems(), 33);
}

//==============================================================================
struct EditCase
{
    // One panel action, how to read its effect off the engine, the value expected, and the host
    // parameter that must follow.
    const char* what;
    std::function<void (SoftwareLfoLogicPanel&)> act;
    std::function<int (SoftwareLfoEngine&)> read;
    int expected;
    const char* hostId; // nullptr: no host parameter
};

class SoftwareLfoLogicPanelEdits : public SoftwareLfoLogicPanelTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (SoftwareLfoLogicPanelEdits, ReachTheEngineAndTheHost)
{
    const auto& c = GetParam();
    const auto panel = makePanel();
    c.act (*panel);

    EXPECT_EQ (c.read (engine()), c.expected);
    if (c.hostId != nullptr)
    {
        // Host parameters are read only after tickHost has run.
        tickHost();
        EXPECT_EQ (param (c.hostId).get(), c.expected);
    }
}

using Panel = SoftwareLfoLogicPanel;
using Engine = SoftwareLfoEngine;

// Target box item ids run two above engine targets: id 36 gives target 34, 35 gives 33, 48 gives
// 46 and 38 gives 36; id 1 is OFF and sets −1, and id 0, no selection, leaves the previous target;
// target edits have no host parameter.
INSTANTIATE_TEST_SUITE_P (
    Controls, SoftwareLfoLogicPanelEdits,
    ::testing::Values (
        EditCase { "function_or", [] (Panel& p) { clickSegment (p.functionSwitch, 1); },
                   [] (Engine& e) { return e.logicFunction; }, 1, "logicFn" },
        EditCase { "function_xor", [] (Panel& p) { clickSegment (p.functionSwitch, 2); },
                   [] (Engine& e) { return e.logicFunction; }, 2, "logicFn" },
        EditCase { "function_and",
                   [] (Panel& p) {
                       // Selecting 2 first makes the switch to 0 a real change from the default
                       // function 1.
                       clickSegment (p.functionSwitch, 2);
                       clickSegment (p.functionSwitch, 0);
                   },
                   [] (Engine& e) { return e.logicFunction; }, 0, "logicFn" },
        EditCase { "logic_depth", [] (Panel& p) { p.logicDepthKnob.slider.setValue (-90.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.logicDepth; }, -90, "logicInt" },
        EditCase { "xfade_depth", [] (Panel& p) { p.xfadeDepthKnob.slider.setValue (45.0, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.xfadeDepth; }, 45, "xfadeInt" },
        EditCase { "mix", [] (Panel& p) { dragThrough (p.mixFader, { 100.0 }); },
                   [] (Engine& e) { return e.xfadeMix; }, 100, "xfadeMix" },
        EditCase { "logic_target_xfader_int",
                   [] (Panel& p) { p.logicTargetBox.setSelectedId (36, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.logicTarget; }, 34, nullptr },
        EditCase { "xfade_target_logic_int",
                   [] (Panel& p) { p.xfadeTargetBox.setSelectedId (35, juce::sendNotificationSync); },
                   [] (Engine& e) { return e.xfadeTarget; }, 33, nullptr },
        EditCase { "logic_target_off",
                   [] (Panel& p) {
                       // Choosing a target first means OFF must actually clear it to −1.
                       p.logicTargetBox.setSelectedId (52, juce::sendNotificationSync);
                       p.logicTargetBox.setSelectedId (1, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.logicTarget; }, -1, nullptr },
        EditCase { "xfade_target_off",
                   [] (Panel& p) {
                       p.xfadeTargetBox.setSelectedId (40, juce::sendNotificationSync);
                       p.xfadeTargetBox.setSelectedId (1, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.xfadeTarget; }, -1, nullptr },
        EditCase { "logic_no_selection_changes_nothing",
                   [] (Panel& p) {
                       // Id 0 deselects the box; the engine keeps target 46 from id 48.
                       p.logicTargetBox.setSelectedId (48, juce::sendNotificationSync);
                       p.logicTargetBox.setSelectedId (0, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.logicTarget; }, 46, nullptr },
        EditCase { "xfade_no_selection_changes_nothing",
                   [] (Panel& p) {
                       p.xfadeTargetBox.setSelectedId (38, juce::sendNotificationSync);
                       p.xfadeTargetBox.setSelectedId (0, juce::sendNotificationSync);
                   },
                   [] (Engine& e) { return e.xfadeTarget; }, 36, nullptr }),
    CaseNameFromWhat());

TEST_F (SoftwareLfoLogicPanelTest, AltClickOnMixCentresItAndWritesTheCentreToTheEngine)
{
    // The mix starts off-centre at 10 so a centring can be seen.
    engine().setXfadeMix (10);
    const auto panel = makePanel();
    std::vector<int> writes;
    // The original handler is kept and wrapped, so each write the fader makes is recorded with the
    // engine value right after it.
    const auto write = panel->mixFader.onChange;
    panel->mixFader.onChange = [&] {
        write();
        writes.push_back (engine().xfadeMix);
    };

    auto& s = panel->mixFader.slider;
    // A JUCE slider with double-click return enabled resets to that value on an alt-click, here
    // 64.
    s.mouseDown (mouseAt (s, 20.0f, 6.0f, juce::ModifierKeys::altModifier));
    s.mouseUp (mouseAt (s, 20.0f, 6.0f, juce::ModifierKeys::altModifier));

    // The fader sends while dragging and again on release: the engine only ever sees the centre.
    ASSERT_FALSE (writes.empty());
    for (const auto w : writes)
        EXPECT_EQ (w, 64);
    EXPECT_EQ (panel->mixFader.valueText(), "50/50");
}

TEST_F (SoftwareLfoLogicPanelTest, DepthOnAJoystickRouteSendsTheRangeToTheSynthesizer)
{
    // The menus offer no joystick target, but a restored setup can hold one: the depth still drives its range.
    engine().setXfadeTarget (7);
    const auto panel = makePanel();
    // Target 7 has no item in the box, so the box shows empty text.
    EXPECT_EQ (panel->xfadeTargetBox.getText(), "");
    // Cleared so only the knob's messages are counted.
    sent().clear();

    panel->xfadeDepthKnob.slider.setValue (64.0, juce::sendNotificationSync);
    // v = 100 + 50 = 150: CC 63 = 150 & 7, then NRPN 37 with 150 >> 3.
    ASSERT_EQ (sent().size(), 4u);
    EXPECT_EQ (sent()[0].getControllerValue(), 6);
    EXPECT_EQ (sent()[2].getControllerValue(), 37);
    EXPECT_EQ (sent()[3].getControllerValue(), 18);
}

//==============================================================================
struct RefreshCase
{
    const char* what;
    std::function<void (SoftwareLfoEngine&)> set;
    int functionSegment;
    const char* logicTarget;
    const char* xfadeTarget;
    const char* mix;
};

class SoftwareLfoLogicPanelRefresh : public SoftwareLfoLogicPanelTest,
                                     public ::testing::WithParamInterface<RefreshCase>
{
};

TEST_P (SoftwareLfoLogicPanelRefresh, ShowsTheEngineWithoutChangingIt)
{
    const auto& c = GetParam();
    const auto panel = makePanel();
    clickSegment (panel->functionSwitch, 1); // what an unknown function must leave alone
    int handlerCalls = 0;
    // Both depth handlers are wrapped to count calls; a refresh must set the knobs without running
    // them.
    for (auto* f : { &panel->logicDepthKnob.onChange, &panel->xfadeDepthKnob.onChange })
        *f = [&handlerCalls, original = *f] { ++handlerCalls; original(); };

    c.set (engine());
    sent().clear();
    // The snapshot is taken after the engine setup and its messages, so only the refresh itself is
    // measured.
    const auto before = engine().captureSnapshot();

    panel->refreshFromModel();
    // Posted messages and a host tick give any deferred effect of the refresh a chance to show
    // before the checks.
    UiTestSupport::deliverPostedMessages();
    tickHost();

    EXPECT_TRUE (engine().captureSnapshot() == before);
    EXPECT_TRUE (sent().empty());
    EXPECT_EQ (handlerCalls, 0);
    EXPECT_FALSE (panel->refreshing);
    EXPECT_EQ (panel->functionSwitch.selected, c.functionSegment);
    EXPECT_EQ (panel->logicTargetBox.getText(), c.logicTarget);
    EXPECT_EQ (panel->xfadeTargetBox.getText(), c.xfadeTarget);
    EXPECT_EQ (panel->mixFader.valueText(), c.mix);
    EXPECT_EQ (panel->logicDepthKnob.slider.getValue(), (double) before.logicDepth);
    EXPECT_EQ (panel->xfadeDepthKnob.slider.getValue(), (double) before.xfadeDepth);
}

// Defaults show function 1, both targets OFF and mix 50/50; targets 37 and 33 show DELAY MIX and
// LOGIC INT, and mix 127 reads 100% LFO 3; joystick targets 4 and 29 have no box item and show
// empty text; function values 5 and −1 keep the segment 1 clicked before the refresh.
INSTANTIATE_TEST_SUITE_P (
    States, SoftwareLfoLogicPanelRefresh,
    ::testing::Values (
        RefreshCase { "defaults", [] (Engine&) {}, 1, "OFF", "OFF", "50/50" },
        RefreshCase { "routed",
                      [] (Engine& e) {
                          e.logicFunction = 0;
                          e.setLogicDepth (-20);
                          e.setLogicTarget (37);
                          e.setXfadeDepth (100);
                          e.setXfadeTarget (33);
                          e.xfadeMix = 127;
                      },
                      0, "DELAY MIX", "LOGIC INT", "100% LFO 3" },
        RefreshCase { "joystick_routes_and_targets_the_box_lacks",
                      [] (Engine& e) {
                          e.logicFunction = 2;
                          e.setLogicTarget (4); // sends its assign: cleared before the refresh
                          e.setXfadeTarget (29);
                      },
                      2, "", "", "50/50" },
        RefreshCase { "unknown_function_leaves_the_switch",
                      [] (Engine& e) {
                          e.logicFunction = 5;
                          e.xfadeMix = 300; // the fader shows its end
                      },
                      1, "OFF", "OFF", "100% LFO 3" },
        RefreshCase { "negative_function_leaves_the_switch", [] (Engine& e) { e.logicFunction = -1; }, 1, "OFF", "OFF",
                      "50/50" }),
    CaseNameFromWhat());

//==============================================================================
struct HostMoveCase
{
    // A host parameter id, the value the host sets, how to read the panel, and the text it should
    // show.
    const char* what;
    const char* hostId;
    int value;
    std::function<juce::String (SoftwareLfoLogicPanel&)> shown;
    const char* expected;
};

class SoftwareLfoLogicPanelHostMoves : public SoftwareLfoLogicPanelTest,
                                       public ::testing::WithParamInterface<HostMoveCase>
{
};

TEST_P (SoftwareLfoLogicPanelHostMoves, ShowOnThePanel)
{
    const auto& c = GetParam();
    const auto panel = makePanel();
    // The host's LFO callback refreshes this panel; the hook is cleared before the panel goes out
    // of scope at the end of the test.
    processor().hostParams.onLfoParamFromHost = [&] { panel->refreshFromModel(); };

    hostSets (c.hostId, c.value);
    tickHost();
    processor().hostParams.onLfoParamFromHost = nullptr;

    EXPECT_EQ (c.shown (*panel), c.expected);
}

// logicInt −127 reads −100%, xfadeInt 32 reads +25% (32 of 127 is 25.2%), and mix 32 reads 50% LFO
// 2 as in the mix readout table.
INSTANTIATE_TEST_SUITE_P (
    Parameters, SoftwareLfoLogicPanelHostMoves,
    ::testing::Values (
        HostMoveCase { "logic_function", "logicFn", 2, [] (Panel& p) { return juce::String (p.functionSwitch.selected); },
                       "2" },
        HostMoveCase { "logic_int", "logicInt", -127, [] (Panel& p) { return p.logicDepthKnob.valueText(); }, "-100%" },
        HostMoveCase { "xfade_int", "xfadeInt", 32, [] (Panel& p) { return p.xfadeDepthKnob.valueText(); }, "+25%" },
        HostMoveCase { "xfade_mix", "xfadeMix", 32, [] (Panel& p) { return p.mixFader.valueText(); }, "50% LFO 2" }),
    CaseNameFromWhat());

//==============================================================================
TEST_F (SoftwareLfoLogicPanelTest, LayoutPutsTheLogicOnTopAndTheMixAtTheBottom)
{
    // A control with its bounds at 240 and at 40 pixels wide.
    struct Case
    {
        const char* what;
        juce::Component& c;
        juce::Rectangle<int> wide, narrow;
    };
    const auto panel = makePanel();
    auto& p = *panel;
    // At 240 wide the logic knob and caption take the right 52 pixels and the switch the left 182,
    // leaving a 6-pixel gap; the crossfader row mirrors this with its knob on the left and target
    // box from 58; hints, the logic target box and the mix span the full width, the mix filling
    // the last 28 of 300 pixels.
    const Case cases[] = {
        { "title", p.titleLabel, { 0, 0, 240, 16 }, { 0, 0, 40, 16 } },
        { "logic_hint", p.logicHint, { 0, 22, 240, 14 }, { 0, 22, 40, 14 } },
        { "logic_caption", p.logicCaption, { 188, 38, 52, 12 }, { 0, 38, 40, 12 } },
        { "logic_knob", p.logicDepthKnob, { 188, 50, 52, 72 }, { 0, 50, 40, 72 } },
        { "function", p.functionSwitch, { 0, 77, 182, 18 }, { 0, 77, 0, 18 } },
        { "logic_target", p.logicTargetBox, { 0, 126, 240, 22 }, { 0, 126, 40, 22 } },
        { "xfade_hint", p.xfadeHint, { 0, 162, 240, 14 }, { 0, 162, 40, 14 } },
        { "xfade_caption", p.xfadeCaption, { 0, 178, 52, 12 }, { 0, 178, 40, 12 } },
        { "xfade_knob", p.xfadeDepthKnob, { 0, 190, 52, 72 }, { 0, 190, 40, 72 } },
        { "xfade_target", p.xfadeTargetBox, { 58, 215, 182, 22 }, { 40, 215, 0, 22 } },
        { "mix", p.mixFader, { 0, 272, 240, 28 }, { 0, 272, 40, 28 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.wide) << c.what;

    // At 40 wide the knobs, captions and full-width controls take the whole width, while the
    // function switch and crossfader target box keep their rows but get zero width.
    p.setSize (40, 300);
    p.resized();
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.narrow) << c.what;
}
} // namespace
