#include "core/SoftwareLfoEngine.h"
#include "device/MidiIOManager.h"
#include "device/MidiLog.h"
#include "device/PatchData.h"
#include "support/CaseNameFromWhat.h"
#include "support/ManualClock.h"
#include "support/MidiLogLines.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Target = SoftwareLfoEngine::TargetId;
using Cc = std::pair<int, int>; // number, value

constexpr double stepMs = 2.0;
constexpr int sawWave = MinilogueXD::SoftwareLfo::sawWave;
constexpr int triangleWave = MinilogueXD::SoftwareLfo::triangleWave;
constexpr int squareWave = MinilogueXD::SoftwareLfo::squareWave;
constexpr int sampleAndHoldWave = MinilogueXD::SoftwareLfo::sampleAndHoldWave;
constexpr int flatWave = 7; // any other value: output 64 on every step
constexpr int freeRate = MinilogueXD::SoftwareLfo::freeRateMode;
constexpr int bpmRate = MinilogueXD::SoftwareLfo::bpmRateMode;
constexpr int fastestRate = 127; // 20 Hz in free mode
constexpr int slowestRate = 0;   // 0.02 Hz in free mode

constexpr int cutoffTarget = 50;
constexpr int cutoffCc = 43;
constexpr int delayMixTarget = 37;
constexpr int delayMixCc = 107;
constexpr int multiShapeTarget = 46;

// The engine talks to the simulated synthesizer over its USB ports (the endpoint's direct link); what the synthesizer
// receives is what the engine sent.
class SoftwareLfoEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        midi.onNrpnSent = [this] (int number, int value) { nrpnReports.emplace_back (number, value); };
        logStart = logFile().getSize();
        ASSERT_TRUE (midi.hasDirectOutput());
        ASSERT_TRUE (midi.hasDirectInput());
    }

    // Control changes the synthesizer received since the last call, in order.
    std::vector<Cc> sent()
    {
        std::vector<Cc> out;
        for (; seen < synth.receivedOther.size(); ++seen)
        {
            const auto& message = synth.receivedOther[seen];
            if (message.isController())
                out.emplace_back (message.getControllerNumber(), message.getControllerValue());
        }
        return out;
    }

    static std::vector<int> valuesOf (const std::vector<Cc>& messages, int cc)
    {
        std::vector<int> values;
        for (const auto& [number, value] : messages)
            if (number == cc)
                values.push_back (value);
        return values;
    }

    void step (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.advance (stepMs);
            engine.timerCallback();
        }
    }

    // The user turns a knob on the synthesizer (10-bit values with their CC 63 fine bits); the endpoint decodes the
    // message and delivers it to its listeners on its next tick.
    void synthSendsCc (int cc, int value)
    {
        synth.turnKnob (cc, value);
        midi.timerCallback();
    }

    juce::File logFile() const { return midi.getLogFile(); }

    juce::String logSinceStart() const
    {
        juce::MemoryBlock block;
        logFile().loadFileAsData (block);
        const auto from = (size_t) juce::jmin ((juce::int64) block.getSize(), logStart);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + from, (int) (block.getSize() - from));
    }

    void useLfo (int index, int waveform, int rateMode, int rate)
    {
        auto& lfo = engine.lfos[(size_t) index];
        lfo.waveform = waveform;
        lfo.rateMode = rateMode;
        lfo.rate = rate;
        lfo.phase = 0.0; // start the cycle here, so that phaseDeg alone places the output
    }

    ManualClock clock;
    SimulatedMinilogueXD synth;
    std::unique_ptr<SimulatedMidiPorts> backend = std::make_unique<SimulatedMidiPorts> (synth);
    SimulatedMidiPorts& ports = *backend;
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<double> hostPpqTimeMs { 0.0 };
    MidiIOManager midi { std::move (backend), clock };
    SoftwareLfoEngine engine { hostBpm, hostPlaying, hostPpq, hostPpqTimeMs, midi, clock };
    std::vector<Cc> nrpnReports;
    size_t seen = 0;
    juce::int64 logStart = 0;
};

//==============================================================================
TEST_F (SoftwareLfoEngineTest, NewEngineSendsNothingAndStartsUnrouted)
{
    EXPECT_TRUE (sent().empty());
    EXPECT_EQ (engine.lfoTargets[0], Target::none);
    EXPECT_EQ (engine.lfoTargets[1], Target::none);
    EXPECT_EQ (engine.logicTarget, Target::none);
    EXPECT_EQ (engine.xfadeTarget, Target::none);
    EXPECT_EQ (engine.xfadeMix, 64);
    EXPECT_EQ (engine.midiTrimMs, 0.0);
    EXPECT_EQ (engine.glideIntervalMs, 15.0);

    const auto snap = engine.captureSnapshot();
    for (const auto* lfo : { &snap.lfo2, &snap.lfo3 })
    {
        EXPECT_EQ (lfo->rate, 64);
        EXPECT_EQ (lfo->keyTrackNote, 69);
        EXPECT_EQ (lfo->target, Target::none);
        EXPECT_EQ (lfo->depth, 0);
    }
    EXPECT_EQ (snap.xfadeMix, 64);

    // A reset snapshot (an empty library slot) differs from a new engine.
    const SoftwareLfoEngine::Snapshot reset;
    EXPECT_EQ (reset.xfadeMix, 0);
    EXPECT_EQ (reset.lfo2.rate, 0);
    EXPECT_EQ (reset.lfo3.target, Target::none);
    EXPECT_EQ (reset.logicTarget, Target::none);
}

TEST_F (SoftwareLfoEngineTest, DirectCcTableMapsNumbersToRows)
{
    EXPECT_EQ (SoftwareLfoEngine::directCcIndexForCc (5), 3);
    EXPECT_EQ (SoftwareLfoEngine::directCcIndexForCc (104), 0);
    EXPECT_EQ (SoftwareLfoEngine::directCcIndexForCc (106), 30);
    EXPECT_EQ (SoftwareLfoEngine::directCcIndexForCc (6), -1);
    for (int row = 0; row < SoftwareLfoEngine::directCcTargetCount; ++row)
        EXPECT_EQ (SoftwareLfoEngine::directCcTargets[(size_t) row].targetId, Target::firstDirectCc + row);
}

// The table of parameters the LFOs drive by their own control change, row by row as documented: target, control
// change, range, 10-bit or not, and the baseline a new engine starts from.
TEST_F (SoftwareLfoEngineTest, DirectCcTableIsTheDocumentedOne)
{
    struct Row
    {
        int id, cc;
        double max;
        bool tenBit;
        double start;
    };
    const Row documented[] = {
        { 36, 104, 1023, true, 512 }, { 37, 107, 127, false, 63.5 }, { 38, 110, 127, false, 63.5 },
        { 39, 5, 127, false, 0 },     { 40, 27, 1023, true, 0 },     { 41, 34, 1023, true, 512 },
        { 42, 36, 1023, true, 0 },    { 43, 35, 1023, true, 512 },   { 44, 37, 1023, true, 0 },
        { 45, 41, 1023, true, 0 },    { 46, 54, 1023, true, 0 },     { 47, 39, 1023, true, 0 },
        { 48, 40, 1023, true, 0 },    { 49, 33, 1023, true, 0 },     { 50, 43, 1023, true, 0 },
        { 51, 44, 1023, true, 0 },    { 52, 16, 1023, true, 0 },     { 53, 17, 1023, true, 0 },
        { 54, 18, 1023, true, 0 },    { 55, 19, 1023, true, 0 },     { 56, 20, 1023, true, 0 },
        { 57, 21, 1023, true, 0 },    { 58, 22, 1023, true, 0 },     { 59, 24, 1023, true, 0 },
        { 60, 26, 1023, true, 0 },    { 61, 28, 1023, true, 0 },     { 62, 29, 1023, true, 0 },
        { 63, 108, 1023, true, 0 },   { 64, 109, 1023, true, 0 },    { 65, 105, 1023, true, 0 },
        { 66, 106, 1023, true, 0 },
    };
    ASSERT_EQ (std::size (documented), 31u);
    for (size_t row = 0; row < std::size (documented); ++row)
    {
        const auto& want = documented[row];
        const auto& got = SoftwareLfoEngine::directCcTargets[row];
        EXPECT_EQ (got.targetId, want.id) << "row " << row;
        EXPECT_EQ (got.cc, want.cc) << "target " << want.id;
        EXPECT_EQ (got.max, want.max) << "target " << want.id;
        EXPECT_EQ (got.tenBit, want.tenBit) << "target " << want.id;
        EXPECT_EQ (engine.baselines[row], want.start) << "target " << want.id;
        EXPECT_EQ (SoftwareLfoEngine::directCcIndexForCc (want.cc), (int) row) << "cc " << want.cc;
    }
}

//==============================================================================
// Joystick routes

TEST_F (SoftwareLfoEngineTest, JoystickTargetSendsAssignThenRangeAndOnlyOnce)
{
    engine.setTarget (0, 12);
    const std::vector<Cc> expected { { 99, 0 }, { 98, 34 }, { 6, 12 }, { 63, 4 }, { 99, 0 }, { 98, 35 }, { 6, 12 } };
    EXPECT_EQ (sent(), expected);
    EXPECT_EQ (nrpnReports, (std::vector<Cc> { { 34, 12 } })); // the range is never reported
    EXPECT_EQ (synth.editBuffer[113], 12);                     // Y+ assign: CUTOFF
    EXPECT_EQ (synth.editBuffer[114], 100);                    // Y+ range: 0 %

    engine.setTarget (0, 12);
    EXPECT_TRUE (sent().empty());
}

TEST_F (SoftwareLfoEngineTest, LfoThreeAndCrossfaderShareTheYMinusRoute)
{
    engine.setXfadeDepth (64);
    EXPECT_TRUE (sent().empty()); // nobody holds Y- yet

    engine.setXfadeTarget (7);
    EXPECT_EQ (sent(), (std::vector<Cc> { { 99, 0 }, { 98, 36 }, { 6, 7 }, { 63, 6 }, { 99, 0 }, { 98, 37 }, { 6, 18 } }));

    engine.setTarget (1, 20); // LFO 3 takes the route from the crossfader
    EXPECT_EQ (engine.xfadeTarget, Target::none);
    EXPECT_EQ (sent(), (std::vector<Cc> { { 99, 0 }, { 98, 36 }, { 6, 20 }, { 63, 4 }, { 99, 0 }, { 98, 37 }, { 6, 12 } }));
}

