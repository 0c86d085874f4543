// The periodic port scan on the system's own MIDI (ALSA here): one full scan as the 16 ms tick runs it every 120th
// call, and one device listing, its main part. On a system without the ALSA sequencer each listing is a failed open
// of /dev/snd/seq. The MIDI log is off (it would write to the user's Documents).
#include "device/JuceMidiPortBackend.h"
#include "device/MidiIOManager.h"
#include "support/ProcessJuce.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_MidiPortScan (benchmark::State& state)
{
    ProcessJuce::start();
    MidiIOManager midi (std::make_unique<JuceMidiPortBackend>());
    ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
    midi.loggingEnabled = false;
    for (auto _ : state)
        midi.tryConnectDirectHardwareLink();
    benchmark::DoNotOptimize (midi.linkStatus);
}
BENCHMARK (BM_MidiPortScan)->Unit (benchmark::kMicrosecond);

void BM_MidiDeviceListing (benchmark::State& state)
{
    ProcessJuce::start();
    JuceMidiPortBackend ports;
    for (auto _ : state)
        benchmark::DoNotOptimize (ports.inputDevices());
}
BENCHMARK (BM_MidiDeviceListing)->Unit (benchmark::kMicrosecond);
} // namespace
