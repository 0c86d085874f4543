#pragma once

#include "core/SoftwareLfoEngine.h"
#include "ui/XdHFader.h"
#include "ui/XdKnob.h"
#include "ui/XdSegmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor of one software LFO (LFO 2 or LFO 3): rate and rate mode, waveform, key sync, phase offset, slew,
// modulation target and depth. Writes the LFO's settings straight into SoftwareLfoEngine::lfos and uses the engine's
// setters for target and depth; sends no MIDI itself and paints nothing of its own. The owner calls refreshFromModel
// whenever the engine may have changed. Message thread only.
class SoftwareLfoPanel final : public juce::Component
{
public:
    // Segments of rateModeSwitch, and the engine's rate mode each stands for.
    static constexpr int bpmSegment = 0;    // tempo division
    static constexpr int normalSegment = 1; // free rate in Hz
    static constexpr int keySegment = 2;    // key track

    // The 17 tempo divisions of the BPM readout, slowest first.
    static const juce::StringArray divisions;

    // lfoIndex: 0 LFO 2, 1 LFO 3 (into SoftwareLfoEngine::lfos, lfoTargets, lfoDepths).
    SoftwareLfoPanel (SoftwareLfoEngine& engine, int lfoIndex, const juce::String& title);
    ~SoftwareLfoPanel() override = default;

    // Sets every control from the engine; calls no handler and sends nothing.
    void refreshFromModel();

    void resized() override;
    // The height its controls take, top to bottom.
    static int neededHeight();

    // The RATE readout of a knob value, read as the rate-mode segment says.
    static juce::String rateText (int modeSegment, double value);

    // The RATE value dialog's parser: the knob value a typed text stands for in the rate-mode segment's reading;
    // current when the text holds no number, or in BPM mode names the division current already falls in.
    static double rateFromText (int modeSegment, const juce::String& text, double current);

    SoftwareLfoEngine& engine;
    int index;
    juce::String title;
    juce::String otherLfoName;  // "LFO 3" on the LFO 2 panel and the other way round
    juce::Label titleLabel;
    XdKnob rateKnob { "RATE", false };         // 0..127
    XdKnob depthKnob { "INT", true };          // -127..127
    XdSegmented rateModeSwitch { { "BPM", "NORMAL", "KEY" }, false };
    XdSegmented waveSwitch { { "SAW", "TRI", "SQR" }, false };  // waveforms 0..2
    XdSegmented noiseSwitch { { "S&H", "NOISE" }, false };      // waveforms 3 and 4
    juce::ToggleButton keySyncToggle { "KEY SYNC" };
    juce::ComboBox targetBox;
    XdHFader phaseFader { "PHASE", false };    // degrees 0..360
    XdHFader slewFader { "SLEW (S&H)", false }; // 0..127
    bool refreshing = false;                   // true inside refreshFromModel

private:
    MinilogueXD::SoftwareLfo& lfo();
    int segmentOfRateMode() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareLfoPanel)
};
