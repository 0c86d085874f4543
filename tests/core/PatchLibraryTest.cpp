/*
 * Checks PatchLibrary, which holds 500 program slots, each with filled, onSynth and hasLfo flags
 * and an LFO snapshot, and moves them to and from disk. A whole or single-slot save writes one
 * framed program dump per slot, named from slot number, one-based label and cleaned program name,
 * merges the LFO sidecar so other libraries' lines survive, and logs to a debug file that is cut
 * once it grows past 4 MB. A load takes each file's slot from its leading number, and
 * importPatchSyx and exportPatchSyx move single programs. The PatchLibraryFiles fixture makes
 * fresh folders in the home directory and reads back what was written.
 */
#include "core/LfoSidecar.h"
#include "core/PatchLibrary.h"

#include "device/EditorFolder.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "support/CaseNameFromWhat.h"
#include "support/LibraryContent.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>

namespace
{
constexpr size_t syxFileBytes = 1181; // F0, 8 header bytes, 1024 program bytes packed into 1171, F7

using LibraryContent::program;
using LibraryContent::snapshot;

// Wraps a dump body in the SysEx start byte F0 and end byte F7; the dump builders give the body
// alone.
juce::MemoryBlock framed (const std::vector<uint8_t>& body)
{
    juce::MemoryBlock m;
    const uint8_t start = 0xF0, end = 0xF7;
    m.append (&start, 1);
    m.append (body.data(), body.size());
    m.append (&end, 1);
    return m;
}

// A whole program file as a save writes it; the export test shows the channel in byte 2 and the
// program number in byte 7.
juce::MemoryBlock programFile (int channel, int number, const std::vector<uint8_t>& bytes)
{
    return framed (MinilogueXD::buildProgramDump (channel, number, bytes));
}

class PatchLibraryFiles : public ::testing::Test
{
protected:
    juce::File newFolder (const juce::String& name = "library")
    {
        // getNonexistentChildFile adds a suffix when the name is taken, so each call yields a new,
        // empty folder.
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (name, "");
        f.createDirectory();
        return f;
    }

    static void write (const juce::File& file, const juce::MemoryBlock& data)
    {
        // An ASSERT inside a helper ends only the helper on failure; the calling test goes on with
        // the file missing.
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    static juce::StringArray namesIn (const juce::File& folder)
    {
        // Only files directly in the folder, sorted with case counting, so digits come before
        // letters and upper case before lower case.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static juce::StringArray linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        // addLines splits at CR LF, LF and CR, and removing empty strings drops blank lines, so
        // counts below are of lines with text: a sidecar with one slot line counts four, three
        // header lines and that one.
        lines.addLines (file.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // Fills slots 0, 1 and 2 and saves them; returns the folder.
    juce::File savedThreeSlots()
    {
        auto folder = newFolder();
        for (int slot = 0; slot < 3; ++slot)
            library.setPatch (slot, program ("P" + std::to_string (slot), (uint8_t) slot), false, false);
        EXPECT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
        return folder;
    }

    PatchLibrary library;
};
} // namespace

//==============================================================================
TEST (PatchLibrary, SlotLabelsAreThreeDigitsFromOne)
{
    // The label is the slot plus one, zero-padded to three digits and not cut beyond them, so 999
    // gives "1000".
    EXPECT_EQ (PatchLibrary::slotLabel (0), "001");
    EXPECT_EQ (PatchLibrary::slotLabel (41), "042");
    EXPECT_EQ (PatchLibrary::slotLabel (499), "500");
    EXPECT_EQ (PatchLibrary::slotLabel (999), "1000");
}

TEST (PatchLibrary, StartsWithEmptySlotsAndResetSnapshots)
{
    const PatchLibrary library;
    // An empty slot still holds an init program, and a reset snapshot has no target (-1) for lfo2
    // and the crossfader.
    EXPECT_EQ (library.slots[499].getName(), "Init Patch");
    EXPECT_FALSE (library.filled[0] || library.onSynth[0] || library.hasLfo[0]);
    EXPECT_EQ (library.lfoSnapshots[7].lfo2.target, -1);
    EXPECT_EQ (library.lfoSnapshots[7].xfadeTarget, -1);
    EXPECT_TRUE (library.libraryFolder.isEmpty());
}

TEST (PatchLibrary, SetPatchStoresExactlyOneProgramRecord)
{
    PatchLibrary library;
    // setPatch (slot, patch, onSynth, keepSnapshot): a 500-byte record is padded with zeros to
    // 1024, so byte 499 keeps 9 and byte 500 is 0.
    library.setPatch (3, PatchData (std::vector<uint8_t> (500, 9)), true, false);
    EXPECT_TRUE (library.filled[3] && library.onSynth[3]);
    ASSERT_EQ (library.slots[3].bytes.size(), 1024u);
    EXPECT_EQ (library.slots[3].bytes[499], 9);
    EXPECT_EQ (library.slots[3].bytes[500], 0);

    // A 2000-byte record is cut to 1024.
    library.setPatch (4, PatchData (std::vector<uint8_t> (2000, 1)), false, false);
    EXPECT_EQ (library.slots[4].bytes.size(), 1024u);

    // Slots -1 and 500 lie outside the library and are ignored, leaving two filled slots.
    library.setPatch (-1, PatchData(), false, false);
    library.setPatch (500, PatchData(), false, false);
    EXPECT_EQ (std::count (library.filled.begin(), library.filled.end(), true), 2);
}

TEST (PatchLibrary, SetPatchResetsTheSnapshotUnlessAskedToKeepIt)
{
    PatchLibrary library;
    library.lfoSnapshots[5] = snapshot (40);
    library.hasLfo[5] = true;
    library.setPatch (5, program ("A", 1), false, true);
    EXPECT_TRUE (library.hasLfo[5]);
    EXPECT_EQ (library.lfoSnapshots[5].lfo2.depth, 40);

    // Without keepSnapshot the setup is reset: no LFO flag, depth 0 and no target.
    library.setPatch (5, program ("B", 1), false, false);
    EXPECT_FALSE (library.hasLfo[5]);
    EXPECT_EQ (library.lfoSnapshots[5].lfo2.depth, 0);
    EXPECT_EQ (library.lfoSnapshots[5].lfo2.target, -1);
}

//==============================================================================
TEST_F (PatchLibraryFiles, SavesOneProgramDumpPerFilledSlot)
{
    const auto folder = newFolder();
    library.setPatch (0, program ("Lead 1", 1), true, false);
    library.setPatch (7, program ("", 2), false, false);

    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    EXPECT_EQ (library.libraryFolder, folder.getFullPathName());
    // A file name is the slot zero-padded, its one-based label and the program name, with
    // "Untitled" for an empty name; the debug log goes into the same folder.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "000_001_Lead 1.syx", "007_008_Untitled.syx", "patchlibrary-debug.txt" }));

    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("007_008_Untitled.syx").loadFileAsData (written));
    EXPECT_EQ (written.getSize(), syxFileBytes);
    // 1181 bytes: the dump framed with channel 0 and the slot as the program number.
    EXPECT_EQ (written, programFile (0, 7, library.slots[7].bytes));

    const auto log = linesOf (folder.getChildFile (PatchLibrary::debugLogName));
    ASSERT_EQ (log.size(), 2);
    // Each log line opens with a bracketed prefix; there is one SAVE line per filled slot in slot
    // order, giving the name as stored (empty for slot 7) and the file.
    EXPECT_TRUE (log[0].startsWith ("["));
    EXPECT_TRUE (log[0].endsWith ("] SAVE slot 0 name=\"Lead 1\" -> 000_001_Lead 1.syx")) << log[0];
    EXPECT_TRUE (log[1].endsWith ("] SAVE slot 7 name=\"\" -> 007_008_Untitled.syx")) << log[1];
}

TEST_F (PatchLibraryFiles, SavingARenamedProgramLeavesOneFileForItsSlot)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("070_071_X.syx"), programFile (0, 70, program ("X", 3).bytes));
    library.setPatch (7, program ("", 2), false, false);
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    library.slots[7].setName ("Pad");
    // The second save writes 007_008_Pad.syx and deletes 007_008_Untitled.syx, its own earlier
    // file for slot 7; the file for slot 70, which this library never held, stays.
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    EXPECT_FALSE (folder.getChildFile ("007_008_Untitled.syx").exists());
    EXPECT_TRUE (folder.getChildFile ("007_008_Pad.syx").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("070_071_X.syx").existsAsFile());
}

