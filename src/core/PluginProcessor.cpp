#include "core/PluginProcessor.h"

namespace
{
constexpr int numPrograms = 500;
} // namespace

juce::AudioProcessor::BusesProperties MinilogueXDAudioProcessor::busesFor (bool application)
{
    // The application carries MIDI only; the plug-in has one stereo output bus of silence.
    if (application)
        return {};
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool MinilogueXDAudioProcessor::isApplicationWrapper()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

MinilogueXDAudioProcessor::MinilogueXDAudioProcessor()
    : juce::AudioProcessor (busesFor (isApplicationWrapper())),
      midiEffect (isApplicationWrapper())
{
}

MinilogueXDAudioProcessor::~MinilogueXDAudioProcessor() = default;

const juce::String MinilogueXDAudioProcessor::getName() const
{
    return midiEffect ? "PiOmega+" : "PiOmega+ Inst";
}

bool MinilogueXDAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (midiEffect)
        return true;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void MinilogueXDAudioProcessor::prepareToPlay (double, int) {}
void MinilogueXDAudioProcessor::releaseResources() {}

void MinilogueXDAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* MinilogueXDAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

int MinilogueXDAudioProcessor::getNumPrograms() { return numPrograms; }
int MinilogueXDAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void MinilogueXDAudioProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < numPrograms)
        currentProgram = index;
}

const juce::String MinilogueXDAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numPrograms)
        return {};
    return juce::String (index + 1).paddedLeft ('0', 3);
}

void MinilogueXDAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void MinilogueXDAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MinilogueXDAudioProcessor();
}
