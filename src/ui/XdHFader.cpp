/*
 * Wraps a horizontal juce::Slider (0..1023, steps of 1) under a text row that holds an uppercase
 * caption at the left and a value readout at the right. The slider's drag callbacks track whether
 * a drag is in progress, so onChange can be held back until the drag ends. onValueChange always
 * repaints, because this component paints the readout, not the slider. Both paint and owners use
 * valueText.
 */
#include "ui/XdHFader.h"

#include "ui/FaderLook.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr double defaultMaximum = 1023.0;
constexpr double bipolarReturn = 512.0;
constexpr int textRowSpace = 15; // the slider starts below it
constexpr int textRowHeight = 14;
constexpr int slotHeight = 13;
} // namespace

XdHFader::XdHFader (const juce::String& labelText, bool isBipolar)
    : label (labelText), bipolar (isBipolar)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (0.0, defaultMaximum, 1.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Only the return value depends on bipolar; both kinds share the same range.
    slider.setDoubleClickReturnValue (true, bipolar ? bipolarReturn : 0.0, juce::ModifierKeys::altModifier);
    FaderLook::colourSlider (slider);

    slider.onDragStart = [this] { dragging = true; };
    // With sendWhileDragging on, a drag still reports here once more at its end, even when its
    // last step already reported the same value.
    slider.onDragEnd = [this] {
        dragging = false;
        if (onChange)
            onChange();
    };
    slider.onValueChange = [this] {
        repaint();
        // Outside a drag, such as a value set by an owner with notification, each change reports
        // at once.
        if (onChange && (sendWhileDragging || ! dragging))
            onChange();
    };
    addAndMakeVisible (slider);
}

juce::String XdHFader::valueText() const
{
    const auto value = slider.getValue();
    // Without valueToText the cast truncates toward zero, so 12.7 reads "12".
    return valueToText ? valueToText (value) : juce::String ((juce::int64) value);
}

void XdHFader::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The slot sits below the text row: at height 40 the slider spans y 15 to 28, and at height 10
    // it gets height 0.
    const auto t = juce::jmin (h, textRowSpace);
    slider.setBounds (0, t, w, juce::jmin (h - t, slotHeight));
}

void XdHFader::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto r = juce::jmin (getHeight(), textRowHeight);
    // With width 200 and valueWidth 78, the caption gets x 0 to 122 and the readout x 122 to 200.
    const auto q = juce::jmin (w, w - valueWidth);

    // narrower than the readout column: the readout keeps its width, the caption gets none
    const auto caption = label.toUpperCase();
    // The caption is condensed to its column's width rather than clipped.
    g.setFont (XdUI::narrowedToFit (XdUI::labelFont(), caption, (float) juce::jmax (q, 0)));
    g.setColour (XdUI::dimText);
    g.drawText (caption, 0, 0, juce::jmax (q, 0), r, juce::Justification::centredLeft, false);

    g.setFont (XdUI::valueFont());
    g.setColour (LookAndFeelMinilogue::silkscreenWhite);
    g.drawText (valueText(), q, 0, w - q, r, juce::Justification::centredRight, false);
}
