/*
 * Converts between logue user units and the bytes the synthesizer exchanges. parseInfoBlock reads
 * a unit header's name and parameter records. isVerifiedShape decides which specs may be
 * installed. buildInstallMessage lays a Spec out as a 1024-byte header, the payload and padding,
 * puts a length in front, packs it to 7 bits and prefixes the SysEx address bytes. For a slot
 * reply, chooseSlotBlock unpacks from two possible starts and keeps the first block that passes
 * passesSlotLayout's length and CRC-32 test; the offset constants below are shared by reader and
 * writer, and no state is kept between calls.
 */
#include "device/UnitUpload.h"

#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace UnitUpload
{
namespace
{
// The unit header: offsets from its start.
constexpr size_t headerSize = 1024;
constexpr size_t moduleOffset = 0;
constexpr size_t platformOffset = 1;        // 2: minilogue xd
constexpr uint8_t platformMinilogueXd = 2;
constexpr size_t apiOffset = 2;             // third, second, first number
constexpr size_t versionOffset = 14;        // third, second, first number
constexpr size_t nameOffset = 18;
constexpr size_t nameSize = 14;
constexpr size_t paramCountOffset = 32;
// Records start at 36 and take 16 bytes each, so 24 records end at 36 + 384 = 420, before the
// payload size field at 1020.
constexpr size_t paramsOffset = 36;         // 16 bytes per record
constexpr size_t payloadSizeOffset = 1020;  // LE32
constexpr size_t maxParams = 24;

// One parameter record: offsets from its start.
constexpr size_t recordSize = 16;
constexpr size_t recordMinOffset = 0;       // signed
constexpr size_t recordMaxOffset = 1;       // unsigned
constexpr size_t recordKindOffset = 2;
constexpr size_t recordNameOffset = 3;
constexpr size_t recordNameSize = 13;

// Stored in a record's kind byte. A "%" unit is written as percent or bipolarPercent depending on
// the sign of min; plainNumber means no unit. parseInfoBlock rejects any value above plainNumber.
enum Kind : uint8_t
{
    percent = 0,
    bipolarPercent = 1,
    plainNumber = 2
};

// The unit data of an install: [LE32 count of what follows][header][payload][padding].
constexpr size_t lengthFieldSize = 4;
// Zero bytes after the payload that count in the leading length: a 1000-byte payload gives 4 +
// 1024 + 1000 + 132 = 2160 bytes with a length field of 2156.
constexpr size_t installPadding = 132;

// A user slot read: [LE32 n][LE32 CRC-32][n bytes].
constexpr size_t slotLengthOffset = 0;
constexpr size_t slotCrcOffset = 4;
constexpr size_t slotDataOffset = 8;
// chooseSlotBlock tries this start first and falls back to packedStartShort when the block
// unpacked from here fails the layout test.
constexpr size_t packedStart = 3;          // after module, slot and one more byte
constexpr size_t packedStartShort = 2;     // after module and slot

// The shapes that may be installed.
constexpr size_t maxNameBytes = 13;
constexpr size_t maxOscillatorParams = 6;
constexpr int plainMax = 100;
constexpr int percentMax = 100;
constexpr int bipolarMin = -100;

constexpr uint8_t firstPrintable = 0x20;
constexpr uint8_t lastPrintable = 0x7E;
constexpr uint8_t maxSevenBit = 0x7F;
constexpr int lowFourBits = 0x0F;
constexpr int byteBits = 8;
constexpr uint32_t byteMask = 0xFF;
constexpr int versionNumbers = 3;

const std::string percentUnit = "%";

bool isPrintable (uint8_t c) noexcept { return c >= firstPrintable && c <= lastPrintable; }

// A zero-ended printable text of at most size bytes; false when it is empty or holds another byte.
bool readText (const uint8_t* data, size_t size, std::string& out)
{
    out.clear();
    // Stops at the first zero byte or after size bytes, so a field filled to its full width needs
    // no terminator; bytes after the zero are never looked at.
    for (size_t i = 0; i < size && data[i] != 0; ++i)
    {
        if (! isPrintable (data[i]))
            return false;
        out.push_back ((char) data[i]);
    }
    return ! out.empty();
}

uint32_t readLe32 (const std::vector<uint8_t>& in, size_t offset) noexcept
{
    uint32_t value = 0;
    for (size_t i = 0; i < lengthFieldSize; ++i)
        value |= (uint32_t) in[offset + i] << (byteBits * i);
    return value;
}

void writeLe32 (std::vector<uint8_t>& out, size_t offset, uint32_t value) noexcept
{
    for (size_t i = 0; i < lengthFieldSize; ++i)
        out[offset + i] = (uint8_t) ((value >> (byteBits * i)) & byteMask);
}

// "first.second-third" as "%d.%d-%d" reads it: a number the text does not reach is 0. Huge numbers saturate.
std::array<int, versionNumbers> readVersion (const std::string& text)
{
    std::array<int, versionNumbers> numbers { 0, 0, 0 };
    const char separators[versionNumbers] = { 0, '.', '-' };
    // This is 2^31. Digits stop growing once it is reached, so the long long cannot overflow, and
    // the final clamp then gives at most 2147483647 and at least -2147483648.
    constexpr long long limit = 1LL << 31;
    size_t pos = 0;

    for (int n = 0; n < versionNumbers; ++n)
    {
        if (n > 0)
        {
            // A missing or different separator ends parsing and leaves the remaining numbers at 0:
            // "1.2" gives {1, 2, 0} and "3" gives {3, 0, 0}.
            if (pos >= text.size() || text[pos] != separators[n])
                break;
            ++pos;
        }
        while (pos < text.size() && std::isspace ((unsigned char) text[pos]) != 0)
            ++pos;
        bool negative = false;
        // A sign after the separator is read as %d would read it, so "1.0--5" gives a third number
        // of -5.
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            negative = text[pos++] == '-';
        if (pos >= text.size() || std::isdigit ((unsigned char) text[pos]) == 0)
            break;
        long long value = 0;
        while (pos < text.size() && std::isdigit ((unsigned char) text[pos]) != 0)
            value = std::min (limit, value * 10 + (text[pos++] - '0'));
        numbers[(size_t) n] = (int) std::clamp (negative ? -value : value, -limit, limit - 1);
    }
    return numbers;
}

void writeVersion (std::vector<uint8_t>& header, size_t offset, const std::string& text)
{
    const auto numbers = readVersion (text);
    // The numbers are stored reversed: "1.2-3" writes 3, 2, 1 at offset, offset + 1 and offset +
    // 2. Only each number's low byte is kept, so 300 becomes 44.
    for (size_t i = 0; i < versionNumbers; ++i)  // third, second, first
        header[offset + i] = (uint8_t) ((uint32_t) numbers[versionNumbers - 1 - i] & byteMask);
}

bool passesParamRule (const Param& p)
{
    // A plain number needs 0 <= min <= max <= 100. A percentage is either exactly -100..100
    // (bipolar) or 0 to a max of 1..100. Any other unit fails.
    if (p.unit.empty())
        return 0 <= p.min && p.min <= p.max && p.max <= plainMax;
    if (p.unit == percentUnit)
        return (p.min == bipolarMin && p.max == percentMax) || (p.min == 0 && p.max >= 1 && p.max <= percentMax);
    return false;
}

bool hasCommonShape (const Spec& spec)
{
    return spec.devId == 0 && spec.prgId == 0 && ! spec.name.empty() && spec.name.size() <= maxNameBytes
           && ! spec.payload.empty() && spec.payload.size() <= maxInstallPayload;
}
} // namespace

const char* moduleDisplayName (int module) noexcept
{
    switch (module)
    {
        case modFx: return "Mod FX";
        case delayFx: return "Delay FX";
        case reverbFx: return "Reverb FX";
        case oscillator: return "Oscillator";
        default: return "?";
    }
}

bool parseInfoBlock (const uint8_t* data, size_t size, std::string& name, std::vector<Param>& params)
{
    params.clear();
    name.clear();

    // Requiring at least 36 bytes also covers the count byte at 32 and the 14-byte name at 18..31
    // read below.
    if (data == nullptr || size < paramsOffset)
        return false;

    const size_t count = data[paramCountOffset];
    // The record area is checked for the declared count before any record is read: a count of 24
    // needs at least 420 bytes.
    if (count > maxParams || size < paramsOffset + recordSize * count)
        return false;

    if (! readText (data + nameOffset, nameSize, name))
        return false;

    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* record = data + paramsOffset + recordSize * i;
        const auto kind = record[recordKindOffset];
        if (kind > plainNumber)
            return false;

        Param p;
        if (! readText (record + recordNameOffset, recordNameSize, p.name))
            return false;
        // min is read as a signed byte and max as unsigned, so stored bytes 0x9C and 0x64 read as
        // -100 and 100.
        p.min = (int) (int8_t) record[recordMinOffset];
        p.max = (int) record[recordMaxOffset];
        // Both percent kinds read back as "%"; only a negative min then tells a bipolar parameter
        // apart.
        p.unit = kind == plainNumber ? std::string() : percentUnit;
        params.push_back (std::move (p));
    }
    return true;
}

