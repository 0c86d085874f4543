// A whole 500-slot load against a simulated synthesizer that answers at once, driven by the real timers on a running
// message loop: wall time per load, next to the floor that the timers set. A reply reaches the loader only through
// the endpoint's 16 ms dispatch tick and the loader asks for the next slot at once, so each program costs one
// dispatch tick: 500 x 16 ms = 8.0 s, plus up to one 20 ms loader tick to notice the end.
// Run with --benchmark_filter=LibraryLoad; the MIDI log is off (it would write to the user's Documents).
#include "core/PatchLibrary.h"
#include "device/MidiIOManager.h"
#include "jobs/LibraryLoader.h"
#include "support/ProcessJuce.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int slots = PatchLibrary::numSlots;
constexpr double floorSeconds = slots * MidiIOManager::timerIntervalMs / 1000.0;
constexpr int loopSliceMs = 2;
constexpr int giveUpMs = 60000;

void BM_LibraryLoad500Slots (benchmark::State& state)
{
    ProcessJuce::start();
    SimulatedMinilogueXD synth;
    MidiIOManager midi (std::make_unique<SimulatedMidiPorts> (synth));
    ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
    midi.loggingEnabled = false;
    PatchLibrary library;
    LibraryLoader loader (midi, library);
    bool done = false;
    loader.onFinished = [&done] { done = true; };
    auto* messages = juce::MessageManager::getInstance();

    for (auto _ : state)
    {
        done = false;
        const auto began = std::chrono::steady_clock::now();
        if (! loader.start (0, slots - 1))
        {
            state.SkipWithError ("the load did not start");
            break;
        }
        const auto limit = juce::Time::getMillisecondCounter() + (juce::uint32) giveUpMs;
        while (! done && juce::Time::getMillisecondCounter() < limit)
            messages->runDispatchLoopUntil (loopSliceMs);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        if (! done || loader.loaded != slots)
        {
            state.SkipWithError ("the load did not store every slot");
            break;
        }
        state.SetIterationTime (took.count());
        state.counters["floor_s"] = floorSeconds;
        state.counters["x_floor"] = took.count() / floorSeconds;
    }
    state.counters["ticks_per_program"] = 1;
}
BENCHMARK (BM_LibraryLoad500Slots)
    ->UseManualTime()
    ->Unit (benchmark::kSecond)
    ->Iterations (1)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
} // namespace
