/*
 * Pins MinilogueXD::Params::isHighResolution to exactly one fixed set of 28 CC numbers: a sweep
 * checks every number from -300 to 300 against that set, and named cases cover neighbours of
 * members and the int limits.
 */
#include "device/MinilogueXDParams.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <set>

TEST (MinilogueXDParams, ExactlyTheTwentyEightTenBitControlsAreHighResolution)
{
    const std::set<int> tenBit { 16, 17, 18, 19, 20, 21, 22, 24, 26, 27, 28, 29, 33, 34,
                                 35, 36, 37, 39, 40, 41, 43, 44, 54, 104, 105, 106, 108, 109 };
    // Guards the expected list itself, since std::set drops a duplicated number and would quietly
    // shrink the set.
    ASSERT_EQ (tenBit.size(), 28u);

    for (int cc = -300; cc <= 300; ++cc)
        EXPECT_EQ (MinilogueXD::Params::isHighResolution (cc), tenBit.count (cc) == 1) << "CC " << cc;
}

struct HighResolutionCase
{
    int cc;
    bool tenBit;
};

void PrintTo (const HighResolutionCase& c, std::ostream* out)
{
    *out << "CC " << c.cc;
}

class MinilogueXDParamsCase : public ::testing::TestWithParam<HighResolutionCase>
{
};

TEST_P (MinilogueXDParamsCase, ClassifiesTheNumber)
{
    EXPECT_EQ (MinilogueXD::Params::isHighResolution (GetParam().cc), GetParam().tenBit);
}

// 43 is in the set and 42 is not; 63 and 200 lie outside it, and the int extremes must read false
// like any other number outside the set.
INSTANTIATE_TEST_SUITE_P (Numbers, MinilogueXDParamsCase,
                          ::testing::Values (HighResolutionCase { 43, true }, HighResolutionCase { 42, false },
                                             HighResolutionCase { 63, false }, HighResolutionCase { -1, false },
                                             HighResolutionCase { 200, false },
                                             HighResolutionCase { INT32_MIN, false },
                                             HighResolutionCase { INT32_MAX, false }),
                          CaseNameFromPrint());
