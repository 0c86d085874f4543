#include "core/PatchLibrary.h"

#include "core/AtomicFileWriter.h"
#include "core/LfoSidecar.h"
#include "device/EditorFolder.h"
#include "device/FolderListing.h"
#include "device/MidiLog.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr int logBufferBytes = 16 * 1024;
constexpr int skippedNamesShown = 5; // a load names this many skipped files, then counts the rest
constexpr juce::juce_wchar firstC1 = 0x80, lastC1 = 0x9F, deleteChar = 0x7F;
const char* const untitled = "Untitled";

bool isSlot (int slot) noexcept
{
    return (unsigned) slot < (unsigned) PatchLibrary::numSlots;
}

bool isControl (juce::juce_wchar c) noexcept
{
    return c < ' ' || c == deleteChar || (c >= firstC1 && c <= lastC1);
}

// The text with every control character replaced, so that none reaches a log line or a status line.
juce::String printable (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += isControl (c) ? juce::juce_wchar ('?') : c;
    }
    return result;
}

// Appends lines (UTF-8) to the folder's log; the folder is not created, and lines that cannot be written are lost.
// A log grown past the MIDI log's bound is first cut back to its truncation line, so it never grows without end.
void appendToLog (const juce::File& folder, const void* lines, size_t size)
{
    if (size == 0 || ! folder.isDirectory())
        return;
    const auto file = folder.getChildFile (PatchLibrary::debugLogName);
    if (file.getSize() > MidiLog::maxBytes)
        MidiLog::reset (file, PatchLibrary::debugLogTruncationLine); // a failed cut leaves the file as it was
    juce::FileOutputStream out (file, logBufferBytes);
    if (out.openedOk())
        out.write (lines, size);
}

// One line of the library's log: "[" + time of day + "] " + text + CR LF, written into out.
void writeLogLine (juce::OutputStream& out, const juce::String& text)
{
    out << "[" << MidiLog::timeOfDay (juce::Time::getCurrentTime()) << "] " << printable (text) << "\r\n";
}

juce::String tooLargeText (const juce::String& path)
{
    return "Too large for a program dump (over 64 KB): " + path;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// The start of a line from a file as a status line may show it: printable ASCII, other bytes as "?".
juce::String shownStart (std::string_view line)
{
    constexpr size_t shownBytes = 40;
    constexpr char firstPrintable = ' ', lastPrintable = '~';
    juce::String text;
    for (const char c : line.substr (0, shownBytes))
        text += c >= firstPrintable && c <= lastPrintable ? c : '?';
    return line.size() > shownBytes ? text + "..." : text;
}

juce::String prefixOf (int slot)
{
    return juce::String::formatted ("%03d_", slot);
}

// True when name starts with the slot's own three digits and "_".
bool hasSlotPrefix (const juce::String& name, int slot)
{
    return name.startsWith (prefixOf (slot));
}

// The slot that a file name gives: the leading number before its first "_" (0 without one), or -1 when that is
// outside 0..499.
int slotOfFileName (const juce::File& file)
{
    const auto number = file.getFileNameWithoutExtension().upToFirstOccurrenceOf ("_", false, false);
    const int slot = LfoSidecar::leadingInt (number.toStdString());
    return isSlot (slot) ? slot : -1;
}

// The program's name made fit for a file name; "Untitled" when nothing is left.
juce::String fileNamePart (const PatchData& program)
{
    auto name = program.getDisplayName();
    juce::String clean;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isControl (c))
            clean += c;
    clean = juce::File::createLegalFileName (clean).trim();
    return clean.isEmpty() ? juce::String (untitled) : clean;
}

juce::String slotFileName (int slot, const PatchData& program)
{
    return prefixOf (slot) + juce::String::formatted ("%03d", slot + 1) + "_" + fileNamePart (program) + ".syx";
}

enum class ReadOutcome
{
    ok,
    unreadable,
    tooLarge
};

// Reads a whole file of at most maxBytes; a larger one is refused before its content is read.
ReadOutcome readLimited (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    if (! file.existsAsFile())
        return ReadOutcome::unreadable;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return ReadOutcome::unreadable;
    if (in.getTotalLength() > maxBytes)
        return ReadOutcome::tooLarge;
    // One byte more than allowed shows a file that grew since it was measured.
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    if (in.getStatus().failed())
        return ReadOutcome::unreadable;
    return (juce::int64) data.getSize() > maxBytes ? ReadOutcome::tooLarge : ReadOutcome::ok;
}

