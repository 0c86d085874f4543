#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

// The system's MIDI ports as MidiIOManager sees them. Production wraps juce::MidiInput / juce::MidiOutput
// (JuceMidiPortBackend); tests put a simulated synthesizer behind the same interface.
// All members are called on the message thread, except Output::sendMessageNow, which senders call on any thread
// under MidiIOManager's output lock.
class MidiPortBackend
{
public:
    struct Device
    {
        juce::String name;
        juce::String identifier;
    };

    class Input
    {
    public:
        virtual ~Input() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiPortBackend() = default;

    // Devices in the system's order.
    virtual std::vector<Device> inputDevices() = 0;
    virtual std::vector<Device> outputDevices() = 0;

    // Null when the system refuses the open. An input delivers, once started, to the callback on its own thread
    // (the source argument may be null).
    virtual std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<Output> openOutput (const juce::String& identifier) = 0;
};
