/*
 * Puts a vertical slider (0..127) in a 10-pixel slot centred horizontally. This component paints a
 * label row above the slot and a value row below it. Every notifying change repaints the readout
 * and calls onChange; there is no drag-end hold and no double-click return value.
 */
#include "ui/XdVFader.h"

#include "ui/FaderLook.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr double maximum = 127.0;
constexpr int slotWidth = 10;
constexpr int labelSpace = 11;   // the slider starts below it
constexpr int valueSpace = 11;   // and leaves this much below it
constexpr int textRowHeight = 12;
constexpr juce::uint8 labelAlpha = 0xe6;
} // namespace

XdVFader::XdVFader (const juce::String& labelText) : label (labelText)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setRange (0.0, maximum, 1.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    FaderLook::colourSlider (slider);
    slider.onValueChange = [this] {
        repaint();
        if (onChange)
            onChange();
    };
    addAndMakeVisible (slider);
}

void XdVFader::resized()
{
    const auto s = juce::jmin (getHeight(), labelSpace);
    const auto c = getHeight() - s;
    // At height 100 the slot spans y 11 to 89, leaving 11 below for the value; at height 15 it
    // gets height 0.
    slider.setBounds ((getWidth() - slotWidth) / 2, s, slotWidth, c - juce::jmin (c, valueSpace));
}

void XdVFader::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Both text rows are 12 high and drawn in the spaces resized leaves free; the value row is
    // anchored to the bottom edge.
    const auto r = juce::jmin (h, textRowHeight);
    g.setFont (XdUI::tinyFont());
    g.setColour (LookAndFeelMinilogue::accentOrange.withAlpha (labelAlpha));
    g.drawText (label, 0, 0, w, r, juce::Justification::centred, false);
    g.setColour (LookAndFeelMinilogue::silkscreenWhite);
    // The readout truncates the value to an integer.
    g.drawText (juce::String ((juce::int64) slider.getValue()), 0, h - r, w, r, juce::Justification::centred, false);
}
