/*
 * Tests the software LFO record: its settings and running state are public fields written straight
 * into the record, and each call to tick (step seconds, tempo in BPM) advances it once and returns
 * the 0 to 127 output. Helpers build a record with a waveform, rate mode and rate, or pin its
 * phase so one step reads the waveform at a chosen point. Parameterised suites check the frequency
 * of each rate mode, the shape of each waveform and the wrap count over long runs. Further tests
 * cover sample-and-hold and random drawing, retrigger deferral under key sync, slew, and recovery
 * from non-finite or out-of-range values. A new record starts with a retrigger pending, so its
 * first step draws a sample.
 */
#include "device/SoftwareLfo.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>

using MinilogueXD::SoftwareLfo;

namespace
{
constexpr double tickSeconds = 0.002; // the engine's timer period
constexpr double tempo = 120.0;
constexpr int sawWave = SoftwareLfo::sawWave;
constexpr int triangleWave = SoftwareLfo::triangleWave;
constexpr int squareWave = SoftwareLfo::squareWave;
constexpr int sampleAndHoldWave = SoftwareLfo::sampleAndHoldWave;
constexpr int randomWave = SoftwareLfo::randomWave;
constexpr int freeRateMode = SoftwareLfo::freeRateMode;
constexpr int bpmRateMode = SoftwareLfo::bpmRateMode;
constexpr int keyTrackMode = SoftwareLfo::keyTrackMode;
// Output midpoint: a unit value of 0.5 gives 63.5, which rounds up to 64.
constexpr int centre = 64;
// Output maximum: a unit value of 1 scales to 127.
constexpr int top = 127;

// One step that does not advance the phase, so the output is read at output phase p (no offsets).
int outputAtPhase (SoftwareLfo& lfo, double p)
{
    // Setting lastPhase to the same value means the step sees no movement, and phaseJumped makes
    // tick skip the advance once, so dt and rate do not move the phase before it is read.
    lfo.phase = p;
    lfo.lastPhase = p;
    lfo.phaseJumped = true;
    return lfo.tick (tickSeconds, tempo);
}

// Every field it does not set keeps its start value, including the pending retrigger, so the first
// tick on the result is a retrigger step.
SoftwareLfo lfoWith (int waveform, int rateMode, int rate)
{
    SoftwareLfo lfo;
    lfo.waveform = waveform;
    lfo.rateMode = rateMode;
    lfo.rate = rate;
    return lfo;
}

// First draws of the generator from its initial state 0x9E3779B9 (xorshift 13, 17, 5; low 24 bits / 16777215).
constexpr double firstDraw = 0x0C4619 / 16777215.0;
// The draw after firstDraw; the tests reach it by a second retrigger.
constexpr double secondDraw = 0x2E553E / 16777215.0;
} // namespace

// Pins the start values that the other tests rely on; for example the pending retrigger makes the
// first step draw firstDraw. secondsSinceSample starts far above any quarter cycle (at 0.02 Hz a
// quarter cycle is 12.5 s), so no earlier sample counts as recent.
TEST (SoftwareLfo, NewRecordHasDocumentedStartValues)
{
    const SoftwareLfo lfo;
    EXPECT_EQ (lfo.waveform, 0);
    EXPECT_EQ (lfo.rate, 64);
    EXPECT_TRUE (lfo.resampleOnWrap);
    EXPECT_EQ (lfo.keyTrackNote, 69);
    EXPECT_EQ (lfo.output, centre);
    EXPECT_DOUBLE_EQ (lfo.outputUnit, 0.5);
    EXPECT_DOUBLE_EQ (lfo.smoothed, 0.5);
    EXPECT_DOUBLE_EQ (lfo.target, 0.5);
    EXPECT_TRUE (lfo.retrigger);
    EXPECT_DOUBLE_EQ (lfo.secondsSinceSample, 1.0e9);
    EXPECT_EQ (lfo.rngState, 0x9E3779B9u);
}

TEST (SoftwareLfo, WaveformAndRateModeNumbersAreTheStoredValues)
{
    // Programs, the plug-in state and the host's "LFO 2 Wave" / "LFO 2 Rate Mode" hold these numbers.
    EXPECT_EQ (SoftwareLfo::sawWave, 0);
    EXPECT_EQ (SoftwareLfo::triangleWave, 1);
    EXPECT_EQ (SoftwareLfo::squareWave, 2);
    EXPECT_EQ (SoftwareLfo::sampleAndHoldWave, 3);
    EXPECT_EQ (SoftwareLfo::randomWave, 4);
    EXPECT_EQ (SoftwareLfo::freeRateMode, 0);
    EXPECT_EQ (SoftwareLfo::bpmRateMode, 1);
    EXPECT_EQ (SoftwareLfo::keyTrackMode, 2);
}

// One row of the frequency table: the settings written into a record, the tempo passed to tick,
// and the frequencyHz expected after a single step.
struct FrequencyCase
{
    const char* name;
    int waveform;
    int rateMode;
    int rate;
    int note;
    double bpm;
    double rateModOctaves;
    double expectedHz;
};

