/*
 * Checks the text file that keeps per-slot LFO setups beside a library. formatLine writes a slot
 * and its snapshot as one line of twenty-five space-separated fields, and parseLine reads such a
 * line back, reading numbers like atoi and strtod but without overflow and holding values to the
 * engine's ranges; splitLines and parse take a whole file with any mix of line ends. kindOf tells
 * from the first line whether a file is this version's, another version's or not text, and a save
 * passes the disk text through fileLines and then merge so lines it does not own survive.
 * exampleSnapshot and exampleLine are the pair both directions are checked against.
 */
#include "core/LfoSidecar.h"

#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Snapshot = LfoSidecar::Snapshot;

// Slot 3 of the format's own example: LFO 2 triangle, BPM mode, rate 64, key-track 69, phase 90, on target 50 with
// depth 40; LFO 3 off; logic AND off; crossfader at 64, off.
Snapshot exampleSnapshot()
{
    Snapshot s;
    // Aggregate order is waveform, rateMode, rate, keyTrackNote, slew, keySync, phaseDeg, target,
    // depth, the same order the line writes them in after the slot.
    s.lfo2 = { 1, 1, 64, 69, 0, false, 90.0, 50, 40 };
    // A target of -1 means no target, the value parseLine also gives an unknown target number.
    s.lfo3 = { 0, 0, 64, 69, 0, false, 0.0, -1, 0 };
    s.logicFunction = 0;
    s.logicTarget = -1;
    s.logicDepth = 0;
    s.xfadeMix = 64;
    s.xfadeTarget = -1;
    s.xfadeDepth = 0;
    return s;
}

// Twenty-five fields: the slot, nine for each LFO with the phase at four decimals, then logic
// function, target and depth and crossfader mix, target and depth.
const std::string exampleLine = "3 1 1 64 69 0 0 90.0000 50 40 0 0 64 69 0 0 0.0000 -1 0 0 -1 0 64 -1 0";
} // namespace

TEST (LfoSidecar, WritesTheExampleLine)
{
    EXPECT_EQ (LfoSidecar::formatLine (3, exampleSnapshot()), exampleLine);
}

TEST (LfoSidecar, HeaderIsThreeCrLfLines)
{
    // Three lines, each ending CR LF; only the first carries the version, and the other two start
    // with "#" so they never read as entries.
    EXPECT_EQ (LfoSidecar::headerLines(),
               "XD-EDITOR-LFO 1\r\n"
               "# slot, then for LFO2 and LFO3: waveform rateMode rate keyTrackNote slew keySync phaseDeg target depth\r\n"
               "# then: logicFunction logicTarget logicDepth xfadeMix xfadeTarget xfadeDepth\r\n");
}

TEST (LfoSidecar, PhaseIsWrittenWithFourDecimalsAndValuesAsStored)
{
    auto s = exampleSnapshot();
    s.lfo2.phaseDeg = 0.123456;
    s.lfo3.phaseDeg = -12.5;
    s.lfo3.depth = -300; // written as stored, not limited
    s.lfo3.keySync = true;
    const auto line = LfoSidecar::formatLine (499, s);
    // 0.123456 is rounded to four decimals, 0.1235, keySync true is written as 1, and -300 stays
    // although parsing would hold a depth to -127.
    EXPECT_EQ (line, "499 1 1 64 69 0 0 0.1235 50 40 0 0 64 69 0 1 -12.5000 -1 -300 0 -1 0 64 -1 0");
}

TEST (LfoSidecar, ReadsBackWhatItWrites)
{
    const auto entry = LfoSidecar::parseLine (exampleLine);
    ASSERT_TRUE (entry.has_value());
    EXPECT_EQ (entry->slot, 3);
    // Compared with Snapshot's operator== as a whole, so every field, the phase included, must
    // come back.
    EXPECT_TRUE (entry->snapshot == exampleSnapshot());
}

namespace
{
// A line, whether parseLine must yield an entry for it, and the slot that entry must carry.
struct SidecarLineCase
{
    const char* what;
    std::string line;
    bool applied;
    int slot = 0;
};

class LfoSidecarLines : public ::testing::TestWithParam<SidecarLineCase>
{
};
} // namespace

