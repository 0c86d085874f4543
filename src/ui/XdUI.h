#pragma once

#include <juce_graphics/juce_graphics.h>

// The widget colours and fonts that every page draws with. Message thread (the fonts); the colours are constants.
namespace XdUI
{
inline const juce::Colour sunken { 0xff101216 };  // fader slots and the joystick pad
inline const juce::Colour segBg { 0xff191b1f };   // unlit segments and wave rows
inline const juce::Colour dimText { 0xff8a8e96 }; // unlit segment texts, wave glyphs, captions

// Each call builds a new font; callers keep none between paints.
juce::Font sansFont (float height, bool bold = false); // the default sans-serif at any height
juce::Font labelFont();  // sans-serif 11.5, plain: captions and segment texts
juce::Font tinyFont();   // sans-serif 10.5, plain: vertical-fader texts, small labels
juce::Font monoFont (float height); // the default monospaced at any height, plain
juce::Font valueFont();  // monospaced 12, plain: value readouts
juce::Font titleFont();  // sans-serif 12.5, bold: section and panel titles
// font, narrowed just enough for text to fit width: a caption is condensed rather than cut or shortened to "...".
juce::Font narrowedToFit (juce::Font font, const juce::String& text, float width);
} // namespace XdUI
