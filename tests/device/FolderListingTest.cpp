// A folder listed by the system's own calls: the files with the extension, names that are not text counted and
// never made into files.
#include "device/FolderListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Writes one byte, so each entry is a non-empty regular file.
void touch (const fs::path& file)
{
    std::ofstream out (file, std::ios::binary);
    out << "x";
}

// Sorts the names so the check does not depend on the order the system lists them in.
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

class FolderListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh name under the home folder keeps runs from meeting old files; TearDown removes
        // the whole folder.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("listing", "");
        root = folder.getFullPathName().toStdString();
        fs::create_directories (root);
    }
    void TearDown() override { fs::remove_all (root); }

    juce::File folder;
    fs::path root;
};
} // namespace

TEST_F (FolderListingTest, ListsFilesWithTheExtensionAndCountsNamesThatAreNotText)
{
    touch (root / "000_001_A.syx");
    touch (root / "abc.syx");
    touch (root / "\xC3\xBC.syx");
    touch (root / "notes.txt");
    touch (root / "001_\xC1\x81\xC1\x81.syx");
    touch (root / "002_x\xC0\x80" "AAAA.syx");
    touch (root / "003_\xC1\x81.txt"); // another extension: neither listed nor counted
    fs::create_directories (root / "folder.syx");
    fs::create_directories (root / "sub");
    touch (root / "sub" / "004_B.syx");
    fs::create_symlink (root / "abc.syx", root / "link.syx");
    fs::create_symlink (root / "nowhere", root / "dangling.syx");

    // Only top-level entries count: sub/004_B.syx and the folder named folder.syx are left out, a
    // link to a file is listed, and a dangling link is not.
    const FolderListing listing (folder, ".syx");
    juce::StringArray expected { "000_001_A.syx", "abc.syx", "link.syx", juce::String::fromUTF8 ("\xC3\xBC.syx") };
    expected.sort (false);
    EXPECT_EQ (namesOf (listing.files), expected);
    // Only the two .syx names written at 609 and 610 count; they are left out of files.
    EXPECT_EQ (listing.namesNotText, 2);
    for (const auto& f : listing.files)
        EXPECT_EQ (f.getParentDirectory(), folder);
}

TEST_F (FolderListingTest, ComparesTheExtensionAsTheFileSystemDoes)
{
    touch (root / "UPPER.SYX");
    const FolderListing listing (folder, ".syx");
    // Whether "UPPER.SYX" matches ".syx" follows the file system's case rule.
    EXPECT_EQ (listing.files.size(), juce::File::areFileNamesCaseSensitive() ? 0 : 1);
}

TEST_F (FolderListingTest, AFolderThatCannotBeListedGivesNothing)
{
    // A missing folder, a plain file and a default File all give no files and a count of zero.
    const FolderListing missing (folder.getChildFile ("missing"), ".syx");
    EXPECT_TRUE (missing.files.isEmpty());
    EXPECT_EQ (missing.namesNotText, 0);

    touch (root / "file.syx");
    const FolderListing notAFolder (folder.getChildFile ("file.syx"), ".syx");
    EXPECT_TRUE (notAFolder.files.isEmpty());
    EXPECT_TRUE (FolderListing (juce::File(), ".syx").files.isEmpty());
}