// A line needs twenty-five fields split at spaces; a twenty-sixth is accepted, but a tab does not
// split, so "3\t1" is one field and that line falls one short. The slot must lie in 0 to 499 and
// one past the int range is refused, yet a slot that is not a number reads as 0 and is accepted.
// Lines starting with "#" or with the header word, blank lines and empty lines give no entry.
TEST_P (LfoSidecarLines, AppliesOrSkips)
{
    const auto& c = GetParam();
    const auto entry = LfoSidecar::parseLine (c.line);
    // Asserting first keeps the slot check from reaching into an empty optional.
    ASSERT_EQ (entry.has_value(), c.applied);
    if (c.applied)
        EXPECT_EQ (entry->slot, c.slot);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Lines, LfoSidecarLines, ::testing::Values (
    SidecarLineCase { "twenty_four_fields", "3 1 1 64 69 0 0 90.0 50 40 0 0 64 69 0 0 0.0 -1 0 0 -1 0 64 -1", false },
    SidecarLineCase { "twenty_six_fields", exampleLine + " 77", true, 3 },
    SidecarLineCase { "two_spaces_after_slot", "3  1 1 64 69 0 0 90.0 50 40 0 0 64 69 0 0 0.0 -1 0 0 -1 0 64 -1 0", true, 3 },
    SidecarLineCase { "commented_out", "#" + exampleLine, false },
    SidecarLineCase { "other_version_header", "XD-EDITOR-LFO 7", false },
    SidecarLineCase { "header_with_fields", "XD-EDITOR-LFO " + exampleLine, false },
    SidecarLineCase { "blank", "   \t ", false },
    SidecarLineCase { "empty", "", false },
    SidecarLineCase { "slot_500", "500" + exampleLine.substr (1), false },
    SidecarLineCase { "slot_minus_1", "-1" + exampleLine.substr (1), false },
    SidecarLineCase { "slot_499", "499" + exampleLine.substr (1), true, 499 },
    SidecarLineCase { "slot_overflowing_int", "4294967299" + exampleLine.substr (1), false },
    SidecarLineCase { "slot_not_a_number", "x" + exampleLine.substr (1), true, 0 },
    SidecarLineCase { "tabs_do_not_separate", "3\t1 1 64 69 0 0 90.0 50 40 0 0 64 69 0 0 0.0 -1 0 0 -1 0 64 -1 0", false }),
    CaseNameFromWhat());
// clang-format on

TEST (LfoSidecar, FieldsAreReadLikeAtoiAndKeptInRange)
{
    // keySync "2" is on; target "x" reads 0 (a joystick target), not none; numbers past the int range and
    // out-of-range values are held to the engine's ranges; a phase that is not finite takes its default.
    const auto entry = LfoSidecar::parseLine (
        "7 1 1 99999999999 69 -5 2 1e999 x 40 0 5 64 200 0 0 nan 99 -999 9 -1 0 64 -1 0");
    ASSERT_TRUE (entry.has_value());
    const auto& s = entry->snapshot;
    // 99999999999 reads as INT_MAX and is held to the top of the rate range, 127; slew -5 is
    // raised to 0 and keySync 2 counts as on.
    EXPECT_EQ (s.lfo2.rate, 127);
    EXPECT_EQ (s.lfo2.slew, 0);
    EXPECT_TRUE (s.lfo2.keySync);
    // 1e999 already reads as 0.0 (see leadingDouble) and nan is not finite, so both phases end at
    // 0.
    EXPECT_EQ (s.lfo2.phaseDeg, 0.0);
    EXPECT_EQ (s.lfo2.target, 0);
    // rateMode 5 is held to 2, keyTrackNote 200 to 127 and depth -999 to -127.
    EXPECT_EQ (s.lfo3.rateMode, 2);
    EXPECT_EQ (s.lfo3.keyTrackNote, 127);
    EXPECT_EQ (s.lfo3.phaseDeg, 0.0);
    // Target 99 does not become the nearest target in range but -1, no target.
    EXPECT_EQ (s.lfo3.target, -1);
    EXPECT_EQ (s.lfo3.depth, -127);
    // logicFunction 9 is held to 2.
    EXPECT_EQ (s.logicFunction, 2);
}