// GoogleTest calls this overload to print a parameter in failure messages, so a failing row shows
// its name rather than raw bytes.
void PrintTo (const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class SoftwareLfoFrequency : public ::testing::TestWithParam<FrequencyCase>
{
};

// One step is enough because frequencyHz is computed from the current settings within that step,
// before the phase moves.
TEST_P (SoftwareLfoFrequency, StepUsesTheRateModesFrequency)
{
    const auto& c = GetParam();
    auto lfo = lfoWith (c.waveform, c.rateMode, c.rate);
    lfo.keyTrackNote = c.note;
    lfo.rateModOctaves = c.rateModOctaves;
    lfo.tick (tickSeconds, c.bpm);
    // The tolerance is relative, one part in 1e9, so it is equally tight for 0.02 Hz and 20 Hz.
    EXPECT_NEAR (lfo.frequencyHz, c.expectedHz, 1.0e-9 * c.expectedHz) << c.name;
}

// Free rate follows 0.02 * 1000^(rate / 127): rate 0 gives 0.02 Hz and rate 127 gives 20 Hz. BPM
// mode gives (bpm / 60) / beats: at 120 BPM, rate 0 is 16 beats, so 2 / 16 = 0.125 Hz. Key track
// folds the note's pitch, 440 Hz for note 69, down by octaves to 13.75 Hz (440 / 32), then divides
// by the band's division. Rates are limited to 0 to 127, the result to 20 Hz, and a tempo below 20
// BPM counts as 20 BPM (3 s per beat).
const FrequencyCase frequencyCases[] {
    FrequencyCase { "free rate 0", sawWave, freeRateMode, 0, 69, tempo, 0.0, 0.02 },
    FrequencyCase { "BPM 120, rate 0, next to free rate 0", sawWave, bpmRateMode, 0, 69, tempo, 0.0, 0.125 },
    FrequencyCase { "free rate 127", sawWave, freeRateMode, 127, 69, tempo, 0.0, 20.0 },
    FrequencyCase { "free rate 64", sawWave, freeRateMode, 64, 69, tempo, 0.0, 0.02 * std::pow (1000.0, 64.0 / 127.0) },
    FrequencyCase { "free rate below 0 is limited", sawWave, freeRateMode, -40, 69, tempo, 0.0, 0.02 },
    FrequencyCase { "free rate above 127 is limited", sawWave, freeRateMode, 400, 69, tempo, 0.0, 20.0 },
    FrequencyCase { "rate modulation stops at 20 Hz", sawWave, freeRateMode, 127, 69, tempo, 2.0, 20.0 },
    FrequencyCase { "rate modulation one octave down", sawWave, freeRateMode, 127, 69, tempo, -1.0, 10.0 },
    FrequencyCase { "key track, note 69, rate 127", sawWave, keyTrackMode, 127, 69, tempo, 0.0, 13.75 },
    FrequencyCase { "key track, note 69, rate 0", sawWave, keyTrackMode, 0, 69, tempo, 0.0, 13.75 / 32.0 },
    FrequencyCase { "key track, note 69, rate 64", sawWave, keyTrackMode, 64, 69, tempo, 0.0, 13.75 / 4.0 },
    // Both edges of every key-track band: rate / (128 / 6), rounded down, picks a division of 32, 16, 8, 4, 2 or 1.
    FrequencyCase { "key track band 0 ends at rate 21", sawWave, keyTrackMode, 21, 69, tempo, 0.0, 13.75 / 32.0 },
    FrequencyCase { "key track band 1 starts at rate 22", sawWave, keyTrackMode, 22, 69, tempo, 0.0, 13.75 / 16.0 },
    FrequencyCase { "key track band 1 ends at rate 42", sawWave, keyTrackMode, 42, 69, tempo, 0.0, 13.75 / 16.0 },
    FrequencyCase { "key track band 2 starts at rate 43", sawWave, keyTrackMode, 43, 69, tempo, 0.0, 13.75 / 8.0 },
    FrequencyCase { "key track band 2 ends at rate 63", sawWave, keyTrackMode, 63, 69, tempo, 0.0, 13.75 / 8.0 },
    FrequencyCase { "key track band 3 ends at rate 85", sawWave, keyTrackMode, 85, 69, tempo, 0.0, 13.75 / 4.0 },
    FrequencyCase { "key track band 4 starts at rate 86", sawWave, keyTrackMode, 86, 69, tempo, 0.0, 13.75 / 2.0 },
    FrequencyCase { "key track band 4 ends at rate 106", sawWave, keyTrackMode, 106, 69, tempo, 0.0, 13.75 / 2.0 },
    FrequencyCase { "key track band 5 starts at rate 107", sawWave, keyTrackMode, 107, 69, tempo, 0.0, 13.75 },
    FrequencyCase { "key track rate above 127 stays in the top band", sawWave, keyTrackMode, 300, 69, tempo, 0.0,
                    13.75 },
    FrequencyCase { "key track, negative rate", sawWave, keyTrackMode, -1, 69, tempo, 0.0, 13.75 / 32.0 },
    FrequencyCase { "key track, note 57 folds to 13.75 too", sawWave, keyTrackMode, 127, 57, tempo, 0.0, 13.75 },
    FrequencyCase { "key track, low note is not folded", sawWave, keyTrackMode, 127, 0, tempo, 0.0,
                    440.0 * std::pow (2.0, -69.0 / 12.0) },
    FrequencyCase { "random runs at free rate in key track", randomWave, keyTrackMode, 127, 69, tempo, 0.0, 20.0 },
    FrequencyCase { "random runs at free rate in BPM mode", randomWave, bpmRateMode, 0, 69, tempo, 0.0, 0.02 },
    FrequencyCase { "BPM 120, rate 0: 16 beats", sawWave, bpmRateMode, 0, 69, 120.0, 0.0, 0.125 },
    FrequencyCase { "BPM 120, rate 127: limited to 20 Hz", sawWave, bpmRateMode, 127, 69, 120.0, 0.0, 20.0 },
    FrequencyCase { "BPM 120, rate 64: 3/4 beat", sawWave, bpmRateMode, 64, 69, 120.0, 0.0, 8.0 / 3.0 },
    FrequencyCase { "BPM 120, rate 60: 1 beat", sawWave, bpmRateMode, 60, 69, 120.0, 0.0, 2.0 },
    FrequencyCase { "BPM 0 counts a beat as 3 s", sawWave, bpmRateMode, 0, 69, 0.0, 0.0, 1.0 / 48.0 },
    FrequencyCase { "BPM 60, rate 0: 16 s", sawWave, bpmRateMode, 0, 69, 60.0, 0.0, 1.0 / 16.0 },
    FrequencyCase { "BPM 20 counts a beat as 3 s", sawWave, bpmRateMode, 0, 69, 20.0, 0.0, 1.0 / 48.0 },
    FrequencyCase { "unknown rate mode behaves as BPM", sawWave, 5, 0, 69, 120.0, 0.0, 0.125 },
    FrequencyCase { "rate mode -1 behaves as BPM", sawWave, -1, 0, 69, 120.0, 0.0, 0.125 },
};

// CaseNameFromName builds each test's name from the row's name field.
INSTANTIATE_TEST_SUITE_P (RatesAndModes, SoftwareLfoFrequency, ::testing::ValuesIn (frequencyCases),
                          CaseNameFromName());

TEST (SoftwareLfo, EverySettingChangedBetweenStepsTakesEffectAtTheNextStep)
{
    // One LFO stepped through the cases above in turn, forwards and back: settings are written straight into the
    // record between steps, so a frequency kept from an earlier step would show here.
    SoftwareLfo lfo;
    // Every field that the table varies is rewritten before each step, so nothing from the
    // previous row can leak into the check except what the record itself keeps.
    const auto check = [&lfo] (const FrequencyCase& c)
    {
        lfo.waveform = c.waveform;
        lfo.rateMode = c.rateMode;
        lfo.rate = c.rate;
        lfo.keyTrackNote = c.note;
        lfo.rateModOctaves = c.rateModOctaves;
        lfo.tick (tickSeconds, c.bpm);
        EXPECT_NEAR (lfo.frequencyHz, c.expectedHz, 1.0e-9 * c.expectedHz) << c.name;
    };
    // Walking the table forwards and then backwards puts each row after two different
    // predecessors, for example a clamped rate followed by a normal one.
    for (const auto& c : frequencyCases)
        check (c);
    for (auto c = std::rbegin (frequencyCases); c != std::rend (frequencyCases); ++c)
        check (*c);
}

TEST (SoftwareLfo, BpmDivisionFollowsTheTableForEveryRate)
{
    // There are 17 divisions, longest first. Rate r uses index r * 17 / 128, rounded down: rate 64
    // gives 1088 / 128 = 8, which is 0.75 beat, and rate 127 gives 2159 / 128 = 16, which is 1/16
    // beat.
    const double beats[] = { 16, 8, 4, 3, 2, 1.5, 4.0 / 3.0, 1, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0,
                             0.125, 1.0 / 9.0, 0.0625 };
    for (int rate = 0; rate <= top; ++rate)
        EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (rate), beats[rate * 17 / 128]) << "rate " << rate;

    // These are the two sides of the first band edge: 7 * 17 = 119 < 128 stays at index 0, while 8
    // * 17 = 136 moves to index 1.
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (7), 16.0);
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (8), 8.0);
}

