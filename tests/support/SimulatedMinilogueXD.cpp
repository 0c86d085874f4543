/*
 * Simulates the synthesizer's side of MIDI: it keeps program records, an edit buffer, global data
 * and user-slot units as byte vectors, answers SysEx requests and dumps addressed to its channel,
 * and applies channel control changes, NRPNs and program changes to the edit buffer. Messages come
 * in through receive(), and everything it sends goes through send() to the connected outlets.
 * Reply rules added by a test can change, delay, hold back, silence or replace the answer to a
 * matching request; elapse() and releaseLate() send what was held. The methods at the end send
 * messages on their own, as if the panel were played.
 */
#include "support/SimulatedMinilogueXD.h"

#include <algorithm>
#include <stdexcept>

namespace
{
using Bytes = SimulatedMinilogueXD::Bytes;
using Encoding = SimulatedMinilogueXD::Encoding;

constexpr int sevenBitMax = 127;
constexpr int tenBitMax = 1023;
constexpr int fineBitCount = 3;
// The three low bits of a ten-bit value; a 7-bit coarse part shifted by fineBitCount plus these
// gives 127 << 3 | 7 = 1023, which is tenBitMax.
constexpr int fineMask = 7;
constexpr int valueRange = 128;      // control change values 0..127
constexpr int onThreshold = 64;      // on/off switches: 64 and above is on
constexpr int byteMask = 0xFF;
constexpr int sevenBits = 7;          // shift of the high part of a 14-bit number
constexpr int nameNumberDigits = 3;
constexpr int bitsPerByte = 8;
constexpr int programNumberMax = 16383;  // two 7-bit bytes
constexpr int bankCount = 5;
constexpr int channelMax = 15;
constexpr int slotStatusArgumentCount = 3;  // module, slot, 00 before the packed part

// Control-change numbers the endpoint uses for its own purposes.
constexpr int ccBankMsb = 0;
constexpr int ccDataEntry = 6;
constexpr int ccBankLsb = 32;
constexpr int ccDataEntryLsb = 38;
constexpr int ccFineBits = 63;
constexpr int ccNrpnLsb = 98;
constexpr int ccNrpnMsb = 99;

// Markers and name of a program record.
constexpr int nameOffset = 4;
constexpr int nameSize = 12;
constexpr int predOffset = 156;
constexpr int seqHeaderOffset = 160;
constexpr int activeStepsOffset = 170;  // 170-171: the active-step bits, little-endian
constexpr int engineCount = 3;          // NOISE, VPM, USER
constexpr int enginePairStride = 2;
// Filler patterns make record bytes depend on their position and, for programs, on the program
// number.
constexpr int programPatternStep = 37;
constexpr int programPatternSeed = 101;
constexpr int globalPatternStep = 29;
constexpr int patternOffset = 11;
constexpr int defaultMasterTune = 50;  // centre
constexpr int defaultTranspose = 12;   // centre

// The unit header's version fields.
constexpr int headerPlatformOffset = 1;
constexpr uint8_t platformMinilogueXd = 2;
constexpr int headerApiMajorOffset = 4;  // API 1.0-0: bytes 2, 3, 4 = third, second, first
constexpr int headerVersionMajorOffset = 16;
constexpr int paramNameSize = 13;
constexpr int paramNameOffset = 3;
constexpr int paramKindOffset = 2;
constexpr int lengthFieldSize = 4;
constexpr int crcFieldSize = 4;

// Copies the text's characters without its terminating zero, so the byte after the marker keeps
// its value.
void writeMarker (Bytes& record, int offset, const char* text)
{
    for (int i = 0; text[i] != 0; ++i)
        record[(size_t) (offset + i)] = (uint8_t) text[i];
}

// Stores the low byte first, so 1016 becomes 0xF8 then 0x03; a pair that does not fit in full is
// not written at all.
void writeWide (Bytes& record, int offset, int value)
{
    if (offset < 0 || (size_t) offset + 1 >= record.size())
        return;
    record[(size_t) offset] = (uint8_t) (value & byteMask);
    record[(size_t) offset + 1] = (uint8_t) ((value >> bitsPerByte) & byteMask);
}

// Keeps only the low 8 bits and ignores offsets outside the record.
void writeByte (Bytes& record, int offset, int value)
{
    if (offset >= 0 && (size_t) offset < record.size())
        record[(size_t) offset] = (uint8_t) (value & byteMask);
}

// Decides the busy refusal; an install (userSlotData) is not listed because handleSysEx treats it
// on its own.
bool isRequestOrDataDump (int function)
{
    switch (function)
    {
        case SimulatedMinilogueXD::currentProgramRequest:
        case SimulatedMinilogueXD::programRequest:
        case SimulatedMinilogueXD::globalRequest:
        case SimulatedMinilogueXD::userSlotStatusRequest:
        case SimulatedMinilogueXD::userSlotDataRequest:
        case SimulatedMinilogueXD::currentProgramDump:
        case SimulatedMinilogueXD::programDump:
        case SimulatedMinilogueXD::globalDump: return true;
        default: return false;
    }
}

bool isSuccess (int status)
{
    return status == SimulatedMinilogueXD::writeCompleted || status == SimulatedMinilogueXD::dataLoadCompleted;
}

// Grows with zero bytes or shrinks from the end, never below empty: size 10 with change -15 gives
// 0.
void resizeBy (Bytes& data, int change)
{
    const int newSize = std::max (0, (int) data.size() + change);
    data.resize ((size_t) newSize, 0);
}

// Filled with operator[], so a CC number listed twice keeps its last target.
std::map<int, SimulatedMinilogueXD::Target> defaultControlMap()
{
    using T = SimulatedMinilogueXD::Target;
    std::map<int, T> map;
    // 10-bit parameters: CC number -> first byte of the little-endian pair
    const std::pair<int, int> wide[] = { { 16, 66 },  { 17, 68 },  { 18, 70 },  { 19, 72 },  { 20, 74 },
                                         { 21, 76 },  { 22, 78 },  { 24, 83 },  { 26, 85 },  { 27, 19 },
                                         { 28, 95 },  { 29, 97 },  { 33, 58 },  { 34, 24 },  { 35, 30 },
                                         { 36, 26 },  { 37, 32 },  { 39, 54 },  { 40, 56 },  { 41, 36 },
                                         { 43, 60 },  { 44, 62 },  { 105, 101 }, { 106, 103 }, { 108, 107 },
                                         { 109, 109 } };
    // Each of these stores a ten-bit value as a little-endian pair starting at the given offset.
    for (const auto& [cc, offset] : wide)
        map[cc] = T { offset, Encoding::tenBit, 0 };

    // Multi-engine shape and shift: the pair of the engine selected at the time
    map[54] = T { SimulatedMinilogueXD::noiseShapeOffset, Encoding::tenBit, 0, true };
    map[104] = T { SimulatedMinilogueXD::noiseShiftOffset, Encoding::tenBit, 0, true };

    map[5] = T { 17, Encoding::sevenBit, 0 };          // portamento
    map[107] = T { 151, Encoding::sevenBitInWide, 0 }; // delay mix
    map[110] = T { 153, Encoding::sevenBitInWide, 0 }; // reverb mix

    // Switches: CC number, byte, number of positions
    const int switches[][3] = { { 50, 22, 3 }, { 51, 28, 3 }, { 48, 23, 4 }, { 49, 29, 4 }, { 53, 38, 3 },
                                { 84, 64, 3 }, { 83, 65, 3 }, { 23, 80, 3 }, { 57, 81, 3 }, { 58, 82, 3 },
                                { 56, 87, 3 } };
    // The third column is the number of positions the bands encoding splits 0..127 into.
    for (const auto& s : switches)
        map[s[0]] = T { s[1], Encoding::bands, s[2] };

    const std::pair<int, int> toggles[] = { { 80, 34 }, { 81, 35 }, { 92, 88 }, { 93, 99 }, { 94, 105 } };
    for (const auto& [cc, offset] : toggles)
        map[cc] = T { offset, Encoding::onOff, 0 };

    return map;
}

// Keys are 14-bit NRPN numbers, MSB times 128 plus LSB, as applyControlChange composes them.
std::map<int, SimulatedMinilogueXD::Target> defaultNrpnMap()
{
    using T = SimulatedMinilogueXD::Target;
    return {
        { 34, T { 113, Encoding::sevenBit, 0 } },      // joystick Y+ assign
        { 35, T { 114, Encoding::eightBitFine, 0 } },  // joystick Y+ range, 0..200
        { 36, T { 115, Encoding::sevenBit, 0 } },      // joystick Y- assign
        { 37, T { 116, Encoding::eightBitFine, 0 } },  // joystick Y- range, 0..200
        { 58, T { 130, Encoding::sevenBit, 0 } },      // multi engine octave
        { 0x14, T { 42, Encoding::tenBit, 0 } },       // NOISE shape
        { 0x15, T { 44, Encoding::tenBit, 0 } },       // VPM shape
        { 0x16, T { 46, Encoding::tenBit, 0 } },       // USER shape
        { 0x17, T { 48, Encoding::tenBit, 0 } },       // NOISE shift
        { 0x18, T { 50, Encoding::tenBit, 0 } },       // VPM shift
        { 0x19, T { 52, Encoding::tenBit, 0 } },       // USER shift
    };
}
} // namespace

