// Cost of one software LFO step; the engine runs two every 2 ms.
#include "device/SoftwareLfo.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double tickSeconds = 0.002;
constexpr double tempo = 120.0;
constexpr int fastRate = 110;
constexpr int midSlew = 64;

void softwareLfoTick (benchmark::State& state)
{
    MinilogueXD::SoftwareLfo lfo;
    lfo.waveform = static_cast<int> (state.range (0));
    lfo.rateMode = static_cast<int> (state.range (1));
    lfo.rate = fastRate;
    lfo.slew = midSlew;
    lfo.leadMs = tickSeconds * 1000.0;

    for (auto _ : state)
    {
        lfo.rateModOctaves = 0.0; // the engine refills its inputs before every step
        benchmark::DoNotOptimize (lfo.tick (tickSeconds, tempo));
    }
}
} // namespace

// Waveform 0 saw .. 4 random; rate mode 0 free, 1 BPM, 2 key track.
BENCHMARK (softwareLfoTick)
    ->ArgNames ({ "waveform", "rateMode" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 2 })
    ->Args ({ 3, 0 })
    ->Args ({ 4, 0 });
