#include "device/JsonGuard.h"

#include "device/TextFiles.h"

#include <algorithm>
#include <optional>

namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }
bool isExponentMark (juce::juce_wchar c) { return c == 'e' || c == 'E'; }
bool isJsonBlank (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr juce::juce_wchar firstPrintable = 0x20;
constexpr juce::juce_wchar lastPrintable = 0x7E;

// Outside strings the parser skips whatever iswspace calls a blank, and that depends on the locale (U+2003 and
// U+3000 are blanks in a UTF-8 locale, not in the C locale), which JUCE switches on the message thread while other
// threads parse. Printable ASCII and JSON's own blanks read the same in every locale; nothing else is valid JSON
// there.
bool isPlainOutsideStrings (juce::juce_wchar c)
{
    return (c >= firstPrintable && c <= lastPrintable) || isJsonBlank (c);
}

using Text = juce::String::CharPointerType;

void skipBlanks (Text& p)
{
    while (TextFiles::isBlank (*p))
        ++p;
}

bool isQuote (juce::juce_wchar c) { return c == '"' || c == '\''; }

// From its opening quote to past its closing one; the characters as the parser reads them.
juce::String readString (Text& p)
{
    constexpr int hexDigits = 4;
    constexpr int bitsPerHexDigit = 4;
    const auto quote = p.getAndAdvance();
    juce::MemoryOutputStream text;
    while (! p.isEmpty() && *p != quote)
    {
        auto c = p.getAndAdvance();
        if (c == '\\' && ! p.isEmpty())
        {
            c = p.getAndAdvance();
            switch (c)
            {
                case 'a': c = '\a'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u':
                    c = 0;
                    for (int i = 0; i < hexDigits && ! p.isEmpty(); ++i)
                    {
                        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
                        c = (c << bitsPerHexDigit) + (juce::juce_wchar) std::max (0, digit);
                    }
                    break;
                default: break; // the character itself
            }
        }
        text.appendUTF8Char (c);
    }
    if (! p.isEmpty())
        ++p;
    return text.toUTF8();
}

// Past one value: a string, an array or object with all it holds, or a number or word up to the next blank, comma or
// closing bracket (a minus sign may stand apart from its digits).
void skipValue (Text& p)
{
    if (isQuote (*p))
    {
        readString (p);
        return;
    }
    if (*p == '{' || *p == '[')
    {
        int depth = 0;
        while (! p.isEmpty())
        {
            const auto c = *p;
            if (isQuote (c))
            {
                readString (p);
                continue;
            }
            ++p;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return;
        }
        return;
    }
    if (*p == '-')
    {
        ++p;
        skipBlanks (p);
    }
    while (! p.isEmpty() && ! TextFiles::isBlank (*p) && *p != ',' && *p != '}' && *p != ']')
        ++p;
}

// The start of the value of the object's last member of that name (p at its opening brace).
std::optional<Text> findMember (Text p, const juce::String& name)
{
    std::optional<Text> found;
    ++p;
    for (;;)
    {
        skipBlanks (p);
        if (*p != '"')
            return found;
        const bool match = readString (p) == name;
        skipBlanks (p);
        if (*p != ':')
            return found;
        ++p;
        skipBlanks (p);
        if (match)
            found = p;
        skipValue (p);
        skipBlanks (p);
        if (*p != ',')
            return found;
        ++p;
    }
}
} // namespace

namespace JsonGuard
{
bool admits (const juce::String& json, int maxDepth)
{
    int depth = 0;
    int digits = 0;              // of the run we are in
    int digitLimit = 0;          // of that run
    juce::juce_wchar quote = 0;  // of the string we are in, 0 outside
    bool escaped = false;
    bool afterMinus = false;     // only blanks since a minus sign
    juce::juce_wchar previous = 0;
    juce::juce_wchar beforePrevious = 0;

    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }

        if (! isPlainOutsideStrings (c))
            return false;
        if (afterMinus && ! isDigit (c) && ! isJsonBlank (c))
            return false;

        if (isDigit (c))
        {
            afterMinus = false;
            if (digits == 0)
            {
                const bool exponent = isExponentMark (previous)
                                      || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious));
                digitLimit = exponent ? maxExponentDigits : maxNumberDigits;
            }
            if (++digits > digitLimit)
                return false;
        }
        else
        {
            digits = 0;
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
                depth = std::max (0, depth - 1);
            else if (c == '-')
                afterMinus = true;
        }
        beforePrevious = previous;
        previous = c;
    }
    return ! afterMinus;
}

juce::String writtenValue (const juce::String& json, const juce::StringArray& path)
{
    auto p = json.getCharPointer();
    skipBlanks (p);
    for (const auto& name : path)
    {
        if (*p != '{')
            return {};
        const auto value = findMember (p, name);
        if (! value)
            return {};
        p = *value;
    }
    if (isQuote (*p))
        return readString (p);
    const auto start = p;
    skipValue (p);
    return juce::String (start, p);
}

double numberOf (const juce::var& value)
{
    if (value.isString())
        return TextFiles::leadingInt (value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;
    return 0.0;
}
} // namespace JsonGuard