bool isVerifiedShape (const Spec& spec)
{
    if (! hasCommonShape (spec))
        return false;

    // Only an oscillator with 1 to 6 parameters that each pass passesParamRule, or a mod FX with
    // none, qualifies; delay and reverb units never do.
    if (spec.module == oscillator)
        return ! spec.params.empty() && spec.params.size() <= maxOscillatorParams
               && std::all_of (spec.params.begin(), spec.params.end(), passesParamRule);

    return spec.module == modFx && spec.params.empty();
}

std::optional<std::vector<uint8_t>> buildInstallMessage (int channel, int slot, const Spec& spec)
{
    if (spec.module < modFx || spec.module > oscillator || slot < 0 || slot > maxSevenBit)
        return std::nullopt;

    std::vector<uint8_t> header (headerSize, 0);
    header[moduleOffset] = (uint8_t) spec.module;
    header[platformOffset] = platformMinilogueXd;
    writeVersion (header, apiOffset, spec.api);
    writeVersion (header, versionOffset, spec.version);
    // Names longer than their field are cut to 14 bytes here and 13 for parameters. A shorter name
    // stays zero-ended because the header starts zero-filled.
    std::copy_n (spec.name.begin(), std::min (spec.name.size(), nameSize), header.begin() + (long) nameOffset);

    // Parameters past the 24th are dropped rather than rejected, but an unknown unit on any kept
    // parameter still fails the whole build.
    const size_t count = std::min (spec.params.size(), maxParams);
    header[paramCountOffset] = (uint8_t) count;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& p = spec.params[i];
        uint8_t kind = plainNumber;
        if (p.unit == percentUnit)
            kind = p.min < 0 ? bipolarPercent : percent;
        else if (! p.unit.empty())
            return std::nullopt;

        const size_t record = paramsOffset + recordSize * i;
        // The cast through uint32_t keeps the two's-complement low byte, so -100 is stored as
        // 0x9C, which parseInfoBlock reads back as -100.
        header[record + recordMinOffset] = (uint8_t) ((uint32_t) p.min & byteMask);  // two's complement
        header[record + recordMaxOffset] = (uint8_t) ((uint32_t) p.max & byteMask);
        header[record + recordKindOffset] = kind;
        std::copy_n (p.name.begin(), std::min (p.name.size(), recordNameSize),
                     header.begin() + (long) (record + recordNameOffset));
    }
    writeLe32 (header, payloadSizeOffset, (uint32_t) spec.payload.size());

    // The first four bytes are reserved for the length, which is filled in once header, payload
    // and padding are all in place.
    std::vector<uint8_t> unitData (lengthFieldSize, 0);
    unitData.reserve (lengthFieldSize + headerSize + spec.payload.size() + installPadding);
    unitData.insert (unitData.end(), header.begin(), header.end());
    unitData.insert (unitData.end(), spec.payload.begin(), spec.payload.end());
    unitData.resize (unitData.size() + installPadding, 0);
    writeLe32 (unitData, 0, (uint32_t) (unitData.size() - lengthFieldSize));

    // The whole length-prefixed block is packed to 7 bits; the address bytes pushed before it stay
    // unpacked.
    const auto packed = SysExCodec::packTo7Bit (unitData);
    std::vector<uint8_t> body;
    body.reserve (MinilogueXD::headerSize + 2 + packed.size());
    body.push_back (MinilogueXD::korgId);
    // Only the channel's low four bits are used, so channel 17 gives the same byte as channel 1.
    body.push_back ((uint8_t) (MinilogueXD::channelBase + (channel & lowFourBits)));
    body.insert (body.end(), std::begin (MinilogueXD::modelId), std::end (MinilogueXD::modelId));
    body.push_back (MinilogueXD::userSlotData);
    body.push_back ((uint8_t) spec.module);
    body.push_back ((uint8_t) slot);
    body.insert (body.end(), packed.begin(), packed.end());
    return body;
}