TEST (LfoSidecar, SplitsLinesAtLfCrLfAndCr)
{
    // CR LF is one break while a lone LF or CR is one each; "\r\n\r\n" leaves an empty line
    // between d and e, and the last line needs no line end.
    const auto lines = LfoSidecar::splitLines ("a\r\nb\nc\rd\r\n\r\ne");
    const std::vector<std::string_view> expected { "a", "b", "c", "d", "", "e" };
    EXPECT_EQ (lines, expected);
}

TEST (LfoSidecar, ParseKeepsEveryLineInFileOrder)
{
    // "5" + substr (1) gives slot 5 with waveform 1, and "5 2" + substr (3) replaces the slot and
    // first field, giving slot 5 with waveform 2; the LF and CR endings mix with the header's CR
    // LF.
    const std::string text = LfoSidecar::headerLines() + "5" + exampleLine.substr (1) + "\n# note\r"
                             + "5 2" + exampleLine.substr (3) + "\r\n";
    // The header's three lines and the comment give no entry, and both lines for slot 5 are kept
    // in file order rather than merged.
    const auto entries = LfoSidecar::parse (text);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].snapshot.lfo2.waveform, 1);
    EXPECT_EQ (entries[1].snapshot.lfo2.waveform, 2);
}

namespace
{
// One token read both ways, with what each reader must return.
struct SidecarNumberCase
{
    const char* what;
    std::string token;
    int asInt;
    double asDouble;
};

class LfoSidecarNumbers : public ::testing::TestWithParam<SidecarNumberCase>
{
};
} // namespace

TEST_P (LfoSidecarNumbers, ReadLikeTheCLibraryWithoutOverflow)
{
    const auto& c = GetParam();
    // Both readers skip leading blanks and tabs, take one sign and stop at the first character
    // they cannot use, giving 0 where nothing is read. leadingInt stops at "." and "e", so "1e2"
    // gives 1 where leadingDouble gives 100. Past its range leadingInt saturates at INT_MAX or
    // INT_MIN, while leadingDouble returns 0.0 for 1e999; neither reads the word inf.
    EXPECT_EQ (LfoSidecar::leadingInt (c.token), c.asInt);
    EXPECT_EQ (LfoSidecar::leadingDouble (c.token), c.asDouble);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Tokens, LfoSidecarNumbers, ::testing::Values (
    SidecarNumberCase { "plain", "42", 42, 42.0 },
    SidecarNumberCase { "negative", "-7", -7, -7.0 },
    SidecarNumberCase { "plus_sign", "+3", 3, 3.0 },
    SidecarNumberCase { "leading_white_space", " \t12", 12, 12.0 },
    SidecarNumberCase { "trailing_letters", "90x", 90, 90.0 },
    SidecarNumberCase { "fraction", "90.0000", 90, 90.0 },
    SidecarNumberCase { "fraction_only", ".5", 0, 0.5 },
    SidecarNumberCase { "exponent", "1e2", 1, 100.0 },
    SidecarNumberCase { "exponent_without_digits", "1e", 1, 1.0 },
    SidecarNumberCase { "negative_fraction", "-12.5000", -12, -12.5 },
    SidecarNumberCase { "letters", "x", 0, 0.0 },
    SidecarNumberCase { "empty", "", 0, 0.0 },
    SidecarNumberCase { "sign_only", "-", 0, 0.0 },
    SidecarNumberCase { "infinity_word", "inf", 0, 0.0 },
    SidecarNumberCase { "past_double_range", "1e999", 1, 0.0 },
    SidecarNumberCase { "past_int_range", "99999999999", INT_MAX, 99999999999.0 },
    SidecarNumberCase { "below_int_range", "-99999999999", INT_MIN, -99999999999.0 }),
    CaseNameFromWhat());
// clang-format on

