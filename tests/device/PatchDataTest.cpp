/*
 * Tests PatchData's fixed-size program record: how construction sizes the byte vector, how setName
 * stores a twelve-byte space-padded name that getName reads back trimmed, how getDisplayName shows
 * invalid UTF-8, and what makeInit writes. The nameField helper slices the name straight out of
 * the public bytes vector, so storage is checked apart from getName. Two parameterized suites feed
 * cases through setName and name each case with bytesAsName. Each test builds its own PatchData,
 * so no state is shared.
 */
#include "device/PatchData.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace
{
// The program format's own numbers, not the code's constants: 1024 bytes, the name in bytes 4 to 15.
constexpr size_t programBytes = 1024;
constexpr size_t nameFirstByte = 4;
constexpr size_t nameBytes = 12;

// Needs at least 16 bytes in the record, or the iterators run past the end; it is only called on
// records of full program size.
std::string nameField (const PatchData& patch)
{
    return std::string (patch.bytes.begin() + nameFirstByte, patch.bytes.begin() + nameFirstByte + nameBytes);
}
} // namespace

TEST (PatchData, DefaultIsZeroedProgramNamedInitPatch)
{
    const PatchData patch;
    ASSERT_EQ (patch.bytes.size(), programBytes);
    // The field holds the ten characters and then two padding spaces, and getName drops the
    // trailing spaces.
    EXPECT_EQ (nameField (patch), "Init Patch  ");
    EXPECT_EQ (patch.getName(), "Init Patch");

    // The name bytes are skipped; every other byte of the default record must be zero.
    for (size_t i = 0; i < patch.bytes.size(); ++i)
        if (i < nameFirstByte || i >= nameFirstByte + nameBytes)
            EXPECT_EQ (patch.bytes[i], 0) << "byte " << i;
}

TEST (PatchData, ShortDataIsZeroFilledToProgramSize)
{
    // Ten bytes of 7 are kept at the front and bytes 10 to 1023 are filled with zero.
    const PatchData patch (std::vector<uint8_t> (10, 7));
    ASSERT_EQ (patch.bytes.size(), programBytes);
    for (size_t i = 0; i < patch.bytes.size(); ++i)
        EXPECT_EQ (patch.bytes[i], i < 10 ? 7 : 0) << "byte " << i;
}

TEST (PatchData, LongDataKeepsItsLength)
{
    constexpr size_t longSize = 1100;
    // 1100 is more than the program size, and the record keeps all of it; checking back() shows
    // the tail was neither cut nor zeroed.
    const PatchData patch (std::vector<uint8_t> (longSize, 3));
    EXPECT_EQ (patch.bytes.size(), longSize);
    EXPECT_EQ (patch.bytes.back(), 3);
}

TEST (PatchData, EmptyDataBecomesZeroedProgramWithEmptyName)
{
    const PatchData patch (std::vector<uint8_t> {});
    EXPECT_EQ (patch.bytes, std::vector<uint8_t> (programBytes, 0));
    // The name field is zeroed as well, and getName stops at the first zero byte, so the name is
    // empty.
    EXPECT_EQ (patch.getName(), "");
}

// stored goes into setName, field is the raw twelve bytes expected in the record, and read is what
// getName should return.
struct NameCase
{
    std::string stored;
    std::string field;
    std::string read;
};

// Found by argument-dependent lookup, so gtest prints only the stored string when a case fails.
void PrintTo (const NameCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString (c.stored);
}

class PatchDataSetName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (PatchDataSetName, StoresTwelveBytesPaddedWithSpacesAndReadsBackTrimmed)
{
    PatchData patch;
    patch.setName (GetParam().stored);
    EXPECT_EQ (nameField (patch), GetParam().field);
    EXPECT_EQ (patch.getName(), GetParam().read);
}

// A case name from stored bytes: letters and digits as they are, every other byte as x and two hex digits.
std::string bytesAsName (const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : bytes)
    {
        // The cast keeps bytes above 0x7F from reaching isalnum as negative values, which it does
        // not accept.
        const auto b = static_cast<unsigned char> (c);
        if (std::isalnum (b))
        {
            name += c;
            continue;
        }
        name += 'x';
        // The high four bits pick the first hex digit and the low four bits the second, so a space
        // becomes x20 and "  lead" becomes x20x20lead.
        name += hex[b >> 4];
        name += hex[b & 0xF];
    }
    // An empty result becomes "Empty", because gtest rejects an empty case name; stored strings
    // must also differ within a suite, or the generated names collide.
    return name.empty() ? "Empty" : name;
}

