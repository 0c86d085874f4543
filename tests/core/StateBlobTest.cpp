/*
 * Tests StateBlob, a little-endian binary state record. The reader must refuse a broken header,
 * clamp or drop values out of range, and pass over sections the blob is too short for; the writer
 * must put each field at a fixed offset and read back unchanged. Bytes builds blobs field by
 * field, so a test can cut or damage any section, and written turns a Contents into bytes through
 * StateBlob::write. Parameterised suites cover the header guards, editor size, librarian position,
 * slot records and the trailing host program and values. The last tests pin each field's byte
 * offset and its name on reading back.
 */
#include "core/StateBlob.h"

#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Contents = StateBlob::Contents;
using LfoState = StateBlob::LfoState;

// Little-endian blob bytes, written field by field.
class Bytes
{
public:
    // Casting to uint32_t before shifting writes negative values as two's-complement bytes, low
    // byte first; -1 becomes four 0xFF bytes.
    Bytes& int32 (int v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back ((uint8_t) ((uint32_t) v >> (8 * i)));
        return *this;
    }
    Bytes& byte (uint8_t v)
    {
        data.push_back (v);
        return *this;
    }
    Bytes& float64 (double v)
    {
        uint64_t bits;
        // memcpy takes the double's bit pattern, so its eight bytes go out low byte first, in the
        // order doubleAt decodes.
        std::memcpy (&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            data.push_back ((uint8_t) (bits >> (8 * i)));
        return *this;
    }
    Bytes& fill (size_t n, uint8_t v)
    {
        data.insert (data.end(), n, v);
        return *this;
    }
    // The text is NUL-terminated, so "" takes one byte and "/abc" five.
    Bytes& text (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        data.push_back (0);
        return *this;
    }
    // Header with a program of n bytes of value v, and the folder text.
    Bytes& head (int channel, int n, uint8_t v = 7, const std::string& folder = "")
    {
        // The header is 8 + n + text length + 1 bytes; with n = 1024 and an empty folder the
        // folder's NUL sits at 1032.
        int32 (channel).int32 (n).fill ((size_t) n, v);
        return text (folder);
    }
    Bytes& liveLfo (int target, int depth)
    {
        // Live LFO record, 37 bytes: waveform 1, rate mode 1, rate 64, key-sync byte 1, key-track
        // note 69, phase 90.0, slew 3, then target and depth. Key sync comes fourth here, unlike
        // the snapshot record.
        return int32 (1).int32 (1).int32 (64).byte (1).int32 (69).float64 (90.0).int32 (3).int32 (target).int32 (depth);
    }
    Bytes& snapshotLfo (int target, int depth)
    {
        // Snapshot LFO record, also 37 bytes but in another order: waveform 2, rate mode 0, rate
        // 10, key-track note 60, slew 5, key-sync byte 1, phase 12.5, target, depth.
        return int32 (2).int32 (0).int32 (10).int32 (60).int32 (5).byte (1).float64 (12.5).int32 (target).int32 (depth);
    }
    Bytes& snapshot (int depth)
    {
        // Two snapshot LFOs, the second with target -1 and depth 0, plus six logic-and-crossfade
        // values make the 98-byte snapshot that follows a has-LFO byte of 1.
        snapshotLfo (50, depth).snapshotLfo (-1, 0);
        return int32 (1).int32 (40).int32 (7).int32 (100).int32 (-1).int32 (-3);
    }
    Bytes& slotHead (int slot, bool onSynth, int m)
    {
        // Slot record head, 9 bytes: slot number, on-synth byte and program length m; the caller
        // appends the m program bytes and, if wanted, the has-LFO byte.
        return int32 (slot).byte (onSynth ? 1 : 0).int32 (m);
    }
    // Every section between the folder text and the slot count, each in range.
    Bytes& middle()
    {
        liveLfo (50, 40).liveLfo (-1, 0);
        int32 (1).int32 (40).int32 (7).int32 (100).int32 (-1).int32 (-3);
        // Editor size 1500 x 800, librarian row 12 and scroll 0.25, scale 150 and a hints byte of
        // 0 follow; with the LFOs and logic this is 74 + 24 + 8 + 12 + 4 + 1 = 123 bytes.
        int32 (1500).int32 (800);
        int32 (12).float64 (0.25);
        int32 (150);
        return byte (0);
    }

    std::optional<Contents> read() const { return StateBlob::read (data.data(), data.size()); }

    std::vector<uint8_t> data;
};

// Every optional part is set, and there are two slots, one with an LFO snapshot and one without,
// so a round trip can compare bytes exactly.
Contents fullContents()
{
    Contents c;
    c.channel = 9;
    c.program = std::vector<uint8_t> (1024, 3);
    c.libraryFolder = "/some/folder";
    // LfoState goes waveform, rate mode, rate, key-track note, slew, key sync, phase, target,
    // depth: the snapshot record's byte order, not the live one's.
    c.liveLfos = std::array<LfoState, 2> { LfoState { 1, 1, 64, 69, 3, true, 90.0, 50, 40 },
                                            LfoState { 2, 0, 10, 60, 0, false, 12.5, -1, -20 } };
    c.logic = StateBlob::LogicAndXfade { 1, 40, 7, 100, -1, -3 };
    c.editorSize = std::pair<int, int> { 1500, 800 };
    c.librarianRow = 12;
    c.librarianScroll = 0.25;
    c.uiScalePercent = 150;
    c.hints = false;
    // SlotRecord is slot, on synth, program, has LFO, snapshot; the snapshot's 98 bytes are
    // written only for a slot whose hasLfo is true.
    StateBlob::SlotRecord withLfo { 3, true, std::vector<uint8_t> (1024, 4), true, {} };
    withLfo.snapshot.lfo2 = { 1, 1, 64, 69, 3, true, 90.0, 50, 40 };
    withLfo.snapshot.xfadeMix = 64;
    c.slots = { withLfo, StateBlob::SlotRecord { 499, false, std::vector<uint8_t> (1024, 5), false, {} } };
    return c;
}

// Copies the MemoryBlock that StateBlob::write fills into a byte vector, so tests can index it and
// compare it with Bytes::data.
std::vector<uint8_t> written (const Contents& c)
{
    juce::MemoryBlock block;
    StateBlob::write (c, block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}
} // namespace

//==============================================================================
namespace
{
// A blob that read has to refuse outright; what labels the case.
struct HeaderCase
{
    const char* what;
    Bytes blob;
};

class StateBlobHeader : public ::testing::TestWithParam<HeaderCase>
{
};
} // namespace

// Each blob fails before a whole header exists: fewer than 8 bytes, or a program length of 0, 5000
// or a negative one; 4096 reads back elsewhere.
TEST_P (StateBlobHeader, RefusesTheWholeBlob)
{
    EXPECT_FALSE (GetParam().blob.read().has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Guards, StateBlobHeader, ::testing::Values (
    HeaderCase { "empty", Bytes() },
    HeaderCase { "seven_bytes", Bytes().int32 (3).fill (3, 0) },
    HeaderCase { "program_length_0", Bytes().int32 (3).int32 (0).text ("") },
    HeaderCase { "program_length_5000", Bytes().int32 (3).int32 (5000).fill (5000, 1).text ("") },
    HeaderCase { "program_length_negative", Bytes().int32 (3).int32 (-1).fill (64, 1) }),
    CaseNameFromWhat());
// clang-format on

TEST (StateBlob, ChannelIsLimitedToTheMidiChannels)
{
    // The channel is clamped into 0..15: 20 reads as 15, -3 as 0, and 6 stays.
    EXPECT_EQ (Bytes().head (20, 1024).read()->channel, 15);
    EXPECT_EQ (Bytes().head (-3, 1024).read()->channel, 0);
    EXPECT_EQ (Bytes().head (6, 1024).read()->channel, 6);
}

TEST (StateBlob, AShortProgramIsGrownWithZeros)
{
    // head(0, 500) gives 500 bytes of 7; read pads the program to 1024, so index 499 is 7 and 500
    // onward are 0.
    const auto c = Bytes().head (0, 500).read();
    ASSERT_EQ (c->program.size(), 1024u);
    EXPECT_EQ (c->program[499], 7);
    EXPECT_EQ (c->program[500], 0);
    EXPECT_EQ (c->program[1023], 0);
}

TEST (StateBlob, ABlobEndingInsideTheProgramKeepsWhatItHas)
{
    // The header claims 1024 program bytes, but only 100 follow and there is no folder text; read
    // still returns the channel and those bytes padded with zeros, and each later part stays
    // empty.
    const auto c = Bytes().int32 (2).int32 (1024).fill (100, 9).read();
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (c->channel, 2);
    ASSERT_EQ (c->program.size(), 1024u);
    EXPECT_EQ (c->program[99], 9);
    EXPECT_EQ (c->program[100], 0);
    EXPECT_TRUE (c->libraryFolder.isEmpty());
    EXPECT_FALSE (c->liveLfos || c->editorSize || c->librarianRow || c->uiScalePercent || c->hints);
    EXPECT_TRUE (c->slots.empty());
}

TEST (StateBlob, ABlobWithoutSectionsGivesChannelProgramAndFolderOnly)
{
    const auto c = Bytes().head (1, 1024, 7, "/Users/x/Lib").read();
    EXPECT_EQ (c->libraryFolder, "/Users/x/Lib");
    EXPECT_FALSE (c->liveLfos || c->logic || c->editorSize || c->librarianRow || c->librarianScroll
                  || c->uiScalePercent || c->hints);
}

TEST (StateBlob, TheLiveLfosAreReadOnlyWhenBothRecordsAreWhole)
{
    // 73 zero bytes are one short of the two 37-byte live LFO records, so neither record is taken.
    EXPECT_FALSE (Bytes().head (0, 1024).fill (73, 0).read()->liveLfos.has_value());

    // Both records are whole but nothing follows, so the live LFOs are set while the 24-byte logic
    // section stays empty.
    const auto both = Bytes().head (0, 1024).liveLfo (50, 40).liveLfo (-1, 0).read();
    ASSERT_TRUE (both->liveLfos.has_value());
    EXPECT_FALSE (both->logic.has_value());
    EXPECT_EQ ((*both->liveLfos)[0].target, 50);
    EXPECT_EQ ((*both->liveLfos)[0].depth, 40);
    EXPECT_TRUE ((*both->liveLfos)[0].keySync);
    EXPECT_EQ ((*both->liveLfos)[0].phaseDeg, 90.0);
    EXPECT_EQ ((*both->liveLfos)[0].slew, 3);

    // The six int32 after the LFOs are the logic function, target and depth, then the crossfader
    // mix, target and depth, in that order.
    const auto logic = Bytes().head (0, 1024).liveLfo (50, 40).liveLfo (-1, 0).int32 (2).int32 (5).int32 (-9)
                           .int32 (30).int32 (60).int32 (11).read();
    ASSERT_TRUE (logic->logic.has_value());
    EXPECT_EQ (logic->logic->function, 2);
    EXPECT_EQ (logic->logic->target, 5);
    EXPECT_EQ (logic->logic->depth, -9);
    EXPECT_EQ (logic->logic->mix, 30);
    EXPECT_EQ (logic->logic->xfadeTarget, 60);
    EXPECT_EQ (logic->logic->xfadeDepth, 11);
}

TEST (StateBlob, LfoValuesFromOutsideAreKeptInRange)
{
    // Traced: the first record's target 200 and depth 999 read as -1 and 127. The second has
    // waveform -4, key-track note 300 (to 127), phase NaN (to 0.0), slew -1 (to 0), target 5 and
    // depth -999 (to -127). The logic values 9, -7, 400, -1, 99, 0 give function 2, target -1,
    // depth 127 and crossfader target -1.
    const auto c = Bytes().head (0, 1024).liveLfo (200, 999).int32 (-4).int32 (1).int32 (1).byte (0).int32 (300)
                       .float64 (std::numeric_limits<double>::quiet_NaN()).int32 (-1).int32 (5).int32 (-999)
                       .int32 (9).int32 (-7).int32 (400).int32 (-1).int32 (99).int32 (0).read();
    ASSERT_TRUE (c->liveLfos && c->logic);
    const auto& lfo2 = (*c->liveLfos)[0];
    const auto& lfo3 = (*c->liveLfos)[1];
    EXPECT_EQ (lfo2.target, -1);
    EXPECT_EQ (lfo2.depth, 127);
    EXPECT_EQ (lfo3.keyTrackNote, 127);
    EXPECT_EQ (lfo3.phaseDeg, 0.0);
    EXPECT_EQ (lfo3.slew, 0);
    EXPECT_EQ (lfo3.depth, -127);
    EXPECT_EQ (c->logic->function, 2);
    EXPECT_EQ (c->logic->target, -1);
    EXPECT_EQ (c->logic->depth, 127);
    EXPECT_EQ (c->logic->xfadeTarget, -1);
}

namespace
{
// width and height go into the editor-size section; taken says whether read should keep the pair.
struct EditorSizeCase
{
    const char* what;
    int width, height;
    bool taken;
};

class StateBlobEditorSize : public ::testing::TestWithParam<EditorSizeCase>
{
};
} // namespace

// The pair is kept only when the width lies within 1240..2400 and the height within 500..1400, as
// the cases at each end and one past it show; one value out refuses both.
TEST_P (StateBlobEditorSize, IsTakenOnlyWhenBothFit)
{
    const auto& p = GetParam();
    // Two small live LFOs and 24 zero bytes for the logic section put the next 8 bytes on the
    // editor size, with nothing after them.
    const auto c = Bytes().head (0, 1024).liveLfo (-1, 0).liveLfo (-1, 0).fill (24, 0).int32 (p.width)
                       .int32 (p.height).read();
    ASSERT_EQ (c->editorSize.has_value(), p.taken);
    if (p.taken)
        EXPECT_EQ (*c->editorSize, std::make_pair (p.width, p.height));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Sizes, StateBlobEditorSize, ::testing::Values (
    EditorSizeCase { "too_narrow", 1200, 700, false },
    EditorSizeCase { "too_tall", 1400, 1500, false },
    EditorSizeCase { "too_wide", 2401, 700, false },
    EditorSizeCase { "too_short", 1400, 499, false },
    EditorSizeCase { "smallest", 1240, 500, true },
    EditorSizeCase { "largest", 2400, 1400, true }),
    CaseNameFromWhat());
// clang-format on

namespace
{
// rowTaken and scrollTaken are what read should give for each half; nullopt means that half is
// refused.
struct PositionCase
{
    const char* what;
    int row;
    double scroll;
    std::optional<int> rowTaken;
    std::optional<double> scrollTaken;
};

class StateBlobLibrarianPosition : public ::testing::TestWithParam<PositionCase>
{
};
} // namespace

// The row is kept from -1 to 499 and the scroll from 0.0 to 1.0; NaN, 1.5 and -0.1 drop the scroll
// alone, and 500 or -2 drop the row alone.
TEST_P (StateBlobLibrarianPosition, RowAndScrollAreCheckedEachByItself)
{
    const auto& p = GetParam();
    // A zero width and height fill the 8-byte editor section, refused but still passed over, so
    // the row and scroll land at their own offset.
    const auto c = Bytes().head (0, 1024).liveLfo (-1, 0).liveLfo (-1, 0).fill (24, 0).int32 (0).int32 (0)
                       .int32 (p.row).float64 (p.scroll).read();
    EXPECT_EQ (c->librarianRow, p.rowTaken);
    EXPECT_EQ (c->librarianScroll, p.scrollTaken);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Positions, StateBlobLibrarianPosition, ::testing::Values (
    PositionCase { "row_500_scroll_taken", 500, 0.5, std::nullopt, 0.5 },
    PositionCase { "row_minus_2", -2, 0.0, std::nullopt, 0.0 },
    PositionCase { "no_row_and_top", -1, 0.0, -1, 0.0 },
    PositionCase { "last_row_and_bottom", 499, 1.0, 499, 1.0 },
    PositionCase { "scroll_not_a_number", 3, std::numeric_limits<double>::quiet_NaN(), 3, std::nullopt },
    PositionCase { "scroll_past_the_end", 3, 1.5, 3, std::nullopt },
    PositionCase { "scroll_negative", 3, -0.1, 3, std::nullopt }),
    CaseNameFromWhat());
// clang-format on

TEST (StateBlob, OnlyTheEditorsSevenScalesAreTaken)
{
    // The seven scales that must be kept are mixed with 0, 175, 300 and -100, which must be
    // refused.
    for (const int scale : { 25, 50, 75, 100, 125, 150, 200, 0, 175, 300, -100 })
    {
        // 24 + 8 + 12 zero bytes pass over the logic, editor-size and librarian sections, so the
        // int32 lands on the scale.
        const auto c = Bytes().head (0, 1024).liveLfo (-1, 0).liveLfo (-1, 0).fill (24 + 8 + 12, 0).int32 (scale).read();
        // valid keeps 25, 50, 75, 100, 125, 150 and 200: positive multiples of 25 up to 200,
        // without 175.
        const bool valid = scale > 0 && scale <= 200 && scale % 25 == 0 && scale != 175;
        EXPECT_EQ (c->uiScalePercent.has_value(), valid) << scale;
    }
}

TEST (StateBlob, ASectionTooShortIsSkippedAndTheNextOnesAreStillTried)
{
    // After the editor size only 5 bytes remain: no librarian position, but the scale and the hints.
    const auto c = Bytes().head (0, 1024).liveLfo (-1, 0).liveLfo (-1, 0).fill (24, 0).int32 (1500).int32 (800)
                       .int32 (125).byte (1).read();
    EXPECT_TRUE (c->editorSize.has_value());
    EXPECT_FALSE (c->librarianRow || c->librarianScroll);
    // The 5 bytes read as scale 125 and hints byte 1 from where the 12-byte librarian section
    // would have begun, so a section that does not fit uses up no bytes.
    EXPECT_EQ (c->uiScalePercent, 125);
    EXPECT_EQ (c->hints, true);
}

//==============================================================================
TEST (StateBlob, ReadsSlotRecordsWithTheirSnapshots)
{
    // middle() brings the blob up to the slot count, and 2 records follow.
    auto blob = Bytes().head (0, 1024).middle().int32 (2);
    // First record: slot 4 on the synth, a 500-byte program of 8, has-LFO 1, and a snapshot whose
    // first LFO has target 50 and depth 40.
    blob.slotHead (4, true, 500).fill (500, 8).byte (1).snapshot (40);
    // Second record: slot 9 with a full program and has-LFO 0, so no snapshot bytes follow.
    blob.slotHead (9, false, 1024).fill (1024, 6).byte (0);
    const auto c = blob.read();
    ASSERT_EQ (c->slots.size(), 2u);
    const auto& first = c->slots[0];
    EXPECT_EQ (first.slot, 4);
    EXPECT_TRUE (first.onSynth);
    ASSERT_EQ (first.program.size(), 1024u);
    EXPECT_EQ (first.program[499], 8);
    // Slot programs are padded to 1024 with zeros, the same way as the header's program.
    EXPECT_EQ (first.program[500], 0);
    EXPECT_TRUE (first.hasLfo);
    EXPECT_EQ (first.snapshot.lfo2.waveform, 2);
    EXPECT_EQ (first.snapshot.lfo2.keyTrackNote, 60);
    EXPECT_EQ (first.snapshot.lfo2.slew, 5);
    EXPECT_EQ (first.snapshot.lfo2.phaseDeg, 12.5);
    EXPECT_EQ (first.snapshot.lfo2.target, 50);
    EXPECT_EQ (first.snapshot.lfo2.depth, 40);
    EXPECT_EQ (first.snapshot.xfadeMix, 100);
    EXPECT_EQ (first.snapshot.xfadeDepth, -3);
    EXPECT_EQ (c->slots[1].slot, 9);
    EXPECT_FALSE (c->slots[1].hasLfo);
    // A record without a snapshot keeps one whose LFO 2 target is -1.
    EXPECT_EQ (c->slots[1].snapshot.lfo2.target, -1);
}

namespace
{
// records appends the second and third slot records; slotsRead is how many read keeps, and
// lastHasLfo is the has-LFO flag of the last one kept.
struct SlotCase
{
    const char* what;
    std::function<void (Bytes&)> records; // after the count of 3, whose first record is good
    size_t slotsRead;
    bool lastHasLfo = false;
};

class StateBlobSlots : public ::testing::TestWithParam<SlotCase>
{
};
} // namespace

// Reading stops at a record with a slot outside 0..499, a program length of 0 or 5000, or a cut
// head or program, and keeps the good ones before it. A record that lacks its has-LFO byte or has
// a cut snapshot is still kept, with hasLfo false.
TEST_P (StateBlobSlots, ReadingStopsAtTheFirstDamagedRecord)
{
    auto blob = Bytes().head (0, 1024).middle().int32 (3);
    // The first of the three records is whole, so every case reads at least one slot.
    blob.slotHead (1, false, 1024).fill (1024, 1).byte (0);
    GetParam().records (blob);
    const auto c = blob.read();
    ASSERT_EQ (c->slots.size(), GetParam().slotsRead);
    EXPECT_EQ (c->slots.back().hasLfo, GetParam().lastHasLfo);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Records, StateBlobSlots, ::testing::Values (
    SlotCase { "slot_500", [] (Bytes& b) { b.slotHead (500, false, 1024).fill (1024, 2).byte (0); }, 1 },
    SlotCase { "slot_minus_1", [] (Bytes& b) { b.slotHead (-1, false, 1024).fill (1024, 2).byte (0); }, 1 },
    SlotCase { "program_length_0", [] (Bytes& b) { b.slotHead (2, false, 0).byte (0); }, 1 },
    SlotCase { "program_length_5000", [] (Bytes& b) { b.slotHead (2, false, 5000).fill (5000, 2).byte (0); }, 1 },
    SlotCase { "program_cut_short", [] (Bytes& b) { b.slotHead (2, false, 1024).fill (1000, 2); }, 1 },
    SlotCase { "record_head_cut_short", [] (Bytes& b) { b.int32 (2).byte (0); }, 1 },
    SlotCase { "no_lfo_byte", [] (Bytes& b) { b.slotHead (2, false, 1024).fill (1024, 2); }, 2 },
    SlotCase { "snapshot_cut_short", [] (Bytes& b) { b.slotHead (2, false, 1024).fill (1024, 2).byte (1).fill (50, 0); }, 2 },
    SlotCase { "all_three_good", [] (Bytes& b) { b.slotHead (2, false, 1024).fill (1024, 2).byte (1).snapshot (9)
                                                      .slotHead (3, false, 1).fill (1, 3).byte (0); }, 3 },
    SlotCase { "count_larger_than_the_records", [] (Bytes& b) { b.slotHead (2, false, 1024).fill (1024, 2).byte (1).snapshot (9); }, 2, true }),
    CaseNameFromWhat());
// clang-format on

TEST (StateBlob, ASlotCountOutsideOneTo500ReadsNoSlot)
{
    // 0, -1 and 501 lie outside 1..500; each blob still carries one good record after the count,
    // which must be ignored.
    for (const int count : { 0, -1, 501 })
    {
        auto blob = Bytes().head (0, 1024).middle().int32 (count);
        blob.slotHead (1, false, 1024).fill (1024, 1).byte (0);
        EXPECT_TRUE (blob.read()->slots.empty()) << count;
    }
}

TEST (StateBlob, SlotSnapshotsAreKeptInRange)
{
    auto blob = Bytes().head (0, 1024).middle().int32 (1);
    // snapshot(900) gives the first snapshot LFO a depth of 900, clamped to 127 as for the live
    // LFOs.
    blob.slotHead (1, false, 1024).fill (1024, 1).byte (1).snapshot (900);
    const auto c = blob.read();
    ASSERT_EQ (c->slots.size(), 1u);
    EXPECT_EQ (c->slots[0].snapshot.lfo2.depth, 127);
}

//==============================================================================
TEST (StateBlob, WrittenSizesFollowTheLayout)
{
    // 1160 bytes up to the slot count, then the host's program and the count of host values.
    Contents c;
    // Traced: header 8 + 1024, empty folder 1, live LFOs 74, logic 24, editor size 8, librarian
    // 12, scale 4, hints 1 and slot count 4 make 1160. The host program and value count add 8,
    // giving 1168, so unset sections are still written at full size.
    c.program = std::vector<uint8_t> (1024, 0);
    EXPECT_EQ (written (c).size(), 1168u);

    // "/abc" adds four bytes ahead of its NUL.
    c.libraryFolder = "/abc";
    EXPECT_EQ (written (c).size(), 1172u);

    // A slot without an LFO takes 4 + 1 + 4 + 1024 + 1 = 1034 bytes.
    c.slots.push_back ({ 0, false, std::vector<uint8_t> (1024, 1), false, {} });
    EXPECT_EQ (written (c).size(), 1172u + 1034u);
    // With hasLfo the 98-byte snapshot follows: 1034 + 98 = 1132.
    c.slots.push_back ({ 1, false, std::vector<uint8_t> (1024, 1), true, {} });
    EXPECT_EQ (written (c).size(), 1172u + 1034u + 1132u);

    // Each host value costs 4 bytes; its count is already among the 8 tail bytes.
    c.hostValues = std::vector<int> (17, 1);
    EXPECT_EQ (written (c).size(), 1172u + 1034u + 1132u + 17u * 4u);
}

TEST (StateBlob, TheHostsProgramAndValuesFollowTheSlotRecords)
{
    // The last 24 bytes should hold the host program 123, the value count 4 and the four values.
    auto c = fullContents();
    c.currentProgram = 123;
    c.hostValues = std::vector<int> { 4, -7, 0, 120 };
    const auto bytes = written (c);
    ASSERT_GE (bytes.size(), 24u);
    std::vector<uint8_t> tail (bytes.end() - 24, bytes.end());
    EXPECT_EQ (tail, Bytes().int32 (123).int32 (4).int32 (4).int32 (-7).int32 (0).int32 (120).data);

    const auto back = StateBlob::read (bytes.data(), bytes.size());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->slots.size(), 2u);
    EXPECT_EQ (back->currentProgram, 123);
    EXPECT_EQ (back->hostValues, c.hostValues);
}

namespace
{
// program and values are what read should give for the host's program and host values.
struct TailCase
{
    const char* what;
    Bytes blob;
    std::optional<int> program;
    std::optional<std::vector<int>> values;
};

class StateBlobTail : public ::testing::TestWithParam<TailCase>
{
};

// Builds a blob up to a slot count of 1 and one whole slot record without a snapshot, ready for
// tail bytes.
Bytes withOneSlot()
{
    auto blob = Bytes().head (0, 1024).middle().int32 (1);
    blob.slotHead (3, false, 1024).fill (1024, 1).byte (0);
    return blob;
}
} // namespace

// The tail is the host program, then a value count and that many values, read only after slot
// records that end as their count says or a count of 0. A program of 500 or -1 is dropped alone;
// values are dropped when cut off, counted 257, or counted negative. A count of 0 gives an empty
// list.
TEST_P (StateBlobTail, IsReadOnlyAfterWholeSlotRecords)
{
    const auto c = GetParam().blob.read();
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (c->currentProgram, GetParam().program);
    EXPECT_EQ (c->hostValues, GetParam().values);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, StateBlobTail, ::testing::Values (
    TailCase { "an_older_blob_ends_with_its_slots", withOneSlot(), std::nullopt, std::nullopt },
    TailCase { "an_older_blob_without_slots", Bytes().head (0, 1024).middle().int32 (0), std::nullopt, std::nullopt },
    TailCase { "after_no_slot", Bytes (Bytes().head (0, 1024).middle().int32 (0).int32 (499).int32 (1).int32 (9)),
               499, std::vector<int> { 9 } },
    TailCase { "after_a_slot", Bytes (withOneSlot().int32 (7).int32 (2).int32 (1).int32 (0)),
               7, std::vector<int> { 1, 0 } },
    TailCase { "the_program_alone", Bytes (withOneSlot().int32 (7)), 7, std::nullopt },
    TailCase { "a_program_out_of_range_still_lets_the_values_be_read",
               Bytes (withOneSlot().int32 (500).int32 (1).int32 (5)), std::nullopt, std::vector<int> { 5 } },
    TailCase { "a_negative_program", Bytes (withOneSlot().int32 (-1).int32 (0)), std::nullopt, std::vector<int> {} },
    TailCase { "values_cut_off", Bytes (withOneSlot().int32 (7).int32 (3).int32 (1).int32 (2)), 7, std::nullopt },
    TailCase { "a_count_over_the_limit", Bytes (withOneSlot().int32 (7).int32 (257)), 7, std::nullopt },
    TailCase { "a_negative_count", Bytes (withOneSlot().int32 (7).int32 (-1).int32 (1)), 7, std::nullopt },
    TailCase { "after_a_damaged_slot_record",
               Bytes (Bytes().head (0, 1024).middle().int32 (1).slotHead (600, false, 4).int32 (7).int32 (0)),
               std::nullopt, std::nullopt },
    TailCase { "after_a_slot_count_out_of_range",
               Bytes (Bytes().head (0, 1024).middle().int32 (501).int32 (7).int32 (0)), std::nullopt, std::nullopt }),
    CaseNameFromWhat());
// clang-format on

TEST (StateBlob, WhatIsWrittenReadsBackUnchanged)
{
    // Writing what was read must give the same bytes, so no field is lost or changed on the way.
    const auto bytes = written (fullContents());
    const auto c = StateBlob::read (bytes.data(), bytes.size());
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (written (*c), bytes);
    EXPECT_EQ (c->libraryFolder, "/some/folder");
    EXPECT_EQ (c->slots.size(), 2u);
    EXPECT_EQ (c->librarianScroll, 0.25);
    EXPECT_EQ (c->hints, false);
}

TEST (StateBlob, AProgramTooLongToReadBackIsWrittenCut)
{
    // 5000 and 4097 bytes exceed the program length read accepts; write cuts each to 4096, so the
    // blob stays readable and both slots survive.
    auto c = fullContents();
    c.program = std::vector<uint8_t> (5000, 1);
    c.slots[1].program = std::vector<uint8_t> (4097, 2);
    const auto bytes = written (c);
    const auto back = StateBlob::read (bytes.data(), bytes.size());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->program.size(), 4096u);
    ASSERT_EQ (back->slots.size(), 2u);
    EXPECT_EQ (back->slots[1].program.size(), 4096u);
}