TEST_F (SoftwareLfoEngineTest, JoystickTargetReleasesOnlyAJoystickRoutedPartner)
{
    engine.setLogicTarget (5);
    engine.setTarget (0, 12);
    EXPECT_EQ (engine.logicTarget, Target::none);

    engine.setTarget (0, Target::none);
    engine.setLogicTarget (40); // direct CC: no route
    engine.setTarget (0, 12);
    EXPECT_EQ (engine.logicTarget, 40);
}

TEST_F (SoftwareLfoEngineTest, CrossModulationAndDirectTargetsSendNothing)
{
    for (const int t : { 29, 35, 36, cutoffTarget, 66, 67, -5 })
    {
        engine.setTarget (1, t);
        EXPECT_TRUE (sent().empty()) << t;
    }
    engine.setTarget (2, 12); // no such LFO
    EXPECT_TRUE (sent().empty());
}

struct RangeCase
{
    int depth;
    int stored;
    int fine;   // CC 63
    int coarse; // CC 6
};

void PrintTo (const RangeCase& c, std::ostream* os) { *os << "depth " << c.depth; }

class RangeMessage : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P (RangeMessage, CarriesTheDepthAsTenBitsWithFineBitsFirst)
{
    const auto c = GetParam();
    midi.use10BitCc = false; // range messages send their fine bits whatever the setting
    engine.setTarget (0, 3);
    sent();
    engine.setDepth (0, c.depth);
    EXPECT_EQ (engine.lfoDepths[0], c.stored);
    EXPECT_EQ (sent(), (std::vector<Cc> { { 63, c.fine }, { 99, 0 }, { 98, 35 }, { 6, c.coarse } }));
    EXPECT_TRUE (std::all_of (nrpnReports.begin(), nrpnReports.end(), [] (const Cc& r) { return r.first != 35; }));
}

INSTANTIATE_TEST_SUITE_P (Depths, RangeMessage,
                          ::testing::Values (RangeCase { 0, 0, 4, 12 }, RangeCase { 64, 64, 6, 18 },
                                             RangeCase { -64, -64, 6, 18 }, RangeCase { 127, 127, 0, 25 },
                                             RangeCase { -300, -127, 0, 25 }, RangeCase { 1000, 127, 0, 25 }),
                          [] (const auto& info) { return "Depth" + numberName (info.param.depth); });

TEST_F (SoftwareLfoEngineTest, DepthSendsTheRangeOfWhoeverHoldsTheRoute)
{
    engine.setDepth (0, -300);
    EXPECT_EQ (engine.lfoDepths[0], -127);
    EXPECT_TRUE (sent().empty()); // nobody on Y+

    engine.setLogicDepth (64);
    engine.setLogicTarget (9);
    sent();
    engine.setDepth (0, 10); // LFO 2 is not on the route: the logic's range is sent again
    EXPECT_EQ (sent(), (std::vector<Cc> { { 63, 6 }, { 99, 0 }, { 98, 35 }, { 6, 18 } }));
}

TEST_F (SoftwareLfoEngineTest, JoystickOutputFollowsTheLfoEveryStepAndNegativeDepthInverts)
{
    useLfo (0, flatWave, freeRate, 64);
    engine.setTarget (0, 12);
    engine.setDepth (0, 50);
    sent();
    step (3);
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { 64, 64, 64 }));

    // A square at output phase 0.25 gives 127; depth -50 sends 127 - out.
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.lfos[0].phaseDeg = 90.0;
    engine.setDepth (0, -50);
    sent();
    step();
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { 0 }));

    useLfo (0, sawWave, freeRate, slowestRate);
    engine.lfos[0].phaseDeg = 360.0 * 100.0 / 127.0; // saw output 100
    step();
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { 27 }));
}

//==============================================================================
// Logic and crossfader

struct LogicCase
{
    int function;
    int depth;
    int expectedCc1;
};

void PrintTo (const LogicCase& c, std::ostream* os) { *os << "function " << c.function << " depth " << c.depth; }

class LogicOutput : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<LogicCase> {};

TEST_P (LogicOutput, CombinesTheTwoLfosAtTheMiddleThreshold)
{
    const auto c = GetParam();
    // LFO 2 exactly 64 (high), LFO 3 a saw held at 63 (low).
    useLfo (0, flatWave, freeRate, slowestRate);
    useLfo (1, sawWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 360.0 * 63.0 / 127.0;
    engine.logicFunction = c.function;
    engine.setLogicDepth (c.depth);
    engine.setLogicTarget (12);
    sent();
    step();
    EXPECT_EQ (engine.lfos[0].output, 64);
    EXPECT_EQ (engine.lfos[1].output, 63);
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { c.expectedCc1 }));
}

INSTANTIATE_TEST_SUITE_P (Functions, LogicOutput,
                          ::testing::Values (LogicCase { 0, 100, 0 },     // AND: low
                                             LogicCase { 1, 100, 127 },   // OR: high
                                             LogicCase { 2, 100, 127 },   // XOR: high
                                             LogicCase { 7, 100, 127 },   // any other value: XOR
                                             LogicCase { 0, -100, 127 },  // negative depth inverts
                                             LogicCase { 1, -100, 0 }),
                          [] (const auto& info)
                          { return "Function" + numberName (info.param.function) + "Depth" + numberName (info.param.depth); });

