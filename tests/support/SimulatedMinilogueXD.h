#pragma once

#include "support/SimSysEx.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A model of the Korg minilogue xd for tests: its memory (edit buffer, 500 program memories, global data, user
// unit slots), the SysEx exchanges it answers, and the MIDI it sends on its own. It speaks through its own frame
// reader and packer (SimSysEx), never through the product's codec.
//
// Wiring: whatever reaches the synthesizer goes into receive(); whatever it sends goes to every connected outlet.
// Two ready-made wirings exist: SimulatedMidiPorts (its USB ports behind MidiPortBackend, for MidiIOManager's direct
// link) and SimulatedHostLink (the host's MIDI path of the processor's block processing).
//
// What it answers, as the instrument does (frames with another channel byte than its own are ignored unless
// acceptAnyChannel is set). Every request is answered with its dump or with 0x24; every dump with 0x23 or 0x24.
//   0x10 current program request  -> 0x40 with the edit buffer
//   0x1C program request (p, p>>7) -> 0x4C p with program memory p; 0x24 for a number above 499
//   0x0E global data request       -> 0x51 with the global data ("GLOB" at bytes 0-3)
//   0x19 user slot status (m, s)   -> 0x49 m s 00 + packed status: bytes 0-17 the unit header's first 18 bytes,
//                                     18-33 the unit name, zero padded (all zero for an empty slot)
//   0x1A user slot data (m, s)     -> 0x4A m s 00 + packed [length n, LE32][CRC-32 of the n bytes, LE32][unit data];
//                                     an empty slot answers 0x4A m s 00 with no data
//   (a module other than 1 to 4, or a request missing its numbers, is answered 0x24; slots past the module's count
//   answer as empty slots)
//   While `busy` is set, every request, every program or global dump and every install (after its length field
//   was checked) is answered 0x24 and nothing is stored.
// What it takes:
//   0x40 dump     -> edit buffer; 0x23, or 0x24 (nothing stored) for data of another size than 1024 bytes
//   0x4C dump     -> program memory; 0x23, or 0x24 for a number above 499 or data of another size than 1024 bytes
//   0x51 dump     -> global data; 0x23, or 0x24 for data of another size than globalSize bytes
//   0x4A install  -> m s + packed [length of what follows, LE32][unit header, 1024 bytes][payload][zero padding];
//                    answered 0x23 (unit stored as header + payload), or 0x2C bad module, 0x2D bad slot,
//                    0x27 length field wrong, 0x2E header or payload size wrong, 0x29 header for another module,
//                    0x2B payload over 32768 bytes
//   control change, NRPN -> edit buffer bytes through a small map (defaultControlMap, defaultNrpnMap; extend with
//                    mapControlChange / mapNrpn); CC 63 carries the low three bits of the next 10-bit value.
//                    CC 54 (shape) and CC 104 (shift) move the pair of the current engine (byte 38: 0 NOISE,
//                    1 VPM, anything else USER); NRPNs 0x14-0x16 set the NOISE, VPM and USER shapes and 0x17-0x19
//                    the three shifts, whatever the engine
//   CC 32 + program change -> bank * 100 + program is loaded from memory into the edit buffer
// It sends only the status codes the instrument has: 0x23, 0x24 and 0x26 to 0x2F. 0x21, 0x22 and 0x25 come only
// from a rule that scripts them as a fault.
//
// Scripting the answers: addRule(function) returns a rule that changes how matching messages are answered (silent,
// late (held until released, or delayed by a chosen time), short or long data, another program number or channel byte, a status code such as 0x25 instead of the
// answer, a dump not stored, a 0x49 or 0x4A answer without the byte before its packed data). The first matching rule
// applies; `times` limits how often.
//
// Threads: every member is for one thread at a time (the test's). Outlets are called on the thread that called
// receive() or a send function; SimulatedMidiPorts can move delivery to a thread of its own.
class SimulatedMinilogueXD final
{
public:
    using Bytes = std::vector<uint8_t>;
    using Outlet = std::function<void (const juce::MidiMessage&)>;

