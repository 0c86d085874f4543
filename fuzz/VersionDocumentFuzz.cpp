// Arbitrary bytes as the body of the update check's answer, within the 64 KiB the check reads: never a crash, and
// the version it names is either none or a version text whose comparison number stays within three parts of 0..99.
#include "device/TextFiles.h"
#include "pages/UpdateFetcher.h"
#include "pages/VersionDocument.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr unsigned largestVersionNumber = 99 * 10000 + 99 * 100 + 99;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) UpdateFetcher::maxBodyBytes)
        return 0; // the check refuses a longer body unread
    const auto version = VersionDocument::versionIn (data, size);
    if (version.isNotEmpty()
        && (! VersionDocument::isVersionText (version) || version != TextFiles::trimBlanks (version)))
        std::abort();
    if (VersionDocument::versionToNumber (version) > largestVersionNumber)
        std::abort();

    // The comparison also sees whatever text a document could hold.
    if (const auto text = TextFiles::fromUtf8 (data, size))
        if (VersionDocument::versionToNumber (*text) > largestVersionNumber)
            std::abort();
    return 0;
}
