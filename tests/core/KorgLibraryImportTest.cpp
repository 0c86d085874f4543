// Korg library archives built here: program entries by name, size and order, and files that are no archive at all.
#include "core/KorgLibraryImport.h"
#include "support/LibraryContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One member of a test archive. writeArchive adds members in vector order and never merges names,
// so two members with one name both end up in the archive, the later one behind the earlier.
struct Entry
{
    juce::String name;
    std::vector<uint8_t> bytes;
    int compression = 9; // 0 stores the entry
};

// Takes the program record LibraryContent builds for the seed and pads it with 0x11 or cuts it to
// size. With the default size it stays one whole record, so programBytes (20, 1023) is one byte
// short and programBytes (21, 1025) one byte long. Assertions compare a slot with a fresh call for
// the same seed, which relies on the seed alone deciding the bytes.
std::vector<uint8_t> programBytes (int seed, size_t size = PatchData::programSize)
{
    auto bytes = LibraryContent::program ("Prog " + std::to_string (seed), seed).bytes;
    bytes.resize (size, 0x11);
    return bytes;
}

juce::File writeArchive (const juce::String& fileName, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.bytes.data(), entry.bytes.size(), true),
                          entry.compression, entry.name, juce::Time());
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (fileName);
    // A FileOutputStream opened on an existing file writes after its end, so without this delete
    // an archive left by an earlier run would stay in front and the new one would be appended
    // behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // No progress value is wanted; out is flushed and closed when the function returns, before the
    // caller reads the file.
    builder.writeToStream (out, nullptr);
    return file;
}

class KorgLibraryImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A library the import must replace, or leave alone when it fails.
        library.setPatch (3, LibraryContent::program ("Kept", 3), true, false);
        // Slot 3 is filled, marked on the synth and given a setup, so a successful import shows it
        // emptied and a failed one shows it untouched.
        library.lfoSnapshots[3] = LibraryContent::snapshot (5);
        library.hasLfo[3] = true;
        // A successful import moves this path into formerFolder; the failure tests check it is
        // still here.
        library.libraryFolder = "/somewhere/lib";
    }

    // Counts the filled flags over every slot, so a stray slot anywhere in the library changes the
    // result.
    int filledCount() const
    {
        int n = 0;
        for (bool f : library.filled)
            n += f ? 1 : 0;
        return n;
    }

    PatchLibrary library;
};

TEST_F (KorgLibraryImportTest, SingleProgramFileEmptiesTheLibraryAndFillsItsSlot)
{
    // The number after "_" in the member name picks slot 17.
    const auto file = writeArchive ("one.mnlgxdprog", { { "Prog_017.prog_bin", programBytes (17) } });
    const auto outcome = KorgLibraryImport::importKorgLibrary (library, file);
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ (outcome.count, 1);
    EXPECT_EQ (filledCount(), 1);
    EXPECT_TRUE (library.filled[17]);
    // An imported program starts neither on the synth nor with an LFO setup.
    EXPECT_FALSE (library.onSynth[17]);
    EXPECT_FALSE (library.hasLfo[17]);
    EXPECT_EQ (library.slots[17].bytes, programBytes (17));
    EXPECT_FALSE (library.filled[3]);
    EXPECT_FALSE (library.hasLfo[3]);
    EXPECT_TRUE (library.libraryFolder.isEmpty()); // the next save asks where to go
    EXPECT_EQ (library.formerFolder, "/somewhere/lib");
}

TEST_F (KorgLibraryImportTest, EntriesGoToTheirSlotsOrAreSkipped)
{
    const auto file = writeArchive (
        "mixed.mnlgxdlib",
        { { "Lib/P_001.PROG_BIN", programBytes (1), 0 },       // stored, upper case
          { "Lib\\sub\\x_002.prog_bin", programBytes (2) },    // backslash folders
          { "p_500.prog_bin", programBytes (50) },             // past the last slot
          { "p_-1.prog_bin", programBytes (51) },              // negative
          { "p_99999999999999999999.prog_bin", programBytes (52) }, // would wrap
          { "p_ 7.prog_bin", programBytes (7) },               // leading blank
          { "p_+5.prog_bin", programBytes (5) },               // sign
          { "p_12abc.prog_bin", programBytes (12) },           // stops at the first non-digit
          { "p_20.prog_bin", programBytes (20, 1023) },        // short
          { "p_21.prog_bin", programBytes (21, 1025) },        // long
          { "p_30.prog_bin", programBytes (30) },              // given twice: the later wins
          { "p_30.prog_bin", programBytes (31) },
          { "p.prog_bin", programBytes (0) },                  // no "_": slot 0
          { "FileInformation.xml", { '<', 'x', '/', '>' } },
          { "p_40.prog_info", programBytes (40) } });
    const auto outcome = KorgLibraryImport::importKorgLibrary (library, file);
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // Eight members are taken: slots 1, 2, 7, 5, 12 and 0 once each and slot 30 twice. The count
    // tallies members stored, not slots, so it is one more than the seven filled slots. Upper-case
    // extensions and folders of either slash are accepted; members of 1023 or 1025 bytes, numbers
    // out of range or too long, and other extensions are skipped.
    EXPECT_EQ (outcome.count, 8);
    // Slot 30 holds seed 31: of two members for one slot, the later wins.
    for (const auto& [slot, seed] : std::vector<std::pair<int, int>> { { 1, 1 }, { 2, 2 }, { 7, 7 }, { 5, 5 },
                                                                     { 12, 12 }, { 30, 31 }, { 0, 0 } })
    {
        EXPECT_TRUE (library.filled[(size_t) slot]) << slot;
        EXPECT_EQ (library.slots[(size_t) slot].bytes, programBytes (seed)) << slot;
    }
    EXPECT_EQ (filledCount(), 7);
}