SimulatedMinilogueXD::SimulatedMinilogueXD()
    : globalData (makeGlobalData()), ccMap (defaultControlMap()), nrpnMap (defaultNrpnMap())
{
    // Programs are built by number, then the edit buffer starts as a separate copy of program 0.
    programs.reserve (programCount);
    for (int i = 0; i < programCount; ++i)
        programs.push_back (makeProgram (i));
    editBuffer = programs[0];
}

// ---- memory -------------------------------------------------------------------------------------------------------

int SimulatedMinilogueXD::slotCount (int module)
{
    // Modules other than these four have no slots; the answers use a count of 0 to reject the
    // module.
    constexpr int bigModuleSlots = 16;
    constexpr int smallModuleSlots = 8;
    switch (module)
    {
        case modFx:
        case oscillator: return bigModuleSlots;
        case delayFx:
        case reverbFx: return smallModuleSlots;
        default: return 0;
    }
}

Bytes& SimulatedMinilogueXD::userSlot (int module, int slot)
{
    // Throws instead of clamping; in range, operator[] makes an empty entry for a slot never
    // filled.
    if (slot < 0 || slot >= slotCount (module))
        throw std::out_of_range ("the simulated synth has no user slot " + std::to_string (slot) + " for module "
                                 + std::to_string (module));
    // One map holds every module's slots, keyed by module times slotKeyStride plus slot.
    return slots[module * slotKeyStride + slot];
}

