// The simulated synthesizer's own protocol: only what the device tests rely on.

#include "support/SimSysEx.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <set>
#include <thread>

namespace
{
using Bytes = SimulatedMinilogueXD::Bytes;
using Sim = SimulatedMinilogueXD;

// Channel byte the simulator answers to by default. A frame carrying 0x35 goes unanswered unless
// acceptAnyChannel is set.
constexpr int ownChannelByte = 0x30;

class SimulatedSynth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Collects every message the simulator sends. Replies arrive within receive, so a test can
        // read them right after ask.
        sim.connect ([this] (const juce::MidiMessage& m) { sent.push_back (m); });
    }

    void ask (int function, const Bytes& arguments = {}, const Bytes& data = {}, int channelByte = ownChannelByte)
    {
        // Wraps function, arguments and data in one SysEx message with the given channel byte, and
        // hands it to the simulator as if it came from the host.
        sim.receive (SimSysEx::toMessage (SimSysEx::makeBody (channelByte, function, arguments, data)));
    }

    // The one SysEx frame sent since the last call.
    SimSysEx::Frame takeFrame()
    {
        // Exactly one reply must be waiting. With none, an empty Frame is returned so the test
        // goes on to report its own failures.
        EXPECT_EQ (sent.size(), 1u);
        if (sent.empty())
            return {};
        const auto frame = SimSysEx::readFrame (SimSysEx::bodyOf (sent.front()));
        sent.erase (sent.begin());
        EXPECT_TRUE (frame.has_value());
        return frame.value_or (SimSysEx::Frame {});
    }

    static Bytes dataAfter (const SimSysEx::Frame& frame, size_t arguments)
    {
        // Skips the first `arguments` bytes of the payload, clamped so a short frame yields empty
        // input, then unpacks the rest from its 7-bit form.
        return SimSysEx::unpack (Bytes (frame.rest.begin() + (std::ptrdiff_t) std::min (arguments, frame.rest.size()),
                                        frame.rest.end()));
    }

    Sim sim;
    std::vector<juce::MidiMessage> sent;
};

// Seven 0xFF bytes pack into a leading byte of 0x7F that carries their seven top bits, followed by
// seven bytes of 0x7F. A 1024-byte program packs as 146 full groups of eight for 1022 bytes, plus
// a 3-byte group for the last two: 1168 + 3 = 1171.
TEST (SimSysExCodec, PacksSevenHighBytesBehindOneLeadingByteAndRoundTrips)
{
    const Bytes seven (7, 0xFF);
    const Bytes packed = SimSysEx::pack (seven);
    ASSERT_EQ (packed.size(), 8u);
    EXPECT_EQ (packed[0], 0x7F);
    EXPECT_EQ (packed[1], 0x7F);

    const auto program = Sim::makeProgram (123);
    EXPECT_EQ (SimSysEx::pack (program).size(), 1171u);
    EXPECT_EQ (SimSysEx::unpack (SimSysEx::pack (program)), program);
}

TEST (SimSysExCodec, Crc32MatchesTheKnownCheckValue)
{
    // 0xCBF43926 is the standard CRC-32 check value for the text "123456789".
    const std::string text = "123456789";
    EXPECT_EQ (SimSysEx::crc32 ((const uint8_t*) text.data(), text.size()), 0xCBF43926u);
}

TEST_F (SimulatedSynth, StartsWithDistinctProgramsThatNeedTheTopBit)
{
    EXPECT_EQ (sim.editBuffer, sim.programs[0]);
    EXPECT_NE (sim.programs[0], sim.programs[1]);
    // At least one byte above 0x7F means the edit buffer only survives transfer if packing keeps
    // the top bit.
    EXPECT_TRUE (std::any_of (sim.editBuffer.begin(), sim.editBuffer.end(), [] (uint8_t b) { return b > 0x7F; }));
    // Program index 41 carries its name with the number 042 in bytes 4..15.
    EXPECT_EQ (std::string (sim.programs[41].begin() + 4, sim.programs[41].begin() + 16), "Sim Prog 042");
}

