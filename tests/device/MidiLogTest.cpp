// The MIDI log: line format, CR LF, the byte dump and its 48-byte cut, the 4 MB replacement, logging off.

#include "device/MidiIOManager.h"
#include "device/MidiLog.h"
#include "support/CaseNameFromWhat.h"
#include "support/FakeMidiPorts.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>

namespace
{
using Bytes = std::vector<uint8_t>;

class MidiLogFile : public ::testing::Test
{
protected:
    // Each test removes the whole log folder, so it starts with no file and no directory. The
    // manager gets fake ports and no clock argument.
    MidiLogFile()
    {
        MidiLog::defaultFile().getParentDirectory().deleteRecursively();
        midi = std::make_unique<MidiIOManager> (std::make_unique<FakeMidiPorts>());
    }

    juce::File file() const { return midi->getLogFile(); }

    std::unique_ptr<MidiIOManager> midi;
};

TEST_F (MidiLogFile, LivesInTheEditorsFolderInDocuments)
{
    // The log sits at minilogue-xd-editor/midi-log.txt below the user's Documents folder.
    EXPECT_EQ (file(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("minilogue-xd-editor/midi-log.txt"));
}

TEST_F (MidiLogFile, InstanceTagIsThreeLowerCaseHexDigits)
{
    EXPECT_TRUE (std::regex_match (midi->sessionId.toStdString(), std::regex ("[0-9a-f]{3}")));
}

TEST_F (MidiLogFile, LineHasTimeTagTextAndCrLf)
{
    midi->logLine ("HOSTPARAM SEEDED n=3");
    const auto raw = file().loadFileAsString().toStdString();
    // The whole file must be this one line: an hour of 0 to 23 without a leading zero, two-digit
    // minutes and seconds, the three-hex-digit tag, the text, and CR LF.
    EXPECT_TRUE (std::regex_match (raw, std::regex (R"(\[([0-9]|1[0-9]|2[0-3]):[0-5]\d:[0-5]\d\] \[[0-9a-f]{3}\] HOSTPARAM SEEDED n=3\r\n)")))
        << raw;
}

TEST_F (MidiLogFile, EmbeddedLineFeedsBecomeCrLfContinuationLines)
{
    // Only the first line gets the time and tag. "A\nB\nC" is written as "] A\r\nB\r\nC\r\n", with
    // no "[" after the first line and no bare line feed left.
    midi->logLine ("A\nB\nC");
    const auto raw = file().loadFileAsString();
    EXPECT_TRUE (raw.endsWith ("] A\r\nB\r\nC\r\n"));
    EXPECT_EQ (raw.indexOf ("["), 0);
    EXPECT_EQ (raw.fromFirstOccurrenceOf ("] A", false, false).indexOf ("["), -1);
    EXPECT_FALSE (raw.replace ("\r\n", "").containsChar ('\n'));
}

struct LineEndCase
{
    const char* what;
    const char* text;
    const char* written;  // what follows "] " in the file
};

// Gives gtest the case's what field when it prints a failing parameter.
void PrintTo (const LineEndCase& c, std::ostream* os) { *os << c.what; }

class MidiLogLineEnds : public MidiLogFile, public ::testing::WithParamInterface<LineEndCase>
{
};

TEST_P (MidiLogLineEnds, EveryLineEndsWithOneCrLf)
{
    midi->logLine (GetParam().text);
    const auto raw = file().loadFileAsString();
    // Skipping past "] " twice leaves the text after the time and the tag.
    EXPECT_EQ (raw.fromFirstOccurrenceOf ("] ", false, false).fromFirstOccurrenceOf ("] ", false, false),
               juce::String (GetParam().written));
}

// Each LF and each CR LF becomes one CR LF, and one more CR LF ends the line, so a text already
// ending in CR LF gets an empty continuation line. A CR that is not followed by LF is kept as it
// is.
const LineEndCase lineEndCases[] = {
    { "LineFeedsBecomeCrLf", "A\nB", "A\r\nB\r\n" },
    { "CrLfStaysOneLineEnd", "A\r\nB", "A\r\nB\r\n" },
    { "MixedEndsAllBecomeCrLf", "A\r\nB\nC\r\n", "A\r\nB\r\nC\r\n\r\n" },
    { "LoneCarriageReturnIsKept", "A\rB", "A\rB\r\n" },
    { "CrBeforeCrLfKeepsTheFirst", "A\r\r\nB", "A\r\r\nB\r\n" },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiLogLineEnds, ::testing::ValuesIn (lineEndCases), CaseNameFromWhat());

TEST_F (MidiLogFile, LoggingOffCreatesNoFileOrFolder)
{
    // logLine, logBytes and a send each leave the folder absent while logging is off.
    midi->loggingEnabled = false;
    midi->logLine ("x");
    midi->logBytes ("RX SYSEX", Bytes { 1, 2 }.data(), 2);
    midi->sendCC (1, 1);
    EXPECT_FALSE (file().getParentDirectory().exists());
}

TEST (MidiLogTime, HoursWithoutLeadingZeroMinutesAndSecondsWithTwoDigits)
{
    // Hours have no leading zero, so midnight prints as "0:00:00".
    EXPECT_EQ (MidiLog::timeOfDay (juce::Time (2024, 0, 1, 9, 5, 3)), "9:05:03");
    EXPECT_EQ (MidiLog::timeOfDay (juce::Time (2024, 0, 1, 17, 41, 22)), "17:41:22");
    EXPECT_EQ (MidiLog::timeOfDay (juce::Time (2024, 0, 1, 0, 0, 0)), "0:00:00");
}

struct DumpCase
{
    const char* name;
    int size;
    bool full;
    juce::String start;
    juce::String end;
};

void PrintTo (const DumpCase& c, std::ostream* os) { *os << c.name; }

class MidiLogDump : public MidiLogFile, public ::testing::WithParamInterface<DumpCase>
{
};

TEST_P (MidiLogDump, ShowsTheFramedMessage)
{
    // Bodies are filled with 0x11, except the 3-byte case, which uses distinct bytes so the hex
    // digits are checked. The count in the header is the framed length, the body plus F0 and F7.
    Bytes body ((size_t) GetParam().size, 0x11);
    if (GetParam().size == 3)
        body = { 0x42, 0x30, 0x00 };
    midi->logFullSysEx = GetParam().full;
    midi->logBytes ("RX SYSEX", body.data(), (int) body.size());
    const auto texts = MidiLogLines::textsOf (midi->sessionId);
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_TRUE (texts[0].startsWith (GetParam().start)) << texts[0];
    EXPECT_TRUE (texts[0].endsWith (GetParam().end)) << texts[0];

    // Each shown byte takes three characters, a space and two hex digits. So the text between "):
    // F0" and the closing " F7" or " ..." divided by 3 gives the number of body bytes shown; for
    // the empty body this is 0.
    const int shown = texts[0].fromFirstOccurrenceOf ("): F0", false, false).upToFirstOccurrenceOf (" F7", false, false)
                          .upToFirstOccurrenceOf (" ...", false, false).length() / 3;
    constexpr int shortDumpBytes = 48;
    // Without full logging, at most 48 body bytes are shown. A 1171-byte body shows 48 and ends
    // with "... (+1123 more)".
    EXPECT_EQ (shown, GetParam().full || GetParam().size <= shortDumpBytes ? GetParam().size : shortDumpBytes);
}

const DumpCase dumpCases[] = {
    { "ThreeBytes", 3, false, "RX SYSEX (5 bytes): F0 42 30 00 F7", " F7" },
    { "Empty", 0, false, "RX SYSEX (2 bytes): F0 F7", "F0 F7" },
    { "FortyEightShownWhole", 48, false, "RX SYSEX (50 bytes): F0 11", " 11 F7" },
    { "FortyNineCutAfterFortyEight", 49, false, "RX SYSEX (51 bytes): F0 11", " 11 ... (+1 more)" },
    { "ProgramDumpCut", 1171, false, "RX SYSEX (1173 bytes): F0 11", " 11 ... (+1123 more)" },
    { "ProgramDumpWholeWithFullLogging", 1171, true, "RX SYSEX (1173 bytes): F0 11", " 11 F7" },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiLogDump, ::testing::ValuesIn (dumpCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct SizeCase
{
    const char* name;
    juce::int64 size;
    bool cut;
};

void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.name; }

class MidiLogSize : public MidiLogFile, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P (MidiLogSize, FileAboveFourMegabytesIsReplacedByTheTruncationLine)
{
    file().getParentDirectory().createDirectory();
    {
        // FileOutputStream writes at the end of an existing file, so the position is reset and the
        // file truncated to leave exactly size bytes. A file at the limit then only grows with the
        // next line; one byte more is replaced by the truncation line followed by that line.
        juce::FileOutputStream out (file());
        out.setPosition (0);
        out.truncate();
        const juce::MemoryBlock filler ((size_t) GetParam().size, true);
        out.write (filler.getData(), filler.getSize());
    }
    midi->logLine ("next");
    if (GetParam().cut)
    {
        const auto raw = file().loadFileAsString();
        EXPECT_TRUE (raw.startsWith ("=== log truncated (exceeded 4MB) ===\r\n["));
        EXPECT_TRUE (raw.endsWith ("] next\r\n"));
        juce::StringArray lines;
        lines.addLines (raw);
        lines.removeEmptyStrings();
        EXPECT_EQ (lines.size(), 2);
    }
    else
    {
        EXPECT_GT (file().getSize(), GetParam().size);
    }
}

// The limit as the log's readers know it, not the code's constant: 4,194,304 bytes.
const SizeCase sizeCases[] = {
    { "ExactlyFourMegabytesIsKept", 4194304, false },
    { "OneByteMoreIsCut", 4194305, true },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiLogSize, ::testing::ValuesIn (sizeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiLogFile, FileGrownPastFourMegabytesByAnotherWriterIsCutAtOurNextLine)
{
    // The first line starts the file. The outside append of maxBytes zero bytes pushes it over the
    // limit, and the size check before our next line replaces the file, leaving it small.
    midi->logLine ("first");
    {
        juce::FileOutputStream out (file()); // another process appending between two of our lines
        const juce::MemoryBlock filler ((size_t) MidiLog::maxBytes, true);
        out.write (filler.getData(), filler.getSize());
    }
    midi->logLine ("next");
    const auto raw = file().loadFileAsString();
    EXPECT_TRUE (raw.startsWith ("=== log truncated (exceeded 4MB) ===\r\n[")) << raw.substring (0, 80);
    EXPECT_TRUE (raw.endsWith ("] next\r\n"));
    EXPECT_LT (file().getSize(), MidiLog::maxBytes);
}

TEST_F (MidiLogFile, LineAfterAnotherWriterReplacedTheFileLandsInTheNewFile)
{
    // Each line is appended to the file at its path, so a file replaced by another writer takes
    // the next line after its content, and "first" is gone.
    midi->logLine ("first");
    ASSERT_TRUE (file().replaceWithText ("[1:00:00] [abc] other\r\n"));
    midi->logLine ("second");
    const auto entries = MidiLogLines::read();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "other");
    EXPECT_EQ (entries[1].text, "second");
}

TEST_F (MidiLogFile, FolderRemovedBetweenLinesIsMadeAgainAndTheLineKept)
{
    // Deleting the folder drops the earlier line; the next line creates the folder and the file
    // again.
    midi->logLine ("first");
    ASSERT_TRUE (file().getParentDirectory().deleteRecursively());
    midi->logLine ("second");
    const auto entries = MidiLogLines::read();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].text, "second");
}

TEST_F (MidiLogFile, LoggingOffSkipsTheSizeCheck)
{
    file().getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out (file());
        const juce::MemoryBlock filler ((size_t) MidiLog::maxBytes + 1, true);
        out.write (filler.getData(), filler.getSize());
    }
    // With logging off, the oversized file keeps its exact size: it is neither truncated nor given
    // a line.
    midi->loggingEnabled = false;
    midi->logLine ("x");
    EXPECT_EQ (file().getSize(), MidiLog::maxBytes + 1);
}