const Bytes& SimulatedMinilogueXD::userSlot (int module, int slot) const
{
    // Never creates entries: an unknown key gives a shared empty vector. The slot range is not
    // checked here.
    static const Bytes none;
    const auto found = slots.find (module * slotKeyStride + slot);
    return found != slots.end() ? found->second : none;
}

Bytes SimulatedMinilogueXD::makeUnitData (int module, const std::string& name, const std::vector<UnitParam>& params,
                                          const Bytes& payload)
{
    // The header is unitHeaderSize zero bytes with the fields set below; the payload follows it
    // directly.
    Bytes data ((size_t) unitHeaderSize, 0);
    data[0] = (uint8_t) module;
    data[headerPlatformOffset] = platformMinilogueXd;
    data[headerApiMajorOffset] = 1;
    data[headerVersionMajorOffset] = 1;

    for (size_t i = 0; i < name.size() && i < (size_t) unitNameSize; ++i)
        data[(size_t) unitNameOffset + i] = (uint8_t) name[i];

    // At most maxUnitParams descriptors are written; further params are dropped.
    const int count = std::min ((int) params.size(), maxUnitParams);
    data[unitParamCountOffset] = (uint8_t) count;
    for (int p = 0; p < count; ++p)
    {
        const size_t base = (size_t) (unitParamsOffset + unitParamSize * p);
        // Only the low 8 bits of min and max are kept, so -1 is stored as 0xFF.
        data[base] = (uint8_t) (params[(size_t) p].min & byteMask);
        data[base + 1] = (uint8_t) (params[(size_t) p].max & byteMask);
        data[base + paramKindOffset] = (uint8_t) params[(size_t) p].kind;
        const auto& pname = params[(size_t) p].name;
        for (size_t i = 0; i < pname.size() && i < (size_t) paramNameSize; ++i)
            data[base + paramNameOffset + i] = (uint8_t) pname[i];
    }

    // The payload size is a 32-bit little-endian field inside the header; takeInstall checks it
    // against maxPayload and against the bytes received.
    SimSysEx::putLe32 (data, unitPayloadSizeOffset, (uint32_t) payload.size());
    data.insert (data.end(), payload.begin(), payload.end());
    return data;
}

void SimulatedMinilogueXD::putUnit (int module, int slot, const std::string& name,
                                    const std::vector<UnitParam>& params, const Bytes& payload)
{
    // Replaces whatever the slot held; throws like userSlot for a slot out of range.
    userSlot (module, slot) = makeUnitData (module, name, params, payload);
}

juce::String SimulatedMinilogueXD::unitName (const Bytes& unitData)
{
    std::string name;
    // Stops at the first zero byte, after unitNameSize bytes, or at the end of short data, so
    // empty data gives an empty name.
    for (int i = 0; i < unitNameSize && (size_t) (unitNameOffset + i) < unitData.size(); ++i)
    {
        const auto c = unitData[(size_t) (unitNameOffset + i)];
        if (c == 0)
            break;
        name.push_back ((char) c);
    }
    return juce::String (name);
}

Bytes SimulatedMinilogueXD::makeInstallBody (int channel, int module, int slot, const Bytes& unitData)
{
    Bytes data;
    // The length field counts everything after itself, unit plus padding, which is what
    // takeInstall checks: a 100-byte unit gives a length of 100 plus installPadding.
    SimSysEx::putLe32 (data, 0, (uint32_t) (unitData.size() + installPadding));
    data.insert (data.end(), unitData.begin(), unitData.end());
    data.resize (data.size() + installPadding, 0);
    // The channel is masked to 0..15 before being added to channelBase; the arguments are module
    // then slot.
    return SimSysEx::makeBody (SimSysEx::channelBase + (channel & channelMax), userSlotData,
                               { (uint8_t) module, (uint8_t) slot }, data);
}

int SimulatedMinilogueXD::channel() const
{
    // Read from the global data and clamped to 0..15; 0 when the data is too short to hold the
    // channel byte.
    return (size_t) globalChannelByte < globalData.size()
               ? juce::jlimit (0, channelMax, (int) globalData[globalChannelByte])
               : 0;
}

void SimulatedMinilogueXD::setChannel (int newChannel)
{
    // Clamped, so 20 becomes 15; a global dump received later replaces the whole global data,
    // channel included.
    if ((size_t) globalChannelByte < globalData.size())
        globalData[globalChannelByte] = (uint8_t) juce::jlimit (0, channelMax, newChannel);
}

