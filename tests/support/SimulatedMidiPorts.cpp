/*
 * Implements the port backend over a simulated synthesizer: a vector of Port records stands for
 * what the system lists, while the InputPort and OutputPort objects handed to callers add
 * themselves to the inputs and outputs vectors and remove themselves in their destructors.
 * Messages the synthesizer sends arrive through its outlet in fromSynth, which picks the live
 * inputs by serial and then either calls them at once, queues them for pump(), or queues them for
 * the delivery thread in runDelivery. Outputs hand messages straight to the synthesizer. One
 * recursive mutex and one condition variable, shared with the port objects, make stopping and
 * destroying an input wait for a delivery already under way.
 */
#include "support/SimulatedMidiPorts.h"

#include <algorithm>
#include <atomic>
#include <chrono>

// ---- port objects -------------------------------------------------------------------------------------------------

class SimulatedMidiPorts::InputPort final : public MidiPortBackend::Input
{
public:
    // Copies the identifier and ofSynth flag from the listed port, so the object keeps its own
    // matching after the list entry gets a new identifier or is removed; the serial lets queued
    // messages find it without holding a pointer.
    InputPort (SimulatedMidiPorts& ownerToUse, int serialToUse, const Port& port, juce::MidiInputCallback& cb)
        : owner (ownerToUse), serial (serialToUse), identifier (port.identifier), ofSynth (port.ofSynth), callback (cb)
    {
    }

    // Unregisters from the owner, which first waits for any callback the delivery thread is
    // running on this port.
    ~InputPort() override { owner.forget (this); }

    void start() override
    {
        const std::lock_guard<std::recursive_mutex> held (owner.lock);
        started = true;
    }

    void stop() override
    {
        // Clears started under the lock so no new delivery picks this port, then waits until the
        // delivery thread is no longer calling it.
        std::unique_lock<std::recursive_mutex> held (owner.lock);
        started = false;
        owner.waitUntilNotDelivering (serial, held);
    }

    // A port of another device never becomes live, so it never receives the synthesizer's traffic.
    bool isLive() const { return started && ! dead && ofSynth; }

    SimulatedMidiPorts& owner;
    const int serial;
    const juce::String identifier;
    const bool ofSynth;
    juce::MidiInputCallback& callback;
    bool started = false;  // guarded by the owner's lock
    bool dead = false;     // guarded by the owner's lock
};

class SimulatedMidiPorts::OutputPort final : public MidiPortBackend::Output
{
public:
    OutputPort (SimulatedMidiPorts& ownerToUse, const Port& port)
        : owner (ownerToUse), identifier (port.identifier), ofSynth (port.ofSynth)
    {
    }

    ~OutputPort() override { owner.forget (this); }

    // Not under the owner's lock: the synthesizer's answer may need it for the delivery queue.
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // dead is atomic because this runs outside the owner's lock while the test's thread may
        // set it through unplug, removePort or renewIdentifier; a killed output drops messages
        // without error.
        if (ofSynth && ! dead.load())
            owner.synth.receive (message);
    }

    SimulatedMidiPorts& owner;
    const juce::String identifier;
    const bool ofSynth;
    std::atomic<bool> dead { false };
};

// ---- backend ------------------------------------------------------------------------------------------------------

SimulatedMidiPorts::SimulatedMidiPorts (SimulatedMinilogueXD& synthToUse, Delivery deliveryToUse)
    : synth (synthToUse), delivery (deliveryToUse)
{
    // Identifiers come from one counter shared by both directions, so these four are listed as
    // sim-in-1, sim-in-2, sim-out-3 and sim-out-4.
    addPort (Direction::input, kbdKnob);
    addPort (Direction::input, midiOut);
    addPort (Direction::output, sound);
    addPort (Direction::output, midiIn);

    // Every message the synthesizer sends goes through fromSynth; the id is kept for disconnecting
    // in the destructor.
    outletId = synth.connect ([this] (const juce::MidiMessage& message) { fromSynth (message); });

    // Without this thread deliveryThreadId stays default, which equals no running thread's id, and
    // deliveringSerial stays 0, so waits in waitUntilNotDelivering end at once.
    if (delivery == Delivery::ownThread)
        deliveryThread = std::thread ([this] { runDelivery(); });
}

