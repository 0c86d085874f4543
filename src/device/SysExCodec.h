#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The synthesizer's 7-bit packing of SysEx data. Data is cut into groups of up to 7 bytes; each group travels as one
// leading byte, whose bit j carries bit 7 of the group's byte j, followed by the group's bytes with bit 7 cleared.
// n data bytes take n + ceil(n / 7) packed bytes. Stateless: no I/O, never throws on any input.
class SysExCodec final
{
public:
    SysExCodec() = delete;

    // Data bytes per group.
    static constexpr size_t groupSize = 7;

    // Packs any bytes; empty in, empty out. Any thread; allocates, so not real-time safe.
    static std::vector<uint8_t> packTo7Bit (const std::vector<uint8_t>& data);

    // Unpacks a packed payload of any length. A lone leading byte at the end yields nothing; data bytes are not
    // masked, so one that already has bit 7 set keeps it. Any thread; allocates, so not real-time safe.
    static std::vector<uint8_t> unpackFrom7Bit (const std::vector<uint8_t>& packed);

    // Packed size of n data bytes, and the most data bytes that n packed bytes can carry.
    static constexpr size_t packedSize (size_t n) noexcept { return n + (n + groupSize - 1) / groupSize; }
    static constexpr size_t unpackedCapacity (size_t n) noexcept { return (groupSize * n + groupSize) / (groupSize + 1); }
};
