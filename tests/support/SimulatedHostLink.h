#pragma once

#include "device/MidiIOManager.h"
#include "support/SimulatedMinilogueXD.h"

#include <mutex>
#include <vector>

// The host's MIDI path between the simulated synthesizer and the endpoint, as the processor's block processing runs
// it: runBlock() stands for one audio block. What the synthesizer sent since the last block reaches the endpoint's
// input filter (MidiIOManager::queueIfWanted) while the endpoint has no direct input open, and is dropped otherwise
// (the processor empties the host's buffer); then everything the endpoint queued for the host
// (MidiIOManager::flushHostBound) goes to the synthesizer, in send order. The synthesizer's answers therefore reach
// the endpoint in the following block, and its listeners at the endpoint's next tick.
//
// Threads: runBlock() stands for the audio thread and is called by the test; the synthesizer may send from any one
// thread at a time. The link must be destroyed before the synthesizer and the endpoint.
class SimulatedHostLink final
{
public:
    static constexpr int blockEvents = 8192;  // room reserved in the block's MIDI buffer, in bytes

    SimulatedHostLink (SimulatedMinilogueXD& synth, MidiIOManager& midi);
    ~SimulatedHostLink();

    // One audio block. Returns the number of messages that went to the synthesizer.
    int runBlock();

    // Runs blocks and endpoint ticks alternately (block, tick) until a whole round moves nothing, at most maxRounds.
    // Returns the rounds run. Message thread (it calls MidiIOManager::timerCallback).
    int settle (int maxRounds = 16);

    // While false the host routes nothing either way (messages are lost, as with no route set up in the host).
    bool routed = true;

    size_t heldForEndpoint() const;  // synthesizer messages waiting for the next block
    int toSynthCount = 0;            // messages delivered to the synthesizer so far
    int toEndpointCount = 0;         // messages handed to the endpoint's filter so far

private:
    SimulatedMinilogueXD& synth;
    MidiIOManager& midi;
    int outletId = 0;
    mutable std::mutex lock;  // guards fromSynth
    std::vector<juce::MidiMessage> fromSynth;
    juce::MidiBuffer block;
};