SimulatedMidiPorts::~SimulatedMidiPorts()
{
    // Disconnecting first keeps new messages from reaching fromSynth while the delivery thread is
    // being shut down.
    synth.disconnect (outletId);

    if (deliveryThread.joinable())
    {
        {
            const std::lock_guard<std::recursive_mutex> held (lock);
            // Set under the lock so the delivery thread cannot miss it between checking its
            // predicate and waiting; messages still queued are never delivered.
            exiting = true;
        }
        changed.notify_all();
        deliveryThread.join();
    }

    // Port objects must not outlive the backend that made them.
    jassert (inputs.empty() && outputs.empty());
}

std::vector<MidiPortBackend::Device> SimulatedMidiPorts::inputDevices() { return devices (Direction::input); }
std::vector<MidiPortBackend::Device> SimulatedMidiPorts::outputDevices() { return devices (Direction::output); }

std::unique_ptr<MidiPortBackend::Input> SimulatedMidiPorts::openInput (const juce::String& identifier,
                                                                      juce::MidiInputCallback& callback)
{
    // An identifier that is unknown, removed, or hidden by unplug counts as refused just like a
    // port marked by refuseOpen.
    const auto* port = findListed (Direction::input, identifier);
    if (port == nullptr || port->refused)
    {
        ++opensRefused;
        return nullptr;
    }

    const std::lock_guard<std::recursive_mutex> held (lock);
    // Serials start at 1 and only grow, so 0 can stand for no delivery in progress and a queued
    // message never reaches a later port.
    auto input = std::make_unique<InputPort> (*this, nextSerial++, *port, callback);
    inputs.push_back (input.get());
    return input;
}

std::unique_ptr<MidiPortBackend::Output> SimulatedMidiPorts::openOutput (const juce::String& identifier)
{
    const auto* port = findListed (Direction::output, identifier);
    if (port == nullptr || port->refused)
    {
        ++opensRefused;
        return nullptr;
    }

    const std::lock_guard<std::recursive_mutex> held (lock);
    // Outputs need no serial because what they send never goes through the queue.
    auto output = std::make_unique<OutputPort> (*this, *port);
    outputs.push_back (output.get());
    return output;
}

// ---- port events --------------------------------------------------------------------------------------------------

void SimulatedMidiPorts::unplug()
{
    // Hiding happens through isListed; objects already open are killed and stay dead after replug,
    // so new port objects must be opened to carry traffic again.
    plugged = false;
    for (const auto& port : ports)
        if (port.ofSynth)
            killPortsOpenedOn (port.direction, port.identifier);
}

// Only lists the ports again under their old identifiers; objects killed by unplug are not
// revived.
void SimulatedMidiPorts::replug() { plugged = true; }

void SimulatedMidiPorts::addPort (Direction direction, const juce::String& name, bool ofSynth)
{
    // Later ports draw from the same counter, so one added right after construction gets sim-in-5
    // or sim-out-5.
    Port port { direction, name, newIdentifier (direction) };
    port.ofSynth = ofSynth;
    ports.push_back (port);
}

void SimulatedMidiPorts::removePort (Direction direction, const juce::String& name)
{
    // The entry stays in the vector marked removed, so it is never listed or found by name again;
    // adding a port with the same name makes a new entry with a new identifier.
    if (auto* port = findByName (direction, name))
    {
        port->removed = true;
        killPortsOpenedOn (direction, port->identifier);
    }
}

void SimulatedMidiPorts::renewIdentifier (Direction direction, const juce::String& name)
{
    if (auto* port = findByName (direction, name))
    {
        // Kills first, because killPortsOpenedOn matches the old identifier; right after
        // construction, renewing the first input kills objects opened on sim-in-1 and lists it as
        // sim-in-5.
        killPortsOpenedOn (direction, port->identifier);
        port->identifier = newIdentifier (direction);
    }
}