TEST_F (PatchLibraryFiles, AnUnchangedFileIsNotWrittenAgain)
{
    const auto folder = newFolder();
    library.setPatch (2, program ("Same", 2), false, false);
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    const auto file = folder.getChildFile ("002_003_Same.syx");
    const auto longAgo = juce::Time (2001, 0, 1, 0, 0);
    // A fixed old modification time marks whether the next save touches the file.
    ASSERT_TRUE (file.setLastModificationTime (longAgo));

    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    // The bytes are the same, so the file is not rewritten and keeps that time.
    EXPECT_EQ (file.getLastModificationTime(), longAgo);

    // Changing one byte of the record makes the next save write the file again.
    ++library.slots[2].bytes[500];
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    EXPECT_NE (file.getLastModificationTime(), longAgo);
    juce::MemoryBlock now;
    ASSERT_TRUE (file.loadFileAsData (now));
    EXPECT_EQ (now, programFile (0, 2, library.slots[2].bytes));
}

TEST_F (PatchLibraryFiles, FilesThisLibraryDidNotWriteStayWhenTheirSlotIsSaved)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("003_004_Theirs.syx"), programFile (0, 3, program ("Theirs", 1).bytes));
    library.setPatch (3, program ("Mine", 2), false, false);
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    library.slots[3].setName ("Other");
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    // After the first save slot 3 has both Theirs and Mine; the rename replaces only Mine, the
    // file this library wrote, with Other.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "003_004_Other.syx", "003_004_Theirs.syx", "patchlibrary-debug.txt" }));
}

namespace
{
struct SlotFileNameCase
{
    const char* what;
    std::string name;
    const char* fileName;
};

class PatchLibraryFileNames : public PatchLibraryFiles, public ::testing::WithParamInterface<SlotFileNameCase>
{
};
} // namespace

// "/", ":", "*" and "?" are removed, as are control bytes below a space and 0x7F; invalid UTF-8
// turns into U+FFFD, whose UTF-8 is EF BF BD; a name with nothing left becomes Untitled.
TEST_P (PatchLibraryFileNames, ComeFromTheCleanedProgramName)
{
    const auto folder = newFolder();
    library.setPatch (12, program ("", 1), false, false);
    // Straight into the name bytes: setName would pad and cut just the same.
    auto& bytes = library.slots[12].bytes;
    // The name field is the twelve bytes from offset 4; they are blanked first so the test name is
    // followed by spaces, which do not reach the file name.
    std::fill (bytes.begin() + 4, bytes.begin() + 16, ' ');
    std::copy (GetParam().name.begin(), GetParam().name.end(), bytes.begin() + 4);

    ASSERT_TRUE (library.writeSlotFile (12, folder).wasOk());
    EXPECT_TRUE (folder.getChildFile (juce::CharPointer_UTF8 (GetParam().fileName)).existsAsFile())
        << namesIn (folder).joinIntoString (" | ");
    // No character of any log line is below a space, so control bytes in a name are not written
    // raw into the log.
    for (const auto& line : linesOf (folder.getChildFile (PatchLibrary::debugLogName)))
        for (auto p = line.getCharPointer(); ! p.isEmpty();)
            EXPECT_GE (p.getAndAdvance(), (juce::juce_wchar) ' ') << "control character in the log";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Names, PatchLibraryFileNames, ::testing::Values (
    SlotFileNameCase { "plain", "Bass", "012_013_Bass.syx" },
    SlotFileNameCase { "characters_not_allowed_in_file_names", "a/b:c*?", "012_013_abc.syx" },
    SlotFileNameCase { "nothing_left_after_cleaning", "/:?*", "012_013_Untitled.syx" },
    SlotFileNameCase { "control_characters", "A\x01\x1b" "B\x7f", "012_013_AB.syx" },
    SlotFileNameCase { "only_control_characters", "\n\r\t", "012_013_Untitled.syx" },
    SlotFileNameCase { "invalid_utf8", "X\xff", "012_013_X\xef\xbf\xbd.syx" }),
    CaseNameFromWhat());
// clang-format on

TEST_F (PatchLibraryFiles, WriteSlotFileRefusesAnEmptySlotBeforeTouchingFiles)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("004_005_Keep.syx"), programFile (0, 4, program ("Keep", 1).bytes));
    EXPECT_EQ (library.writeSlotFile (4, folder).getErrorMessage(), "Slot is empty");
    EXPECT_EQ (library.writeSlotFile (-1, folder).getErrorMessage(), "Slot is empty");
    // The file for slot 4 is still there: an empty slot fails before anything in the folder
    // changes.
    EXPECT_TRUE (folder.getChildFile ("004_005_Keep.syx").existsAsFile());
}

TEST_F (PatchLibraryFiles, SidecarListsEverySlotWithASnapshotOrIsDeleted)
{
    const auto folder = newFolder();
    library.setPatch (0, program ("A", 1), false, false);
    library.lfoSnapshots[499] = snapshot (40); // a snapshot without a program is saved too
    library.hasLfo[499] = true;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    const auto text = sidecar.loadFileAsString();
    // The sidecar text ends with CR LF.
    EXPECT_TRUE (text.endsWith ("\r\n"));
    const auto lines = linesOf (sidecar);
    // Three header lines and one line for slot 499: slot 0 has a program but no setup, so hasLfo
    // alone decides which slots get a line.
    ASSERT_EQ (lines.size(), 4);
    EXPECT_EQ (lines[0], "XD-EDITOR-LFO 1");
    EXPECT_EQ (lines[3], juce::String (LfoSidecar::formatLine (499, snapshot (40))));

    library.hasLfo[499] = false;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    // With no setup left the file is deleted rather than written with its header alone.
    EXPECT_FALSE (sidecar.exists());
}

