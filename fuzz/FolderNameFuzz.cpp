// Arbitrary bytes as the name of a file in a library folder and in the remembered-unit folder, beside a good file:
// the folders are listed by the system's own calls, so a name that is not text is counted and skipped, never made
// into a string; the good file is always read, and a name that is text is read back as exactly its bytes.
#include "FuzzSupport.h"

#include "core/PatchLibrary.h"
#include "device/FolderListing.h"
#include "device/MinilogueXD.h"
#include "device/TextFiles.h"
#include "support/LibraryContent.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using FuzzSupport::check;

namespace
{
namespace fs = std::filesystem;
constexpr size_t maxNameBytes = 255 - 4; // a file name's limit, with room for the extension put after it

void write (const fs::path& file, const std::string& bytes)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

std::string syxOf (const std::string& name, int slot)
{
    const auto body = MinilogueXD::buildProgramDump (0, slot, LibraryContent::program (name, slot).bytes);
    return "\xF0" + std::string (body.begin(), body.end()) + "\xF7";
}

struct Harness
{
    Harness()
    {
        FuzzSupport::startProcess();
        folder = TemporaryHome::use().getChildFile ("fuzz-folder");
        root = folder.getFullPathName().toStdString();
        goodFile = syxOf ("Good", 0);
    }

    juce::File folder;
    fs::path root;
    std::string goodFile;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Harness h;

    // What the file system takes as one name: no "/", no zero byte, not "." or "..".
    std::string name (reinterpret_cast<const char*> (data), std::min (size, maxNameBytes));
    if (name.find ('/') != std::string::npos || name.find ('\0') != std::string::npos)
        return 0;
    name += ".syx";

    fs::remove_all (h.root);
    fs::create_directories (h.root);
    write (h.root / "000_001_Good.syx", h.goodFile);
    if (name != "000_001_Good.syx")
        write (h.root / name, h.goodFile);

    const bool text = TextFiles::isUtf8 (name.data(), name.size());
    const FolderListing listing (h.folder, ".syx");
    check (listing.namesNotText == (text ? 0 : 1));
    check (listing.files.size() == (text && name != "000_001_Good.syx" ? 2 : 1));
    for (const auto& file : listing.files)
    {
        const auto listed = file.getFileName().toStdString();
        check (listed == "000_001_Good.syx" || listed == name);
    }

    PatchLibrary library;
    const auto loaded = library.loadLibraryFromFolder (h.folder);
    check (loaded.result.wasOk());
    check (library.filled[0]);
    check (text || loaded.skipped == "Skipped 1 .syx file whose name is not valid UTF-8 text.");

    fs::remove_all (h.root);
    return 0;
}
