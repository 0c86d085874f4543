// Cost of one 2 ms step of the software LFO engine with everything routed: LFO 2 and the crossfader on the joystick
// routes (CC 1 and CC 2 on every step), LFO 3 and the logic on directly driven parameters. The timer calls the step
// 500 times a second on the message thread.
#include "core/SoftwareLfoEngine.h"
#include "device/MidiIOManager.h"
#include "device/SoftwareLfo.h"
#include "support/NoMidiPorts.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double stepMs = 2.0;
constexpr int flushEverySteps = 8; // the host takes its queued MIDI with every audio block
constexpr double hostBeatsPerMs = 120.0 / 60000.0;

constexpr int triangleWave = MinilogueXD::SoftwareLfo::triangleWave;
constexpr int sampleAndHoldWave = MinilogueXD::SoftwareLfo::sampleAndHoldWave; // a new value on every cycle
constexpr int freeRate = MinilogueXD::SoftwareLfo::freeRateMode;
constexpr int bpmRate = MinilogueXD::SoftwareLfo::bpmRateMode;
constexpr int lfo2Rate = 100;      // about 5 Hz
constexpr int lfo3Rate = 40;       // a quarter note per cycle at 120 BPM
constexpr int joystickCutoff = 12;
constexpr int resonanceTarget = 51;
constexpr int vco1PitchTarget = 41;
constexpr int depth = 90;
constexpr int logicOr = 1;

// Time that moves only when the benchmark steps it, so every step sees 2 ms pass.
class SteppedClock final : public Clock
{
public:
    double hiResMs() const override { return now; }
    juce::uint32 ms32() const override { return (juce::uint32) (juce::int64) now; }
    double now = 1000.0;
};

void engineStep (benchmark::State& state)
{
    TemporaryHome::use(); // the MIDI log of this run goes there, not to the user's Documents
    juce::ScopedJuceInitialiser_GUI juce;

    SteppedClock clock;
    std::atomic<double> bpm { 120.0 }, ppq { 0.0 }, ppqTime { 0.0 };
    std::atomic<bool> playing { true };
    MidiIOManager midi (std::make_unique<NoMidiPorts>(), clock); // all it sends goes to the host-bound queue
    midi.loggingEnabled = state.range (0) != 0;
    SoftwareLfoEngine engine (bpm, playing, ppq, ppqTime, midi, clock);
    engine.stopTimer(); // the benchmark is the timer

    engine.lfos[0].waveform = triangleWave;
    engine.lfos[0].rateMode = freeRate;
    engine.lfos[0].rate = lfo2Rate;
    engine.lfos[1].waveform = sampleAndHoldWave;
    engine.lfos[1].rateMode = bpmRate;
    engine.lfos[1].rate = lfo3Rate;
    engine.setTarget (0, joystickCutoff);
    engine.setDepth (0, depth);
    engine.setTarget (1, resonanceTarget);
    engine.setDepth (1, depth);
    engine.logicFunction = logicOr;
    engine.setLogicTarget (vco1PitchTarget);
    engine.setLogicDepth (depth);
    engine.setXfadeTarget (joystickCutoff);
    engine.setXfadeDepth (-depth);

    juce::MidiBuffer hostBuffer;
    hostBuffer.ensureSize (MidiIOManager::hostQueueCapacity * 4);
    int steps = 0;
    for (auto _ : state)
    {
        clock.now += stepMs;
        ppq = ppq.load() + stepMs * hostBeatsPerMs;
        ppqTime = clock.now;
        engine.timerCallback();
        if (++steps % flushEverySteps == 0)
        {
            hostBuffer.clear();
            midi.flushHostBound (hostBuffer);
        }
    }
}
} // namespace

// logging: 0 with the MIDI log switched off (the engine's own lines are still written), 1 as at start (every
// control change sent is logged).
BENCHMARK (engineStep)->ArgNames ({ "logging" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
