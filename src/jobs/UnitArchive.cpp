/*
 * Opens a unit file held in a stream as a ZIP and picks out its manifest text and payload bytes.
 * result is set to the first check that fails. The archive size is checked before anything is
 * parsed, and the entry count is checked before any entry is opened. Each entry is read through a
 * bounded reader, so a large declared or inflated size stops the read.
 */
#include "jobs/UnitArchive.h"

#include "device/TextFiles.h"
#include "device/ZipEntryNames.h"

#include <memory>
#include <optional>

namespace
{
bool isPassedOver (const juce::ZipFile::ZipEntry& entry, const juce::String& name)
{
    // With "a/.DS_Store" the last component ".DS_Store" is passed over; "docs/" is passed over by
    // its trailing slash.
    const auto lastComponent = name.fromLastOccurrenceOf ("/", false, false);
    return entry.isSymbolicLink || name.endsWith ("/") || name.contains ("__MACOSX") || name.startsWith (".")
           || lastComponent.startsWith (".");
}
} // namespace

UnitArchive::UnitArchive (juce::InputStream& in, const Limits& limits)
{
    if (in.getTotalLength() > limits.maxArchiveBytes)
    {
        result = Result::tooLarge;
        return;
    }

    // Names are looked at only once all of them passed as text, on the bytes the archive holds.
    const auto names = ZipEntryNames::read (in);
    if (! names)
    {
        result = Result::entryNameNotText;
        return;
    }

    juce::ZipFile zip (in);
    const int count = zip.getNumEntries();
    // A count that differs from the names read on their own means the two readers disagree, so
    // names could not be matched to entries by index.
    if (count == 0 || count != names->size())
    {
        result = Result::notZip;
        return;
    }
    if (count > limits.maxEntries)
    {
        result = Result::tooManyEntries;
        return;
    }

    int manifestIndex = -1;
    int namedPayload = -1;
    int largest = -1;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto& name = (*names)[i];
        if (entry == nullptr || isPassedOver (*entry, name))
            continue;
        // Compared by ASCII letters alone: JUCE's comparison ignoring case follows the locale ("İ" reads as "i" in
        // a UTF-8 locale only).
        if (TextFiles::endsWithAsciiIgnoringCase (name, "manifest.json"))
        {
            manifestIndex = i;
            continue;
        }
        // Only the first "payload.bin" is kept, while the manifest keeps the last match. A named
        // payload still takes part in the largest-size search below.
        if (namedPayload < 0
            && TextFiles::equalsAsciiIgnoringCase (name.fromLastOccurrenceOf ("/", false, false), "payload.bin"))
            namedPayload = i;
        // A strictly greater size is needed, so the earliest of equal sizes stays. A manifest
        // entry never competes because it continued above.
        if (largest < 0 || entry->uncompressedSize > zip.getEntry (largest)->uncompressedSize)
            largest = i;
    }
    // A name beats size: with "payload.bin" of 10 bytes and "lib.so" of 900 bytes, payload.bin is
    // used.
    const int payloadIndex = namedPayload >= 0 ? namedPayload : largest;
    if (manifestIndex < 0 || payloadIndex < 0)
    {
        result = Result::missingEntry;
        return;
    }

    std::vector<uint8_t> manifestBytes;
    const std::unique_ptr<juce::InputStream> manifestStream (zip.createStreamForEntry (manifestIndex));
    // The declared sizes are not trusted: each read itself stops past its limit.
    const auto text = manifestStream != nullptr && TextFiles::readAtMost (*manifestStream, limits.maxManifestBytes, manifestBytes)
                          ? TextFiles::fromUtf8 (manifestBytes.data(), manifestBytes.size())
                          : std::nullopt;
    if (! text)
    {
        result = Result::manifestUnreadable;
        return;
    }
    manifest = *text;

    const std::unique_ptr<juce::InputStream> payloadStream (zip.createStreamForEntry (payloadIndex));
    if (payloadStream == nullptr)
    {
        result = Result::payloadEmpty;
        return;
    }
    if (! TextFiles::readAtMost (*payloadStream, limits.maxPayloadBytes, payload))
    {
        // The partial read is dropped, so payload holds nothing when the result is
        // payloadTooLarge.
        payload.clear();
        result = Result::payloadTooLarge;
        return;
    }
    // An entry that opens but yields zero bytes is reported the same way as one that cannot be
    // opened.
    result = payload.empty() ? Result::payloadEmpty : Result::ok;
}
