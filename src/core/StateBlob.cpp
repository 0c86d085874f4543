/*
 * Serializes the processor state to a little-endian byte stream and parses it back. Writer appends
 * the head sections, a slot count, each slot record and the tail into a MemoryBlock, and trims the
 * block to the written length when it is destroyed; the two write overloads differ only in where
 * the slot records come from. Reader walks the same order and returns zeros instead of reading
 * past its end, while read checks the room left before each optional section, so a cut-off blob
 * still yields the sections before the cut. A damaged slot section stops the read there, keeping
 * the records already taken and skipping the host sections.
 */
#include "core/StateBlob.h"

#include "core/PatchLibrary.h"
#include "device/PatchData.h"
#include "device/TextFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
using LfoState = StateBlob::LfoState;
using Snapshot = StateBlob::Snapshot;

constexpr size_t headerBytes = 8;     // channel, edit-buffer length
constexpr size_t sizeBytes = 8;       // editor width, height
constexpr size_t positionBytes = 12;  // librarian row, scroll
constexpr size_t intBytes = 4;
constexpr size_t slotHeadBytes = 9;   // slot, on-synth byte, program length
constexpr int minEditorWidth = 1240, maxEditorWidth = 2400;
constexpr int minEditorHeight = 500, maxEditorHeight = 1400;
// read accepts librarian rows from -1 up to this value.
constexpr int lastLibrarianRow = PatchLibrary::numSlots - 1;
// The only percentages read accepts; any other stored value leaves uiScalePercent empty.
constexpr int uiScales[] = { 25, 50, 75, 100, 125, 150, 200 };

// Reads little-endian values; past the end every value reads as 0.
class Reader
{
public:
    // Only the pointer is kept, so data must outlive the reader.
    Reader (const void* data, size_t size) : bytes (static_cast<const uint8_t*> (data)), end (size) {}

    size_t remaining() const noexcept { return end - pos; }

    // Past the end it returns 0 without advancing, so pos never passes end and remaining() cannot
    // wrap.
    uint8_t byte() noexcept { return pos < end ? bytes[pos++] : 0; }

    int int32() noexcept
    {
        uint32_t v = 0;
        for (size_t i = 0; i < intBytes; ++i)
            v |= (uint32_t) byte() << (8 * i);
        // The unsigned value is reinterpreted through memcpy, so the bytes FF FF FF FF give -1
        // without a signed overflow.
        int32_t signedValue;
        std::memcpy (&signedValue, &v, sizeof v);
        return signedValue;
    }

    double float64() noexcept
    {
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof v; ++i)
            v |= (uint64_t) byte() << (8 * i);
        double d;
        std::memcpy (&d, &v, sizeof d);
        return d;
    }

    // n bytes; those beyond the end read as 0. Room for a whole program record is reserved.
    std::vector<uint8_t> block (size_t n)
    {
        std::vector<uint8_t> out;
        // Reserving the larger size lets grownToProgramSize pad this vector in place instead of
        // reallocating.
        out.reserve (std::max (n, PatchData::programSize));
        // Only the bytes present are copied and pos moves by that count: asking for 10 with 4 left
        // gives 4 data bytes, 6 zeros and an exhausted reader.
        const auto available = std::min (n, remaining());
        out.assign (bytes + pos, bytes + pos + available);
        out.resize (n, 0);
        pos += available;
        return out;
    }

    // UTF-8 up to the next 0 byte (or the end), which is consumed. Bytes that are not UTF-8 give an empty text:
    // juce::String must never see them.
    juce::String text()
    {
        const auto* start = bytes + pos;
        // The search covers only the remaining bytes, so text without a terminator takes the rest
        // of the blob.
        const auto* stop = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));
        const size_t length = stop != nullptr ? (size_t) (stop - start) : remaining();
        // Skips the text and its 0; without a 0, length + 1 exceeds remaining() and the min stops
        // pos at the end.
        pos += std::min (remaining(), length + 1);

        return TextFiles::fromUtf8 (start, length).value_or (juce::String());
    }

private:
    const uint8_t* bytes;
    size_t end;
    size_t pos = 0;
};

// Seven int32, one byte and one double: 37 bytes. Writer::liveLfo must keep this order, with
// keySync right after rate.
LfoState readLiveLfo (Reader& in)
{
    LfoState s;
    s.waveform = in.int32();
    s.rateMode = in.int32();
    s.rate = in.int32();
    s.keySync = in.byte() != 0;
    s.keyTrackNote = in.int32();
    s.phaseDeg = in.float64();
    s.slew = in.int32();
    s.target = in.int32();
    s.depth = in.int32();
    return SoftwareLfoEngine::keptInRange (s);
}

