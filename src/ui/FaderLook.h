#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slot, track and thumb colours that both faders give their slider. Message thread.
namespace FaderLook
{
void colourSlider (juce::Slider& slider);
} // namespace FaderLook