Bytes SimulatedMinilogueXD::makeProgram (int number)
{
    Bytes record ((size_t) programSize);
    // Filler first; everything written below overwrites it where they overlap.
    for (int i = 0; i < programSize; ++i)
        record[(size_t) i] =
            (uint8_t) ((i * programPatternStep + number * programPatternSeed + patternOffset) & byteMask);

    // The name written last overwrites bytes nameOffset to nameOffset + 11 whatever the filler
    // held there.
    writeMarker (record, 0, "PROG");
    writeMarker (record, predOffset, "PRED");
    // The engine cycles with the number: programs 0, 1, 2, 3 get engines 0, 1, 2, 0.
    record[(size_t) engineTypeByte] = (uint8_t) (number % engineCount);

    // These programs get a two-byte marker followed by a copy of the active-step bits, read from
    // the filler at activeStepsOffset; the others get a four-byte marker.
    if (hasShortSequenceHeader (number))
    {
        writeMarker (record, seqHeaderOffset, "SQ");
        writeWide (record, seqHeaderOffset + 2, readWide (record, activeStepsOffset));
    }
    else
    {
        writeMarker (record, seqHeaderOffset, "SEQD");
    }

    // Number 0 gives "Sim Prog 001", exactly nameSize characters; the loop cuts anything longer
    // and pads with spaces.
    const auto name = juce::String ("Sim Prog ") + juce::String (number + 1).paddedLeft ('0', nameNumberDigits);
    for (int i = 0; i < nameSize; ++i)
        record[(size_t) (nameOffset + i)] = (uint8_t) (i < name.length() ? name[i] : ' ');
    return record;
}

Bytes SimulatedMinilogueXD::makeGlobalData()
{
    Bytes data ((size_t) globalSize);
    for (int i = 0; i < globalSize; ++i)
        data[(size_t) i] = (uint8_t) ((i * globalPatternStep + patternOffset) & byteMask);
    // Tune, transpose and channel overwrite the filler so they start at known values; the channel
    // starts at 0.
    data[globalMasterTuneByte] = defaultMasterTune;
    data[globalTransposeByte] = defaultTranspose;
    data[globalChannelByte] = 0;
    writeMarker (data, 0, "GLOB");
    return data;
}

int SimulatedMinilogueXD::engineOf (const Bytes& record)
{
    // A missing byte reads as engine 0, and a stored value above 2 counts as the last engine, so 5
    // gives 2.
    const int stored = (size_t) engineTypeByte < record.size() ? record[(size_t) engineTypeByte] : 0;
    return std::min (stored, engineCount - 1);
}

int SimulatedMinilogueXD::shapeOffset (int engine)
{
    // The engine is clamped to 0..2 first; engine 1 gives noiseShapeOffset + 2.
    return noiseShapeOffset + enginePairStride * juce::jlimit (0, engineCount - 1, engine);
}

int SimulatedMinilogueXD::shiftOffset (int engine)
{
    return noiseShiftOffset + enginePairStride * juce::jlimit (0, engineCount - 1, engine);
}

int SimulatedMinilogueXD::offsetOf (const Target& target) const
{
    // Uses the edit buffer's engine at the moment of the write, so changing the engine byte sends
    // later shape and shift CCs to another pair.
    return target.followsEngine ? target.offset + enginePairStride * engineOf (editBuffer) : target.offset;
}

int SimulatedMinilogueXD::readWide (const Bytes& record, int offset)
{
    // Reads 0 for an offset outside the record and takes the high byte as 0 when only one byte
    // remains; 0xF8 then 0x03 reads as 1016.
    if (offset < 0 || (size_t) offset >= record.size())
        return 0;
    const int low = record[(size_t) offset];
    const int high = (size_t) offset + 1 < record.size() ? record[(size_t) offset + 1] : 0;
    return low | (high << bitsPerByte);
}

// ---- maps ---------------------------------------------------------------------------------------------------------

void SimulatedMinilogueXD::mapControlChange (int cc, Target target) { ccMap[cc] = target; }
// Replaces any target already mapped to the number.
void SimulatedMinilogueXD::mapNrpn (int number, Target target) { nrpnMap[number] = target; }
void SimulatedMinilogueXD::unmapControlChange (int cc) { ccMap.erase (cc); }

std::optional<SimulatedMinilogueXD::Target> SimulatedMinilogueXD::controlChangeTarget (int cc) const
{
    const auto found = ccMap.find (cc);
    return found != ccMap.end() ? std::optional<Target> (found->second) : std::nullopt;
}

std::optional<SimulatedMinilogueXD::Target> SimulatedMinilogueXD::nrpnTarget (int number) const
{
    const auto found = nrpnMap.find (number);
    return found != nrpnMap.end() ? std::optional<Target> (found->second) : std::nullopt;
}

// ---- wiring -------------------------------------------------------------------------------------------------------

int SimulatedMinilogueXD::connect (Outlet outlet)
{
    // Ids only grow and are never reused, so disconnecting an old id cannot remove a newer outlet.
    outlets.emplace_back (nextOutletId, std::move (outlet));
    return nextOutletId++;
}

void SimulatedMinilogueXD::disconnect (int id)
{
    // An unknown id removes nothing.
    outlets.erase (std::remove_if (outlets.begin(), outlets.end(), [id] (const auto& o) { return o.first == id; }),
                   outlets.end());
}

void SimulatedMinilogueXD::receive (const juce::MidiMessage& message)
{
    // SysEx bodies are logged in handleSysEx; every other message is logged here even when its
    // channel does not match.
    if (message.isSysEx())
    {
        handleSysEx (SimSysEx::bodyOf (message));
        return;
    }
    receivedOther.push_back (message);
    handleChannelMessage (message);
}

void SimulatedMinilogueXD::send (const juce::MidiMessage& message)
{
    ++sentCount;
    // An outlet disconnected during the loop still gets this message; sentCount counts each
    // message once, however many outlets get it.
    const auto targets = outlets;  // an outlet may connect or disconnect others
    for (const auto& outlet : targets)
        if (outlet.second)
            outlet.second (message);
}

