/*
 * Builds the two combiner rows of the software LFO editor and binds each control to
 * SoftwareLfoEngine. The constructor wires every handler, then calls refreshFromModel. Each
 * handler returns early while the refreshing flag is set, so filling the controls from the engine
 * never writes back to it. Depth knobs and target boxes share two setup helpers that take the
 * engine setter as a function. resized puts the logic knob on the right, mirrors the crossfader
 * row with its knob on the left, and anchors the mix fader to the bottom.
 */
#include "ui/SoftwareLfoLogicPanel.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdTargetMenu.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
using Id = SoftwareLfoEngine::TargetId;

// Full scale of the depth knobs. signedPct divides by it, so 127 reads "+100%" and 64 (50.39 %)
// reads "+50%".
constexpr double depthLimit = 127.0;
constexpr double mixMax = 127.0;
constexpr double mixCentre = 64.0;
constexpr int mixValueWidth = 74;
// Handlers clamp the segment to 0..functionCount-1, and refreshFromModel skips engine values
// outside that range.
constexpr int functionCount = 3; // AND, OR, XOR

// Percent of a full-scale value, rounded half away from zero.
long percentOf (double value, double fullScale)
{
    // A non-finite value reads as 0 %. For example, 64 of 127 is 50.39 and is shown as 50.
    return std::lround ((std::isfinite (value) ? value : 0.0) / fullScale * 100.0);
}

// Layout. The knob column is at most knobColumn wide.
constexpr int knobColumn = 52;
constexpr int titleHeight = 16;
constexpr int gapAfterTitle = 6;
constexpr int hintHeight = 14;
constexpr int gapAfterHint = 2;
constexpr int captionHeight = 12;
constexpr int knobRowHeight = 72;
constexpr int switchHeight = 18;
constexpr int gapBesideKnob = 6;
constexpr int gapAfterLogicRow = 4;
constexpr int boxHeight = 22;
constexpr int gapAfterLogicTarget = 14;
constexpr int mixHeight = 28;
constexpr int gapAboveMix = 6;

// The text is set without notification, so no label listener runs during construction.
void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
}
} // namespace

juce::String signedPct (double value)
{
    const auto p = percentOf (value, depthLimit);
    // Only positive values get a "+" prefix; zero reads "0%", and negatives already carry their
    // minus.
    return (p > 0 ? "+" : "") + juce::String (p) + "%";
}

juce::String SoftwareLfoLogicPanel::mixText (double value)
{
    constexpr long half = 50;
    const auto p = percentOf (value, mixMax);
    // Splits 0..100 percent into a share of the nearer LFO: value 0 (p 0) gives "100% LFO 2",
    // value 32 (p 25) gives "50% LFO 2", and value 127 (p 100) gives "100% LFO 3". Value 64 rounds
    // to p 50 and hits this branch.
    if (p == half)
        return "50/50";
    return p < half ? juce::String (100 - 2 * p) + "% LFO 2" : juce::String (2 * p - 100) + "% LFO 3";
}

