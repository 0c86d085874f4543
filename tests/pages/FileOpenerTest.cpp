// Showing files to the user: the opener is looked up on the search path, gets the folder or the file as one
// argument of its own (no shell ever sees the name), and a missing opener is said, not hidden.
#include "pages/FileOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// Fixture that gives each test its own scratch folder and puts the process's PATH back afterwards,
// so tests that narrow PATH to one folder do not change it for later tests.
class FileOpenerTest : public ::testing::Test
{
protected:
    // The temporary file only supplies a unique name, which createDirectory turns into a folder.
    // PATH is saved only when it is set; if it was unset, savedPath stays empty and the destructor
    // sets PATH to an empty string rather than leaving it unset.
    FileOpenerTest()
    {
        folder.createDirectory();
        if (const char* path = std::getenv ("PATH"))
            savedPath = path;
    }

    ~FileOpenerTest() override
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // A stand-in opener that writes its argument count and arguments, one a line, to a file.
    juce::File makeRecordingOpener (const juce::File& in)
    {
        in.createDirectory();
        const auto script = in.getChildFile (FileOpener::linuxOpener);
        // The script writes to record.part and then moves that into place, so recorded() never
        // sees a half-written record. The argument count comes first, then each argument on its
        // own line: one argument "/a b" gives the lines "1" and "/a b".
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName()
                                + ".part\"\n/bin/mv \"" + record.getFullPathName() + ".part\" \""
                                + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        return script;
    }

    // What the stand-in recorded, once it has run (it ends within moments of being started).
    juce::StringArray recorded() const
    {
        // The opener runs as a separate process, so this polls up to 500 times at 10 ms each,
        // about 5 seconds. If no record appears, it returns an empty array and the comparing test
        // fails instead of hanging.
        for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        // Drops blank lines, so a trailing newline in the record adds no entry.
        lines.removeEmptyStrings();
        return lines;
    }

    // Declared before folder and record, which are built from its file; members are initialised in
    // declaration order, so this order is required.
    juce::TemporaryFile temp;
    juce::File folder { temp.getFile() };
    juce::File record { folder.getChildFile ("record.txt") };
    juce::String savedPath;
};

TEST_F (FileOpenerTest, FindsTheFirstExecutableOnTheSearchPath)
{
    // The "plain" folder holds a file with the opener's name but no execute permission. The search
    // path also has a relative entry and an empty entry (the "::"). The lookup is expected to pass
    // over all of these and return the script in bin, the last entry.
    const auto plain = folder.getChildFile ("plain");
    plain.createDirectory();
    plain.getChildFile (FileOpener::linuxOpener).replaceWithText ("not executable");
    const auto opener = makeRecordingOpener (folder.getChildFile ("bin"));

    const auto searchPath = "relative/bin::" + plain.getFullPathName() + ":" + opener.getParentDirectory().getFullPathName();
    EXPECT_EQ (FileOpener::findProgram (FileOpener::linuxOpener, searchPath), opener);
    // A path whose only candidate is not executable, and an empty path, both yield a default File,
    // which is how a missing program is reported.
    EXPECT_EQ (FileOpener::findProgram (FileOpener::linuxOpener, plain.getFullPathName()), juce::File());
    EXPECT_EQ (FileOpener::findProgram (FileOpener::linuxOpener, ""), juce::File());
}