// Same fields and size as the live record, but keyTrackNote and slew come before keySync. The
// fields are not clamped here; readSnapshot clamps the whole snapshot.
LfoState readSnapshotLfo (Reader& in)
{
    LfoState s;
    s.waveform = in.int32();
    s.rateMode = in.int32();
    s.rate = in.int32();
    s.keyTrackNote = in.int32();
    s.slew = in.int32();
    s.keySync = in.byte() != 0;
    s.phaseDeg = in.float64();
    s.target = in.int32();
    s.depth = in.int32();
    return s;
}

// Two 37-byte LFO records and six int32 make the 98 bytes that readSlots checks for before calling
// this.
Snapshot readSnapshot (Reader& in)
{
    Snapshot s;
    s.lfo2 = readSnapshotLfo (in);
    s.lfo3 = readSnapshotLfo (in);
    s.logicFunction = in.int32();
    s.logicTarget = in.int32();
    s.logicDepth = in.int32();
    s.xfadeMix = in.int32();
    s.xfadeTarget = in.int32();
    s.xfadeDepth = in.int32();
    return SoftwareLfoEngine::keptInRange (s);
}

StateBlob::LogicAndXfade readLogic (Reader& in)
{
    // A temporary Snapshot is used so the same keptInRange rules apply to these six values; its
    // LFO fields stay at their defaults and are dropped.
    Snapshot s;
    s.logicFunction = in.int32();
    s.logicTarget = in.int32();
    s.logicDepth = in.int32();
    s.xfadeMix = in.int32();
    s.xfadeTarget = in.int32();
    s.xfadeDepth = in.int32();
    s = SoftwareLfoEngine::keptInRange (s);
    return { s.logicFunction, s.logicTarget, s.logicDepth, s.xfadeMix, s.xfadeTarget, s.xfadeDepth };
}

bool isProgramLength (int n) noexcept
{
    // Zero and negative lengths are refused, as is anything over maxProgramBytes.
    return n >= 1 && n <= StateBlob::maxProgramBytes;
}

std::vector<uint8_t> grownToProgramSize (std::vector<uint8_t> program)
{
    // Shorter programs are padded with zeros; longer ones are kept whole.
    if (program.size() < PatchData::programSize)
        program.resize (PatchData::programSize, 0);
    return program;
}

// Says whether the slot section was whole (a count of 0 included), so that the sections after it can be read.
bool readSlots (Reader& in, std::vector<StateBlob::SlotRecord>& slots)
{
    // Without a count there is no slot section, so c.slots stays empty and the host sections are
    // not read.
    if (in.remaining() < intBytes)
        return false;
    const int count = in.int32();
    if (count < 0 || count > PatchLibrary::numSlots)
        return false;
    slots.reserve ((size_t) count);

    for (int k = 0; k < count; ++k)
    {
        if (in.remaining() < slotHeadBytes)
            return false;
        StateBlob::SlotRecord record;
        record.slot = in.int32();
        record.onSynth = in.byte() != 0;
        const int m = in.int32();
        // The remaining() test keeps block from padding a slot's program: a record whose bytes are
        // cut short ends the section.
        if (record.slot < 0 || record.slot >= PatchLibrary::numSlots || ! isProgramLength (m)
            || in.remaining() < (size_t) m)
            return false;
        record.program = grownToProgramSize (in.block ((size_t) m));
        slots.push_back (std::move (record));

        // The record is already pushed, so a blob that ends before the flag byte keeps it without
        // a snapshot.
        if (in.remaining() < 1)
            return false;
        if (in.byte() == 0)
            continue;
        if (in.remaining() < (size_t) StateBlob::snapshotBytes)
            return false;
        slots.back().snapshot = readSnapshot (in);
        slots.back().hasLfo = true;
    }
    return true;
}

// The host's current program, then the count and values of the host values that no program holds.
void readHostSections (Reader& in, StateBlob::Contents& c)
{
    // Each part is checked on its own: an out-of-range program is skipped, but the value count
    // after it is still read.
    if (in.remaining() < intBytes)
        return;
    const int program = in.int32();
    if (program >= 0 && program < PatchLibrary::numSlots)
        c.currentProgram = program;

    if (in.remaining() < intBytes)
        return;
    const int count = in.int32();
    // The whole list must be present or none is taken; a count of 0 gives an empty but present
    // list.
    if (count < 0 || count > StateBlob::maxHostValues || in.remaining() < (size_t) count * intBytes)
        return;
    std::vector<int> values;
    values.reserve ((size_t) count);
    for (int k = 0; k < count; ++k)
        values.push_back (in.int32());
    c.hostValues = std::move (values);
}

