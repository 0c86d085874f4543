#pragma once

#include <juce_core/juce_core.h>

// Value texts of the panel's knobs and faders, from a slider value. Any thread; not real-time safe (they allocate).
namespace PanelReadouts
{
// Joystick bend range, 0..1023: "OFF", else 1 to 12 followed by " Note".
juce::String bendText (double value);
// 0..1023 as 0 to 100 followed by "%".
juce::String percentText (double value);
// 0..1023 with 512 at the centre as -100 to +100 followed by "%".
juce::String signedPercentText (double value);
// 0..1023 with 512 at the centre as -512 to +511.
juce::String signedText (double value);
// The offset from a centre, "+" when above, then the whole number and the suffix (master tune, transpose).
juce::String offsetText (double value, double centre, const juce::String& suffix);
// Program level 0..120 as -18.0 to +6.0 with one decimal and " dB".
juce::String progLevelText (double value);
// The VCO pitch 0..1023 in cents along the synthesizer's curve, followed by " C".
juce::String centsText (double value);
// The LFO rate readout: a note division and "  BPM" in BPM mode, else "FREE".
juce::String lfoRateText (bool bpmMode, double rate);

// Value entry: the knobs' value dialogs start with the readout and read the typed text back into a slider value.
// Each takes the first number in the text (so "+3 C", "3" and "3 cents" read alike) and undoes its readout; text
// without a number gives NaN, which the knob ignores. The knob clamps the result to its range.
double numberIn (const juce::String& text);
double signedValue (const juce::String& text);
double offsetValue (const juce::String& text, double centre);
double progLevelValue (const juce::String& text);
// The value whose cents lie nearest to the typed cents; of several, the one nearest the centre (0 C gives 512).
double centsValue (const juce::String& text);
} // namespace PanelReadouts
