// Arbitrary bytes as a unit file (a ZIP archive of a manifest and a payload), and as a remembered manifest read as the
// units folder's files are (at most 64 KiB): never a crash, never more memory than the read limits allow, and a
// record that is either usable or carries its reason.
#include "device/TextFiles.h"
#include "jobs/UserUnitManager.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto unit = UserUnitManager::parseUnitStream (in);
    if (unit.ok == unit.error.isNotEmpty())
        std::abort();
    if (unit.payload.size() > UserUnitManager::maxPayloadBytes)
        std::abort();
    if (unit.ok && (unit.payload.empty() || unit.module < 1 || unit.module > 4))
        std::abort();
    if (unit.params.size() != (size_t) unit.paramNames.size() || unit.params.size() != (size_t) unit.paramLines.size())
        std::abort();

    juce::MemoryInputStream manifest (data, size, false);
    std::vector<uint8_t> bytes;
    if (! TextFiles::readAtMost (manifest, UserUnitManager::maxManifestBytes, bytes))
        return 0;
    if (const auto text = TextFiles::fromUtf8 (bytes.data(), bytes.size()))
    {
        UserUnitManager::UnitFile record;
        if (! UserUnitManager::fillFromManifest (*text, record) && record.manifestText.isNotEmpty())
            std::abort();
    }
    return 0;
}
