#include "device/JuceMidiPortBackend.h"

namespace
{
std::vector<MidiPortBackend::Device> toDevices (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<MidiPortBackend::Device> devices;
    devices.reserve ((size_t) infos.size());
    for (const auto& info : infos)
        devices.push_back ({ info.name, info.identifier });
    return devices;
}

class JuceInput final : public MidiPortBackend::Input
{
public:
    explicit JuceInput (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutput final : public MidiPortBackend::Output
{
public:
    explicit JuceOutput (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

std::vector<MidiPortBackend::Device> JuceMidiPortBackend::inputDevices()
{
    return toDevices (juce::MidiInput::getAvailableDevices());
}

std::vector<MidiPortBackend::Device> JuceMidiPortBackend::outputDevices()
{
    return toDevices (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPortBackend::Input> JuceMidiPortBackend::openInput (const juce::String& identifier,
                                                                        juce::MidiInputCallback& callback)
{
    if (auto input = juce::MidiInput::openDevice (identifier, &callback))
        return std::make_unique<JuceInput> (std::move (input));
    return nullptr;
}

std::unique_ptr<MidiPortBackend::Output> JuceMidiPortBackend::openOutput (const juce::String& identifier)
{
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutput> (std::move (output));
    return nullptr;
}
