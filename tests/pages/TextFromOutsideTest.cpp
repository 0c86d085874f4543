// Bytes from outside that are not well-formed UTF-8 (overlong forms above all, which make JUCE's string code write
// past its buffers) through the entry points that read them: the update check's reply, the user-slot cache, unit
// files, Korg libraries, library folders and the units folder. Each is refused or skipped with its message; what
// is good beside it is read, and nothing the user had changes. Files whose names are not text are made and removed
// with the system's own calls, which take names as bytes.
#include "core/KorgLibraryImport.h"
#include "core/PatchLibrary.h"
#include "device/EditorFolder.h"
#include "device/MidiIOManager.h"
#include "device/MinilogueXD.h"
#include "jobs/UserSlotScanner.h"
#include "jobs/UserUnitManager.h"
#include "pages/UpdateFetcher.h"
#include "support/CaseNameFromWhat.h"
#include "support/LibraryContent.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualClock.h"
#include "support/NoMidiPorts.h"
#include "support/RawZip.h"
#include "support/UnitFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace
{
namespace fs = std::filesystem;

// C1 81 is "A" in an overlong two-byte form; sixteen of them make JUCE size a string 16 bytes short.
std::string overlong16()
{
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += "\xC1\x81";
    return s;
}

// C0 80, the overlong zero, ends JUCE's size count while its copy runs on.
const std::string overlongZero = "\xC0\x80";

void writeBytes (const fs::path& file, const std::string& bytes)
{
    fs::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

std::string readBytes (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::string bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

fs::path pathOf (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

std::string syxOf (const std::string& name, int slot)
{
    auto body = MinilogueXD::buildProgramDump (0, slot, LibraryContent::program (name, slot).bytes);
    return "\xF0" + std::string (body.begin(), body.end()) + "\xF7";
}

std::string programBytes (int seed)
{
    const auto bytes = LibraryContent::program ("Korg " + std::to_string (seed), seed).bytes;
    return { bytes.begin(), bytes.end() };
}

std::string unitArchiveWith (const std::string& extraName)
{
    const auto manifest = UnitFiles::manifest ("osc", "Probe");
    return bytesOf (RawZip::archiveOf ({ { "unit/manifest.json", manifest.toStdString() },
                                         { "unit/payload.bin", std::string (64, '\x33') },
                                         { extraName, std::string (8, 'x') } }));
}

// A folder of its own under the test process's home, removed whole at the end with the system's calls.
class Scratch
{
public:
    Scratch()
        : root (pathOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getNonexistentChildFile ("text-from-outside", "")))
    {
        fs::create_directories (root);
    }
    ~Scratch() { fs::remove_all (root); }

    const fs::path root;
};

// The bytes of every file under folder, by name, to show that nothing there changed.
std::map<std::string, std::string> contentsOf (const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (fs::is_directory (folder))
        for (const auto& entry : fs::directory_iterator (folder))
            files[entry.path().filename().string()] = fs::is_regular_file (entry) ? readBytes (entry.path()) : "";
    return files;
}

struct Reproducer
{
    const char* what;
    // Runs the input through its entry point, checks what must be read and kept, and returns the message shown.
    std::function<juce::String (const Scratch&)> run;
    std::string message; // plain text: a table of JUCE objects would outlive the leak check at exit
};

class TextFromOutside : public ::testing::TestWithParam<Reproducer>
{
};

TEST_P (TextFromOutside, IsRefusedOrSkippedWithItsMessageAndKeepsWhatIsGood)
{
    const auto& c = GetParam();
    const Scratch scratch;
    EXPECT_EQ (c.run (scratch).toStdString(), c.message);
}

juce::String updateReply (const Scratch&)
{
    LoopbackHttpServer server;
    server.rawBody = "1-" + overlong16();
    UpdateFetcher fetcher ({ juce::String (server.base ("raw")), true });
    const auto result = fetcher.fetch();
    EXPECT_TRUE (result.version.isEmpty());
    return result.error;
}

juce::String slotCache (const Scratch&)
{
    ManualClock clock;
    MidiIOManager midi (std::make_unique<NoMidiPorts>(), clock);
    const auto cache = pathOf (EditorFolder::documents().getChildFile ("user-slots-cache.tsv"));
    const auto bytes = "4\t2\tWave\r\n1\t0\t" + overlong16() + "\r\n";
    writeBytes (cache, bytes);

    juce::String note;
    {
        UserSlotScanner scanner (midi);
        EXPECT_TRUE (scanner.namesOf (4).empty()); // a file that is not text is not read at all
        EXPECT_TRUE (scanner.namesOf (1).empty());
        note = scanner.cacheNote;
    }
    EXPECT_EQ (readBytes (cache), bytes);
    fs::remove (cache);
    return note.replace (EditorFolder::documents().getFullPathName(), "<documents>");
}

juce::String unitFile (const std::string& entryName, const Scratch& scratch)
{
    ManualClock clock;
    MidiIOManager midi (std::make_unique<NoMidiPorts>(), clock);
    UserUnitManager manager (midi);
    const auto unitsBefore = contentsOf (pathOf (manager.getUnitsDir()));

    const auto file = scratch.root / "probe.mnlgxdunit";
    const auto bytes = unitArchiveWith (entryName);
    writeBytes (file, bytes);
    const auto unit = UserUnitManager::parseUnitFile (juce::File (file.string()));
    EXPECT_FALSE (unit.ok);
    EXPECT_TRUE (unit.payload.empty());
    EXPECT_EQ (readBytes (file), bytes);
    EXPECT_EQ (contentsOf (pathOf (manager.getUnitsDir())), unitsBefore);
    return unit.error;
}

juce::String korgLibrary (const Scratch& scratch)
{
    PatchLibrary library;
    library.setPatch (3, LibraryContent::program ("Kept", 3), true, false);
    library.libraryFolder = "/somewhere/lib";

    const auto file = scratch.root / "bank.mnlgxdlib";
    writeBytes (file, bytesOf (RawZip::archiveOf ({ { "dir/p_001.prog_bin", programBytes (1) },
                                                    { "dir/" + overlong16() + "_000.prog_bin", programBytes (0) } })));
    const auto outcome = KorgLibraryImport::importKorgLibrary (library, juce::File (file.string()));
    EXPECT_EQ (outcome.count, 0);
    EXPECT_TRUE (library.filled[3]);
    EXPECT_TRUE (library.onSynth[3]);
    EXPECT_FALSE (library.filled[1]);
    EXPECT_EQ (library.libraryFolder, "/somewhere/lib");
    return outcome.result.getErrorMessage();
}

// A library folder holding good program files beside one whose name is not text.
juce::String libraryFolder (const std::string& badName, const Scratch& scratch)
{
    const auto folder = scratch.root / "library";
    writeBytes (folder / "000_001_Good.syx", syxOf ("Good", 0));
    writeBytes (folder / "003_004_Other.syx", syxOf ("Other", 3));
    writeBytes (folder / badName, syxOf ("Bad", 1));
    writeBytes (folder / (badName + ".txt"), "not a program file: not counted");
    const auto before = contentsOf (folder);

    PatchLibrary library;
    const auto loaded = library.loadLibraryFromFolder (juce::File (folder.string()));
    EXPECT_TRUE (loaded.result.wasOk());
    EXPECT_TRUE (library.filled[0]);
    EXPECT_TRUE (library.filled[3]);
    EXPECT_FALSE (library.filled[1]);
    EXPECT_FALSE (library.filled[2]);
    EXPECT_EQ (library.slots[0].getName(), "Good");
    EXPECT_EQ (library.slots[3].getName(), "Other");

    // Saved again to the same folder, the file it could not name stays as it was.
    EXPECT_TRUE (library.saveLibraryToFolder (juce::File (folder.string())).result.wasOk());
    EXPECT_EQ (readBytes (folder / badName), before.at (badName));
    return loaded.skipped;
}

juce::String unitsFolder (const Scratch&)
{
    ManualClock clock;
    MidiIOManager midi (std::make_unique<NoMidiPorts>(), clock);
    const auto units = [&midi] {
        UserUnitManager probe (midi);
        return probe.getUnitsDir();
    }();
    const auto dir = pathOf (units);
    fs::remove_all (dir);
    const auto good = UnitFiles::manifest ("osc", "Wave", "[[\"Shape\", 0, 100, \"%\"]]");
    writeBytes (dir / "4-Wave.json", good.toStdString());
    writeBytes (dir / ("4-" + overlong16() + ".json"), UnitFiles::manifest ("osc", "Other").toStdString());
    const auto before = contentsOf (dir);

    juce::String note;
    {
        UserUnitManager manager (midi);
        EXPECT_EQ (manager.paramNamesFor (4, "Wave"), juce::StringArray ({ "Shape" }));
        EXPECT_TRUE (manager.paramNamesFor (4, "Other").isEmpty());
        note = manager.unitsNote;
    }
    EXPECT_EQ (contentsOf (dir), before);
    fs::remove_all (dir);
    return note.replace (units.getFullPathName(), "<units>");
}

const char* const notAUnitFile = "That file is not a valid unit file (the name of an entry inside it is not valid UTF-8 text).";

INSTANTIATE_TEST_SUITE_P (
    Table, TextFromOutside,
    ::testing::Values (
        Reproducer { "update reply with an overlong suffix", updateReply, UpdateFetcher::unreadableText },
        Reproducer { "slot cache with an overlong name", slotCache,
                     "The user slot cache <documents>/user-slots-cache.tsv is not valid UTF-8 text and was not read; "
                     "the next Scan User Slots writes it anew." },
        Reproducer { "unit file with an overlong entry name",
                     [] (const Scratch& s) { return unitFile ("probe/" + overlong16() + ".bin", s); }, notAUnitFile },
        Reproducer { "unit file with an overlong zero in a long entry name",
                     [] (const Scratch& s) {
                         return unitFile ("probe/x" + overlongZero + std::string (2000, 'A') + ".bin", s);
                     },
                     notAUnitFile },
        Reproducer { "unit file with a surrogate in an entry name",
                     [] (const Scratch& s) { return unitFile ("probe/\xED\xA0\x80.bin", s); }, notAUnitFile },
        Reproducer { "Korg library with an overlong entry name", korgLibrary,
                     "The name of an entry inside bank.mnlgxdlib is not valid UTF-8 text - nothing was loaded from it." },
        Reproducer { "library folder with an overlong file name",
                     [] (const Scratch& s) { return libraryFolder ("001_" + overlong16() + ".syx", s); },
                     "Skipped 1 .syx file whose name is not valid UTF-8 text." },
        Reproducer { "library folder with an overlong zero in a long file name",
                     [] (const Scratch& s) {
                         return libraryFolder ("002_x" + overlongZero + std::string (200, 'A') + ".syx", s);
                     },
                     "Skipped 1 .syx file whose name is not valid UTF-8 text." },
        Reproducer { "library folder with a code point above the range in a file name",
                     [] (const Scratch& s) { return libraryFolder ("001_\xF4\x90\x80\x80.syx", s); },
                     "Skipped 1 .syx file whose name is not valid UTF-8 text." },
        Reproducer { "units folder with an overlong file name", unitsFolder,
                     "Skipped 1 remembered unit file whose name is not valid UTF-8 text in <units>." }),
    CaseNameFromWhat());
} // namespace
