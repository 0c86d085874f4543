/*
 * Checks that MinilogueXD builds and parses SysEx bodies, meaning the message without its start
 * and end bytes. The builders must pack data to seven bits and clamp the channel and program
 * number they write, and parse must reject wrong headers and unknown codes. Round trips go through
 * a builder, parse and SysExCodec::unpackFrom7Bit and must return the original bytes. framed and
 * unframed add and strip the start and end bytes so that a test can look at the message as it
 * travels.
 */
#include "device/MinilogueXD.h"
#include "device/PatchData.h"
#include "device/SysExCodec.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<uint8_t>;

namespace
{
constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;

Bytes framed (const Bytes& body)
{
    Bytes message { sysExStart };
    message.insert (message.end(), body.begin(), body.end());
    message.push_back (sysExEnd);
    return message;
}

// Drops the first and last byte, so the message must hold at least two, as every message from
// framed does.
Bytes unframed (const Bytes& message)
{
    return Bytes (message.begin() + 1, message.end() - 1);
}
} // namespace

TEST (MinilogueXD, InitProgramDumpForSlot300RoundTripsByteForByte)
{
    const auto init = PatchData::makeInit();
    const auto message = framed (MinilogueXD::buildProgramDump (0, 300, init.bytes));

    // 1181 is 2 framing bytes, 6 header bytes, 2 program-number bytes and 1171 packed bytes: 1024
    // data bytes plus one high-bit byte for each started group of seven (147).
    ASSERT_EQ (message.size(), 1181u);
    // After F0 come the manufacturer byte, the channel byte 0x30 for channel 0, three model bytes
    // and function 0x4C. Program 300 follows as its low seven bits 0x2C and then its high bits
    // 0x02 (2 x 128 + 44).
    const Bytes start { 0xF0, 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C, 0x2C, 0x02 };
    EXPECT_EQ (Bytes (message.begin(), message.begin() + static_cast<std::ptrdiff_t> (start.size())), start);
    EXPECT_EQ (message.back(), 0xF7);
    // Every byte between the ends must stay below 0x80, since a byte with the top bit set would
    // end the message early.
    for (size_t i = 1; i + 1 < message.size(); ++i)
        ASSERT_LT (message[i], 0x80) << "body byte " << i << " would end the message";

    const auto parsed = MinilogueXD::parse (unframed (message));
    ASSERT_TRUE (parsed.valid);
    EXPECT_EQ (parsed.function, MinilogueXD::programDataDump);
    EXPECT_EQ (parsed.program, 300);
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (parsed.payload), init.bytes);
}

TEST (MinilogueXD, CurrentProgramAndGlobalDumpsRoundTrip)
{
    const auto init = PatchData::makeInit();
    // The current-program dump carries no program number, so parse reports program -1.
    const auto current = MinilogueXD::parse (MinilogueXD::buildCurrentProgramDump (3, init.bytes));
    ASSERT_TRUE (current.valid);
    EXPECT_EQ (current.function, MinilogueXD::currentProgramDataDump);
    EXPECT_EQ (current.program, -1);
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (current.payload), init.bytes);

    Bytes global (160);
    // Multiples of 37 taken modulo 256 set the top bit in many bytes, so the packing of high bits
    // is exercised.
    for (size_t i = 0; i < global.size(); ++i)
        global[i] = static_cast<uint8_t> (i * 37);
    const auto body = MinilogueXD::buildGlobalDataDump (15, global);
    // Channel 15 gives channel byte 0x3F, and the global dump's function is 0x51.
    EXPECT_EQ (Bytes (body.begin(), body.begin() + 6), (Bytes { 0x42, 0x3F, 0x00, 0x01, 0x51, 0x51 }));
    const auto parsed = MinilogueXD::parse (body);
    ASSERT_TRUE (parsed.valid);
    EXPECT_EQ (parsed.function, MinilogueXD::globalDataDump);
    EXPECT_EQ (SysExCodec::unpackFrom7Bit (parsed.payload), global);
}

TEST (MinilogueXD, BuildersPackWhatTheyAreGivenWithoutPaddingOrCutting)
{
    // An empty payload leaves only the six header bytes. The single byte 0x80 packs into two
    // bytes: 0x01 holding its top bit and 0x00 holding its low seven bits.
    EXPECT_EQ (MinilogueXD::buildCurrentProgramDump (0, {}), (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x40 }));
    EXPECT_EQ (MinilogueXD::buildCurrentProgramDump (0, { 0x80 }),
               (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x40, 0x01, 0x00 }));
    // 1100 bytes are 157 full groups of seven plus one group of one byte, and each group gains one
    // high-bit byte, which makes 158.
    EXPECT_EQ (MinilogueXD::buildProgramDump (0, 1, Bytes (1100, 0)).size(), 6u + 2u + 1100u + 158u);
}

