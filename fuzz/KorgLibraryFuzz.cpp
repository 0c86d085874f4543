// Arbitrary bytes as a Korg library file within the size the import opens: either a clear failure that leaves the
// library as it was, or a count of programs whose slots all hold exactly 1024 bytes, every other slot emptied.
#include "core/KorgLibraryImport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if ((juce::int64) size > KorgLibraryImport::maxFileBytes)
        return 0; // a larger file is refused before it is opened
    static PatchLibrary library;
    library.setPatch (7, PatchData::makeInit(), true, false);

    juce::MemoryInputStream in (data, size, false);
    const auto outcome = KorgLibraryImport::importKorgLibrary (library, in, "fuzz.mnlgxdlib");
    if (outcome.result.failed())
    {
        if (outcome.result.getErrorMessage().isEmpty() || outcome.count != 0 || ! library.filled[7])
            std::abort();
        return 0;
    }
    int filled = 0;
    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        if (library.slots[(size_t) slot].bytes.size() != PatchData::programSize || library.onSynth[(size_t) slot])
            std::abort();
        filled += library.filled[(size_t) slot] ? 1 : 0;
    }
    if (outcome.count < 1 || filled < 1 || filled > outcome.count)
        std::abort();
    return 0;
}
