#include "device/JsonGuard.h"

#include "device/TextFiles.h"

#include <algorithm>

namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }
bool isExponentMark (juce::juce_wchar c) { return c == 'e' || c == 'E'; }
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

        if (afterMinus && ! isDigit (c) && ! juce::CharacterFunctions::isWhitespace (c))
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

double numberOf (const juce::var& value)
{
    if (value.isString())
        return TextFiles::leadingInt (value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;
    return 0.0;
}
} // namespace JsonGuard