TEST (SoftwareLfo, BpmDivisionBandsStartWhereTheTableSays)
{
    // The first rate of each division, written out: the last rate before it still gives the previous division.
    const int firstRate[] = { 0, 8, 16, 23, 31, 38, 46, 53, 61, 68, 76, 83, 91, 98, 106, 113, 121 };
    const double beats[] = { 16, 8, 4, 3, 2, 1.5, 4.0 / 3.0, 1, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0,
                             0.125, 1.0 / 9.0, 0.0625 };
    // For band 0 only the start is checked, because no rate below 0 belongs to an earlier band.
    for (size_t band = 0; band < std::size (firstRate); ++band)
    {
        EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (firstRate[band]), beats[band]) << "rate " << firstRate[band];
        if (band > 0)
            EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (firstRate[band] - 1), beats[band - 1])
                << "rate " << firstRate[band] - 1;
    }
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (127), 0.0625);
}

TEST (SoftwareLfo, BpmDivisionLimitsRatesOutsideTheRange)
{
    // Out-of-range rates go to the nearest end of the table. Even INT_MIN and INT_MAX must land in
    // the first and last band, so the rate cannot be scaled by 17 before it is limited.
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (-1), 16.0);
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (INT_MIN), 16.0);
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (128), 0.0625);
    EXPECT_DOUBLE_EQ (SoftwareLfo::bpmDivisionBeats (INT_MAX), 0.0625);
}

// One point on a waveform: the output phase that is pinned and the 0 to 127 value expected there.
struct ShapeCase
{
    int waveform;
    double phase;
    int expected;
};

std::string shapeCaseName (const ShapeCase& c)
{
    const char* const names[] = { "Saw", "Triangle", "Square" };
    // Waveform numbers without a name in the list, such as 7 or -1, still get a distinct test
    // name, so the invalid-waveform cases register as well.
    const std::string wave = c.waveform >= 0 && c.waveform <= 2 ? names[c.waveform] : "Wave" + numberName (c.waveform);
    return wave + "AtPhase" + numberName (c.phase);
}

void PrintTo (const ShapeCase& c, std::ostream* os) { *os << shapeCaseName (c); }

class SoftwareLfoShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (SoftwareLfoShape, OutputAtOutputPhase)
{
    const auto& c = GetParam();
    // Rate 64 is arbitrary here, because outputAtPhase stops the phase from advancing.
    auto lfo = lfoWith (c.waveform, freeRateMode, 64);
    EXPECT_EQ (outputAtPhase (lfo, c.phase), c.expected) << "waveform " << c.waveform << " at " << c.phase;
}

INSTANTIATE_TEST_SUITE_P (Waveforms,
                          SoftwareLfoShape,
                          ::testing::Values (ShapeCase { sawWave, 0.0, 0 },
                                             ShapeCase { sawWave, 0.5, centre },
                                             ShapeCase { sawWave, 0.25, 32 },
                                             ShapeCase { squareWave, 0.49, top },
                                             ShapeCase { squareWave, 0.5, 0 },
                                             ShapeCase { squareWave, 0.0, top },
                                             ShapeCase { triangleWave, 0.0, 0 },
                                             ShapeCase { triangleWave, 0.5, top },
                                             ShapeCase { triangleWave, 0.25, centre },
                                             ShapeCase { triangleWave, 0.75, centre },
                                             ShapeCase { 7, 0.0, centre },
                                             ShapeCase { 7, 0.3, centre },
                                             ShapeCase { -1, 0.9, centre }),
                          [] (const auto& info) { return shapeCaseName (info.param); });

// Running 1000 steps, about 2 s, takes the phase through several cycles, so the flat output holds
// across wraps and not only at fixed points.
TEST (SoftwareLfo, UnknownWaveformIsFlatAtEveryStep)
{
    auto lfo = lfoWith (7, freeRateMode, 100);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (lfo.tick (tickSeconds, tempo), centre);
}

