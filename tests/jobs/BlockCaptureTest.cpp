// The report texts that both capture tools share: full-dump rows and the change body.

#include "jobs/BlockCapture.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

// Fills n bytes with first, first+1, … and wraps past 0xFF through the uint8_t cast; counting (20,
// 0x41) gives 0x41 to 0x54, printable as "ABCDEFGHIJKLMNOP" and then "QRST".
Bytes counting (size_t n, uint8_t first = 0)
{
    Bytes bytes (n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (uint8_t) (first + i);
    return bytes;
}

struct RowsCase
{
    const char* what;
    Bytes dump;
    std::vector<juce::String> rows; // not a StringArray: parameters outlive JUCE's leak check
};

class FullDumpRows : public ::testing::TestWithParam<RowsCase>
{
};

// Builds the hex half of an expected row: a four-wide offset, two spaces and "XX " per byte, for 4
// + 2 + 16 * 3 = 54 columns at most, padded to 56 plus one space, so the characters always start
// at column 57.
const juce::String pad (const juce::String& hexPart)
{
    return hexPart.paddedRight (' ', 56) + " ";
}
} // namespace

TEST_P (FullDumpRows, OffsetHexAndCharacters)
{
    const auto& rows = GetParam().rows;
    // The expected vector is turned into a StringArray only here, inside the test, so no JUCE
    // string array outlives the test.
    EXPECT_EQ (BlockCapture::fullDumpRows (GetParam().dump), juce::StringArray (rows.data(), (int) rows.size()));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FullDumpRows,
    ::testing::Values (
        RowsCase { "empty dump", {}, {} },
        RowsCase { "twenty bytes give a full row and one of four", counting (20, 0x41),
                   { pad ("   0  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ") + "ABCDEFGHIJKLMNOP",
                     pad ("  16  51 52 53 54 ") + "QRST" } },
        RowsCase { "bytes outside 0x20 to 0x7E show as dots", { 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x00 },
                   { pad ("   0  1F 20 7E 7F 80 FF 00 ") + ". ~...." } }),
    CaseNameFromWhat());

// 1024 bytes at 16 per row give exactly 64 rows; offsets are 16 * row, right-aligned in four
// columns ("  16", "  96", " 112", "1008"), and every full row is 56 + 1 + 16 = 73 characters
// long.
TEST (FullDumpRowsOfAProgram, SixtyFourRowsWithTheOffsetRightAligned)
{
    const auto rows = BlockCapture::fullDumpRows (Bytes (1024, 0x61));
    ASSERT_EQ (rows.size(), 64);
    EXPECT_TRUE (rows[1].startsWith ("  16  61 "));
    EXPECT_TRUE (rows[6].startsWith ("  96  "));
    EXPECT_TRUE (rows[7].startsWith (" 112  "));
    EXPECT_TRUE (rows[63].startsWith ("1008  "));
    for (const auto& row : rows)
        EXPECT_EQ (row.length(), 56 + 1 + 16);
}

// When both dumps are equal, whether empty or holding the same bytes, the given lines come back as
// they are, whatever the flag.
TEST (ChangeBody, EmptyDumpsCountAsUnchanged)
{
    const juce::StringArray noChange { "a", "b", "c" };
    EXPECT_EQ (BlockCapture::changeBody ({}, {}, true, noChange), noChange);
    EXPECT_EQ (BlockCapture::changeBody (Bytes (3, 1), Bytes (3, 1), false, noChange), noChange);
}

// The "known param area" starts at 4 and reaches 109: byte 3 is untagged and byte 119 unmapped,
// while 108-109 is tagged. The header counts bytes, not runs (4), and the span runs from the first
// to the last changed offset.
TEST (ChangeBody, RunsAtTheEdgesOfTheKnownAreaAndWithoutTags)
{
    Bytes before (120, 0);
    Bytes now = before;
    now[3] = 1;               // below the known area
    now[108] = 2;             // a run 108-109 ends inside it
    now[109] = 3;
    now[119] = 0xAB;          // the last byte

    EXPECT_EQ (BlockCapture::changeBody (before, now, true, {}),
               (juce::StringArray { "4 byte(s) changed:",
                                    "  byte 3          [UNMAPPED area]    00  ->  01   (dec 0 -> 1)",
                                    "  bytes 108-109   [known param area] 00 00  ->  02 03   (dec 0 0 -> 2 3)",
                                    "                   as u16 little-endian: 0 -> 770",
                                    "  byte 119        [UNMAPPED area]    00  ->  AB   (dec 0 -> 171)",
                                    "  span: 3 .. 119" }));

    now[110] = 4; // the run 108-110 reaches past the known area and has no u16 line
    EXPECT_EQ (BlockCapture::changeBody (before, now, false, {}),
               (juce::StringArray { "5 byte(s) changed:",
                                    "  byte 3          00  ->  01   (dec 0 -> 1)",
                                    "  bytes 108-110   00 00 00  ->  02 03 04   (dec 0 0 0 -> 2 3 4)",
                                    "  byte 119        00  ->  AB   (dec 0 -> 171)",
                                    "  span: 3 .. 119" }));

    now.assign (120, 0);
    now[4] = 9;
    EXPECT_EQ (BlockCapture::changeBody (before, now, true, {})[1],
               "  byte 4          [known param area] 00  ->  09   (dec 0 -> 9)");
}