TEST_F (SimulatedSynth, AnswersEachRequestWithItsDump)
{
    sim.putUnit (Sim::oscillator, 2, "Waves", { { "Shape", 0, 100, 0 } });

    struct Case
    {
        int request;
        Bytes arguments;
        int answer;
        Bytes answerArguments;
        Bytes data;
    };
    // The slot data answer carries the unit's length and its CRC-32 as two 4-byte fields, followed
    // by the unit itself.
    const Bytes unit = sim.userSlot (Sim::oscillator, 2);
    Bytes slotData;
    SimSysEx::putLe32 (slotData, 0, (uint32_t) unit.size());
    SimSysEx::putLe32 (slotData, 4, SimSysEx::crc32 (unit.data(), unit.size()));
    slotData.insert (slotData.end(), unit.begin(), unit.end());

    // Program numbers are two 7-bit bytes, low first: 0x2C + 2 × 128 = 300. Request module 4 with
    // slot 2 reaches the oscillator slot filled above. A slot answer repeats module and slot and
    // adds a 0. An empty slot, 3 here, answers with no data.
    const Case cases[] = {
        { Sim::currentProgramRequest, {}, Sim::currentProgramDump, {}, sim.editBuffer },
        { Sim::globalRequest, {}, Sim::globalDump, {}, sim.globalData },
        { Sim::programRequest, { 0x2C, 0x02 }, Sim::programDump, { 0x2C, 0x02 }, sim.programs[300] },
        { Sim::userSlotDataRequest, { 4, 2 }, Sim::userSlotData, { 4, 2, 0 }, slotData },
        { Sim::userSlotDataRequest, { 4, 3 }, Sim::userSlotData, { 4, 3, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        ask (c.request, c.arguments);
        const auto frame = takeFrame();
        EXPECT_EQ (frame.function, c.answer);
        EXPECT_EQ (frame.channelByte, ownChannelByte);
        EXPECT_EQ (Bytes (frame.rest.begin(), frame.rest.begin() + (std::ptrdiff_t) c.answerArguments.size()),
                   c.answerArguments);
        EXPECT_EQ (dataAfter (frame, c.answerArguments.size()), c.data);
    }
}

TEST_F (SimulatedSynth, SlotStatusCarriesTheUnitNameAtByte18AndNothingForAnEmptySlot)
{
    sim.putUnit (Sim::modFx, 0, "Chorus");

    // Module 1 reaches the mod FX slots. The status data holds the name from byte 18, NUL-ended,
    // inside a field that runs to byte 33.
    ask (Sim::userSlotStatusRequest, { 1, 0 });
    auto status = dataAfter (takeFrame(), 3);
    ASSERT_GE (status.size(), 34u);
    EXPECT_EQ (std::string ((const char*) status.data() + 18), "Chorus");

    ask (Sim::userSlotStatusRequest, { 1, 5 });
    status = dataAfter (takeFrame(), 3);
    ASSERT_GE (status.size(), 34u);
    // Slot 5 is empty, so the whole name field must be zero.
    EXPECT_TRUE (std::all_of (status.begin() + 18, status.begin() + 34, [] (uint8_t b) { return b == 0; }));

    ask (Sim::userSlotStatusRequest, { 7, 0 });  // no such module
    EXPECT_EQ (takeFrame().function, Sim::dataLoadError);
}

TEST_F (SimulatedSynth, RefusesRequestsItCannotAnswerWith0x24)
{
    struct Case
    {
        const char* what;
        int request;
        Bytes arguments;
    };
    // 500 is 0x74 + 3 × 128, the first number past the memories, and 16383 is the largest two-byte
    // number. Requests missing their numbers are refused too, and every refusal carries no
    // payload.
    const Case cases[] = {
        { "program 500", Sim::programRequest, { 0x74, 0x03 } },
        { "program 16383", Sim::programRequest, { 0x7F, 0x7F } },
        { "program request without its number", Sim::programRequest, { 0x05 } },
        { "slot status of module 0", Sim::userSlotStatusRequest, { 0, 0 } },
        { "slot data of module 5", Sim::userSlotDataRequest, { 5, 1 } },
        { "slot data without its numbers", Sim::userSlotDataRequest, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ask (c.request, c.arguments);
        const auto frame = takeFrame();
        EXPECT_EQ (frame.function, Sim::dataLoadError);
        EXPECT_TRUE (frame.rest.empty());
    }
}

struct DumpCase
{
    const char* name;
    int function;
    Bytes arguments;
    // size is the data length before packing. status is the reply expected. program is the memory
    // checked, clamped in memoryOf.
    int size;      // unpacked data size sent
    int status;    // 0x23 or 0x24
    int program;   // the memory a 0x4C dump lands in, -1 for others
};

void PrintTo (const DumpCase& c, std::ostream* os) { *os << c.name; }

class SimulatedSynthDumps : public SimulatedSynth, public testing::WithParamInterface<DumpCase>
{
protected:
    const Bytes& memoryOf (const DumpCase& c) const
    {
        // Returns the memory a dump would overwrite. Current-program and global cases return
        // before the program index is used. The clamp makes Program500 check memory 499, which
        // must stay unchanged.
        if (c.function == Sim::currentProgramDump)
            return sim.editBuffer;
        if (c.function == Sim::globalDump)
            return sim.globalData;
        return sim.programs[(size_t) std::clamp (c.program, 0, Sim::programCount - 1)];
    }
};

TEST_P (SimulatedSynthDumps, AnswersEveryDumpWithLoadCompletedOrLoadError)
{
    const auto& c = GetParam();
    // Copied before the dump, so the comparison afterwards shows whether the dump changed it.
    const auto before = memoryOf (c);
    // 0x81 sets the top bit of every byte. Global data of at least four bytes also gets the
    // marker, leaving length as the only difference between Global, GlobalShort and GlobalLong.
    Bytes data ((size_t) c.size, 0x81);
    if (c.function == Sim::globalDump && c.size >= 4)
        std::copy_n ("GLOB", 4, data.begin());

    ask (c.function, c.arguments, data);

    const auto frame = takeFrame();
    EXPECT_EQ (frame.function, c.status);
    EXPECT_TRUE (frame.rest.empty());
    // Memory takes the data only on dataLoadCompleted. After an error it keeps its earlier bytes.
    EXPECT_EQ (memoryOf (c), c.status == Sim::dataLoadCompleted ? data : before);
}

// Numbers decode as 0x05 + 128 = 133, 0x73 + 3 × 128 = 499 and 0x74 + 3 × 128 = 500. Program and
// current-program data must be exactly 1024 bytes, and global data exactly globalSize.
INSTANTIATE_TEST_SUITE_P (
    Cases, SimulatedSynthDumps,
    testing::Values (DumpCase { "CurrentProgram", Sim::currentProgramDump, {}, 1024, Sim::dataLoadCompleted, -1 },
                     DumpCase { "CurrentProgramShort", Sim::currentProgramDump, {}, 1023, Sim::dataLoadError, -1 },
                     DumpCase { "CurrentProgramLong", Sim::currentProgramDump, {}, 1025, Sim::dataLoadError, -1 },
                     DumpCase { "Program133", Sim::programDump, { 0x05, 0x01 }, 1024, Sim::dataLoadCompleted, 133 },
                     DumpCase { "Program499", Sim::programDump, { 0x73, 0x03 }, 1024, Sim::dataLoadCompleted, 499 },
                     DumpCase { "Program500", Sim::programDump, { 0x74, 0x03 }, 1024, Sim::dataLoadError, 499 },
                     DumpCase { "ProgramShort", Sim::programDump, { 0x00, 0x00 }, 1000, Sim::dataLoadError, 0 },
                     DumpCase { "ProgramLong", Sim::programDump, { 0x00, 0x00 }, 1031, Sim::dataLoadError, 0 },
                     DumpCase { "ProgramWithoutNumber", Sim::programDump, {}, 0, Sim::dataLoadError, 0 },
                     DumpCase { "Global", Sim::globalDump, {}, Sim::globalSize, Sim::dataLoadCompleted, -1 },
                     DumpCase { "GlobalShort", Sim::globalDump, {}, Sim::globalSize - 1, Sim::dataLoadError, -1 },
                     DumpCase { "GlobalLong", Sim::globalDump, {}, Sim::globalSize + 1, Sim::dataLoadError, -1 }),
    [] (const testing::TestParamInfo<DumpCase>& info) { return std::string (info.param.name); });

TEST_F (SimulatedSynth, AGlobalDumpItTakesSetsItsChannel)
{
    auto global = sim.globalData;
    // Setting the channel byte inside global data and sending that data back must change the
    // channel the simulator reports.
    global[Sim::globalChannelByte] = 9;
    ask (Sim::globalDump, {}, global);
    EXPECT_EQ (takeFrame().function, Sim::dataLoadCompleted);
    EXPECT_EQ (sim.channel(), 9);
}

TEST_F (SimulatedSynth, BusyAnswersEveryRequestAndDumpWith0x24AndStoresNothing)
{
    // While busy, every request and dump is refused with dataLoadError and no memory changes. The
    // global dump alters the channel byte, so storing it would show in globalData. Clearing busy
    // brings normal answers back.
    sim.busy = true;
    const auto editBuffer = sim.editBuffer;
    const auto global = sim.globalData;
    const auto program = sim.programs[3];
    const Bytes anyProgram (1024, 0x11);

    const std::pair<int, Bytes> requests[] = {
        { Sim::currentProgramRequest, {} }, { Sim::programRequest, { 3, 0 } }, { Sim::globalRequest, {} },
        { Sim::userSlotStatusRequest, { 4, 0 } }, { Sim::userSlotDataRequest, { 4, 0 } },
    };
    for (const auto& [function, arguments] : requests)
    {
        SCOPED_TRACE (function);
        ask (function, arguments);
        EXPECT_EQ (takeFrame().function, Sim::dataLoadError);
    }

    ask (Sim::currentProgramDump, {}, anyProgram);
    EXPECT_EQ (takeFrame().function, Sim::dataLoadError);
    ask (Sim::programDump, { 3, 0 }, anyProgram);
    EXPECT_EQ (takeFrame().function, Sim::dataLoadError);
    auto newGlobal = global;
    newGlobal[Sim::globalChannelByte] = 4;
    ask (Sim::globalDump, {}, newGlobal);
    EXPECT_EQ (takeFrame().function, Sim::dataLoadError);

    EXPECT_EQ (sim.editBuffer, editBuffer);
    EXPECT_EQ (sim.programs[3], program);
    EXPECT_EQ (sim.globalData, global);

    sim.busy = false;
    ask (Sim::currentProgramRequest);
    EXPECT_EQ (takeFrame().function, Sim::currentProgramDump);
}

TEST_F (SimulatedSynth, SendsOnlyTheStatusCodesTheInstrumentHas)
{
    // Every exchange it has, good and bad; whatever comes back is a dump or one of 0x23, 0x24, 0x26..0x2F.
    const auto unit = Sim::makeUnitData (Sim::oscillator, "Lead", {}, Bytes (40, 1));
    auto badLength = Sim::makeInstallBody (0, Sim::oscillator, 1, unit);
    // Dropping the last byte leaves the body's length field larger than its contents.
    badLength.pop_back();

    ask (Sim::currentProgramRequest);
    ask (Sim::programRequest, { 0x74, 0x03 });
    ask (Sim::globalRequest);
    ask (Sim::userSlotStatusRequest, { 9, 0 });
    ask (Sim::currentProgramDump, {}, Bytes (1024, 1));
    ask (Sim::currentProgramDump, {}, Bytes (10, 1));
    ask (Sim::programDump, { 1, 0 }, Bytes (1024, 1));
    ask (Sim::programDump, { 1, 0 }, Bytes (1, 1));
    ask (Sim::globalDump, {}, sim.globalData);
    ask (Sim::globalDump, {}, Bytes (3, 0));
    sim.receive (SimSysEx::toMessage (Sim::makeInstallBody (0, Sim::oscillator, 1, unit)));
    sim.receive (SimSysEx::toMessage (Sim::makeInstallBody (0, 7, 1, unit)));
    sim.receive (SimSysEx::toMessage (badLength));
    sim.busy = true;
    ask (Sim::programRequest, { 1, 0 });

    // Each of the fourteen exchanges above gets exactly one reply, the last one refused while
    // busy. Codes from 0x40 up are dumps and are skipped. The others must be among the listed
    // status codes, so 0x25 never appears unless a rule asks for it.
    ASSERT_EQ (sent.size(), 14u);
    for (const auto& message : sent)
    {
        const auto frame = SimSysEx::readFrame (SimSysEx::bodyOf (message));
        ASSERT_TRUE (frame.has_value());
        if (frame->function >= 0x40)
            continue;  // a dump
        EXPECT_TRUE (frame->function == 0x23 || frame->function == 0x24
                     || (frame->function >= 0x26 && frame->function <= 0x2F))
            << std::hex << frame->function;
    }
}

TEST_F (SimulatedSynth, GlobalDataStartsWithItsMarker)
{
    EXPECT_EQ (std::string (sim.globalData.begin(), sim.globalData.begin() + 4), "GLOB");
    EXPECT_EQ (sim.globalData.size(), (size_t) Sim::globalSize);
}

TEST_F (SimulatedSynth, MemoriesHoldProgramsOfBothSequenceHeaderGenerations)
{
    int longHeaders = 0;
    int shortHeaders = 0;
    for (int number = 0; number < Sim::programCount; ++number)
    {
        const auto& program = sim.programs[(size_t) number];
        // Bytes 160..163 hold the sequence header of each memory.
        const std::string header (program.begin() + 160, program.begin() + 164);
        if (header == "SEQD")
        {
            ++longHeaders;
            continue;
        }
        // A memory without "SEQD" must start its header with "SQ".
        ASSERT_EQ (header.substr (0, 2), "SQ") << number;
        // The two bytes after "SQ" are the active-step bits of bytes 170-171.
        EXPECT_EQ (program[162], program[170]) << number;
        EXPECT_EQ (program[163], program[171]) << number;
        ++shortHeaders;
    }
    // Every memory carries one of the two headers, and each kind occurs at least once.
    EXPECT_GT (longHeaders, 0);
    EXPECT_GT (shortHeaders, 0);
}

TEST_F (SimulatedSynth, MemoriesHoldProgramsOfEveryEngineType)
{
    std::set<int> engines;
    for (const auto& program : sim.programs)
        engines.insert (program[38]);
    // Byte 38 is the engine type byte used by the engine tests below. Across all memories it takes
    // exactly the values 0, 1 and 2.
    EXPECT_EQ (engines, (std::set<int> { 0, 1, 2 }));
}

TEST_F (SimulatedSynth, IgnoresFramesForAnotherChannelUnlessTold)
{
    ask (Sim::currentProgramRequest, {}, {}, 0x35);
    EXPECT_TRUE (sent.empty());
    // count stays 0, so the frame is dropped before it is handled at all, not answered silently.
    EXPECT_EQ (sim.count (Sim::currentProgramRequest), 0);

    sim.acceptAnyChannel = true;
    ask (Sim::currentProgramRequest, {}, {}, 0x35);
    EXPECT_EQ (takeFrame().function, Sim::currentProgramDump);
}

TEST_F (SimulatedSynth, InstallsAUnitAndReportsFaultsWithTheirStatus)
{
    const auto unit = Sim::makeUnitData (Sim::oscillator, "Saw Lead", { { "Drive", -100, 100, 1 } }, Bytes (300, 0xA5));

    // Module 0 in the body is followed by the slot type and slot 6. The stored unit must be byte
    // for byte the one sent, name included.
    sim.receive (SimSysEx::toMessage (Sim::makeInstallBody (0, Sim::oscillator, 6, unit)));
    EXPECT_EQ (takeFrame().function, Sim::dataLoadCompleted);
    EXPECT_EQ (sim.userSlot (Sim::oscillator, 6), unit);
    EXPECT_EQ (Sim::unitName (sim.userSlot (Sim::oscillator, 6)), "Saw Lead");

    struct Case
    {
        int module;
        int slot;
        int status;
    };
    const auto modFxUnit = Sim::makeUnitData (Sim::modFx, "Flanger", {}, Bytes (10, 1));
    // Module 5 gives moduleError and slot 16 gives slotError. The mod FX unit loads into mod FX
    // slot 0, but into an oscillator slot it gives targetError.
    const Case cases[] = {
        { 5, 0, Sim::moduleError },
        { Sim::oscillator, 16, Sim::slotError },
        { Sim::modFx, 0, Sim::dataLoadCompleted },
        { Sim::oscillator, 0, Sim::targetError },  // a mod FX header sent as an oscillator
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        sim.receive (SimSysEx::toMessage (Sim::makeInstallBody (0, c.module, c.slot, modFxUnit)));
        EXPECT_EQ (takeFrame().function, c.status);
    }

    auto badLength = Sim::makeInstallBody (0, Sim::oscillator, 1, unit);
    badLength.pop_back();  // the length field no longer matches
    sim.receive (SimSysEx::toMessage (badLength));
    // A length mismatch is reported as userDataSizeError, and slot 1 stays empty.
    EXPECT_EQ (takeFrame().function, Sim::userDataSizeError);
    EXPECT_TRUE (sim.userSlot (Sim::oscillator, 1).empty());
}

TEST_F (SimulatedSynth, RulesMakeItSilentShortLateOrAnswerAnotherNumberChannelOrStatus)
{
    // addRule returns a reference that is edited in place. times = 1 makes the rule apply to one
    // matching request only.
    auto& silent = sim.addRule (Sim::currentProgramRequest);
    silent.silent = true;
    silent.times = 1;
    ask (Sim::currentProgramRequest);
    EXPECT_TRUE (sent.empty());
    ask (Sim::currentProgramRequest);  // the rule is used up
    EXPECT_EQ (dataAfter (takeFrame(), 0).size(), 1024u);

    // sizeChange shortens the data of the global answer by three bytes.
    sim.addRule (Sim::globalRequest).sizeChange = -3;
    ask (Sim::globalRequest);
    EXPECT_EQ (dataAfter (takeFrame(), 0).size(), (size_t) Sim::globalSize - 3);

    auto& other = sim.addRule (Sim::programRequest);
    // The rule applies only when `when` accepts the request. Program 5 is answered as number 5 + 2
    // = 7 on channel byte 0x3A but carries program 5's data, while program 6 passes unchanged.
    other.when = [] (const Sim::Request& r) { return r.program == 5; };
    other.programOffset = 2;
    other.channelByte = 0x3A;
    ask (Sim::programRequest, { 5, 0 });
    auto frame = takeFrame();
    EXPECT_EQ (frame.rest[0], 7);
    EXPECT_EQ (frame.channelByte, 0x3A);
    EXPECT_EQ (dataAfter (frame, 2), sim.programs[5]);  // the data of the program asked for
    ask (Sim::programRequest, { 6, 0 });
    EXPECT_EQ (takeFrame().rest[0], 6);

    // A status override replaces the answer with that code, 0x25 here, with no payload.
    sim.addRule (Sim::userSlotStatusRequest).status = Sim::notSupported;
    ask (Sim::userSlotStatusRequest, { 4, 0 });
    frame = takeFrame();
    EXPECT_EQ (frame.function, 0x25);
    EXPECT_TRUE (frame.rest.empty());

    // Clearing leaves the late rule alone in force. Late answers are held back until releaseLate
    // sends them and returns how many it sent.
    sim.clearRules();
    sim.addRule (Sim::currentProgramRequest).late = true;
    ask (Sim::currentProgramRequest);
    ask (Sim::currentProgramRequest);
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (sim.lateCount(), 2u);
    EXPECT_EQ (sim.releaseLate(), 2);
    EXPECT_EQ (sent.size(), 2u);
}

TEST_F (SimulatedSynth, AScriptedFaultStatusKeepsTheDumpOutOfMemory)
{
    // A scripted error status on a dump keeps program 3 as it was.
    sim.addRule (Sim::programDump).status = Sim::writeError;
    const auto before = sim.programs[3];
    ask (Sim::programDump, { 3, 0 }, Bytes (1024, 0x22));
    EXPECT_EQ (takeFrame().function, Sim::writeError);
    EXPECT_EQ (sim.programs[3], before);
}

TEST_F (SimulatedSynth, ControlChangesAndNrpnEditTheEditBuffer)
{
    const int ch = 1;
    // CC 63 supplies three fine bits that the next coarse value takes: 100 << 3 | 5 = 805 at
    // offset 60. The fine bits are used once, so a second CC 43 alone gives 100 << 3 = 800.
    sim.receive (juce::MidiMessage::controllerEvent (ch, 63, 5));
    sim.receive (juce::MidiMessage::controllerEvent (ch, 43, 100));  // cutoff, 10-bit: 805
    EXPECT_EQ (Sim::readWide (sim.editBuffer, 60), 805);
    sim.receive (juce::MidiMessage::controllerEvent (ch, 43, 100));  // the fine bits were used up
    EXPECT_EQ (Sim::readWide (sim.editBuffer, 60), 800);

    sim.receive (juce::MidiMessage::controllerEvent (ch, 48, 42));   // VCO 1 octave 8'
    EXPECT_EQ (sim.editBuffer[23], 1);
    sim.receive (juce::MidiMessage::controllerEvent (ch, 80, 127));  // sync on
    EXPECT_EQ (sim.editBuffer[34], 1);

    // CC 99 and 98 select parameter 35, CC 63 gives fine bits 4 and CC 6 gives coarse 12. So 12 <<
    // 3 | 4 = 100 lands in byte 114.
    sim.receive (juce::MidiMessage::controllerEvent (ch, 63, 4));
    sim.receive (juce::MidiMessage::controllerEvent (ch, 99, 0));
    sim.receive (juce::MidiMessage::controllerEvent (ch, 98, 35));
    sim.receive (juce::MidiMessage::controllerEvent (ch, 6, 12));    // joystick Y+ range 100
    EXPECT_EQ (sim.editBuffer[114], 100);

    // On channel 1, CC 5 lands in byte 17, as the echo test shows. On channel 2 the byte must not
    // take the value.
    sim.receive (juce::MidiMessage::controllerEvent (ch + 1, 5, 77)); // another channel
    EXPECT_NE (sim.editBuffer[17], 77);
}

struct EnginePairCase
{
    const char* name;
    int engineByte;
    int shapeOffset; // where CC 54 lands
    int shiftOffset; // where CC 104 lands
};

void PrintTo (const EnginePairCase& c, std::ostream* os) { *os << c.name; }

class SimulatedSynthEnginePairs : public SimulatedSynth, public testing::WithParamInterface<EnginePairCase>
{
protected:
    // The six shape and shift pairs, 42-53.
    std::vector<int> pairs() const
    {
        // Reads the six values at offsets 42, 44, …, 52 through readWide, in offset order.
        std::vector<int> values;
        for (int offset = 42; offset <= 52; offset += 2)
            values.push_back (Sim::readWide (sim.editBuffer, offset));
        return values;
    }

    void controlChange (int cc, int value) { sim.receive (juce::MidiMessage::controllerEvent (1, cc, value)); }
};

TEST_P (SimulatedSynthEnginePairs, ShapeAndShiftControlChangesMoveThePairOfTheCurrentEngine)
{
    const auto& c = GetParam();
    sim.editBuffer[38] = (uint8_t) c.engineByte;

    // Only the pair of the current engine may change. Index (offset - 42) / 2 picks it, so Vpm's
    // shift at offset 50 is index 4.
    for (const auto& [cc, offset] : { std::pair { 54, c.shapeOffset }, std::pair { 104, c.shiftOffset } })
    {
        SCOPED_TRACE (cc);
        auto expected = pairs();
        expected[(size_t) (offset - 42) / 2] = 0x3FD; // 127 << 3 | 5

        controlChange (63, 5);
        controlChange (cc, 127);

        EXPECT_EQ (pairs(), expected);
    }
}

TEST_P (SimulatedSynthEnginePairs, TurningTheKnobsEditsThePairOfTheCurrentEngine)
{
    const auto& c = GetParam();
    sim.editBuffer[38] = (uint8_t) c.engineByte;

    // turnKnob sends the fine and coarse control changes and the value lands in the current
    // engine's pair. 301 and 702 both need their fine bits.
    sim.turnKnob (54, 301);
    sim.turnKnob (104, 702);

    EXPECT_EQ (Sim::readWide (sim.editBuffer, c.shapeOffset), 301);
    EXPECT_EQ (Sim::readWide (sim.editBuffer, c.shiftOffset), 702);
}

TEST_P (SimulatedSynthEnginePairs, ShapeAndShiftNrpnsSetTheirOwnPairWhateverTheEngine)
{
    sim.editBuffer[38] = (uint8_t) GetParam().engineByte;

    // NRPNs 0x14..0x19 address the pairs at 42..52 in order, whatever the engine byte. For
    // example, 0x114 = 276 goes out as fine 276 & 7 = 4 and coarse 276 >> 3 = 34.
    for (int nrpn = 0x14; nrpn <= 0x19; ++nrpn)
    {
        SCOPED_TRACE (nrpn);
        auto expected = pairs();
        const int value = 0x100 + nrpn; // 10 bits: coarse value >> 3 by CC 6, low three bits by CC 63 first
        expected[(size_t) (nrpn - 0x14)] = value;

        controlChange (63, value & 7);
        controlChange (99, 0);
        controlChange (98, nrpn);
        controlChange (6, value >> 3);

        EXPECT_EQ (pairs(), expected);
    }
}

// Engine bytes 0 and 1 select the first two pairs. Byte 2, and bytes 3 and 255, select the third.
INSTANTIATE_TEST_SUITE_P (Engines, SimulatedSynthEnginePairs,
                          testing::Values (EnginePairCase { "Noise", 0, 42, 48 }, EnginePairCase { "Vpm", 1, 44, 50 },
                                           EnginePairCase { "User", 2, 46, 52 },
                                           EnginePairCase { "TypeByte3CountsAsUser", 3, 46, 52 },
                                           EnginePairCase { "TypeByte255CountsAsUser", 255, 46, 52 }),
                          [] (const testing::TestParamInfo<EnginePairCase>& info) { return std::string (info.param.name); });

TEST_F (SimulatedSynth, ProgramChangeWithBankSelectLoadsTheMemory)
{
    // Bank select 2 with program change 47 selects memory 247 and copies it into the edit buffer.
    sim.receive (juce::MidiMessage::controllerEvent (1, 32, 2));
    sim.receive (juce::MidiMessage::programChange (1, 47));
    EXPECT_EQ (sim.currentProgram, 247);
    EXPECT_EQ (sim.editBuffer, sim.programs[247]);
}

TEST_F (SimulatedSynth, TurnsAKnobAsCc63ThenTheCoarseValue)
{
    // 805 goes out as CC 63 with 805 & 7 = 5, then CC 43 with 805 >> 3 = 100, and the edit buffer
    // takes the same value.
    sim.turnKnob (43, 805);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].getControllerNumber(), 63);
    EXPECT_EQ (sent[0].getControllerValue(), 5);
    EXPECT_EQ (sent[1].getControllerNumber(), 43);
    EXPECT_EQ (sent[1].getControllerValue(), 100);
    EXPECT_EQ (Sim::readWide (sim.editBuffer, 60), 805);
}

TEST_F (SimulatedSynth, EchoesControlChangesWhenTold)
{
    // Without echoControlChanges the change is applied but nothing is sent back.
    sim.receive (juce::MidiMessage::controllerEvent (1, 5, 77));
    EXPECT_TRUE (sent.empty());

    sim.echoControlChanges = true;
    sim.receive (juce::MidiMessage::controllerEvent (1, 5, 78));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].getControllerValue(), 78);
    EXPECT_EQ (sim.editBuffer[17], 78);
}

