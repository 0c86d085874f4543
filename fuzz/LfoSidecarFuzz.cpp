// Arbitrary bytes as an LFO sidecar file within the size the library reads: every entry names a slot 0..499 with a
// snapshot in the engine's ranges, and each entry's line, written again, reads back to the same line. Saved over
// without replacing a slot and without lines of its own, a file keeps every entry in its order, and saving the result
// again changes nothing.
#include "core/LfoSidecar.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
bool sameEntries (std::string_view a, std::string_view b)
{
    const auto left = LfoSidecar::parse (a);
    const auto right = LfoSidecar::parse (b);
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (LfoSidecar::formatLine (left[i].slot, left[i].snapshot)
            != LfoSidecar::formatLine (right[i].slot, right[i].snapshot))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if ((juce::int64) size > LfoSidecar::maxFileBytes)
        return 0; // the library does not read a larger file
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    for (const auto& entry : LfoSidecar::parse (text))
    {
        if (entry.slot < 0 || entry.slot > 499)
            std::abort();
        const auto line = LfoSidecar::formatLine (entry.slot, entry.snapshot);
        if (line != LfoSidecar::formatLine (entry.slot, SoftwareLfoEngine::keptInRange (entry.snapshot)))
            std::abort();
        const auto again = LfoSidecar::parseLine (line);
        if (! again || again->slot != entry.slot || LfoSidecar::formatLine (again->slot, again->snapshot) != line)
            std::abort();
    }

    if (LfoSidecar::kindOf (text) != LfoSidecar::Kind::ours)
        return 0;
    const auto none = [] (const LfoSidecar::Entry&) { return false; };
    const auto merged = LfoSidecar::merge (LfoSidecar::fileLines (text, none), {});
    if (! sameEntries (text, merged))
        std::abort();
    if (LfoSidecar::kindOf (merged) != LfoSidecar::Kind::ours
        || LfoSidecar::merge (LfoSidecar::fileLines (merged, none), {}) != merged)
        std::abort();
    return 0;
}
