/*
 * Gives a slider the shared fader colours: the sunken slot as background, the orange accent as
 * track and one fixed thumb colour.
 */
#include "ui/FaderLook.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr juce::uint8 trackAlpha = 0xc7;
constexpr juce::uint32 thumbArgb = 0xffcfd2d8;
} // namespace

namespace FaderLook
{
void colourSlider (juce::Slider& slider)
{
    slider.setColour (juce::Slider::backgroundColourId, XdUI::sunken);
    // The accent is drawn with alpha 0xc7 instead of opaque, so the track is partly see-through
    // over the slot colour.
    slider.setColour (juce::Slider::trackColourId, LookAndFeelMinilogue::accentOrange.withAlpha (trackAlpha));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (thumbArgb));
}
} // namespace FaderLook
