// Arbitrary bytes as the user-slot cache, read as its file is (at most 64 KiB): every entry that is taken names a
// module 1 to 4 and a slot 0 to 15.
#include "device/TextFiles.h"
#include "jobs/UserSlotScanner.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    std::vector<uint8_t> bytes;
    if (! TextFiles::readAtMost (in, UserSlotScanner::maxCacheBytes, bytes))
        return 0;
    const auto text = TextFiles::fromUtf8 (bytes.data(), bytes.size());
    if (! text)
        return 0;

    std::map<int, UserSlotScanner::NameMap> names;
    std::map<int, std::map<int, UserSlotScanner::ParamList>> params;
    UserSlotScanner::parseCache (*text, names, params);

    for (const auto& [module, slots] : names)
        for (const auto& [slot, name] : slots)
            if (module < 1 || module > 4 || slot < 0 || slot > 15 || name.isEmpty())
                std::abort();
    for (const auto& [module, slots] : params)
        for (const auto& [slot, list] : slots)
            if (list.empty() || names[module].count (slot) == 0)
                std::abort();
    return 0;
}