TEST_F (SoftwareLfoEngineTest, CrossfaderBlendsFromLfoTwoToLfoThree)
{
    useLfo (0, squareWave, freeRate, slowestRate); // phase 0: +1 -> 127
    useLfo (1, squareWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 270.0;              // -1 -> 0
    engine.setXfadeDepth (90);
    engine.setXfadeTarget (4);
    sent();

    const struct { int mix; int depth; int cc2; } cases[] = { { 0, 90, 127 }, { 127, 90, 0 }, { 64, 90, 63 },
                                                             { 0, -90, 0 }, { 127, -90, 127 } };
    for (const auto& c : cases)
    {
        engine.xfadeMix = c.mix;
        engine.setXfadeDepth (c.depth);
        sent();
        step();
        EXPECT_EQ (valuesOf (sent(), 2), (std::vector<int> { c.cc2 })) << "mix " << c.mix << " depth " << c.depth;
    }
}

TEST_F (SoftwareLfoEngineTest, LogicAndCrossfaderDriveDirectTargetsAroundTheirBaselines)
{
    useLfo (0, squareWave, freeRate, slowestRate); // +1, high
    useLfo (1, squareWave, freeRate, slowestRate); // +1, high
    engine.logicFunction = 0;                      // AND: lo = +1
    engine.setDirectCcBaseline (cutoffTarget, 300);
    engine.setDirectCcBaseline (delayMixTarget, 20);
    engine.setLogicTarget (cutoffTarget);
    engine.setLogicDepth (127);
    engine.xfadeMix = 0;
    engine.setXfadeTarget (delayMixTarget);
    engine.setXfadeDepth (-127);                   // xo = +1, inverted
    sent();
    clock.advance (300.0);                         // past the hold of the baseline moves
    step();
    // CUTOFF: 300 + 511.5 = 811.5 -> 812 (CC 63 = 4, CC 43 = 101); DELAY MIX: 20 - 63.5 -> 0, and 0 is never sent first.
    const auto messages = sent();
    EXPECT_EQ (valuesOf (messages, cutoffCc), (std::vector<int> { 101 }));
    EXPECT_EQ (valuesOf (messages, 63), (std::vector<int> { 4 }));
    EXPECT_TRUE (valuesOf (messages, delayMixCc).empty());

    engine.setDirectCcBaseline (delayMixTarget, 100);
    clock.advance (300.0);
    step();
    EXPECT_EQ (valuesOf (sent(), delayMixCc), (std::vector<int> { 37 })); // 100 - 63.5 = 36.5 -> 37
}

TEST_F (SoftwareLfoEngineTest, CrossModulationActsOneStepLate)
{
    // LFO 2 at full positive output drives LFO 3's depth: factor 1 + 3 = 4, limited to 2 (u doubled, then limited).
    useLfo (0, squareWave, freeRate, slowestRate);
    useLfo (1, sawWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 360.0 * 0.625;      // saw u = 0.25 -> output 79
    engine.setTarget (0, Target::otherInt);
    engine.setDepth (0, 127);
    step();                                       // LFO 2's previous output was the new record's 0.5: no modulation yet
    EXPECT_EQ (engine.lfos[1].output, 79);
    step();                                       // now LFO 2 was +1: depth factor 2, u = 0.5 -> 95
    EXPECT_EQ (engine.lfos[1].output, 95);
}

// What a cross-modulation target changes, seen with LFO 2 at full positive output: once at depth 0, once at the
// case's depth. LFO 3 and the logic are low, the crossfader sits at LFO 2.
enum class Observed
{
    lfo3RateOctaves,      // log2 of LFO 3's frequency
    lfo3Output,           // LFO 3's output
    lfo3GlideToNewValue,  // LFO 3's output one step after its held value jumped from 0 to 1
    logicCc1,             // the logic's CC 1
    crossfaderCc2         // the crossfader's CC 2
};

struct CrossModCase
{
    const char* name;
    int target;
    int depth;
    int lfo3Waveform;
    Observed observed;
    double change;        // observed at the depth minus observed at depth 0
};

void PrintTo (const CrossModCase& c, std::ostream* os) { *os << c.name; }

class CrossModulation : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<CrossModCase>
{
protected:
    double observe (Observed what)
    {
        auto& lfo3 = engine.lfos[1];
        if (what == Observed::lfo3GlideToNewValue)
        {
            lfo3.smoothed = 0.0;
            lfo3.target = 1.0;
        }
        sent();
        step();
        const auto last = [] (const std::vector<int>& values)
        { return values.empty() ? std::numeric_limits<double>::quiet_NaN() : (double) values.back(); };
        switch (what)
        {
            case Observed::lfo3RateOctaves:     return std::log2 (lfo3.frequencyHz);
            case Observed::lfo3Output:
            case Observed::lfo3GlideToNewValue: return lfo3.output;
            case Observed::logicCc1:            return last (valuesOf (sent(), 1));
            case Observed::crossfaderCc2:       return last (valuesOf (sent(), 2));
        }
        return 0.0;
    }
};

TEST_P (CrossModulation, LfoTwoChangesWhatItsTargetNames)
{
    const auto c = GetParam();
    useLfo (0, squareWave, freeRate, slowestRate); // +1
    useLfo (1, c.lfo3Waveform, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 270.0;              // a square is low here
    engine.logicFunction = 0;                      // AND of high and low: low
    engine.setLogicTarget (12);
    engine.setLogicDepth (127);
    engine.xfadeMix = 0;                           // all LFO 2
    engine.setXfadeTarget (4);
    engine.setXfadeDepth (127);
    engine.setTarget (0, c.target);
    step (2);

    const double without = observe (c.observed);
    engine.setDepth (0, c.depth);
    const double with = observe (c.observed);
    EXPECT_NEAR (with - without, c.change, 1e-9) << "without " << without << ", with " << with;
}

INSTANTIATE_TEST_SUITE_P (
    Targets, CrossModulation,
    ::testing::Values (
        // Three octaves faster.
        CrossModCase { "RateThreeOctavesUp", Target::otherRate, 127, squareWave, Observed::lfo3RateOctaves, 3.0 },
        // Half a cycle on: the low half of the square becomes the high half.
        CrossModCase { "PhaseHalfACycleOn", Target::otherPhase, 127, squareWave, Observed::lfo3Output, 127.0 },
        // Slew 0 jumps to a new held value at once; full slew has barely left the old one.
        CrossModCase { "SlewToFull", Target::otherSlew, 127, sampleAndHoldWave, Observed::lfo3GlideToNewValue, -127.0 },
        // Level 1 - 1 = 0: the logic's low (-1) becomes the middle.
        CrossModCase { "LogicLevelToNothing", Target::logicInt, -127, squareWave, Observed::logicCc1, 64.0 },
        // Position 0 + 0.5: half LFO 2 (127), half LFO 3 (0).
        CrossModCase { "CrossfaderToTheMiddle", Target::crossfader, 127, squareWave, Observed::crossfaderCc2, -63.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SoftwareLfoEngineTest, TempoOfZeroOrLessCountsAsOneHundredTwenty)
{
    useLfo (0, sawWave, bpmRate, 16);
    const auto frequencyAt = [this] (double bpm)
    {
        hostBpm = bpm;
        step();
        return engine.lfos[0].frequencyHz;
    };
    const double at120 = frequencyAt (120.0);
    EXPECT_NEAR (frequencyAt (60.0), at120 / 2.0, 1e-12);
    for (const double bpm : { 0.0, -1.0, -140.0 })
        EXPECT_EQ (frequencyAt (bpm), at120) << bpm;
}

//==============================================================================
// Direct-CC sends

TEST_F (SoftwareLfoEngineTest, DirectTargetSwingsHalfTheRangeEachWayWithFineBitsFirst)
{
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    engine.baselines[14] = 512.0;  // CUTOFF row
    step();                        // +1: asks 1023.5 -> 1023
    EXPECT_EQ (sent(), (std::vector<Cc> { { 63, 7 }, { cutoffCc, 127 } }));
    EXPECT_EQ (SimulatedMinilogueXD::readWide (synth.editBuffer, 60), 1023);

    engine.lfos[0].phaseDeg = 270.0;  // -1: asks 0.5 -> 1
    clock.advance (20.0);             // past the glide interval
    step();
    EXPECT_EQ (sent(), (std::vector<Cc> { { 63, 1 }, { cutoffCc, 0 } }));
    EXPECT_EQ (SimulatedMinilogueXD::readWide (synth.editBuffer, 60), 1);

    midi.use10BitCc = false;
    engine.lfos[0].phaseDeg = 0.0;
    clock.advance (20.0);
    step();
    EXPECT_EQ (sent(), (std::vector<Cc> { { cutoffCc, 127 } }));
}

TEST_F (SoftwareLfoEngineTest, SevenBitTargetsSendTheirControlChangeAlone)
{
    useLfo (1, squareWave, freeRate, slowestRate);
    engine.setTarget (1, delayMixTarget);
    engine.setDepth (1, 64);
    step(); // 63.5 + 0.5 x 127 x 64/127 = 95.5 -> 96
    EXPECT_EQ (sent(), (std::vector<Cc> { { delayMixCc, 96 } }));
}

TEST_F (SoftwareLfoEngineTest, DirectTargetDoesNotRepeatAValueAndNeverStartsWithZero)
{
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.lfos[0].phaseDeg = 270.0; // -1
    engine.setTarget (0, 42);        // VCO1 SHAPE, baseline 0
    engine.setDepth (0, 127);
    step (10);
    EXPECT_TRUE (sent().empty());    // 0 every step, and a missing entry counts as 0

    engine.setDepth (0, 0);
    engine.lfos[0].phaseDeg = 0.0;
    step (10);
    EXPECT_TRUE (sent().empty());    // depth 0 drives nothing
}

TEST_F (SoftwareLfoEngineTest, DirectTargetHoldsForQuarterSecondAfterAUserMove)
{
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 100);
    engine.setDirectCcBaseline (cutoffTarget, 400);
    std::vector<Cc> during;
    for (int i = 0; i < 124; ++i) // 248 ms
    {
        step();
        for (const auto& m : sent())
            during.push_back (m);
    }
    EXPECT_TRUE (valuesOf (during, cutoffCc).empty());

    step();                        // 250 ms after the move
    EXPECT_FALSE (valuesOf (sent(), cutoffCc).empty());
}

TEST_F (SoftwareLfoEngineTest, GlideLimitsSmoothChangesButLetsWrapsThrough)
{
    useLfo (0, sawWave, freeRate, 64);  // about 0.65 Hz: changes on every step
    engine.lfos[0].phaseDeg = 350.0;    // wraps after about 40 ms
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    engine.baselines[14] = 512.0;       // CUTOFF row: the whole swing fits

    std::vector<double> sendTimes;
    std::vector<bool> wrapped;
    for (int i = 0; i < 200; ++i)
    {
        step();
        if (! valuesOf (sent(), cutoffCc).empty())
        {
            sendTimes.push_back (clock.hiResMs());
            wrapped.push_back (engine.lfos[0].outputWrapped || engine.lfos[0].retriggered);
        }
    }

    ASSERT_GT (sendTimes.size(), 10u);
    int edgesSentEarly = 0;
    for (size_t i = 1; i < sendTimes.size(); ++i)
    {
        if (wrapped[i])
        {
            edgesSentEarly += sendTimes[i] - sendTimes[i - 1] < engine.glideIntervalMs ? 1 : 0;
            continue;
        }
        EXPECT_GE (sendTimes[i] - sendTimes[i - 1], engine.glideIntervalMs) << i;
    }
    EXPECT_EQ (edgesSentEarly, 1); // the wrap went out on its own step, inside the glide interval
}

TEST_F (SoftwareLfoEngineTest, SquareEdgeIsSentOnTheStepItHappens)
{
    useLfo (0, squareWave, freeRate, 40); // about 0.18 Hz
    engine.lfos[0].phaseDeg = 175.0;      // the falling edge within about 80 ms
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    step();
    sent();
    bool sawEdge = false;
    for (int i = 0; i < 200 && ! sawEdge; ++i)
    {
        const int before = engine.lfos[0].output;
        step();
        const auto values = valuesOf (sent(), cutoffCc);
        if (engine.lfos[0].output != before)
        {
            sawEdge = true;
            EXPECT_EQ (values, (std::vector<int> { 0 }));
        }
        else
        {
            EXPECT_TRUE (values.empty());
        }
    }
    EXPECT_TRUE (sawEdge);
}

TEST_F (SoftwareLfoEngineTest, TwoSourcesOnOneTargetShareOneGlideClock)
{
    useLfo (0, squareWave, freeRate, slowestRate);                           // +1
    useLfo (1, squareWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 270.0;                                          // -1
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    engine.setTarget (1, cutoffTarget);
    engine.setDepth (1, 127);
    engine.baselines[14] = 512.0;
    step(); // both steps flagged (first step consumes the retrigger): both pass; LFO 3 sends last
    EXPECT_EQ (valuesOf (sent(), cutoffCc), (std::vector<int> { 127, 0 }));
    step(); // no step flags: LFO 2 wants 1023 again, held back by LFO 3's send 2 ms ago
    EXPECT_TRUE (valuesOf (sent(), cutoffCc).empty());
}

//==============================================================================
// The step's host position, state line and couplings

struct ExtrapolationCase
{
    const char* what;
    bool timeKnown;   // the host gave the time at which it read its position
    double ageMs;     // age of that position at the step
    double beatsAdded;
};

void PrintTo (const ExtrapolationCase& c, std::ostream* os) { *os << c.what; }

class HostPositionExtrapolation : public SoftwareLfoEngineTest,
                                  public ::testing::WithParamInterface<ExtrapolationCase>
{
};

TEST_P (HostPositionExtrapolation, MovesThePositionOnByAtMostAQuarterSecond)
{
    const auto& c = GetParam();
    hostBpm = 120.0; // 2 beats a second
    hostPpq = 3.0;
    hostPpqTimeMs = c.timeKnown ? clock.hiResMs() + stepMs - c.ageMs : 0.0;
    step();
    EXPECT_NEAR (engine.hostBeatPosition, 3.0 + c.beatsAdded, 1e-9);
    EXPECT_NEAR (engine.beatPosition, 3.0 + c.beatsAdded, 1e-9); // no MIDI clock: the host's position is used
}

const ExtrapolationCase extrapolationCases[] = {
    { "NoTimeNoExtrapolation", false, 0.0, 0.0 },
    { "FreshPositionAsRead", true, 0.0, 0.0 },
    { "TenthOfASecondOn", true, 100.0, 0.2 },
    { "QuarterSecondOn", true, 250.0, 0.5 },
    { "OlderPositionStopsAtAQuarterSecond", true, 400.0, 0.5 },
    { "FrozenHostStopsAtAQuarterSecond", true, 60000.0, 0.5 },
    { "PositionStampedAheadIsNotMovedBack", true, -50.0, 0.0 },
};

INSTANTIATE_TEST_SUITE_P (Cases, HostPositionExtrapolation, ::testing::ValuesIn (extrapolationCases),
                          CaseNameFromWhat());

TEST_F (SoftwareLfoEngineTest, StateLineComesEveryThousandStepsAndCountsTheSendsSinceTheLast)
{
    useLfo (0, sawWave, freeRate, 64); // changes on every step: CUTOFF goes out once per glide interval
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    engine.baselines[14] = 512.0;

    const auto stateLines = [this]
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (logSinceStart()))
            if (line.contains ("LFODIAG STATE clk="))
                lines.add (line);
        return lines;
    };

    int sendsSinceLine = 0;
    int sendsAtLine = -1;
    for (int i = 1; i <= 2000; ++i)
    {
        step();
        const bool lineNow = i == 1000 || i == 2000;
        // A step logs its state line before it sends, so its own sends count towards the next line.
        if (i == 2000)
            sendsAtLine = sendsSinceLine;
        if (lineNow)
            sendsSinceLine = 0;
        sendsSinceLine += (int) valuesOf (sent(), cutoffCc).size();
        if (i == 999 || i == 1999)
            EXPECT_EQ (stateLines().size(), i / 1000) << i;
        if (lineNow)
            EXPECT_EQ (stateLines().size(), i / 1000) << i;
    }
    const auto lines = stateLines();
    ASSERT_EQ (lines.size(), 2);
    ASSERT_GT (sendsAtLine, 100); // 2 s at one send per 15 ms
    EXPECT_TRUE (lines[1].contains (" sends=" + juce::String (sendsAtLine) + " ")) << lines[1] << " / " << sendsAtLine;
}

// LFO 2 is high (+1), LFO 3 low (-1). The logic on XFADER INT scales the crossfader's output, the crossfader on
// LOGIC INT the logic's. Each sees the other's previous step, and its own previous output plays no part.
struct CouplingCase
{
    const char* what;
    bool logicDrives;      // the logic drives the crossfader's level; else the crossfader drives the logic's
    int logicFunction;     // AND gives lo = -1, OR lo = +1 (times its level)
    int xfadeMix;          // 0 gives xo = +1 (all LFO 2), 127 xo = -1 (all LFO 3), times its level
    double driverOutput;   // the driving source's output on every step
    double drivenFirst;    // the driven output on the first step, when the driver's previous output was 0
};

void PrintTo (const CouplingCase& c, std::ostream* os) { *os << c.what; }

class LogicCrossfaderCoupling : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<CouplingCase>
{
};

TEST_P (LogicCrossfaderCoupling, ScalesTheOtherOneStepLate)
{
    const auto& c = GetParam();
    constexpr int depth = 64;
    useLfo (0, squareWave, freeRate, slowestRate);
    useLfo (1, squareWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 270.0;
    engine.logicFunction = c.logicFunction;
    engine.xfadeMix = c.xfadeMix;
    if (c.logicDrives)
    {
        engine.setLogicTarget (Target::xfadeInt);
        engine.setLogicDepth (depth);
    }
    else
    {
        engine.setXfadeTarget (Target::logicInt);
        engine.setXfadeDepth (depth);
    }
    const auto driver = [&] { return c.logicDrives ? engine.logicOutput : engine.xfadeOutput; };
    const auto driven = [&] { return c.logicDrives ? engine.xfadeOutput : engine.logicOutput; };

    step();
    EXPECT_DOUBLE_EQ (driver(), c.driverOutput);
    EXPECT_DOUBLE_EQ (driven(), c.drivenFirst);
    step();
    EXPECT_NEAR (driven(), c.drivenFirst * (1.0 + c.driverOutput * depth / 127.0), 1e-12);
    EXPECT_DOUBLE_EQ (driver(), c.driverOutput); // the coupling runs one way only
}

const CouplingCase couplingCases[] = {
    { "LogicOnXfaderIntScalesTheCrossfader", true, 0, 0, -1.0, 1.0 },
    { "CrossfaderOnLogicIntScalesTheLogic", false, 1, 127, -1.0, 1.0 },
};

INSTANTIATE_TEST_SUITE_P (Cases, LogicCrossfaderCoupling, ::testing::ValuesIn (couplingCases), CaseNameFromWhat());

TEST_F (SoftwareLfoEngineTest, OtherCrossModulationTargetsOfLogicAndCrossfaderDoNothing)
{
    useLfo (0, squareWave, freeRate, slowestRate);
    useLfo (1, squareWave, freeRate, slowestRate);
    engine.lfos[1].phaseDeg = 270.0;
    engine.logicFunction = 1;
    engine.xfadeMix = 127;
    engine.setLogicDepth (127);
    engine.setXfadeDepth (127);
    for (const int target : { 29, 30, 31, 32, 33, 35 })
    {
        engine.setLogicTarget (target);
        engine.setXfadeTarget (target == 33 ? 34 : target); // the crossfader on 34 is its own level: no effect either
        step (2);
        EXPECT_DOUBLE_EQ (engine.logicOutput, 1.0) << target;
        EXPECT_DOUBLE_EQ (engine.xfadeOutput, -1.0) << target;
        EXPECT_EQ (engine.lfos[0].output, 127) << target;
        EXPECT_EQ (engine.lfos[1].output, 0) << target;
    }
}

// Sample and hold moves in steps only when it takes a new value: a cycle wrap that takes none (key sync on, no note
// held) is a smooth change and waits for the glide interval like any other.
TEST_F (SoftwareLfoEngineTest, SampleAndHoldStepsOnlyOnANewSample)
{
    useLfo (0, sampleAndHoldWave, freeRate, fastestRate); // 20 Hz: a wrap every 50 ms
    engine.lfos[0].keySync = true;
    engine.lfos[0].slew = 100;     // the held value glides, so it changes on most steps
    engine.noteOffReceived (1);    // released and nothing held: wraps take no new sample
    engine.glideIntervalMs = 60.0; // longer than a cycle
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 127);
    engine.baselines[14] = 512.0;

    double lastSend = -1.0;
    int wrapsWithoutSample = 0;
    int sends = 0;
    for (int i = 0; i < 300; ++i)
    {
        step();
        const auto& lfo = engine.lfos[0];
        wrapsWithoutSample += lfo.outputWrapped && ! lfo.sampled ? 1 : 0;
        if (valuesOf (sent(), cutoffCc).empty())
            continue;
        ++sends;
        if (lastSend >= 0.0 && ! lfo.sampled)
            EXPECT_GE (clock.hiResMs() - lastSend, engine.glideIntervalMs) << "step " << i;
        lastSend = clock.hiResMs();
    }
    EXPECT_GE (wrapsWithoutSample, 5);
    EXPECT_GE (sends, 5);

    // A key-sync restart takes a new sample: it goes out at once, inside the glide interval. (The restart's step
    // advances by 0 s, so without slew the new value shows at once.)
    engine.lfos[0].slew = 0;
    clock.advance (100.0);
    step();
    sent();
    engine.noteOnReceived (60, 100);
    step();
    EXPECT_TRUE (engine.lfos[0].sampled);
    EXPECT_EQ (valuesOf (sent(), cutoffCc).size(), 1u);
}

//==============================================================================
// Both edges of the engine's time windows

class EngineWindow;

struct WindowCase
{
    const char* what;
    bool (EngineWindow::*probe) (double);  // true when the second event fell inside the window
    double gapMs;
    bool inside;
};

void PrintTo (const WindowCase& c, std::ostream* os) { *os << c.what; }

class EngineWindow : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<WindowCase>
{
public:
    // Two different notes by the same route: the second is debounced inside the window.
    bool debounce (double gap)
    {
        engine.noteOnReceived (60, 100);
        clock.advance (gap);
        engine.noteOnReceived (62, 100);
        return engine.lastKeySyncNote == 60;
    }

    // The same note by the fast route, then by the listener: a duplicate inside the window.
    bool crossRoute (double gap)
    {
        engine.handNoteOn (60, clock.hiResMs(), false);
        engine.timerCallback();
        clock.advance (gap);
        engine.noteOnReceived (60, 100);
        return engine.lastKeySyncRoute == SoftwareLfoEngine::NoteRoute::audio;
    }

    // An isolated control change on a driven target is an echo; a second one inside the window continues a run and
    // is taken as a move.
    bool echoRun (double gap)
    {
        drive();
        engine.controlChangeReceived (cutoffCc, 100);
        clock.advance (gap);
        engine.controlChangeReceived (cutoffCc, 200);
        return engine.baselines[14] == 200.0;
    }

    // Questions about one message get one answer inside the window.
    bool sameQuestion (double gap)
    {
        drive();
        const bool first = engine.shouldIgnoreIncomingCc (cutoffCc); // first ever: an echo
        clock.advance (gap);
        return engine.shouldIgnoreIncomingCc (cutoffCc) == first;
    }

    // A user move holds the engine's sends on that number inside the window.
    bool userMoveHold (double gap)
    {
        useLfo (0, squareWave, freeRate, slowestRate);
        drive();
        engine.setDirectCcBaseline (cutoffTarget, 400);
        clock.advance (gap);
        engine.timerCallback();
        return valuesOf (sent(), cutoffCc).empty();
    }

    // The MIDI clock's last tick is used when its age is -1 ms to 2 periods, both included.
    bool clockAge (double age)
    {
        const double lastTick = startClock();
        clock.set (lastTick + age);
        engine.timerCallback();
        return engine.clockFollowing;
    }

    bool clockAgeBeyondTwoPeriods (double beyond)
    {
        const double lastTick = startClock();
        clock.set (lastTick + 2.0 * midi.clock.read().tickPeriodMs + beyond);
        engine.timerCallback();
        return engine.clockFollowing;
    }

private:
    void drive()
    {
        engine.setTarget (0, cutoffTarget);
        engine.setDepth (0, 30);
    }

    double startClock()
    {
        synth.sendStart();
        clock.advance (20.0);
        synth.sendClockTicks (1);
        const auto reading = midi.clock.read();
        EXPECT_TRUE (reading.running && reading.valid);
        return reading.lastTickMs;
    }
};

TEST_P (EngineWindow, SeparatesInsideFromOutside)
{
    const auto& c = GetParam();
    EXPECT_EQ ((this->*c.probe) (c.gapMs), c.inside);
}

const WindowCase windowCases[] = {
    { "DebounceAt29.9ms", &EngineWindow::debounce, 29.9, true },
    { "DebounceEndsAt30ms", &EngineWindow::debounce, 30.0, false },
    { "CrossRouteDuplicateAt149.9ms", &EngineWindow::crossRoute, 149.9, true },
    { "CrossRouteEndsAt150ms", &EngineWindow::crossRoute, 150.0, false },
    { "EchoRunGoesOnAt699.9ms", &EngineWindow::echoRun, 699.9, true },
    { "EchoRunEndsAt700ms", &EngineWindow::echoRun, 700.0, false },
    { "SameAnswerAt0.9ms", &EngineWindow::sameQuestion, 0.9, true },
    { "NewQuestionAt1ms", &EngineWindow::sameQuestion, 1.0, false },
    { "UserMoveHoldsAt249.9ms", &EngineWindow::userMoveHold, 249.9, true },
    { "UserMoveHoldEndsAt250ms", &EngineWindow::userMoveHold, 250.0, false },
    { "ClockTickOneMsAheadIsUsed", &EngineWindow::clockAge, -1.0, true },
    { "ClockTickFurtherAheadIsIgnored", &EngineWindow::clockAge, -1.25, false },
    { "ClockTickJustNowIsUsed", &EngineWindow::clockAge, 0.0, true },
    { "ClockTickJustUnderTwoPeriodsOldIsUsed", &EngineWindow::clockAgeBeyondTwoPeriods, -0.25, true },
    { "ClockTickJustOverTwoPeriodsOldIsIgnored", &EngineWindow::clockAgeBeyondTwoPeriods, 0.25, false },
};

INSTANTIATE_TEST_SUITE_P (Edges, EngineWindow, ::testing::ValuesIn (windowCases), CaseNameFromWhat());

//==============================================================================
// Program change

TEST_F (SoftwareLfoEngineTest, ProgramChangeSwitchesRoutingOffAndCentresUsedJoystickRoutes)
{
    engine.setTarget (0, 3);
    engine.setTarget (1, cutoffTarget);
    engine.setLogicTarget (45);
    engine.setXfadeTarget (33);
    engine.setDepth (1, 40);
    sent();

    // The synthesizer reports a program change; the endpoint tells its listeners.
    synth.selectProgram (5);
    midi.timerCallback();

    EXPECT_EQ (sent(), (std::vector<Cc> { { 1, 0 } }));
    EXPECT_EQ (engine.lfoTargets[0], Target::none);
    EXPECT_EQ (engine.lfoTargets[1], Target::none);
    EXPECT_EQ (engine.logicTarget, Target::none);
    EXPECT_EQ (engine.xfadeTarget, Target::none);
    EXPECT_EQ (engine.lfoDepths[1], 40); // depths stay

    engine.setXfadeTarget (10);
    sent();
    engine.programChangeReceived (0, 0);
    EXPECT_EQ (sent(), (std::vector<Cc> { { 2, 0 } }));
    step (5);
    EXPECT_TRUE (sent().empty()); // nothing is driven any more
}

//==============================================================================
// Notes and key sync

TEST_F (SoftwareLfoEngineTest, NoteArrivingByBothRoutesRestartsOnce)
{
    engine.lfos[0].keySync = true;
    midi.onNoteOn = [this] (int note) { engine.handNoteOn (note, clock.hiResMs(), false); };

    synth.playNote (60, 100);                                                  // the input filter's hook: fast route
    step();                                                                    // the step restarts (AUDIO)
    EXPECT_EQ (engine.lastKeySyncRoute, SoftwareLfoEngine::NoteRoute::audio);
    const double restartedAt = engine.lastKeySyncMs;

    clock.advance (40.0);
    midi.timerCallback();                                                      // the same note by the listener
    EXPECT_EQ (engine.lastKeySyncMs, restartedAt);
    const auto log = logSinceStart();
    EXPECT_TRUE (log.contains ("LFODIAG NOTEON note=60")) << log;
    EXPECT_TRUE (log.contains ("via=LISTENER CROSS-ROUTE DUPLICATE (no reset)")) << log;

    clock.advance (120.0);                                                     // 160 ms after the restart
    engine.noteOnReceived (60, 90);
    EXPECT_GT (engine.lastKeySyncMs, restartedAt);
    EXPECT_EQ (engine.lastKeySyncRoute, SoftwareLfoEngine::NoteRoute::listener);
}

TEST_F (SoftwareLfoEngineTest, NotesCloserThanThirtyMsAreDebounced)
{
    engine.lfos[1].keySync = true;
    engine.noteOnReceived (60, 100);
    const double first = engine.lastKeySyncMs;
    clock.advance (20.0);
    engine.noteOnReceived (62, 100);
    EXPECT_EQ (engine.lastKeySyncMs, first);
    EXPECT_EQ (engine.lastKeySyncNote, 60);
    EXPECT_EQ (engine.lfos[1].keyTrackNote, 62); // the key-track note follows every note
    EXPECT_TRUE (logSinceStart().contains ("LFODIAG NOTEON note=62"));
    EXPECT_TRUE (logSinceStart().contains ("via=LISTENER DEBOUNCED (no reset)"));

    clock.advance (15.0); // 35 ms after the first
    engine.noteOnReceived (64, 100);
    EXPECT_EQ (engine.lastKeySyncNote, 64);
}

TEST_F (SoftwareLfoEngineTest, KeySyncRestartsTheLfoFromItsPhaseOffset)
{
    useLfo (0, sawWave, freeRate, 64);
    engine.lfos[0].keySync = true;
    engine.setTarget (0, 1);
    engine.setDepth (0, 127);
    step (300); // 0.6 s: well into the cycle
    sent();
    ASSERT_GT (engine.lfos[0].output, 40);

    synth.playNote (60, 100);
    midi.timerCallback();
    step();
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { 0 })); // a saw restarted at output phase 0

    // A note-on of velocity 0 is a note-off: no restart.
    step (100);
    const double restartedAt = engine.lastKeySyncMs;
    synth.releaseNote (62, true);
    midi.timerCallback();
    EXPECT_EQ (engine.lastKeySyncMs, restartedAt);
    engine.noteOnReceived (63, 0);
    EXPECT_EQ (engine.lastKeySyncMs, restartedAt);
}

// The step that follows a key-sync restart starts the cycle at the phase setting, not one step past it. At 20 Hz one
// 2 ms step is 0.04 of a cycle, enough to move every output below.
struct RestartCase
{
    const char* what;
    int waveform;
    double phaseDeg;
    int output; // on the first step after the note-on
};

void PrintTo (const RestartCase& c, std::ostream* os) { *os << c.what; }

class KeySyncRestart : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P (KeySyncRestart, FirstStepStartsAtThePhaseSetting)
{
    const auto& c = GetParam();
    useLfo (0, c.waveform, freeRate, fastestRate);
    engine.lfos[0].keySync = true;
    engine.lfos[0].phaseDeg = c.phaseDeg;
    engine.setTarget (0, 1);
    engine.setDepth (0, 127);
    step (8); // 0.32 of a cycle on
    const double start = c.phaseDeg / 360.0;
    ASSERT_GT (std::abs (engine.lfos[0].outputPhase - start), 0.1);
    sent();

    synth.playNote (60, 100);
    midi.timerCallback();
    step();
    EXPECT_TRUE (engine.lfos[0].retriggered);
    EXPECT_DOUBLE_EQ (engine.lfos[0].outputPhase, start);
    EXPECT_EQ (engine.lfos[0].output, c.output);
    EXPECT_EQ (valuesOf (sent(), 1), (std::vector<int> { c.output }));

    step(); // and the next one moves on by its own time
    EXPECT_NEAR (engine.lfos[0].outputPhase, start + stepMs / 1000.0 * 20.0, 1e-9);
}

const RestartCase restartCases[] = {
    { "SawFromZero", sawWave, 0.0, 0 },
    { "SawFromAQuarter", sawWave, 90.0, 32 },
    { "TriangleFromItsPeak", triangleWave, 180.0, 127 },
    { "SquareJustBeforeItsEdge", squareWave, 175.0, 127 },
};

INSTANTIATE_TEST_SUITE_P (Cases, KeySyncRestart, ::testing::ValuesIn (restartCases), CaseNameFromWhat());

TEST_F (SoftwareLfoEngineTest, HostNoteOnWaitsForTheKeySyncDelay)
{
    engine.lfos[0].keySync = true;
    engine.keySyncDelayMs = 10.0;
    engine.handNoteOn (48, clock.hiResMs(), true);
    step (4); // 8 ms
    EXPECT_EQ (engine.lastKeySyncNote, -1);
    step();   // 10 ms
    EXPECT_EQ (engine.lastKeySyncNote, 48);
    EXPECT_EQ (engine.lastKeySyncRoute, SoftwareLfoEngine::NoteRoute::audio);

    // Notes from the synthesizer's side (the input filter's hook) are not delayed.
    clock.advance (100.0);
    engine.handNoteOn (50, clock.hiResMs(), false);
    step();
    EXPECT_EQ (engine.lastKeySyncNote, 50);
}

TEST_F (SoftwareLfoEngineTest, KeySyncDelayOfZeroOrLessNeverHoldsAHostNote)
{
    engine.lfos[0].keySync = true;
    int note = 40;
    for (const double delay : { 0.0, -5.0, -120.0 })
    {
        clock.advance (100.0); // past the debounce of the previous restart
        engine.keySyncDelayMs = delay;
        // Stamped later than the step (the audio callback's time may lead): a delay of 0 or less still waits for nothing.
        engine.handNoteOn (++note, clock.hiResMs() + 200.0, true);
        step();
        EXPECT_EQ (engine.lastKeySyncNote, note) << delay;
        EXPECT_EQ (engine.delayedNoteOn, -1) << delay;
    }
}

TEST_F (SoftwareLfoEngineTest, HostNoteOffsClearHeldNotesAndGateSampleAndHold)
{
    engine.noteOnReceived (3, 100);
    clock.advance (50.0);
    engine.noteOnReceived (70, 100);
    EXPECT_TRUE (engine.heldNotes[3] && engine.heldNotes[70]);

    engine.handNoteOff (3);
    engine.handNoteOff (70);
    EXPECT_EQ (engine.noteOffMask[0].load(), uint64_t { 1 } << 3);
    EXPECT_EQ (engine.noteOffMask[1].load(), uint64_t { 1 } << 6);
    step();
    EXPECT_FALSE (engine.heldNotes[3] || engine.heldNotes[70]);
    EXPECT_EQ (engine.noteOffMask[0].load(), 0u);
    EXPECT_FALSE (engine.lfos[0].resampleOnWrap); // released and nothing held: the gate is closed

    synth.playNote (40, 100);
    midi.timerCallback();
    step();
    EXPECT_TRUE (engine.lfos[0].resampleOnWrap);
}

TEST_F (SoftwareLfoEngineTest, NoteOffOutsideTheKeyboardIsCountedButChangesNoEntry)
{
    engine.noteOnReceived (10, 100);
    engine.noteOffReceived (200);
    EXPECT_TRUE (engine.noteOffSeen);
    EXPECT_TRUE (engine.heldNotes[10]);
    EXPECT_TRUE (logSinceStart().contains ("LFODIAG NOTEOFF note=200"));
    EXPECT_TRUE (logSinceStart().contains ("held=1"));
}

// ---- order of a note's on and off within one step

// One hand-over from the host's MIDI, as the audio callback makes it.
struct NoteEvent
{
    bool on;
    int note;
};

struct NoteOrderCase
{
    const char* what;
    std::vector<NoteEvent> events;   // handed over in this order, all within one step
    std::vector<int> heldAfter;      // notes held after the step (of 60 and 62)
};

constexpr NoteEvent on60 { true, 60 };
constexpr NoteEvent off60 { false, 60 };
constexpr NoteEvent on62 { true, 62 };
constexpr NoteEvent off62 { false, 62 };

const NoteOrderCase noteOrderCases[] = {
    { "OnThenOffEndsReleased", { on60, off60 }, {} },
    { "OffThenOnEndsHeld", { off60, on60 }, { 60 } },
    { "OnOffOnEndsHeld", { on60, off60, on60 }, { 60 } },
    { "OffOnOffEndsReleased", { off60, on60, off60 }, {} },
    { "OnThenOffOfAnotherNoteKeepsTheFirst", { on60, off62 }, { 60 } },
    { "TwoNotesOnThenOffEndReleased", { on62, off62, on60, off60 }, {} },
    { "OnThenOffThenAnotherNoteKeepsOnlyTheLast", { on60, off60, on62 }, { 62 } },
};

void PrintTo (const NoteOrderCase& c, std::ostream* os) { *os << c.what; }

class NoteOrder : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<NoteOrderCase>
{
};

TEST_P (NoteOrder, DecidesWhetherTheNoteEndsHeld)
{
    for (const int delay : { 0, 10 })
    {
        SCOPED_TRACE (delay);
        engine.keySyncDelayMs = delay;
        engine.lfos[0].keySync = true;
        // 60 starts held (a key played again is then an off and an on); a released note first closes the gate.
        engine.noteOnReceived (60, 100);
        engine.noteOffReceived (62);
        clock.advance (200.0); // past the debounce and the cross-route window of that note-on
        step();

        for (const auto& event : GetParam().events)
        {
            if (event.on)
                engine.handNoteOn (event.note, clock.hiResMs(), true);
            else
                engine.handNoteOff (event.note);
        }
        step (delay / 2 + 1); // the postponed note-on comes due on the last of these steps

        for (const int note : { 60, 62 })
        {
            const auto& held = GetParam().heldAfter;
            EXPECT_EQ (engine.heldNotes[(size_t) note], std::find (held.begin(), held.end(), note) != held.end())
                << note;
        }
        // Sample and hold resamples on wraps only while a note is held.
        EXPECT_EQ (engine.lfos[0].resampleOnWrap, ! GetParam().heldAfter.empty());
        // Every note-on still restarts key-synced LFOs, whenever it was released.
        EXPECT_EQ (engine.lastKeySyncRoute, SoftwareLfoEngine::NoteRoute::audio);
        EXPECT_EQ (engine.delayedNoteOn, -1);

        for (int note = 0; note < SoftwareLfoEngine::noteCount; ++note)
            engine.noteOffReceived (note);
        clock.advance (100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, NoteOrder, ::testing::ValuesIn (noteOrderCases), CaseNameFromWhat());

TEST_F (SoftwareLfoEngineTest, ReleaseOfAPostponedNoteWaitsForIt)
{
    engine.lfos[0].keySync = true;
    engine.keySyncDelayMs = 20.0;
    engine.noteOnReceived (40, 100);  // another note keeps the gate open meanwhile
    clock.advance (100.0);

    engine.handNoteOn (60, clock.hiResMs(), true);
    step();
    engine.handNoteOff (60);           // a short note: released while its key sync is still postponed
    step();
    EXPECT_EQ (engine.delayedNoteOn, 60);
    EXPECT_FALSE (engine.heldNotes[60]);
    const auto before = logSinceStart();
    EXPECT_FALSE (before.contains ("LFODIAG NOTEOFF note=60")) << before; // not yet: it follows its note-on

    step (9); // 22 ms: due
    EXPECT_EQ (engine.delayedNoteOn, -1);
    EXPECT_EQ (engine.lastKeySyncNote, 60);
    EXPECT_FALSE (engine.heldNotes[60]);
    const auto log = logSinceStart();
    const int onAt = log.indexOf ("LFODIAG NOTEON note=60");
    const int offAt = log.indexOf ("LFODIAG NOTEOFF note=60");
    EXPECT_TRUE (onAt >= 0 && offAt > onAt) << log;
}

TEST_F (SoftwareLfoEngineTest, ReplacedPostponedNoteKeepsItsRelease)
{
    engine.keySyncDelayMs = 20.0;
    engine.noteOnReceived (60, 100);  // held from before
    clock.advance (100.0);

    engine.handNoteOn (60, clock.hiResMs(), true);
    step();
    engine.handNoteOff (60);
    step();
    engine.handNoteOn (62, clock.hiResMs(), true); // replaces the postponed 60 before it came due
    step();
    EXPECT_EQ (engine.delayedNoteOn, 62);
    EXPECT_FALSE (engine.heldNotes[60]);
    step (10);
    EXPECT_TRUE (engine.heldNotes[62]);
    EXPECT_FALSE (engine.heldNotes[60]);
}

TEST_F (SoftwareLfoEngineTest, KeyPlayedAgainWhileItsKeySyncIsPostponedEndsHeld)
{
    engine.keySyncDelayMs = 20.0;
    engine.handNoteOn (60, clock.hiResMs(), true);
    step();
    engine.handNoteOff (60);
    step();
    engine.handNoteOn (60, clock.hiResMs(), true); // the same key again: off then on
    step (12);
    EXPECT_EQ (engine.delayedNoteOn, -1);
    EXPECT_TRUE (engine.heldNotes[60]);
}

TEST_F (SoftwareLfoEngineTest, SynthesizerNoteShorterThanOneStepEndsReleased)
{
    engine.lfos[0].keySync = true;
    midi.onNoteOn = [this] (int note) { engine.handNoteOn (note, clock.hiResMs(), false); };
    engine.noteOffReceived (10); // a note-off has been seen: the gate follows the held notes

    // The hook hands the note-on over at once; the endpoint's tick then delivers the note-on and its release
    // before the engine's next step takes the handed-over copy.
    synth.playNote (60, 100);
    synth.releaseNote (60);
    midi.timerCallback();
    step();
    EXPECT_FALSE (engine.heldNotes[60]);
    EXPECT_FALSE (engine.lfos[0].resampleOnWrap);
    EXPECT_EQ (engine.lastKeySyncRoute, SoftwareLfoEngine::NoteRoute::audio); // restarted once, by the fast route
    EXPECT_TRUE (logSinceStart().contains ("via=LISTENER CROSS-ROUTE DUPLICATE (no reset)"));
}

// The audio thread hands over a key played again and again while the message thread steps; whatever the
// interleaving, the note ends as its last event left it. (One slot carries the latest note-on, so this holds for one
// note at a time.)
TEST_F (SoftwareLfoEngineTest, ThreadedHandOverKeepsTheNotesLastEvent)
{
    constexpr int rounds = 3000;
    constexpr int note = 60;
    midi.loggingEnabled = false;
    for (const bool endHeld : { false, true })
    {
        SCOPED_TRACE (endHeld);
        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                if (! endHeld)
                    engine.handNoteOn (note, 0.0, true);
                engine.handNoteOff (note);
                if (endHeld)
                    engine.handNoteOn (note, 0.0, true);
            }
            done = true;
        });
        while (! done)
            step();
        audio.join();
        step();
        EXPECT_EQ (engine.heldNotes[(size_t) note], endHeld);
    }
}

