// Entry names read from the raw bytes of a ZIP archive's directory: the same names in the same order as
// juce::ZipFile lists them, and nothing at all when one of them is not text.
#include "device/ZipEntryNames.h"
#include "support/CaseNameFromWhat.h"
#include "support/RawZip.h"
#include "support/UnitFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// The reference list: every entry's name as juce::ZipFile itself reports it, in index order, so
// the reader's result is compared against JUCE's own reading of the same bytes.
juce::StringArray namesJuceLists (const juce::MemoryBlock& archive)
{
    // The stream reads the block's memory in place rather than copying it, so the block must
    // outlive both the stream and the ZipFile.
    juce::MemoryInputStream in (archive, false);
    juce::ZipFile zip (in);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    return names;
}

// A result without a value means the reader refused the archive; an empty list with a value means
// it accepted an archive with no names.
std::optional<juce::StringArray> namesRead (const juce::MemoryBlock& archive)
{
    juce::MemoryInputStream in (archive, false);
    return ZipEntryNames::read (in);
}

// The archive's bytes: a table of JUCE objects would outlive the leak check at exit.
std::string bytesOf (const juce::MemoryBlock& archive)
{
    // Built from pointer and size, so zero bytes inside the archive are kept.
    return { static_cast<const char*> (archive.getData()), archive.getSize() };
}

struct ArchiveCase
{
    const char* what;
    std::string archive;
};

class ZipEntryNamesOrder : public ::testing::TestWithParam<ArchiveCase>
{
};
} // namespace

TEST_P (ZipEntryNamesOrder, AreJuceZipFilesNamesInItsOrder)
{
    const auto& c = GetParam();
    const juce::MemoryBlock archive (c.archive.data(), c.archive.size());
    const auto names = namesRead (archive);
    // Asserted rather than expected, so a refusal ends the case before the optional is
    // dereferenced; even bytes that are no archive at all must give a list, not a refusal.
    ASSERT_TRUE (names.has_value());
    EXPECT_EQ (*names, namesJuceLists (archive));
}

INSTANTIATE_TEST_SUITE_P (
    Table, ZipEntryNamesOrder,
    ::testing::Values (
        ArchiveCase { "deflated entries", bytesOf (UnitFiles::zipOf ({ { "unit/manifest.json", UnitFiles::textBlock ("{}") },
                                                                       { "unit/payload.bin", UnitFiles::bytesBlock (300, 7) },
                                                                       { juce::String::fromUTF8 ("b/\xC3\xBC.txt"),
                                                                         UnitFiles::textBlock ("x") } })) },
        ArchiveCase { "stored entries", bytesOf (RawZip::archiveOf ({ { "z", "1" }, { "a/", "" }, { "m/\xE6\xB3\xA2", "22" } })) },
        ArchiveCase { "an empty name", bytesOf (RawZip::archiveOf ({ { "", "1" }, { "b", "2" } })) },
        ArchiveCase { "a comment after the end record", bytesOf (RawZip::archiveOf ({ { "a", "1" } })) + "trailing" },
        ArchiveCase { "no archive", "plain text, no archive at all" },
        ArchiveCase { "nothing", "" }),
    CaseNameFromWhat());

// Each bad name is tried after a good one and before it, so a refusal cannot depend on where the
// bad name stands in the directory.
TEST (ZipEntryNames, AnyNameThatIsNotTextRefusesTheWholeList)
{
    // The length argument keeps the zero byte inside the name; without it the string would stop at
    // the first character.
    for (const std::string bad : { std::string ("dir/\xC1\x81\xC1\x81_000.prog_bin"), std::string ("x\xC0\x80" "AAAA"),
                                   std::string ("\xED\xA0\x80"), std::string ("\xF4\x90\x80\x80"),
                                   std::string ("a\0b", 3), std::string ("caf\xE9") })
    {
        // The name's bytes in hex, so a failing message shows which name was accepted.
        SCOPED_TRACE (juce::String::toHexString (bad.data(), (int) bad.size()));
        EXPECT_FALSE (namesRead (RawZip::archiveOf ({ { "good.bin", "1" }, { bad, "2" } })).has_value());
        EXPECT_FALSE (namesRead (RawZip::archiveOf ({ { bad, "2" }, { "good.bin", "1" } })).has_value());
    }
}
