#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The minilogue xd's SysEx messages. Everything here works on a SysEx body: the bytes of a message without its
// framing 0xF0 and 0xF7. Body layout: 42 3g 00 01 51, the function code, arguments in the clear, then 7-bit packed
// data (SysExCodec). Pure functions: no I/O, never throw on any input.
namespace MinilogueXD
{
// Function codes (body offset 5). 0x48 is accepted by the parser but has no name: nothing sends or handles it.
enum Function : uint8_t
{
    globalDataDumpRequest = 0x0E,
    currentProgramDataDumpRequest = 0x10,
    userSlotStatusRequest = 0x19,        // module, slot
    userSlotDataRequest = 0x1A,          // module, slot
    programDataDumpRequest = 0x1C,       // program number low 7 bits, then bits 7 and up
    writeCompleted = 0x21,
    writeError = 0x22,
    dataLoadCompleted = 0x23,
    dataLoadError = 0x24,
    dataFormatError = 0x26,
    currentProgramDataDump = 0x40,       // packed program (the edit buffer)
    userSlotStatus = 0x49,
    userSlotData = 0x4A,                 // also sent to install a unit
    programDataDump = 0x4C,              // program number low 7 bits, then bits 7 and up, packed program
    globalDataDump = 0x51,               // packed global data
};

// Body offsets and values of the header shared by every message.
constexpr uint8_t korgId = 0x42;
constexpr uint8_t channelBase = 0x30;    // channel byte = 0x30 + MIDI channel 0..15
constexpr uint8_t modelId[] = { 0x00, 0x01, 0x51 };
constexpr size_t channelOffset = 1;
constexpr size_t modelOffset = 2;
constexpr size_t functionOffset = 5;
constexpr size_t headerSize = 6;         // 42 3g 00 01 51 function

constexpr int lastChannel = 15;
constexpr int lastProgram = 499;

// The result of parse. `payload` is still 7-bit packed: unpack it with SysExCodec::unpackFrom7Bit.
struct ParsedMessage
{
    uint8_t function = 0;                // the function byte whenever the header matched, known or not; else 0
    int program = -1;                    // 0..16383 for a program data dump (not range-checked), else -1
    std::vector<uint8_t> payload;        // bytes after the header (after the program number for 0x4C)
    bool valid = false;                  // the header matched and the function code is a known one
};

// The channel byte 0x30 + channel, with the channel clamped to 0..15. Any thread; real-time safe.
uint8_t channelByte (int channel) noexcept;

// Body 42 3g 00 01 51 + the function + the arguments as given: the requests (0x0E, 0x10, 0x19, 0x1A, 0x1C).
// Any thread; allocates, so not real-time safe.
std::vector<uint8_t> buildRequest (int channel, Function function, const std::vector<uint8_t>& arguments = {});

// Body 42 3g 00 01 51 51 + the packed global data. Any thread; allocates, so not real-time safe.
std::vector<uint8_t> buildGlobalDataDump (int channel, const std::vector<uint8_t>& globalData);

// Body 42 3g 00 01 51 40 + the packed program, as given (neither padded nor cut). Any thread; not real-time safe.
std::vector<uint8_t> buildCurrentProgramDump (int channel, const std::vector<uint8_t>& program);

// Body 42 3g 00 01 51 4C, the program number (clamped to 0..499) as low 7 bits then the rest, + the packed
// program, as given. Any thread; allocates, so not real-time safe.
std::vector<uint8_t> buildProgramDump (int channel, int programNumber, const std::vector<uint8_t>& program);

// Takes a body apart. A short body, a wrong header or an unknown function code gives valid == false; the channel
// byte is not examined, nor the payload's length. Any thread; allocates, so not real-time safe.
ParsedMessage parse (const std::vector<uint8_t>& body);
} // namespace MinilogueXD