TEST_F (PatchLibraryFiles, SavingOneSlotMergesItsSidecarLine)
{
    const auto folder = newFolder();
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    // Lines made from snapshot (depth) differ by slot and depth.
    const auto line = [] (int slot, int depth) { return LfoSidecar::formatLine (slot, snapshot (depth)) + "\r\n"; };
    // Lines for slots this library does not hold stay where they are, so does a line it cannot read; slot 4's old
    // line is replaced in its place.
    ASSERT_TRUE (sidecar.replaceWithText (LfoSidecar::headerLines() + line (9, 9) + line (4, 1) + "garbage\r\n"
                                          + line (1, 11)));

    library.setPatch (4, program ("Four", 4), false, false);
    library.lfoSnapshots[4] = snapshot (44);
    library.hasLfo[4] = true;
    library.setPatch (9, program ("Nine", 9), false, false); // no snapshot

    ASSERT_TRUE (library.saveSlotToFolder (4, folder).result.wasOk());
    // Slot 4's line is replaced in its place with depth 44; the lines for 9 and 1, the garbage
    // line and their order stay.
    EXPECT_EQ (sidecar.loadFileAsString(),
               juce::String (LfoSidecar::headerLines() + line (9, 9) + line (4, 44) + "garbage\r\n" + line (1, 11)));
    EXPECT_TRUE (folder.getChildFile ("004_005_Four.syx").existsAsFile());

    // Slot 9 has a program but no setup, so saving it removes its old line while the rest keeps
    // its order.
    ASSERT_TRUE (library.saveSlotToFolder (9, folder).result.wasOk());
    EXPECT_EQ (sidecar.loadFileAsString(),
               juce::String (LfoSidecar::headerLines() + line (4, 44) + "garbage\r\n" + line (1, 11)));
}

TEST_F (PatchLibraryFiles, SavingTheLastSlotLineOfASidecarDeletesIt)
{
    const auto folder = newFolder();
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    ASSERT_TRUE (sidecar.replaceWithText (LfoSidecar::headerLines() + LfoSidecar::formatLine (2, snapshot (3)) + "\r\n"));
    library.setPatch (2, program ("Two", 2), false, false);
    ASSERT_TRUE (library.saveSlotToFolder (2, folder).result.wasOk());
    // Saving slot 2 without a setup drops the only slot line, and a sidecar left with its header
    // alone is deleted.
    EXPECT_FALSE (sidecar.exists());
    // An empty slot fails with the same message writeSlotFile gives.
    EXPECT_EQ (library.saveSlotToFolder (3, folder).result.getErrorMessage(), "Slot is empty");
}

// ---- another library's sidecar in a folder saved into ---------------------------------------------------------------

namespace
{
// A folder where another library keeps programs 5 and 9 with the setups snapshot(5) and snapshot(9).
struct SharedFolderCase
{
    const char* what;
    std::function<void (PatchLibrary&)> ours;   // our library before the whole save
    std::vector<std::pair<int, int>> expected;  // the sidecar's lines after it: slot, depth; none = no file
};

class PatchLibrarySharedSidecar : public PatchLibraryFiles, public ::testing::WithParamInterface<SharedFolderCase>
{
};

// Fills a slot with a program and a snapshot of depth 100 + slot, so our lines differ from theirs,
// whose depth equals the slot; withSetup sets only hasLfo.
void fillWithSetup (PatchLibrary& library, int slot, bool withSetup)
{
    library.setPatch (slot, program ("Ours " + std::to_string (slot), slot), false, false);
    library.lfoSnapshots[(size_t) slot] = snapshot (100 + slot);
    library.hasLfo[(size_t) slot] = withSetup;
}
} // namespace

