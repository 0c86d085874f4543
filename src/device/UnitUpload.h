#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// User units (logue SDK oscillators and effects) as the synthesizer stores and exchanges them: the unit header's
// parameter records, the shapes that may be installed, the install message and the layout of a user slot read.
// Pure functions: no I/O, never throw on any input; any thread, not real-time safe (they allocate).
namespace UnitUpload
{
enum ModuleType : int
{
    modFx = 1,
    delayFx = 2,
    reverbFx = 3,
    oscillator = 4
};

// One parameter of a user unit.
struct Param
{
    std::string name;  // at most 13 characters when it comes from a unit header
    int min = 0;
    int max = 0;
    std::string unit;  // "%" for a percentage, empty for a plain number
};

// An install candidate.
struct Spec
{
    int module = 0;                // ModuleType
    std::string name;
    std::string api = "1.0-0";     // first.second-third
    std::string version = "1.0-0"; // first.second-third
    int devId = 0;
    int prgId = 0;
    std::vector<Param> params;
    std::vector<uint8_t> payload;
};

constexpr size_t maxInstallPayload = 32768;  // bytes

// "Mod FX", "Delay FX", "Reverb FX", "Oscillator"; "?" for any other value.
const char* moduleDisplayName (int module) noexcept;

// Reads a unit header: its name and parameter records. False for a header that is too short, declares more than 24
// parameters, or holds an empty or non-printable name or a parameter of an unknown type; name and params are then
// incomplete.
bool parseInfoBlock (const uint8_t* data, size_t size, std::string& name, std::vector<Param>& params);

// Whether the unit has one of the two shapes that may be installed: an oscillator with 1 to 6 checked parameters or
// a mod FX without parameters, each with a name of 1 to 13 bytes, no developer or program id and a payload of 1 to
// 32768 bytes.
bool isVerifiedShape (const Spec& spec);

// The install message body (42 3g 00 01 51 4A module slot + the packed unit data), channel's low four bits in g.
// Empty when it cannot be built: a module outside 1 to 4, a slot outside 0 to 127, or a parameter whose unit is
// neither empty nor "%".
std::optional<std::vector<uint8_t>> buildInstallMessage (int channel, int slot, const Spec& spec);

// The unpacked data of a user slot read: [length n, LE32][CRC-32 of the n bytes, LE32][n bytes of unit data].
struct SlotBlock
{
    std::vector<uint8_t> block;   // the chosen unpacked block; empty when none had 8 bytes
    bool confirmed = false;       // the block passed the length and CRC test
    uint32_t length = 0;          // n of a confirmed block
};

// Whether an unpacked block has the layout above with a matching CRC (further bytes after the n are allowed).
bool passesSlotLayout (const std::vector<uint8_t>& unpacked);

// Picks the block of user slot data (the reply's bytes after the function byte): the packed part starts 3 bytes in,
// or failing that 2 bytes in. Without a confirmed block, the one unpacked from byte 3, else from byte 2, when it has
// at least 8 bytes.
SlotBlock chooseSlotBlock (const std::vector<uint8_t>& data);

// The unpacked block from the given start of the packed part; empty when data is not longer than that.
std::vector<uint8_t> unpackFrom (const std::vector<uint8_t>& data, size_t start);

// Standard CRC-32 (IEEE 802.3, as ZIP and zlib use it).
uint32_t crc32 (const uint8_t* data, size_t size) noexcept;
} // namespace UnitUpload
