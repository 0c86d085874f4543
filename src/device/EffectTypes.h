#pragma once

// The subtypes of the delay and reverb effects, each with the band of control-change values that selects it.
// Constant data with static storage: hold pointers or references freely. Any thread; real-time safe.
namespace EffectTypes
{
struct Band
{
    const char* name;   // the subtype as shown
    int ccMin;          // lowest control-change value that selects it, 0..127
    int ccMax;          // highest, 0..127
};

// Bands in ascending order, adjacent, covering 0..127 without gaps.
struct Table
{
    const Band* bands;
    int count;
};

constexpr int delayCount = 20;
constexpr int reverbCount = 18;

extern const Band delayBands[delayCount];
extern const Band reverbBands[reverbCount];

extern const Table delay;
extern const Table reverb;
} // namespace EffectTypes
