#pragma once

#include "device/MidiPortBackend.h"

#include <memory>
#include <vector>

// A system without MIDI ports: MidiIOManager opens nothing, and what it sends goes only to its host-bound queue.
// Header-only, so fuzzers and benchmarks use it without the test support library.
class NoMidiPorts final : public MidiPortBackend
{
public:
    std::vector<Device> inputDevices() override { return {}; }
    std::vector<Device> outputDevices() override { return {}; }
    std::unique_ptr<Input> openInput (const juce::String&, juce::MidiInputCallback&) override { return nullptr; }
    std::unique_ptr<Output> openOutput (const juce::String&) override { return nullptr; }
};