// ---- ports ----------------------------------------------------------------------------------------------------

class Collector final : public juce::MidiInputCallback
{
public:
    // With ownThread delivery this runs on another thread while the test reads size, so both sides
    // take the lock. The thread ids let a test check where delivery ran.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> held (lock);
        messages.push_back (m);
        threads.push_back (std::this_thread::get_id());
    }

    size_t size() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return messages.size();
    }

    // mutable so the const size() can take the lock.
    mutable std::mutex lock;
    std::vector<juce::MidiMessage> messages;
    std::vector<std::thread::id> threads;
};

using Dir = SimulatedMidiPorts::Direction;

TEST (SimulatedPorts, ListsTheSynthsPortsAndCarriesItsTrafficBothWays)
{
    Sim sim;
    SimulatedMidiPorts ports (sim);
    ASSERT_EQ (ports.inputDevices().size(), 2u);
    EXPECT_EQ (ports.inputDevices()[0].name, "minilogue xd KBD/KNOB");
    EXPECT_EQ (ports.outputDevices()[0].name, "minilogue xd SOUND");

    Collector collector;
    auto in = ports.openInput (ports.identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob), collector);
    auto out = ports.openOutput (ports.identifierOf (Dir::output, SimulatedMidiPorts::sound));
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);

    // This request goes out before the input is started. Only one reply arrives after start, so
    // the earlier one is dropped rather than held back.
    out->sendMessageNow (SimSysEx::toMessage (SimSysEx::makeBody (0x30, Sim::currentProgramRequest, {})));
    EXPECT_EQ (collector.size(), 0u);  // not started yet
    in->start();
    out->sendMessageNow (SimSysEx::toMessage (SimSysEx::makeBody (0x30, Sim::currentProgramRequest, {})));
    EXPECT_EQ (collector.size(), 1u);
    in->stop();
}