//==============================================================================
// Echo suppression

TEST_F (SoftwareLfoEngineTest, IsolatedControlChangeOnADrivenTargetIsAnEcho)
{
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 30);
    clock.advance (1000.0);

    synthSendsCc (cutoffCc, 700);              // first one ever: an echo
    EXPECT_EQ (engine.baselines[14], 0.0);
    EXPECT_TRUE (logSinceStart().contains ("LFODIAG RX-CC IGNORED cc=43 value=700 (isolated message on a modulated target)"));

    clock.advance (300.0);
    synthSendsCc (cutoffCc, 600);              // part of a run: the user's move
    EXPECT_EQ (engine.baselines[14], 600.0);
    sent();
    std::vector<Cc> held;
    for (int i = 0; i < 124; ++i)
    {
        step();
        for (const auto& m : sent())
            held.push_back (m);
    }
    EXPECT_TRUE (valuesOf (held, cutoffCc).empty()); // 250 ms hold
    step();
    EXPECT_EQ (valuesOf (sent(), cutoffCc), (std::vector<int> { 90 })); // 600 + 0.5 x 1023 x 30/127 = 720.8 -> 721 >> 3

    clock.advance (800.0);
    synthSendsCc (cutoffCc, 100);              // isolated again
    EXPECT_EQ (engine.baselines[14], 600.0);
}