// Depth works on the output centred around zero and scales it by (1 + depthMod); a factor of 0
// leaves 0.5, which is centre for every waveform, the drawn sample-and-hold and random values
// included.
TEST (SoftwareLfo, DepthMinusOneFlattensEveryWaveform)
{
    for (int waveform = sawWave; waveform <= randomWave; ++waveform)
    {
        auto lfo = lfoWith (waveform, freeRateMode, 100);
        lfo.depthMod = -1.0;
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (lfo.tick (tickSeconds, tempo), centre) << "waveform " << waveform;
    }
}

TEST (SoftwareLfo, DepthPlusOneDoublesBeforeLimiting)
{
    auto lfo = lfoWith (sawWave, freeRateMode, 64);
    lfo.depthMod = 1.0;
    EXPECT_EQ (outputAtPhase (lfo, 0.25), 0);     // u = -0.5, doubled to -1
    EXPECT_EQ (outputAtPhase (lfo, 0.375), 32);   // u = -0.25, doubled to -0.5
    EXPECT_EQ (outputAtPhase (lfo, 0.9), top);    // u = 0.8, doubled and limited to 1

    // A depth factor of 6 would move 0.375 to a different output; getting 32 again shows that the
    // factor is capped at 2.
    lfo.depthMod = 5.0; // the factor stops at 2
    EXPECT_EQ (outputAtPhase (lfo, 0.375), 32);
}

// Phase 0.5 is exactly 63.5 on the output scale, the one case that tells rounding half away from
// zero apart from rounding half to even, which would give 63.
TEST (SoftwareLfo, OutputRoundsHalvesAwayFromZero)
{
    auto lfo = lfoWith (sawWave, freeRateMode, 64);
    outputAtPhase (lfo, 0.5);
    EXPECT_DOUBLE_EQ (lfo.outputUnit * 127.0, 63.5);
    EXPECT_EQ (lfo.output, centre);
}

// The output phase is the stored phase plus phaseDeg / 360, plus phaseModDeg / 360, plus leadMs
// times the frequency, wrapped into 0 to 1. The stored phase is left unchanged, as the last check
// shows.
TEST (SoftwareLfo, PhaseOffsetAndLeadShiftTheOutputPhase)
{
    auto offset = lfoWith (sawWave, freeRateMode, 127); // 20 Hz
    offset.phaseDeg = 90.0;
    outputAtPhase (offset, 0.1);
    EXPECT_NEAR (offset.outputPhase, 0.35, 1.0e-12);

    auto modulated = lfoWith (sawWave, freeRateMode, 127);
    modulated.phaseDeg = 300.0;
    modulated.phaseModDeg = 120.0; // 420 degrees wrap to 60
    outputAtPhase (modulated, 0.0);
    EXPECT_NEAR (modulated.outputPhase, 60.0 / 360.0, 1.0e-12);

    auto lead = lfoWith (sawWave, freeRateMode, 127);
    // At 20 Hz one cycle lasts 50 ms, so 12.5 ms of lead adds 0.25 of a cycle: 0.1 + 0.25 = 0.35.
    lead.leadMs = 12.5; // a quarter of a 50 ms cycle
    outputAtPhase (lead, 0.1);
    EXPECT_NEAR (lead.outputPhase, 0.35, 1.0e-12);
    EXPECT_DOUBLE_EQ (lead.phase, 0.1);
}

// A jump to 0.2 from a lastPhase of 0.9 must not be read as an advance or a wrap on that step. The
// jump flag is cleared and lastPhase catches up, so the next step advances normally: 0.2 + 20 Hz *
// 0.002 s = 0.24.
TEST (SoftwareLfo, JumpedPhaseIsNotAdvancedOnce)
{
    auto lfo = lfoWith (sawWave, freeRateMode, 127); // 20 Hz: 0.04 cycles per step
    lfo.lastPhase = 0.9;
    lfo.phase = 0.2;
    lfo.phaseJumped = true;
    lfo.tick (tickSeconds, tempo);
    EXPECT_FALSE (lfo.phaseJumped);
    EXPECT_DOUBLE_EQ (lfo.phase, 0.2);
    EXPECT_DOUBLE_EQ (lfo.lastPhase, 0.2);

    lfo.tick (tickSeconds, tempo);
    EXPECT_NEAR (lfo.phase, 0.24, 1.0e-12);
}

TEST (SoftwareLfo, PhaseWrapsIntoZeroToOne)
{
    auto lfo = lfoWith (sawWave, freeRateMode, 127);
    lfo.phase = 0.98;
    lfo.outputPhase = 0.98;
    // 0.98 + 0.04 = 1.02 wraps to 0.02. outputWrapped is set because the output phase also passed
    // 1.
    lfo.tick (tickSeconds, tempo);
    EXPECT_NEAR (lfo.phase, 0.02, 1.0e-12);
    EXPECT_TRUE (lfo.outputWrapped);

    lfo.phase = -0.25; // from a bad phase placement
    // A zero step keeps the advance out of the way, so this checks only that a negative phase
    // wraps up into range: -0.25 + 1 = 0.75.
    lfo.tick (0.0, tempo);
    EXPECT_NEAR (lfo.phase, 0.75, 1.0e-12);
}

// One rate setting for the wrap-count suite, with the frequency that the wraps should show.
struct PeriodCase
{
    int rateMode;
    int rate;
    double bpm;
    double expectedHz;
};

std::string periodCaseName (const PeriodCase& c)
{
    const char* const modes[] = { "FreeRate", "BpmRate", "KeyTrackRate" };
    // The name table covers rate modes 0 to 2, which are all this suite's cases use.
    return modes[c.rateMode] + numberName (c.rate) + "At" + numberName (c.bpm) + "Bpm";
}

void PrintTo (const PeriodCase& c, std::ostream* os) { *os << periodCaseName (c); }

class SoftwareLfoPeriod : public ::testing::TestWithParam<PeriodCase>
{
};

