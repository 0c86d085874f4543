/*
 * Reads and writes text files under hard limits: bytes become a juce::String only after every
 * sequence passes the UTF-8 check, and a read takes at most one byte past its limit, so oversize
 * input is refused without being loaded whole. A read goes file check, open, readAtMost, then
 * fromUtf8, setting the failure reason before each step so an early return names the step that
 * failed. Writes fill a temporary file beside the target, which replaces the target only after a
 * complete, flushed write. Blanks and letter case are judged by fixed ASCII rules, never by the
 * locale.
 */
#include "device/TextFiles.h"

#include "device/MidiLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace TextFiles
{
size_t utf8SequenceLength (const uint8_t* bytes, size_t available) noexcept
{
    constexpr unsigned asciiEnd = 0x80, twoByteLow = 0xC2, threeByteLow = 0xE0, fourByteLow = 0xF0, fourByteEnd = 0xF5;
    constexpr unsigned continuationLow = 0x80, continuationHigh = 0xBF;
    constexpr size_t twoBytes = 2, threeBytes = 3, fourBytes = 4;

    if (available == 0)
        return 0;
    const unsigned lead = bytes[0];
    if (lead < asciiEnd)
        return 1;

    // The second byte's range is where overlong forms, surrogates and code points above U+10FFFF are ruled out.
    size_t length = 0;
    unsigned secondLow = continuationLow, secondHigh = continuationHigh;
    // Example: E0 A0 80 passes as three bytes, while E0 9F BF fails at the second byte because the
    // E0 lead raises its low bound to A0.
    if (lead >= twoByteLow && lead < threeByteLow)
    {
        length = twoBytes;
    }
    else if (lead >= threeByteLow && lead < fourByteLow)
    {
        length = threeBytes;
        if (lead == 0xE0)
            secondLow = 0xA0; // E0 80..9F: overlong
        if (lead == 0xED)
            secondHigh = 0x9F; // ED A0..BF: surrogates D800..DFFF
    }
    else if (lead >= fourByteLow && lead < fourByteEnd)
    {
        length = fourBytes;
        if (lead == 0xF0)
            secondLow = 0x90; // F0 80..8F: overlong
        if (lead == 0xF4)
            secondHigh = 0x8F; // F4 90..BF: above U+10FFFF
    }
    else
    {
        return 0; // a continuation byte, C0, C1 (overlong) or F5..FF
    }

    // The available check must come first: with lead C3 and one byte left, the short circuit
    // returns 0 without reading bytes[1].
    if (available < length || bytes[1] < secondLow || bytes[1] > secondHigh)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (bytes[i] < continuationLow || bytes[i] > continuationHigh)
            return 0;
    return length;
}

bool isUtf8 (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    for (size_t at = 0; at < size;)
    {
        const auto length = utf8SequenceLength (bytes + at, size - at);
        // A zero length would never advance the position, so the loop stops on the first bad
        // sequence.
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::optional<juce::String> fromUtf8 (const void* data, size_t size)
{
    if (size == 0)
        return juce::String();
    // juce::String::fromUTF8 takes an int size, so larger runs are refused rather than cut short.
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (data, 0, size) != nullptr
        || ! isUtf8 (data, size))
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
}

bool readAtMost (juce::InputStream& in, size_t limit, std::vector<uint8_t>& out)
{
    constexpr size_t chunkSize = 8192;
    uint8_t chunk[chunkSize];
    out.clear();
    // Each read asks for no more than limit + 1 bytes in total. Example: with limit 10 and a
    // 12-byte stream, the first read asks for 11, so the size passes the limit and false comes
    // back. With a 10-byte stream, the second read asks for 1, gets 0 and stops, and the result is
    // true.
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
    ReadFailure failure;
    return read (file, maxBytes, failure);
}

std::optional<juce::String> read (const juce::File& file, size_t maxBytes, ReadFailure& failure)
{
    // Each reason is set before the step that may fail, so every early return carries the right
    // one.
    failure = ReadFailure::missing;
    if (! file.existsAsFile())
        return std::nullopt;

    failure = ReadFailure::unreadable;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // The size can change under us: judge by what arrived.
    failure = ReadFailure::tooLarge;
    std::vector<uint8_t> bytes;
    if (! readAtMost (in, maxBytes, bytes))
        return std::nullopt;
    auto text = fromUtf8 (bytes.data(), bytes.size());
    failure = text ? ReadFailure::none : ReadFailure::notText;
    return text;
}

int leadingInt (const juce::String& text)
{
    constexpr long long limit = std::numeric_limits<int>::max();
    constexpr int decimal = 10;
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    long long value = 0;
    // Capping at limit + 1 keeps the multiply from overflowing and lets a negative run reach
    // INT_MIN. Example: "-99999999999" gives -2147483648, and "99999999999" gives 2147483647.
    while (p.isDigit())
        value = std::min (limit + 1, value * decimal + (p.getAndAdvance() - '0'));
    return (int) (negative ? -value : std::min (value, limit));
}

bool isBlank (juce::juce_wchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

juce::String trimBlanksStart (const juce::String& text)
{
    auto start = text.getCharPointer();
    while (isBlank (*start))
        ++start;
    return juce::String (start);
}

juce::String trimBlanks (const juce::String& text)
{
    auto start = text.getCharPointer();
    while (isBlank (*start))
        ++start;
    auto end = start;
    // end stays one past the last non-blank; text that is all blanks leaves end at start and gives
    // an empty string.
    for (auto p = start; ! p.isEmpty(); ++p)
        if (! isBlank (*p))
            end = p + 1;
    return juce::String (start, end);
}

namespace
{
juce::juce_wchar asciiLower (juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Whether the characters from p on are ascii, letters A to Z read as a to z.
bool matchesAscii (juce::String::CharPointerType p, const char* ascii)
{
    // At the end of the text *p is 0, which differs from any remaining ascii character, so a
    // shorter text fails here.
    for (; *ascii != 0; ++ascii, ++p)
        if (asciiLower (*p) != (juce::juce_wchar) (unsigned char) *ascii)
            return false;
    // The text must end exactly where ascii ends, so a longer text is not taken as a match.
    return p.isEmpty();
}
} // namespace

bool equalsAsciiIgnoringCase (const juce::String& text, const char* ascii)
{
    return matchesAscii (text.getCharPointer(), ascii);
}

bool endsWithAsciiIgnoringCase (const juce::String& text, const char* ascii)
{
    const int length = (int) std::strlen (ascii);
    const int from = text.length() - length;
    // A text shorter than ascii gives a negative from and false before any pointer is moved.
    return from >= 0 && matchesAscii (text.getCharPointer() + from, ascii);
}

juce::StringArray split (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray fields;
    int from = 0;
    for (;;)
    {
        // Example: "a,,b" gives "a", "", "b"; an empty text gives one empty field.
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