//==============================================================================
// Appends little-endian values straight into the destination block, which grows by doubling and is cut to the
// written size at the end.
class Writer
{
public:
    // The block is sized to the estimate at once; the destructor cuts it to pos, so destination
    // holds the blob only once the Writer is gone.
    Writer (juce::MemoryBlock& destination, size_t expectedSize) : block (destination)
    {
        block.setSize (expectedSize);
    }

    ~Writer() { block.setSize (pos); }

    void raw (const void* data, size_t n)
    {
        if (pos + n > block.getSize())
            block.setSize (std::max (pos + n, 2 * block.getSize()));
        std::memcpy (static_cast<char*> (block.getData()) + pos, data, n);
        pos += n;
    }

    void int32 (int v)
    {
        // Shifting the unsigned copy keeps negative values well defined.
        const auto u = (uint32_t) v;
        const uint8_t b[] = { (uint8_t) u, (uint8_t) (u >> 8), (uint8_t) (u >> 16), (uint8_t) (u >> 24) };
        raw (b, sizeof b);
    }

    void byte (bool v)
    {
        const uint8_t b = v ? 1 : 0;
        raw (&b, 1);
    }

    void float64 (double v)
    {
        uint64_t u;
        std::memcpy (&u, &v, sizeof u);
        uint8_t b[sizeof u];
        for (size_t i = 0; i < sizeof u; ++i)
            b[i] = (uint8_t) (u >> (8 * i));
        raw (b, sizeof b);
    }

    void text (const juce::String& s)
    {
        const auto utf8 = s.toRawUTF8();
        // The terminating 0 is written too, and Reader::text consumes it.
        raw (utf8, std::strlen (utf8) + 1);
    }

    // Length and bytes, at most 4096 so that the reader takes it.
    void program (const std::vector<uint8_t>& bytes)
    {
        // Cutting to 4096 keeps the length within isProgramLength, so the blob reads back.
        const auto n = std::min (bytes.size(), (size_t) StateBlob::maxProgramBytes);
        int32 ((int) n);
        raw (bytes.data(), n);
    }

    void liveLfo (const LfoState& s)
    {
        int32 (s.waveform);
        int32 (s.rateMode);
        int32 (s.rate);
        byte (s.keySync);
        int32 (s.keyTrackNote);
        float64 (s.phaseDeg);
        int32 (s.slew);
        int32 (s.target);
        int32 (s.depth);
    }

    void snapshotLfo (const LfoState& s)
    {
        int32 (s.waveform);
        int32 (s.rateMode);
        int32 (s.rate);
        int32 (s.keyTrackNote);
        int32 (s.slew);
        byte (s.keySync);
        float64 (s.phaseDeg);
        int32 (s.target);
        int32 (s.depth);
    }

    void snapshot (const Snapshot& s)
    {
        snapshotLfo (s.lfo2);
        snapshotLfo (s.lfo3);
        for (const int v : { s.logicFunction, s.logicTarget, s.logicDepth, s.xfadeMix, s.xfadeTarget, s.xfadeDepth })
            int32 (v);
    }

    void slot (int number, bool onSynth, const std::vector<uint8_t>& bytes, bool hasLfo, const Snapshot& s)
    {
        int32 (number);
        byte (onSynth);
        program (bytes);
        byte (hasLfo);
        // The snapshot follows only when the flag is set, matching the flag test in readSlots.
        if (hasLfo)
            snapshot (s);
    }

    // The sections after the slot records.
    void tail (const StateBlob::Contents& c)
    {
        // An absent current program is written as 0, which reads back as program 0; the reader
        // cannot tell them apart.
        int32 (c.currentProgram.value_or (0));
        const auto values = c.hostValues.value_or (std::vector<int> {});
        // The count is capped at maxHostValues, which readHostSections would refuse to exceed.
        const auto count = std::min (values.size(), (size_t) StateBlob::maxHostValues);
        int32 ((int) count);
        for (size_t k = 0; k < count; ++k)
            int32 (values[k]);
    }

