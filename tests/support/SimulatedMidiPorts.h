#pragma once

#include "device/MidiPortBackend.h"
#include "support/SimulatedMinilogueXD.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The simulated synthesizer's USB ports as the system lists them, behind the product's MidiPortBackend: hand it to
// MidiIOManager in place of the system's MIDI. While plugged in it lists the inputs "minilogue xd KBD/KNOB" and
// "minilogue xd MIDI OUT" and the outputs "minilogue xd SOUND" and "minilogue xd MIDI IN"; every one of them
// carries the synthesizer's traffic (what it sends reaches every started input; what any output sends reaches it).
// Ports of other devices can be listed beside them (addPort with ofSynth false); they carry nothing.
//
// Delivery of what the synthesizer sends to an open, started input:
//   Delivery::inlineCall  at once, inside the call that made the synthesizer send (default; no threads)
//   Delivery::onPump      held until pump() is called
//   Delivery::ownThread   on a thread of the port, like a real input; waitUntilDelivered() waits for it to finish
// A stopped input delivers nothing and drops what arrives meanwhile. After stop() returns, or the port object is
// destroyed, no callback is running or will run.
//
// Port events: unplug() removes the synthesizer's ports from the lists and kills every port object opened on them
// (sends go nowhere, inputs deliver nothing, also after a replug); replug() lists them again with the identifiers
// they had; renewIdentifier() gives one port a new identifier, killing the port objects opened under the old one;
// refuseOpen() makes opens of a port return null.
//
// Threads: the MidiPortBackend members and the controls are for the test's thread. Output::sendMessageNow may be
// called on any thread one at a time; it hands the message to the synthesizer on that thread.
// Lifetime: the synthesizer must outlive the backend; the backend must outlive every port object it handed out, as
// it does when MidiIOManager owns it. Typical use:
//     SimulatedMinilogueXD sim;                                   // first: outlives everything below
//     auto backend = std::make_unique<SimulatedMidiPorts> (sim);
//     auto& ports = *backend;                                     // keep a reference for the controls
//     MidiIOManager midi (std::move (backend), clock);            // opens KBD/KNOB in, SOUND out
class SimulatedMidiPorts final : public MidiPortBackend
{
public:
    enum class Delivery
    {
        inlineCall,
        onPump,
        ownThread
    };

    enum class Direction
    {
        input,
        output
    };

    static constexpr const char* kbdKnob = "minilogue xd KBD/KNOB";
    static constexpr const char* sound = "minilogue xd SOUND";
    static constexpr const char* midiOut = "minilogue xd MIDI OUT";
    static constexpr const char* midiIn = "minilogue xd MIDI IN";

    explicit SimulatedMidiPorts (SimulatedMinilogueXD& synth, Delivery delivery = Delivery::inlineCall);
    ~SimulatedMidiPorts() override;

    std::vector<Device> inputDevices() override;
    std::vector<Device> outputDevices() override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier) override;

    // ---- Port events.
    void unplug();
    void replug();
    bool isPlugged() const { return plugged; }
    void addPort (Direction direction, const juce::String& name, bool ofSynth = true);  // listed after the others
    void removePort (Direction direction, const juce::String& name);
    void renewIdentifier (Direction direction, const juce::String& name);
    void refuseOpen (Direction direction, const juce::String& name, bool refuse = true);
    juce::String identifierOf (Direction direction, const juce::String& name) const;  // "" when unknown

    // ---- Delivery.
    int pump();                                      // Delivery::onPump: delivers what is held; returns the count
    bool waitUntilDelivered (int timeoutMs = 5000);  // Delivery::ownThread: true once nothing is left to deliver

    // ---- Observation.
    int liveInputs() const;   // port objects open, alive and started
    int liveOutputs() const;  // port objects open and alive
    int opensRefused = 0;     // opens answered with null

private:
    struct Port
    {
        Direction direction;
        juce::String name;
        juce::String identifier;
        bool ofSynth = true;
        bool refused = false;
        bool removed = false;
    };

    class InputPort;
    class OutputPort;
    friend class InputPort;
    friend class OutputPort;

    struct Pending
    {
        int inputSerial = 0;
        juce::MidiMessage message;
    };

    bool isListed (const Port& port) const;
    const Port* findListed (Direction direction, const juce::String& identifier) const;
    Port* findByName (Direction direction, const juce::String& name);
    std::vector<Device> devices (Direction direction) const;
    void killPortsOpenedOn (Direction direction, const juce::String& identifier);
    void fromSynth (const juce::MidiMessage& message);
    void deliverNow (int inputSerial, const juce::MidiMessage& message);
    InputPort* findLiveInput (int serial) const;
    void waitUntilNotDelivering (int serial, std::unique_lock<std::recursive_mutex>& held);
    void forget (InputPort* input);
    void forget (OutputPort* output);
    juce::String newIdentifier (Direction direction);
    void runDelivery();

    SimulatedMinilogueXD& synth;
    const Delivery delivery;
    int outletId = 0;
    bool plugged = true;
    std::vector<Port> ports;
    int nextIdentifier = 1;
    int nextSerial = 1;

    // Guards the open ports and the held messages against the delivery thread; never held while that thread
    // calls a callback, so a sender holding its own lock cannot deadlock with a delivery.
    mutable std::recursive_mutex lock;
    std::condition_variable_any changed;
    std::vector<InputPort*> inputs;
    std::vector<OutputPort*> outputs;
    std::deque<Pending> pending;
    int deliveringSerial = 0;  // input being called back by the delivery thread, 0 none
    bool exiting = false;
    std::thread::id deliveryThreadId;
    std::thread deliveryThread;  // Delivery::ownThread only
};