// Lines for slots we do not write stay, and our setups join them in slot order; a slot whose
// program we write takes our line or, without a setup, loses its line. Slot 9 with a setup but no
// program of ours is not written, so their line for 9 stays instead of ours.
TEST_P (PatchLibrarySharedSidecar, KeepsTheOtherLibrarysLines)
{
    const auto folder = newFolder ("shared");
    write (folder.getChildFile ("005_006_Theirs.syx"), programFile (0, 5, program ("Theirs", 5).bytes));
    write (folder.getChildFile ("009_010_Nine.syx"), programFile (0, 9, program ("Nine", 9).bytes));
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    ASSERT_TRUE (sidecar.replaceWithText (LfoSidecar::headerLines() + LfoSidecar::formatLine (5, snapshot (5)) + "\r\n"
                                          + LfoSidecar::formatLine (9, snapshot (9)) + "\r\n"));

    // Builds our library, then the whole save merges into their sidecar.
    GetParam().ours (library);
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    if (GetParam().expected.empty())
    {
        // An empty expected list means the save must delete the sidecar.
        EXPECT_FALSE (sidecar.exists());
        return;
    }
    const auto lines = linesOf (sidecar);
    // The three header lines come first, then the expected slot lines in order.
    ASSERT_EQ (lines.size(), (int) GetParam().expected.size() + 3) << sidecar.loadFileAsString();
    EXPECT_EQ (lines[0], "XD-EDITOR-LFO 1");
    for (size_t i = 0; i < GetParam().expected.size(); ++i)
    {
        const auto [slot, depth] = GetParam().expected[i];
        EXPECT_EQ (lines[(int) i + 3], juce::String (LfoSidecar::formatLine (slot, snapshot (depth)))) << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Saves, PatchLibrarySharedSidecar, ::testing::Values (
    SharedFolderCase { "no setups of our own",
                       [] (PatchLibrary& l) { fillWithSetup (l, 0, false); }, { { 5, 5 }, { 9, 9 } } },
    SharedFolderCase { "setups of our own join theirs",
                       [] (PatchLibrary& l) { fillWithSetup (l, 0, true); fillWithSetup (l, 7, true); },
                       { { 0, 100 }, { 5, 5 }, { 7, 107 }, { 9, 9 } } },
    SharedFolderCase { "a slot we write takes its line",
                       [] (PatchLibrary& l) { fillWithSetup (l, 5, true); }, { { 5, 105 }, { 9, 9 } } },
    SharedFolderCase { "a slot we write without a setup drops its line",
                       [] (PatchLibrary& l) { fillWithSetup (l, 5, false); }, { { 9, 9 } } },
    SharedFolderCase { "a setup without a program keeps their line",
                       [] (PatchLibrary& l) { l.lfoSnapshots[9] = snapshot (109); l.hasLfo[9] = true; },
                       { { 5, 5 }, { 9, 9 } } },
    SharedFolderCase { "we write both of their slots without setups",
                       [] (PatchLibrary& l) { fillWithSetup (l, 5, false); fillWithSetup (l, 9, false); }, {} }),
    CaseNameFromWhat());
// clang-format on

TEST_F (PatchLibraryFiles, AWholeSaveLeavesAnUnreadableSidecarAsItIs)
{
    const auto folder = newFolder();
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    // One byte past maxFileBytes, so a load would not read this sidecar.
    const std::string tooLarge ((size_t) LfoSidecar::maxFileBytes + 1, '#');
    ASSERT_TRUE (sidecar.replaceWithData (tooLarge.data(), tooLarge.size()));
    library.setPatch (0, program ("A", 1), false, false); // no setup: a plain rewrite would delete the file
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    // Left as it was although the save had no setup, which would otherwise mean deleting the file.
    EXPECT_EQ (sidecar.getSize(), (juce::int64) tooLarge.size());

    library.lfoSnapshots[0] = snapshot (3);
    library.hasLfo[0] = true;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    // With a setup to add, it is still not rewritten.
    EXPECT_EQ (sidecar.getSize(), (juce::int64) tooLarge.size());
}

TEST_F (PatchLibraryFiles, InItsOwnFolderASaveDropsTheLinesItLoadedWhoseSetupsAreGone)
{
    const auto folder = newFolder();
    for (const int slot : { 1, 2 })
    {
        library.setPatch (slot, program ("P", slot), false, false);
        library.lfoSnapshots[(size_t) slot] = snapshot (slot);
        library.hasLfo[(size_t) slot] = true;
    }
    library.lfoSnapshots[30] = snapshot (30); // a setup without a program
    library.hasLfo[30] = true;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    // A load from the folder makes it the library's folder, as the round-trip test checks.
    PatchLibrary loaded;
    ASSERT_TRUE (loaded.loadLibraryFromFolder (folder).result.wasOk());
    loaded.emptySlot (2);
    loaded.hasLfo[30] = false;
    ASSERT_TRUE (loaded.saveLibraryToFolder (folder).result.wasOk());
    // The save drops the lines for slot 2, now empty, and for slot 30, whose setup was cleared,
    // leaving three header lines and slot 1's line.
    const auto lines = linesOf (folder.getChildFile (LfoSidecar::fileName));
    ASSERT_EQ (lines.size(), 4);
    EXPECT_EQ (lines[3], juce::String (LfoSidecar::formatLine (1, snapshot (1))));
}

namespace
{
// How far past the read limit the merged sidecar would be.
struct SidecarLimitCase
{
    const char* what;
    int pastTheLimit;
};

void PrintTo (const SidecarLimitCase& c, std::ostream* os)
{
    *os << c.what;
}

class PatchLibrarySidecarLimit : public PatchLibraryFiles, public ::testing::WithParamInterface<SidecarLimitCase>
{
};
} // namespace

TEST_P (PatchLibrarySidecarLimit, TheMergeIsNeverWrittenLargerThanALoadReads)
{
    const auto folder = newFolder();
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    const auto own = LfoSidecar::formatLine (0, snapshot (3)) + "\r\n";
    constexpr size_t commentFrame = 4; // "# " and CR LF
    // Sized so that before plus own is exactly maxFileBytes + pastTheLimit bytes: before is the
    // header, "# ", fill and CR LF, and with no slot lines in the file the merge puts own at the
    // end.
    const auto fill = (size_t) LfoSidecar::maxFileBytes + (size_t) GetParam().pastTheLimit - own.size()
                      - LfoSidecar::headerLines().size() - commentFrame;
    const auto before = LfoSidecar::headerLines() + "# " + std::string (fill, '-') + "\r\n";
    ASSERT_TRUE (sidecar.replaceWithData (before.data(), before.size()));

    library.setPatch (0, program ("A", 1), false, false);
    library.lfoSnapshots[0] = snapshot (3);
    library.hasLfo[0] = true;
    const auto saved = library.saveLibraryToFolder (folder);
    ASSERT_TRUE (saved.result.wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (sidecar.loadFileAsData (bytes));
    const std::string after (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (GetParam().pastTheLimit > 0)
    {
        // One byte over: the sidecar is not written at all, yet the save succeeds and says so in
        // its note.
        EXPECT_EQ (after, before);
        EXPECT_EQ (saved.sidecarNote, "LFO setup not saved there: xd-editor-lfo.txt would be larger than 1 MB and was "
                                      "left as it is.");
    }
    else
    {
        // At the limit the own line is appended, and a new load still reads the file and counts
        // one slot line.
        EXPECT_EQ (after, before + own);
        EXPECT_TRUE (saved.sidecarNote.isEmpty());
        PatchLibrary reloaded;
        ASSERT_TRUE (reloaded.loadLibraryFromFolder (folder).result.wasOk());
        EXPECT_EQ (reloaded.lfoSidecarSlotCount, 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, PatchLibrarySidecarLimit,
                          ::testing::Values (SidecarLimitCase { "exactly at the limit", 0 },
                                             SidecarLimitCase { "one byte past the limit", 1 }),
                          CaseNameFromWhat());

// ---- a loaded sidecar saved back ---------------------------------------------------------------------------------------

namespace
{
// A folder that a newer version saved: slot 2's program and its line (two spaces after the slot number), a comment,
// and a line for slot 40, which has no program, with one field more and a crossfader position this version keeps in
// range.
std::string newerVersionsLineFor40()
{
    auto s = snapshot (40);
    // 200 is written as stored; a load holds it to 127.
    s.xfadeMix = 200;
    // A twenty-sixth field, which parseLine accepts.
    return LfoSidecar::formatLine (40, s) + " 3\r\n";
}

std::string lineOf2 (int depth)
{
    // substr (2) drops "2 " from formatLine's text, so the line has two spaces after the slot; it
    // parses the same, yet differs from anything formatLine writes, so a rewrite of it shows.
    return "2  " + LfoSidecar::formatLine (2, snapshot (depth)).substr (2) + "\r\n";
}

std::string ownLine (int slot, const SoftwareLfoEngine::Snapshot& s)
{
    return LfoSidecar::formatLine (slot, s) + "\r\n";
}

struct LoadedSidecarCase
{
    const char* what;
    std::function<void (PatchLibrary&)> edit; // what the user does after the load
    bool oneSlot;                             // saves slot 2 alone, else the whole library
    std::function<std::string()> expected;    // the lines after the header
};

void PrintTo (const LoadedSidecarCase& c, std::ostream* os)
{
    *os << c.what;
}

class PatchLibraryLoadedSidecar : public PatchLibraryFiles, public ::testing::WithParamInterface<LoadedSidecarCase>
{
};

SoftwareLfoEngine::Snapshot deeper (SoftwareLfoEngine::Snapshot s)
{
    // One more depth on lfo2, enough to make the setup differ.
    s.lfo2.depth += 1;
    return s;
}
} // namespace

// A loaded line is written back byte for byte, extra field, double space and out-of-range mix
// included, as long as its slot's setup is as loaded; renaming the program does not count. Once a
// setup changes, its line is rewritten in formatLine's form with the value as held, 127, and no
// extra field; removing a setup removes its line.
TEST_P (PatchLibraryLoadedSidecar, ALineStaysAsReadUntilItsSlotsSetupChanges)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("002_003_Two.syx"), programFile (0, 2, program ("Two", 2).bytes));
    const auto sidecar = folder.getChildFile (LfoSidecar::fileName);
    const auto before = LfoSidecar::headerLines() + lineOf2 (2) + "# pads\r\n" + newerVersionsLineFor40();
    ASSERT_TRUE (sidecar.replaceWithData (before.data(), before.size()));
    ASSERT_TRUE (library.loadLibraryFromFolder (folder).result.wasOk());
    ASSERT_TRUE (library.hasLfo[40]);
    // Slot 40's line loads though slot 40 has no program file, and its crossfader mix of 200 is
    // held to 127.
    ASSERT_EQ (library.lfoSnapshots[40].xfadeMix, 127);

    GetParam().edit (library);
    if (GetParam().oneSlot)
        ASSERT_TRUE (library.saveSlotToFolder (2, folder).result.wasOk());
    else
        ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (sidecar.loadFileAsData (bytes));
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
               LfoSidecar::headerLines() + GetParam().expected());

    // The next load reads the library's setups, as far as a line shows them.
    PatchLibrary reloaded;
    ASSERT_TRUE (reloaded.loadLibraryFromFolder (folder).result.wasOk());
    // Formatted lines are compared, not snapshots, because a line keeps the phase to four decimals
    // only.
    for (const int slot : { 2, 40 })
    {
        const auto i = (size_t) slot;
        EXPECT_EQ (reloaded.hasLfo[i], library.hasLfo[i]) << slot;
        if (library.hasLfo[i])
            EXPECT_EQ (LfoSidecar::formatLine (slot, reloaded.lfoSnapshots[i]),
                       LfoSidecar::formatLine (slot, library.lfoSnapshots[i]));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Saves, PatchLibraryLoadedSidecar, ::testing::Values (
    LoadedSidecarCase { "nothing changed", [] (PatchLibrary&) {}, false,
                        [] { return lineOf2 (2) + "# pads\r\n" + newerVersionsLineFor40(); } },
    LoadedSidecarCase { "nothing changed in the slot saved alone", [] (PatchLibrary&) {}, true,
                        [] { return lineOf2 (2) + "# pads\r\n" + newerVersionsLineFor40(); } },
    LoadedSidecarCase { "a program renamed", [] (PatchLibrary& l) { l.slots[2].setName ("Renamed"); }, false,
                        [] { return lineOf2 (2) + "# pads\r\n" + newerVersionsLineFor40(); } },
    LoadedSidecarCase { "the setup of the slot without a program changed",
                        [] (PatchLibrary& l) { l.lfoSnapshots[40] = deeper (l.lfoSnapshots[40]); }, false,
                        [] {
                            // The loaded setup holds 127, so the rewritten line is built from that
                            // value.
                            auto s = snapshot (40);
                            s.xfadeMix = 127;
                            return lineOf2 (2) + "# pads\r\n" + ownLine (40, deeper (s));
                        } },
    LoadedSidecarCase { "the setup of the slot with a program changed",
                        [] (PatchLibrary& l) { l.lfoSnapshots[2] = snapshot (22); }, false,
                        [] { return ownLine (2, snapshot (22)) + "# pads\r\n" + newerVersionsLineFor40(); } },
    LoadedSidecarCase { "the setup of the slot saved alone changed",
                        [] (PatchLibrary& l) { l.lfoSnapshots[2] = snapshot (22); }, true,
                        [] { return ownLine (2, snapshot (22)) + "# pads\r\n" + newerVersionsLineFor40(); } },
    LoadedSidecarCase { "a phase changed by less than the line shows",
                        [] (PatchLibrary& l) { l.lfoSnapshots[2].lfo2.phaseDeg += 0.00001; }, false,
                        [] {
                            // Adding 0.00001 is lost at four decimals, yet the line is still
                            // rewritten, single space after the slot, although the phase it shows
                            // is the same.
                            auto s = snapshot (2);
                            s.lfo2.phaseDeg += 0.00001;
                            return ownLine (2, s) + "# pads\r\n" + newerVersionsLineFor40();
                        } },
    LoadedSidecarCase { "the setup of the slot without a program removed",
                        [] (PatchLibrary& l) { l.hasLfo[40] = false; }, false,
                        [] { return lineOf2 (2) + "# pads\r\n"; } }),
    CaseNameFromWhat());
// clang-format on

// ---- where a single import logs ------------------------------------------------------------------------------------

namespace
{
struct ImportLogCase
{
    const char* what;
    bool libraryHasFolder;
    bool readOnlySource;
};

class PatchLibraryImportLog : public PatchLibraryFiles, public ::testing::WithParamInterface<ImportLogCase>
{
};
} // namespace

// The log line goes to the library's folder when it has one, else to the editor's folder in
// Documents; the folder of the imported file is left as it was, even when it is read only.
TEST_P (PatchLibraryImportLog, NothingIsWrittenBesideTheImportedFile)
{
    const auto source = newFolder ("downloads");
    const auto file = source.getChildFile ("Found.syx");
    write (file, programFile (0, 3, program ("Found", 3).bytes));
    const auto libraryFolder = newFolder ("own-library");
    if (GetParam().libraryHasFolder)
        library.libraryFolder = libraryFolder.getFullPathName();
    if (GetParam().readOnlySource)
        ASSERT_TRUE (source.setReadOnly (true, false));

    const auto logFolder = GetParam().libraryHasFolder ? libraryFolder : EditorFolder::documents();
    const auto expectedLog = logFolder.getChildFile (PatchLibrary::debugLogName);
    // The Documents log may already hold lines from other tests, so only its growth by one line is
    // checked.
    const auto linesBefore = linesOf (expectedLog).size();
    const auto result = library.importPatchSyx (file, 40);
    // Writing is allowed again at once, before any assertion can end the test.
    source.setReadOnly (false, false);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (library.slots[40].getDisplayName(), "Found");
    EXPECT_EQ (namesIn (source), juce::StringArray ({ "Found.syx" }));
    const auto log = linesOf (expectedLog);
    ASSERT_EQ (log.size(), linesBefore + 1);
    // 1171 packed bytes unpack to one 1024-byte record.
    EXPECT_TRUE (log[log.size() - 1].endsWith ("]   importPatchSyx Found.syx: payload7bit.size()=1171 "
                                               "unpacked.size()=1024 name=\"Found\""))
        << log[log.size() - 1];
    if (! GetParam().libraryHasFolder)
        EXPECT_EQ (namesIn (libraryFolder).size(), 0);
}

INSTANTIATE_TEST_SUITE_P (Imports, PatchLibraryImportLog,
                          ::testing::Values (ImportLogCase { "library without a folder", false, false },
                                             ImportLogCase { "library with a folder", true, false },
                                             ImportLogCase { "read only source, no library folder", false, true },
                                             ImportLogCase { "read only source, library folder", true, true }),
                          CaseNameFromWhat());

//==============================================================================
TEST_F (PatchLibraryFiles, ExportAndImportAreByteExact)
{
    const auto folder = newFolder();
    library.setPatch (20, program ("Exact", 5), true, false);
    const auto file = folder.getChildFile ("sub/one.syx"); // the missing folder is made
    ASSERT_TRUE (library.exportPatchSyx (20, file, 5).wasOk());

    juce::MemoryBlock first;
    ASSERT_TRUE (file.loadFileAsData (first));
    ASSERT_EQ (first.getSize(), syxFileBytes);
    // The exported dump carries the channel given, 5, in its header.
    EXPECT_EQ (static_cast<const uint8_t*> (first.getData())[2], 0x35); // channel 5

    ASSERT_TRUE (library.importPatchSyx (file, 30).wasOk());
    EXPECT_EQ (library.slots[30].bytes, library.slots[20].bytes);
    EXPECT_TRUE (library.filled[30]);
    // An imported program counts as not on the synth.
    EXPECT_FALSE (library.onSynth[30]);

    const auto again = folder.getChildFile ("two.syx");
    ASSERT_TRUE (library.exportPatchSyx (30, again, 5).wasOk());
    juce::MemoryBlock second;
    ASSERT_TRUE (again.loadFileAsData (second));
    // Only the program number differs: 20 and 30.
    static_cast<uint8_t*> (second.getData())[7] = 20;
    EXPECT_EQ (first, second);
}

TEST_F (PatchLibraryFiles, ExportFailuresNameTheirCause)
{
    const auto folder = newFolder();
    // An empty slot and slot 500 fail alike.
    EXPECT_EQ (library.exportPatchSyx (3, folder.getChildFile ("x.syx"), 0).getErrorMessage(), "Slot is empty");
    EXPECT_EQ (library.exportPatchSyx (500, folder.getChildFile ("x.syx"), 0).getErrorMessage(), "Slot is empty");

    library.setPatch (3, program ("A", 1), false, false);
    // A plain file where a folder should be makes the missing folder impossible to create, so the
    // write fails and names the full target path.
    const auto blocker = folder.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto target = blocker.getChildFile ("x.syx");
    EXPECT_EQ (library.exportPatchSyx (3, target, 0).getErrorMessage(), "Could not write " + target.getFullPathName());
}

TEST_F (PatchLibraryFiles, AFailedWriteLeavesTheOldFileWhole)
{
    // A file-size limit stands in for a full disk: writes past it fail.
    const auto folder = newFolder();
    const auto file = folder.getChildFile ("keep.syx");
    library.setPatch (1, program ("Old", 1), false, false);
    ASSERT_TRUE (library.exportPatchSyx (1, file, 0).wasOk());
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    library.setPatch (1, program ("New", 2), false, false);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 512 bytes is under the 1181-byte file, so the write fails part way.
    limited.rlim_cur = 512;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    const auto result = library.exportPatchSyx (1, file, 0);
    // Limit and handler are restored before any assertion, so a failure does not leave them in
    // force for later tests.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // The old file is still whole and the folder holds nothing else.
    EXPECT_EQ (after, before);
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "keep.syx" })) << "no temporary file is left";
}

