/*
 * Answers by binary search over a table of 28 control change numbers. The table must stay sorted
 * ascending, or lookups miss numbers that are in it.
 */
#include "device/MinilogueXDParams.h"

#include <algorithm>
#include <array>

namespace MinilogueXD::Params
{
namespace
{
// Ascending, for binary search.
constexpr std::array<int, 28> highResolutionCcs { 16, 17, 18, 19, 20, 21, 22, 24, 26, 27, 28, 29, 33, 34,
                                                  35, 36, 37, 39, 40, 41, 43, 44, 54, 104, 105, 106, 108, 109 };
} // namespace

bool isHighResolution (int cc) noexcept
{
    return std::binary_search (highResolutionCcs.begin(), highResolutionCcs.end(), cc);
}
} // namespace MinilogueXD::Params
