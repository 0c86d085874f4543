#pragma once

#include "core/SoftwareLfoEngine.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text format of the library folder's LFO sidecar: the software-LFO snapshot of each slot that has one, one line
// per slot after three fixed lines. Reading is tolerant: comment, header and bad lines are skipped, malformed numbers
// read as 0, and every snapshot read is kept in the engine's ranges. Pure functions: no I/O, never throw; any thread.
class LfoSidecar final
{
public:
    using Snapshot = SoftwareLfoEngine::Snapshot;

    LfoSidecar() = delete;

    static constexpr const char* fileName = "xd-editor-lfo.txt";
    static constexpr juce::int64 maxFileBytes = 1 << 20; // a larger file is not read
    static constexpr int fieldCount = 25;                // slot, 9 per LFO, 6 for logic and crossfader

    struct Entry
    {
        int slot = 0; // 0..499
        Snapshot snapshot;
    };

    // "XD-EDITOR-LFO 1" and the two comment lines, each ended by CR LF.
    static std::string headerLines();

    // The slot's line without its line end: 25 fields separated by single spaces, values as stored, the phases with
    // four decimals.
    static std::string formatLine (int slot, const Snapshot& snapshot);

    // The entry of one line, or nothing for a comment, header, blank or short line or a slot outside 0..499.
    static std::optional<Entry> parseLine (std::string_view line);

    // The lines of a text, split at LF, CR LF or CR.
    static std::vector<std::string_view> splitLines (std::string_view text);

    // Every entry of a text, in file order (a slot given twice appears twice).
    static std::vector<Entry> parse (std::string_view text);

    // The leading integer of a token as C atoi reads it (white space, optional sign, digits; anything else 0), but
    // held at the int range instead of overflowing.
    static int leadingInt (std::string_view token) noexcept;

    // The leading decimal number of a token (optional sign, digits, optional fraction and exponent; anything else,
    // or a value beyond the double range, gives 0).
    static double leadingDouble (std::string_view token) noexcept;
};
