#pragma once

#include "core/SoftwareLfoEngine.h"
#include "device/PatchData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The librarian's memory: 500 program slots mirroring the synthesizer's program memories, each with flags and an
// optional software-LFO snapshot. It can be saved to and loaded from a library folder (one .syx program dump per
// filled slot, the LFO sidecar "xd-editor-lfo.txt" and the log "patchlibrary-debug.txt"); single slots can be exported
// to and imported from .syx files anywhere. Every program enters the library at exactly 1024 bytes.
//
// Message thread only (the state save and restore reach it under the message manager's lock), except slotLabel.
// Nothing here is real-time safe: the file operations block on I/O.
class PatchLibrary final
{
public:
    static constexpr int numSlots = 500;
    static constexpr juce::int64 maxSyxFileBytes = 64 * 1024; // a larger .syx file is refused before it is read
    static constexpr const char* debugLogName = "patchlibrary-debug.txt";
    // What the library's log is cut back to, before the next lines, once it holds more than MidiLog::maxBytes.
    static constexpr const char* debugLogTruncationLine = "=== patchlibrary-debug.txt truncated (exceeded 4MB) ===";

    // The result of a folder load: a failure with its sentence, or success naming the files that were skipped.
    struct LoadResult
    {
        juce::Result result = juce::Result::ok();
        // Empty when every file was read; else names the first five unreadable files and counts the rest, and
        // counts the .syx files skipped because their names are not valid text.
        juce::String skipped;
    };

    // The result of a save: a failure with its sentence, or success with a note when the library's LFO setups could
    // not go into the folder's sidecar.
    struct SaveResult
    {
        juce::Result result = juce::Result::ok();
        juce::String sidecarNote; // empty, or says that the setups were not saved there and why, naming the file
    };

    // What a .syx file's bytes hold: one program of exactly 1024 bytes, or the failure (naming path where the
    // sentence names the file).
    struct SyxProgram
    {
        juce::Result result = juce::Result::ok();
        PatchData program;
        size_t packedBytes = 0; // the 7-bit payload's size
    };

    PatchLibrary();

    // Takes a framed current-program (0x40) or program (0x4C) dump apart; its program number is not used. Pure, any
    // thread.
    static SyxProgram programFromSyx (const void* data, size_t size, const juce::String& path);

    // Stores a program in a slot (ignored outside 0..499): grown or cut to 1024 bytes, filled, onSynth as given;
    // unless keepLfo, the slot's snapshot is reset and hasLfo cleared.
    void setPatch (int slot, PatchData program, bool onSynth, bool keepLfo);

    // Empties a slot (0..499, not checked): the empty program, not filled, not on the synthesizer, snapshot reset.
    void emptySlot (int slot);

    // slot + 1 with at least three digits: 0 gives "001", 499 gives "500". No range check. Any thread.
    static juce::String slotLabel (int slot);

    // Creates the folder, writes every filled slot's file, then the sidecar. Saved again to the folder it was loaded
    // from or last saved to, it also removes the numbered files that it loaded or wrote there for slots since emptied.
    SaveResult saveLibraryToFolder (const juce::File& folder);

    // Writes one filled slot's file into folder, then removes the slot's older file there that this library loaded or
    // wrote (a renamed program leaves one file).
    juce::Result writeSlotFile (int slot, const juce::File& folder);

    // Saves one slot into folder: its file, then its line merged into the folder's existing sidecar (dropped when the
    // slot has no snapshot); every other line stays as it is on disk.
    SaveResult saveSlotToFolder (int slot, const juce::File& folder);

    // The library's contents were replaced from elsewhere (a Korg library file): it no longer belongs to its folder,
    // so the next save asks where to go instead of rewriting the old folder. The old folder is kept in formerFolder.
    void detachFromFolder();

    // Writes one filled slot to any file as a framed program dump on channel 0..15.
    juce::Result exportPatchSyx (int slot, const juce::File& file, int channel) const;