TEST_F (SoftwareLfoEngineTest, EveryAskerGetsTheSameAnswerForOneMessage)
{
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 30);
    clock.advance (1000.0);

    // The engine, the processor and the panel ask in turn about one message.
    EXPECT_TRUE (engine.shouldIgnoreIncomingCc (cutoffCc));
    clock.advance (0.4);
    EXPECT_TRUE (engine.shouldIgnoreIncomingCc (cutoffCc));
    clock.advance (0.4);
    EXPECT_TRUE (engine.shouldIgnoreIncomingCc (cutoffCc));

    // The next message of the run, 100 ms later, is taken by all three.
    clock.advance (100.0);
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (cutoffCc));
    clock.advance (0.5);
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (cutoffCc));
    clock.advance (0.49);
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (cutoffCc));

    // 1 ms after the previous question it is a new message, again part of the run.
    clock.advance (1.0);
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (cutoffCc));
}

TEST_F (SoftwareLfoEngineTest, UndrivenTargetsTakeEveryControlChangeAsBaseline)
{
    engine.setTarget (0, cutoffTarget); // depth 0: not driven
    synthSendsCc (cutoffCc, 321);
    EXPECT_EQ (engine.baselines[14], 321.0);
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (cutoffCc));
    EXPECT_FALSE (engine.shouldIgnoreIncomingCc (74)); // not a direct-CC number

    synthSendsCc (delayMixCc, 90);
    EXPECT_EQ (engine.baselines[1], 90.0);
}

