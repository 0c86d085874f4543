#pragma once

#include "core/SoftwareLfoEngine.h"

#include <juce_core/juce_core.h>

#include <functional>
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

    // Whether this version may rewrite a sidecar: one whose first line names another version of the format
    // ("XD-EDITOR-LFO " and anything but 1), or that holds control bytes no text has, belongs to another program.
    enum class Kind
    {
        ours,
        otherVersion,
        notText
    };
    static Kind kindOf (std::string_view text) noexcept;

    // The first line of a text, without its line end and without a UTF-8 byte-order mark in front.
    static std::string_view firstLine (std::string_view text) noexcept;

    // A line of an existing sidecar: its bytes with its own line end (none on a last line without one), the slot the
    // reader applies it to (-1 for none) with the setup it reads there, and whether a save replaces it.
    struct FileLine
    {
        std::string_view bytes;
        int slot = -1;
        Snapshot setup; // what the reader takes from it; meaningful only with a slot
        bool replaced = false;
    };

    // The lines of a sidecar's text in file order, without the format's own header lines; the lines that the reader
    // would apply to a slot, and for whose entry `replaced` is true, are marked replaced.
    static std::vector<FileLine> fileLines (std::string_view text,
                                            const std::function<bool (const Entry& entry)>& replaced);

    // The new text of a sidecar: the header once, then every line that is not replaced, byte for byte in its order,
    // with the own entries among them. An own entry takes the place of the first replaced line of its slot; without
    // one it goes right after the slot line before it in slot order (before the first slot line, or at the end when
    // there is none), so the lines that are no slot lines stay with the slot line below them. Own lines end with
    // CR LF, as does a kept last line that had no line end. Empty when the file would hold nothing but the header
    // (blank lines do not count).
    static std::string merge (const std::vector<FileLine>& lines, std::vector<Entry> own);

    // The leading integer of a token as C atoi reads it (white space, optional sign, digits; anything else 0), but
    // held at the int range instead of overflowing.
    static int leadingInt (std::string_view token) noexcept;

    // The leading decimal number of a token (optional sign, digits, optional fraction and exponent; anything else,
    // or a value beyond the double range, gives 0).
    static double leadingDouble (std::string_view token) noexcept;
};