TEST_F (PatchLibraryFiles, ImportsACurrentProgramDumpWithAResetSnapshot)
{
    const auto folder = newFolder();
    const auto file = folder.getChildFile ("current.syx");
    const auto p = program ("Current", 8);
    // A current-program dump on channel 3, which carries no program number; the import takes it
    // too.
    write (file, framed (MinilogueXD::buildCurrentProgramDump (3, p.bytes)));

    library.lfoSnapshots[12] = snapshot (40);
    library.hasLfo[12] = true;
    // keepSnapshot is true here, so the reset checked below comes from the import itself.
    library.setPatch (12, program ("Before", 1), true, true);
    ASSERT_TRUE (library.importPatchSyx (file, 12).wasOk());
    EXPECT_EQ (library.slots[12].bytes, p.bytes);
    EXPECT_TRUE (library.filled[12]);
    EXPECT_FALSE (library.onSynth[12]);
    EXPECT_FALSE (library.hasLfo[12]);
    // hasLfo false and target -1: the import replaces the setup with a reset one.
    EXPECT_EQ (library.lfoSnapshots[12].lfo2.target, -1);

    // Without a library folder the line goes to the editor's folder in Documents, never beside the file.
    EXPECT_FALSE (folder.getChildFile (PatchLibrary::debugLogName).exists());
    const auto log = linesOf (EditorFolder::documents().getChildFile (PatchLibrary::debugLogName));
    ASSERT_FALSE (log.isEmpty());
    EXPECT_TRUE (log[log.size() - 1].endsWith ("]   importPatchSyx current.syx: payload7bit.size()=1171 "
                                               "unpacked.size()=1024 name=\"Current\""))
        << log[log.size() - 1];
}