//==============================================================================
// Baselines

TEST_F (SoftwareLfoEngineTest, DirectCcBaselineIsLimitedAndLogsPitchMoves)
{
    engine.setDirectCcBaseline (delayMixTarget, 200);
    EXPECT_EQ (engine.baselines[1], 127.0);
    engine.setDirectCcBaseline (cutoffTarget, -5);
    EXPECT_EQ (engine.baselines[14], 0.0);

    const auto before = engine.baselines;
    engine.setDirectCcBaseline (67, 100);
    engine.setDirectCcBaseline (35, 100);
    EXPECT_EQ (engine.baselines, before);

    engine.setTarget (0, 41);
    engine.setDepth (0, 5);
    engine.setDirectCcBaseline (41, 2000);
    EXPECT_TRUE (logSinceStart().contains ("LFODIAG BASELINE-SET VCO1 value=2000 modulatedNow=1"));
    engine.setDirectCcBaseline (43, 300);
    EXPECT_TRUE (logSinceStart().contains ("LFODIAG BASELINE-SET VCO2 value=300 modulatedNow=0"));
}

TEST_F (SoftwareLfoEngineTest, BaselinesOfDrivenTargetsAreWrittenIntoPrograms)
{
    engine.setTarget (1, delayMixTarget);
    engine.setDepth (1, 10);
    engine.setDirectCcBaseline (delayMixTarget, 100);

    PatchData program (std::vector<uint8_t> (600, 0));
    program.bytes.resize (600);
    EXPECT_EQ (engine.applyBaselinesToPatch (program), 1);
    ASSERT_EQ (program.bytes.size(), 1024u);
    EXPECT_EQ (program.bytes[151], 0x20); // 100 << 3 = 800
    EXPECT_EQ (program.bytes[152], 3);

    engine.setLogicTarget (cutoffTarget);
    engine.setLogicDepth (-20);
    engine.setDirectCcBaseline (cutoffTarget, 777);
    EXPECT_EQ (engine.applyBaselinesToPatch (program), 2);
    EXPECT_EQ (program.bytes[60] | (program.bytes[61] << 8), 777);
}

