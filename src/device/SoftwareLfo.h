#pragma once

#include <cmath>
#include <cstdint>

namespace MinilogueXD
{
// One software LFO: the user's settings, the modulation inputs that the engine fills before every step, and the
// running state. Used on the message thread only (the engine's timer and the code that writes settings); no lock.
struct SoftwareLfo final
{
    // Values of waveform and rateMode, as stored in programs and the plug-in state.
    static constexpr int sawWave = 0;
    static constexpr int triangleWave = 1;
    static constexpr int squareWave = 2;
    static constexpr int sampleAndHoldWave = 3;
    static constexpr int randomWave = 4;
    static constexpr int freeRateMode = 0;
    static constexpr int bpmRateMode = 1;
    static constexpr int keyTrackMode = 2;

    // Settings.
    int waveform = 0;            // 0 saw, 1 triangle, 2 square, 3 sample and hold, 4 random; other values: flat
    int rateMode = 0;            // 0 free (Hz), 2 key track, anything else BPM division
    int rate = 64;               // 0..127, read according to rateMode
    bool keySync = false;        // restart on note-on (done by the engine); here only steers sample and hold
    bool resampleOnWrap = true;  // set by the engine every step
    int keyTrackNote = 69;       // MIDI note 0..127 whose pitch sets the key-track rate
    double leadMs = 0.0;         // the output is computed this many milliseconds ahead
    double frequencyHz = 0.0;    // output: frequency used in the last step
    double phaseDeg = 0.0;       // phase offset, degrees 0..360
    int slew = 0;                // smoothing of sample and hold, 0..127

    // Modulation inputs.
    double rateModOctaves = 0.0; // rate change, octaves
    double depthMod = 0.0;       // added to 1 to give the depth factor
    double phaseModDeg = 0.0;    // degrees, added to phaseDeg
    double slewMod = 0.0;        // added to slew

    // Running state and outputs.
    double phase = 0.0;          // 0..1, without offsets
    double lastPhase = 0.0;      // phase after the previous step
    bool phaseJumped = false;    // set by the engine when it placed phase itself: the next step does not advance it
    bool outputWrapped = false;  // the output phase went backwards in the last step
    bool retriggered = false;    // the last step consumed a retrigger request
    int output = 64;             // 0..127
    double outputUnit = 0.5;     // 0..1
    double outputPhase = 0.0;    // 0..1, with offsets and lead
    double smoothed = 0.5;       // 0..1, current value of sample and hold and random
    double target = 0.5;         // 0..1, last random value
    bool retrigger = true;       // request from the engine (note-on key sync); the next step consumes it
    bool sampled = false;        // sample and hold took a new sample in the last step
    bool sampleDeferred = false; // sample and hold skipped a due sample in the last step (too soon after the last)
    bool deferredRetrigger = false;       // the retrigger state of that skipped sample
    double secondsSinceSample = 1.0e9;    // seconds since sample and hold last sampled
    bool lastSampleRetrigger = false;     // whether that sample was taken on a retrigger
    uint32_t rngState = 0x9E3779B9u;      // xorshift state; never reseeded, so both LFOs draw the same sequence

    // Advances by dt seconds at the tempo bpm (20 or less counts as 20) and returns the new output 0..127.
    // Non-finite inputs or state never make it loop; keyTrackNote is kept within 0..127.
    // Message thread; real-time safe.
    int tick (double dt, double bpm);

    // Length of one LFO cycle in beats for a BPM-division rate 0..127 (values outside are limited).
    // Any thread; real-time safe.
    static double bpmDivisionBeats (int rate);

    // value, or fallback when value is NaN or infinite. Any thread; real-time safe.
    static double finiteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

private:
    // The frequency before rate modulation; remembered with the inputs it came from, since the engine asks 500 times
    // a second and they seldom change (settings are written directly, so the inputs are compared, not flagged).
    struct BaseFrequencyCache
    {
        bool valid = false;
        bool freeRate = false;
        int rateMode = 0;
        int rate = 0;
        int keyTrackNote = 0;
        double bpm = 0.0;
        double hz = 0.0;
    };

    double baseFrequency (double bpm);
    double computeBaseFrequency (double bpm) const;
    double nextRandom();
    double sampleAndHold (double dt, double rateHz);

    BaseFrequencyCache baseCache;
};
} // namespace MinilogueXD
