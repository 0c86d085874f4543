/*
 * Holds a program record of at least 1024 bytes. Both constructors produce that size, and setName
 * grows a short record before writing. The name lives in bytes 4-15 and is padded with spaces on
 * write; getName reads it up to the first zero and trims it. getDisplayName builds on getName and
 * replaces bytes that are not valid UTF-8. makeInit starts from a default-constructed record,
 * stores its byte table, then overwrites the name field.
 */
#include "device/PatchData.h"

#include "device/TextFiles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr uint8_t space = 0x20;
constexpr char defaultName[] = "Init Patch";

// The longest UTF-8 sequence, in bytes.
constexpr size_t maxUtf8Length = 4;
} // namespace

PatchData::PatchData()
    : bytes (programSize, 0)
{
    // "Init Patch" is 10 bytes, so setName pads it with two spaces.
    setName (defaultName);
}

PatchData::PatchData (std::vector<uint8_t> data)
    : bytes (std::move (data))
{
    growToProgramSize();
}

void PatchData::growToProgramSize()
{
    if (bytes.size() < programSize)
        bytes.resize (programSize, 0);
}

void PatchData::setName (const std::string& name)
{
    growToProgramSize();
    // The name is cut at 12 bytes, even in the middle of a multi-byte UTF-8 character;
    // getDisplayName copes with the broken tail.
    for (size_t i = 0; i < nameLength; ++i)
        bytes[nameOffset + i] = i < name.size() ? static_cast<uint8_t> (name[i]) : space;
}

std::string PatchData::getName() const
{
    std::string name;

    // bytes is public and may have been shortened since construction, so the loop also stops at
    // the record's end.
    for (size_t i = nameOffset; i < nameOffset + nameLength && i < bytes.size(); ++i)
    {
        // The first zero ends the name; anything after it in the field is ignored.
        if (bytes[i] == 0)
            break;

        name.push_back (static_cast<char> (bytes[i]));
    }

    // Only trailing spaces go: setName (" AB ") reads back as " AB".
    while (! name.empty() && name.back() == static_cast<char> (space))
        name.pop_back();

    return name;
}

juce::String PatchData::getDisplayName() const
{
    const auto name = getName();
    std::string safe;
    // Each input byte becomes at most three output bytes (U+FFFD), so four per byte never
    // reallocates.
    safe.reserve (name.size() * maxUtf8Length);

    constexpr char replacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

    for (size_t pos = 0; pos < name.size();)
    {
        const auto* at = reinterpret_cast<const uint8_t*> (name.data()) + pos;
        // This loop treats a length of 0 as a byte that starts no valid sequence. That byte alone
        // is replaced, and the scan resumes at the next byte.
        if (const auto length = TextFiles::utf8SequenceLength (at, name.size() - pos); length > 0)
        {
            safe.append (name, pos, length);
            pos += length;
        }
        else
        {
            safe.append (replacementCharacter);
            ++pos;
        }
    }

    return juce::String::fromUTF8 (safe.data(), static_cast<int> (safe.size()));
}

PatchData PatchData::makeInit()
{
    struct InitByte
    {
        int32_t offset;
        uint8_t value;
    };

    // Offset and value of every non-zero byte of the init program, name apart.
    static constexpr std::array<InitByte, 81> initBytes { {
        { 0, 80 }, { 1, 82 }, { 2, 79 }, { 3, 71 }, // "PROG"
        { 16, 2 }, { 19, 1 }, { 21, 4 }, { 22, 2 }, { 23, 1 }, { 25, 2 }, { 28, 2 }, { 29, 1 }, { 31, 2 },
        { 54, 255 }, { 55, 3 }, { 60, 255 }, { 61, 3 }, { 69, 2 }, { 70, 255 }, { 71, 3 }, { 72, 30 },
        { 77, 2 }, { 79, 2 }, { 81, 1 }, { 82, 1 }, { 83, 168 }, { 84, 2 }, { 86, 2 }, { 87, 2 }, { 89, 1 },
        { 95, 255 }, { 96, 1 }, { 97, 255 }, { 98, 1 }, { 101, 255 }, { 102, 1 }, { 103, 255 }, { 104, 1 },
        { 107, 255 }, { 108, 1 }, { 109, 255 }, { 110, 1 }, { 111, 2 }, { 112, 2 },
        { 113, 0 }, { 114, 100 }, { 115, 0 }, { 116, 100 },
        { 118, 4 }, { 119, 200 }, { 120, 12 }, { 123, 12 }, { 124, 50 }, { 125, 1 }, { 126, 1 }, { 130, 1 },
        { 132, 1 }, { 133, 1 }, { 135, 102 }, { 136, 100 }, { 137, 100 }, { 138, 100 }, { 139, 100 },
        { 140, 100 }, { 141, 100 }, { 150, 13 }, { 152, 2 }, { 154, 2 },
        { 156, 80 }, { 157, 82 }, { 158, 69 }, { 159, 68 }, // "PRED"
        { 160, 83 }, { 161, 69 }, { 162, 81 }, { 163, 68 }, // "SEQD"
        { 164, 176 }, { 165, 4 }, // tempo x10, little-endian: 1200 = 120.0 BPM
        { 166, 16 },              // sequence length in steps
        { 168, 75 },              // swing + 75: swing 0
        { 169, 54 },              // default gate
    } };

    // 113-116, written after the table: these are the values the init program carries.
    static constexpr std::array<InitByte, 4> lateBytes { { { 113, 0 }, { 114, 100 }, { 115, 0 }, { 116, 100 } } };

    static constexpr char initName[] = "Init Program";

    PatchData patch;

    // Every offset in the tables is at most 169, inside the 1024-byte record, so each row is
    // stored.
    const auto store = [&patch] (const InitByte& row)
    {
        if (row.offset >= 0 && static_cast<size_t> (row.offset) < patch.bytes.size())
            patch.bytes[static_cast<size_t> (row.offset)] = row.value;
    };

    std::for_each (initBytes.begin(), initBytes.end(), store);
    // Applied after initBytes, so its values are the ones left in bytes 113-116.
    std::for_each (lateBytes.begin(), lateBytes.end(), store);

    // "Init Program" is exactly 12 bytes, so the copy fills the whole field without padding and
    // replaces the constructor's "Init Patch".
    static_assert (sizeof (initName) - 1 == nameLength, "the init name fills the name field");
    std::memcpy (patch.bytes.data() + nameOffset, initName, nameLength);

    return patch;
}