SoftwareLfoLogicPanel::SoftwareLfoLogicPanel (SoftwareLfoEngine& lfoEngine) : engine (lfoEngine)
{
    setUpLabel (titleLabel, "LOGIC", XdUI::titleFont());
    addAndMakeVisible (titleLabel);
    setUpLabel (logicHint, "Logic Function -> Target", XdUI::tinyFont());
    addAndMakeVisible (logicHint);

    // Clamps the segment to a valid function. The refreshing check keeps a selection made by
    // refreshFromModel from being sent back to the engine.
    functionSwitch.onChange = [this] (int segment) {
        if (! refreshing)
            engine.setLogicFunction (juce::jlimit (0, functionCount - 1, segment));
    };
    addAndMakeVisible (functionSwitch);

    setUpLabel (logicCaption, "LOGIC", XdUI::tinyFont());
    logicCaption.setJustificationType (juce::Justification::centred); // over the knob
    addAndMakeVisible (logicCaption);
    setUpDepthKnob (logicDepthKnob, [this] (int depth) { engine.setLogicDepth (depth); });

    // The logic cannot drive itself, the crossfader's position or either LFO.
    setUpTargetBox (logicTargetBox,
                    { Id::logicInt, Id::crossfader, Id::otherRate, Id::otherInt, Id::otherPhase, Id::otherSlew },
                    [this] (int target) { engine.setLogicTarget (target); });

    setUpLabel (xfadeHint, "Crossfader -> Target", XdUI::tinyFont());
    addAndMakeVisible (xfadeHint);
    setUpLabel (xfadeCaption, "XFADER", XdUI::tinyFont());
    xfadeCaption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (xfadeCaption);
    setUpDepthKnob (xfadeDepthKnob, [this] (int depth) { engine.setXfadeDepth (depth); });

    // The crossfader cannot drive itself or either LFO.
    setUpTargetBox (xfadeTargetBox,
                    { Id::xfadeInt, Id::crossfader, Id::otherRate, Id::otherInt, Id::otherPhase, Id::otherSlew },
                    [this] (int target) { engine.setXfadeTarget (target); });

    auto& mix = mixFader.slider;
    mix.setRange (0.0, mixMax, 1.0);
    // Alt-double-click returns the mix to 64, the value that reads "50/50".
    mix.setDoubleClickReturnValue (true, mixCentre, juce::ModifierKeys::altModifier);
    mixFader.sendWhileDragging = true;
    mixFader.valueWidth = mixValueWidth;
    mixFader.repaint();
    mixFader.valueToText = mixText;
    mixFader.onChange = [this] {
        if (! refreshing)
            engine.setXfadeMix (juce::jlimit (0, (int) mixMax, (int) mixFader.slider.getValue()));
    };
    addAndMakeVisible (mixFader);

    // Runs only after every handler is in place, so the controls start out showing the engine's
    // current state.
    refreshFromModel();
}

void SoftwareLfoLogicPanel::setUpDepthKnob (XdKnob& knob, std::function<void (int)> setter)
{
    // The range is symmetric with step 1, so the int cast in the handler loses nothing.
    // Alt-double-click returns the knob to 0.
    knob.slider.setRange (-depthLimit, depthLimit, 1.0);
    knob.slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    knob.valueToText = signedPct;
    // The knob is captured by reference; it is a member, so it lives as long as the panel and this
    // lambda. The setter is moved in, so each knob keeps its own engine call.
    knob.onChange = [this, &knob, setter = std::move (setter)] {
        if (! refreshing)
            setter ((int) knob.slider.getValue());
    };
    addAndMakeVisible (knob);
}

void SoftwareLfoLogicPanel::setUpTargetBox (juce::ComboBox& box, const std::vector<int>& excluded,
                                            std::function<void (int)> setter)
{
    // Fills the box with an empty other-LFO name and leaves out the listed ids, so a combiner can
    // never be pointed at a target it must not drive.
    XdTargetMenu::populate (box, {}, excluded);
    box.onChange = [this, &box, setter = std::move (setter)] {
        if (refreshing)
            return;
        // When selectedTarget yields nothing, the handler does nothing and the engine keeps its
        // current target.
        if (const auto target = XdTargetMenu::selectedTarget (box))
            setter (*target);
    };
    addAndMakeVisible (box);
}

