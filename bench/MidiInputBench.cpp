// Incoming MIDI through the endpoint: the input filter, the queue and the tick's decoder and dispatch to listeners.
// Reported as items per second = incoming messages per second. The MIDI log is off (it would write to the user's
// Documents); with it on each message costs one file append.
#include "device/MidiIOManager.h"
#include "support/NoMidiPorts.h"
#include "support/ProcessJuce.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
class Sink final : public MidiIOManager::Listener
{
public:
    void sysExReceived (const std::vector<uint8_t>& body) override { sum += (long) body.size(); }
    void controlChangeReceived (int cc, int value) override { sum += cc + value; }
    void nrpnReceived (int nrpn, int value) override { sum += nrpn + value; }
    void pitchBendReceived (int value) override { sum += value; }
    void noteOffReceived (int note) override { sum += note; }
    void noteOnReceived (int note, int velocity) override { sum += note + velocity; }
    void midiClockTick() override { ++sum; }
    long sum = 0;
};

using Message = std::vector<uint8_t>;

// What a played synthesizer sends in a busy moment: knobs (10-bit pairs), notes, clock, an NRPN.
std::vector<Message> busyTraffic()
{
    std::vector<Message> traffic;
    constexpr int rounds = 32;
    for (int i = 0; i < rounds; ++i)
    {
        const auto v = (uint8_t) (i & 0x7F);
        traffic.push_back ({ 0xB0, 63, (uint8_t) (i & 7) });
        traffic.push_back ({ 0xB0, 43, v });
        traffic.push_back ({ 0xB0, 7, v });
        traffic.push_back ({ 0x90, (uint8_t) (48 + i % 24), 100 });
        traffic.push_back ({ 0x80, (uint8_t) (48 + i % 24), 0 });
        traffic.push_back ({ 0xF8 });
        traffic.push_back ({ 0xE0, 0, v });
        traffic.push_back ({ 0xB1, 7, v }); // another channel: dropped by the filter
    }
    traffic.push_back ({ 0xB0, 98, 35 });
    traffic.push_back ({ 0xB0, 6, 64 });
    return traffic;
}

void runTraffic (benchmark::State& state, const std::vector<Message>& traffic)
{
    ProcessJuce::start();
    MidiIOManager midi (std::make_unique<NoMidiPorts>());
    ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
    midi.loggingEnabled = false;
    Sink sink;
    midi.listeners.add (&sink);
    midi.onNoteOn = [&sink] (int note) { sink.sum += note; };

    for (auto _ : state)
    {
        for (const auto& message : traffic)
            midi.queueIfWanted (message.data(), (int) message.size(), 0.0);
        midi.timerCallback();
    }
    benchmark::DoNotOptimize (sink.sum);
    state.SetItemsProcessed (state.iterations() * (int64_t) traffic.size());
    midi.onNoteOn = nullptr;
    midi.listeners.remove (&sink);
}

void BM_MidiInputChannelMessages (benchmark::State& state)
{
    runTraffic (state, busyTraffic());
}
BENCHMARK (BM_MidiInputChannelMessages);

void BM_MidiInputProgramDumps (benchmark::State& state)
{
    constexpr size_t dumpBytes = 1173; // a current program dump on the wire
    Message dump (dumpBytes, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    runTraffic (state, std::vector<Message> (8, dump));
}
BENCHMARK (BM_MidiInputProgramDumps);

// The other direction for comparison: senders queue for the host, the block takes the queue.
void BM_HostBoundSendAndFlush (benchmark::State& state)
{
    ProcessJuce::start();
    MidiIOManager midi (std::make_unique<NoMidiPorts>());
    ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
    midi.loggingEnabled = false;
    juce::MidiBuffer block;
    constexpr int perBlock = 64;
    block.ensureSize (perBlock * 8);
    for (auto _ : state)
    {
        for (int i = 0; i < perBlock; ++i)
            midi.sendCC (i & 0x7F, i);
        block.clear();
        midi.flushHostBound (block);
    }
    state.SetItemsProcessed (state.iterations() * perBlock);
}
BENCHMARK (BM_HostBoundSendAndFlush);
} // namespace
