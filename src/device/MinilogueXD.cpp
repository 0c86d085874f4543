/*
 * Builds and takes apart minilogue xd SysEx bodies. header writes the six shared bytes and
 * reserves room for what follows. dataDump appends data packed to 7 bits, and the public builders
 * only choose the function code. buildRequest copies arguments in the clear. parse checks the
 * header, then decides from the function code whether a payload follows and where it starts.
 */
#include "device/MinilogueXD.h"

#include "device/SysExCodec.h"

#include <algorithm>
#include <iterator>

namespace MinilogueXD
{
namespace
{
constexpr int programLowBits = 7;
constexpr uint8_t lowSevenBits = 0x7F;
constexpr size_t programNumberSize = 2;  // low 7 bits, then bits 7 and up
constexpr uint8_t unnamedDump = 0x48;    // accepted with its payload; nothing sends or handles it

std::vector<uint8_t> header (int channel, Function function, size_t argumentsAndData)
{
    std::vector<uint8_t> body;
    // Reserving the header plus the caller's count of remaining bytes lets the later inserts fill
    // the body without growing it again.
    body.reserve (headerSize + argumentsAndData);
    body.push_back (korgId);
    body.push_back (channelByte (channel));
    body.insert (body.end(), std::begin (modelId), std::end (modelId));
    body.push_back (function);
    return body;
}

std::vector<uint8_t> dataDump (int channel, Function function, const std::vector<uint8_t>& data)
{
    // The packed size, not the raw one, is what follows the header.
    auto body = header (channel, function, SysExCodec::packedSize (data.size()));
    const auto packed = SysExCodec::packTo7Bit (data);
    body.insert (body.end(), packed.begin(), packed.end());
    return body;
}

bool headerMatches (const std::vector<uint8_t>& body)
{
    // The length check comes first, so indexing up to offset 5 is in range. Byte 1, the channel,
    // is never compared, so a body on any channel matches.
    return body.size() >= headerSize
        && body[0] == korgId
        && std::equal (std::begin (modelId), std::end (modelId), body.begin() + modelOffset);
}
} // namespace

uint8_t channelByte (int channel) noexcept
{
    // Channel 20 clamps to 15, giving 0x3F; -1 clamps to 0, giving 0x30.
    return static_cast<uint8_t> (channelBase + std::clamp (channel, 0, lastChannel));
}

std::vector<uint8_t> buildRequest (int channel, Function function, const std::vector<uint8_t>& arguments)
{
    auto body = header (channel, function, arguments.size());
    body.insert (body.end(), arguments.begin(), arguments.end());
    return body;
}

std::vector<uint8_t> buildGlobalDataDump (int channel, const std::vector<uint8_t>& globalData)
{
    return dataDump (channel, globalDataDump, globalData);
}

std::vector<uint8_t> buildCurrentProgramDump (int channel, const std::vector<uint8_t>& program)
{
    return dataDump (channel, currentProgramDataDump, program);
}

std::vector<uint8_t> buildProgramDump (int channel, int programNumber, const std::vector<uint8_t>& program)
{
    // Program 300 is sent as 0x2C (300 & 0x7F = 44), then 0x02 (300 >> 7).
    const auto number = std::clamp (programNumber, 0, lastProgram);
    auto body = header (channel, programDataDump, programNumberSize + SysExCodec::packedSize (program.size()));
    body.push_back (static_cast<uint8_t> (number & lowSevenBits));
    body.push_back (static_cast<uint8_t> (number >> programLowBits));

    const auto packed = SysExCodec::packTo7Bit (program);
    body.insert (body.end(), packed.begin(), packed.end());
    return body;
}

ParsedMessage parse (const std::vector<uint8_t>& body)
{
    ParsedMessage result;

    if (! headerMatches (body))
        return result;

    result.function = body[functionOffset];

    // valid is set only together with a copied payload, so a body rejected before this call stays
    // invalid.
    const auto payloadFrom = [&body, &result] (size_t offset)
    {
        result.payload.assign (body.begin() + static_cast<std::ptrdiff_t> (offset), body.end());
        result.valid = true;
    };

    switch (result.function)
    {
        // Status replies carry nothing after the header: valid with an empty payload.
        case writeCompleted:
        case writeError:
        case dataLoadCompleted:
        case dataLoadError:
        case dataFormatError:
            result.valid = true;
            break;

        case currentProgramDataDump:
        case unnamedDump:
        case userSlotStatus:
        case userSlotData:
        case globalDataDump:
            payloadFrom (headerSize);
            break;

        case programDataDump:
        {
            // Too short for the program number, the body stays invalid, with function set and
            // program still -1.
            if (body.size() < headerSize + programNumberSize)
                break;

            const int low = body[headerSize] & lowSevenBits;
            const int high = body[headerSize + 1] & lowSevenBits;
            // High 2 and low 44 give 300; the largest result is 127 << 7 | 127 = 16383.
            result.program = (high << programLowBits) | low;
            payloadFrom (headerSize + programNumberSize);
            break;
        }

        // An unknown code keeps its function byte but leaves valid false.
        default:
            break;
    }

    return result;
}
} // namespace MinilogueXD
