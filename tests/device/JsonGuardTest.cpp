// JSON from outside before JUCE's parser: what it admits (nesting, digit runs, exponents, minus signs, strings in
// either quote, characters outside strings) in the C and a UTF-8 locale alike, values as the text writes them, and
// numbers read back from parsed values without overflow.
#include "device/JsonGuard.h"
#include "support/CaseNameFromWhat.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// Every admits call here passes this limit. The nesting rows show that the outer object counts as
// one level, so an object holding three arrays is admitted and one holding four is not.
constexpr int depthLimit = 4;

// One row of the admission table: what names the test through CaseNameFromWhat, json holds raw
// UTF-8 bytes, and admitted is the verdict expected in both locales.
struct TextCase
{
    const char* what;
    std::string json;
    bool admitted;
};

class JsonGuardAdmits : public ::testing::TestWithParam<TextCase>
{
};

// Builds a run of count nines, e.g. digits (3) is "999". The table uses 17 and 18 to sit on either
// side of the longest digit run admitted.
std::string digits (int count) { return std::string ((size_t) count, '9'); }
// Wraps v as the value of the single member "a", e.g. value ("1e308") gives {"a": 1e308}, so each
// row tests one value inside an otherwise valid object.
std::string value (const std::string& v) { return "{\"a\": " + v + "}"; }

// U+10FFFF: the parser takes the character after a minus sign as a digit worth 1114063.
const std::string widestCharacter = "\xF4\x8F\xBF\xBF";

// Blanks in a UTF-8 locale and not in the C locale (em space, ideographic space), and two that some platforms count
// as blanks (no-break space, next line).
const std::string emSpace = "\xE2\x80\x83";
const std::string ideographicSpace = "\xE3\x80\x80";
const std::string noBreakSpace = "\xC2\xA0";
const std::string nextLine = "\xC2\x85";
} // namespace

// The parser skips what the locale calls a blank, after a minus sign too: the verdict must not follow it.
TEST_P (JsonGuardAdmits, OnlyTextWithinTheParsersLimits)
{
    const auto& c = GetParam();
    // The bytes are decoded with their explicit count, so each multi-byte blank and the four-byte
    // character reach admits as single characters.
    const auto json = juce::String::fromUTF8 (c.json.data(), (int) c.json.size());
    // The same verdict is expected under both locales, so a guard whose idea of a blank moved with
    // the locale would fail one of the two runs.
    inCAndUtf8Locales ([&] { EXPECT_EQ (JsonGuard::admits (json, depthLimit), c.admitted); });
}

// Read together, the rows set these rules. At most 17 digits may stand in a row, counted
// separately before and after the point, and an exponent has at most three digits. Only space,
// tab, CR and LF may follow a minus sign or separate tokens. No control character may stand
// outside strings. Strings in either quote are skipped whole, escapes included, and a quote of the
// other kind inside one ends nothing. Brackets count toward the limit only outside strings, and
// stray closing ones cannot lower the count.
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
        TextCase { "minus then every blank of JSON then a digit", value ("- \t\r\n5"), true },
        TextCase { "minus then a vertical tab", value ("-\v5"), false },
        TextCase { "minus then a form feed", value ("-\f5"), false },
        TextCase { "minus then an em space", value ("-" + emSpace + digits (17)), false },
        TextCase { "minus then an ideographic space", value ("-" + ideographicSpace + digits (17)), false },
        TextCase { "minus then a no break space", value ("-" + noBreakSpace + digits (17)), false },
        TextCase { "minus then a next line", value ("-" + nextLine + digits (17)), false },
        TextCase { "em space between digits", value ("1" + emSpace + "2"), false },
        TextCase { "ideographic space between digits", value ("1" + ideographicSpace + "2"), false },
        TextCase { "no break space between digits", value ("1" + noBreakSpace + "2"), false },
        TextCase { "next line between digits", value ("1" + nextLine + "2"), false },
        TextCase { "ideographic space between members", "{\"a\": 1," + ideographicSpace + "\"b\": 2}", false },
        TextCase { "control character outside strings", value ("1\x01"), false },
        TextCase { "names in any script inside strings",
                   value ("\"" + ideographicSpace + "Wellenform \xC3\xBC \xE6\xB3\xA2\xE5\xBD\xA2" + emSpace + "\""), true },
        TextCase { "every blank of JSON between members", "{\"a\": 1,\t\r\n \"b\": -2}", true },
        TextCase { "vertical tab between members", "{\"a\": 1,\v\"b\": 2}", false },
        TextCase { "form feed between members", "{\"a\": 1,\f\"b\": 2}", false },
        TextCase { "vertical tab between a name and its value", "{\"a\":\v1}", false },
        TextCase { "form feed between a name and its value", "{\"a\":\f1}", false },
        TextCase { "every blank of JSON between a name and its value", "{\"a\" \t\r\n:\t\r\n 1}", true },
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

