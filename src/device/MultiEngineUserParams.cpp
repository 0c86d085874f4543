/*
 * Maps a user oscillator unit's name to the definitions of its parameters. The table is built
 * once, on the first lookup, and both it and the empty fallback are function-local statics. The
 * references handed out therefore stay valid for the rest of the program. A lookup trims the name
 * and compares it without regard to case. The first matching entry wins, and an unknown name gets
 * the empty list.
 */
#include "device/MultiEngineUserParams.h"

#include <utility>

namespace MultiEngineUserParams
{
namespace
{
struct UnitEntry
{
    // Points at a string literal from the table, so it never dangles.
    const char* unitName;
    std::vector<ParamDef> params;
};

ParamDef range (const char* name, int min, int max)
{
    // Stepped parameter with bounds as given; LilyFM's Synth Model runs 22 to 28, not from 1.
    return { name, ParamDef::stepped, min, max };
}

ParamDef pct (const char* name)
{
    // Percent parameters are marked by their kind; both bounds are set to 1.
    return { name, ParamDef::percent, 1, 1 };
}

std::vector<UnitEntry> buildUserTable()
{
    // The unit's name as the unit declares it, then its parameters 1 to 6.
    return {
        { "waves", { range ("Wave A", 1, 46), range ("Wave B", 1, 44), range ("Sub Wave", 1, 16), pct ("Sub Mix"),
                     pct ("Ring Mix"), pct ("Bit Crush") } },
        { "pluck2", { range ("SeedType", 1, 7), pct ("Drive") } },
        { "two", { pct ("Slop"), pct ("EG Amount"), pct ("Attack"), pct ("Decay"), pct ("Sustain"),
                   range ("EG Mode", 1, 4) } },
        { "mo2fm", { pct ("Feedback"), pct ("Sub"), range ("LFO Target", 1, 4) } },
        { "Bent", { range ("Type", 1, 5), pct ("LFO Amount"), pct ("LFO Rate"), pct ("EG Amount"), pct ("EG Attack"),
                    pct ("EG Decay") } },
        { "DW", { range ("Wave 1", 1, 16), range ("Wave 2", 1, 16), pct ("Detune"), pct ("Interval"),
                  range ("Octave 1", 1, 3), range ("Octave 2", 1, 3) } },
        { "Turbo", { range ("Type", 1, 5), range ("Ratio", 1, 8), pct ("Detune"), pct ("EG Intensity"),
                     pct ("EG Attack"), pct ("EG Decay") } },
        { "mo2add", { pct ("Bumps"), pct ("Hammond"), range ("LFO Target", 1, 4) } },
        { "LilyFM", { range ("Synth Model", 22, 28), range ("Mod Target", 1, 3), range ("Mod Delay", 1, 32),
                      range ("Pitch Offset", 1, 64), range ("Bit Depth", 1, 7), range ("Sample Rate", 1, 6) } },
        { "mo2wta", { range ("Interpolate", 1, 2), pct ("Low-Fi"), range ("LFO Target", 1, 4) } },
        { "fusion", { range ("OSC Wave 1", 1, 20), range ("OSC Wave 2", 1, 20), range ("OSC Mix", 1, 18),
                      range ("FLT Mode", 1, 7), pct ("FLT Cut"), pct ("FLT Res") } },
        { "mo2wtc", { range ("Interpolate", 1, 2), pct ("Low-Fi"), range ("LFO Target", 1, 4) } },
        { "mo2wtd", { range ("Interpolate", 1, 2), pct ("Low-Fi"), range ("LFO Target", 1, 4) } },
        { "VS", { range ("Wave 1", 1, 96), range ("Wave 2", 1, 96), range ("Wave 3", 1, 96), range ("Wave 4", 1, 96),
                  pct ("Detune"), range ("Mod", 1, 9) } },
        { "Tube", { range ("Noise Type", 1, 4), range ("Resontr Type", 1, 2), pct ("EG Amount"), pct ("EG Attack"),
                    pct ("LFO Amount"), pct ("LFO Rate") } },
        { "mo2wtf", { range ("Interpolate", 1, 2), pct ("Low-Fi"), range ("LFO Target", 1, 4) } },
    };
}
} // namespace

const std::vector<ParamDef>& userParamsFor (const juce::String& unitName)
{
    // Built once, by the first call; C++ makes this first initialisation complete before any other
    // caller uses the table.
    static const std::vector<UnitEntry> userTable = buildUserTable();
    // A static, so the reference returned for an unknown name outlives the call.
    static const std::vector<ParamDef> none;

    // " waves " and "WAVES" both match the waves entry: trimmed here, then compared without regard
    // to case.
    const auto trimmed = unitName.trim();

    // Linear scan of 16 entries, in table order.
    for (const auto& entry : userTable)
        if (trimmed.equalsIgnoreCase (entry.unitName))
            return entry.params;

    return none;
}
} // namespace MultiEngineUserParams
