/*
 * Checks SysExCodec's 7-bit packing, in which each group of up to seven data bytes is preceded by
 * one leading byte whose bit i holds the top bit of the group's byte i, and the data bytes follow
 * with that bit cleared. Table cases fix exact layouts and are checked in both directions. A
 * seeded random round trip over many lengths checks packedSize and the growth of one byte per
 * started group. A second table gives unpackFrom7Bit input that packing never produces.
 */
#include "device/SysExCodec.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PackCase
{
    const char* what;
    Bytes data;
    Bytes packed;
};

void PrintTo (const PackCase& c, std::ostream* out)
{
    *out << c.what;
}

class SysExCodecPack : public ::testing::TestWithParam<PackCase>
{
};

TEST_P (SysExCodecPack, PacksToTheSynthesizersLayout)
{
    EXPECT_EQ (SysExCodec::packTo7Bit (GetParam().data), GetParam().packed);
}

TEST_P (SysExCodecPack, UnpacksBackToTheData)
{
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (GetParam().packed), GetParam().data);
}

// In the two-group case, bytes 0 and 6 are 0x80, so the first leading byte is 0x41 (bits 0 and 6).
// The eighth byte, 0xC0, opens a second group with leading byte 0x01 and data byte 0x40.
INSTANTIATE_TEST_SUITE_P (
    Cases, SysExCodecPack,
    ::testing::Values (
        PackCase { "empty", {}, {} },
        PackCase { "one low byte", { 0x12 }, { 0x00, 0x12 } },
        PackCase { "one high byte", { 0x85 }, { 0x01, 0x05 } },
        PackCase { "seven high bytes", { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF },
                   { 0x7F, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x7F } },
        PackCase { "eight bytes make two groups", { 0x80, 0, 0, 0, 0, 0, 0x80, 0xC0 },
                   { 0x41, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x40 } },
        PackCase { "leading bits beyond a short group stay clear", { 0x7F, 0xFE, 0x01 }, { 0x02, 0x7F, 0x7E, 0x01 } }),
    CaseNameFromWhat {});

TEST (SysExCodec, PackedBytesNeverHaveTheirTopBitSet)
{
    // Bytes of 0xFF set every bit a leading byte can carry, yet a full group only reaches 0x7F.
    const auto packed = SysExCodec::packTo7Bit (Bytes (64, 0xFF));
    for (auto byte : packed)
        EXPECT_LT (byte, 0x80);
}

TEST (SysExCodec, RoundTripsEveryLengthAndGrowsByOneByteInSeven)
{
    // The fixed seed gives the same data every run, so a failing length can be reproduced.
    std::mt19937 random (1234);
    std::uniform_int_distribution<int> byteValue (0, 255);

    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back (n);
    for (size_t n : { 1023, 1024, 1025, 4096, 65535, 100000 })
        lengths.push_back (n);

    for (const auto n : lengths)
    {
        Bytes data (n);
        for (auto& byte : data)
            byte = static_cast<uint8_t> (byteValue (random));

        const auto packed = SysExCodec::packTo7Bit (data);
        // There is one leading byte per started group: n = 8 gives 8 + 14 / 7 = 10.
        ASSERT_EQ (packed.size(), n + (n + 6) / 7) << "length " << n;
        ASSERT_EQ (packed.size(), SysExCodec::packedSize (n));
        ASSERT_EQ (SysExCodec::unpackFrom7Bit (packed), data) << "length " << n;
    }
}

TEST (SysExCodec, AProgramPacksInto1171Bytes)
{
    // 1024 bytes need 1030 / 7 = 147 leading bytes, 1171 in all. Backwards, 1171 is 146 full
    // groups of eight (1022 bytes) plus a rest of three, which is one leading byte and two data
    // bytes, so 1024.
    EXPECT_EQ (SysExCodec::packTo7Bit (Bytes (1024, 0xA5)).size(), 1171u);
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (Bytes (1171, 0)).size(), 1024u);
}

struct UnpackCase
{
    const char* what;
    Bytes packed;
    Bytes data;
};

void PrintTo (const UnpackCase& c, std::ostream* out)
{
    *out << c.what;
}

class SysExCodecUnpack : public ::testing::TestWithParam<UnpackCase>
{
};

TEST_P (SysExCodecUnpack, UnpacksOddInputWithoutReadingPastIt)
{
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (GetParam().packed), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SysExCodecUnpack,
    ::testing::Values (
        UnpackCase { "lone leading byte yields nothing", { 0x7F }, {} },
        UnpackCase { "ninth byte is a lone leading byte", { 0, 1, 2, 3, 4, 5, 6, 7, 0x7F }, { 1, 2, 3, 4, 5, 6, 7 } },
        UnpackCase { "data byte with top bit set is not masked", { 0x00, 0x85 }, { 0x85 } },
        UnpackCase { "leading bits beyond a truncated group are ignored", { 0x7F, 0x01, 0x02 }, { 0x81, 0x82 } },
        UnpackCase { "leading byte with top bit set", { 0xFF, 0x00 }, { 0x80 } }),
    CaseNameFromWhat {});

TEST (SysExCodec, UnpackedSizeOfEveryPackedLength)
{
    for (size_t n = 0; n <= 64; ++n)
    {
        const auto whole = n / 8 * 7;
        const auto rest = n % 8;
        // A partial group of r packed bytes yields r - 1 data bytes, so 9 packed bytes give 7 and
        // 10 give 8. unpackedCapacity only has to be at least that.
        const auto expected = whole + (rest == 0 ? 0 : rest - 1);
        EXPECT_EQ (SysExCodec::unpackFrom7Bit (Bytes (n, 0x11)).size(), expected) << "packed length " << n;
        EXPECT_LE (expected, SysExCodec::unpackedCapacity (n));
    }
}
