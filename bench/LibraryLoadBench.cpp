// Whole 500-slot transfers against a simulated synthesizer that answers at once, driven by timers on a running message
// loop: wall time per load and per write, next to the floor that the timers set. A reply reaches a job only through
// the endpoint's 16 ms dispatch tick and the job sends the next slot's request at once, so each program costs one
// dispatch tick: 500 x 16 ms = 8.0 s, plus up to one 20 ms job tick to notice the end. ticks_per_program counts the
// dispatch ticks that a transfer really took, per program.
// Run with --benchmark_filter=Library; the MIDI log is off (it would write to the user's Documents).
#include "core/PatchLibrary.h"
#include "device/MidiIOManager.h"
#include "jobs/LibraryLoader.h"
#include "jobs/LibraryWriter.h"
#include "support/LibraryContent.h"
#include "support/ProcessJuce.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{
constexpr int slots = PatchLibrary::numSlots;
constexpr double floorSeconds = slots * MidiIOManager::timerIntervalMs / 1000.0;
constexpr int loopSliceMs = 2;
constexpr int giveUpMs = 60000;

// The endpoint's dispatch tick, counted: the endpoint's own timer is replaced by one of the same interval that calls
// the same tick, so the count is the number of dispatch passes a transfer waited for.
class CountedDispatch final : public juce::Timer
{
public:
    explicit CountedDispatch (MidiIOManager& m) : midi (m)
    {
        midi.stopTimer();
        startTimer (MidiIOManager::timerIntervalMs);
    }
    ~CountedDispatch() override { stopTimer(); }

    void timerCallback() override
    {
        ++ticks;
        midi.timerCallback();
    }

    MidiIOManager& midi;
    long long ticks = 0;
};

// The simulated synthesizer behind a live endpoint whose log is off.
struct Link
{
    Link()
    {
        ProcessJuce::start();
        midi = std::make_unique<MidiIOManager> (std::make_unique<SimulatedMidiPorts> (synth));
        ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
        midi->loggingEnabled = false;
        dispatch = std::make_unique<CountedDispatch> (*midi);
    }

    // Runs the message loop until done() or the time limit; false when the limit came first.
    static bool runUntil (const std::function<bool()>& done)
    {
        auto* messages = juce::MessageManager::getInstance();
        const auto limit = juce::Time::getMillisecondCounter() + (juce::uint32) giveUpMs;
        while (! done() && juce::Time::getMillisecondCounter() < limit)
            messages->runDispatchLoopUntil (loopSliceMs);
        return done();
    }

    SimulatedMinilogueXD synth;
    std::unique_ptr<MidiIOManager> midi;
    std::unique_ptr<CountedDispatch> dispatch;
};

// One timed transfer: start() begins it, the loop runs until finished, stored() tells whether every slot arrived.
void timeTransfer (benchmark::State& state, Link& link, bool& finished, const std::function<bool()>& start,
                   const std::function<bool()>& stored)
{
    double seconds = 0.0;
    long long ticks = 0;
    for (auto _ : state)
    {
        finished = false;
        const auto ticksBefore = link.dispatch->ticks;
        const auto began = std::chrono::steady_clock::now();
        if (! start())
        {
            state.SkipWithError ("the transfer did not start");
            break;
        }
        const bool ended = Link::runUntil ([&finished] { return finished; });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        if (! ended || ! stored())
        {
            state.SkipWithError ("the transfer did not reach every slot");
            break;
        }
        state.SetIterationTime (took.count());
        seconds += took.count();
        ticks += link.dispatch->ticks - ticksBefore;
    }
    const auto runs = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["floor_s"] = floorSeconds;
    state.counters["x_floor"] = seconds / runs / floorSeconds;
    state.counters["ticks_per_program"] = (double) ticks / runs / slots;
}

void BM_LibraryLoad500Slots (benchmark::State& state)
{
    Link link;
    PatchLibrary library;
    LibraryLoader loader (*link.midi, library);
    bool finished = false;
    loader.onFinished = [&finished] { finished = true; };
    timeTransfer (
        state, link, finished, [&] { return loader.start (0, slots - 1); },
        [&] { return loader.loaded == slots; });
}

void BM_LibraryWrite500Slots (benchmark::State& state)
{
    Link link;
    PatchLibrary library;
    for (int slot = 0; slot < slots; ++slot)
        library.setPatch (slot, LibraryContent::program ("Bench " + std::to_string (slot), slot), false, false);
    LibraryWriter writer (*link.midi, library);
    bool finished = false;
    writer.onFinished = [&finished] { finished = true; };
    timeTransfer (
        state, link, finished, [&] { return writer.start (0, slots - 1, false); },
        [&] { return writer.written == slots && writer.failed == 0; });
}
} // namespace

BENCHMARK (BM_LibraryLoad500Slots)
    ->UseManualTime()
    ->Unit (benchmark::kSecond)
    ->Iterations (1)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_LibraryWrite500Slots)
    ->UseManualTime()
    ->Unit (benchmark::kSecond)
    ->Iterations (1)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
