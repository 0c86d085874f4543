// A user-slot scan against a simulated synthesizer that never answers (its MIDI input not connected), driven by the
// real timers on a running message loop: wall time for the 64 status requests, next to the floor that the scanner's
// own timeouts set, 64 x 13 ticks of 25 ms = 20.8 s. Little comes on top: a request and a late status answer to it
// are on the wire for about 24 ms, long over at each timeout, so the next request goes out at once.
// Run with --benchmark_filter=UserSlotScan; the MIDI log is off and the report goes to a temporary home.
#include "device/MidiIOManager.h"
#include "jobs/UserSlotScanner.h"
#include "support/ProcessJuce.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int slotsAsked = 4 * 16;
constexpr double floorSeconds = slotsAsked * (UserSlotScanner::statusTimeoutTicks + 1) * UserSlotScanner::timerMs / 1000.0;
constexpr int loopSliceMs = 2;
constexpr int giveUpMs = 60000;

void BM_UserSlotScanSilentSynth (benchmark::State& state)
{
    TemporaryHome::use();
    ProcessJuce::start();
    SimulatedMinilogueXD synth;
    synth.addRule (SimulatedMinilogueXD::userSlotStatusRequest).silent = true;
    MidiIOManager midi (std::make_unique<SimulatedMidiPorts> (synth));
    ProcessJuce::stopAtExit();
    midi.loggingEnabled = false;
    UserSlotScanner scanner (midi);

    double seconds = 0.0;
    for (auto _ : state)
    {
        bool finished = false;
        scanner.onFinished = [&finished] { finished = true; };
        const auto began = std::chrono::steady_clock::now();
        scanner.start();
        auto* messages = juce::MessageManager::getInstance();
        const auto limit = juce::Time::getMillisecondCounter() + (juce::uint32) giveUpMs;
        while (! finished && juce::Time::getMillisecondCounter() < limit)
            messages->runDispatchLoopUntil (loopSliceMs);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        if (! finished || synth.count (SimulatedMinilogueXD::userSlotStatusRequest) % slotsAsked != 0)
        {
            state.SkipWithError ("the scan did not ask every slot");
            break;
        }
        state.SetIterationTime (took.count());
        seconds += took.count();
    }
    const auto runs = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["floor_s"] = floorSeconds;
    state.counters["x_floor"] = seconds / runs / floorSeconds;
}
} // namespace

BENCHMARK (BM_UserSlotScanSilentSynth)
    ->UseManualTime()
    ->Unit (benchmark::kSecond)
    ->Iterations (1)
    ->Repetitions (3)
    ->ReportAggregatesOnly (true);