// Every field holds a value unlike its neighbours', so a field written or read in another's place shows.
TEST (LfoSidecar, EveryFieldHasItsOwnPlaceOnTheLine)
{
    Snapshot s;
    s.lfo2 = { 2, 1, 11, 12, 13, true, 14.5, 36, -15 };
    s.lfo3 = { 4, 0, 31, 32, 33, false, 34.25, 66, 35 };
    s.logicFunction = 2;
    s.logicTarget = 40;
    s.logicDepth = -41;
    s.xfadeMix = 42;
    s.xfadeTarget = 43;
    s.xfadeDepth = 44;
    // keySync true is written as 1 and the phases 14.5 and 34.25 with four decimals; every value
    // lies within what parsing keeps, so reading the line back must give each field unchanged.
    const std::string line = "7 2 1 11 12 13 1 14.5000 36 -15 4 0 31 32 33 0 34.2500 66 35 2 40 -41 42 43 44";
    EXPECT_EQ (LfoSidecar::formatLine (7, s), line);

    const auto entry = LfoSidecar::parseLine (line);
    ASSERT_TRUE (entry.has_value());
    EXPECT_EQ (entry->slot, 7);
    const auto& a = entry->snapshot.lfo2;
    EXPECT_EQ (a.waveform, 2);
    EXPECT_EQ (a.rateMode, 1);
    EXPECT_EQ (a.rate, 11);
    EXPECT_EQ (a.keyTrackNote, 12);
    EXPECT_EQ (a.slew, 13);
    EXPECT_TRUE (a.keySync);
    EXPECT_EQ (a.phaseDeg, 14.5);
    EXPECT_EQ (a.target, 36);
    EXPECT_EQ (a.depth, -15);
    const auto& b = entry->snapshot.lfo3;
    EXPECT_EQ (b.waveform, 4);
    EXPECT_EQ (b.rateMode, 0);
    EXPECT_EQ (b.rate, 31);
    EXPECT_EQ (b.keyTrackNote, 32);
    EXPECT_EQ (b.slew, 33);
    EXPECT_FALSE (b.keySync);
    EXPECT_EQ (b.phaseDeg, 34.25);
    EXPECT_EQ (b.target, 66);
    EXPECT_EQ (b.depth, 35);
    EXPECT_EQ (entry->snapshot.logicFunction, 2);
    EXPECT_EQ (entry->snapshot.logicTarget, 40);
    EXPECT_EQ (entry->snapshot.logicDepth, -41);
    EXPECT_EQ (entry->snapshot.xfadeMix, 42);
    EXPECT_EQ (entry->snapshot.xfadeTarget, 43);
    EXPECT_EQ (entry->snapshot.xfadeDepth, 44);
}

// ---- whose file it is -----------------------------------------------------------------------------------------------

