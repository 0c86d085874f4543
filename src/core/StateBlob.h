#pragma once

#include "core/SoftwareLfoEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The processor's saved state: a little-endian byte stream without magic or version whose layout is fixed by the
// order of its fields. After the header (MIDI channel and edit-buffer length) every section is optional on reading,
// and every value read is checked or limited before it is handed out. Pure functions: no I/O, never throw; any
// thread; not real-time safe (they allocate).
class PatchLibrary;

class StateBlob final
{
public:
    using Snapshot = SoftwareLfoEngine::Snapshot;
    using LfoState = Snapshot::LfoState;

    StateBlob() = delete;

    static constexpr int maxProgramBytes = 4096; // longest program record the reader accepts
    static constexpr int liveLfoBytes = 37;      // one live LFO record
    static constexpr int logicBytes = 24;        // logic and crossfader: six int32
    static constexpr int snapshotBytes = 98;     // a slot's snapshot record
    static constexpr int maxHostValues = 256;    // most host values the reader takes

    struct LogicAndXfade
    {
        int function = 0;
        int target = SoftwareLfoEngine::TargetId::none;
        int depth = 0;
        int mix = 0;
        int xfadeTarget = SoftwareLfoEngine::TargetId::none;
        int xfadeDepth = 0;
    };

    struct SlotRecord
    {
        int slot = 0;                 // 0..499
        bool onSynth = false;
        std::vector<uint8_t> program; // 1..4096 bytes; the reader grows a shorter one to 1024
        bool hasLfo = false;
        Snapshot snapshot;            // reset unless hasLfo
    };

    // What a blob holds. The writer writes every section (an absent one as its zero value); the reader leaves out
    // the sections that were missing, or whose values were out of range, and keeps the slot records it read before
    // the first damaged one.
    struct Contents
    {
        int channel = 0;                   // 0..15 after reading
        std::vector<uint8_t> program;      // the edit buffer; at least 1024 bytes after reading
        juce::String libraryFolder;        // as stored; may be empty or relative
        std::optional<std::array<LfoState, 2>> liveLfos; // LFO 2, LFO 3, kept in range
        std::optional<LogicAndXfade> logic;              // kept in range; only read after liveLfos
        std::optional<std::pair<int, int>> editorSize;   // width 1240..2400, height 500..1400
        std::optional<int> librarianRow;                 // -1..499
        std::optional<double> librarianScroll;           // 0..1
        std::optional<int> uiScalePercent;               // 25, 50, 75, 100, 125, 150 or 200
        std::optional<bool> hints;
        std::vector<SlotRecord> slots;                   // ascending when written; snapshots kept in range
        // After the slot records, in blobs that have them; read only when every slot record before was whole.
        std::optional<int> currentProgram;               // the host's current program, 0..499
        std::optional<std::vector<int>> hostValues;      // host values that no program holds, as stored
    };

    // Replaces destination's content with the blob. A program longer than 4096 bytes is written cut to 4096, so
    // that the blob can always be read back.
    static void write (const Contents& contents, juce::MemoryBlock& destination);

    // The same with the slot records taken from the library's filled slots, in slot order (contents.slots unused).
    static void write (const Contents& contents, const PatchLibrary& library, juce::MemoryBlock& destination);

    // Nothing when the blob is shorter than its header or its edit-buffer length is not 1..4096.
    static std::optional<Contents> read (const void* data, size_t size);
};