// A channel handed to every builder, and the byte expected at index 1 of each result.
struct ChannelCase
{
    int channel;
    uint8_t byte;
};

void PrintTo (const ChannelCase& c, std::ostream* out)
{
    *out << "channel " << c.channel;
}

class MinilogueXDChannel : public ::testing::TestWithParam<ChannelCase>
{
};

TEST_P (MinilogueXDChannel, EveryBuilderClampsTheChannelByte)
{
    const auto [channel, byte] = GetParam();
    // The expected byte is 0x30 plus the channel held to 0..15, and each builder puts it at index
    // 1, right after the manufacturer byte.
    EXPECT_EQ (MinilogueXD::channelByte (channel), byte);
    EXPECT_EQ (MinilogueXD::buildGlobalDataDump (channel, {})[1], byte);
    EXPECT_EQ (MinilogueXD::buildCurrentProgramDump (channel, {})[1], byte);
    EXPECT_EQ (MinilogueXD::buildProgramDump (channel, 0, {})[1], byte);
    EXPECT_EQ (MinilogueXD::buildRequest (channel, MinilogueXD::globalDataDumpRequest)[1], byte);
}

TEST (MinilogueXD, RequestIsTheHeaderTheFunctionAndTheArgumentsInTheClear)
{
    using Bytes = std::vector<uint8_t>;
    // Channel 3 gives 0x33 and the request ends in its function code 0x10. In the second request
    // the arguments 04 0F follow unpacked, exactly as given.
    EXPECT_EQ (MinilogueXD::buildRequest (3, MinilogueXD::currentProgramDataDumpRequest),
               (Bytes { 0x42, 0x33, 0x00, 0x01, 0x51, 0x10 }));
    EXPECT_EQ (MinilogueXD::buildRequest (0, MinilogueXD::userSlotStatusRequest, { 0x04, 0x0F }),
               (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x19, 0x04, 0x0F }));
}

// -1 and INT32_MIN are held to channel 0, and 20 and INT32_MAX to channel 15, so no value escapes
// 0x30..0x3F.
INSTANTIATE_TEST_SUITE_P (Channels, MinilogueXDChannel,
                          ::testing::Values (ChannelCase { -1, 0x30 }, ChannelCase { 0, 0x30 }, ChannelCase { 9, 0x39 },
                                             ChannelCase { 15, 0x3F }, ChannelCase { 20, 0x3F },
                                             ChannelCase { INT32_MIN, 0x30 }, ChannelCase { INT32_MAX, 0x3F }),
                          CaseNameFromPrint());

// program is the number handed to the builder, low and high are the two bytes expected after the
// header, and parsed is what parse then reports.
struct ProgramNumberCase
{
    int program;
    uint8_t low;
    uint8_t high;
    int parsed;
};

void PrintTo (const ProgramNumberCase& c, std::ostream* out)
{
    *out << "program " << c.program;
}

class MinilogueXDProgramNumber : public ::testing::TestWithParam<ProgramNumberCase>
{
};

TEST_P (MinilogueXDProgramNumber, ProgramDumpClampsTheNumberItWrites)
{
    const auto& c = GetParam();
    const auto body = MinilogueXD::buildProgramDump (0, c.program, {});
    // The number is written as its low seven bits and then the bits above, held to 0..499, and
    // parse reads it back from those two bytes.
    EXPECT_EQ (body, (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C, c.low, c.high }));
    EXPECT_EQ (MinilogueXD::parse (body).program, c.parsed);
}

// Worked case: 499 is 3 x 128 + 115, so 0x73 then 0x03. 600 and INT32_MAX are held to 499, and -5
// and INT32_MIN to 0.
INSTANTIATE_TEST_SUITE_P (Programs, MinilogueXDProgramNumber,
                          ::testing::Values (ProgramNumberCase { 0, 0x00, 0x00, 0 },
                                             ProgramNumberCase { 127, 0x7F, 0x00, 127 },
                                             ProgramNumberCase { 128, 0x00, 0x01, 128 },
                                             ProgramNumberCase { 300, 0x2C, 0x02, 300 },
                                             ProgramNumberCase { 499, 0x73, 0x03, 499 },
                                             ProgramNumberCase { 600, 0x73, 0x03, 499 },
                                             ProgramNumberCase { -5, 0x00, 0x00, 0 },
                                             ProgramNumberCase { INT32_MIN, 0x00, 0x00, 0 },
                                             ProgramNumberCase { INT32_MAX, 0x73, 0x03, 499 }),
                          CaseNameFromPrint());

