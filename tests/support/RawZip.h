#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// ZIP archives of stored entries whose names are raw bytes, as any archiver may write them: JUCE's builder takes
// names as text and so cannot write names that are not well-formed UTF-8. Header-only. Any thread.
namespace RawZip
{
struct Entry
{
    std::string name; // the bytes as the archive holds them
    std::string data;
};

inline uint32_t crc32Of (const std::string& data)
{
    constexpr uint32_t polynomial = 0xEDB88320u;
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data)
    {
        crc ^= (uint8_t) c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? polynomial : 0u);
    }
    return ~crc;
}

inline juce::MemoryBlock archiveOf (const std::vector<Entry>& entries)
{
    juce::MemoryOutputStream out, directory;
    const auto header = [] (juce::MemoryOutputStream& s, const Entry& e, uint32_t signature, bool central,
                            uint32_t localOffset) {
        s.writeInt ((int) signature);
        if (central)
            s.writeShort (20); // made by
        s.writeShort (20);     // needed to extract
        s.writeShort (0);      // flags
        s.writeShort (0);      // stored
        s.writeShort (0);      // time
        s.writeShort (0);      // date
        s.writeInt ((int) crc32Of (e.data));
        s.writeInt ((int) e.data.size());
        s.writeInt ((int) e.data.size());
        s.writeShort ((short) e.name.size());
        s.writeShort (0); // extra field
        if (central)
        {
            s.writeShort (0); // comment
            s.writeShort (0); // disk
            s.writeShort (0); // internal attributes
            s.writeInt (0);   // external attributes
            s.writeInt ((int) localOffset);
        }
        s.write (e.name.data(), e.name.size());
    };

    for (const auto& e : entries)
    {
        const auto offset = (uint32_t) out.getPosition();
        header (out, e, 0x04034b50u, false, 0);
        out.write (e.data.data(), e.data.size());
        header (directory, e, 0x02014b50u, true, offset);
    }
    const auto directoryStart = (uint32_t) out.getPosition();
    out.write (directory.getData(), directory.getDataSize());
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt ((int) directoryStart);
    out.writeShort (0); // comment
    return out.getMemoryBlock();
}
} // namespace RawZip
