// Text and byte files written whole: failure is reported and no temporary is left behind. Bytes become text only
// when they are well-formed UTF-8.
#include "device/TextFiles.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// Counts the entries directly inside folder without descending into subfolders, so a temporary
// file left next to the target raises the count.
int entriesIn (const juce::File& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        ++n;
    return n;
}
} // namespace

// A folder in the target's place makes the final step fail without needing a read-only disk or root.
TEST (TextFiles, AFailingFinalStepReportsFailureAndLeavesNoTemporary)
{
    // A random name under the system temporary folder keeps separate runs from sharing a folder or
    // seeing each other's leftovers.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("text-files-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    const auto target = folder.getChildFile ("user-slots.txt");
    // Creating target/inside also creates the temporary folder and turns the target path itself
    // into a folder, which the final step of the write cannot replace.
    ASSERT_TRUE (target.getChildFile ("inside").createDirectory().wasOk());

    // The write must report failure, and the folder that was in the way must still be there.
    EXPECT_FALSE (TextFiles::writeWithCrLf (target, "line\n"));
    EXPECT_TRUE (target.getChildFile ("inside").isDirectory());
    // One entry, the folder at the target's place: any temporary the failed write made has been
    // removed again.
    EXPECT_EQ (entriesIn (folder), 1);

    const auto written = folder.getChildFile ("report.txt");
    // With a free path the same call succeeds and turns each "\n" into "\r\n", so the 4 bytes
    // "a\nb\n" are stored as 6.
    EXPECT_TRUE (TextFiles::writeWithCrLf (written, "a\nb\n"));
    EXPECT_EQ (written.loadFileAsString(), "a\r\nb\r\n");
    // Two entries, the blocked target and report.txt, so a successful write leaves no temporary
    // behind either.
    EXPECT_EQ (entriesIn (folder), 2);
    folder.deleteRecursively();
}

// ---- the one check that bytes from outside pass before they become text ----------------------------------------

namespace
{
// One row of the table: what names the generated test, bytes is the input, and text says whether
// the bytes must be accepted as UTF-8.
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool text;
};

class TextFilesUtf8 : public ::testing::TestWithParam<Utf8Case>
{
};
} // namespace

TEST_P (TextFilesUtf8, TakesOnlyWellFormedSequences)
{
    const auto& c = GetParam();
    // The check and the conversion must agree on every row, so no bytes pass one and fail the
    // other.
    EXPECT_EQ (TextFiles::isUtf8 (c.bytes.data(), c.bytes.size()), c.text);
    const auto text = TextFiles::fromUtf8 (c.bytes.data(), c.bytes.size());
    EXPECT_EQ (text.has_value(), c.text);
    // Accepted bytes must come back unchanged when the text is turned into UTF-8 again, so nothing
    // is replaced or normalised on the way in.
    if (text)
        EXPECT_EQ (text->toStdString(), c.bytes);
}

// The overlong-zero row splits its literal because a \x escape takes every hex digit after it and
// b is one; written as one literal it would be a different byte.
INSTANTIATE_TEST_SUITE_P (
    Table, TextFilesUtf8,
    ::testing::Values (
        Utf8Case { "empty", "", true },
        Utf8Case { "ascii", "Wave 1", true },
        Utf8Case { "two bytes lowest", "\xC2\x80", true },
        Utf8Case { "two bytes highest", "\xDF\xBF", true },
        Utf8Case { "three bytes lowest", "\xE0\xA0\x80", true },
        Utf8Case { "three bytes below the surrogates", "\xED\x9F\xBF", true },
        Utf8Case { "three bytes above the surrogates", "\xEE\x80\x80", true },
        Utf8Case { "three bytes highest", "\xEF\xBF\xBF", true },
        Utf8Case { "four bytes lowest", "\xF0\x90\x80\x80", true },
        Utf8Case { "four bytes highest", "\xF4\x8F\xBF\xBF", true },
        Utf8Case { "names in any script", "Wellenform \xC3\xBC \xE6\xB3\xA2\xE5\xBD\xA2 \xF0\x9F\x8E\xB9", true },
        Utf8Case { "overlong zero", "a\xC0\x80" "b", false },
        Utf8Case { "overlong two bytes", "\xC1\x81", false },
        Utf8Case { "overlong three bytes", "\xE0\x80\x81", false },
        Utf8Case { "overlong three bytes highest", "\xE0\x9F\xBF", false },
        Utf8Case { "overlong four bytes", "\xF0\x80\x80\x81", false },
        Utf8Case { "overlong four bytes highest", "\xF0\x8F\xBF\xBF", false },
        Utf8Case { "lowest surrogate", "\xED\xA0\x80", false },
        Utf8Case { "highest surrogate", "\xED\xBF\xBF", false },
        Utf8Case { "surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", false },
        Utf8Case { "just above the range", "\xF4\x90\x80\x80", false },
        Utf8Case { "lead byte F5", "\xF5\x80\x80\x80", false },
        Utf8Case { "lead byte FF", "\xFF", false },
        Utf8Case { "lead byte FE", "\xFE", false },
        Utf8Case { "five byte form", "\xF8\x88\x80\x80\x80", false },
        Utf8Case { "stray continuation byte", "a\x80", false },
        Utf8Case { "two bytes cut short", "a\xC3", false },
        Utf8Case { "three bytes cut short", "\xE6\xB3", false },
        Utf8Case { "four bytes cut short", "\xF0\x9F\x8E", false },
        Utf8Case { "second byte not a continuation", "\xC3\x41", false },
        Utf8Case { "third byte not a continuation", "\xE6\xB3\x41", false },
        Utf8Case { "fourth byte not a continuation", "\xF0\x9F\x8E\xC0", false },
        Utf8Case { "latin 1", "caf\xE9", false }),
    CaseNameFromWhat());

// A zero byte is well-formed, but no JUCE string can hold it: such bytes never become text.
TEST (TextFiles, BytesHoldingAZeroByteAreNoText)
{
    // The length-taking constructor keeps the zero byte; built from the literal alone the string
    // would stop at it and hold only "a".
    const std::string bytes ("a\0b", 3);
    EXPECT_TRUE (TextFiles::isUtf8 (bytes.data(), bytes.size()));
    EXPECT_FALSE (TextFiles::fromUtf8 (bytes.data(), bytes.size()).has_value());
}

// The sequence check on its own: its length, and nothing read past what is available.
TEST (TextFiles, SequenceLengthStopsAtWhatIsAvailable)
{
    const uint8_t euro[] = { 0xE2, 0x82, 0xAC };
    // With all three bytes of the euro sign available the sequence length is 3.
    EXPECT_EQ (TextFiles::utf8SequenceLength (euro, 3), 3u);
    // Cut to two bytes the sequence is incomplete, and 0 is returned instead of reading the third
    // byte.
    EXPECT_EQ (TextFiles::utf8SequenceLength (euro, 2), 0u);
    EXPECT_EQ (TextFiles::utf8SequenceLength (euro, 0), 0u);
    const uint8_t letter[] = { 'A', 0xC1 };
    // An ASCII letter is a sequence of one byte.
    EXPECT_EQ (TextFiles::utf8SequenceLength (letter, 2), 1u);
    // 0xC1 with nothing after it gives 0 as well.
    EXPECT_EQ (TextFiles::utf8SequenceLength (letter + 1, 1), 0u);
}