TEST (StateBlob, AFolderTextThatIsNotUtf8ReadsAsNoFolder)
{
    // Each text holds bytes that do not form valid UTF-8.
    const std::vector<std::string> broken { "\xff/x", "/a\xc3", "/a\xe2\x82", "/\xf0\x9f\x98", "/\x80" };
    for (const auto& text : broken)
    {
        // middle() after the text shows that read passes over the bad text and its NUL before the
        // later sections.
        auto blob = Bytes().head (0, 1024, 0, text).middle();
        const auto c = blob.read();
        ASSERT_TRUE (c.has_value());
        EXPECT_TRUE (c->libraryFolder.isEmpty());
        EXPECT_TRUE (c->liveLfos.has_value()) << "the sections after the text are still read";
    }

    // A 0xF0 byte with no NUL after it: the text ends with the blob and reads as empty.
    const auto cut = Bytes().int32 (0).int32 (1024).fill (1024, 0).byte (0xF0).read(); // cut off by the blob's end
    ASSERT_TRUE (cut.has_value());
    EXPECT_TRUE (cut->libraryFolder.isEmpty());

    // Valid multi-byte UTF-8 in the folder is decoded as UTF-8 into the juce::String.
    EXPECT_EQ (Bytes().head (0, 1024, 0, "/Users/Zo\xc3\xab/Lib").read()->libraryFolder,
               juce::String (juce::CharPointer_UTF8 ("/Users/Zo\xc3\xab/Lib")));
}