TEST_F (PatchLibraryFiles, ImportCutsALongerProgramToOneRecord)
{
    const auto folder = newFolder();
    const auto file = folder.getChildFile ("long.syx");
    auto bytes = program ("Long", 3).bytes;
    // 76 extra bytes of 0x55 past the record.
    bytes.resize (1100, 0x55);
    write (file, programFile (0, 5, bytes));
    ASSERT_TRUE (library.importPatchSyx (file, 5).wasOk());
    ASSERT_EQ (library.slots[5].bytes.size(), 1024u);
    // The slot holds exactly the first 1024 bytes of the longer program.
    EXPECT_TRUE (std::equal (library.slots[5].bytes.begin(), library.slots[5].bytes.end(), bytes.begin()));
}

namespace
{
struct SyxImportCase
{
    const char* what;
    std::function<juce::MemoryBlock()> content; // empty: no file at all
    int slot;
    const char* failure;  // the text; "%path%" stands for the file's full path
};

class PatchLibraryImportFailures : public PatchLibraryFiles, public ::testing::WithParamInterface<SyxImportCase>
{
};
} // namespace

// Each case names its failure and leaves the slot's program and on-synth flag as they were. In the
// over-64-KB case, 60000 program bytes are under 65536, but packed at eight bytes per seven they
// make 68572, over the limit.
TEST_P (PatchLibraryImportFailures, NameTheCauseAndLeaveTheSlot)
{
    const auto& c = GetParam();
    const auto folder = newFolder();
    const auto file = folder.getChildFile ("in.syx");
    if (c.content)
        write (file, c.content());

    // Cases outside the range check slot 0 or 499 for changes, while the import still gets the raw
    // number.
    const int slot = juce::jlimit (0, 499, c.slot);
    library.setPatch (slot, program ("Before", 1), true, false);
    const auto before = library.slots[(size_t) slot].bytes;

    const auto r = library.importPatchSyx (file, c.slot);
    EXPECT_EQ (r.getErrorMessage(), juce::String (c.failure).replace ("%path%", file.getFullPathName()));
    EXPECT_EQ (library.slots[(size_t) slot].bytes, before);
    // Still on the synth: the failure touched no flag either.
    EXPECT_TRUE (library.onSynth[(size_t) slot]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Files, PatchLibraryImportFailures, ::testing::Values (
    SyxImportCase { "slot_minus_1", [] { return programFile (0, 0, program ("A", 1).bytes); }, -1, "Slot out of range" },
    SyxImportCase { "slot_500", [] { return programFile (0, 0, program ("A", 1).bytes); }, 500, "Slot out of range" },
    SyxImportCase { "missing_file", nullptr, 3, "Could not read %path%" },
    SyxImportCase { "one_byte", [] { return juce::MemoryBlock ("\xf0", 1); }, 3,
                 "Not a valid .syx file (missing F0/F7 framing)" },
    SyxImportCase { "no_end_byte", [] { auto m = programFile (0, 0, program ("A", 1).bytes); m.setSize (m.getSize() - 1); return m; }, 3,
                 "Not a valid .syx file (missing F0/F7 framing)" },
    SyxImportCase { "framing_only", [] { return framed ({}); }, 3, "Unrecognized SysEx content in %path%" },
    SyxImportCase { "global_data_dump", [] { return framed (MinilogueXD::buildGlobalDataDump (0, std::vector<uint8_t> (160, 1))); }, 3,
                 "File does not contain a program data dump" },
    SyxImportCase { "short_program", [] { return programFile (0, 3, std::vector<uint8_t> (500, 1)); }, 3,
                 "The program dump in %path% is incomplete (500 of 1024 bytes)" },
    SyxImportCase { "over_64_kb", [] { return programFile (0, 3, std::vector<uint8_t> (60000, 1)); }, 3,
                 "Too large for a program dump (over 64 KB): %path%" }),
    CaseNameFromWhat());
// clang-format on

TEST_F (PatchLibraryFiles, ImportOfAFolderFails)
{
    const auto folder = newFolder();
    // A folder cannot be read as a file.
    EXPECT_EQ (library.importPatchSyx (folder, 1).getErrorMessage(), "Could not read " + folder.getFullPathName());
}

//==============================================================================
TEST_F (PatchLibraryFiles, SavedLibraryLoadsBackWithItsFlagsAndSnapshots)
{
    const auto folder = newFolder();
    library.setPatch (0, program ("Zero", 0), true, false);
    library.setPatch (250, program ("Mid", 1), false, false);
    library.setPatch (499, program ("Last", 2), true, false);
    library.lfoSnapshots[250] = snapshot (30);
    library.hasLfo[250] = true;
    library.lfoSnapshots[7] = snapshot (-20); // a snapshot without a program
    library.hasLfo[7] = true;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    PatchLibrary loaded;
    // A program the folder lacks; after the load slot 3 is an init program again, so a load
    // replaces the whole library.
    loaded.setPatch (3, program ("Gone", 3), false, false);
    const auto r = loaded.loadLibraryFromFolder (folder);
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    EXPECT_TRUE (r.skipped.isEmpty());
    EXPECT_EQ (loaded.libraryFolder, folder.getFullPathName());
    // Two sidecar lines: slot 250's and slot 7's, the setup without a program.
    EXPECT_EQ (loaded.lfoSidecarSlotCount, 2);

    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        const auto i = (size_t) slot;
        ASSERT_EQ (loaded.filled[i], library.filled[i]) << slot;
        // Nothing loaded from files counts as on the synth.
        EXPECT_FALSE (loaded.onSynth[i]);
        if (library.filled[i])
            EXPECT_EQ (loaded.slots[i].bytes, library.slots[i].bytes) << slot;
        ASSERT_EQ (loaded.hasLfo[i], library.hasLfo[i]) << slot;
        if (library.hasLfo[i])
            EXPECT_EQ (LfoSidecar::formatLine (slot, loaded.lfoSnapshots[i]),
                       LfoSidecar::formatLine (slot, library.lfoSnapshots[i]));
    }
    EXPECT_EQ (loaded.slots[3].getName(), "Init Patch");
}