// Counting output wraps over a long run at the engine's step gives the rate's frequency.
TEST_P (SoftwareLfoPeriod, OutputWrapsOncePerCycle)
{
    const auto& c = GetParam();
    auto lfo = lfoWith (sawWave, c.rateMode, c.rate);
    // This first tick uses up the start retrigger and sets the output before counting begins, so
    // that step does not count as a wrap.
    lfo.tick (tickSeconds, c.bpm);

    constexpr double seconds = 40.0;
    // 40 s at 2 ms per step is 20000 steps; at 20 Hz that should give 800 wraps.
    const auto steps = static_cast<int> (seconds / tickSeconds);
    int wraps = 0;
    int previous = lfo.output;
    for (int i = 0; i < steps; ++i)
    {
        const int out = lfo.tick (tickSeconds, c.bpm);
        if (lfo.outputWrapped)
        {
            ++wraps;
            EXPECT_LT (out, previous); // the saw falls back only at a wrap
        }
        else
        {
            // Between wraps the saw output may stay on the same integer for several steps, so only
            // a fall is ruled out.
            EXPECT_GE (out, previous);
        }
        previous = out;
    }
    // A tolerance of one wrap allows for where the run starts and ends within a cycle.
    EXPECT_NEAR (wraps, c.expectedHz * seconds, 1.0);
}

// The frequencies follow the same rules as the frequency table. For rate 40 at 90 BPM, 40 * 17 /
// 128 = 5 picks 1.5 beats, and a 90 BPM beat lasts 2/3 s, so one cycle takes 1 s and gives 1 Hz.
INSTANTIATE_TEST_SUITE_P (Rates,
                          SoftwareLfoPeriod,
                          ::testing::Values (PeriodCase { freeRateMode, 127, tempo, 20.0 },
                                             PeriodCase { freeRateMode, 64, tempo, 0.02 * std::pow (1000.0, 64.0 / 127.0) },
                                             PeriodCase { freeRateMode, 100, tempo, 0.02 * std::pow (1000.0, 100.0 / 127.0) },
                                             PeriodCase { bpmRateMode, 60, 120.0, 2.0 }, // 1 beat
                                             PeriodCase { bpmRateMode, 40, 90.0, 1.0 }, // 1.5 beats of 2/3 s
                                             PeriodCase { keyTrackMode, 127, tempo, 13.75 },
                                             // The extremes, where a limit or a rounding shows that the middle hides.
                                             PeriodCase { bpmRateMode, 127, 120.0, 20.0 }, // 1/16 beat, limited
                                             PeriodCase { bpmRateMode, 0, 120.0, 0.125 },  // 16 beats
                                             PeriodCase { keyTrackMode, 0, tempo, 13.75 / 32.0 }),
                          [] (const auto& info) { return periodCaseName (info.param); });

// Over 100 s at rate 80 the output must take only the two extreme values, high for about half of
// the steps, within one percent.
TEST (SoftwareLfo, SquareSpendsHalfOfEachCycleHigh)
{
    auto lfo = lfoWith (squareWave, freeRateMode, 80);
    int high = 0;
    constexpr int steps = 50000;
    for (int i = 0; i < steps; ++i)
    {
        const int out = lfo.tick (tickSeconds, tempo);
        ASSERT_TRUE (out == 0 || out == top);
        high += out == top ? 1 : 0;
    }
    EXPECT_NEAR (static_cast<double> (high) / steps, 0.5, 0.01);
}

TEST (SoftwareLfo, TriangleIsSymmetricAroundHalfACycle)
{
    // The phase runs from 0 to 0.5 in steps of 1/32 (exact in binary), comparing points mirrored
    // around the peak at 0.5; each side uses a fresh record so the retrigger state matches.
    for (double p = 0.0; p < 0.5; p += 0.03125)
    {
        auto a = lfoWith (triangleWave, freeRateMode, 64);
        auto b = lfoWith (triangleWave, freeRateMode, 64);
        EXPECT_EQ (outputAtPhase (a, 0.5 - p), outputAtPhase (b, 0.5 + p)) << p;
    }
}

// A new record's pending retrigger is handled on the first step: it is cleared, reported through
// retriggered, and causes a sample with lastSampleRetrigger set and the since-sample clock reset
// to 0. On the next step none of these flags stay set.
TEST (SoftwareLfo, FirstStepConsumesThePendingRetrigger)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 64);
    lfo.tick (tickSeconds, tempo);
    EXPECT_TRUE (lfo.retriggered);
    EXPECT_FALSE (lfo.retrigger);
    EXPECT_TRUE (lfo.sampled);
    EXPECT_TRUE (lfo.lastSampleRetrigger);
    EXPECT_DOUBLE_EQ (lfo.secondsSinceSample, 0.0);
    EXPECT_DOUBLE_EQ (lfo.target, firstDraw);

    lfo.tick (tickSeconds, tempo);
    EXPECT_FALSE (lfo.retriggered);
    EXPECT_FALSE (lfo.sampled);
}

// With slew 0 the output is the draw scaled to 0 to 127 and rounded. The second retrigger advances
// the generator by exactly one draw.
TEST (SoftwareLfo, GeneratorDrawsTheXorshiftSequence)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 64);
    lfo.tick (tickSeconds, tempo);
    EXPECT_DOUBLE_EQ (lfo.target, firstDraw);
    EXPECT_EQ (lfo.output, 6);

    lfo.retrigger = true;
    lfo.tick (tickSeconds, tempo);
    EXPECT_DOUBLE_EQ (lfo.target, secondDraw);
    EXPECT_EQ (lfo.output, 23);
}

// Generator state lives in each record and starts at the same value, so separate records give
// identical output sequences. rngState matching at the end shows both made the same number of
// draws.
TEST (SoftwareLfo, TwoNewRecordsDrawTheSameSequence)
{
    auto lfo2 = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    auto lfo3 = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (lfo2.tick (tickSeconds, tempo), lfo3.tick (tickSeconds, tempo));
    EXPECT_EQ (lfo2.rngState, lfo3.rngState);
}

