#include "device/ZipEntryNames.h"

#include "device/TextFiles.h"

#include <cstring>

namespace
{
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
constexpr int directoryHeaderSignature = 0x02014b50;
constexpr int endRecordBytes = 22;
constexpr int signatureBytes = 4;
constexpr juce::int64 searchedTailBytes = 1048576; // the end record is looked for in the last MB
constexpr int bufferedBytes = 8192;
constexpr int entryCountOffset = 10;     // in the end record: number of entries, 16 bits
constexpr int directoryOffsetOffset = 16; // in the end record: where the directory starts, 32 bits
constexpr size_t headerBytes = 46;        // a directory header before its name
constexpr size_t nameLengthOffset = 28;   // in a directory header: 16-bit lengths of name, extra field, comment
constexpr size_t extraLengthOffset = 30;
constexpr size_t commentLengthOffset = 32;

juce::uint16 shortAt (const void* p)
{
    juce::uint16 v;
    std::memcpy (&v, p, sizeof v);
    return juce::ByteOrder::littleEndianShort (&v);
}

juce::uint32 intAt (const void* p)
{
    juce::uint32 v;
    std::memcpy (&v, p, sizeof v);
    return juce::ByteOrder::littleEndianInt (&v);
}

// Where the central directory starts and how many entries it declares: juce::ZipFile's search, step for step (the
// end record found by scanning back from the end, a directory offset that points just past a header's signature
// taken back by four bytes).
juce::int64 findDirectory (juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in (input, bufferedBytes);
    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = juce::jmax ((juce::int64) 0, pos - searchedTailBytes);
    char buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - endRecordBytes);
        pos = in.getPosition();
        std::memcpy (buffer + endRecordBytes, buffer, signatureBytes);
        if (in.read (buffer, endRecordBytes) != endRecordBytes)
            return 0;

        for (int i = 0; i < endRecordBytes; ++i)
        {
            if (intAt (buffer + i) != endOfDirectorySignature)
                continue;
            in.setPosition (pos + i);
            in.read (buffer, endRecordBytes);
            numEntries = shortAt (buffer + entryCountOffset);
            auto offset = (juce::int64) intAt (buffer + directoryOffsetOffset);
            if (offset >= signatureBytes)
            {
                in.setPosition (offset);
                if (in.readInt() != directoryHeaderSignature)
                {
                    in.setPosition (offset - signatureBytes);
                    if (in.readInt() == directoryHeaderSignature)
                        offset -= signatureBytes;
                }
            }
            return offset;
        }
    }
    return 0;
}
} // namespace

std::optional<juce::StringArray> ZipEntryNames::read (juce::InputStream& in)
{
    juce::StringArray names;
    int numEntries = 0;
    const auto directory = findDirectory (in, numEntries);
    if (directory < 0 || directory >= in.getTotalLength())
        return names;

    const auto size = (size_t) (in.getTotalLength() - directory);
    in.setPosition (directory);
    juce::MemoryBlock headers;
    if (in.readIntoMemoryBlock (headers, (ssize_t) size) != size)
        return names;

    const auto* data = static_cast<const char*> (headers.getData());
    size_t pos = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + headerBytes > size)
            break;
        const auto* header = data + pos;
        const size_t nameLength = shortAt (header + nameLengthOffset);
        if (pos + headerBytes + nameLength > size)
            break;

        const auto name = TextFiles::fromUtf8 (header + headerBytes, nameLength);
        if (! name)
            return std::nullopt;
        names.add (*name);
        pos += headerBytes + nameLength + shortAt (header + extraLengthOffset) + shortAt (header + commentLengthOffset);
    }
    return names;
}