TEST (SimulatedPorts, UnplugKillsOpenPortsAndReplugListsThemWithTheSameIdentifiers)
{
    Sim sim;
    SimulatedMidiPorts ports (sim);
    const auto id = ports.identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob);
    Collector collector;
    auto in = ports.openInput (id, collector);
    in->start();

    // Unplugging empties the device lists and cuts the open input. Opening by the old identifier
    // fails while unplugged.
    ports.unplug();
    EXPECT_TRUE (ports.inputDevices().empty());
    sim.sendStart();
    EXPECT_EQ (collector.size(), 0u);
    EXPECT_EQ (ports.openInput (id, collector), nullptr);

    ports.replug();
    EXPECT_EQ (ports.identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob), id);
    sim.sendStart();
    // After replug the identifier is the same, but the port object opened earlier gets nothing.
    EXPECT_EQ (collector.size(), 0u);  // the old port object stays dead

    ports.refuseOpen (Dir::input, SimulatedMidiPorts::kbdKnob);
    EXPECT_EQ (ports.openInput (id, collector), nullptr);
    // The count includes both failed opens: the one while unplugged and the refused one.
    EXPECT_EQ (ports.opensRefused, 2);
}

TEST (SimulatedPorts, PumpedDeliveryWaitsForPump)
{
    Sim sim;
    SimulatedMidiPorts ports (sim, SimulatedMidiPorts::Delivery::onPump);
    Collector collector;
    auto in = ports.openInput (ports.identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob), collector);
    in->start();

    // With onPump delivery, messages wait until pump, which returns how many it delivered.
    sim.sendClockTicks (3);
    EXPECT_EQ (collector.size(), 0u);
    EXPECT_EQ (ports.pump(), 3);
    EXPECT_EQ (collector.size(), 3u);
}

TEST (SimulatedPorts, OwnThreadDeliveryRunsOffTheCallersThreadAndStopsCleanly)
{
    Sim sim;
    SimulatedMidiPorts ports (sim, SimulatedMidiPorts::Delivery::ownThread);
    Collector collector;
    auto in = ports.openInput (ports.identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob), collector);
    in->start();

    sim.sendClockTicks (50);
    // The input is delivered to from a thread other than the test's. Once stopped, later ticks are
    // not delivered even after waiting.
    ASSERT_TRUE (ports.waitUntilDelivered());
    ASSERT_EQ (collector.size(), 50u);
    EXPECT_NE (collector.threads.front(), std::this_thread::get_id());

    in->stop();
    sim.sendClockTicks (5);
    ASSERT_TRUE (ports.waitUntilDelivered());
    EXPECT_EQ (collector.size(), 50u);
}
} // namespace
