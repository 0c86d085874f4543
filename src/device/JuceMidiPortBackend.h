#pragma once

#include "device/MidiPortBackend.h"

// The system's own MIDI (ALSA on Linux, CoreMIDI on macOS) through JUCE.
class JuceMidiPortBackend final : public MidiPortBackend
{
public:
    std::vector<Device> inputDevices() override;
    std::vector<Device> outputDevices() override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier) override;
};