    // Reads one .syx file holding a current-program or program dump into a slot (not on the synthesizer, snapshot
    // reset). A failure leaves the slot as it was. The flag is not used. Nothing is written beside the file: its log
    // line goes to the library's folder, or without one to the editor's folder in Documents.
    juce::Result importPatchSyx (const juce::File& file, int slot, bool unused = false);

    // Replaces the whole library with the folder's .syx files and sidecar. Files that cannot be read are skipped;
    // the load fails only when it stored no program and some file failed, with that file's failure.
    LoadResult loadLibraryFromFolder (const juce::File& folder);

    // Applies folder's sidecar to the snapshots; returns the number of lines applied (0 without a readable sidecar).
    int loadLfoSidecar (const juce::File& folder);

    std::array<PatchData, numSlots> slots;
    std::array<bool, numSlots> filled {};
    std::array<bool, numSlots> onSynth {};
    juce::String libraryFolder;  // full path of the folder last saved to or loaded from; empty when none
    juce::String formerFolder;   // the folder the library had before detachFromFolder; empty when none
    int lfoSidecarSlotCount = 0; // sidecar lines applied by the last folder load
    std::array<SoftwareLfoEngine::Snapshot, numSlots> lfoSnapshots {};
    std::array<bool, numSlots> hasLfo {};

private:
    // Appends a line to "patchlibrary-debug.txt" in folder (not created; a line that cannot be written is lost); a
    // file above MidiLog::maxBytes is first replaced by debugLogTruncationLine. Between beginLogBatch and endLogBatch
    // the lines for that folder are gathered in one growing buffer and appended in one write.
    void logPatchLibrary (const juce::File& folder, const juce::String& text);
    void beginLogBatch (const juce::File& folder);
    void endLogBatch();

    bool isLibraryFolder (const juce::File& folder) const;
    // Where a single .syx import logs: the library's folder, else the editor's folder in Documents.
    juce::File singleImportLogFolder() const;
    // An import that logs in logFolder; with none, where a single import logs.
    juce::Result importInto (const juce::File& file, int slot, const juce::File& logFolder);

    // Merges the library's snapshots into folder's sidecar: the lines of the slots in `replaced` become this
    // library's (none where the slot has no snapshot), with addMissing also the snapshots of slots that have no line
    // there; a line that already reads as its slot's setup, and every other line on disk, stays byte for byte,
    // comments and lines it cannot read too. The file is deleted only when nothing but its header would be left. One
    // this version cannot read or may not rewrite (another version's, not text, too large, a folder), or that the
    // merge would make larger than a load reads, is left as it is; the result then says why when setups were not
    // saved.
    using SlotFlags = std::array<bool, numSlots>;
    juce::String mergeSidecar (const juce::File& folder, const SlotFlags& replaced, bool addMissing);
    // Removes the slot's numbered files in folder that this library loaded or wrote, except keep; returns how many.
    int removeOwnFiles (int slot, const juce::File& folder, const juce::File& keep = {});

    // Per slot, the numbered files ("NNN_....syx" of that slot) that this library loaded or wrote. Only these are
    // ever removed: the older file of a slot saved again, and the file of a slot emptied since.
    std::array<juce::Array<juce::File>, numSlots> ownFiles;

    // The slots whose lines in ownLinesFolder's sidecar this library loaded or wrote; a save to that folder replaces
    // them, and keeps the lines it does not own.
    juce::File ownLinesFolder;
    SlotFlags ownLines {};

    struct LogBatch
    {
        explicit LogBatch (const juce::File& f) : folder (f) {}
        juce::File folder;
        juce::MemoryOutputStream lines; // grows geometrically: a 500-slot load gathers about 100 KB
    };
    std::optional<LogBatch> logBatch;

    JUCE_DECLARE_NON_COPYABLE (PatchLibrary)
};