// One row for writtenValue. path names a member of the top object, then a member of that member's
// object, and so on. written is the expected text, with an empty text meaning nothing was found.
struct WrittenCase
{
    const char* what;
    const char* json;
    std::vector<const char*> path; // plain texts: a JUCE object in a static table outlives JUCE's leak check
    const char* written;
};

class JsonGuardWrittenValue : public ::testing::TestWithParam<WrittenCase>
{
};

TEST_P (JsonGuardWrittenValue, IsTheValueAsTheTextWritesIt)
{
    const auto& c = GetParam();
    const auto json = juce::String::fromUTF8 (c.json);
    // Both the guard and JUCE's parser must accept the text first, so a failing row points at
    // writtenValue itself and not at text the other two would refuse.
    ASSERT_TRUE (JsonGuard::admits (json, depthLimit));
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (json, parsed).wasOk());
    // The JUCE path is built here, at run time, from the row's plain texts.
    juce::StringArray path;
    for (const auto* name : c.path)
        path.add (name);
    EXPECT_EQ (JsonGuard::writtenValue (json, path), juce::String::fromUTF8 (c.written));
}

// The rows show these rules. Strings come back unescaped. Numbers, words, arrays and objects come
// back as written, inner blanks included, without the blanks or comma after them. Of two
// like-named members the last wins, and a path is searched only in the last of two like-named
// objects. Names match once their escapes are undone, and names inside nested values or strings
// are not taken for members. A path through an array or a string finds nothing.
INSTANTIATE_TEST_SUITE_P (
    Table, JsonGuardWrittenValue,
    ::testing::Values (
        WrittenCase { "text", R"({"h": {"n": "99999999999"}})", { "h", "n" }, "99999999999" },
        WrittenCase { "text with blanks", R"({"h": {"n": " 7 "}})", { "h", "n" }, " 7 " },
        WrittenCase { "text with escapes", R"({"h": {"n": "a\"b\u0041\n"}})", { "h", "n" }, "a\"bA\n" },
        WrittenCase { "single quoted text", R"({"h": {"n": 'x"y'}})", { "h", "n" }, "x\"y" },
        WrittenCase { "number of seventeen digits", R"({"h": {"n": 99999999999999999}})", { "h", "n" }, "99999999999999999" },
        WrittenCase { "number with an exponent", R"({"h": {"n": 1e308}})", { "h", "n" }, "1e308" },
        WrittenCase { "number with a fraction", R"({"h": {"n": 3.12345678901234567}})", { "h", "n" }, "3.12345678901234567" },
        WrittenCase { "minus apart from its digits", "{\"h\": {\"n\": - \t7}}", { "h", "n" }, "- \t7" },
        WrittenCase { "number right before the brace", R"({"h":{"n":12}})", { "h", "n" }, "12" },
        WrittenCase { "number before a trailing comma", R"({ "h" : { "n" : 12 , } })", { "h", "n" }, "12" },
        WrittenCase { "word", R"({"h": {"n": true}})", { "h", "n" }, "true" },
        WrittenCase { "array", R"({"h": {"n": [1, "]", {"a": 2}]}})", { "h", "n" }, R"([1, "]", {"a": 2}])" },
        WrittenCase { "object", R"({"h": {"n": {"a": [1]}}})", { "h", "n" }, R"({"a": [1]})" },
        WrittenCase { "top level member", R"({"n": 5, "h": {}})", { "n" }, "5" },
        WrittenCase { "the last of two members", R"({"h": {"n": 1, "n": 2}})", { "h", "n" }, "2" },
        WrittenCase { "only in the last of two objects", R"({"h": {"n": 1}, "h": {"m": 2}})", { "h", "n" }, "" },
        WrittenCase { "behind values that hold the name",
                      R"({"h": {"a": [1, {"n": 5}], "b": "\"n\": 6", "c": 'n', "n": 3}})", { "h", "n" }, "3" },
        WrittenCase { "a name written with escapes", R"({"h": {"n\u0061me": 6}})", { "h", "name" }, "6" },
        WrittenCase { "missing", R"({"h": {"m": 1}})", { "h", "n" }, "" },
        WrittenCase { "path through an array", R"({"h": [{"n": 1}]})", { "h", "n" }, "" },
        WrittenCase { "path through text", R"({"h": "{\"n\": 1}"})", { "h", "n" }, "" }),
    CaseNameFromWhat());

// One row for numberOf: a var of some kind and the double it must yield.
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
    // Compared exactly, which holds because every expected value, the saturated ones included, is
    // a whole number a double stores without rounding.
    EXPECT_EQ (JsonGuard::numberOf (GetParam().value), GetParam().number);
}

// Numbers pass through and true reads as 1. Text is trimmed, takes its sign and reads only its
// leading integer, so "3.9" gives 3 and "1e99999999999" gives 1. Text beyond the int range stops
// at its bound, so "99999999999" gives 2147483647 and forty negative nines give -2147483648. Text
// without digits, a void var and an array all read as 0.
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