void SoftwareLfoLogicPanel::refreshFromModel()
{
    // Holds refreshing true until the function returns, then restores the previous value. This
    // mutes every handler that the setters below might trigger.
    const juce::ScopedValueSetter<bool> guard (refreshing, true);

    // A function the switch has no segment for leaves it as it is.
    if (engine.logicFunction >= 0 && engine.logicFunction < functionCount)
        functionSwitch.setSelected (engine.logicFunction);

    logicDepthKnob.slider.setValue (engine.logicDepth, juce::dontSendNotification);
    XdTargetMenu::showTarget (logicTargetBox, engine.logicTarget);
    xfadeDepthKnob.slider.setValue (engine.xfadeDepth, juce::dontSendNotification);
    XdTargetMenu::showTarget (xfadeTargetBox, engine.xfadeTarget);
    mixFader.slider.setValue (engine.xfadeMix, juce::dontSendNotification);

    // Values set without notification do not repaint the readouts.
    for (auto* c : std::initializer_list<juce::Component*> { &logicDepthKnob, &xfadeDepthKnob, &mixFader })
        c->repaint();
}

int SoftwareLfoLogicPanel::neededHeight()
{
    const auto row = [] { return hintHeight + gapAfterHint + captionHeight + knobRowHeight; };
    // Sums the fixed rows: 16 + 6 + 100 + 4 + 22 + 14 + 100 + 6 + 28 = 296 pixels, where each
    // combiner row is 14 + 2 + 12 + 72 = 100.
    return titleHeight + gapAfterTitle + row() + gapAfterLogicRow + boxHeight + gapAfterLogicTarget + row()
           + gapAboveMix + mixHeight;
}

void SoftwareLfoLogicPanel::resized()
{
    const auto w = getWidth();
    const auto k = juce::jmin (w, knobColumn);
    // Caps the knob column and the gap at what the width allows, so no width goes negative. At 200
    // px the switch is 200 - 52 - 6 = 142 wide; at 40 px the knob takes all 40 and both the gap
    // and the switch are 0.
    const auto besideKnob = juce::jmin (w - k, gapBesideKnob);
    auto area = getLocalBounds();

    titleLabel.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (gapAfterTitle);
    logicHint.setBounds (area.removeFromTop (hintHeight));
    area.removeFromTop (gapAfterHint);

    const auto logicCaptionRow = area.removeFromTop (captionHeight);
    // The logic row sets its caption and knob flush right, at x = w - k.
    logicCaption.setBounds (w - k, logicCaptionRow.getY(), k, logicCaptionRow.getHeight());

    const auto logicRow = area.removeFromTop (knobRowHeight);
    logicDepthKnob.setBounds (w - k, logicRow.getY(), k, logicRow.getHeight());
    // Centres the 18 px switch vertically in the 72 px row (27 px down) and places it to the left
    // of the knob.
    functionSwitch.setBounds (0, logicRow.getY() + (logicRow.getHeight() - switchHeight) / 2, (w - k) - besideKnob,
                              switchHeight);
    area.removeFromTop (gapAfterLogicRow);
    logicTargetBox.setBounds (area.removeFromTop (boxHeight));
    area.removeFromTop (gapAfterLogicTarget);

    // The mix fader is taken from the bottom before the crossfader row is laid out, so any height
    // beyond neededHeight ends up between that row and the fader.
    mixFader.setBounds (area.removeFromBottom (mixHeight));
    area.removeFromBottom (gapAboveMix);

    xfadeHint.setBounds (area.removeFromTop (hintHeight));
    area.removeFromTop (gapAfterHint);
    const auto xfadeCaptionRow = area.removeFromTop (captionHeight);
    // The crossfader row mirrors the logic row, with its caption and knob flush left.
    xfadeCaption.setBounds (0, xfadeCaptionRow.getY(), k, xfadeCaptionRow.getHeight());

    const auto xfadeRow = area.removeFromTop (knobRowHeight);
    xfadeDepthKnob.setBounds (0, xfadeRow.getY(), k, xfadeRow.getHeight());
    // Centres the 22 px box vertically in the knob row (25 px down) and runs it from just past the
    // gap to the right edge.
    xfadeTargetBox.setBounds (k + besideKnob, xfadeRow.getY() + (xfadeRow.getHeight() - boxHeight) / 2,
                              (w - k) - besideKnob, boxHeight);
}