TEST_F (PatchLibraryFiles, LoadTakesTheSlotFromTheLeadingNumber)
{
    const auto folder = newFolder();
    const auto file = [&folder] (const char* name, int seed) {
        // Each program is named after its file, so a slot's name shows which file landed there;
        // the dump's own program number is 0 in every file.
        write (folder.getChildFile (name), programFile (0, 0, program (name, (uint8_t) seed).bytes));
    };
    file ("abc.syx", 1);                // no number: slot 0
    file ("42.syx", 2);                 // no "_": the whole name
    file ("600_601_X.syx", 3);          // past the last slot
    file ("-1_Y.syx", 4);
    file ("99999999999_Z.syx", 5);      // a number past the int range is not slot 0 or anything else
    file ("notes.txt", 6);
    folder.getChildFile ("sub").createDirectory();
    write (folder.getChildFile ("sub/010_011_In.syx"), programFile (0, 10, program ("In", 7).bytes));

    const auto r = library.loadLibraryFromFolder (folder);
    ASSERT_TRUE (r.result.wasOk());
    EXPECT_EQ (library.slots[0].getName(), "abc.syx");
    EXPECT_EQ (library.slots[42].getName(), "42.syx");
    // Only abc.syx and 42.syx load: the others are out of range or not .syx, and the subfolder is
    // not searched.
    EXPECT_EQ (std::count (library.filled.begin(), library.filled.end(), true), 2);
}

TEST_F (PatchLibraryFiles, TheNewerOfTwoFilesForASlotWinsWhateverTheListingOrder)
{
    for (const bool olderFirst : { true, false })
    {
        const auto folder = newFolder();
        const auto older = folder.getChildFile ("005_006_A.syx");
        const auto newer = folder.getChildFile ("005_foo.syx");
        const auto now = juce::Time::getCurrentTime();
        // The write order swaps between the two passes, so the result cannot rest on listing
        // order.
        for (const auto& f : olderFirst ? juce::Array<juce::File> { older, newer } : juce::Array<juce::File> { newer, older })
            write (f, programFile (0, 5, program (f == older ? "Older" : "Newer", 1).bytes));
        // Both names start with 005, so both map to slot 5; the times then make one an hour older.
        older.setLastModificationTime (now - juce::RelativeTime::hours (1));
        newer.setLastModificationTime (now);

        PatchLibrary loaded;
        ASSERT_TRUE (loaded.loadLibraryFromFolder (folder).result.wasOk());
        EXPECT_EQ (loaded.slots[5].getName(), "Newer");

        int duplicateLines = 0;
        for (const auto& line : linesOf (folder.getChildFile (PatchLibrary::debugLogName)))
            if (line.contains ("LOAD slot 5: found duplicate files ")
                && line.endsWith (" - using the more recent one and ignoring the other"))
                ++duplicateLines;
        // The clash is logged once per load.
        EXPECT_EQ (duplicateLines, 1);
    }
}

TEST_F (PatchLibraryFiles, LoadSkipsFilesItCannotReadAndStillReadsTheSidecar)
{
    const auto folder = savedThreeSlots();
    write (folder.getChildFile ("003_004_Bad.syx"), framed ({}));
    write (folder.getChildFile ("004_005_Good.syx"), programFile (0, 4, program ("Good", 4).bytes));
    ASSERT_TRUE (folder.getChildFile (LfoSidecar::fileName)
                     .replaceWithText (LfoSidecar::headerLines() + LfoSidecar::formatLine (3, snapshot (5)) + "\r\n"));

    PatchLibrary loaded;
    const auto r = loaded.loadLibraryFromFolder (folder);
    ASSERT_TRUE (r.result.wasOk());
    // The bad file is named, and the four readable ones load.
    EXPECT_EQ (r.skipped, "Skipped 1 file that could not be read: 003_004_Bad.syx.");
    EXPECT_TRUE (loaded.filled[0] && loaded.filled[1] && loaded.filled[2] && loaded.filled[4]);
    EXPECT_FALSE (loaded.filled[3]);
    // Slot 3's setup loads from the sidecar although its program did not.
    EXPECT_TRUE (loaded.hasLfo[3]);
    EXPECT_EQ (loaded.lfoSidecarSlotCount, 1);

    // A later save keeps the setup of the program that is still on disk, and the file itself.
    ASSERT_TRUE (loaded.saveLibraryToFolder (folder).result.wasOk());
    EXPECT_TRUE (folder.getChildFile ("003_004_Bad.syx").existsAsFile());
    // Three header lines plus slot 3's line.
    EXPECT_EQ (linesOf (folder.getChildFile (LfoSidecar::fileName)).size(), 4);
}

TEST_F (PatchLibraryFiles, SkippedFilesAreNamedFiveAtMostThenCounted)
{
    const auto folder = newFolder();
    // Seven unreadable files for slots 10 to 16, whose names list in slot order.
    for (int slot = 10; slot < 17; ++slot)
        write (folder.getChildFile (juce::String (slot) + "_bad.syx"), framed ({}));
    write (folder.getChildFile ("020_021_Good.syx"), programFile (0, 20, program ("Good", 1).bytes));

    const auto r = library.loadLibraryFromFolder (folder);
    ASSERT_TRUE (r.result.wasOk());
    // Five names, then the rest as a count: 7 - 5 = 2 more.
    EXPECT_EQ (r.skipped, "Skipped 7 files that could not be read: 10_bad.syx, 11_bad.syx, 12_bad.syx, 13_bad.syx, "
                          "14_bad.syx and 2 more.");
}

TEST_F (PatchLibraryFiles, ALoadThatStoresNothingFailsWithTheFirstFailure)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("001_002_A.syx"), framed ({}));
    write (folder.getChildFile ("002_003_B.syx"), juce::MemoryBlock ("xx", 2));
    const auto r = library.loadLibraryFromFolder (folder);
    // Both files fail and nothing is stored, so the load fails with the first failure in name
    // order, that of 001_002_A.syx.
    EXPECT_EQ (r.result.getErrorMessage(),
               "Unrecognized SysEx content in " + folder.getChildFile ("001_002_A.syx").getFullPathName());

    EXPECT_TRUE (library.loadLibraryFromFolder (newFolder()).result.wasOk()) << "an empty folder is an empty library";
}

