#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor window. For now a plain window with the product's name, sized as the processor remembers it.
class MinilogueXDAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit MinilogueXDAudioProcessorEditor (MinilogueXDAudioProcessor& processor);
    ~MinilogueXDAudioProcessorEditor() override = default;

    void paint (juce::Graphics& g) override;

    MinilogueXDAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinilogueXDAudioProcessorEditor)
};
