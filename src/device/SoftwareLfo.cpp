#include "device/SoftwareLfo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MinilogueXD
{
namespace
{
constexpr int maxRate = 127;
constexpr int maxNote = 127;
constexpr int maxOutput = 127;
constexpr double outputScale = 127.0;

// Free rate: 0.02 Hz at rate 0 to 20 Hz at rate 127, exponential.
constexpr double minFreeHz = 0.02;
constexpr double freeRateSpan = 1000.0;
constexpr double maxHz = 20.0;

// Key track: the note's pitch folded below maxHz, then divided by 2^0..2^5 in six bands of the rate.
constexpr double concertA = 440.0;
constexpr int concertANote = 69;
constexpr double semitonesPerOctave = 12.0;
constexpr double keyTrackBandWidth = 21.333333333333332; // 128 / 6
constexpr int keyTrackMaxBand = 5;

// BPM division.
constexpr double minBpm = 20.0;
constexpr double secondsPerMinute = 60.0;
constexpr double slowestBeatSeconds = 3.0; // a beat at 20 BPM
constexpr int divisionSteps = 17;
constexpr int divisionRateRange = 128;
constexpr std::array<double, divisionSteps> divisionBeats {
    16.0, 8.0, 4.0, 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 9.0, 0.0625
};

constexpr double degreesPerCycle = 360.0;
constexpr double secondsPerMs = 0.001;
constexpr double halfCycle = 0.5;
constexpr double half = 0.5;
constexpr double triangleSlope = 4.0;
constexpr double sawSlope = 2.0;

// Sample and hold: a sample due less than a quarter cycle after the last one is skipped when its retrigger state
// differs, so a note-on right after a wrap does not resample twice.
constexpr double minCyclesBetweenSamples = 0.25;
constexpr double maxSlew = 127.0;
constexpr double instantSlew = 0.001;
constexpr double slewRateSpan = 30.0; // per second, at slew 0
constexpr double slewRateFloor = 0.15; // per second, at slew 127

// Random: the smoothed value moves this many times the phase advance toward the target per step.
constexpr double randomGlide = 2.5;

constexpr double maxDepth = 2.0;
constexpr double farInThePast = 1.0e9; // seconds

constexpr int xorshiftA = 13;
constexpr int xorshiftB = 17;
constexpr int xorshiftC = 5;
constexpr uint32_t randomMask = 0xFFFFFFu;
constexpr double randomScale = 16777215.0; // randomMask as a double

double wrapUnit (double x)
{
    return x - std::floor (x);
}
} // namespace

double SoftwareLfo::bpmDivisionBeats (int rateIn)
{
    // Limit the rate first: the index is limited to the table anyway, and rate * 17 must not overflow.
    const int r = std::clamp (rateIn, 0, maxRate);
    const int index = std::clamp (r * divisionSteps / divisionRateRange, 0, divisionSteps - 1);
    return divisionBeats[static_cast<size_t> (index)];
}

double SoftwareLfo::baseFrequency (double bpm)
{
    const bool freeRate = waveform == randomWave || rateMode == freeRateMode;
    auto& c = baseCache;
    if (! (c.valid && c.freeRate == freeRate && c.rateMode == rateMode && c.rate == rate
           && c.keyTrackNote == keyTrackNote && c.bpm == bpm))
        c = { true, freeRate, rateMode, rate, keyTrackNote, bpm, computeBaseFrequency (bpm) };
    return c.hz;
}

double SoftwareLfo::computeBaseFrequency (double bpm) const
{
    if (waveform == randomWave || rateMode == freeRateMode)
    {
        const int r = std::clamp (rate, 0, maxRate);
        return minFreeHz * std::pow (freeRateSpan, static_cast<double> (r) / maxRate);
    }

    if (rateMode == keyTrackMode)
    {
        // keyTrackNote is kept within 0..127, so f stays finite and both loops end.
        double f = concertA * std::pow (2.0, (keyTrackNote - concertANote) / semitonesPerOctave);
        while (f > maxHz)
            f *= half;

        const auto band = static_cast<int> (std::floor (rate / keyTrackBandWidth));
        const int e = band < 0 ? -keyTrackMaxBand : std::min (band, keyTrackMaxBand) - keyTrackMaxBand;
        double base = f * std::pow (2.0, e);
        while (base > maxHz)
            base *= half;
        return base;
    }

    const double secondsPerBeat = bpm > minBpm ? secondsPerMinute / bpm : slowestBeatSeconds;
    const double period = secondsPerBeat * bpmDivisionBeats (rate);
    return period > 0.0 ? 1.0 / period : 1.0;
}

double SoftwareLfo::nextRandom()
{
    uint32_t x = rngState;
    x ^= x << xorshiftA;
    x ^= x >> xorshiftB;
    x ^= x << xorshiftC;
    rngState = x;
    return static_cast<double> (x & randomMask) / randomScale;
}

double SoftwareLfo::sampleAndHold (double dt, double rateHz)
{
    const bool wrapDue = outputWrapped && ! (keySync && ! resampleOnWrap && ! retrigger);

    if (wrapDue || retrigger)
    {
        if (secondsSinceSample * rateHz < minCyclesBetweenSamples && retrigger != lastSampleRetrigger)
        {
            sampleDeferred = true;
            deferredRetrigger = retrigger;
        }
        else
        {
            target = nextRandom();
            secondsSinceSample = 0.0;
            lastSampleRetrigger = retrigger;
            sampled = true;
        }
    }

    const double s = std::clamp ((slew + finiteOr (slewMod, 0.0)) / maxSlew, 0.0, 1.0);
    if (s <= instantSlew)
    {
        smoothed = target;
    }
    else
    {
        const double a = std::exp (-((1.0 - s) * slewRateSpan + slewRateFloor) * dt);
        smoothed = smoothed + (target - smoothed) * (1.0 - a);
    }

    return sawSlope * smoothed - 1.0;
}

int SoftwareLfo::tick (double dtIn, double bpm)
{
    // Values from a file or the host's state may be anything: bring the state back into range first.
    keyTrackNote = std::clamp (keyTrackNote, 0, maxNote);
    phase = finiteOr (phase, 0.0);
    lastPhase = finiteOr (lastPhase, 0.0);
    outputPhase = finiteOr (outputPhase, 0.0);
    smoothed = finiteOr (smoothed, half);
    target = finiteOr (target, half);
    if (std::isnan (secondsSinceSample))
        secondsSinceSample = farInThePast;

    const double dt = finiteOr (dtIn, 0.0);

    // Frequency. +-infinite octaves give 20 Hz or 0 Hz; NaN counts as no modulation.
    const double base = baseFrequency (bpm);
    const double octaves = finiteOr (rateModOctaves, 0.0);
    const double modulated = octaves == 0.0 ? base : base * std::pow (2.0, octaves); // 2^0 is exactly 1
    frequencyHz = finiteOr (std::min (modulated, maxHz), 0.0);

    secondsSinceSample += dt;

    // Running phase.
    bool wrapped = false;
    if (phaseJumped)
    {
        phaseJumped = false;
        wrapped = lastPhase > phase;
    }
    else
    {
        double x = frequencyHz * dt + phase;
        wrapped = x >= 1.0;
        if (! std::isfinite (x))
            x = 0.0;
        if (x >= 1.0)
            x = wrapUnit (x);
        if (x < 0.0)
        {
            x = wrapUnit (x);
            wrapped = true;
        }
        phase = x;
    }
    lastPhase = phase;

    // Output phase, with offsets and lead.
    const double offsetDeg = finiteOr (phaseDeg, 0.0) + finiteOr (phaseModDeg, 0.0);
    double p = offsetDeg / degreesPerCycle + phase + finiteOr (leadMs, 0.0) * secondsPerMs * frequencyHz;
    p = std::isfinite (p) ? wrapUnit (p) : phase;
    outputWrapped = outputPhase > p;
    outputPhase = p;

    retriggered = retrigger;
    sampled = false;
    sampleDeferred = false;
    deferredRetrigger = false;

    // Raw value -1..1.
    double u = 0.0;
    switch (waveform)
    {
        case sawWave:
            u = sawSlope * p - 1.0;
            break;
        case triangleWave:
            u = 1.0 - triangleSlope * std::abs (p - halfCycle);
            break;
        case squareWave:
            u = p < halfCycle ? 1.0 : -1.0;
            break;
        case sampleAndHoldWave:
            u = sampleAndHold (dt, frequencyHz);
            break;
        case randomWave:
        {
            if (retrigger || wrapped)
                target = nextRandom();
            const double k = std::clamp (frequencyHz * dt * randomGlide, 0.0, 1.0);
            smoothed = smoothed + (target - smoothed) * k;
            u = sawSlope * smoothed - 1.0;
            break;
        }
        default:
            break;
    }

    retrigger = false;

    // Depth and output.
    const double d = std::clamp (1.0 + finiteOr (depthMod, 0.0), 0.0, maxDepth);
    const double y = std::clamp (finiteOr (d * u, 0.0), -1.0, 1.0);
    outputUnit = std::clamp (y * half + half, 0.0, 1.0);
    output = std::clamp (static_cast<int> (std::lround (outputUnit * outputScale)), 0, maxOutput);
    return output;
}
} // namespace MinilogueXD