// searchPathFrom takes the raw PATH value. Null means unset and gives the fixed default, while an
// empty string stays empty. Text that is not valid UTF-8, such as an overlong encoding, a Latin-1
// byte or an encoded surrogate, is rejected as a whole and replaced by the default, even when
// other entries such as /usr/bin are readable.
TEST (FileOpenerSearchPath, IsThePathVariableWhenItIsText)
{
    const juce::String usual ("/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ (FileOpener::searchPathFrom (nullptr), usual);
    EXPECT_EQ (FileOpener::searchPathFrom (""), "");
    EXPECT_EQ (FileOpener::searchPathFrom ("/opt/bin:/usr/bin"), "/opt/bin:/usr/bin");
    EXPECT_EQ (FileOpener::searchPathFrom ("/opt/gr\xC3\xBCn/bin"), juce::String::fromUTF8 ("/opt/gr\xC3\xBCn/bin"));
    EXPECT_EQ (FileOpener::searchPathFrom ("/opt/\xC0\xAF/bin:/usr/bin"), usual);  // an overlong "/"
    EXPECT_EQ (FileOpener::searchPathFrom ("/opt/gr\xFCn/bin:/usr/bin"), usual);    // Latin-1
    EXPECT_EQ (FileOpener::searchPathFrom ("/opt/\xED\xA0\x80/bin:/usr/bin"), usual); // a surrogate
}

// argumentsFor returns the whole argument list with the program first. Reveal passes the file's
// parent folder and open passes the file itself, each as a single element.
TEST_F (FileOpenerTest, RevealGivesTheFolderAndOpenGivesTheFile)
{
    const juce::File program ("/usr/bin/xdg-open");
    const juce::File file ("/home/u/Documents/minilogue-xd-editor/midi-log.txt");
    EXPECT_EQ (FileOpener::argumentsFor (FileOpener::Action::reveal, file, program),
               juce::StringArray ({ "/usr/bin/xdg-open", "/home/u/Documents/minilogue-xd-editor" }));
    EXPECT_EQ (FileOpener::argumentsFor (FileOpener::Action::open, file, program),
               juce::StringArray ({ "/usr/bin/xdg-open", "/home/u/Documents/minilogue-xd-editor/midi-log.txt" }));
}

#if JUCE_LINUX
// With PATH narrowed to the folder holding the recording script, open must find it there. The name
// has spaces, quotes, a semicolon and a command substitution. A recorded count of 1, with the full
// name as the only argument, shows the name arrived whole. The absent marker files, checked in the
// scratch folder and in the working directory, show nothing interpreted it.
TEST_F (FileOpenerTest, NameReachesTheOpenerAsOneArgumentThatNoShellReads)
{
    const auto bin = folder.getChildFile ("bin");
    makeRecordingOpener (bin);
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    // Quotes, a command separator and a substitution: any shell would split or run them.
    const auto strange = folder.getChildFile ("a b; touch pwned $(touch pwned2) 'q'.txt");
    strange.replaceWithText ("x");
    FileOpener opener;
    ASSERT_EQ (opener.open (strange), FileOpener::Outcome::started);

    EXPECT_EQ (recorded(), juce::StringArray (juce::String ("1"), strange.getFullPathName()));
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (folder.getChildFile ("pwned2").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

// PATH names a folder that is never created, so no opener can be found and reveal returns
// noOpener. problemText then names the missing program and ends with the file's full path.
TEST_F (FileOpenerTest, NoOpenerInstalledIsReportedWithThePath)
{
    ::setenv ("PATH", folder.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    FileOpener opener;
    const juce::File file ("/tmp/some/midi-log.txt");
    const auto outcome = opener.reveal (file);
    ASSERT_EQ (outcome, FileOpener::Outcome::noOpener);
    const auto text = FileOpener::problemText (outcome, file);
    EXPECT_TRUE (text.contains ("xdg-open was not found")) << text;
    EXPECT_TRUE (text.endsWith ("The file is /tmp/some/midi-log.txt.")) << text;
}
#endif

TEST_F (FileOpenerTest, StartedNeedsNoText)
{
    // The started outcome yields empty text; failed yields its own message.
    EXPECT_TRUE (FileOpener::problemText (FileOpener::Outcome::started, juce::File ("/x")).isEmpty());
    EXPECT_TRUE (FileOpener::problemText (FileOpener::Outcome::failed, juce::File ("/x")).contains ("could not be started"));
}
} // namespace
