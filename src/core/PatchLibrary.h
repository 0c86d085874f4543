#pragma once

#include "core/SoftwareLfoEngine.h"
#include "device/PatchData.h"

#include <juce_core/juce_core.h>

#include <array>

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

    // The result of a folder load: a failure with its sentence, or success naming the files that were skipped.
    struct LoadResult
    {
        juce::Result result = juce::Result::ok();
        juce::String skipped; // empty when every file was read; else names the first five and counts the rest
    };

    PatchLibrary();

    // Stores a program in a slot (ignored outside 0..499): grown or cut to 1024 bytes, filled, onSynth as given;
    // unless keepLfo, the slot's snapshot is reset and hasLfo cleared.
    void setPatch (int slot, PatchData program, bool onSynth, bool keepLfo);

    // slot + 1 with at least three digits: 0 gives "001", 499 gives "500". No range check. Any thread.
    static juce::String slotLabel (int slot);

    // Creates the folder, writes every filled slot's file, then the sidecar. Saved again to the folder it was loaded
    // from or last saved to, it also removes the numbered files that it loaded or wrote there for slots since emptied.
    juce::Result saveLibraryToFolder (const juce::File& folder);

    // Writes one filled slot's file into folder, then removes that slot's other numbered files there.
    juce::Result writeSlotFile (int slot, const juce::File& folder);

    // Saves one slot into folder: its file, then its line merged into the folder's existing sidecar (dropped when the
    // slot has no snapshot); the other slots' lines stay as they are on disk.
    juce::Result saveSlotToFolder (int slot, const juce::File& folder);

    // Rewrites folder's sidecar from every slot that has a snapshot, or deletes it when none has. Failures are silent.
    void saveLfoSidecar (const juce::File& folder) const;

    // Writes one filled slot to any file as a framed program dump on channel 0..15.
    juce::Result exportPatchSyx (int slot, const juce::File& file, int channel) const;

    // Reads one .syx file holding a current-program or program dump into a slot (not on the synthesizer, snapshot
    // reset). A failure leaves the slot as it was. The flag is not used.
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
    int lfoSidecarSlotCount = 0; // sidecar lines applied by the last folder load
    std::array<SoftwareLfoEngine::Snapshot, numSlots> lfoSnapshots {};
    std::array<bool, numSlots> hasLfo {};

private:
    // Files of a folder listing that carry a slot's three-digit prefix, per slot.
    using FilesBySlot = std::array<juce::Array<juce::File>, numSlots>;

    static FilesBySlot listSlotFiles (const juce::File& folder);
    juce::Result writeSlotFileAmong (int slot, const juce::File& folder, const juce::Array<juce::File>& present);
    bool isLibraryFolder (const juce::File& folder) const;
    void emptySlot (int slot);

    // Per slot, the numbered file that this library loaded or wrote for it in its library folder; none when there is
    // none. Only these are removed when their slot has been emptied, and only from that same folder.
    std::array<juce::File, numSlots> ownFiles;

    JUCE_DECLARE_NON_COPYABLE (PatchLibrary)
};