//==============================================================================
namespace
{
// Decodes four bytes low byte first; at() throws on reading past the end, so a blob shorter than
// the layout fails the test.
int32_t int32At (const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= (uint32_t) b.at (at + i) << (8 * i);
    return (int32_t) v;
}

// The inverse of Bytes::float64: eight bytes low byte first, with the bit pattern copied into a
// double.
double doubleAt (const std::vector<uint8_t>& b, size_t at)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= (uint64_t) b.at (at + i) << (8 * i);
    double v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

// Every value differs from the ones beside it and from those of the other records, so a field written or read in
// another's place shows.
Contents distinctContents()
{
    Contents c;
    c.channel = 9;
    c.program = std::vector<uint8_t> (1024, 0);
    // i % 251 repeats only every 251 bytes, so a program shifted by fewer bytes shows wrong
    // values; byte 300 holds 49.
    for (size_t i = 0; i < c.program.size(); ++i)
        c.program[i] = (uint8_t) (i % 251);
    c.libraryFolder = "/f";
    c.liveLfos = std::array<LfoState, 2> { LfoState { 3, 2, 41, 42, 43, true, 44.5, 45, 46 },
                                            LfoState { 4, 1, 51, 52, 53, false, 54.5, 55, -56 } };
    c.logic = StateBlob::LogicAndXfade { 2, 61, 62, 63, 64, 65 };
    c.editorSize = std::pair<int, int> { 1501, 802 };
    c.librarianRow = 13;
    c.librarianScroll = 0.375;
    c.uiScalePercent = 125;
    c.hints = true;
    StateBlob::SlotRecord slot { 7, true, std::vector<uint8_t> (1024, 0), true, {} };
    for (size_t i = 0; i < slot.program.size(); ++i)
        slot.program[i] = (uint8_t) (255 - i % 253);
    // The live records and the snapshot share the LfoState order while their byte layouts differ,
    // so mixing them up shows here.
    slot.snapshot.lfo2 = { 5, 1, 71, 72, 73, true, 74.5, 36, -75 };
    slot.snapshot.lfo3 = { 1, 2, 81, 82, 83, false, 84.25, 66, 85 };
    slot.snapshot.logicFunction = 1;
    slot.snapshot.logicTarget = 37;
    slot.snapshot.logicDepth = -91;
    slot.snapshot.xfadeMix = 92;
    slot.snapshot.xfadeTarget = 38;
    slot.snapshot.xfadeDepth = 93;
    c.slots = { slot };
    c.currentProgram = 321;
    c.hostValues = std::vector<int> { 101, -102, 103 };
    return c;
}

// Compares all nine LfoState fields; which names the record in a failure message.
void expectSameLfo (const LfoState& got, const LfoState& want, const char* which)
{
    SCOPED_TRACE (which);
    EXPECT_EQ (got.waveform, want.waveform);
    EXPECT_EQ (got.rateMode, want.rateMode);
    EXPECT_EQ (got.rate, want.rate);
    EXPECT_EQ (got.keyTrackNote, want.keyTrackNote);
    EXPECT_EQ (got.slew, want.slew);
    EXPECT_EQ (got.keySync, want.keySync);
    EXPECT_EQ (got.phaseDeg, want.phaseDeg);
    EXPECT_EQ (got.target, want.target);
    EXPECT_EQ (got.depth, want.depth);
}
} // namespace