int SimulatedMinilogueXD::count (int function) const
{
    // Counts only frames that read correctly and passed the channel check; a function never seen
    // gives 0.
    const auto found = counts.find (function);
    return found != counts.end() ? found->second : 0;
}

// ---- rules --------------------------------------------------------------------------------------------------------

SimulatedMinilogueXD::ReplyRule& SimulatedMinilogueXD::addRule (int function)
{
    // Rules are tried in the order added; the new rule starts with only its function set.
    rules.emplace_back();
    rules.back().function = function;
    return rules.back();
}

void SimulatedMinilogueXD::clearRules() { rules.clear(); }

int SimulatedMinilogueXD::releaseLate()
{
    // Messages that a send here adds to late are kept for the next call; the return counts only
    // those sent now.
    const auto held = std::move (late);
    late.clear();
    for (const auto& message : held)
        send (message);
    return (int) held.size();
}

SimulatedMinilogueXD::ReplyRule* SimulatedMinilogueXD::findRule (const Request& request)
{
    for (auto& rule : rules)
    {
        // times 0 means used up, a negative value never runs out, and a positive one counts down
        // on each match, so 2 answers two requests.
        if (rule.function != request.function || rule.times == 0)
            continue;
        // The predicate is checked before counting, so a request it rejects uses none of the
        // rule's times.
        if (rule.when && ! rule.when (request))
            continue;
        if (rule.times > 0)
            --rule.times;
        return &rule;
    }
    return nullptr;
}

// ---- SysEx --------------------------------------------------------------------------------------------------------

void SimulatedMinilogueXD::handleSysEx (const Bytes& body)
{
    // Every body is logged, even one that does not read as a frame or is for another channel.
    receivedSysEx.push_back (body);

    const auto frame = SimSysEx::readFrame (body);
    if (! frame || (! acceptAnyChannel && frame->channelByte != channelByte()))
        return;

    // Counted before the arguments are checked, so incomplete or refused requests count too.
    ++counts[frame->function];

    Request request;
    request.function = frame->function;
    request.channelByte = frame->channelByte;
    const auto& rest = frame->rest;
    constexpr int numberBytes = 2;
    bool complete = true;

    switch (frame->function)
    {
        case programRequest:
        case programDump:
            complete = rest.size() >= (size_t) numberBytes;
            // The program number is two 7-bit bytes, low first: 0x05 then 0x01 gives 133.
            if (complete)
                request.program = ((rest[1] & sevenBitMax) << sevenBits) | (rest[0] & sevenBitMax);
            break;
        case userSlotStatusRequest:
        case userSlotDataRequest:
        case userSlotData:
            // Fewer than two argument bytes leave the request incomplete, answered below with
            // dataLoadError unless a rule gives a status.
            complete = rest.size() >= (size_t) numberBytes;
            if (complete)
            {
                request.module = rest[0];
                request.slot = rest[1];
            }
            break;
        default: break;
    }

    // The rule is looked up, using one of its times, before the busy check, so a refusal while
    // busy still consumes it.
    const auto* rule = findRule (request);
    const bool refusedByBusy = busy && isRequestOrDataDump (request.function);
    // store only counts when answerTo runs, which needs a rule without status; there a discard
    // rule is what keeps received data from being stored.
    const bool store = ! refusedByBusy
                       && ! (rule != nullptr && (rule->discard || (rule->status >= 0 && ! isSuccess (rule->status))));

    // While busy an install is refused too, once its length field has been checked.
    const bool installWhileBusy = busy && request.function == userSlotData && complete;

    std::optional<Answer> answer;
    // A rule's status wins over everything, even an incomplete or busy request, and skips answerTo
    // so nothing is stored.
    if (rule != nullptr && rule->status >= 0)
        answer = Answer { rule->status, {}, {}, true };
    else if (refusedByBusy || ! complete)
        answer = Answer { dataLoadError, {}, {}, true };
    else if (installWhileBusy)
    {
        // The install is checked without storing; only a length mismatch keeps its own error, and
        // every other outcome, success included, becomes dataLoadError.
        answer = answerTo (request, *frame, false);
        if (! answer || answer->function != userDataSizeError)
            answer = Answer { dataLoadError, {}, {}, true };
    }
    else
        answer = answerTo (request, *frame, store && ! installWhileBusy);

    // answerTo gives nothing for functions it does not handle, and then nothing is sent.
    if (answer)
        deliver (*answer, rule, request);
}