void SimulatedMidiPorts::refuseOpen (Direction direction, const juce::String& name, bool refuse)
{
    // Affects only later opens; objects already open keep working. An unknown or removed name is
    // ignored.
    if (auto* port = findByName (direction, name))
        port->refused = refuse;
}

juce::String SimulatedMidiPorts::identifierOf (Direction direction, const juce::String& name) const
{
    // Unlike findListed it ignores plugging, so an unplugged synthesizer port still reports its
    // identifier.
    for (const auto& port : ports)
        if (port.direction == direction && port.name == name && ! port.removed)
            return port.identifier;
    return {};
}

// ---- delivery -----------------------------------------------------------------------------------------------------

int SimulatedMidiPorts::pump()
{
    // Takes the whole queue under the lock and delivers after releasing it, so messages a callback
    // makes the synthesizer send wait for the next pump. The count includes messages dropped
    // because their input stopped or died meanwhile.
    std::deque<Pending> held;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        if (delivery != Delivery::onPump)
            return 0;
        held.swap (pending);
    }

    for (const auto& p : held)
        deliverNow (p.inputSerial, p.message);
    return (int) held.size();
}

bool SimulatedMidiPorts::waitUntilDelivered (int timeoutMs)
{
    // In inlineCall mode nothing is queued, so this returns true at once; in onPump mode no thread
    // empties the queue, so a non-empty queue waits out the timeout and gives false.
    std::unique_lock<std::recursive_mutex> held (lock);
    return changed.wait_for (held, std::chrono::milliseconds (timeoutMs),
                             [this] { return pending.empty() && deliveringSerial == 0; });
}

int SimulatedMidiPorts::liveInputs() const
{
    const std::lock_guard<std::recursive_mutex> held (lock);
    // Counts port objects, so two objects opened on one identifier count twice.
    return (int) std::count_if (inputs.begin(), inputs.end(), [] (const InputPort* in) { return in->isLive(); });
}

int SimulatedMidiPorts::liveOutputs() const
{
    const std::lock_guard<std::recursive_mutex> held (lock);
    return (int) std::count_if (outputs.begin(), outputs.end(),
                                [] (const OutputPort* out) { return out->ofSynth && ! out->dead.load(); });
}

void SimulatedMidiPorts::fromSynth (const juce::MidiMessage& message)
{
    // Targets are fixed by serial when the message arrives: an input started later does not get
    // it, and one stopped or killed before delivery is skipped by the second liveness check.
    std::vector<int> targets;
    {
        const std::lock_guard<std::recursive_mutex> held (lock);
        for (const auto* input : inputs)
            if (input->isLive())
                targets.push_back (input->serial);

        // One entry per live input; with no live input nothing is queued and the message is lost.
        if (delivery != Delivery::inlineCall)
        {
            for (const int serial : targets)
                pending.push_back ({ serial, message });
            changed.notify_all();
            return;
        }
    }

    // Inline delivery runs on the thread that made the synthesizer send.
    for (const int serial : targets)
        deliverNow (serial, message);
}

void SimulatedMidiPorts::deliverNow (int inputSerial, const juce::MidiMessage& message)
{
    // Inline and pumped delivery run on the test's thread: the lock only keeps the port from going away meanwhile.
    const std::lock_guard<std::recursive_mutex> held (lock);
    // Looks the port up again by serial, because a callback for an earlier target may have stopped
    // or destroyed this one.
    if (auto* input = findLiveInput (inputSerial))
        input->callback.handleIncomingMidiMessage (nullptr, message);
}

void SimulatedMidiPorts::runDelivery()
{
    std::unique_lock<std::recursive_mutex> held (lock);
    // Recorded under the lock before the first wait, so a stop() called from a callback on this
    // thread is recognised.
    deliveryThreadId = std::this_thread::get_id();

    for (;;)
    {
        changed.wait (held, [this] { return exiting || ! pending.empty(); });
        if (exiting)
            return;

        // One message per pass, so the lock is given up between messages and stop() or destruction
        // can get in.
        const auto next = std::move (pending.front());
        pending.pop_front();

        if (auto* input = findLiveInput (next.inputSerial))
        {
            // The callback reference is taken while the port is known to exist; deliveringSerial
            // then makes stop() and forget() wait until the call returns, so the port is not
            // destroyed during it although the lock is released.
            auto& callback = input->callback;
            deliveringSerial = next.inputSerial;
            held.unlock();
            callback.handleIncomingMidiMessage (nullptr, next.message);
            held.lock();
            deliveringSerial = 0;
        }
        // Notifies after every message, delivered or dropped, so waitUntilDelivered and waiting
        // stops check again.
        changed.notify_all();
    }
}