// The byte positions of the layout as written down for the format, with a 2-byte folder text and one slot with a
// snapshot: header at 0, folder at 1032, live LFOs at 1035 and 1072, logic at 1109, editor size at 1133, librarian
// position at 1141, scale at 1153, hints at 1157, slot count at 1158, the slot record at 1162, then the host's
// program at 2294 and three host values, counted at 2298.
TEST (StateBlob, EveryFieldIsWrittenAtItsPlaceInTheLayout)
{
    const auto b = written (distinctContents());
    // 1162 bytes up to the slot record, 1132 for the slot with a snapshot, 8 for the host program
    // and count, and 12 for three values: 2314.
    ASSERT_EQ (b.size(), 1162u + 1132u + 8u + 3u * 4u);
    EXPECT_EQ (int32At (b, 2294), 321);
    EXPECT_EQ (int32At (b, 2298), 3);
    EXPECT_EQ (int32At (b, 2302), 101);
    EXPECT_EQ (int32At (b, 2306), -102);
    EXPECT_EQ (int32At (b, 2310), 103);
    EXPECT_EQ (int32At (b, 0), 9);
    EXPECT_EQ (int32At (b, 4), 1024);
    EXPECT_EQ (b[8], 0);
    // Program byte 300 sits at 308 and holds 300 % 251 = 49.
    EXPECT_EQ (b[8 + 300], 300 % 251);
    // "/f" with its NUL takes 1032..1034, so the first live LFO starts at 1035.
    EXPECT_EQ (std::string (b.begin() + 1032, b.begin() + 1035), std::string ("/f\0", 3));

    // Live LFO record: waveform, rate mode, rate, key sync (byte), key-track note, phase (double), slew, target, depth.
    const struct
    {
        size_t at;
        int waveform, rateMode, rate, keySync, keyTrackNote;
        double phase;
        int slew, target, depth;
    } live[] = { { 1035, 3, 2, 41, 1, 42, 44.5, 43, 45, 46 }, { 1072, 4, 1, 51, 0, 52, 54.5, 53, 55, -56 } };
    // Each live record is 37 bytes, so the second starts at 1035 + 37 = 1072 and the logic at
    // 1109.
    for (const auto& l : live)
    {
        SCOPED_TRACE (l.at);
        EXPECT_EQ (int32At (b, l.at), l.waveform);
        EXPECT_EQ (int32At (b, l.at + 4), l.rateMode);
        EXPECT_EQ (int32At (b, l.at + 8), l.rate);
        // In the live record the key-sync byte sits at offset 12, which puts the key-track note at
        // 13 and the phase double at 17.
        EXPECT_EQ (b[l.at + 12], l.keySync);
        EXPECT_EQ (int32At (b, l.at + 13), l.keyTrackNote);
        EXPECT_EQ (doubleAt (b, l.at + 17), l.phase);
        EXPECT_EQ (int32At (b, l.at + 25), l.slew);
        EXPECT_EQ (int32At (b, l.at + 29), l.target);
        EXPECT_EQ (int32At (b, l.at + 33), l.depth);
    }
    // Logic function, logic target, logic depth, crossfader mix, crossfader target, crossfader depth.
    const int liveLogic[] = { 2, 61, 62, 63, 64, 65 };
    // The logic at 1109 takes 24 bytes and ends at 1133, where the editor size begins.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (int32At (b, 1109 + 4 * i), liveLogic[i]) << i;
    EXPECT_EQ (int32At (b, 1133), 1501);
    EXPECT_EQ (int32At (b, 1137), 802);
    // The row at 1141 and the scroll double at 1145 make 12 bytes, then the scale sits at 1153,
    // hints at 1157 and the slot count at 1158.
    EXPECT_EQ (int32At (b, 1141), 13);
    EXPECT_EQ (doubleAt (b, 1145), 0.375);
    EXPECT_EQ (int32At (b, 1153), 125);
    EXPECT_EQ (b[1157], 1);
    EXPECT_EQ (int32At (b, 1158), 1);

    // Slot record: slot, on synth (byte), program length, program, has LFO (byte), snapshot.
    EXPECT_EQ (int32At (b, 1162), 7);
    EXPECT_EQ (b[1166], 1);
    // The 1024 program bytes run from 1171 to 2194, which leaves the has-LFO byte at 2195.
    EXPECT_EQ (int32At (b, 1167), 1024);
    EXPECT_EQ (b[1171], 255);
    EXPECT_EQ (b[1171 + 1023], 255 - 1023 % 253);
    EXPECT_EQ (b[2195], 1);
    // Snapshot LFO: waveform, rate mode, rate, key-track note, slew, key sync (byte), phase (double), target, depth.
    const struct
    {
        size_t at;
        int waveform, rateMode, rate, keyTrackNote, slew, keySync;
        double phase;
        int target, depth;
    } kept[] = { { 2196, 5, 1, 71, 72, 73, 1, 74.5, 36, -75 }, { 2233, 1, 2, 81, 82, 83, 0, 84.25, 66, 85 } };
    // Snapshot LFOs sit at 2196 and 2196 + 37 = 2233; the snapshot logic starts at 2270, and its
    // 24 bytes end at 2294, where the host program sits.
    for (const auto& l : kept)
    {
        SCOPED_TRACE (l.at);
        EXPECT_EQ (int32At (b, l.at), l.waveform);
        EXPECT_EQ (int32At (b, l.at + 4), l.rateMode);
        EXPECT_EQ (int32At (b, l.at + 8), l.rate);
        EXPECT_EQ (int32At (b, l.at + 12), l.keyTrackNote);
        EXPECT_EQ (int32At (b, l.at + 16), l.slew);
        // Here key sync comes after slew, at offset 20, unlike offset 12 in the live record.
        EXPECT_EQ (b[l.at + 20], l.keySync);
        EXPECT_EQ (doubleAt (b, l.at + 21), l.phase);
        EXPECT_EQ (int32At (b, l.at + 29), l.target);
        EXPECT_EQ (int32At (b, l.at + 33), l.depth);
    }
    const int logic[] = { 1, 37, -91, 92, 38, 93 };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (int32At (b, 2270 + 4 * i), logic[i]) << i;
}