TEST_F (PatchLibraryFiles, LoadingSomethingThatIsNoFolderChangesNothing)
{
    library.setPatch (1, program ("Stay", 1), false, false);
    const auto file = newFolder().getChildFile ("file.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    for (const auto& notFolder : { file, file.getSiblingFile ("missing") })
        EXPECT_EQ (library.loadLibraryFromFolder (notFolder).result.getErrorMessage(),
                   "Not a folder: " + notFolder.getFullPathName());
    EXPECT_TRUE (library.filled[1]);
    // The library's folder stays unset as well.
    EXPECT_TRUE (library.libraryFolder.isEmpty());
}

//==============================================================================
TEST_F (PatchLibraryFiles, AnEmptiedSlotDoesNotComeBackFromItsOwnFolder)
{
    const auto folder = newFolder();
    write (folder.getChildFile ("001_002_Loaded.syx"), programFile (0, 1, program ("Loaded", 1).bytes));
    write (folder.getChildFile ("abc.syx"), programFile (0, 0, program ("NoPrefix", 2).bytes)); // slot 0
    write (folder.getChildFile ("5_short.syx"), programFile (0, 5, program ("Short", 3).bytes)); // slot 5, not NNN_
    write (folder.getChildFile ("006_007_Bad.syx"), framed ({}));                                 // skipped
    ASSERT_TRUE (library.loadLibraryFromFolder (folder).result.wasOk());
    // Slot 2 gets a program, so the save writes 002_003_Written.syx into the folder.
    library.setPatch (2, program ("Written", 4), false, false);
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    for (const int slot : { 0, 1, 2, 5 })
        library.filled[(size_t) slot] = false;
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());

    // Files in the slot, label and name form of an emptied slot go: 001_002_Loaded.syx and
    // 002_003_Written.syx are deleted. abc.syx and 5_short.syx, though loaded into slots 0 and 5,
    // stay, and so does the unreadable file.
    EXPECT_EQ (namesIn (folder),
               juce::StringArray ({ "006_007_Bad.syx", "5_short.syx", "abc.syx", "patchlibrary-debug.txt" }));

    PatchLibrary reloaded;
    ASSERT_TRUE (reloaded.loadLibraryFromFolder (folder).result.wasOk());
    // The reload no longer finds slots 1 and 2.
    EXPECT_FALSE (reloaded.filled[1] || reloaded.filled[2]);
}

TEST_F (PatchLibraryFiles, AFolderChosenAnewLosesNoFile)
{
    const auto first = savedThreeSlots();
    const auto second = newFolder ("Library"); // differs from "library..." only in case on a case-sensitive system
    write (second.getChildFile ("001_002_Theirs.syx"), programFile (0, 1, program ("Theirs", 1).bytes));

    library.filled[1] = false;
    // Saving into a folder that is not yet the library's deletes nothing there, so Theirs stays
    // though slot 1 is now empty, and the first folder is not touched.
    ASSERT_TRUE (library.saveLibraryToFolder (second).result.wasOk());
    EXPECT_TRUE (second.getChildFile ("001_002_Theirs.syx").existsAsFile());
    EXPECT_TRUE (first.getChildFile ("001_002_P1.syx").existsAsFile());

    // Back in the first folder, which is no longer the library's: its file stays too.
    ASSERT_TRUE (library.saveLibraryToFolder (first).result.wasOk());
    EXPECT_TRUE (first.getChildFile ("001_002_P1.syx").existsAsFile());
}

//==============================================================================
namespace
{
struct LogSizeCase
{
    const char* name;
    juce::int64 size;
    bool cut;
};

void PrintTo (const LogSizeCase& c, std::ostream* os) { *os << c.name; }

class PatchLibraryLogSize : public PatchLibraryFiles, public ::testing::WithParamInterface<LogSizeCase>
{
protected:
    // The folder's log filled with that many bytes.
    static void fillLog (const juce::File& folder, juce::int64 size)
    {
        // A block of zero bytes of the given size.
        const juce::MemoryBlock filler ((size_t) size, true);
        write (folder.getChildFile (PatchLibrary::debugLogName), filler);
    }

    // The log after the filler was followed by the lines that written wrote: either cut back to the truncation line
    // and those lines, or the filler with those lines after it.
    static void expectLog (const juce::File& folder, const juce::String& lastLine, int linesWritten)
    {
        const auto log = folder.getChildFile (PatchLibrary::debugLogName);
        if (GetParam().cut)
        {
            const auto raw = log.loadFileAsString();
            // After a cut the log starts with the truncation line, and the new lines follow it
            // directly.
            EXPECT_TRUE (raw.startsWith ("=== patchlibrary-debug.txt truncated (exceeded 4MB) ===\r\n["))
                << raw.substring (0, 80);
            EXPECT_TRUE (raw.endsWith (lastLine + "\r\n")) << raw.getLastCharacters (80);
            // The truncation line plus the lines written.
            EXPECT_EQ (linesOf (log).size(), linesWritten + 1);
        }
        else
        {
            // The filler's zero bytes would end a string early: the lines after it are read as bytes.
            juce::MemoryBlock raw;
            ASSERT_TRUE (log.loadFileAsData (raw));
            // The filler stayed and lines were added after it.
            ASSERT_GT ((juce::int64) raw.getSize(), GetParam().size);
            const auto added = juce::String::fromUTF8 (static_cast<const char*> (raw.getData()) + GetParam().size,
                                                       (int) ((juce::int64) raw.getSize() - GetParam().size));
            EXPECT_TRUE (added.startsWith ("[")) << added;
            EXPECT_TRUE (added.endsWith (lastLine + "\r\n")) << added;
            juce::StringArray lines;
            lines.addLines (added);
            lines.removeEmptyStrings();
            EXPECT_EQ (lines.size(), linesWritten);
        }
    }
};
} // namespace

TEST_P (PatchLibraryLogSize, ALogAboveFourMegabytesIsCutBeforeTheNextLines)
{
    const auto folder = newFolder();
    library.setPatch (0, program ("A", 1), false, false);
    library.setPatch (1, program ("B", 2), false, false);

    // One line on its own: a single slot's save.
    fillLog (folder, GetParam().size);
    // A single-slot save writes one log line.
    ASSERT_TRUE (library.saveSlotToFolder (0, folder).result.wasOk());
    expectLog (folder, "] SAVE slot 0 name=\"A\" -> 000_001_A.syx", 1);

    // Many lines at once: a folder load.
    fillLog (folder, GetParam().size);
    // This save only writes the files for the load; the log is refilled afterwards, so only the
    // load's lines are counted.
    ASSERT_TRUE (library.saveLibraryToFolder (folder).result.wasOk());
    fillLog (folder, GetParam().size);
    PatchLibrary reloaded;
    ASSERT_TRUE (reloaded.loadLibraryFromFolder (folder).result.wasOk());
    // The load writes four lines, the last one for slot 1.
    expectLog (folder, "] LOAD slot 1 from 001_002_B.syx -> name=\"B\"", 4);
}

namespace
{
// The MIDI log's bound as its readers know it, not the code's constant: 4,194,304 bytes.
const LogSizeCase logSizeCases[] = {
    { "ExactlyFourMegabytesIsKept", 4194304, false },
    { "OneByteMoreIsCut", 4194305, true },
};
} // namespace

// The case names are valid test names as they stand, so they are used directly.
INSTANTIATE_TEST_SUITE_P (Cases, PatchLibraryLogSize, ::testing::ValuesIn (logSizeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
