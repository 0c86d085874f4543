/*
 * Checks the two effect subtype tables against complete expected lists of names and controller
 * ranges, checks that each table's bands run from 0 to 127 without gaps or overlaps, and looks up
 * names at band edges. rowsOf flattens a table into plain rows, and the local operator== and
 * operator<< let gtest compare rows and print any mismatch. nameFor scans the bands in order and
 * returns the first one that contains the value.
 */
#include "device/EffectTypes.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Row
{
    std::string name;
    int ccMin;
    int ccMax;
};

// Reads only the first count bands of the table.
std::vector<Row> rowsOf (const EffectTypes::Table& table)
{
    std::vector<Row> rows;
    for (int i = 0; i < table.count; ++i)
        rows.push_back ({ table.bands[i].name, table.bands[i].ccMin, table.bands[i].ccMax });
    return rows;
}

// Returns the first band containing cc, or an empty string when none does, for example 128.
std::string nameFor (const EffectTypes::Table& table, int cc)
{
    for (int i = 0; i < table.count; ++i)
        if (cc >= table.bands[i].ccMin && cc <= table.bands[i].ccMax)
            return table.bands[i].name;
    return {};
}

bool operator== (const Row& a, const Row& b)
{
    return a.name == b.name && a.ccMin == b.ccMin && a.ccMax == b.ccMax;
}

// Used by gtest to print rows, for example "STEREO" 0..6.
std::ostream& operator<< (std::ostream& out, const Row& row)
{
    return out << '"' << row.name << "\" " << row.ccMin << ".." << row.ccMax;
}
} // namespace

TEST (EffectTypes, DelayTableListsTheTwentySubtypes)
{
    const std::vector<Row> expected {
        { "STEREO", 0, 6 },       { "MONO", 7, 12 },        { "PING PONG", 13, 19 },  { "HIPASS", 20, 25 },
        { "TAPE", 26, 31 },       { "ONE TAP", 32, 38 },    { "STEREO BPM", 39, 44 }, { "MONO BPM", 45, 51 },
        { "PING BPM", 52, 57 },   { "HIPASS BPM", 58, 63 }, { "TAPE BPM", 64, 70 },   { "DOUBLING", 71, 76 },
        { "USER 1", 77, 83 },     { "USER 2", 84, 89 },     { "USER 3", 90, 95 },     { "USER 4", 96, 102 },
        { "USER 5", 103, 108 },   { "USER 6", 109, 115 },   { "USER 7", 116, 121 },   { "USER 8", 122, 127 },
    };
    EXPECT_EQ (rowsOf (EffectTypes::delay), expected);
    // The delay table's bands must be the delayBands array itself.
    EXPECT_EQ (EffectTypes::delay.bands, EffectTypes::delayBands);
}

TEST (EffectTypes, ReverbTableListsTheEighteenSubtypes)
{
    const std::vector<Row> expected {
        { "HALL", 0, 7 },         { "SMOOTH", 8, 14 },      { "ARENA", 15, 21 },      { "PLATE", 22, 28 },
        { "ROOM", 29, 35 },       { "EARLY REF", 36, 42 },  { "SPACE", 43, 49 },      { "RISER", 50, 56 },
        { "SUBMARINE", 57, 63 },  { "HORROR", 64, 71 },     { "USER 1", 72, 78 },     { "USER 2", 79, 85 },
        { "USER 3", 86, 92 },     { "USER 4", 93, 99 },     { "USER 5", 100, 106 },   { "USER 6", 107, 113 },
        { "USER 7", 114, 120 },   { "USER 8", 121, 127 },
    };
    EXPECT_EQ (rowsOf (EffectTypes::reverb), expected);
    EXPECT_EQ (EffectTypes::reverb.bands, EffectTypes::reverbBands);
}

class EffectTypesTable : public ::testing::TestWithParam<const EffectTypes::Table*>
{
};

// With the first band starting at 0, the last ending at 127 and each ccMin one past the previous
// ccMax (MONO at 7 after STEREO ending at 6), every value 0..127 falls in exactly one band.
TEST_P (EffectTypesTable, BandsAreAscendingAdjacentAndCoverEveryCcValue)
{
    const auto& table = *GetParam();
    // Stops the test before bands[count - 1] is read when the table is empty.
    ASSERT_GT (table.count, 0);
    EXPECT_EQ (table.bands[0].ccMin, 0);
    EXPECT_EQ (table.bands[table.count - 1].ccMax, 127);

    for (int i = 0; i < table.count; ++i)
    {
        EXPECT_LE (table.bands[i].ccMin, table.bands[i].ccMax) << "row " << i;
        if (i > 0)
            EXPECT_EQ (table.bands[i].ccMin, table.bands[i - 1].ccMax + 1) << "row " << i;
    }
}

// Any pointer other than delay is named "reverb".
INSTANTIATE_TEST_SUITE_P (Tables, EffectTypesTable, ::testing::Values (&EffectTypes::delay, &EffectTypes::reverb),
                          [] (const auto& info) { return info.param == &EffectTypes::delay ? "delay" : "reverb"; });

struct LookupCase
{
    const EffectTypes::Table* table;
    int cc;
    const char* name;
};

void PrintTo (const LookupCase& c, std::ostream* out)
{
    *out << (c.table == &EffectTypes::delay ? "delay " : "reverb ") << c.cc;
}

class EffectTypesLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P (EffectTypesLookup, BandBoundariesSelectTheRightSubtype)
{
    EXPECT_EQ (nameFor (*GetParam().table, GetParam().cc), GetParam().name);
}

// Values on both sides of a band edge: 70 is the last value of TAPE BPM and 71 the first of
// DOUBLING; in reverb, 71 ends HORROR and 72 starts USER 1.
INSTANTIATE_TEST_SUITE_P (Boundaries, EffectTypesLookup,
                          ::testing::Values (LookupCase { &EffectTypes::delay, 0, "STEREO" },
                                             LookupCase { &EffectTypes::delay, 70, "TAPE BPM" },
                                             LookupCase { &EffectTypes::delay, 71, "DOUBLING" },
                                             LookupCase { &EffectTypes::delay, 127, "USER 8" },
                                             LookupCase { &EffectTypes::reverb, 0, "HALL" },
                                             LookupCase { &EffectTypes::reverb, 71, "HORROR" },
                                             LookupCase { &EffectTypes::reverb, 72, "USER 1" },
                                             LookupCase { &EffectTypes::reverb, 127, "USER 8" }),
                          CaseNameFromPrint());