std::string_view viewOf (const juce::MemoryBlock& data)
{
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// Reads an existing sidecar into data; says why a save must leave it as it is, or nothing when the save may rewrite it.
juce::String whySidecarIsLeft (const juce::File& file, juce::MemoryBlock& data)
{
    if (file.isDirectory())
        return "is a folder";
    switch (readLimited (file, LfoSidecar::maxFileBytes, data))
    {
        case ReadOutcome::ok:
            break;
        case ReadOutcome::unreadable:
            return "could not be read";
        case ReadOutcome::tooLarge:
            return "is larger than 1 MB";
    }
    switch (LfoSidecar::kindOf (viewOf (data)))
    {
        case LfoSidecar::Kind::ours:
            break;
        case LfoSidecar::Kind::otherVersion:
            return "is from another version (" + quoted (shownStart (LfoSidecar::firstLine (viewOf (data)))) + ")";
        case LfoSidecar::Kind::notText:
            return "is not a text file";
    }
    return {};
}

juce::String describeUnreadable (const juce::StringArray& names)
{
    if (names.isEmpty())
        return {};
    juce::StringArray shown;
    for (int i = 0; i < names.size() && i < skippedNamesShown; ++i)
        shown.add (names[i]);
    auto text = "Skipped " + juce::String (names.size()) + (names.size() == 1 ? " file" : " files")
                + " that could not be read: " + shown.joinIntoString (", ");
    if (names.size() > skippedNamesShown)
        text << " and " << (names.size() - skippedNamesShown) << " more";
    return text + ".";
}

// The load's note: the files skipped as unreadable, and those skipped because their names are not text (they cannot
// be named, only counted).
juce::String describeSkipped (const juce::StringArray& unreadable, int namesNotText)
{
    auto text = describeUnreadable (unreadable);
    if (namesNotText > 0)
        text << (text.isEmpty() ? "" : " ") << "Skipped " << namesNotText
             << (namesNotText == 1 ? " .syx file whose name is" : " .syx files whose names are")
             << " not valid UTF-8 text.";
    return text;
}
} // namespace

//==============================================================================
PatchLibrary::PatchLibrary() = default;

juce::String PatchLibrary::slotLabel (int slot)
{
    return juce::String::formatted ("%03d", slot + 1);
}

void PatchLibrary::setPatch (int slot, PatchData program, bool isOnSynth, bool keepLfo)
{
    if (! isSlot (slot))
        return;
    program.bytes.resize (PatchData::programSize, 0);
    slots[(size_t) slot] = std::move (program);
    filled[(size_t) slot] = true;
    onSynth[(size_t) slot] = isOnSynth;
    if (! keepLfo)
    {
        lfoSnapshots[(size_t) slot] = {};
        hasLfo[(size_t) slot] = false;
    }
}

void PatchLibrary::logPatchLibrary (const juce::File& folder, const juce::String& text)
{
    if (logBatch.has_value() && logBatch->folder == folder)
    {
        writeLogLine (logBatch->lines, text);
        return;
    }
    juce::MemoryOutputStream line;
    writeLogLine (line, text);
    appendToLog (folder, line.getData(), line.getDataSize());
}

void PatchLibrary::beginLogBatch (const juce::File& folder)
{
    logBatch.emplace (folder);
}

void PatchLibrary::endLogBatch()
{
    if (logBatch.has_value())
        appendToLog (logBatch->folder, logBatch->lines.getData(), logBatch->lines.getDataSize());
    logBatch.reset();
}

void PatchLibrary::emptySlot (int slot)
{
    const auto i = (size_t) slot;
    slots[i] = PatchData();
    filled[i] = false;
    onSynth[i] = false;
    lfoSnapshots[i] = {};
    hasLfo[i] = false;
}

bool PatchLibrary::isLibraryFolder (const juce::File& folder) const
{
    // A relative text would make juce::File assert; the library only ever stores full paths.
    return juce::File::isAbsolutePath (libraryFolder) && juce::File (libraryFolder) == folder;
}

//==============================================================================
int PatchLibrary::removeOwnFiles (int slot, const juce::File& folder, const juce::File& keep)
{
    int removed = 0;
    auto& own = ownFiles[(size_t) slot];
    for (int i = own.size(); --i >= 0;)
    {
        const auto file = own.getReference (i);
        if (file == keep || file.getParentDirectory() != folder || ! hasSlotPrefix (file.getFileName(), slot))
            continue;
        if (file.existsAsFile() && file.deleteFile())
            ++removed;
        own.remove (i);
    }
    return removed;
}