TEST_F (MidiLogFile, ResetLeavesOnlyItsLineAndLaterLinesFollowIt)
{
    midi->logLine ("before");
    // reset leaves only its own line and CR LF. Later lines append after it, and exactly one file
    // remains in the folder.
    ASSERT_TRUE (MidiLog::reset (file(), "=== header ==="));
    EXPECT_EQ (file().loadFileAsString(), "=== header ===\r\n");
    midi->logLine ("after");
    EXPECT_TRUE (file().loadFileAsString().startsWith ("=== header ===\r\n["));
    EXPECT_EQ (file().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left
}

TEST_F (MidiLogFile, ResetMakesAMissingFolderAndSaysWhenItCannotWrite)
{
    ASSERT_FALSE (file().getParentDirectory().exists());
    // reset creates the missing folder. When a plain file occupies the folder's path, nothing can
    // be written and reset returns false; that file is removed afterwards.
    EXPECT_TRUE (MidiLog::reset (file(), "x"));
    EXPECT_EQ (file().loadFileAsString(), "x\r\n");

    // A file where the folder should be: nothing can be written.
    ASSERT_TRUE (file().getParentDirectory().deleteRecursively());
    ASSERT_TRUE (file().getParentDirectory().replaceWithText ("in the way"));
    EXPECT_FALSE (MidiLog::reset (file(), "x"));
    file().getParentDirectory().deleteFile();
}

TEST_F (MidiLogFile, UntaggedLinesOfTheEngineShareTheFile)
{
    // The engine's lines: no tag, with the size check (as the engine appends them).
    MidiLog::append (file(), {}, "LFO ENGINE: host transport running", true);
    midi->logLine ("tagged");
    const auto entries = MidiLogLines::read();
    ASSERT_EQ (entries.size(), 2u);
    // The untagged engine line reads back with an empty tag, beside this manager's tagged line.
    EXPECT_EQ (entries[0].tag, "");
    EXPECT_EQ (entries[0].text, "LFO ENGINE: host transport running");
    EXPECT_EQ (entries[1].tag, midi->sessionId.toStdString());
}

TEST_F (MidiLogFile, AppendsLandAfterWhatAnotherWriterAppended)
{
    // Our appends land after text another writer appended, so the three entries keep the order in
    // which they were written.
    midi->logLine ("first");
    // Another process appending between two of our lines.
    file().appendText ("[1:00:00] [abc] other\r\n");
    midi->logLine ("second");
    const auto entries = MidiLogLines::read();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].text, "first");
    EXPECT_EQ (entries[1].text, "other");
    EXPECT_EQ (entries[2].text, "second");
}
} // namespace