// Each field set by distinctContents must come back in the same field, so two fields swapped on
// reading fail even when the bytes are right.
TEST (StateBlob, EveryFieldReadsBackUnderItsOwnName)
{
    const auto want = distinctContents();
    const auto bytes = written (want);
    const auto got = StateBlob::read (bytes.data(), bytes.size());
    ASSERT_TRUE (got.has_value());
    EXPECT_EQ (got->channel, 9);
    EXPECT_EQ (got->program, want.program);
    EXPECT_EQ (got->libraryFolder, "/f");
    ASSERT_TRUE (got->liveLfos.has_value());
    expectSameLfo ((*got->liveLfos)[0], (*want.liveLfos)[0], "live LFO 2");
    expectSameLfo ((*got->liveLfos)[1], (*want.liveLfos)[1], "live LFO 3");
    ASSERT_TRUE (got->logic.has_value());
    EXPECT_EQ (got->logic->function, 2);
    EXPECT_EQ (got->logic->target, 61);
    EXPECT_EQ (got->logic->depth, 62);
    EXPECT_EQ (got->logic->mix, 63);
    EXPECT_EQ (got->logic->xfadeTarget, 64);
    EXPECT_EQ (got->logic->xfadeDepth, 65);
    EXPECT_EQ (got->editorSize, (std::pair<int, int> { 1501, 802 }));
    EXPECT_EQ (got->librarianRow, 13);
    EXPECT_EQ (got->librarianScroll, 0.375);
    EXPECT_EQ (got->uiScalePercent, 125);
    EXPECT_EQ (got->hints, true);
    ASSERT_EQ (got->slots.size(), 1u);
    const auto& slot = got->slots[0];
    EXPECT_EQ (slot.slot, 7);
    EXPECT_TRUE (slot.onSynth);
    EXPECT_EQ (slot.program, want.slots[0].program);
    EXPECT_TRUE (slot.hasLfo);
    expectSameLfo (slot.snapshot.lfo2, want.slots[0].snapshot.lfo2, "slot LFO 2");
    expectSameLfo (slot.snapshot.lfo3, want.slots[0].snapshot.lfo3, "slot LFO 3");
    EXPECT_EQ (slot.snapshot.logicFunction, 1);
    EXPECT_EQ (slot.snapshot.logicTarget, 37);
    EXPECT_EQ (slot.snapshot.logicDepth, -91);
    EXPECT_EQ (slot.snapshot.xfadeMix, 92);
    EXPECT_EQ (slot.snapshot.xfadeTarget, 38);
    EXPECT_EQ (slot.snapshot.xfadeDepth, 93);
    EXPECT_EQ (got->currentProgram, 321);
    EXPECT_EQ (got->hostValues, (std::vector<int> { 101, -102, 103 }));
}
