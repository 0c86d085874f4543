#pragma once

#include "device/MidiPortBackend.h"

#include <memory>
#include <mutex>
#include <vector>

// A port list that a test writes by hand: any names and identifiers, in any order, opens that can be refused.
// Outputs keep what was sent through them; a started input delivers what the test plays into it.
// Lists and controls are for the test's thread; Output::sendMessageNow may be called on any thread.
class FakeMidiPorts final : public MidiPortBackend
{
public:
    struct Port
    {
        juce::String name;
        juce::String identifier;
        bool refuse = false;
    };

    // What the port objects share with the test; outlives the backend when a port object does.
    struct Wire
    {
        mutable std::mutex lock;
        std::vector<std::vector<uint8_t>> sent;     // every message sent on any output, in order
        std::vector<juce::String> sentOn;           // identifier of the output each message went out on
        juce::MidiInputCallback* callback = nullptr; // of the started input, if any
        juce::String inputId;
        int opensRefused = 0;
        int liveInputs = 0;
        int liveOutputs = 0;

        std::vector<std::vector<uint8_t>> sentCopy() const
        {
            const std::lock_guard<std::mutex> hold (lock);
            return sent;
        }
    };

    std::vector<Port> inputs;
    std::vector<Port> outputs;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    int listings = 0; // calls of inputDevices and outputDevices

    void addInput (const juce::String& name, const juce::String& id) { inputs.push_back ({ name, id }); }
    void addOutput (const juce::String& name, const juce::String& id) { outputs.push_back ({ name, id }); }

    // Plays a message into the started input, as its own thread would; false when no input is started.
    bool play (const juce::MidiMessage& message)
    {
        if (wire->callback == nullptr)
            return false;
        wire->callback->handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    std::vector<Device> inputDevices() override { return list (inputs); }
    std::vector<Device> outputDevices() override { return list (outputs); }

    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        const auto* port = find (inputs, identifier);
        if (port == nullptr || port->refuse)
        {
            ++wire->opensRefused;
            return nullptr;
        }
        return std::make_unique<FakeInput> (wire, callback, identifier);
    }

    std::unique_ptr<Output> openOutput (const juce::String& identifier) override
    {
        const auto* port = find (outputs, identifier);
        if (port == nullptr || port->refuse)
        {
            ++wire->opensRefused;
            return nullptr;
        }
        return std::make_unique<FakeOutput> (wire, identifier);
    }

private:
    class FakeInput final : public Input
    {
    public:
        FakeInput (std::shared_ptr<Wire> w, juce::MidiInputCallback& cb, juce::String id)
            : wire (std::move (w)), callback (cb), identifier (std::move (id))
        {
            ++wire->liveInputs;
        }
        ~FakeInput() override
        {
            stop();
            --wire->liveInputs;
        }
        void start() override
        {
            wire->callback = &callback;
            wire->inputId = identifier;
        }
        void stop() override
        {
            if (wire->callback == &callback && wire->inputId == identifier)
                wire->callback = nullptr;
        }

    private:
        std::shared_ptr<Wire> wire;
        juce::MidiInputCallback& callback;
        juce::String identifier;
    };

    class FakeOutput final : public Output
    {
    public:
        FakeOutput (std::shared_ptr<Wire> w, juce::String id) : wire (std::move (w)), identifier (std::move (id))
        {
            ++wire->liveOutputs;
        }
        ~FakeOutput() override { --wire->liveOutputs; }
        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> hold (wire->lock);
            const auto* data = message.getRawData();
            wire->sent.emplace_back (data, data + message.getRawDataSize());
            wire->sentOn.push_back (identifier);
        }

    private:
        std::shared_ptr<Wire> wire;
        juce::String identifier;
    };

    std::vector<Device> list (const std::vector<Port>& ports)
    {
        ++listings;
        std::vector<Device> devices;
        for (const auto& port : ports)
            devices.push_back ({ port.name, port.identifier });
        return devices;
    }

    static const Port* find (const std::vector<Port>& ports, const juce::String& identifier)
    {
        for (const auto& port : ports)
            if (port.identifier == identifier)
                return &port;
        return nullptr;
    }
};
