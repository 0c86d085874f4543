#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MinilogueXD
{
// A program's step sequence (bytes 164 to 1021 of the 1024-byte record), decoded.
// Value-initialise it (SeqData data {};) for every field 0 or false.
struct SeqData final
{
    static constexpr int numMotionSlots = 4;
    static constexpr int numSteps = 16;
    static constexpr int numVoices = 4;
    static constexpr int numMotionLanes = 4;
    static constexpr int valuesPerLane = 5;

    struct MotionSlot final
    {
        bool on;
        bool smooth;
        int parameterId; // 0..255, the synthesizer's number of the recorded parameter
    };

    struct Step final
    {
        int note[numVoices];                       // 0 = no note on that voice
        int velocity[numVoices];
        int gate[numVoices];
        int motion[numMotionLanes][valuesPerLane]; // 10-bit values 0..1023
    };

    int tempo;             // tenths of a BPM (1200 = 120.0 BPM)
    int stepLength;        // 1..16
    int stepResolution;    // index 0..4
    int swing;             // -75..75 for the synthesizer's own values
    int defaultGate;       // 0..72
    uint16_t activeStepMask; // bit i set = step i is on
    MotionSlot motionSlots[numMotionSlots];
    Step steps[numSteps];

    // Fills every field from a program record of `size` bytes; bytes past the end read as 0, so a short
    // record is never read out of bounds. Reads only bytes 164 to 1021 and changes nothing in the record.
    // Any thread; real-time safe.
    void readFrom (const uint8_t* program, size_t size);

    // The same for a whole record (PatchData::bytes). Any thread; real-time safe.
    void readFrom (const std::vector<uint8_t>& program);

    // Writes the sequence back into a whole program record (1024 bytes or more; a shorter one is left as it is),
    // each value clamped to its range: tempo 0..65535, length 1..16, resolution 0..4, swing -75..75,
    // default gate 0..72, motion slot parameters 0..255, notes and velocities 0..127, gates 0..200 or 255 (tie),
    // motion values 0..1023. Bytes that are not part of the sequence stay as they were, also those inside a step.
    // Any thread; real-time safe.
    void writeTo (std::vector<uint8_t>& program) const;

    // Writes into a whole program record (1024 bytes or more; a shorter one is left as it is) only the values and
    // bits in which this sequence differs from `before`, clamped as writeTo clamps them: a step's note, velocity or
    // gate of one voice, one motion value (its high byte and its own two low bits), the bits of the active-step mask
    // and of a motion slot's flags that changed, a setting. Everything else in the record stays as it was, so an edit
    // made on one decoding can be applied to a record read later. Any thread; real-time safe.
    void writeChangesTo (const SeqData& before, std::vector<uint8_t>& program) const;

    // True when step is 0..15 and has a note above 0 on any voice or a motion value other than 0;
    // velocities and gates do not count. Any thread; real-time safe.
    bool stepHasData (int step) const;
};
} // namespace MinilogueXD