bool passesSlotLayout (const std::vector<uint8_t>& unpacked)
{
    if (unpacked.size() < slotDataOffset)
        return false;
    const size_t n = readLe32 (unpacked, slotLengthOffset);
    // Compared without overflow: a hostile length never reaches past the data.
    if (n == 0 || n > unpacked.size() - slotDataOffset)
        return false;
    // The CRC covers exactly the n bytes after the 8-byte prefix; any bytes beyond them are
    // ignored.
    return readLe32 (unpacked, slotCrcOffset) == crc32 (unpacked.data() + slotDataOffset, n);
}

std::vector<uint8_t> unpackFrom (const std::vector<uint8_t>& data, size_t start)
{
    // A start at or past the end gives an empty block, which passesSlotLayout rejects as shorter
    // than 8 bytes.
    if (data.size() <= start)
        return {};
    return SysExCodec::unpackFrom7Bit (std::vector<uint8_t> (data.begin() + (long) start, data.end()));
}

SlotBlock chooseSlotBlock (const std::vector<uint8_t>& data)
{
    // Takes the block by value so it can be moved into the result. Its length comes from the first
    // four bytes, which passesSlotLayout has already read.
    const auto confirmed = [] (std::vector<uint8_t> block)
    {
        SlotBlock result;
        result.length = readLe32 (block, slotLengthOffset);
        result.block = std::move (block);
        result.confirmed = true;
        return result;
    };

    auto a = unpackFrom (data, packedStart);
    if (passesSlotLayout (a))
        return confirmed (std::move (a));

    auto b = unpackFrom (data, packedStartShort);
    if (passesSlotLayout (b))
        return confirmed (std::move (b));

    // Unconfirmed result: the byte-3 block if it has the 8-byte prefix, else the byte-2 block,
    // else an empty block; length stays 0 in every case.
    SlotBlock result;
    if (a.size() >= slotDataOffset)
        result.block = std::move (a);
    else if (b.size() >= slotDataOffset)
        result.block = std::move (b);
    return result;
}

uint32_t crc32 (const uint8_t* data, size_t size) noexcept
{
    // crc32_z with a null buffer returns zlib's initial value, so the result is the plain CRC-32
    // of the bytes, which is 0 for size 0.
    return (uint32_t) ::crc32_z (::crc32_z (0L, Z_NULL, 0), data, size);
}
} // namespace UnitUpload