TEST_F (SoftwareLfoEngineTest, MultiShapeAndUndrivenTargetsAreNeverWritten)
{
    engine.setLogicTarget (multiShapeTarget);
    engine.setLogicDepth (50);
    engine.setTarget (0, cutoffTarget); // depth 0
    PatchData program (std::vector<uint8_t> (600, 0));
    program.bytes.resize (600);
    const auto before = program.bytes;
    EXPECT_EQ (engine.applyBaselinesToPatch (program), 0);
    EXPECT_EQ (program.bytes, before);
}

// Programs of each engine type: the shift baseline goes into that engine's pair and nowhere else; the shape is
// never written, and both are seeded from the engine's own pair.
struct EngineProgram
{
    const char* name;
    int typeByte;
    int shapeOffset;
    int shiftOffset;
};

void PrintTo (const EngineProgram& c, std::ostream* os) { *os << c.name; }

class SoftwareLfoEngineTypes : public SoftwareLfoEngineTest, public ::testing::WithParamInterface<EngineProgram>
{
protected:
    // Every shape and shift pair holds 0x100 + its offset.
    PatchData programOfThisType() const
    {
        auto program = PatchData::makeInit();
        for (int offset = 42; offset <= 52; offset += 2)
        {
            program.bytes[(size_t) offset] = (uint8_t) offset;
            program.bytes[(size_t) offset + 1] = 1;
        }
        program.bytes[38] = (uint8_t) GetParam().typeByte;
        return program;
    }
};

TEST_P (SoftwareLfoEngineTypes, ShiftBaselineIsWrittenIntoThePairOfTheEngineTypeOnly)
{
    const auto& c = GetParam();
    engine.setTarget (0, Target::firstDirectCc); // 36, the multi-engine shift
    engine.setDepth (0, 30);
    engine.setLogicTarget (multiShapeTarget);
    engine.setLogicDepth (30);
    engine.setDirectCcBaseline (36, 700);
    engine.setDirectCcBaseline (multiShapeTarget, 900);
    auto program = programOfThisType();
    const auto before = program.bytes;

    EXPECT_EQ (engine.applyBaselinesToPatch (program), 1);

    EXPECT_EQ (program.bytes[(size_t) c.shiftOffset] | (program.bytes[(size_t) c.shiftOffset + 1] << 8), 700);
    for (size_t i = 0; i < program.bytes.size(); ++i)
        if (i != (size_t) c.shiftOffset && i != (size_t) c.shiftOffset + 1)
            ASSERT_EQ (program.bytes[i], before[i]) << "byte " << i;
}

TEST_P (SoftwareLfoEngineTypes, ShapeAndShiftBaselinesAreSeededFromThePairOfTheEngineType)
{
    const auto& c = GetParam();

    engine.seedBaselinesFromPatch (programOfThisType());

    EXPECT_EQ (engine.baselines[(size_t) (multiShapeTarget - 36)], 0x100 + c.shapeOffset);
    EXPECT_EQ (engine.baselines[0], 0x100 + c.shiftOffset);
}

INSTANTIATE_TEST_SUITE_P (Engines, SoftwareLfoEngineTypes,
                          ::testing::Values (EngineProgram { "Noise", 0, 42, 48 }, EngineProgram { "Vpm", 1, 44, 50 },
                                             EngineProgram { "User", 2, 46, 52 },
                                             EngineProgram { "TypeByte3CountsAsUser", 3, 46, 52 },
                                             EngineProgram { "TypeByte128CountsAsUser", 128, 46, 52 }),
                          [] (const ::testing::TestParamInfo<EngineProgram>& info)
                          { return std::string (info.param.name); });

TEST_F (SoftwareLfoEngineTest, SeedingFromAProgramSetsBaselinesWithoutHoldingTheModulation)
{
    auto program = PatchData::makeInit();
    program.bytes[60] = 0x2C; // CUTOFF 300
    program.bytes[61] = 0x01;
    program.bytes[151] = 0x20; // DELAY MIX 800 >> 3 = 100
    program.bytes[152] = 0x03;
    program.bytes[17] = 200;   // PORTAMENTO beyond 127
    engine.seedBaselinesFromPatch (program);
    EXPECT_EQ (engine.baselines[14], 300.0);
    EXPECT_EQ (engine.baselines[1], 100.0);
    EXPECT_EQ (engine.baselines[3], 127.0);

    // A restored setup modulates around the program's value at once.
    useLfo (0, squareWave, freeRate, slowestRate);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (0, 64);
    step();
    EXPECT_EQ (valuesOf (sent(), cutoffCc), (std::vector<int> { 69 })); // 300 + 257.8 = 558 >> 3
}

//==============================================================================
// Values from outside

// Every limit of a stored setup holds at its low end as well as its high end.
TEST (SoftwareLfoEngineRanges, StoredSetupIsKeptInRangeAtBothEnds)
{
    struct Case
    {
        int given, low, high;
    };
    for (const auto& c : { Case { -1, 0, 0 }, Case { -500, 0, 0 }, Case { 500, 2, 127 }, Case { 1, 1, 1 } })
    {
        SoftwareLfoEngine::Snapshot s;
        s.logicFunction = c.given;
        s.xfadeMix = c.given;
        s.lfo2.rateMode = c.given;
        s.lfo2.rate = c.given;
        s.lfo2.slew = c.given;
        s.lfo2.keyTrackNote = c.given;
        const auto kept = SoftwareLfoEngine::keptInRange (s);
        EXPECT_EQ (kept.logicFunction, c.low) << c.given;  // 0..2
        EXPECT_EQ (kept.lfo2.rateMode, c.low) << c.given;  // 0..2
        EXPECT_EQ (kept.xfadeMix, c.high) << c.given;      // 0..127
        EXPECT_EQ (kept.lfo2.rate, c.high) << c.given;     // 0..127
        EXPECT_EQ (kept.lfo2.slew, c.high) << c.given;     // 0..127
        EXPECT_EQ (kept.lfo2.keyTrackNote, c.high) << c.given; // 0..127
    }
}

TEST_F (SoftwareLfoEngineTest, StoredSetupIsKeptInRangeBeforeUse)
{
    SoftwareLfoEngine::Snapshot bad;
    bad.lfo2 = { 9, 5, 400, -20, 1000, true, std::numeric_limits<double>::quiet_NaN(), 500, -900 };
    bad.lfo3 = { 2, -4, -3, 300, -1, false, 720.0, -7, 999 };
    bad.logicFunction = 9;
    bad.logicTarget = 67;
    bad.logicDepth = 1000;
    bad.xfadeMix = 500;
    bad.xfadeTarget = 12;
    bad.xfadeDepth = -1000;

    const auto kept = SoftwareLfoEngine::keptInRange (bad);
    EXPECT_EQ (kept.lfo2.rateMode, 2);
    EXPECT_EQ (kept.lfo2.rate, 127);
    EXPECT_EQ (kept.lfo2.keyTrackNote, 0);
    EXPECT_EQ (kept.lfo2.slew, 127);
    EXPECT_EQ (kept.lfo2.phaseDeg, 0.0);
    EXPECT_EQ (kept.lfo2.target, Target::none);
    EXPECT_EQ (kept.lfo2.depth, -127);
    EXPECT_EQ (kept.lfo3.rateMode, 0);
    EXPECT_EQ (kept.lfo3.rate, 0);
    EXPECT_EQ (kept.lfo3.keyTrackNote, 127);
    EXPECT_EQ (kept.lfo3.slew, 0);
    EXPECT_EQ (kept.lfo3.phaseDeg, 360.0);
    EXPECT_EQ (kept.lfo3.target, Target::none);
    EXPECT_EQ (kept.lfo3.depth, 127);
    EXPECT_EQ (kept.logicFunction, 2);
    EXPECT_EQ (kept.logicTarget, Target::none);
    EXPECT_EQ (kept.logicDepth, 127);
    EXPECT_EQ (kept.xfadeMix, 127);
    EXPECT_EQ (kept.xfadeTarget, 12);
    EXPECT_EQ (kept.xfadeDepth, -127);

    // Applied, it routes as the setters would and the engine keeps running on sound values.
    engine.applySnapshot (bad);
    EXPECT_EQ (sent(), (std::vector<Cc> { { 99, 0 }, { 98, 36 }, { 6, 12 }, { 63, 0 }, { 99, 0 }, { 98, 37 }, { 6, 25 } }));
    EXPECT_EQ (engine.lfos[0].phaseDeg, 0.0);
    step (500);
    for (const auto& lfo : engine.lfos)
    {
        EXPECT_TRUE (std::isfinite (lfo.phase));
        EXPECT_GE (lfo.output, 0);
        EXPECT_LE (lfo.output, 127);
    }
    EXPECT_EQ (valuesOf (sent(), 2).size(), 500u);
}

