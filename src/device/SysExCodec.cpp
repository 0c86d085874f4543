#include "device/SysExCodec.h"

namespace
{
constexpr uint8_t lowSevenBits = 0x7F;
constexpr unsigned int topBitShift = 7; // bit 7 of a byte
constexpr size_t packedGroupSize = SysExCodec::groupSize + 1; // leading byte + data bytes

// Exact number of data bytes in n packed bytes: 7 per whole group, and a last group of k bytes carries k - 1.
size_t unpackedSize (size_t n) noexcept
{
    const auto rest = n % packedGroupSize;
    return n / packedGroupSize * SysExCodec::groupSize + (rest == 0 ? 0 : rest - 1);
}

// One group of count data bytes (1..7) into its leading byte and the bytes with bit 7 cleared.
inline void packGroup (const uint8_t* in, size_t count, uint8_t* out) noexcept
{
    unsigned int leading = 0;

    for (size_t j = 0; j < count; ++j)
    {
        leading |= static_cast<unsigned int> (in[j] >> topBitShift) << j; // bit 7 of byte j -> bit j
        out[1 + j] = static_cast<uint8_t> (in[j] & lowSevenBits);
    }

    out[0] = static_cast<uint8_t> (leading);
}

// One packed group: its leading byte at in[0], then count data bytes (0..7). Data bytes are not masked: one that
// already has bit 7 set keeps it.
inline void unpackGroup (const uint8_t* in, size_t count, uint8_t* out) noexcept
{
    const unsigned int leading = in[0];

    for (size_t j = 0; j < count; ++j)
        out[j] = static_cast<uint8_t> (in[1 + j] | (((leading >> j) & 1u) << topBitShift));
}
} // namespace

// Both directions size their output once and write through a pointer: one pass, no regrowth. Whole groups go
// through the loop with a constant count, so the compiler can unroll it; the last, partial group follows.

std::vector<uint8_t> SysExCodec::packTo7Bit (const std::vector<uint8_t>& data)
{
    const auto n = data.size();
    std::vector<uint8_t> packed (packedSize (n));
    const auto wholeGroups = n / groupSize;
    const auto* in = data.data();
    auto* out = packed.data();

    for (size_t g = 0; g < wholeGroups; ++g, in += groupSize, out += packedGroupSize)
        packGroup (in, groupSize, out);

    if (const auto rest = n % groupSize; rest > 0)
        packGroup (in, rest, out);

    return packed;
}

std::vector<uint8_t> SysExCodec::unpackFrom7Bit (const std::vector<uint8_t>& packed)
{
    const auto n = packed.size();
    std::vector<uint8_t> data (unpackedSize (n));
    const auto wholeGroups = n / packedGroupSize;
    const auto* in = packed.data();
    auto* out = data.data();

    for (size_t g = 0; g < wholeGroups; ++g, in += packedGroupSize, out += groupSize)
        unpackGroup (in, groupSize, out);

    // A last group of k bytes carries k - 1 data bytes; a lone leading byte carries none.
    if (const auto rest = n % packedGroupSize; rest > 1)
        unpackGroup (in, rest - 1, out);

    return data;
}