PatchLibrary::SaveResult PatchLibrary::saveLibraryToFolder (const juce::File& folder)
{
    const auto created = folder.createDirectory();
    if (created.failed())
        return { created, {} };

    // Only the folder the library came from or was last saved to: a folder chosen anew loses none of its files.
    const bool sameFolder = isLibraryFolder (folder);
    libraryFolder = folder.getFullPathName();

    // The log's lines of the whole save go to the file in one append at its end.
    beginLogBatch (folder);
    const juce::ScopeGuard flushLog { [this] { endLogBatch(); } };

    // The sidecar lines this save answers for: the slots it writes or empties, and in the library's own folder the
    // lines it loaded or wrote there. Every other line belongs to a library that shares the folder.
    SlotFlags replaced {};
    if (ownLinesFolder == folder)
        replaced = ownLines;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (filled[(size_t) slot])
        {
            const auto r = writeSlotFile (slot, folder);
            if (r.failed())
                return { r, {} };
            replaced[(size_t) slot] = true;
        }
        else if (sameFolder && removeOwnFiles (slot, folder) > 0)
        {
            // The user emptied this slot: its file would bring the program back on the next load.
            logPatchLibrary (folder, "REMOVE slot " + juce::String (slot) + ": emptied since it was saved or loaded");
            replaced[(size_t) slot] = true;
        }
    }

    return { juce::Result::ok(), mergeSidecar (folder, replaced, true) };
}

juce::Result PatchLibrary::writeSlotFile (int slot, const juce::File& folder)
{
    if (! isSlot (slot) || ! filled[(size_t) slot])
        return juce::Result::fail ("Slot is empty");

    const auto& program = slots[(size_t) slot];
    const auto file = folder.getChildFile (slotFileName (slot, program));
    logPatchLibrary (folder, "SAVE slot " + juce::String (slot) + " name=" + quoted (program.getDisplayName()) + " -> "
                                 + file.getFileName());

    // The new file first: when it cannot be written, the slot's old file is still there.
    const auto written = exportPatchSyx (slot, file, 0);
    if (written.failed())
        return written;

    // A renamed program leaves exactly one file for its slot.
    removeOwnFiles (slot, folder, file);
    ownFiles[(size_t) slot].addIfNotAlreadyThere (file);
    return written;
}

PatchLibrary::SaveResult PatchLibrary::saveSlotToFolder (int slot, const juce::File& folder)
{
    const auto written = writeSlotFile (slot, folder);
    if (written.failed())
        return { written, {} };

    SlotFlags replaced {};
    replaced[(size_t) slot] = true;
    return { written, mergeSidecar (folder, replaced, false) };
}

juce::String PatchLibrary::mergeSidecar (const juce::File& folder, const SlotFlags& replaced, bool addMissing)
{
    const auto file = folder.getChildFile (LfoSidecar::fileName);
    // What the status says when the setups this save answers for cannot go into the file, which stays as it is.
    const auto notSaved = [this, &replaced, addMissing] (const juce::String& why) {
        int setups = 0;
        for (size_t i = 0; i < (size_t) numSlots; ++i)
            setups += hasLfo[i] && (replaced[i] || addMissing) ? 1 : 0;
        if (setups == 0)
            return juce::String();
        return juce::String (setups == 1 ? "LFO setup" : "LFO setups") + " not saved there: " + LfoSidecar::fileName
               + " " + why + " and was left as it is.";
    };

    juce::MemoryBlock existing;
    if (file.exists())
    {
        // Another program's file, or one that cannot be read whole, is left as it is rather than lost.
        const auto whyLeft = whySidecarIsLeft (file, existing);
        if (whyLeft.isNotEmpty())
            return notSaved (whyLeft);
    }

    // A line that already reads as its slot's setup stays byte for byte (a newer version's extra fields and values
    // this version keeps in range included): only a setup that differs from what its line reads as is written anew.
    const auto readsAsSetup = [this] (int slot, const SoftwareLfoEngine::Snapshot& setup) {
        return hasLfo[(size_t) slot] && setup == lfoSnapshots[(size_t) slot];
    };
    const auto lines = LfoSidecar::fileLines (viewOf (existing), [&] (const LfoSidecar::Entry& line) {
        return replaced[(size_t) line.slot] && ! readsAsSetup (line.slot, line.snapshot);
    });
    SlotFlags onDisk {};
    SlotFlags readsAsOwn {}; // the slot's last line, the one the reader keeps, already reads as its setup
    for (const auto& line : lines)
    {
        if (line.slot < 0)
            continue;
        onDisk[(size_t) line.slot] = onDisk[(size_t) line.slot] || ! line.replaced;
        readsAsOwn[(size_t) line.slot] = readsAsSetup (line.slot, line.setup);
    }

    SlotFlags answered {};
    std::vector<LfoSidecar::Entry> own;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto i = (size_t) slot;
        if (! replaced[i] && ! (addMissing && ! onDisk[i]))
            continue;
        answered[i] = true;
        if (hasLfo[i] && ! readsAsOwn[i])
            own.push_back ({ slot, lfoSnapshots[i] });
    }

    const auto text = LfoSidecar::merge (lines, std::move (own));
    // Never written larger than a load reads: that file would lose every setup in it.
    if ((juce::int64) text.size() > LfoSidecar::maxFileBytes)
        return notSaved ("would be larger than 1 MB");

    if (ownLinesFolder != folder)
    {
        ownLinesFolder = folder;
        ownLines = {};
    }
    for (size_t i = 0; i < (size_t) numSlots; ++i)
        if (answered[i])
            ownLines[i] = hasLfo[i];

    if (text.empty())
    {
        if (file.existsAsFile())
            file.deleteFile();
        return {};
    }
    if (folder.isDirectory())
        AtomicFileWriter::replace (file, text.data(), text.size());
    return {};
}