namespace
{
// A file's text and the kind kindOf must give it.
struct SidecarKindCase
{
    const char* what;
    std::string text;
    LfoSidecar::Kind kind;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in failure
// output instead of the struct's raw bytes.
void PrintTo (const SidecarKindCase& c, std::ostream* os)
{
    *os << c.what;
}

class LfoSidecarKinds : public ::testing::TestWithParam<SidecarKindCase>
{
};
} // namespace

TEST_P (LfoSidecarKinds, OnlyAnotherVersionOrNoTextIsAnotherProgramsFile)
{
    // Only the first line decides: the header word with version 2, 10 or 1.0, even behind a byte
    // order mark, gives otherVersion, while version 1 with a trailing space is still ours. A
    // version-2 header further down, no header and no text at all are ours. Tabs, form feeds,
    // vertical tabs and bytes above 0x7F count as text, but a NUL, an ESC or a 0x01 byte anywhere,
    // even after a valid header, gives notText.
    EXPECT_EQ (LfoSidecar::kindOf (GetParam().text), GetParam().kind);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Files, LfoSidecarKinds, ::testing::Values (
    SidecarKindCase { "version_1", LfoSidecar::headerLines() + exampleLine + "\r\n", LfoSidecar::Kind::ours },
    SidecarKindCase { "version_1_with_trailing_space", "XD-EDITOR-LFO 1 \n", LfoSidecar::Kind::ours },
    SidecarKindCase { "version_2", "XD-EDITOR-LFO 2\r\n" + exampleLine + "\r\n", LfoSidecar::Kind::otherVersion },
    SidecarKindCase { "version_10", "XD-EDITOR-LFO 10", LfoSidecar::Kind::otherVersion },
    SidecarKindCase { "version_1_0", "XD-EDITOR-LFO 1.0\r\n", LfoSidecar::Kind::otherVersion },
    SidecarKindCase { "version_2_after_a_byte_order_mark", "\xEF\xBB\xBFXD-EDITOR-LFO 2\r\n", LfoSidecar::Kind::otherVersion },
    SidecarKindCase { "version_2_below_the_first_line", "# mine\r\nXD-EDITOR-LFO 2\r\n", LfoSidecar::Kind::ours },
    SidecarKindCase { "no_header", exampleLine + "\r\n", LfoSidecar::Kind::ours },
    SidecarKindCase { "empty", "", LfoSidecar::Kind::ours },
    SidecarKindCase { "tabs_and_form_feeds", "# a\tb\f\v\r\n", LfoSidecar::Kind::ours },
    SidecarKindCase { "latin_1_comment", "# caf\xE9\r\n", LfoSidecar::Kind::ours },
    SidecarKindCase { "nul_byte", std::string ("# a\0b\r\n", 7), LfoSidecar::Kind::notText },
    SidecarKindCase { "escape_byte", "# \x1b[1m\r\n", LfoSidecar::Kind::notText },
    SidecarKindCase { "control_byte_at_the_end", LfoSidecar::headerLines() + "\x01", LfoSidecar::Kind::notText }),
    CaseNameFromWhat());
// clang-format on

// ---- a save's merge -------------------------------------------------------------------------------------------------

namespace
{
// The example setup with only lfo2's depth changed, so lines differ in slot and depth alone; each
// ends CR LF like the file's own lines.
std::string slotLine (int slot, int depth)
{
    auto s = exampleSnapshot();
    s.lfo2.depth = depth;
    return LfoSidecar::formatLine (slot, s) + "\r\n";
}

// replaced lists the slots the saver writes, whose old lines may be replaced or dropped; own holds
// the lines it brings, as slot and lfo2 depth.
struct SidecarMergeCase
{
    const char* what;
    std::string onDisk;
    std::vector<int> replaced;
    std::vector<std::pair<int, int>> own; // slot, depth
    std::string expected;                 // the header is put in front unless empty
};

void PrintTo (const SidecarMergeCase& c, std::ostream* os)
{
    *os << c.what;
}

class LfoSidecarMerge : public ::testing::TestWithParam<SidecarMergeCase>
{
};
} // namespace

// Own lines join the file's slot lines in slot order, and a replaced line keeps its place; where a
// slot appears twice only the first place is used, and a replaced slot with no own line loses its
// line. A comment travels with the slot line below it, so a line going in before slot 9 lands
// above "# nine", while leading and trailing comments keep their ends. Lines that do not read as
// entries stay, even when they begin with an own slot's number.
TEST_P (LfoSidecarMerge, ReplacesOnlyItsOwnLines)
{
    const auto& c = GetParam();
    // fileLines reads the disk text and asks, for each line that reads as an entry, whether its
    // slot is one the saver writes.
    const auto lines = LfoSidecar::fileLines (c.onDisk, [&c] (const LfoSidecar::Entry& line) {
        return std::find (c.replaced.begin(), c.replaced.end(), line.slot) != c.replaced.end();
    });
    std::vector<LfoSidecar::Entry> own;
    for (const auto [slot, depth] : c.own)
    {
        auto s = exampleSnapshot();
        s.lfo2.depth = depth;
        own.push_back ({ slot, s });
    }
    const auto expected = c.expected.empty() ? std::string() : LfoSidecar::headerLines() + c.expected;
    // The result has one standard header on top: version-1 header lines and the standard comment
    // lines are dropped wherever they stood, even behind a byte order mark, while other header
    // variants stay as text. Line ends are kept and only a missing last one becomes CR LF; if
    // nothing but header and blank lines would remain, merge returns an empty string.
    EXPECT_EQ (LfoSidecar::merge (lines, own), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Saves, LfoSidecarMerge, ::testing::Values (
    SidecarMergeCase { "own_lines_join_sorted_lines_in_slot_order",
                       LfoSidecar::headerLines() + slotLine (5, 5) + slotLine (9, 9), { 0, 7 }, { { 7, 1 }, { 0, 1 } },
                       slotLine (0, 1) + slotLine (5, 5) + slotLine (7, 1) + slotLine (9, 9) },
    SidecarMergeCase { "a_replaced_line_keeps_its_place",
                       slotLine (9, 9) + slotLine (4, 4) + slotLine (1, 1), { 4 }, { { 4, 44 } },
                       slotLine (9, 9) + slotLine (4, 44) + slotLine (1, 1) },
    SidecarMergeCase { "a_slot_given_twice_gets_one_line_in_the_first_place",
                       slotLine (4, 4) + slotLine (5, 5) + slotLine (4, 40), { 4 }, { { 4, 44 } },
                       slotLine (4, 44) + slotLine (5, 5) },
    SidecarMergeCase { "an_emptied_slots_line_goes",
                       slotLine (4, 4) + slotLine (5, 5), { 4 }, {}, slotLine (5, 5) },
    SidecarMergeCase { "a_comment_stays_above_its_slot_line",
                       slotLine (5, 5) + "# nine\r\n" + slotLine (9, 9), { 7 }, { { 7, 1 } },
                       slotLine (5, 5) + slotLine (7, 1) + "# nine\r\n" + slotLine (9, 9) },
    SidecarMergeCase { "a_leading_comment_stays_first",
                       "# mine\r\n" + slotLine (5, 5), { 0 }, { { 0, 1 } }, "# mine\r\n" + slotLine (0, 1) + slotLine (5, 5) },
    SidecarMergeCase { "a_trailing_comment_stays_last",
                       slotLine (5, 5) + "# end\r\n", { 9 }, { { 9, 1 } }, slotLine (5, 5) + slotLine (9, 1) + "# end\r\n" },
    SidecarMergeCase { "without_slot_lines_own_lines_go_last",
                       "# mine\r\n\r\n", { 3 }, { { 3, 1 } }, "# mine\r\n\r\n" + slotLine (3, 1) },
    SidecarMergeCase { "unreadable_lines_of_an_own_slot_stay",
                       "4\t1\r\n4 1 1\r\n" + slotLine (4, 4), { 4 }, { { 4, 44 } }, "4\t1\r\n4 1 1\r\n" + slotLine (4, 44) },
    SidecarMergeCase { "line_ends_stay_and_a_missing_last_one_is_added",
                       "# lf\n# cr\r" + slotLine (5, 5) + "# last", {}, {}, "# lf\n# cr\r" + slotLine (5, 5) + "# last\r\n" },
    SidecarMergeCase { "header_lines_anywhere_are_written_once",
                       slotLine (5, 5) + LfoSidecar::headerLines() + "XD-EDITOR-LFO 1 \n" + slotLine (9, 9), {}, {},
                       slotLine (5, 5) + slotLine (9, 9) },
    SidecarMergeCase { "a_header_behind_a_byte_order_mark_is_written_anew",
                       "\xEF\xBB\xBF" + LfoSidecar::headerLines() + slotLine (5, 5), {}, {}, slotLine (5, 5) },
    SidecarMergeCase { "other_headers_stay", "XD-EDITOR-LFO\r\n# mine\r\nXD-EDITOR-LFO 2\r\n", {}, {},
                       "XD-EDITOR-LFO\r\n# mine\r\nXD-EDITOR-LFO 2\r\n" },
    SidecarMergeCase { "nothing_but_the_header_leaves_nothing", LfoSidecar::headerLines() + slotLine (4, 4), { 4 }, {}, "" },
    SidecarMergeCase { "blank_lines_alone_leave_nothing", LfoSidecar::headerLines() + "\r\n  \r\n", {}, {}, "" },
    SidecarMergeCase { "nothing_on_disk_takes_the_own_lines", "", { 2 }, { { 2, 1 } }, slotLine (2, 1) }),
    CaseNameFromWhat());
// clang-format on
