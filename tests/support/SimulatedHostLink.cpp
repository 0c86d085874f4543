/*
 * Moves messages between the simulated synthesizer and a MidiIOManager the way a host's audio
 * block would. The synthesizer's sends are collected under a mutex from whichever thread sends
 * them. runBlock() hands them to the endpoint's filter and then flushes the endpoint's host-bound
 * queue to the synthesizer. settle() alternates blocks with endpoint ticks until nothing moves.
 */
#include "support/SimulatedHostLink.h"

SimulatedHostLink::SimulatedHostLink (SimulatedMinilogueXD& synthToUse, MidiIOManager& midiToUse)
    : synth (synthToUse), midi (midiToUse)
{
    block.ensureSize (blockEvents);
    outletId = synth.connect ([this] (const juce::MidiMessage& message) {
        const std::lock_guard<std::mutex> held (lock);
        fromSynth.push_back (message);
    });
}

SimulatedHostLink::~SimulatedHostLink() { synth.disconnect (outletId); }

int SimulatedHostLink::runBlock()
{
    std::vector<juce::MidiMessage> arrived;
    {
        const std::lock_guard<std::mutex> held (lock);
        // Swapping keeps the lock short, so synth.receive() below runs without it. Replies sent
        // during receive land in fromSynth for the next block.
        arrived.swap (fromSynth);
    }

    if (routed && ! midi.hasDirectInput())
    {
        for (const auto& message : arrived)
            midi.queueIfWanted (message);
        // Messages that arrive while the endpoint has a direct input open are dropped and do not
        // count.
        toEndpointCount += (int) arrived.size();
    }

    block.clear();
    midi.flushHostBound (block);

    int delivered = 0;
    if (routed)
    {
        for (const auto metadata : block)
        {
            synth.receive (metadata.getMessage());
            ++delivered;
        }
    }
    toSynthCount += delivered;
    return delivered;
}

int SimulatedHostLink::settle (int maxRounds)
{
    for (int round = 1; round <= maxRounds; ++round)
    {
        const int endpointBefore = toEndpointCount;
        const int moved = runBlock();
        midi.timerCallback();
        // A round is quiet only when nothing went to the synthesizer, nothing reached the endpoint
        // and nothing waits for the next block.
        if (moved == 0 && toEndpointCount == endpointBefore && heldForEndpoint() == 0)
            return round;
    }
    return maxRounds;
}

size_t SimulatedHostLink::heldForEndpoint() const
{
    const std::lock_guard<std::mutex> held (lock);
    return fromSynth.size();
}