    static constexpr int programSize = 1024;
    static constexpr int programCount = 500;
    static constexpr int programsPerBank = 100;
    static constexpr int globalSize = 64;          // "GLOB" at bytes 0-3
    static constexpr int globalChannelByte = 16;  // 0..15
    static constexpr int globalMasterTuneByte = 4;
    static constexpr int globalTransposeByte = 5;
    static constexpr int unitHeaderSize = 1024;
    static constexpr int unitNameOffset = 18;     // in the unit header, 14 bytes
    static constexpr int unitNameSize = 14;
    static constexpr int unitParamCountOffset = 32;
    static constexpr int unitParamsOffset = 36;   // 16 bytes per parameter
    static constexpr int unitParamSize = 16;
    static constexpr int unitPayloadSizeOffset = 1020;  // LE32 in the unit header
    static constexpr int maxUnitParams = 24;
    static constexpr int maxPayload = 32768;
    static constexpr int installPadding = 132;    // zero bytes after the payload of an install
    static constexpr int slotStatusSize = 40;     // unpacked user slot status
    static constexpr int slotStatusNameOffset = 18;
    static constexpr int slotStatusNameSize = 16;

    enum Function : int
    {
        globalRequest = 0x0E,
        currentProgramRequest = 0x10,
        userSlotStatusRequest = 0x19,
        userSlotDataRequest = 0x1A,
        programRequest = 0x1C,
        currentProgramDump = 0x40,
        userSlotStatus = 0x49,
        userSlotData = 0x4A,  // answer to 0x1A, and the install message
        programDump = 0x4C,
        globalDump = 0x51
    };

    enum Status : int
    {
        writeCompleted = 0x21,  // 0x21, 0x22, 0x25: never sent by the instrument; only a rule scripts them
        writeError = 0x22,
        dataLoadCompleted = 0x23,
        dataLoadError = 0x24,   // refused, or busy
        notSupported = 0x25,
        dataFormatError = 0x26,
        userDataSizeError = 0x27,
        userDataCrcError = 0x28,
        targetError = 0x29,
        apiVersionError = 0x2A,
        unitTooLarge = 0x2B,
        moduleError = 0x2C,
        slotError = 0x2D,
        unitFormatError = 0x2E,
        internalError = 0x2F
    };

    enum Module : int
    {
        modFx = 1,
        delayFx = 2,
        reverbFx = 3,
        oscillator = 4
    };

    // A received request or dump, as rules see it. Fields that the function does not carry are -1.
    struct Request
    {
        int function = 0;
        int channelByte = 0;
        int program = -1;  // 0x1C, 0x4C
        int module = -1;   // 0x19, 0x1A, 0x4A
        int slot = -1;     // 0x19, 0x1A, 0x4A
    };

    // How matching messages are answered. A default rule changes nothing.
    struct ReplyRule
    {
        int function = 0;
        std::function<bool (const Request&)> when;  // empty: every message of the function
        int times = -1;               // matches left; -1 without end
        bool silent = false;          // no answer at all
        bool late = false;            // the answer waits for releaseLate()
        double delayMs = 0.0;         // the answer goes out once elapse() has moved the simulator's time this far
        int sizeChange = 0;           // unpacked data of the answer cut by -n bytes, or grown by n zero bytes
        int programOffset = 0;        // a 0x4C answer carries the requested number plus this (kept in 0..16383)
        int channelByte = -1;         // written into the answer instead of the own 0x30 + channel; -1 own
        int status = -1;              // answer with this status code instead (a refusal, or a fault such as 0x21,
                                      // 0x22 or 0x25 that the instrument never sends); any but 0x21 and 0x23 stores
                                      // nothing
        bool discard = false;         // a received dump or install is answered but not stored
        int argumentsCut = 0;         // the answer's clear arguments lose their last n bytes (a 0x49 or 0x4A
                                      // answer without the byte before its packed data)
    };

