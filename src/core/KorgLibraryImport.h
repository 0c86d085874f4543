#pragma once

#include "core/PatchLibrary.h"

#include <juce_core/juce_core.h>

// Reads the library (.mnlgxdlib) and single-program (.mnlgxdprog) files of Korg's own librarian: ZIP archives whose
// "<name>_<slot>.prog_bin" entries each hold one 1024-byte program. The archive is read whole before the library is
// touched, so a file without one readable program leaves every slot as it was. Files are only read, never extracted.
// Message thread (it writes the library); blocks on file I/O.
namespace KorgLibraryImport
{
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024; // a larger file is refused before it is opened

struct Outcome
{
    juce::Result result = juce::Result::ok();
    int count = 0; // program entries stored, a slot given twice counted twice
};

// Replaces the whole library with the archive's programs (not on the synthesizer, snapshots reset); the library is
// left without a folder.
Outcome importKorgLibrary (PatchLibrary& library, const juce::File& file);

// Same, from an archive in a stream; name is the file's name for the failure texts. Any size is read.
Outcome importKorgLibrary (PatchLibrary& library, juce::InputStream& in, const juce::String& name);

// The 0-based slot of an entry name: the number after the first "_" of its last path component ("/" or "\"),
// read as a leading decimal integer (white space and a sign allowed, no digits is 0); -1 outside 0..499.
int slotOfEntry (const juce::String& entryName);
} // namespace KorgLibraryImport
