#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The root object of both deliverables: it owns every engine and the state blob.
// Whether it is the application or the plug-in is decided at run time from the wrapper that created it.
class MinilogueXDAudioProcessor final : public juce::AudioProcessor
{
public:
    MinilogueXDAudioProcessor();
    ~MinilogueXDAudioProcessor() override;

    // True when built by the standalone holder (the application), false inside a plug-in host.
    static bool isApplicationWrapper();

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return midiEffect; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    static BusesProperties busesFor (bool application);

    const bool midiEffect;
    std::atomic<int> currentProgram { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinilogueXDAudioProcessor)
};
