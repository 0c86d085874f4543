#include "ui/PluginEditor.h"

namespace
{
const juce::Colour background { 0xff1e1f22 };
const juce::Colour titleColour { 0xffe8e6e3 };
constexpr float titleHeight = 36.0f;
} // namespace

MinilogueXDAudioProcessorEditor::MinilogueXDAudioProcessorEditor (MinilogueXDAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (processor.editorWidth, processor.editorHeight);
}

void MinilogueXDAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (titleColour);
    g.setFont (juce::Font (titleHeight, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}

juce::AudioProcessorEditor* createMinilogueXDEditor (MinilogueXDAudioProcessor& processor)
{
    return new MinilogueXDAudioProcessorEditor (processor);
}