std::optional<SimulatedMinilogueXD::Answer> SimulatedMinilogueXD::answerTo (const Request& request,
                                                                            const SimSysEx::Frame& frame, bool store)
{
    // Status answers carry only the code, no arguments or data, and are marked isStatus so rules
    // leave their size alone.
    const auto status = [] (int code) { return std::optional<Answer> (Answer { code, {}, {}, true }); };
    constexpr int numberBytes = 2;

    switch (request.function)
    {
        // Requests are answered with copies of the current memory, as dumps that a rule may then
        // alter.
        case currentProgramRequest: return Answer { currentProgramDump, {}, editBuffer, false };

        case globalRequest: return Answer { globalDump, {}, globalData, false };

        case programRequest:
            // The number comes from 7-bit bytes and so is never negative; only the upper bound
            // needs checking.
            if (request.program >= programCount)
                return status (dataLoadError);
            // The number is echoed back low 7 bits first.
            return Answer { programDump,
                            { (uint8_t) (request.program & sevenBitMax), (uint8_t) (request.program >> sevenBits) },
                            programs[(size_t) request.program],
                            false };

        case userSlotStatusRequest:
        {
            // An unknown module is an error, but a slot past the module's count still answers,
            // with all-zero data.
            if (slotCount (request.module) == 0)
                return status (dataLoadError);
            Bytes data ((size_t) slotStatusSize, 0);
            if (request.slot < slotCount (request.module))
            {
                // The non-const userSlot is chosen here, so asking about an unfilled slot gives it
                // an empty entry; an empty unit leaves the data all zero.
                const auto& unit = userSlot (request.module, request.slot);
                // The first slotStatusNameOffset bytes copy the start of the unit's header, then
                // the unit name follows, cut at slotStatusNameSize.
                for (int i = 0; i < slotStatusNameOffset && (size_t) i < unit.size(); ++i)
                    data[(size_t) i] = unit[(size_t) i];
                const auto name = unitName (unit);
                for (int i = 0; i < name.length() && i < slotStatusNameSize; ++i)
                    data[(size_t) (slotStatusNameOffset + i)] = (uint8_t) name[i];
            }
            return Answer { userSlotStatus, { (uint8_t) request.module, (uint8_t) request.slot, 0 }, data, false };
        }

        case userSlotDataRequest:
        {
            if (slotCount (request.module) == 0)
                return status (dataLoadError);
            Bytes data;
            if (request.slot < slotCount (request.module))
            {
                const auto& unit = userSlot (request.module, request.slot);
                // Data is the unit size, the SimSysEx::crc32 checksum of the unit and the unit
                // itself, both numbers 32-bit little-endian; an empty slot answers with no data.
                if (! unit.empty())
                {
                    SimSysEx::putLe32 (data, 0, (uint32_t) unit.size());
                    SimSysEx::putLe32 (data, lengthFieldSize, SimSysEx::crc32 (unit.data(), unit.size()));
                    data.insert (data.end(), unit.begin(), unit.end());
                }
            }
            return Answer { userSlotData, { (uint8_t) request.module, (uint8_t) request.slot, 0 }, data, false };
        }

        case currentProgramDump:
        {
            const auto data = SimSysEx::unpack (frame.rest);
            // The unpacked data must be exactly one program; the answer is dataLoadCompleted
            // whether or not it was stored.
            if (data.size() != (size_t) programSize)
                return status (dataLoadError);
            if (store)
                editBuffer = data;
            return status (dataLoadCompleted);
        }

        case globalDump:
        {
            const auto data = SimSysEx::unpack (frame.rest);
            if (data.size() != (size_t) globalSize)
                return status (dataLoadError);
            if (store)
                globalData = data;
            return status (dataLoadCompleted);
        }

        case programDump:
        {
            // Skips the two program-number bytes before unpacking; answerTo only runs once
            // handleSysEx has found them present.
            const auto data = SimSysEx::unpack (Bytes (frame.rest.begin() + numberBytes, frame.rest.end()));
            if (request.program >= programCount || data.size() != (size_t) programSize)
                return status (dataLoadError);
            if (store)
                programs[(size_t) request.program] = data;
            return status (dataLoadCompleted);
        }

        case userSlotData: return takeInstall (request, frame, store);

        default: return std::nullopt;
    }
}

std::optional<SimulatedMinilogueXD::Answer> SimulatedMinilogueXD::takeInstall (const Request& request,
                                                                               const SimSysEx::Frame& frame, bool store)
{
    const auto status = [] (int code) { return std::optional<Answer> (Answer { code, {}, {}, true }); };
    constexpr int numberBytes = 2;

    // Checks run in this order and the first failure decides the status, so a bad module is
    // reported before a bad slot or bad data.
    if (slotCount (request.module) == 0)
        return status (moduleError);
    if (request.slot >= slotCount (request.module))
        return status (slotError);

    const auto data = SimSysEx::unpack (Bytes (frame.rest.begin() + numberBytes, frame.rest.end()));
    // The leading field must equal the count of bytes after it, as makeInstallBody builds it.
    if (data.size() < (size_t) lengthFieldSize || SimSysEx::getLe32 (data, 0) != data.size() - lengthFieldSize)
        return status (userDataSizeError);
    if (data.size() < (size_t) (lengthFieldSize + unitHeaderSize))
        return status (unitFormatError);

    const Bytes header (data.begin() + lengthFieldSize, data.begin() + lengthFieldSize + unitHeaderSize);
    // The unit's own module byte must match the module addressed.
    if (header[0] != request.module)
        return status (targetError);

    const auto payloadSize = SimSysEx::getLe32 (header, unitPayloadSizeOffset);
    if (payloadSize > (uint32_t) maxPayload)
        return status (unitTooLarge);
    // The payload the header announces must fit in what was sent; bytes past it, such as padding,
    // are allowed.
    if ((size_t) lengthFieldSize + unitHeaderSize + payloadSize > data.size())
        return status (unitFormatError);

    // Stores header and payload only, dropping the length field and the padding: a unit of H + 10
    // bytes sent with padding P arrives as 4 + H + 10 + P bytes and is stored as H + 10.
    if (store)
        userSlot (request.module, request.slot)
            .assign (data.begin() + lengthFieldSize,
                     data.begin() + lengthFieldSize + unitHeaderSize + (std::ptrdiff_t) payloadSize);
    return status (dataLoadCompleted);
}