void SimulatedMidiPorts::waitUntilNotDelivering (int serial, std::unique_lock<std::recursive_mutex>& held)
{
    // On the delivery thread the call comes from inside a callback, and waiting there for
    // deliveringSerial to change would never end.
    if (std::this_thread::get_id() == deliveryThreadId)
        return;  // a callback stopping its own port
    // A delivery to another input does not hold this wait; only a call on this serial does.
    changed.wait (held, [this, serial] { return deliveringSerial != serial; });
}

// ---- helpers ------------------------------------------------------------------------------------------------------

bool SimulatedMidiPorts::isListed (const Port& port) const { return ! port.removed && (plugged || ! port.ofSynth); }

// Matches the identifier rather than the name, so a port opens only under its current identifier
// while it is listed.
const SimulatedMidiPorts::Port* SimulatedMidiPorts::findListed (Direction direction,
                                                                const juce::String& identifier) const
{
    for (const auto& port : ports)
        if (port.direction == direction && port.identifier == identifier && isListed (port))
            return &port;
    return nullptr;
}

// Skipping removed entries lets a name be used again after removePort.
SimulatedMidiPorts::Port* SimulatedMidiPorts::findByName (Direction direction, const juce::String& name)
{
    for (auto& port : ports)
        if (port.direction == direction && port.name == name && ! port.removed)
            return &port;
    return nullptr;
}

std::vector<MidiPortBackend::Device> SimulatedMidiPorts::devices (Direction direction) const
{
    std::vector<Device> list;
    // Keeps the order of addition, so ports from addPort come after the four made by the
    // constructor.
    for (const auto& port : ports)
        if (port.direction == direction && isListed (port))
            list.push_back ({ port.name, port.identifier });
    return list;
}

void SimulatedMidiPorts::killPortsOpenedOn (Direction direction, const juce::String& identifier)
{
    // Killing only sets a flag that later deliveries and sends check; the objects stay registered
    // until destroyed.
    std::unique_lock<std::recursive_mutex> held (lock);
    if (direction == Direction::input)
    {
        for (auto* input : inputs)
            if (input->identifier == identifier)
                input->dead = true;
    }
    else
    {
        for (auto* output : outputs)
            if (output->identifier == identifier)
                output->dead = true;
    }
}

SimulatedMidiPorts::InputPort* SimulatedMidiPorts::findLiveInput (int serial) const
{
    // Checks liveness too, so a stopped or killed input is treated like one that no longer exists.
    for (auto* input : inputs)
        if (input->serial == serial && input->isLive())
            return input;
    return nullptr;
}

void SimulatedMidiPorts::forget (InputPort* input)
{
    std::unique_lock<std::recursive_mutex> held (lock);
    // Stops the port so the delivery thread skips it, waits for any call in progress on it, and
    // only then unregisters, so nothing reaches the object once its destructor ends.
    input->started = false;
    waitUntilNotDelivering (input->serial, held);
    inputs.erase (std::remove (inputs.begin(), inputs.end(), input), inputs.end());
}

void SimulatedMidiPorts::forget (OutputPort* output)
{
    const std::lock_guard<std::recursive_mutex> held (lock);
    // No wait is needed: an output's sends run on the sender's thread, never on the delivery
    // thread.
    outputs.erase (std::remove (outputs.begin(), outputs.end(), output), outputs.end());
}

juce::String SimulatedMidiPorts::newIdentifier (Direction direction)
{
    // Never reuses a number, so a renewed identifier cannot match objects opened under an earlier
    // one.
    return juce::String (direction == Direction::input ? "sim-in-" : "sim-out-") + juce::String (nextIdentifier++);
}
