// Whole-file replacement: the new content or the old file, and nothing left behind when the last step fails.
#include "core/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
class AtomicFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("atomic-writer-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Every name in the folder, hidden ones included.
    juce::StringArray entries() const
    {
        juce::StringArray names;
        for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
            names.add (entry.path().filename().string());
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

TEST_F (AtomicFileWriterTest, ReplacesTheWholeContentAndLeavesNoTemporary)
{
    const auto target = folder.getChildFile ("a.syx");
    ASSERT_TRUE (target.replaceWithText ("an older and longer content"));
    const std::string data = "new";
    EXPECT_TRUE (AtomicFileWriter::replace (target, data.data(), data.size()));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (entries(), juce::StringArray { "a.syx" });
}

// A folder in the target's place makes the final rename fail without needing a read-only disk or root.
TEST_F (AtomicFileWriterTest, AFailingRenameReportsFailureAndLeavesNoTemporary)
{
    const auto target = folder.getChildFile ("a.syx");
    ASSERT_TRUE (target.getChildFile ("inside").createDirectory().wasOk());
    const std::string data = "new content";
    EXPECT_FALSE (AtomicFileWriter::replace (target, data.data(), data.size()));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_TRUE (target.getChildFile ("inside").isDirectory());
    EXPECT_EQ (entries(), juce::StringArray { "a.syx" });
}