// function and program hold what parse should report even for an invalid body, with -1 where no
// program number applies.
struct ParseCase
{
    const char* what;
    Bytes body;
    uint8_t function;
    int program;
    Bytes payload;
    bool valid;
};

void PrintTo (const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

class MinilogueXDParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (MinilogueXDParse, TakesTheBodyApart)
{
    const auto& c = GetParam();
    const auto parsed = MinilogueXD::parse (c.body);
    EXPECT_EQ (parsed.function, c.function);
    EXPECT_EQ (parsed.program, c.program);
    EXPECT_EQ (parsed.payload, c.payload);
    EXPECT_EQ (parsed.valid, c.valid);
}

// The header is checked byte by byte except for the channel byte, so 0x35 passes. A header
// mismatch reports function 0, while a known header with an unknown code reports that code but
// marks it invalid. Status codes 0x21 to 0x24 and 0x26 are valid with no payload and drop trailing
// bytes. A program dump needs both number bytes. parse accepts 511 although the builder writes at
// most 499, and it masks each byte to seven bits, so FF FF reads 0x7F + 0x7F x 128 = 16383.
INSTANTIATE_TEST_SUITE_P (
    Bodies, MinilogueXDParse,
    ::testing::Values (
        ParseCase { "empty", {}, 0, -1, {}, false },
        ParseCase { "five bytes", { 0x42, 0x30, 0x00, 0x01, 0x51 }, 0, -1, {}, false },
        ParseCase { "status reply on any channel", { 0x42, 0x35, 0x00, 0x01, 0x51, 0x21 }, 0x21, -1, {}, true },
        ParseCase { "write error", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x22 }, 0x22, -1, {}, true },
        ParseCase { "load completed", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x23 }, 0x23, -1, {}, true },
        ParseCase { "load error", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x24 }, 0x24, -1, {}, true },
        ParseCase { "format error", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x26 }, 0x26, -1, {}, true },
        ParseCase { "status reply drops trailing bytes", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x23, 0x01 }, 0x23, -1, {},
                    true },
        ParseCase { "unknown status code", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x25 }, 0x25, -1, {}, false },
        ParseCase { "unknown code with data", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10, 0x01 }, 0x10, -1, {}, false },
        ParseCase { "wrong manufacturer", { 0x41, 0x30, 0x00, 0x01, 0x51, 0x21 }, 0, -1, {}, false },
        ParseCase { "wrong model byte 2", { 0x42, 0x30, 0x01, 0x01, 0x51, 0x21 }, 0, -1, {}, false },
        ParseCase { "wrong model byte 3", { 0x42, 0x30, 0x00, 0x02, 0x51, 0x21 }, 0, -1, {}, false },
        ParseCase { "wrong model byte 4", { 0x42, 0x30, 0x00, 0x01, 0x50, 0x21 }, 0, -1, {}, false },
        ParseCase { "framed message is not a body", { 0xF0, 0x42, 0x30, 0x00, 0x01, 0x51, 0x21, 0xF7 }, 0, -1, {},
                    false },
        ParseCase { "current program dump", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x40, 0x01, 0x02 }, 0x40, -1,
                    { 0x01, 0x02 }, true },
        ParseCase { "empty global dump", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x51 }, 0x51, -1, {}, true },
        ParseCase { "unnamed dump", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x48, 0x09 }, 0x48, -1, { 0x09 }, true },
        ParseCase { "user slot status", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x49, 0x04, 0x00 }, 0x49, -1,
                    { 0x04, 0x00 }, true },
        ParseCase { "user slot data", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4A, 0x01 }, 0x4A, -1, { 0x01 }, true },
        ParseCase { "program dump without number", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C }, 0x4C, -1, {}, false },
        ParseCase { "program dump with half a number", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C, 0x05 }, 0x4C, -1, {},
                    false },
        ParseCase { "program 511 with empty payload", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C, 0x7F, 0x03 }, 0x4C, 511,
                    {}, true },
        ParseCase { "program number bytes are masked to 7 bits",
                    { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4C, 0xFF, 0xFF, 0x00 }, 0x4C, 16383, { 0x00 }, true }),
    CaseNameFromWhat {});
