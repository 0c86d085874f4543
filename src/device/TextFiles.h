#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Text files that come from outside or that the user opens: read with a hard byte limit and a checked UTF-8 path,
// written as UTF-8 without a byte-order mark with CR LF line ends. Any thread; blocks on file I/O.
namespace TextFiles
{
// The length of the well-formed UTF-8 sequence that starts the bytes (1 to 4), or 0 when they start none: no lead
// byte C0, C1 or F5 to FF, no stray continuation byte, no overlong form, no surrogate, nothing above U+10FFFF, no
// sequence cut short. The one definition of well-formed text: JUCE sizes a string by each character's shortest form
// and then copies the raw bytes, so a juce::String may only ever be built from bytes that pass here.
size_t utf8SequenceLength (const uint8_t* bytes, size_t available) noexcept;

// Whether all the bytes are well-formed UTF-8 sequences (an empty run is).
bool isUtf8 (const void* data, size_t size) noexcept;

// The bytes as text: the only way bytes from outside become a juce::String. Nothing when they are not well-formed
// UTF-8 (isUtf8) or hold a zero byte.
std::optional<juce::String> fromUtf8 (const void* data, size_t size);

// Reads the stream to its end into out; false when it holds more than limit bytes (at most one byte past the
// limit is ever read, so a compressed stream is never inflated further).
bool readAtMost (juce::InputStream& in, size_t limit, std::vector<uint8_t>& out);

// The whole file as text; nothing when it is missing, a directory, larger than maxBytes, unreadable or not UTF-8.
std::optional<juce::String> read (const juce::File& file, size_t maxBytes);

// The same, saying why nothing was read.
enum class ReadFailure
{
    none,
    missing,    // no such file, or a folder
    unreadable, // cannot be opened
    tooLarge,   // more than maxBytes
    notText     // not well-formed UTF-8, or holds a zero byte
};
std::optional<juce::String> read (const juce::File& file, size_t maxBytes, ReadFailure& failure);

// Replaces the file whole with text, every bare line feed written as CR LF; creates the folder when missing.
// True when every byte reached the file.
bool writeWithCrLf (const juce::File& file, const juce::String& text);

// The integer the text begins with (after blanks, with an optional sign), saturated to the int range; 0 when the
// text begins with no number.
int leadingInt (const juce::String& text);

// Blanks as every locale has them: space, tab, line feed, vertical tab, form feed, carriage return. What else counts
// as a blank (U+2003, U+3000...) depends on the locale, which JUCE switches on the message thread while text from
// outside is read on others; text from outside is judged by these alone.
bool isBlank (juce::juce_wchar c);

// The text without the blanks at its ends.
juce::String trimBlanks (const juce::String& text);
juce::String trimBlanksStart (const juce::String& text);

// Whether the text equals ascii (plain ASCII, lower case) when its letters A to Z are read as a to z. No other
// letter matches one of those, whatever the locale says of upper and lower case.
bool equalsAsciiIgnoringCase (const juce::String& text, const char* ascii);
bool endsWithAsciiIgnoringCase (const juce::String& text, const char* ascii);

// The text cut at every separator; consecutive separators give empty fields.
juce::StringArray split (const juce::String& text, juce::juce_wchar separator);

// Replaces the file whole with the bytes; creates the folder when missing. True when every byte reached the file.
bool writeBytes (const juce::File& file, const void* data, size_t size);
} // namespace TextFiles