// Long input is cut at twelve bytes and the cut's trailing space is trimmed on reading. Leading
// spaces stay, because only trailing ones are trimmed. The cut takes no account of character
// boundaries.
INSTANTIATE_TEST_SUITE_P (Names, PatchDataSetName,
                          ::testing::Values (NameCase { "Bass", "Bass        ", "Bass" },
                                             NameCase { "", "            ", "" },
                                             NameCase { "Exactly12chr", "Exactly12chr", "Exactly12chr" },
                                             NameCase { "Twenty four characters!!", "Twenty four ", "Twenty four" },
                                             NameCase { "  lead", "  lead      ", "  lead" },
                                             // cut inside a two-byte character: the lone lead byte stays stored
                                             NameCase { "Cafe\xC3\xA9 Cafe\xC3\xA9", "Cafe\xC3\xA9 Cafe\xC3",
                                                        "Cafe\xC3\xA9 Cafe\xC3" }),
                          [] (const auto& info) { return bytesAsName (info.param.stored); });

TEST (PatchData, SetNameGrowsAnEmptiedRecord)
{
    PatchData patch;
    // An emptied record has nowhere to put a name, so setName must first grow it back to the full
    // program size.
    patch.bytes.clear();
    patch.setName ("Pad");
    ASSERT_EQ (patch.bytes.size(), programBytes);
    EXPECT_EQ (patch.getName(), "Pad");
    // Bytes outside the name come back as zero after the growth.
    EXPECT_EQ (patch.bytes[0], 0);
}

TEST (PatchData, NameStopsAtFirstZeroByte)
{
    PatchData patch;
    // A zero in the first name byte ends the name at once.
    patch.bytes[4] = 0;
    EXPECT_EQ (patch.getName(), "");

    const std::vector<uint8_t> field { 'A', 'B', 0, 'C', 'D' };
    // Only the first five bytes of the field are overwritten, and the zero at the third ends the
    // name after "AB".
    std::copy (field.begin(), field.end(), patch.bytes.begin() + (long) nameFirstByte);
    EXPECT_EQ (patch.getName(), "AB");
}

TEST (PatchData, NameOfTruncatedRecordStopsAtItsEnd)
{
    PatchData patch;
    // Seven bytes leave three of the name in the record, and getName reads only those instead of
    // running to the twelfth.
    patch.bytes.resize (nameFirstByte + 3);
    EXPECT_EQ (patch.getName(), "Ini");

    // Two bytes end before the name field begins, so the name is empty.
    patch.bytes.resize (2);
    EXPECT_EQ (patch.getName(), "");
}

TEST (PatchData, TrimsOnlySpacesNotOtherWhitespace)
{
    PatchData patch;
    // Only spaces are trimmed, so the trailing tab survives both the padding and the trim.
    patch.setName ("Tab\t");
    EXPECT_EQ (patch.getName(), "Tab\t");
}

struct DisplayCase
{
    std::string stored;
    // The expected text as UTF-8 bytes, turned into a juce::String for the comparison.
    std::string shownUtf8;
};

void PrintTo (const DisplayCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString (c.stored);
}

class PatchDataDisplayName : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P (PatchDataDisplayName, ShowsAnyStoredBytesSafelyAndLeavesThemStored)
{
    PatchData patch;
    patch.setName (GetParam().stored);
    // This copy shows that getDisplayName changes nothing stored, even when it replaces bytes for
    // display.
    const auto before = patch.bytes;

    EXPECT_EQ (patch.getDisplayName(), juce::String::fromUTF8 (GetParam().shownUtf8.c_str()));
    EXPECT_EQ (patch.bytes, before);
}

