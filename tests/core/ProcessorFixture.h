#pragma once

#include "core/PluginProcessor.h"
#include "device/MidiLog.h"
#include "support/ManualClock.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The processor's state blob as bytes, and a restore from such bytes, as a host does them.
inline std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

inline std::vector<uint8_t> stateOf (MinilogueXDAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return bytesOf (block);
}

inline void restore (MinilogueXDAudioProcessor& p, const std::vector<uint8_t>& blob)
{
    p.setStateInformation (blob.data(), (int) blob.size());
}

// The host parameter with that id.
inline HostParameters::Slot& slotOf (MinilogueXDAudioProcessor& p, const char* id)
{
    for (auto& slot : p.hostParams.slots)
        if (std::strcmp (slot->spec->id, id) == 0)
            return *slot;
    throw std::runtime_error (std::string ("no host parameter ") + id);
}

inline int hostValue (MinilogueXDAudioProcessor& p, const char* id)
{
    return slotOf (p, id).param->get();
}

// Every parameter's value, by id.
inline std::map<std::string, int> everyValue (MinilogueXDAudioProcessor& p)
{
    std::map<std::string, int> values;
    for (auto& slot : p.hostParams.slots)
        values[slot->spec->id] = slot->param->get();
    return values;
}

// The host sets a parameter, as its generic controls or an automation lane would; the next tick takes it.
inline void hostSets (MinilogueXDAudioProcessor& p, const char* id, int value)
{
    auto* param = slotOf (p, id).param;
    static_cast<juce::AudioProcessorParameter*> (param)->setValue (param->convertTo0to1 ((float) value));
}

// Records the program and control changes that reach the endpoint's listeners.
class ProgramChangeRecorder final : public MidiIOManager::Listener
{
public:
    struct Change
    {
        int bank;
        int program;
        bool operator== (const Change& other) const { return bank == other.bank && program == other.program; }
    };

    void programChangeReceived (int bank, int program) override { changes.push_back ({ bank, program }); }
    void controlChangeReceived (int cc, int value) override { controlChanges.push_back ({ cc, value }); }

    std::vector<Change> changes;
    std::vector<std::pair<int, int>> controlChanges;
};

// A processor wired to the simulated synthesizer, on an injected clock. With the synthesizer's ports plugged in, the
// processor talks to it over the direct link; unplugged, everything goes through the host's MIDI buffer, which the
// tests carry with runBlock.
class ProcessorFixture
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // Builds the processor; the synthesizer's ports are listed only when plugged.
    void build (bool plugged,
                MinilogueXDAudioProcessor::Deliverable deliverable = MinilogueXDAudioProcessor::Deliverable::plugin)
    {
        // Tests count log lines: start each processor on an empty log, also when tests share one process.
        MidiLog::defaultFile().deleteFile();
        auto backend = std::make_unique<SimulatedMidiPorts> (synth);
        ports = backend.get();
        if (! plugged)
            ports->unplug();
        processor = std::make_unique<MinilogueXDAudioProcessor> (deliverable, std::move (backend), clock);
        // Registers after the processor, as an editor page would.
        processor->midi.listeners.add (&recorder);
    }

    // A second processor on the same clock and synthesizer, unplugged, as a host that opens the project again would
    // build it.
    std::unique_ptr<MinilogueXDAudioProcessor> another()
    {
        auto backend = std::make_unique<SimulatedMidiPorts> (synth);
        backend->unplug();
        return std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::plugin,
                                                            std::move (backend), clock);
    }

    // One audio block with the host's MIDI in; returns what the processor gave the host.
    juce::MidiBuffer runBlock (const juce::MidiBuffer& in = {})
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi (in);
        processor->processBlock (audio, midi);
        return midi;
    }

    static std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& buffer)
    {
        std::vector<juce::MidiMessage> messages;
        for (const auto event : buffer)
            messages.push_back (event.getMessage());
        return messages;
    }

    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines (processor->midi.getLogFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    int countLogLinesContaining (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : logLines())
            if (line.contains (text))
                ++n;
        return n;
    }

    // Runs the message loop, as JUCE's message thread would, until done is set or limitMs have passed; says whether
    // done was set. Message thread.
    static bool runMessagesUntil (const std::atomic<bool>& done, int limitMs = 10000)
    {
        constexpr int sliceMs = 2;
        for (int waited = 0; ! done && waited < limitMs; waited += sliceMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
        return done.load();
    }

    ManualClock clock;
    SimulatedMinilogueXD synth;
    SimulatedMidiPorts* ports = nullptr; // owned by the processor's MIDI endpoint
    ProgramChangeRecorder recorder;      // outlives the processor
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
};
