// The MIDI log shared by several processes: each line is one append to the file opened for appending, so lines of
// processes writing at the same moment land whole, one after another.

#include "device/MidiLog.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <vector>

namespace
{
TEST (MidiLogProcesses, LinesOfProcessesAppendingAtOnceStayWhole)
{
    constexpr int lines = 300;
    constexpr int filler = 2000;  // longer than a stream's usual buffer; all of it stays below the 4 MB cut
    const std::vector<juce::String> tags { "a01", "b02", "c03" };
    const juce::String ownTag ("d04");

    const auto file = MidiLog::defaultFile();
    file.deleteFile();
    file.getParentDirectory().createDirectory();

    std::vector<std::unique_ptr<juce::ChildProcess>> writers;
    for (const auto& tag : tags)
    {
        auto writer = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (writer->start (juce::StringArray { PIOMEGA_LOG_APPENDER, file.getFullPathName(), tag,
                                                        juce::String (lines), juce::String (filler) },
                                    0));
        writers.push_back (std::move (writer));
    }
    const auto ownFiller = juce::String::repeatedString ("x", filler);
    for (int i = 0; i < lines; ++i)
        MidiLog::append (file, ownTag, "line " + juce::String (i) + " " + ownFiller, true);
    for (auto& writer : writers)
    {
        ASSERT_TRUE (writer->waitForProcessToFinish (60000));
        EXPECT_EQ (writer->getExitCode(), 0u);
    }

    // Every line whole, and every writer's lines all there, in its own order.
    const std::regex whole (R"(\[\d{1,2}:\d\d:\d\d\] \[([a-d]0[1-4])\] line (\d+) (x+))");
    std::map<std::string, int> next;
    juce::MemoryBlock raw;
    ASSERT_TRUE (file.loadFileAsData (raw));
    const auto text = raw.toString();
    ASSERT_TRUE (text.endsWith ("\r\n"));
    auto pieces = juce::StringArray::fromTokens (text, "\n", "");
    pieces.removeEmptyStrings (false);
    ASSERT_EQ (pieces.size(), lines * (int) (tags.size() + 1));
    for (const auto& piece : pieces)
    {
        ASSERT_TRUE (piece.endsWithChar ('\r')) << piece.substring (0, 60);
        const auto line = piece.dropLastCharacters (1).toStdString();
        std::smatch match;
        ASSERT_TRUE (std::regex_match (line, match, whole)) << line.substr (0, 60);
        EXPECT_EQ (match[3].length(), filler);
        auto& expected = next[match[1].str()];
        EXPECT_EQ (std::stoi (match[2].str()), expected) << match[1].str();
        ++expected;
    }
    for (const auto& tag : tags)
        EXPECT_EQ (next[tag.toStdString()], lines) << tag;
    EXPECT_EQ (next[ownTag.toStdString()], lines);
}
} // namespace
