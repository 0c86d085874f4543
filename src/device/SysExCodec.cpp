#include "device/SysExCodec.h"

#include <algorithm>

namespace
{
constexpr uint8_t topBit = 0x80;
constexpr uint8_t lowSevenBits = 0x7F;
} // namespace

std::vector<uint8_t> SysExCodec::packTo7Bit (const std::vector<uint8_t>& data)
{
    const auto n = data.size();
    std::vector<uint8_t> packed;
    packed.reserve (packedSize (n));

    for (size_t i = 0; i < n; i += groupSize)
    {
        const auto count = std::min (groupSize, n - i);

        uint8_t leading = 0;
        for (size_t j = 0; j < count; ++j)
            if ((data[i + j] & topBit) != 0)
                leading = static_cast<uint8_t> (leading | (1u << j));

        packed.push_back (leading);

        for (size_t j = 0; j < count; ++j)
            packed.push_back (static_cast<uint8_t> (data[i + j] & lowSevenBits));
    }

    return packed;
}

std::vector<uint8_t> SysExCodec::unpackFrom7Bit (const std::vector<uint8_t>& packed)
{
    const auto n = packed.size();
    std::vector<uint8_t> data;
    data.reserve (unpackedCapacity (n));

    for (size_t pos = 0; pos < n;)
    {
        const auto leading = packed[pos];
        const auto count = std::min (groupSize, n - pos - 1);

        for (size_t j = 0; j < count; ++j)
        {
            const auto byte = packed[pos + 1 + j];
            data.push_back ((leading & (1u << j)) != 0 ? static_cast<uint8_t> (byte | topBit) : byte);
        }

        pos += count + 1;
    }

    return data;
}
