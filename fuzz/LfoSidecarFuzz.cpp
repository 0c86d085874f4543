// Arbitrary bytes as an LFO sidecar file: every entry names a slot 0..499 with a snapshot in the engine's ranges, and
// each entry's line, written again, reads back to the same line.
#include "core/LfoSidecar.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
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
    return 0;
}
