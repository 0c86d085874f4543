// JSON from outside before JUCE's parser: what it admits (nesting, digit runs, exponents, minus signs, strings in
// either quote), and numbers read back from parsed values without overflow.
#include "device/JsonGuard.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
constexpr int depthLimit = 4;

struct TextCase
{
    const char* what;
    std::string json;
    bool admitted;
};

class JsonGuardAdmits : public ::testing::TestWithParam<TextCase>
{
};

std::string digits (int count) { return std::string ((size_t) count, '9'); }
std::string value (const std::string& v) { return "{\"a\": " + v + "}"; }

// U+10FFFF: the parser takes the character after a minus sign as a digit worth 1114063.
const std::string widestCharacter = "\xF4\x8F\xBF\xBF";
} // namespace

TEST_P (JsonGuardAdmits, OnlyTextWithinTheParsersLimits)
{
    const auto& c = GetParam();
    EXPECT_EQ (JsonGuard::admits (juce::String::fromUTF8 (c.json.data(), (int) c.json.size()), depthLimit), c.admitted);
}

INSTANTIATE_TEST_SUITE_P (
    Table, JsonGuardAdmits,
    ::testing::Values (
        TextCase { "plain object", R"({"version": "1.1.3", "n": [1, -2, 3.5, 1e5, true, null]})", true },
        TextCase { "seventeen digits", value (digits (17)), true },
        TextCase { "eighteen digits", value (digits (18)), false },
        TextCase { "twenty digits", value ("12345678901234567890"), false },
        TextCase { "negative seventeen digits", value ("-" + digits (17)), true },
        TextCase { "negative eighteen digits", value ("-" + digits (18)), false },
        TextCase { "seventeen digits after the point", value ("0." + digits (17)), true },
        TextCase { "eighteen digits after the point", value ("0." + digits (18)), false },
        TextCase { "seventeen digits on each side of the point", value (digits (17) + "." + digits (17)), true },
        TextCase { "three digit exponent", value ("1e308"), true },
        TextCase { "three digit negative exponent", value ("1.5E-324"), true },
        TextCase { "three digit exponent with plus", value ("2e+100"), true },
        TextCase { "four digit exponent", value ("1e1000"), false },
        TextCase { "ten digit exponent", value ("1e2147483648"), false },
        TextCase { "ten digit negative exponent", value ("1E-2147483649"), false },
        TextCase { "minus then blanks then a digit", value ("-  5"), true },
        TextCase { "minus then a letter", value ("-x"), false },
        TextCase { "minus at the end", "{\"a\": -", false },
        TextCase { "minus then a wide character and digits", value ("-" + widestCharacter + digits (13)), false },
        TextCase { "long digits inside a string", value ("\"" + digits (400) + "\""), true },
        TextCase { "long digits inside a single quoted string", value ("'" + digits (400) + "'"), true },
        TextCase { "minus inside a string", value ("\"-x\""), true },
        TextCase { "escaped quote keeps the string open", value ("\"\\\"" + digits (40) + "\""), true },
        TextCase { "long digits after a string", value ("\"a\", \"b\": " + digits (18)), false },
        TextCase { "nesting at the limit", "{\"a\": [[[1]]]}", true },
        TextCase { "nesting one past the limit", "{\"a\": [[[[1]]]]}", false },
        TextCase { "brackets inside strings do not nest", value ("\"[[[[[[\""), true },
        TextCase { "closing brackets first do not allow more", "]]]]]]{\"a\": [[[[1]]]]}", false },
        TextCase { "a double quote in single quotes hides nothing", "{'a\"': [[[[1]]]]}", false },
        TextCase { "a single quote in double quotes hides nothing", "{\"a'\": [[[[1]]]], \"b\": 'x'}", false }),
    CaseNameFromWhat());

struct NumberCase
{
    const char* what;
    juce::var value;
    double number;
};

class JsonGuardNumberOf : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P (JsonGuardNumberOf, ReadsEveryKindOfValueWithoutOverflow)
{
    EXPECT_EQ (JsonGuard::numberOf (GetParam().value), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P (
    Table, JsonGuardNumberOf,
    ::testing::Values (
        NumberCase { "int", juce::var (42), 42.0 },
        NumberCase { "int64", juce::var ((juce::int64) 1 << 40), 1099511627776.0 },
        NumberCase { "double", juce::var (-2.5), -2.5 },
        NumberCase { "true", juce::var (true), 1.0 },
        NumberCase { "text", juce::var ("12"), 12.0 },
        NumberCase { "text with blanks and a sign", juce::var (" -7 "), -7.0 },
        NumberCase { "text of eleven digits saturates", juce::var ("99999999999"), std::numeric_limits<int>::max() },
        NumberCase { "negative text of forty digits saturates", juce::var ("-" + juce::String::repeatedString ("9", 40)),
                     -(double) std::numeric_limits<int>::max() - 1.0 },
        NumberCase { "text with a fraction reads its integer", juce::var ("3.9"), 3.0 },
        NumberCase { "text with a huge exponent reads its integer", juce::var ("1e99999999999"), 1.0 },
        NumberCase { "text without a number", juce::var ("abc"), 0.0 },
        NumberCase { "nothing", juce::var(), 0.0 },
        NumberCase { "array", juce::var (juce::Array<juce::var> { 5 }), 0.0 }),
    CaseNameFromWhat());
