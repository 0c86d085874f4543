// Text and byte files written whole: failure is reported and no temporary is left behind.
#include "device/TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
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
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("text-files-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    const auto target = folder.getChildFile ("user-slots.txt");
    ASSERT_TRUE (target.getChildFile ("inside").createDirectory().wasOk());

    EXPECT_FALSE (TextFiles::writeWithCrLf (target, "line\n"));
    EXPECT_TRUE (target.getChildFile ("inside").isDirectory());
    EXPECT_EQ (entriesIn (folder), 1);

    const auto written = folder.getChildFile ("report.txt");
    EXPECT_TRUE (TextFiles::writeWithCrLf (written, "a\nb\n"));
    EXPECT_EQ (written.loadFileAsString(), "a\r\nb\r\n");
    EXPECT_EQ (entriesIn (folder), 2);
    folder.deleteRecursively();
}
