#include "device/TextFiles.h"

#include "device/MidiLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace TextFiles
{
std::optional<juce::String> fromUtf8 (const void* data, size_t size)
{
    if (size == 0)
        return juce::String();
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (data, 0, size) != nullptr)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) size);
}

bool readAtMost (juce::InputStream& in, size_t limit, std::vector<uint8_t>& out)
{
    constexpr size_t chunkSize = 8192;
    uint8_t chunk[chunkSize];
    out.clear();
    while (out.size() <= limit)
    {
        const auto want = std::min (chunkSize, limit + 1 - out.size());
        const auto n = in.read (chunk, (int) want);
        if (n <= 0)
            break;
        out.insert (out.end(), chunk, chunk + n);
    }
    return out.size() <= limit;
}

std::optional<juce::String> read (const juce::File& file, size_t maxBytes)
{
    if (! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // The size can change under us: judge by what arrived.
    std::vector<uint8_t> bytes;
    if (! readAtMost (in, maxBytes, bytes))
        return std::nullopt;
    return fromUtf8 (bytes.data(), bytes.size());
}

int leadingInt (const juce::String& text)
{
    constexpr long long limit = std::numeric_limits<int>::max();
    constexpr int decimal = 10;
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    long long value = 0;
    while (p.isDigit())
        value = std::min (limit + 1, value * decimal + (p.getAndAdvance() - '0'));
    return (int) (negative ? -value : std::min (value, limit));
}

juce::StringArray split (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray fields;
    int from = 0;
    for (;;)
    {
        const int at = text.indexOfChar (from, separator);
        if (at < 0)
        {
            fields.add (text.substring (from));
            return fields;
        }
        fields.add (text.substring (from, at));
        from = at + 1;
    }
}

bool writeBytes (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool writeWithCrLf (const juce::File& file, const juce::String& text)
{
    const auto crLf = MidiLog::withCrLf (text);
    return writeBytes (file, crLf.toRawUTF8(), crLf.getNumBytesAsUTF8());
}
} // namespace TextFiles