void PatchLibrary::detachFromFolder()
{
    if (libraryFolder.isNotEmpty())
        formerFolder = libraryFolder;
    libraryFolder = {};
    for (auto& own : ownFiles)
        own.clearQuick();
    ownLinesFolder = juce::File();
    ownLines = {};
}

//==============================================================================
juce::Result PatchLibrary::exportPatchSyx (int slot, const juce::File& file, int channel) const
{
    if (! isSlot (slot) || ! filled[(size_t) slot])
        return juce::Result::fail ("Slot is empty");

    // Exactly one program record, whatever was stored directly into the slot.
    auto program = slots[(size_t) slot].bytes;
    program.resize (PatchData::programSize, 0);
    const auto body = MinilogueXD::buildProgramDump (channel, slot, program);

    juce::MemoryBlock message;
    message.append (&sysExStart, 1);
    message.append (body.data(), body.size());
    message.append (&sysExEnd, 1);

    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory())
        parent.createDirectory(); // a failure shows in the write

    if (! AtomicFileWriter::replace (file, message))
        return juce::Result::fail ("Could not write " + printable (file.getFullPathName()));
    return juce::Result::ok();
}

PatchLibrary::SyxProgram PatchLibrary::programFromSyx (const void* data, size_t size, const juce::String& path)
{
    SyxProgram out;
    const auto fail = [&out] (const juce::String& text) {
        out.result = juce::Result::fail (text);
        return out;
    };

    if ((juce::int64) size > maxSyxFileBytes)
        return fail (tooLargeText (path));

    const auto* bytes = static_cast<const uint8_t*> (data);
    if (size < 2 || bytes[0] != sysExStart || bytes[size - 1] != sysExEnd)
        return fail ("Not a valid .syx file (missing F0/F7 framing)");

    const auto parsed = MinilogueXD::parse (std::vector<uint8_t> (bytes + 1, bytes + size - 1));
    if (! parsed.valid)
        return fail ("Unrecognized SysEx content in " + path);
    if (parsed.function != MinilogueXD::currentProgramDataDump && parsed.function != MinilogueXD::programDataDump)
        return fail ("File does not contain a program data dump");

    auto unpacked = SysExCodec::unpackFrom7Bit (parsed.payload);
    if (unpacked.size() < PatchData::programSize)
        return fail ("The program dump in " + path + " is incomplete (" + juce::String (unpacked.size()) + " of "
                     + juce::String (PatchData::programSize) + " bytes)");
    unpacked.resize (PatchData::programSize);
    out.program = PatchData (std::move (unpacked));
    out.packedBytes = parsed.payload.size();
    return out;
}

juce::File PatchLibrary::singleImportLogFolder() const
{
    // A relative text would make juce::File assert; the library only ever stores full paths.
    if (juce::File::isAbsolutePath (libraryFolder))
        if (const juce::File own (libraryFolder); own.isDirectory())
            return own;
    auto documents = EditorFolder::documents();
    documents.createDirectory(); // a failure loses the line, as any log line that cannot be written
    return documents;
}

juce::Result PatchLibrary::importPatchSyx (const juce::File& file, int slot, bool)
{
    return importInto (file, slot, {});
}