void SimulatedMinilogueXD::deliver (const Answer& answer, const ReplyRule* rule, const Request& request)
{
    // A silent rule sends nothing at all, not even later.
    if (rule != nullptr && rule->silent)
        return;

    // A rule's channel byte, when not negative, replaces the synthesizer's own, so an answer can
    // go out on another channel byte.
    const int channelByteOut = rule != nullptr && rule->channelByte >= 0 ? rule->channelByte : channelByte();
    Bytes arguments = answer.arguments;
    Bytes data = answer.data;

    // Only dumps are altered; status answers keep their form whatever the rule says.
    if (rule != nullptr && ! answer.isStatus)
    {
        resizeBy (data, rule->sizeChange);
        // Cuts trailing argument bytes, never below none.
        arguments.resize ((size_t) std::max (0, (int) arguments.size() - rule->argumentsCut));
        if (answer.function == programDump && rule->programOffset != 0)
        {
            // Rewrites the echoed number: request 5 with offset 3 answers as program 8, and the
            // result is clamped to 0..16383.
            const int number = juce::jlimit (0, programNumberMax, request.program + rule->programOffset);
            arguments = { (uint8_t) (number & sevenBitMax), (uint8_t) (number >> sevenBits) };
        }
    }

    const auto message = SimSysEx::toMessage (SimSysEx::makeBody (channelByteOut, answer.function, arguments, data));
    // late wins over delayMs; a late answer waits for releaseLate and a delayed one for elapse,
    // and neither is sent otherwise.
    if (rule != nullptr && rule->late)
        late.push_back (message);
    else if (rule != nullptr && rule->delayMs > 0.0)
        delayed.push_back ({ nowMs + rule->delayMs, message });
    else
        send (message);
}

int SimulatedMinilogueXD::elapse (double ms)
{
    // A negative time leaves the clock as it is.
    nowMs += std::max (0.0, ms);
    int sent = 0;
    // In the order they fall due; answers due at the same time in the order they were made.
    std::stable_sort (delayed.begin(), delayed.end(),
                      [] (const Delayed& a, const Delayed& b) { return a.dueMs < b.dueMs; });
    // Sends every answer due by the new time, not one per call; the return is how many.
    while (! delayed.empty() && delayed.front().dueMs <= nowMs)
    {
        const auto message = delayed.front().message;
        delayed.erase (delayed.begin());
        send (message);
        ++sent;
    }
    return sent;
}

// ---- channel messages ---------------------------------------------------------------------------------------------

void SimulatedMinilogueXD::handleChannelMessage (const juce::MidiMessage& message)
{
    // JUCE channels are 1-based and the stored channel 0-based: with channel() 2, only messages on
    // channel 3 are handled.
    if (message.getChannel() != channel() + 1)
        return;

    if (message.isController())
    {
        const int cc = message.getControllerNumber();
        const int value = message.getControllerValue();
        applyControlChange (cc, value);
        // The echo goes out after the value is applied, with the incoming number and value
        // unchanged.
        if (echoControlChanges)
            sendControlChange (cc, value);
        return;
    }

    if (message.isProgramChange())
    {
        // The bank comes from the last bank-select LSB; a bank or program out of range is ignored
        // and the edit buffer stays as it was.
        const int number = bank * programsPerBank + message.getProgramChangeNumber();
        if (bank >= 0 && bank < bankCount && number < programCount)
        {
            currentProgram = number;
            // Selecting a program replaces the edit buffer, so edits made to it are lost.
            editBuffer = programs[(size_t) number];
        }
    }
}

void SimulatedMinilogueXD::applyControlChange (int cc, int value)
{
    // The NRPN, bank and fine-bit numbers are caught here first, so mapping one of them in ccMap
    // has no effect.
    switch (cc)
    {
        // Held for the next ten-bit or fine eight-bit write, which uses and clears them.
        case ccFineBits: fineBits = value & fineMask; return;
        case ccNrpnMsb: nrpnMsb = value; return;
        case ccNrpnLsb: nrpnLsb = value; return;
        case ccBankLsb: bank = value; return;
        // Bank MSB and data-entry LSB are accepted and ignored.
        case ccBankMsb:
        case ccDataEntryLsb: return;
        case ccDataEntry:
        {
            // Data entry does nothing until an NRPN LSB has been received; an unset MSB counts as
            // 0, so LSB 0x14 alone selects NRPN 20. The selection stays, so further data entries
            // write the same target.
            if (nrpnLsb < 0)
                return;
            const int number = (std::max (nrpnMsb, 0) << sevenBits) | nrpnLsb;
            if (const auto target = nrpnTarget (number))
                writeTarget (*target, value);
            return;
        }
        default:
            // Unmapped CC numbers are ignored.
            if (const auto target = controlChangeTarget (cc))
                writeTarget (*target, value);
            return;
    }
}

