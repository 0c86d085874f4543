#pragma once

#include "core/SoftwareLfoEngine.h"
#include "ui/XdHFader.h"
#include "ui/XdKnob.h"
#include "ui/XdSegmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The editor of the software LFO engine's two combiners: the logic (LFO 2 AND / OR / XOR LFO 3 onto a target) and
// the crossfader (a mix of LFO 2 and LFO 3 onto a target). Writes the function and the mix straight into the engine
// and uses the engine's setters for depths and targets; sends no MIDI itself and paints nothing of its own. The owner
// calls refreshFromModel whenever the engine may have changed. Message thread only.
class SoftwareLfoLogicPanel final : public juce::Component
{
public:
    explicit SoftwareLfoLogicPanel (SoftwareLfoEngine& engine);
    ~SoftwareLfoLogicPanel() override = default;

    // Sets every control from the engine; calls no handler and sends nothing.
    void refreshFromModel();

    void resized() override;
    // The height its controls take, top to bottom, with nothing left between the crossfader row and the mix fader.
    static int neededHeight();

    // The MIX readout: "50/50" in the middle, else how much of the nearer LFO is heard ("100% LFO 2" at 0).
    static juce::String mixText (double value);

    SoftwareLfoEngine& engine;
    juce::Label titleLabel;
    juce::Label logicHint;
    XdSegmented functionSwitch { { "AND", "OR", "XOR" }, false };
    juce::Label logicCaption;
    XdKnob logicDepthKnob { "INT", true };  // -127..127
    juce::ComboBox logicTargetBox;
    juce::Label xfadeHint;
    juce::Label xfadeCaption;
    XdKnob xfadeDepthKnob { "INT", true };  // -127..127
    juce::ComboBox xfadeTargetBox;
    XdHFader mixFader { "MIX", true };      // 0 LFO 2 alone .. 127 LFO 3 alone
    bool refreshing = false;                // true inside refreshFromModel

private:
    void setUpDepthKnob (XdKnob& knob, std::function<void (int)> setter);
    void setUpTargetBox (juce::ComboBox& box, const std::vector<int>& excluded, std::function<void (int)> setter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareLfoLogicPanel)
};

// The readout of the software LFOs' depth knobs: percent of full depth, signed ("+100%", "-50%", "0%").
juce::String signedPct (double value);