// Without slew, smoothed equals the target on every step. At 20 Hz, 5000 steps of 2 ms make 10 s,
// which should take about 200 samples.
TEST (SoftwareLfo, SampleAndHoldWithoutSlewJumpsToEachNewValue)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    int samples = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const int out = lfo.tick (tickSeconds, tempo);
        EXPECT_DOUBLE_EQ (lfo.smoothed, lfo.target);
        EXPECT_EQ (out, static_cast<int> (std::lround (lfo.target * 127.0)));
        samples += lfo.sampled ? 1 : 0;
    }
    EXPECT_NEAR (samples, 20.0 * 5000 * tickSeconds, 2.0); // one sample per cycle
}

TEST (SoftwareLfo, SampleAndHoldHoldsBetweenWraps)
{
    // At rate 64, about 0.65 Hz, one cycle takes about 1.5 s, so the loop runs for hundreds of
    // steps before the first wrap.
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 64);
    lfo.tick (tickSeconds, tempo); // the start sample
    const int held = lfo.output;
    lfo.tick (tickSeconds, tempo);
    while (! lfo.outputWrapped)
    {
        EXPECT_EQ (lfo.output, held);
        EXPECT_FALSE (lfo.sampled);
        lfo.tick (tickSeconds, tempo);
    }
    EXPECT_TRUE (lfo.sampled);
}

// Slew 127 moves the smoothed value a fraction 1 - exp(-0.15 * dt) of the remaining distance on
// each step, about 0.0015 for dt = 0.01. Two steps check that the fraction is the same each time
// rather than used up.
TEST (SoftwareLfo, FullSlewMovesAFixedFractionPerStep)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 0); // 0.02 Hz: no wrap during the test
    lfo.slew = 127;
    constexpr double dt = 0.01;
    double previous = lfo.smoothed;
    lfo.tick (dt, tempo);
    const double fraction = 1.0 - std::exp (-0.15 * dt);
    EXPECT_NEAR (lfo.smoothed, previous + (lfo.target - previous) * fraction, 1.0e-15);

    previous = lfo.smoothed;
    lfo.tick (dt, tempo);
    EXPECT_NEAR (lfo.smoothed, previous + (lfo.target - previous) * fraction, 1.0e-15);
}

// Slew and slewMod are added together and limited to 0 to 127: 27 + 100 matches full slew, and 100
// - 200 is held at 0, so the smoothed value jumps to the target.
TEST (SoftwareLfo, SlewModulationAddsToSlew)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 0);
    lfo.slew = 27;
    lfo.slewMod = 100.0; // 127 together
    constexpr double dt = 0.01;
    const double previous = lfo.smoothed;
    lfo.tick (dt, tempo);
    EXPECT_NEAR (lfo.smoothed, previous + (lfo.target - previous) * (1.0 - std::exp (-0.15 * dt)), 1.0e-15);

    auto instant = lfoWith (sampleAndHoldWave, freeRateMode, 0);
    instant.slew = 100;
    instant.slewMod = -200.0; // limited to no slew
    instant.tick (dt, tempo);
    EXPECT_DOUBLE_EQ (instant.smoothed, instant.target);
}

// The smoothed value must approach the start sample from 0.5 without ever increasing its distance,
// and come within 0.001 after 2000 steps.
TEST (SoftwareLfo, SlewApproachesTheSampleWithoutOvershoot)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 0);
    lfo.slew = 64;
    lfo.tick (tickSeconds, tempo);
    const double goal = lfo.target;
    double distance = std::abs (goal - 0.5);
    for (int i = 0; i < 2000; ++i)
    {
        lfo.tick (tickSeconds, tempo);
        const double now = std::abs (goal - lfo.smoothed);
        ASSERT_LE (now, distance);
        distance = now;
    }
    EXPECT_LT (distance, 1.0e-3);
}

TEST (SoftwareLfo, RetriggerTakesANewSampleMidCycle)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 0); // 0.02 Hz: a 50 s cycle, no wrap here
    lfo.tick (tickSeconds, tempo);
    for (int i = 0; i < 500; ++i)
        lfo.tick (tickSeconds, tempo);
    // About 1 s into a 50 s cycle no wrap has happened, so the target is still the start sample.
    EXPECT_DOUBLE_EQ (lfo.target, firstDraw);

    // 1 s is far less than a quarter cycle, but the last sample was a retrigger too, so it is taken.
    lfo.retrigger = true;
    lfo.tick (tickSeconds, tempo);
    EXPECT_TRUE (lfo.sampled);
    EXPECT_DOUBLE_EQ (lfo.target, secondDraw);
}

// With key sync, a retrigger that arrives less than a quarter cycle after a sample taken at a wrap
// does not draw. The retrigger is still consumed and reported, and the sample is marked as
// deferred, with the retrigger as its cause.
TEST (SoftwareLfo, KeySyncRetriggerRightAfterAWrapSampleIsDeferred)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 127); // 20 Hz, quarter cycle 12.5 ms
    lfo.keySync = true;
    lfo.tick (tickSeconds, tempo); // the start retrigger
    // Steps until a sample taken at a wrap rather than by a retrigger; the start sample does not
    // count.
    while (! lfo.sampled || lfo.lastSampleRetrigger)
        lfo.tick (tickSeconds, tempo); // until a wrap takes a sample
    const double wrapSample = lfo.target;

    lfo.retrigger = true; // 2 ms later
    lfo.tick (tickSeconds, tempo);
    EXPECT_TRUE (lfo.sampleDeferred);
    EXPECT_TRUE (lfo.deferredRetrigger);
    EXPECT_FALSE (lfo.sampled);
    EXPECT_DOUBLE_EQ (lfo.target, wrapSample);
    EXPECT_TRUE (lfo.retriggered);
    EXPECT_FALSE (lfo.retrigger);
}

TEST (SoftwareLfo, KeySyncRetriggerAQuarterCycleAfterAWrapSampleIsTaken)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    lfo.keySync = true;
    lfo.tick (tickSeconds, tempo);
    while (! lfo.sampled || lfo.lastSampleRetrigger)
        lfo.tick (tickSeconds, tempo);

    // After seven more steps plus the retrigger step, about 16 ms have passed since the wrap
    // sample, past the 12.5 ms quarter cycle and well before the next wrap at about 50 ms.
    for (int i = 0; i < 7; ++i) // 14 ms > 12.5 ms, and before the next wrap at 50 ms
        lfo.tick (tickSeconds, tempo);
    lfo.retrigger = true;
    lfo.tick (tickSeconds, tempo);
    EXPECT_TRUE (lfo.sampled);
    EXPECT_FALSE (lfo.sampleDeferred);
    EXPECT_TRUE (lfo.lastSampleRetrigger);
}