// Only the last path part counts, with "/" and "\" both taken as separators, so the "_" in "a_b"
// or "a_9" is not used. The number after the first "_" is read like atoi: "p_1_2" gives 1, "p_abc"
// and a name without "_" give 0, and a blank or a sign in front is accepted. Anything outside 0 to
// 499 gives -1, including 4294967297, which would come out as 1 if it were cut to 32 bits.
TEST_F (KorgLibraryImportTest, SlotNumbersAreReadWithARangeCheck)
{
    const std::vector<std::pair<juce::String, int>> cases { { "p_000.prog_bin", 0 },   { "p_499.prog_bin", 499 },
                                                            { "p_500.prog_bin", -1 },  { "p_-1.prog_bin", -1 },
                                                            { "p_-0.prog_bin", 0 },    { "p_ 7.prog_bin", 7 },
                                                            { "p_+5.prog_bin", 5 },    { "p_12abc.prog_bin", 12 },
                                                            { "p_abc.prog_bin", 0 },   { "p.prog_bin", 0 },
                                                            { "a_b/p_4.prog_bin", 4 }, { "a_9\\p_3.prog_bin", 3 },
                                                            { "p_1_2.prog_bin", 1 },   { "p_4294967297.prog_bin", -1 } };
    for (const auto& [name, slot] : cases)
        EXPECT_EQ (KorgLibraryImport::slotOfEntry (name), slot) << name;
}

TEST_F (KorgLibraryImportTest, FailuresNameTheFileAndKeepTheLibrary)
{
    // Plain text has no zip structure; it gets the same message as the oversized file in the next
    // test.
    const auto text = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("notes.mnlgxdlib");
    text.replaceWithText ("just some text\n");
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a-folder");
    folder.createDirectory();
    // Neither member qualifies: the text has another extension and the program is 1000 bytes, not
    // a whole record.
    const auto noPrograms = writeArchive ("empty.mnlgxdlib", { { "readme.txt", { 'h', 'i' } },
                                                               { "p_1.prog_bin", programBytes (1, 1000) } });
    std::vector<uint8_t> zeros (8 * 1024 * 1024, 0);
    // Eight MiB of zeros compress into a small archive, but the member is still nowhere near a
    // program's size, so it ends as no programs found.
    const auto bomb = writeArchive ("bomb.mnlgxdlib", { { "p_1.prog_bin", zeros } });

    const std::vector<std::pair<juce::File, juce::String>> cases {
        { text, "That does not look like a Korg library file - nothing readable inside notes.mnlgxdlib" },
        { folder, "Not a file: " + folder.getFullPathName() },
        { folder.getChildFile ("missing.mnlgxdlib"),
          "Not a file: " + folder.getChildFile ("missing.mnlgxdlib").getFullPathName() },
        { noPrograms, "No programs found inside empty.mnlgxdlib" },
        { bomb, "No programs found inside bomb.mnlgxdlib" },
    };
    // Every case runs against the same fixture library; since each failure leaves it alone, slot
    // 3, its setup and the folder from SetUp must still hold at every step.
    for (const auto& [file, message] : cases)
    {
        const auto outcome = KorgLibraryImport::importKorgLibrary (library, file);
        EXPECT_EQ (outcome.result.getErrorMessage(), message);
        EXPECT_EQ (outcome.count, 0);
        EXPECT_TRUE (library.filled[3]) << message;
        EXPECT_TRUE (library.hasLfo[3]) << message;
        EXPECT_EQ (library.libraryFolder, "/somewhere/lib") << message;
    }
}

TEST_F (KorgLibraryImportTest, AFileOverTheLimitIsRefusedUnread)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("huge.mnlgxdlib");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        // Seeking to maxFileBytes and writing one byte makes the file maxFileBytes + 1 bytes long,
        // one past the limit, without writing the bytes in between.
        out.setPosition (KorgLibraryImport::maxFileBytes);
        out.writeByte (0);
    }
    const auto outcome = KorgLibraryImport::importKorgLibrary (library, file);
    // Refused by size, the file gets the same message as one that is not an archive at all.
    EXPECT_EQ (outcome.result.getErrorMessage(),
               "That does not look like a Korg library file - nothing readable inside huge.mnlgxdlib");
    EXPECT_TRUE (library.filled[3]);
    file.deleteFile();
}
} // namespace