juce::Result PatchLibrary::importInto (const juce::File& file, int slot, const juce::File& logFolder)
{
    if (! isSlot (slot))
        return juce::Result::fail ("Slot out of range");

    const auto path = printable (file.getFullPathName());
    juce::MemoryBlock data;
    switch (readLimited (file, maxSyxFileBytes, data))
    {
        case ReadOutcome::ok:
            break;
        case ReadOutcome::unreadable:
            return juce::Result::fail ("Could not read " + path);
        case ReadOutcome::tooLarge:
            return juce::Result::fail (tooLargeText (path));
    }

    auto read = programFromSyx (data.getData(), data.getSize(), path);
    if (read.result.failed())
        return read.result;

    logPatchLibrary (logFolder == juce::File() ? singleImportLogFolder() : logFolder,
                     "  importPatchSyx " + file.getFileName() + ": payload7bit.size()="
                         + juce::String (read.packedBytes) + " unpacked.size()="
                         + juce::String (read.program.bytes.size()) + " name=" + quoted (read.program.getDisplayName()));

    setPatch (slot, std::move (read.program), false, false);
    return juce::Result::ok();
}

//==============================================================================
PatchLibrary::LoadResult PatchLibrary::loadLibraryFromFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return { juce::Result::fail ("Not a folder: " + printable (folder.getFullPathName())), {} };

    libraryFolder = folder.getFullPathName();
    beginLogBatch (folder);
    const juce::ScopeGuard flushLog { [this] { endLogBatch(); } };

    for (auto& own : ownFiles)
        own.clearQuick();
    for (int slot = 0; slot < numSlots; ++slot)
        emptySlot (slot);

    // One file per slot; of two, the later modified one (equal times keep the first listed).
    std::array<juce::File, numSlots> chosen;
    std::array<juce::int64, numSlots> chosenTime {};
    // Listed by name bytes: a name that is not text is counted, never made into a file.
    const FolderListing listing (folder, ".syx");
    for (const auto& file : listing.files)
    {
        const int slot = slotOfFileName (file);
        if (slot < 0)
            continue;
        const auto i = (size_t) slot;
        const auto time = file.getLastModificationTime().toMilliseconds();
        if (chosen[i] == juce::File())
        {
            chosen[i] = file;
            chosenTime[i] = time;
            continue;
        }
        logPatchLibrary (folder, "LOAD slot " + juce::String (slot) + ": found duplicate files "
                                     + chosen[i].getFileName() + " and " + file.getFileName()
                                     + " - using the more recent one and ignoring the other");
        if (time > chosenTime[i])
        {
            chosen[i] = file;
            chosenTime[i] = time;
        }
    }

    // A file that cannot be read is skipped, so one damaged file does not cost the rest of the library.
    int stored = 0;
    juce::Result firstFailure = juce::Result::ok();
    juce::StringArray skipped;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& file = chosen[(size_t) slot];
        if (file == juce::File())
            continue;

        const auto r = importInto (file, slot, folder);
        if (r.failed())
        {
            if (firstFailure.wasOk())
                firstFailure = r;
            skipped.add (printable (file.getFileName()));
            continue;
        }

        ++stored;
        logPatchLibrary (folder, "LOAD slot " + juce::String (slot) + " from " + file.getFileName() + " -> name="
                                     + quoted (slots[(size_t) slot].getDisplayName()));
        if (hasSlotPrefix (file.getFileName(), slot))
            ownFiles[(size_t) slot].add (file);
    }

    // Read even when files were skipped: a later save must not drop setups whose programs are still on disk.
    lfoSidecarSlotCount = loadLfoSidecar (folder);
    ownLinesFolder = folder;
    ownLines = hasLfo; // every slot's snapshot came from this folder's sidecar

    const auto note = describeSkipped (skipped, listing.namesNotText);
    if (stored == 0 && firstFailure.failed())
        return { firstFailure, note };
    return { juce::Result::ok(), note };
}

int PatchLibrary::loadLfoSidecar (const juce::File& folder)
{
    juce::MemoryBlock data;
    if (readLimited (folder.getChildFile (LfoSidecar::fileName), LfoSidecar::maxFileBytes, data) != ReadOutcome::ok)
        return 0;

    int applied = 0;
    for (const auto& entry : LfoSidecar::parse (viewOf (data)))
    {
        lfoSnapshots[(size_t) entry.slot] = entry.snapshot;
        hasLfo[(size_t) entry.slot] = true;
        ++applied;
    }
    return applied;
}
