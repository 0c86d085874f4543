// Arbitrary bytes as a SysEx body through the parser and the unpacker, and as data through a pack and unpack round
// trip, which must give the data back.
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes (data, data + size);

    const auto parsed = MinilogueXD::parse (bytes);
    if (! parsed.valid && ! parsed.payload.empty())
        std::abort();
    if (parsed.payload.size() > bytes.size())
        std::abort();

    const auto unpacked = SysExCodec::unpackFrom7Bit (parsed.payload);
    if (unpacked.size() > SysExCodec::unpackedCapacity (parsed.payload.size()))
        std::abort();

    const auto raw = SysExCodec::unpackFrom7Bit (bytes);
    if (raw.size() > SysExCodec::unpackedCapacity (bytes.size()))
        std::abort();

    const auto packed = SysExCodec::packTo7Bit (bytes);
    if (packed.size() != SysExCodec::packedSize (bytes.size()) || SysExCodec::unpackFrom7Bit (packed) != bytes)
        std::abort();

    for (const auto byte : packed)
        if (byte > 0x7F)
            std::abort();

    return 0;
}
