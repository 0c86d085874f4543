#pragma once

#include <juce_core/juce_core.h>

// JSON from outside (unit manifests, the update check's version document), checked before JUCE's parser sees it and
// read back from the parsed values without overflow. The parser recurses once a level of nesting, reads a number's
// digits into a 64-bit integer and its exponent into an int with no check, and takes the character after a minus
// sign as a digit whatever it is; juce::var turns a string into a number the same way. Pure functions; any thread,
// not real-time safe.
namespace JsonGuard
{
constexpr int maxNumberDigits = 17;  // a double means no more significant digits than this
constexpr int maxExponentDigits = 3; // a double's exponent lies within -324..308

// Whether the text may go to juce::JSON::parse: arrays and objects nested at most maxDepth deep, no run of more than
// 17 digits, no exponent of more than 3 digits, a digit after every minus sign (JSON's blanks between allowed: space,
// tab, line feed, carriage return), and nothing but printable ASCII and those blanks. What stands inside a string,
// in either quote, does not count. The verdict is the same in every locale.
bool admits (const juce::String& json, int maxDepth);

// The value that the members named by path lead to from the top-level object, as the text writes it: a string's
// characters (escapes read as the parser reads them), any other value its text as it stands ("1e5", "- 7",
// "[1, 2]"). Where an object names a member twice the last one counts, as in the parsed value. Empty when a member
// is missing or the path passes through something that is no object. For text that juce::JSON::parse has read.
juce::String writtenValue (const juce::String& json, const juce::StringArray& path);

// A number from a parsed value: a number or a boolean as it is, a string by the integer it begins with (saturated
// to the int range), anything else 0.
double numberOf (const juce::var& value);
} // namespace JsonGuard