// Valid sequences pass through unchanged. The cases expect one replacement character for each
// rejected byte, and a byte that cuts a sequence short, such as '(' or 'A', is still decoded on
// its own.
INSTANTIATE_TEST_SUITE_P (
    Names, PatchDataDisplayName,
    ::testing::Values (DisplayCase { "Init", "Init" },
                       DisplayCase { "Caf\xC3\xA9", "Caf\xC3\xA9" },
                       DisplayCase { "\xE2\x82\xAC Euro", "\xE2\x82\xAC Euro" },
                       DisplayCase { "\xF0\x9F\x8E\xB9 keys", "\xF0\x9F\x8E\xB9 keys" },
                       DisplayCase { "Cafe\xC3\xA9 Cafe\xC3\xA9", "Cafe\xC3\xA9 Cafe\xEF\xBF\xBD" }, // cut character
                       DisplayCase { "Latin1 \xE9t\xE9", "Latin1 \xEF\xBF\xBDt\xEF\xBF\xBD" },
                       DisplayCase { "\xFF\xFE\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },             // overlong '/'
                       DisplayCase { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }, // surrogate
                       DisplayCase { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD" },
                       // Overlong three- and four-byte forms of '/', and the smallest of each length that is not.
                       DisplayCase { "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "\xE0\xA0\x80", "\xE0\xA0\x80" },
                       DisplayCase { "\xF0\x90\x80\x80", "\xF0\x90\x80\x80" },
                       DisplayCase { "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },
                       DisplayCase { "\xED\x9F\xBF", "\xED\x9F\xBF" },
                       // Cut short at the end of the name, or by a byte that is no continuation.
                       DisplayCase { "ab\xF0\x9F\x8E", "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                       DisplayCase { "\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD" },
                       DisplayCase { "\xF0\x9F\x8E\x41", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "A" }),
    [] (const auto& info) { return bytesAsName (info.param.stored); });

TEST (PatchData, DisplayNameOfEveryLoneHighByteIsReplacementCharacter)
{
    // Each byte from 0x80 to 0xFF stored alone, whether a continuation byte or a lead byte with
    // nothing after it, must show as exactly one U+FFFD.
    for (int value = 0x80; value <= 0xFF; ++value)
    {
        PatchData patch;
        patch.setName (std::string (1, static_cast<char> (value)));
        EXPECT_EQ (patch.getDisplayName(), juce::String::charToString (0xFFFD)) << "byte " << value;
    }
}

TEST (PatchData, InitProgramHasNameAndListedBytesOnly)
{
    // Offset = value of every non-zero byte of the init program outside the name.
    const std::map<size_t, int> expected {
        { 0, 80 },    { 1, 82 },    { 2, 79 },    { 3, 71 },    { 16, 2 },    { 19, 1 },    { 21, 4 },
        { 22, 2 },    { 23, 1 },    { 25, 2 },    { 28, 2 },    { 29, 1 },    { 31, 2 },    { 54, 255 },
        { 55, 3 },    { 60, 255 },  { 61, 3 },    { 69, 2 },    { 70, 255 },  { 71, 3 },    { 72, 30 },
        { 77, 2 },    { 79, 2 },    { 81, 1 },    { 82, 1 },    { 83, 168 },  { 84, 2 },    { 86, 2 },
        { 87, 2 },    { 89, 1 },    { 95, 255 },  { 96, 1 },    { 97, 255 },  { 98, 1 },    { 101, 255 },
        { 102, 1 },   { 103, 255 }, { 104, 1 },   { 107, 255 }, { 108, 1 },   { 109, 255 }, { 110, 1 },
        { 111, 2 },   { 112, 2 },   { 114, 100 }, { 116, 100 }, { 118, 4 },   { 119, 200 }, { 120, 12 },
        { 123, 12 },  { 124, 50 },  { 125, 1 },   { 126, 1 },   { 130, 1 },   { 132, 1 },   { 133, 1 },
        { 135, 102 }, { 136, 100 }, { 137, 100 }, { 138, 100 }, { 139, 100 }, { 140, 100 }, { 141, 100 },
        { 150, 13 },  { 152, 2 },   { 154, 2 },   { 156, 80 },  { 157, 82 },  { 158, 69 },  { 159, 68 },
        { 160, 83 },  { 161, 69 },  { 162, 81 },  { 163, 68 },  { 164, 176 }, { 165, 4 },   { 166, 16 },
        { 168, 75 },  { 169, 54 },
    };

    const auto init = PatchData::makeInit();
    ASSERT_EQ (init.bytes.size(), programBytes);
    EXPECT_EQ (nameField (init), "Init Program");
    EXPECT_EQ (init.getName(), "Init Program");

    for (size_t i = 0; i < init.bytes.size(); ++i)
    {
        // The name bytes are checked through nameField above, so the loop leaves them out.
        if (i >= nameFirstByte && i < nameFirstByte + nameBytes)
            continue;

        const auto it = expected.find (i);
        // Any offset missing from the map must hold zero, so any extra byte that makeInit writes
        // fails the test.
        EXPECT_EQ (init.bytes[i], it == expected.end() ? 0 : it->second) << "byte " << i;
    }
}

TEST (PatchData, InitProgramCarriesItsMarkersAndTempo)
{
    const auto init = PatchData::makeInit();
    // Four-byte text markers sit at offsets 0, 156 and 160 of the init program.
    EXPECT_EQ (std::string (init.bytes.begin(), init.bytes.begin() + 4), "PROG");
    EXPECT_EQ (std::string (init.bytes.begin() + 156, init.bytes.begin() + 160), "PRED");
    EXPECT_EQ (std::string (init.bytes.begin() + 160, init.bytes.begin() + 164), "SEQD");
    // The tempo is read low byte first from bytes 164 and 165.
    EXPECT_EQ (init.bytes[164] | (init.bytes[165] << 8), 1200); // 120.0 BPM
}