// The quarter-cycle deferral applies only to retriggers: a wrap that comes 2 ms after the previous
// wrap sample still samples.
TEST (SoftwareLfo, SecondWrapSampleWithinAQuarterCycleIsTaken)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    lfo.tick (tickSeconds, tempo);
    while (! lfo.sampled || lfo.lastSampleRetrigger)
        lfo.tick (tickSeconds, tempo);

    // Force a wrap 2 ms later by moving the phase back.
    lfo.lastPhase = 0.9;
    lfo.phase = 0.1;
    lfo.phaseJumped = true;
    // Putting outputPhase at 0.9 before a jump to 0.1 makes the output phase fall back on this
    // step, which is read as a wrap.
    lfo.outputPhase = 0.9;
    lfo.tick (tickSeconds, tempo);
    EXPECT_TRUE (lfo.outputWrapped);
    EXPECT_TRUE (lfo.sampled);
    EXPECT_FALSE (lfo.sampleDeferred);
}

// With key sync and resampleOnWrap off, wraps do not draw: 500 steps at 20 Hz give about 20 wraps,
// and the target keeps the start sample.
TEST (SoftwareLfo, KeySyncWithoutResampleOnWrapHoldsAcrossWraps)
{
    auto lfo = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    lfo.keySync = true;
    lfo.tick (tickSeconds, tempo);
    const double held = lfo.target;
    int wraps = 0;
    for (int i = 0; i < 500; ++i)
    {
        // The flag is written before each step, so the test shows that it is read on every step.
        lfo.resampleOnWrap = false;
        lfo.tick (tickSeconds, tempo);
        wraps += lfo.outputWrapped ? 1 : 0;
        ASSERT_FALSE (lfo.sampled);
    }
    EXPECT_GT (wraps, 10);
    EXPECT_DOUBLE_EQ (lfo.target, held);

    // Without key sync the same flag changes nothing.
    auto free = lfoWith (sampleAndHoldWave, freeRateMode, 127);
    int samples = 0;
    for (int i = 0; i < 500; ++i)
    {
        free.resampleOnWrap = false;
        free.tick (tickSeconds, tempo);
        samples += free.sampled ? 1 : 0;
    }
    EXPECT_GT (samples, 10);
}

// Random draws a new target once per cycle and glides toward it. On each step the smoothed value
// moves a fraction k = min(frequency * dt * 2.5, 1) of the remaining distance; at rate 64, about
// 0.65 Hz, k is about 0.0033.
TEST (SoftwareLfo, RandomGlidesTowardANewTargetEachCycle)
{
    auto lfo = lfoWith (randomWave, freeRateMode, 64);
    lfo.tick (tickSeconds, tempo);
    EXPECT_DOUBLE_EQ (lfo.target, firstDraw); // the start retrigger draws at once
    const double k = std::min (lfo.frequencyHz * tickSeconds * 2.5, 1.0);
    EXPECT_NEAR (lfo.smoothed, 0.5 + (firstDraw - 0.5) * k, 1.0e-15);

    int targets = 0;
    double lastTarget = lfo.target;
    constexpr int steps = 20000;
    for (int i = 0; i < steps; ++i)
    {
        const double before = lfo.smoothed;
        lfo.tick (tickSeconds, tempo);
        // Values are in 0 to 1, so the remaining distance is at most 1 and one step moves at most
        // k.
        ASSERT_LE (std::abs (lfo.smoothed - before), k + 1.0e-12); // moves at most k of the way (distance <= 1)
        if (lfo.target != lastTarget)
        {
            ++targets;
            lastTarget = lfo.target;
        }
    }
    // 20000 steps make 40 s, so about 26 new targets are expected at about 0.65 Hz.
    EXPECT_NEAR (targets, lfo.frequencyHz * steps * tickSeconds, 1.0);
}

// At rate 0 the cycle lasts 50 s, so a second draw on the very next step can only come from the
// retrigger.
TEST (SoftwareLfo, RandomRetriggerDrawsAtOnce)
{
    auto lfo = lfoWith (randomWave, freeRateMode, 0);
    lfo.tick (tickSeconds, tempo);
    lfo.retrigger = true;
    lfo.tick (tickSeconds, tempo);
    EXPECT_DOUBLE_EQ (lfo.target, secondDraw);
}

// The step writes the limited note back into keyTrackNote. An INT_MAX note must give exactly the
// frequency of note 127, and an INT_MIN note a positive frequency.
TEST (SoftwareLfo, KeyTrackNoteIsKeptWithinMidiRange)
{
    auto high = lfoWith (sawWave, keyTrackMode, 127);
    high.keyTrackNote = INT_MAX;
    high.tick (tickSeconds, tempo);
    EXPECT_EQ (high.keyTrackNote, 127);

    auto reference = lfoWith (sawWave, keyTrackMode, 127);
    reference.keyTrackNote = 127;
    reference.tick (tickSeconds, tempo);
    EXPECT_DOUBLE_EQ (high.frequencyHz, reference.frequencyHz);

    auto low = lfoWith (sawWave, keyTrackMode, 127);
    low.keyTrackNote = INT_MIN;
    low.tick (tickSeconds, tempo);
    EXPECT_EQ (low.keyTrackNote, 0);
    EXPECT_GT (low.frequencyHz, 0.0);
}

