// The update check's version document: the version it names, whether that is a version text, and the number
// versions are compared by, alike in the C and a UTF-8 locale.
#include "pages/VersionDocument.h"
#include "support/CaseNameFromWhat.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// number is what versionToNumber must return for text in both locales.
struct NumberCase
{
    const char* what;
    const char* text;
    unsigned number;
};

class VersionNumber : public ::testing::TestWithParam<NumberCase>
{
};

// body is a std::string, so cases can hold zero bytes and invalid UTF-8. The test passes it as
// data and size, not as a C string.
struct DocumentCase
{
    const char* what;
    std::string body;
    const char* version; // "" when the document names no version
};

class VersionInDocument : public ::testing::TestWithParam<DocumentCase>
{
};

// Blanks in a UTF-8 locale and not in the C locale.
const std::string emSpace = "\xE2\x80\x83";
// A leading ideographic space makes the JSON case fail. The parser must therefore not treat it as
// a blank even in a UTF-8 locale.
const std::string ideographicSpace = "\xE3\x80\x80";
} // namespace

// Running in both locales pins the result as independent of the locale's character classes. The
// number is major×10000 + minor×100 + patch, with each part clamped to 99. For example, "123.4.5"
// gives 99×10000 + 4×100 + 5 = 990405.
TEST_P (VersionNumber, ComparesByThreeClampedParts)
{
    const auto& c = GetParam();
    const auto text = juce::String::fromUTF8 (c.text);
    inCAndUtf8Locales ([&] { EXPECT_EQ (versionToNumber (text), c.number); });
}

// The cases show several rules. Everything from the first hyphen on is ignored, so "1.0-rc.1-2.3"
// gives 10000. A part reads its leading digits only, so "2rc" reads as 2 and "x1" as 0. Missing
// parts count 0, and a fourth part is ignored. A 20-digit part saturates and then clamps to 99.
INSTANTIATE_TEST_SUITE_P (
    Texts, VersionNumber,
    ::testing::Values (NumberCase { "this version", "1.1.3", 10103 },
                       NumberCase { "two digit patch", "1.1.10", 10110 },
                       NumberCase { "two digit minor", "1.23.4", 12304 },
                       NumberCase { "two digit major", "10.2.3", 100203 },
                       NumberCase { "two digits in every part", "12.34.56", 123456 },
                       NumberCase { "two parts", "1.2", 10200 },
                       NumberCase { "one part", "2", 20000 },
                       NumberCase { "pre release", "2.0.0-beta", 20000 },
                       NumberCase { "pre release whose number ends in another digit", "1.2.3-beta", 10203 },
                       NumberCase { "suffix holding points and hyphens", "1.0-rc.1-2.3", 10000 },
                       NumberCase { "minor clamped", "1.100.0", 19900 },
                       NumberCase { "major clamped", "123.4.5", 990405 },
                       NumberCase { "negative part reads as zero", "1.-2.3", 10000 },
                       NumberCase { "letters before the number", "x1.2", 200 },
                       NumberCase { "letters after the number", "1.2rc.3", 10203 },
                       NumberCase { "fourth part ignored", "1.1.3.9", 10103 },
                       NumberCase { "blanks trimmed", "  1.1.4 \n", 10104 },
                       NumberCase { "ideographic space is no blank", "\xE3\x80\x80" "1.2", 200 },
                       NumberCase { "empty parts", "1..3", 10003 },
                       NumberCase { "empty", "", 0 },
                       NumberCase { "only a suffix", "-beta", 0 },
                       NumberCase { "huge part saturates then clamps", "99999999999999999999.1", 990100 }),
    CaseNameFromWhat());

namespace
{
// Builds long runs of invalid UTF-8. This gives a suffix long enough that its validity, not its
// length, must decide the refusal.
std::string repeated (const std::string& bytes, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += bytes;
    return s;
}
} // namespace

// Result: JSON gives its "version" member (a string or a number). Otherwise the first non-blank
// line is trimmed of ASCII blanks and CR. Either way, the result must pass isVersionText, or it is
// "".
TEST_P (VersionInDocument, TakesAValidatedVersionFromJsonOrTheFirstLine)
{
    const auto& c = GetParam();
    const auto expected = juce::String::fromUTF8 (c.version);
    inCAndUtf8Locales ([&] { EXPECT_EQ (VersionDocument::versionIn (c.body.data(), c.body.size()), expected); });
}