    // Sections 1 to 11: everything before the slot count.
    void head (const StateBlob::Contents& c)
    {
        // The channel is written as given; read clamps it to 0..15.
        int32 (c.channel);
        program (c.program);
        text (c.libraryFolder);

        // Absent LFOs are written as default states, so a blob read back reports liveLfos as
        // present.
        const auto lfos = c.liveLfos.value_or (std::array<LfoState, 2> {});
        liveLfo (lfos[0]);
        liveLfo (lfos[1]);

        const auto logic = c.logic.value_or (StateBlob::LogicAndXfade {});
        for (const int v : { logic.function, logic.target, logic.depth, logic.mix, logic.xfadeTarget, logic.xfadeDepth })
            int32 (v);

        // An absent size is written as 0 × 0, below the accepted width, so it reads back as
        // absent; an absent scale of 0 is likewise refused, while row 0 and scroll 0 read back as
        // present.
        const auto size = c.editorSize.value_or (std::pair<int, int> {});
        int32 (size.first);
        int32 (size.second);
        int32 (c.librarianRow.value_or (0));
        float64 (c.librarianScroll.value_or (0.0));
        int32 (c.uiScalePercent.value_or (0));
        byte (c.hints.value_or (false));
    }

private:
    juce::MemoryBlock& block;
    size_t pos = 0;
};

// Room for the head and n slot records of one program and a snapshot each.
size_t expectedSize (size_t slotCount)
{
    // An estimate only: raw grows the block when more is written.
    constexpr size_t headRoom = 2 * PatchData::programSize;
    constexpr size_t slotRoom = PatchData::programSize + slotHeadBytes + 1 + StateBlob::snapshotBytes;
    return headRoom + slotCount * slotRoom;
}
} // namespace

//==============================================================================
void StateBlob::write (const Contents& c, juce::MemoryBlock& destination)
{
    Writer out (destination, expectedSize (c.slots.size()));
    out.head (c);
    out.int32 ((int) c.slots.size());
    for (const auto& r : c.slots)
        out.slot (r.slot, r.onSynth, r.program, r.hasLfo, r.snapshot);
    out.tail (c);
}

void StateBlob::write (const Contents& c, const PatchLibrary& library, juce::MemoryBlock& destination)
{
    // The filled slots are counted first because the count precedes the records, and it must match
    // the number written below.
    const auto filled = (size_t) std::count (library.filled.begin(), library.filled.end(), true);
    Writer out (destination, expectedSize (filled));
    out.head (c);
    out.int32 ((int) filled);
    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        const auto i = (size_t) slot;
        if (library.filled[i])
            out.slot (slot, library.onSynth[i], library.slots[i].bytes, library.hasLfo[i], library.lfoSnapshots[i]);
    }
    out.tail (c);
}

std::optional<StateBlob::Contents> StateBlob::read (const void* data, size_t size)
{
    if (data == nullptr || size < headerBytes)
        return std::nullopt;

    Reader in (data, size);
    Contents c;
    const int channel = in.int32();
    const int n = in.int32();
    // Both header values are consumed before the check, and a bad length refuses the whole blob.
    if (! isProgramLength (n))
        return std::nullopt;

    // Out-of-range channels are pulled in: 20 becomes 15 and -3 becomes 0.
    c.channel = std::clamp (channel, 0, 15);
    // No room check here: a blob shorter than n gives an edit buffer padded with zeros.
    c.program = grownToProgramSize (in.block ((size_t) n));
    c.libraryFolder = in.text();

    // Both live LFO records whole (37 bytes each), or neither.
    if (in.remaining() >= 2 * (size_t) liveLfoBytes)
    {
        const auto lfo2 = readLiveLfo (in);
        const auto lfo3 = readLiveLfo (in);
        c.liveLfos = std::array<LfoState, 2> { lfo2, lfo3 };
        // Logic is only read after both live LFO records, since its bytes follow theirs.
        if (in.remaining() >= (size_t) logicBytes)
            c.logic = readLogic (in);
    }

    if (in.remaining() >= sizeBytes)
    {
        // Both values are consumed even when refused, so the sections after stay aligned; the same
        // holds for row, scroll and scale.
        const int width = in.int32();
        const int height = in.int32();
        if (width >= minEditorWidth && width <= maxEditorWidth && height >= minEditorHeight && height <= maxEditorHeight)
            c.editorSize = std::pair<int, int> { width, height };
    }

    if (in.remaining() >= positionBytes)
    {
        const int row = in.int32();
        const double scroll = in.float64();
        if (row >= -1 && row <= lastLibrarianRow)
            c.librarianRow = row;
        if (scroll >= 0.0 && scroll <= 1.0) // false for NaN
            c.librarianScroll = scroll;
    }

    if (in.remaining() >= intBytes)
    {
        const int scale = in.int32();
        if (std::find (std::begin (uiScales), std::end (uiScales), scale) != std::end (uiScales))
            c.uiScalePercent = scale;
    }

    if (in.remaining() >= 1)
        c.hints = in.byte() != 0;

    // Host sections follow the slot records, so they are only found when the slot section was
    // whole.
    if (readSlots (in, c.slots))
        readHostSections (in, c);
    return c;
}