TEST_F (SoftwareLfoEngineTest, SettingsFromOutsideAreKeptInRangeOneByOne)
{
    const SoftwareLfoEngine::Snapshot::LfoState bad { 2, 9, 300, -4, 500, true,
                                                      std::numeric_limits<double>::infinity(), 12, 99 };
    engine.setLfoSettings (1, bad);
    const auto& lfo3 = engine.lfos[1];
    EXPECT_EQ (lfo3.waveform, 2);
    EXPECT_EQ (lfo3.rateMode, 2);
    EXPECT_EQ (lfo3.rate, 127);
    EXPECT_EQ (lfo3.keyTrackNote, 0);
    EXPECT_EQ (lfo3.slew, 127);
    EXPECT_TRUE (lfo3.keySync);
    EXPECT_EQ (lfo3.phaseDeg, 0.0);
    EXPECT_EQ (engine.lfoTargets[1], Target::none); // the record's routing is not taken
    EXPECT_EQ (engine.lfoDepths[1], 0);
    EXPECT_TRUE (sent().empty());

    auto phase = bad;
    for (const auto& [given, kept] : { std::pair { -30.0, 0.0 }, std::pair { 1000.0, 360.0 }, std::pair { 90.5, 90.5 } })
    {
        phase.phaseDeg = given;
        engine.setLfoSettings (0, phase);
        EXPECT_EQ (engine.lfos[0].phaseDeg, kept) << given;
    }

    const auto before = engine.captureSnapshot();
    engine.setLfoSettings (2, bad);
    engine.setLfoSettings (-1, bad);
    EXPECT_EQ (engine.captureSnapshot().lfo2.phaseDeg, before.lfo2.phaseDeg);
    EXPECT_EQ (engine.captureSnapshot().lfo2.rate, before.lfo2.rate);

    const std::pair<int, int> functions[] = { { -1, 0 }, { 1, 1 }, { 7, 2 } };
    for (const auto& [given, kept] : functions)
    {
        engine.setLogicFunction (given);
        EXPECT_EQ (engine.logicFunction, kept) << given;
    }
    const std::pair<int, int> mixes[] = { { -5, 0 }, { 30, 30 }, { 200, 127 } };
    for (const auto& [given, kept] : mixes)
    {
        engine.setXfadeMix (given);
        EXPECT_EQ (engine.xfadeMix, kept) << given;
    }
}

TEST_F (SoftwareLfoEngineTest, AppliedSnapshotRoundTripsThroughCapture)
{
    SoftwareLfoEngine::Snapshot s;
    s.lfo2 = { 1, 1, 90, 60, 12, true, 45.0, 3, -64 };
    s.lfo3 = { 3, 2, 20, 72, 100, false, 180.0, cutoffTarget, 90 };
    s.logicFunction = 1;
    s.logicTarget = 40;
    s.logicDepth = 10;
    s.xfadeMix = 30;
    s.xfadeTarget = 33;
    s.xfadeDepth = -5;
    engine.applySnapshot (s);
    const auto back = engine.captureSnapshot();
    EXPECT_EQ (back.lfo2.waveform, 1);
    EXPECT_EQ (back.lfo2.rate, 90);
    EXPECT_EQ (back.lfo2.keyTrackNote, 60);
    EXPECT_EQ (back.lfo2.slew, 12);
    EXPECT_TRUE (back.lfo2.keySync);
    EXPECT_EQ (back.lfo2.phaseDeg, 45.0);
    EXPECT_EQ (back.lfo2.target, 3);
    EXPECT_EQ (back.lfo2.depth, -64);
    EXPECT_EQ (back.lfo3.rateMode, 2);
    EXPECT_EQ (back.lfo3.target, cutoffTarget);
    EXPECT_EQ (back.logicTarget, 40);
    EXPECT_EQ (back.xfadeMix, 30);
    EXPECT_EQ (back.xfadeTarget, 33);
    EXPECT_EQ (back.xfadeDepth, -5);
}

TEST_F (SoftwareLfoEngineTest, NonFiniteHostFieldsNeverPoisonTheStep)
{
    useLfo (0, sawWave, bpmRate, 60);
    engine.setTarget (0, 1);
    hostBpm = std::numeric_limits<double>::quiet_NaN();
    hostPpq = std::numeric_limits<double>::infinity();
    hostPpqTimeMs = std::numeric_limits<double>::quiet_NaN();
    hostPlaying = true;
    step (50);
    EXPECT_TRUE (std::isfinite (engine.lfos[0].phase));
    EXPECT_TRUE (std::isfinite (engine.beatPosition));
    EXPECT_EQ (valuesOf (sent(), 1).size(), 50u);
}

//==============================================================================
// The step: time, transport and clock

TEST_F (SoftwareLfoEngineTest, LeadCountsTheAudioBlockOnlyWhileOutputGoesThroughTheHost)
{
    engine.midiTrimMs = 5.0;
    engine.audioBlockLeadMs = 10.0;
    step();
    EXPECT_EQ (engine.lfos[0].leadMs, 5.0);

    ports.unplug();
    midi.tryConnectDirectHardwareLink();
    ASSERT_FALSE (midi.hasDirectOutput());
    step();
    EXPECT_EQ (engine.lfos[0].leadMs, 15.0);
    EXPECT_EQ (engine.lfos[1].leadMs, 15.0);
}

TEST_F (SoftwareLfoEngineTest, LateStepAdvancesAtMostEightMs)
{
    useLfo (0, sawWave, freeRate, fastestRate); // 20 Hz
    step();
    const double before = engine.lfos[0].phase;
    clock.advance (20.0);
    engine.timerCallback();
    EXPECT_NEAR (engine.lfos[0].phase - before, 20.0 * 0.008, 1e-9);
}

TEST_F (SoftwareLfoEngineTest, TransportStartPlacesBpmLfosOnTheBeat)
{
    useLfo (0, sawWave, bpmRate, 16);   // index 2: 4 beats per cycle
    engine.lfos[0].keySync = true;      // not song-locked, so only the start places it
    step();
    hostPpq = 6.5;
    hostPlaying = true;
    clock.advance (stepMs);
    engine.timerCallback();
    // The start set phase 0.625 and asked for a restart: that step did not advance it.
    EXPECT_NEAR (engine.lfos[0].phase, 0.625, 1e-9);
    EXPECT_TRUE (engine.lfos[0].retriggered);
    const auto log = logSinceStart();
    EXPECT_TRUE (log.contains ("LFO ENGINE: host transport STARTED"));
    EXPECT_TRUE (log.contains ("LFO ENGINE: resetting LFO 2/3 phase (transport start, ppq=6.500)"));
}

TEST_F (SoftwareLfoEngineTest, SongLockedLfoFollowsTheRunningMidiClock)
{
    useLfo (0, sawWave, bpmRate, 16); // 4 beats per cycle
    hostPlaying = true;
    step();

    synth.sendStart();
    for (int i = 0; i < 101; ++i) // the first tick after Start counts 0
    {
        clock.advance (20.0);
        synth.sendClockTicks (1);
    }
    clock.advance (5.0);
    engine.timerCallback();
    EXPECT_TRUE (engine.clockFollowing);
    const auto reading = midi.clock.read();
    const double expected = (5.0 / reading.tickPeriodMs + 100.0) / 24.0;
    EXPECT_NEAR (engine.beatPosition, expected, 1e-9);
    EXPECT_NEAR (engine.lfos[0].phase, std::fmod (expected / 4.0, 1.0), 1e-9);

    clock.advance (36.0); // 41 ms after the last tick: more than two periods
    engine.timerCallback();
    EXPECT_FALSE (engine.clockFollowing);
}

TEST_F (SoftwareLfoEngineTest, EngineLinesAreLoggedWhileLoggingIsOff)
{
    midi.loggingEnabled = false;
    engine.noteOnReceived (61, 100);
    step (1000);
    const auto log = logSinceStart();
    EXPECT_TRUE (log.contains ("LFODIAG NOTEON note=61"));
    EXPECT_TRUE (log.contains ("LFODIAG STATE clk=0 pdc=n/a ratelimit=on sends=0"));
    EXPECT_TRUE (log.contains (" | LFO2 wave=0 rateMode=0 rate=64 keySync=0 songLocked=0 target=-1"));
    EXPECT_FALSE (log.contains ("] ["));  // no instance tag on the engine's lines
}

TEST_F (SoftwareLfoEngineTest, EngineLineCutsALogOverFourMegabytesWhileLoggingIsOff)
{
    logFile().getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out (logFile());
        out.setPosition (0);
        out.truncate();
        const juce::MemoryBlock filler ((size_t) MidiLog::maxBytes + 1, true);
        out.write (filler.getData(), filler.getSize());
    }
    midi.loggingEnabled = false;
    engine.noteOffReceived (40);

    EXPECT_TRUE (logFile().loadFileAsString().startsWith ("=== log truncated (exceeded 4MB) ===\r\n["));
    const auto entries = MidiLogLines::read (logFile());
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].tag, "");
    EXPECT_TRUE (entries[0].text.startsWith ("LFODIAG NOTEOFF note=40 ")) << entries[0].text;
}
} // namespace
