#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The two entries of a unit file that matter, its manifest and its payload, read from the ZIP archive with hard
// limits: nothing is inflated past a limit and nothing is extracted to disk. Any thread; blocks on the stream.
class UnitArchive final
{
public:
    enum class Result
    {
        ok,
        tooLarge,           // the archive is larger than maxArchiveBytes
        notZip,             // no entries
        entryNameNotText,   // an entry's name is not well-formed UTF-8
        tooManyEntries,
        missingEntry,       // no manifest or no payload
        manifestUnreadable, // cannot be opened, larger than maxManifestBytes or not UTF-8
        payloadEmpty,       // cannot be opened or holds no bytes
        payloadTooLarge
    };

    struct Limits
    {
        juce::int64 maxArchiveBytes;
        int maxEntries;
        size_t maxManifestBytes;
        size_t maxPayloadBytes;
    };

    // Reads the archive in the stream; refused whole when any entry's name is not well-formed UTF-8. Folders,
    // symbolic links, "__MACOSX" entries and entries whose name or last path component begins with "." are passed
    // over. The manifest is the last entry whose name ends with "manifest.json" (any case); the payload is an entry
    // named "payload.bin" (any case) when there is one, else the largest other entry by declared size, the first of
    // equal sizes.
    UnitArchive (juce::InputStream& in, const Limits& limits);

    Result result = Result::notZip;
    juce::String manifest;         // once the manifest was read
    std::vector<uint8_t> payload;  // once the payload was read
};
