#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

// The simulated synthesizer's own SysEx frame reader and 7-bit packer. Written apart from the product's codec on
// purpose, so that the product's codec is never tested against itself. Pure functions; any thread.
namespace SimSysEx
{
using Bytes = std::vector<uint8_t>;

constexpr uint8_t korgId = 0x42;
constexpr uint8_t channelBase = 0x30;
constexpr uint8_t modelId[] = { 0x00, 0x01, 0x51 };
constexpr int headerSize = 6;        // 42 3g 00 01 51 function
constexpr int functionOffset = 5;
constexpr int channelOffset = 1;

// One received frame: the body between F0 and F7 taken apart at the header.
struct Frame
{
    int channelByte = 0;  // offset 1 as received, 0x30 + channel normally
    int function = 0;     // offset 5
    Bytes rest;           // arguments and packed data, everything after the function byte
};

// Null when the body is not a minilogue xd frame (too short, or another maker or model).
std::optional<Frame> readFrame (const Bytes& body);

// 7-bit packing of the synthesizer: a leading byte of top bits, then up to seven bytes with bit 7 cleared.
Bytes pack (const Bytes& data);
Bytes unpack (const Bytes& packed);

// Header, channel byte as given (not clamped), function, arguments in the clear, then the data packed (when any).
Bytes makeBody (int channelByte, int function, const Bytes& arguments, const Bytes& data = {});

juce::MidiMessage toMessage (const Bytes& body);
Bytes bodyOf (const juce::MidiMessage& sysEx);  // empty for a message that is not SysEx

// CRC-32 of IEEE 802.3 (reflected, initial all ones, result complemented), as ZIP uses it.
uint32_t crc32 (const uint8_t* data, size_t size);

// Little-endian 32-bit helpers for the user slot layouts.
void putLe32 (Bytes& out, size_t offset, uint32_t value);
uint32_t getLe32 (const Bytes& in, size_t offset);  // 0 when the four bytes are not all there
} // namespace SimSysEx