    // A user unit parameter record of the unit header.
    struct UnitParam
    {
        std::string name;
        int min = 0;
        int max = 100;
        int kind = 2;  // 0 percent, 1 bipolar percent, 2 plain number
    };

    // How a control change or NRPN value lands in the edit buffer.
    enum class Encoding
    {
        tenBit,          // wide little-endian 0..1023: coarse value << 3 | the last CC 63's low bits
        sevenBit,        // the value in one byte
        bands,           // one byte: the band index value * bands / 128 (the synth's equal value bands)
        onOff,           // one byte: 1 for 64 and above, else 0
        sevenBitInWide,  // wide little-endian: value << 3 (the mix levels)
        eightBitFine     // one byte: coarse << 3 | the last CC 63's low bits (NRPN 35, 37)
    };

    struct Target
    {
        int offset = 0;
        Encoding encoding = Encoding::sevenBit;
        int bands = 0;               // for Encoding::bands
        bool followsEngine = false;  // offset is the NOISE pair; VPM's lies 2 bytes on, USER's 4
    };

    // The multi-engine pairs: shape NOISE 42-43, VPM 44-45, USER 46-47; shift NOISE 48-49, VPM 50-51, USER 52-53.
    static constexpr int engineTypeByte = 38;
    static constexpr int noiseShapeOffset = 42;
    static constexpr int noiseShiftOffset = 48;
    static int engineOf (const Bytes& record);  // byte 38: 0 NOISE, 1 VPM, 2 USER (above 2 counts as USER)
    static int shapeOffset (int engine);        // the low byte of an engine's shape pair
    static int shiftOffset (int engine);        // the low byte of an engine's shift pair
    int offsetOf (const Target& target) const;  // where a target lands in the edit buffer now

    SimulatedMinilogueXD();

    // ---- Memory. Tests read and write these directly.
    Bytes editBuffer;              // 1024 bytes, the current program
    std::vector<Bytes> programs;   // 500 x 1024 bytes
    Bytes globalData;              // globalSize bytes; byte 16 is the MIDI channel
    int currentProgram = 0;        // the memory last loaded by a program change
    bool acceptAnyChannel = false; // answer SysEx whatever its channel byte
    bool echoControlChanges = false; // send every control change it takes back out unchanged
    bool busy = false;             // answer every request and program or global dump 0x24, storing nothing

    // Unit data of a user slot: unit header (1024 bytes) then payload; empty for an empty slot. A test may put any
    // bytes here (a 0x1A answer wraps whatever is stored). Throws std::out_of_range for a slot the module lacks.
    Bytes& userSlot (int module, int slot);
    const Bytes& userSlot (int module, int slot) const;
    static int slotCount (int module);  // 16, 8, 8, 16 for modules 1 to 4; 0 for others

    // Fills a slot with a unit built as an install would carry it.
    void putUnit (int module, int slot, const std::string& name, const std::vector<UnitParam>& params = {},
                  const Bytes& payload = Bytes (defaultPayloadSize, defaultPayloadByte));
    static Bytes makeUnitData (int module, const std::string& name, const std::vector<UnitParam>& params,
                               const Bytes& payload);
    static juce::String unitName (const Bytes& unitData);

    // The body of an install message (42 3g 00 01 51 4A m s + packed unit data) for unit data made by makeUnitData.
    static Bytes makeInstallBody (int channel, int module, int slot, const Bytes& unitData);

    int channel() const;  // global byte 16, clamped to 0..15
    void setChannel (int channel);
    uint8_t channelByte() const { return (uint8_t) (SimSysEx::channelBase + channel()); }

    // Deterministic contents the simulator starts with: every program differs, with bytes above 0x7F so that
    // packing is exercised; markers PROG and PRED, the name "Sim Prog nnn" (nnn 001 to 500), the engine type
    // number % 3 at byte 38, and the sequence header of either generation: "SEQD" for even numbers, "SQ" and the
    // active-step bits (bytes 170-171, little-endian) for odd ones.
    static Bytes makeProgram (int number);
    static bool hasShortSequenceHeader (int number) { return number % 2 != 0; }
    static Bytes makeGlobalData();

