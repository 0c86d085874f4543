#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Built-in parameter definitions of sixteen well-known user oscillators, looked up by the unit's name. The panel
// captions and ranges its user-oscillator parameter rows with them; the synthesizer's SysEx does not describe them.
namespace MultiEngineUserParams
{
// One parameter row as the panel shows it.
struct ParamDef
{
    static constexpr int stepped = 0; // values min..max
    static constexpr int percent = 1; // 0..100 %; min and max are not used and hold 1
    static constexpr int vpm = 2;     // a VPM row, -100..100 (the panel's own rows; no user unit has it)

    juce::String name;
    int kind = stepped;
    int min = 1;
    int max = 1;
};

// The unit's parameter rows (up to six), matched by name with surrounding white space trimmed and case ignored; a
// static empty list when the unit is not known. The lists live for the whole run.
// Any thread; not real-time safe (builds the table on the first call and trims a copy of the name).
const std::vector<ParamDef>& userParamsFor (const juce::String& unitName);
} // namespace MultiEngineUserParams