// Whole-document limits appear here too. Nesting of 16 is accepted and 17 is refused, and a quote
// inside single quotes must not hide brackets. An integer of 18 digits anywhere refuses the
// document, while a 17-digit fraction or a three-digit exponent is kept. A minus must be followed
// directly by a digit.
INSTANTIATE_TEST_SUITE_P (
    Documents, VersionInDocument,
    ::testing::Values (
        DocumentCase { "json text", R"({"version": "1.1.3"})", "1.1.3" },
        DocumentCase { "json text trimmed", "{\"version\": \"  1.1.10 \"}", "1.1.10" },
        DocumentCase { "json pre release", R"({"version": "2.0.0-beta", "notes": "x"})", "2.0.0-beta" },
        DocumentCase { "json number", R"({"version": 2})", "2" },
        DocumentCase { "json bad version text", R"({"version": "<b>new</b>"})", "" },
        DocumentCase { "json version too long", R"({"version": "1.1.1-abcdefghijklmnopqrstuvwxyz0123"})", "" },
        DocumentCase { "json empty version", R"({"version": ""})", "" },
        DocumentCase { "json version object", R"({"version": {"a": 1}})", "" },
        DocumentCase { "json without version", R"({"latest": "1.2.0"})", "" },
        DocumentCase { "json nested too deep", "{\"a\":" + std::string (40, '[') + std::string (40, ']') + ",\"version\":\"1.2\"}", "" },
        DocumentCase { "json nested too deep behind a double quote in single quotes",
                       "{\"a\": '\"', \"b\": " + std::string (17, '[') + std::string (17, ']') + ", \"version\": \"1.2\"}", "" },
        DocumentCase { "json nested sixteen deep", "{\"b\": " + std::string (15, '[') + std::string (15, ']') + ", \"version\": \"1.2\"}", "1.2" },
        DocumentCase { "json number of seventeen digits", R"({"version": 12345678901234567})", "12345678901234567" },
        DocumentCase { "json number of eighteen digits", R"({"version": 123456789012345678})", "" },
        DocumentCase { "json twenty digits beside the version", R"({"version": "1.2", "build": 12345678901234567890})", "" },
        DocumentCase { "json negative eighteen digits beside the version", R"({"version": "1.2", "b": -999999999999999999})", "" },
        DocumentCase { "json fraction of seventeen digits beside the version", R"({"version": "1.2", "b": 0.12345678901234567})", "1.2" },
        DocumentCase { "json three digit exponent beside the version", R"({"version": "1.2", "b": 1e308})", "1.2" },
        DocumentCase { "json ten digit exponent beside the version", R"({"version": "1.2", "b": 1e2147483648})", "" },
        DocumentCase { "json minus without a digit beside the version", R"({"version": "1.2", "b": -x})", "" },
        DocumentCase { "json minus then an em space and seventeen digits beside the version",
                       "{\"version\": \"1.2\", \"b\": -" + emSpace + std::string (17, '9') + "}", "" },
        DocumentCase { "json behind an ideographic space", ideographicSpace + R"({"version": "1.2"})", "" },
        DocumentCase { "json version text with an em space", "{\"version\": \"1.2" + emSpace + "\"}", "" },
        DocumentCase { "json with an ideographic space inside a string",
                       "{\"notes\": \"" + ideographicSpace + "\", \"version\": \"1.2\"}", "1.2" },
        DocumentCase { "json version text of thirty two digits", "{\"version\": \"" + std::string (32, '9') + "\"}", "99999999999999999999999999999999" },
        DocumentCase { "json version text of forty digits", "{\"version\": \"" + std::string (40, '9') + "\"}", "" },
        DocumentCase { "plain text version of thirty two digits", std::string (32, '9') + "\nnotes", "99999999999999999999999999999999" },
        DocumentCase { "plain text first line", "1.1.4\n\nRelease notes\n- faster", "1.1.4" },
        DocumentCase { "plain text with blanks and CR LF", "\r\n  1.2.0  \r\nnotes", "1.2.0" },
        DocumentCase { "plain text pre release", "2.0.0-rc 1\n", "2.0.0-rc 1" },
        DocumentCase { "plain text with an em space after the version", "1.2" + emSpace + "\nnotes", "" },
        DocumentCase { "hyphen with nothing after", "2.0-\n", "" },
        DocumentCase { "no digit", "...\n", "" },
        DocumentCase { "html error page", "<html><body>404 Not Found</body></html>", "" },
        DocumentCase { "empty body", "", "" },
        DocumentCase { "only blanks", " \n \n", "" },
        DocumentCase { "control character in suffix", "1.0-a\x01" "b", "" },
        DocumentCase { "not utf8", "1.1.4\xff\n", "" },
        DocumentCase { "overlong forms in the suffix", "1-" + repeated ("\xC1\x81", 16), "" },
        DocumentCase { "overlong zero in the suffix", "1.2-a\xC0\x80" "b", "" },
        DocumentCase { "surrogate in the suffix", "1.2-\xED\xA0\x80", "" },
        DocumentCase { "json version with overlong forms", "{\"version\": \"1.2-" + repeated ("\xC1\x81", 16) + "\"}", "" },
        DocumentCase { "zero byte", std::string ("1.1.4\0", 6), "" }),
    CaseNameFromWhat());

// At least one digit is required, with no leading letter or trailing blank. A hyphen suffix may
// follow, and the whole text is capped at 32 characters. For example, "1.0-" plus 28 letters is 32
// and passes, while 29 letters makes 33 and fails. A non-ASCII suffix is refused.
TEST (VersionText, AllowsDigitsAndPointsThenAnOptionalSuffixWithinThirtyTwoCharacters)
{
    EXPECT_TRUE (VersionDocument::isVersionText ("1"));
    EXPECT_TRUE (VersionDocument::isVersionText ("1.1.3"));
    EXPECT_TRUE (VersionDocument::isVersionText ("2.0.0-beta"));
    EXPECT_TRUE (VersionDocument::isVersionText (juce::String::repeatedString ("1", 32)));
    EXPECT_FALSE (VersionDocument::isVersionText (juce::String::repeatedString ("1", 33)));
    EXPECT_TRUE (VersionDocument::isVersionText ("1.0-" + juce::String::repeatedString ("a", 28)));
    EXPECT_FALSE (VersionDocument::isVersionText ("1.0-" + juce::String::repeatedString ("a", 29)));
    EXPECT_FALSE (VersionDocument::isVersionText (""));
    EXPECT_FALSE (VersionDocument::isVersionText ("."));
    EXPECT_FALSE (VersionDocument::isVersionText ("v1.2"));
    EXPECT_FALSE (VersionDocument::isVersionText ("1.2 "));
    EXPECT_FALSE (VersionDocument::isVersionText ("-beta"));
    EXPECT_FALSE (VersionDocument::isVersionText (juce::String::fromUTF8 ("1.0-\xc3\xa9")));
}
