/*
 * Paints a rounded panel background, a one-pixel black outline and its title in the accent colour
 * at the top left; it lays out nothing.
 */
#include "ui/XdSection.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr float corner = 5.0f;
constexpr int titleLeft = 8;
constexpr int titleTop = 6;
constexpr int titleMaxHeight = 21;
} // namespace

XdSection::XdSection (const juce::String& titleText) : title (titleText)
{
}

void XdSection::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (LookAndFeelMinilogue::sectionBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (juce::Colours::black);
    // The half-pixel inset with size w - 1 centres the one-pixel stroke on the edge pixels so it
    // is not clipped. jmax keeps a zero-size component from a negative rectangle.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), corner, 1.0f);

    g.setFont (XdUI::titleFont());
    g.setColour (LookAndFeelMinilogue::accentOrange);
    // The title box is 8 from the left and 6 from the top, at most 21 high: height 100 gives 21,
    // height 20 gives 8.
    g.drawText (title, titleLeft, titleTop, juce::jmax (w - 2 * titleLeft, 0),
                juce::jmin (juce::jmax (h - 2 * titleTop, 0), titleMaxHeight), juce::Justification::centredLeft,
                false);
}
