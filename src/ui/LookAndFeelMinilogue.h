#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look and feel: the palette every page inherits, flat rounded buttons and the rotary knob drawing.
// Message thread.
class LookAndFeelMinilogue final : public juce::LookAndFeel_V4
{
public:
    static const juce::Colour panelBg;         // window and page backgrounds
    static const juce::Colour sectionBg;       // sections, combo boxes, buttons, lists, the step strip
    static const juce::Colour silkscreenWhite; // texts, knob pointer
    static const juce::Colour accentOrange;    // value arcs, lit segments, buttons that are on
    static const juce::Colour knobBody;

    LookAndFeelMinilogue();
    ~LookAndFeelMinilogue() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The slider argument is not consulted: every rotary slider looks the same.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Strokes an arc around (cx, cy), angles from twelve o'clock clockwise, 3 pixels wide with round ends: the track
    // and value arcs of every knob.
    static void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromRadians, float toRadians,
                           juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE (LookAndFeelMinilogue)
};