// Values that a file or the host's state could carry must neither hang the step nor leave the output out of range;
// the record recovers at the next sane step.
TEST (SoftwareLfo, NonFiniteValuesNeverHangOrLeakIntoTheOutput)
{
    // Each of the 13 double fields takes each of these 5 values, for all 5 waveforms and 3 rate
    // modes: 975 records.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1.0e308, -1.0e308 };

    using Field = double SoftwareLfo::*;
    // Internal state such as phase, smoothed and target is listed as well as modulation inputs;
    // only the inputs are reset before the second step, so the step itself must repair its own
    // state.
    const Field fields[] = { &SoftwareLfo::leadMs,   &SoftwareLfo::phaseDeg,   &SoftwareLfo::rateModOctaves,
                             &SoftwareLfo::depthMod, &SoftwareLfo::phaseModDeg, &SoftwareLfo::slewMod,
                             &SoftwareLfo::phase,    &SoftwareLfo::lastPhase,  &SoftwareLfo::outputPhase,
                             &SoftwareLfo::smoothed, &SoftwareLfo::target,     &SoftwareLfo::secondsSinceSample,
                             &SoftwareLfo::frequencyHz };

    for (int waveform = sawWave; waveform <= randomWave; ++waveform)
        for (int rateMode = freeRateMode; rateMode <= keyTrackMode; ++rateMode)
            for (const auto field : fields)
                for (const double value : bad)
                {
                    auto lfo = lfoWith (waveform, rateMode, 100);
                    lfo.slew = 50;
                    lfo.*field = value;
                    const int out = lfo.tick (tickSeconds, tempo);
                    ASSERT_GE (out, 0);
                    ASSERT_LE (out, top);
                    // On the bad step itself, the output must already be within range.
                    ASSERT_TRUE (std::isfinite (lfo.outputUnit));

                    // The inputs are set back to 0, so any remaining non-finite state comes from
                    // the record's own fields.
                    lfo.rateModOctaves = lfo.depthMod = lfo.phaseModDeg = lfo.slewMod = 0.0;
                    lfo.leadMs = lfo.phaseDeg = 0.0;
                    lfo.tick (tickSeconds, tempo);
                    ASSERT_TRUE (std::isfinite (lfo.phase)) << waveform << " " << rateMode << " " << value;
                    ASSERT_TRUE (std::isfinite (lfo.outputPhase));
                    ASSERT_TRUE (std::isfinite (lfo.smoothed));
                    ASSERT_TRUE (std::isfinite (lfo.frequencyHz));
                    ASSERT_GE (lfo.phase, 0.0);
                    ASSERT_LE (lfo.phase, 1.0);
                }
}

TEST (SoftwareLfo, NonFiniteStepAndTempoAreHarmless)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1.0e308 };
    // Every pairing of a bad step length with a bad tempo is tried in each rate mode, 48 records
    // in all. Slew 80 sends the bad dt into the slew calculation as well.
    for (int rateMode = freeRateMode; rateMode <= keyTrackMode; ++rateMode)
        for (const double dt : bad)
            for (const double bpm : bad)
            {
                auto lfo = lfoWith (sampleAndHoldWave, rateMode, 90);
                lfo.slew = 80;
                const int out = lfo.tick (dt, bpm);
                ASSERT_GE (out, 0);
                ASSERT_LE (out, top);
                ASSERT_TRUE (std::isfinite (lfo.frequencyHz));
                ASSERT_TRUE (std::isfinite (lfo.phase));
            }
}

// Whatever the settings and inputs, every output stays within its range.
TEST (SoftwareLfo, OutputsStayInRangeForAnySettings)
{
    // A fixed seed makes the 200 random runs the same on every test run, so a failure can be
    // reproduced.
    std::mt19937 rng (1234);
    // The ranges go past the valid values on both sides: waveforms -2 to 6, rate modes -1 to 3,
    // and rate, note and slew from -20 to 150.
    std::uniform_int_distribution<int> waveform (-2, 6);
    std::uniform_int_distribution<int> rateMode (-1, 3);
    std::uniform_int_distribution<int> setting (-20, 150);
    std::uniform_real_distribution<double> mod (-3.0, 3.0);
    std::uniform_real_distribution<double> degrees (-720.0, 720.0);
    std::uniform_real_distribution<double> dt (0.0, 0.05);
    std::uniform_real_distribution<double> bpm (0.0, 400.0);
    std::bernoulli_distribution coin (0.05);

    for (int run = 0; run < 200; ++run)
    {
        SoftwareLfo lfo;
        lfo.waveform = waveform (rng);
        lfo.rateMode = rateMode (rng);
        lfo.rate = setting (rng);
        lfo.keyTrackNote = setting (rng);
        lfo.slew = setting (rng);
        lfo.keySync = coin (rng);
        lfo.phaseDeg = degrees (rng);
        lfo.leadMs = dt (rng) * 1000.0;
        const double tempoNow = bpm (rng);

        for (int i = 0; i < 500; ++i)
        {
            // Modulation, resample and retrigger change on every step, while the other settings
            // hold for the whole run.
            lfo.rateModOctaves = mod (rng);
            lfo.depthMod = mod (rng);
            lfo.phaseModDeg = degrees (rng);
            lfo.slewMod = mod (rng) * 40.0;
            lfo.resampleOnWrap = ! coin (rng);
            lfo.retrigger = coin (rng);

            const int out = lfo.tick (dt (rng), tempoNow);
            // The returned value must equal the output field and the rounded output unit. The
            // pending retrigger must be cleared after every step, and the note kept within 0 to
            // 127.
            ASSERT_EQ (out, lfo.output);
            ASSERT_GE (out, 0);
            ASSERT_LE (out, top);
            ASSERT_GE (lfo.outputUnit, 0.0);
            ASSERT_LE (lfo.outputUnit, 1.0);
            ASSERT_EQ (out, static_cast<int> (std::lround (lfo.outputUnit * 127.0)));
            ASSERT_GE (lfo.outputPhase, 0.0);
            ASSERT_LE (lfo.outputPhase, 1.0);
            ASSERT_GE (lfo.phase, 0.0);
            ASSERT_LE (lfo.phase, 1.0);
            ASSERT_GE (lfo.frequencyHz, 0.0);
            ASSERT_LE (lfo.frequencyHz, 20.0);
            ASSERT_GE (lfo.smoothed, 0.0);
            ASSERT_LE (lfo.smoothed, 1.0);
            ASSERT_FALSE (lfo.retrigger);
            ASSERT_GE (lfo.keyTrackNote, 0);
            ASSERT_LE (lfo.keyTrackNote, 127);
        }
    }
}