void SimulatedMinilogueXD::writeTarget (const Target& target, int value)
{
    const int offset = offsetOf (target);
    switch (target.encoding)
    {
        case Encoding::tenBit:
            // Coarse value shifted up by three with the held fine bits below: 127 with fine bits 7
            // gives 1023, and a CC with no fine-bits CC before it gets 0 because they are cleared
            // after each use.
            writeWide (editBuffer, offset, (value << fineBitCount) | fineBits);
            fineBits = 0;
            break;
        case Encoding::eightBitFine:
            // Same scheme in one byte: 25 with fine bits 0 gives 200.
            writeByte (editBuffer, offset, (value << fineBitCount) | fineBits);
            fineBits = 0;
            break;
        case Encoding::sevenBit: writeByte (editBuffer, offset, value); break;
        // Splits 0..127 into equal bands: with 3 positions 0..42 give 0, 43..85 give 1 and 86..127
        // give 2.
        case Encoding::bands: writeByte (editBuffer, offset, value * target.bands / valueRange); break;
        // 64 and above stores 1, anything below stores 0.
        case Encoding::onOff: writeByte (editBuffer, offset, value >= onThreshold ? 1 : 0); break;
        // No fine bits are added: 127 is stored as 1016, and the held fine bits stay for the next
        // write.
        case Encoding::sevenBitInWide: writeWide (editBuffer, offset, value << fineBitCount); break;
    }
}

// ---- sent on its own ----------------------------------------------------------------------------------------------

void SimulatedMinilogueXD::sendCurrentProgramDump()
{
    // Sent straight to the outlets, without rules or delays.
    sendSysEx (SimSysEx::makeBody (channelByte(), currentProgramDump, {}, editBuffer));
}

void SimulatedMinilogueXD::sendProgramDump (int number)
{
    // A number out of range is clamped to the first or last program rather than refused.
    const int n = juce::jlimit (0, programCount - 1, number);
    const Bytes number14 { (uint8_t) (n & sevenBitMax), (uint8_t) (n >> sevenBits) };
    sendSysEx (SimSysEx::makeBody (channelByte(), programDump, number14, programs[(size_t) n]));
}

void SimulatedMinilogueXD::sendGlobalDump()
{
    sendSysEx (SimSysEx::makeBody (channelByte(), globalDump, {}, globalData));
}

// A status message with no arguments or data.
void SimulatedMinilogueXD::sendStatus (int code) { sendSysEx (SimSysEx::makeBody (channelByte(), code, {})); }

void SimulatedMinilogueXD::sendSysEx (const Bytes& body) { send (SimSysEx::toMessage (body)); }

void SimulatedMinilogueXD::turnKnob (int cc, int value)
{
    const auto target = controlChangeTarget (cc);
    // A ten-bit knob is stored at full resolution and sent as the fine-bits CC before the coarse
    // CC, the order applyControlChange needs: 1021 sends 5 on CC 63, then 127.
    if (target && target->encoding == Encoding::tenBit)
    {
        const int v = juce::jlimit (0, tenBitMax, value);
        writeWide (editBuffer, offsetOf (*target), v);
        sendControlChange (ccFineBits, v & fineMask);
        sendControlChange (cc, v >> fineBitCount);
        return;
    }

    // Other knobs are clamped to 0..127, written through their target when mapped, and sent even
    // when unmapped.
    const int v = juce::jlimit (0, sevenBitMax, value);
    if (target)
        writeTarget (*target, v);
    sendControlChange (cc, v);
}

void SimulatedMinilogueXD::sendControlChange (int cc, int value)
{
    // Numbers and values are masked to 7 bits, so 200 goes out as 72.
    send (juce::MidiMessage::controllerEvent (channel() + 1, cc & sevenBitMax, value & sevenBitMax));
}

void SimulatedMinilogueXD::sendNrpn (int number, int value)
{
    // MSB, LSB, then data entry, the order applyControlChange needs; NRPN 0x14 goes out as 0, 20
    // and the value.
    sendControlChange (ccNrpnMsb, number >> sevenBits);
    sendControlChange (ccNrpnLsb, number & sevenBitMax);
    sendControlChange (ccDataEntry, value);
}

void SimulatedMinilogueXD::selectProgram (int number)
{
    const int n = juce::jlimit (0, programCount - 1, number);
    // Updates its own state directly, then announces the change as a bank-select LSB followed by a
    // program change within the bank.
    currentProgram = n;
    bank = n / programsPerBank;
    editBuffer = programs[(size_t) n];
    sendControlChange (ccBankLsb, n / programsPerBank);
    send (juce::MidiMessage::programChange (channel() + 1, n % programsPerBank));
}

void SimulatedMinilogueXD::playNote (int note, int velocity)
{
    send (juce::MidiMessage::noteOn (channel() + 1, note & sevenBitMax, (juce::uint8) (velocity & sevenBitMax)));
}

void SimulatedMinilogueXD::releaseNote (int note, bool asNoteOnZero)
{
    // A note-on with velocity 0 and a true note-off are both ways to end a note.
    if (asNoteOnZero)
        send (juce::MidiMessage::noteOn (channel() + 1, note & sevenBitMax, (juce::uint8) 0));
    else
        send (juce::MidiMessage::noteOff (channel() + 1, note & sevenBitMax));
}

void SimulatedMinilogueXD::sendClockTicks (int count)
{
    // A count of zero or below sends nothing.
    for (int i = 0; i < count; ++i)
        send (juce::MidiMessage::midiClock());
}

void SimulatedMinilogueXD::sendStart() { send (juce::MidiMessage::midiStart()); }
void SimulatedMinilogueXD::sendStop() { send (juce::MidiMessage::midiStop()); }
void SimulatedMinilogueXD::sendContinue() { send (juce::MidiMessage::midiContinue()); }
