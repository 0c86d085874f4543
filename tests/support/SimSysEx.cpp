/*
 * Builds and takes apart the simulated synthesizer's SysEx bodies. makeBody() writes the six-byte
 * header, the arguments in the clear and the pack()ed data. readFrame() checks the maker and model
 * bytes and splits off everything after the function byte, and unpack() reverses pack().
 * toMessage() and bodyOf() move a body into or out of a juce::MidiMessage, which holds the F0/F7
 * framing itself.
 */
#include "support/SimSysEx.h"

namespace SimSysEx
{
namespace
{
constexpr int groupSize = 7;
constexpr uint8_t lowSevenBits = 0x7F;
constexpr uint8_t topBit = 0x80;
constexpr uint32_t crcPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7
constexpr int bitsPerByte = 8;
constexpr uint32_t allOnes = 0xFFFFFFFFu;
constexpr uint32_t lowByte = 0xFFu;
} // namespace

std::optional<Frame> readFrame (const Bytes& body)
{
    // The size check covers every header index read below, so a 5-byte body is rejected before
    // body[5] is read. The channel byte is not checked.
    if (body.size() < (size_t) headerSize || body[0] != korgId)
        return std::nullopt;

    for (size_t i = 0; i < sizeof (modelId); ++i)
        if (body[2 + i] != modelId[i])
            return std::nullopt;

    Frame frame;
    frame.channelByte = body[channelOffset];
    frame.function = body[functionOffset];
    frame.rest.assign (body.begin() + headerSize, body.end());
    return frame;
}

Bytes pack (const Bytes& data)
{
    Bytes out;
    // Each group of up to seven input bytes becomes one lead byte plus those bytes, so 7 bytes
    // pack to 8 and 10 bytes pack to 8 + 4 = 12.
    for (size_t start = 0; start < data.size(); start += groupSize)
    {
        const size_t end = std::min (data.size(), start + groupSize);
        uint8_t lead = 0;
        for (size_t i = start; i < end; ++i)
            if ((data[i] & topBit) != 0)
                lead = (uint8_t) (lead | (1u << (i - start)));

        out.push_back (lead);
        for (size_t i = start; i < end; ++i)
            out.push_back ((uint8_t) (data[i] & lowSevenBits));
    }
    return out;
}

Bytes unpack (const Bytes& packed)
{
    Bytes out;
    size_t pos = 0;
    while (pos < packed.size())
    {
        const uint8_t lead = packed[pos++];
        // A short final group yields only the bytes present, and a trailing lead with nothing
        // after it yields none, so unpack(pack(x)) gives back x.
        for (int j = 0; j < groupSize && pos < packed.size(); ++j, ++pos)
            out.push_back ((uint8_t) (packed[pos] | (((lead >> j) & 1) != 0 ? topBit : 0)));
    }
    return out;
}

Bytes makeBody (int channelByte, int function, const Bytes& arguments, const Bytes& data)
{
    Bytes body { korgId, (uint8_t) channelByte, modelId[0], modelId[1], modelId[2], (uint8_t) function };
    body.insert (body.end(), arguments.begin(), arguments.end());
    const Bytes packed = pack (data);
    body.insert (body.end(), packed.begin(), packed.end());
    return body;
}

juce::MidiMessage toMessage (const Bytes& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

Bytes bodyOf (const juce::MidiMessage& sysEx)
{
    if (! sysEx.isSysEx())
        return {};
    const auto* data = sysEx.getSysExData();
    return Bytes (data, data + sysEx.getSysExDataSize());
}

uint32_t crc32 (const uint8_t* data, size_t size)
{
    uint32_t crc = allOnes;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < bitsPerByte; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ crcPolynomial : crc >> 1;
    }
    return ~crc;
}

void putLe32 (Bytes& out, size_t offset, uint32_t value)
{
    constexpr int width = 4;
    // Grows the buffer with zeros when the four bytes lie past its end, so writing at offset 8
    // into 4 bytes leaves 12 bytes.
    if (out.size() < offset + width)
        out.resize (offset + width, 0);
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < width; ++i)
        out[offset + (size_t) i] = (uint8_t) ((value >> (bitsPerByte * i)) & lowByte);
}

uint32_t getLe32 (const Bytes& in, size_t offset)
{
    constexpr int width = 4;
    if (in.size() < offset + width)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= (uint32_t) in[offset + (size_t) i] << (bitsPerByte * i);
    return value;
}
} // namespace SimSysEx