    // Reads a little-endian 16-bit value of the edit buffer or any record; 0 past the end.
    static int readWide (const Bytes& record, int offset);

    // ---- The control change and NRPN maps.
    void mapControlChange (int cc, Target target);
    void mapNrpn (int number, Target target);
    void unmapControlChange (int cc);
    std::optional<Target> controlChangeTarget (int cc) const;
    std::optional<Target> nrpnTarget (int number) const;

    // ---- Wiring.
    int connect (Outlet outlet);  // returns the id for disconnect
    void disconnect (int id);
    void receive (const juce::MidiMessage& message);

    // ---- Scripting the answers.
    ReplyRule& addRule (int function);  // the reference stays valid until clearRules
    void clearRules();
    int releaseLate();                  // sends every held answer in order; returns how many messages
    size_t lateCount() const { return late.size(); }
    // Moves the simulator's own time on and sends every delayed answer that falls due, in order; returns how many.
    int elapse (double ms);
    size_t delayedCount() const { return delayed.size(); }

    // ---- Sent on its own (on its channel).
    void sendCurrentProgramDump();
    void sendProgramDump (int number);
    void sendGlobalDump();
    void sendStatus (int code);
    void sendSysEx (const Bytes& body);
    void turnKnob (int cc, int value);          // edits its edit buffer, sends CC 63 (low bits) then the coarse CC
                                                // for a 10-bit value (0..1023), else the CC (0..127)
    void sendControlChange (int cc, int value); // the message alone, no edit
    void sendNrpn (int number, int value);      // CC 99, CC 98, CC 6
    void selectProgram (int number);            // loads the memory and sends CC 32 + program change
    void playNote (int note, int velocity);
    void releaseNote (int note, bool asNoteOnZero = false);
    void sendClockTicks (int count);
    void sendStart();
    void sendStop();
    void sendContinue();
    void send (const juce::MidiMessage& message);

    // ---- What it has seen.
    std::vector<Bytes> receivedSysEx;             // every SysEx body, in order (also ignored ones)
    std::vector<juce::MidiMessage> receivedOther; // every other message, in order
    int count (int function) const;               // frames of that function taken (channel matched)
    int sentCount = 0;                            // messages sent to the outlets (held ones when released)

    static constexpr int defaultPayloadSize = 64;
    static constexpr uint8_t defaultPayloadByte = 0x5A;

private:
    struct Answer
    {
        int function = 0;
        Bytes arguments;
        Bytes data;
        bool isStatus = false;
    };

    void handleSysEx (const Bytes& body);
    void handleChannelMessage (const juce::MidiMessage& message);
    void applyControlChange (int cc, int value);
    void writeTarget (const Target& target, int value);
    std::optional<Answer> answerTo (const Request& request, const SimSysEx::Frame& frame, bool store);
    std::optional<Answer> takeInstall (const Request& request, const SimSysEx::Frame& frame, bool store);
    ReplyRule* findRule (const Request& request);
    void deliver (const Answer& answer, const ReplyRule* rule, const Request& request);

    std::map<int, Bytes> slots;  // key module * slotKeyStride + slot
    std::map<int, Target> ccMap;
    std::map<int, Target> nrpnMap;
    std::deque<ReplyRule> rules;
    std::vector<juce::MidiMessage> late;
    struct Delayed
    {
        double dueMs = 0.0;
        juce::MidiMessage message;
    };
    std::vector<Delayed> delayed;
    double nowMs = 0.0;
    std::vector<std::pair<int, Outlet>> outlets;
    std::map<int, int> counts;
    int nextOutletId = 1;
    int fineBits = 0;
    int nrpnMsb = -1;
    int nrpnLsb = -1;
    int bank = 0;

    static constexpr int slotKeyStride = 100;
};
