/*
 * Checks MultiEngineUserParams::userParamsFor, which maps a user-oscillator name to its list of
 * parameter rows, against the sixteen built-in units listed here. describe renders each list to
 * text for comparison with the table. A name is matched regardless of case and surrounding white
 * space, but only as a whole name. Results come back by reference: the same name always yields the
 * same list object, and two unknown names share one empty list.
 */
#include "device/MultiEngineUserParams.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
using MultiEngineUserParams::ParamDef;

struct UnitCase
{
    const char* unit;
    const char* rows; // "name min-max" for a stepped row, "name %" for a percent row, joined by " | "
};

// The built-in table as the user oscillators' parameters read.
const UnitCase builtInUnits[] = {
    { "waves", "Wave A 1-46 | Wave B 1-44 | Sub Wave 1-16 | Sub Mix % | Ring Mix % | Bit Crush %" },
    { "pluck2", "SeedType 1-7 | Drive %" },
    { "two", "Slop % | EG Amount % | Attack % | Decay % | Sustain % | EG Mode 1-4" },
    { "mo2fm", "Feedback % | Sub % | LFO Target 1-4" },
    { "Bent", "Type 1-5 | LFO Amount % | LFO Rate % | EG Amount % | EG Attack % | EG Decay %" },
    { "DW", "Wave 1 1-16 | Wave 2 1-16 | Detune % | Interval % | Octave 1 1-3 | Octave 2 1-3" },
    { "Turbo", "Type 1-5 | Ratio 1-8 | Detune % | EG Intensity % | EG Attack % | EG Decay %" },
    { "mo2add", "Bumps % | Hammond % | LFO Target 1-4" },
    { "LilyFM", "Synth Model 22-28 | Mod Target 1-3 | Mod Delay 1-32 | Pitch Offset 1-64 | Bit Depth 1-7 | "
                "Sample Rate 1-6" },
    { "mo2wta", "Interpolate 1-2 | Low-Fi % | LFO Target 1-4" },
    { "fusion", "OSC Wave 1 1-20 | OSC Wave 2 1-20 | OSC Mix 1-18 | FLT Mode 1-7 | FLT Cut % | FLT Res %" },
    { "mo2wtc", "Interpolate 1-2 | Low-Fi % | LFO Target 1-4" },
    { "mo2wtd", "Interpolate 1-2 | Low-Fi % | LFO Target 1-4" },
    { "VS", "Wave 1 1-96 | Wave 2 1-96 | Wave 3 1-96 | Wave 4 1-96 | Detune % | Mod 1-9" },
    { "Tube", "Noise Type 1-4 | Resontr Type 1-2 | EG Amount % | EG Attack % | LFO Amount % | LFO Rate %" },
    { "mo2wtf", "Interpolate 1-2 | Low-Fi % | LFO Target 1-4" },
};

// Renders rows in the UnitCase form, such as "Sub Mix %" for a percent row and "Wave A 1-46" for a
// stepped row. Any other kind is written as "kind N", so it can never match a table entry.
std::string describe (const std::vector<ParamDef>& rows)
{
    std::string text;

    for (const auto& row : rows)
    {
        // The separator goes only between rows, so an empty list renders as an empty string.
        if (! text.empty())
            text += " | ";

        text += row.name.toStdString();

        if (row.kind == ParamDef::percent)
            text += " %";
        else if (row.kind == ParamDef::stepped)
            text += " " + std::to_string (row.min) + "-" + std::to_string (row.max);
        else
            text += " kind " + std::to_string (row.kind);
    }

    return text;
}

void PrintTo (const UnitCase& c, std::ostream* os) { *os << c.unit; }

class BuiltInUserOscillator : public testing::TestWithParam<UnitCase>
{
};
} // namespace

TEST_P (BuiltInUserOscillator, HasItsParameterRows)
{
    const auto& c = GetParam();
    EXPECT_EQ (describe (MultiEngineUserParams::userParamsFor (c.unit)), c.rows);
}

TEST_P (BuiltInUserOscillator, PercentRowsHoldOneAsMinimumAndMaximum)
{
    // describe prints no range for percent rows, so their min and max are checked here instead:
    // both must be 1.
    for (const auto& row : MultiEngineUserParams::userParamsFor (GetParam().unit))
        if (row.kind == ParamDef::percent)
        {
            EXPECT_EQ (row.min, 1) << row.name;
            EXPECT_EQ (row.max, 1) << row.name;
        }
}

TEST_P (BuiltInUserOscillator, IsFoundWhateverTheCaseAndSurroundingWhiteSpace)
{
    const juce::String unit (GetParam().unit);
    const auto& expected = MultiEngineUserParams::userParamsFor (unit);

    // Compares addresses, not contents: the padded and recased names must return the very list
    // returned for the plain name.
    EXPECT_EQ (&MultiEngineUserParams::userParamsFor (" " + unit.toUpperCase()), &expected);
    EXPECT_EQ (&MultiEngineUserParams::userParamsFor ("\t" + unit.toLowerCase() + "  \n"), &expected);
}

INSTANTIATE_TEST_SUITE_P (Table, BuiltInUserOscillator, testing::ValuesIn (builtInUnits),
                          [] (const testing::TestParamInfo<UnitCase>& info) { return std::string (info.param.unit); });

TEST (MultiEngineUserParams, SpacedCapitalNameFindsWaves)
{
    const auto& rows = MultiEngineUserParams::userParamsFor (" WAVES");

    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[0].name, "Wave A");
}

// Matching is on the whole trimmed name, so a longer name, a shorter prefix and a name with an
// inner space all find nothing.
TEST (MultiEngineUserParams, NameThatOnlyStartsWithAUnitNameFindsNothing)
{
    EXPECT_TRUE (MultiEngineUserParams::userParamsFor ("mo2wtfx").empty());
    EXPECT_TRUE (MultiEngineUserParams::userParamsFor ("wave").empty());
    EXPECT_TRUE (MultiEngineUserParams::userParamsFor ("mo2 wtf").empty());
}

TEST (MultiEngineUserParams, EmptyOrBlankNameFindsNothing)
{
    // An empty string and a string of spaces only both give the empty list.
    EXPECT_TRUE (MultiEngineUserParams::userParamsFor ("").empty());
    EXPECT_TRUE (MultiEngineUserParams::userParamsFor ("   ").empty());
}

TEST (MultiEngineUserParams, LilyFmHasSixRowsStartingWithSynthModel)
{
    const auto& rows = MultiEngineUserParams::userParamsFor ("LilyFM");

    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[0].name, "Synth Model");
    EXPECT_EQ (rows[0].kind, ParamDef::stepped);
    // Stepped rows keep their own shown range: Synth Model runs from 22 to 28, not from 1.
    EXPECT_EQ (rows[0].min, 22);
    EXPECT_EQ (rows[0].max, 28);
}

TEST (MultiEngineUserParams, Pluck2HasTwoRows)
{
    EXPECT_EQ (MultiEngineUserParams::userParamsFor ("pluck2").size(), 2u);
}

TEST (MultiEngineUserParams, ListsStayTheSameAcrossCalls)
{
    const auto* first = &MultiEngineUserParams::userParamsFor ("Tube");
    // Two different unknown names must return the same empty list object, just as repeated known
    // names do.
    const auto* unknown = &MultiEngineUserParams::userParamsFor ("no such unit");

    EXPECT_EQ (&MultiEngineUserParams::userParamsFor ("Tube"), first);
    EXPECT_EQ (&MultiEngineUserParams::userParamsFor ("another unknown"), unknown);
}
