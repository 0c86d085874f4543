// The endpoint's input side: the filter, the decoder's 10-bit, NRPN and bank state, the clock tracker, the note-on
// hook, the rescan count and listener calls that arrive on other threads.

#include "device/MidiIOManager.h"
#include "support/FakeMidiPorts.h"
#include "support/ManualClock.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace
{
using Bytes = std::vector<uint8_t>;

// Every listener call as one line of text, in order.
class EventRecorder final : public MidiIOManager::Listener
{
public:
    // Writes each body byte as two hex digits after the word sysex, e.g. 0x42, 0x30, 0x00 become
    // "sysex 42 30 00". The padding keeps 0x00 from printing as a single 0, and an empty body
    // leaves just "sysex".
    void sysExReceived (const std::vector<uint8_t>& body) override
    {
        juce::String text ("sysex");
        for (auto b : body)
            text << " " << juce::String::toHexString ((int) b).paddedLeft ('0', 2);
        events.push_back (text);
    }
    void controlChangeReceived (int cc, int value) override { add ("cc", cc, value); }
    void nrpnReceived (int nrpn, int value) override { add ("nrpn", nrpn, value); }
    void pitchBendReceived (int value) override { events.push_back ("bend " + juce::String (value)); }
    void programChangeReceived (int bank, int program) override
    {
        add ("program", bank, program);
        // Once a single program change arrives off the message thread this stays false, so reading
        // it after several deliveries tells whether all of them were on it.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    void noteOffReceived (int note) override { events.push_back ("noteoff " + juce::String (note)); }
    void midiStartReceived() override { events.push_back ("start"); }
    void midiContinueReceived() override { events.push_back ("continue"); }
    void midiStopReceived() override { events.push_back ("stop"); }
    void midiClockTick() override { events.push_back ("tick"); }
    void noteOnReceived (int note, int velocity) override { add ("noteon", note, velocity); }

    // Every call in order, never cleared by the fixture, so run returns all calls since the test
    // began.
    std::vector<juce::String> events;
    bool onMessageThread = true;

private:
    // Formats a call with two numbers as "kind a b", e.g. add ("cc", 43, 805) gives "cc 43 805".
    void add (const char* kind, int a, int b) { events.push_back (juce::String (kind) + " " + juce::String (a) + " " + juce::String (b)); }
};

// Builds a manager around fake ports and a manual clock and registers the recorder. Each test then
// drives the input side itself, by queueing bytes and calling the timer callback.
class MidiInput : public ::testing::Test
{
protected:
    MidiInput()
    {
        MidiLog::defaultFile().deleteFile();
        auto fake = std::make_unique<FakeMidiPorts>();
        // The raw pointer is taken before ownership moves into the manager, and it stays usable
        // only while midi holds the fake.
        ports = fake.get();
        midi = std::make_unique<MidiIOManager> (std::move (fake), clock);
        midi->listeners.add (&recorder);
    }

    // The body runs before any member is destroyed, so the recorder leaves the list while both it
    // and the manager still exist. clock is declared before midi, so it outlives the manager.
    ~MidiInput() override { midi->listeners.remove (&recorder); }

    // Hands raw bytes to the filter with a timestamp of 0. A wanted message waits in the queue
    // until timerCallback, but the clock tracker and the note-on hook act at once, as later tests
    // show.
    void queue (const Bytes& message) { midi->queueIfWanted (message.data(), (int) message.size(), 0.0); }

    // Queues every message, then runs one timer tick that drains the queue to the listeners. The
    // returned events also hold those of earlier runs in the same test.
    std::vector<juce::String> run (const std::vector<Bytes>& messages)
    {
        for (const auto& message : messages)
            queue (message);
        midi->timerCallback();
        return recorder.events;
    }

    ManualClock clock;
    FakeMidiPorts* ports = nullptr;
    std::unique_ptr<MidiIOManager> midi;
    EventRecorder recorder;
};

// One decoding case: bytes sent on channel 1, and the recorder lines they must produce.
struct DecodeCase
{
    const char* name;
    std::vector<Bytes> messages;
    std::vector<juce::String> expected;
};

class MidiDecode : public MidiInput, public ::testing::WithParamInterface<DecodeCase>
{
};

TEST_P (MidiDecode, DeliversWhatTheSynthesizerMeant)
{
    EXPECT_EQ (run (GetParam().messages), GetParam().expected);
}

// Worked values. With CC 63 at 5, CC 43 at 100 gives 100 × 8 + 5 = 805, and CC 63 at 0x7F keeps
// only 7. Wide NRPNs 35, 37, 42 and 44 combine the same way (64 × 8 + 3 = 515; 1 × 8 + 1 = 9),
// while 36 takes its value alone. Pitch bend is LSB + 128 × MSB, so 0 and 64 give 8192. A program
// change before any CC 32 reports bank -1. SysEx loses its F0 and F7, and a body cut short keeps
// what it has.
const DecodeCase decodeCases[] = {
    { "FineBitsJoinTheNextTenBitControlChange", { { 0xB0, 63, 5 }, { 0xB0, 43, 100 } }, { "cc 43 805" } },
    { "FineBitsStayUntilTheNextCc63", { { 0xB0, 63, 5 }, { 0xB0, 43, 100 }, { 0xB0, 43, 100 } }, { "cc 43 805", "cc 43 805" } },
    { "FineBitsKeepOnlyThreeBits", { { 0xB0, 63, 0x7F }, { 0xB0, 43, 0 } }, { "cc 43 7" } },
    { "SevenBitControlChangeIgnoresFineBits", { { 0xB0, 63, 5 }, { 0xB0, 7, 100 } }, { "cc 7 100" } },
    { "ControlChangeZeroIsAnOrdinaryControl", { { 0xB0, 0, 9 } }, { "cc 0 9" } },
    { "WideNrpnTakesFineBits", { { 0xB0, 63, 3 }, { 0xB0, 98, 35 }, { 0xB0, 6, 64 } }, { "nrpn 35 515" } },
    { "NarrowNrpnTakesTheValueAlone", { { 0xB0, 63, 3 }, { 0xB0, 98, 36 }, { 0xB0, 6, 64 } }, { "nrpn 36 64" } },
    { "EveryWideNrpnNumber",
      { { 0xB0, 63, 1 }, { 0xB0, 98, 37 }, { 0xB0, 6, 1 }, { 0xB0, 98, 42 }, { 0xB0, 6, 2 }, { 0xB0, 98, 44 }, { 0xB0, 6, 3 } },
      { "nrpn 37 9", "nrpn 42 17", "nrpn 44 25" } },
    { "DataEntryWithoutNrpnIsIgnored", { { 0xB0, 6, 64 } }, {} },
    { "NrpnNumberZeroIsANumber", { { 0xB0, 63, 3 }, { 0xB0, 98, 0 }, { 0xB0, 6, 64 } }, { "nrpn 0 64" } },
    { "NrpnNumberStaysForTheNextDataEntry", { { 0xB0, 98, 0 }, { 0xB0, 6, 1 }, { 0xB0, 6, 2 } }, { "nrpn 0 1", "nrpn 0 2" } },
    { "Cc99AndCc38ReachNoListener", { { 0xB0, 99, 0 }, { 0xB0, 38, 5 } }, {} },
    { "ProgramChangeBeforeBankSelectHasNoBank", { { 0xC0, 5 } }, { "program -1 5" } },
    { "BankSelectHoldsForLaterProgramChanges", { { 0xB0, 32, 2 }, { 0xC0, 5 }, { 0xC0, 6 } }, { "program 2 5", "program 2 6" } },
    { "NoteOnWithVelocity", { { 0x90, 60, 100 } }, { "noteon 60 100" } },
    { "NoteOnWithVelocityZeroIsANoteOff", { { 0x90, 60, 0 } }, { "noteoff 60" } },
    { "NoteOff", { { 0x80, 61, 64 } }, { "noteoff 61" } },
    { "PitchBendCentre", { { 0xE0, 0, 64 } }, { "bend 8192" } },
    { "PitchBendTop", { { 0xE0, 0x7F, 0x7F } }, { "bend 16383" } },
    { "Realtime", { { 0xFA }, { 0xF8 }, { 0xFC }, { 0xFB } }, { "start", "tick", "stop", "continue" } },
    { "SysExWithoutItsFraming", { { 0xF0, 0x42, 0x30, 0x00, 0xF7 } }, { "sysex 42 30 00" } },
    { "SysExOfAnyChannelByte", { { 0xF0, 0x42, 0x3F, 0x00, 0xF7 } }, { "sysex 42 3f 00" } },
    { "EmptySysEx", { { 0xF0, 0xF7 } }, { "sysex" } },
    { "SysExShorterThanItsFramingIsDropped", { { 0xF0 } }, {} },
    { "SysExCutShortKeepsItsLastDataByte", { { 0xF0, 0x42, 0x30 } }, { "sysex 42 30" } },
    { "OtherChannelsAreDropped", { { 0xB1, 7, 1 }, { 0xC1, 1 }, { 0x91, 60, 1 }, { 0xE1, 0, 64 } }, {} },
    { "AftertouchAndPressureAreDropped", { { 0xA0, 60, 1 }, { 0xD0, 5 } }, {} },
    { "OtherSystemMessagesAreDropped", { { 0xFE }, { 0xF2, 0, 0 }, { 0xF6 }, { 0xFF } }, {} },
    { "MalformedMessagesAreDropped", { { 0xB0 }, { 0xB0, 7 }, { 0xB0, 0x80, 1 }, { 0xE0, 0, 0x90 }, { 0x40, 1, 2 }, { 0xC0 } }, {} },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiDecode, ::testing::ValuesIn (decodeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiInput, MessagesOfTheChosenChannelAreTaken)
{
    // The channel is the status byte's low nibble, 0 to 15, so 9 takes 0xB9 and 0xC9 and drops
    // 0xB0.
    midi->midiChannel = 9;
    EXPECT_EQ (run ({ { 0xB0, 7, 1 }, { 0xB9, 7, 2 }, { 0xC9, 3 } }),
               (std::vector<juce::String> { "cc 7 2", "program -1 3" }));
}

TEST_F (MidiInput, OneTickDeliversEveryMessageInArrivalOrderAndEmptiesTheQueue)
{
    // The three messages are delivered by this run's tick. Clearing the recorder then shows that
    // the second tick finds the queue already empty.
    run ({ { 0xB0, 1, 1 }, { 0xB0, 2, 2 }, { 0xB0, 3, 3 } });
    recorder.events.clear();
    midi->timerCallback();
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (MidiInput, DecodedMessagesAreLoggedAndOtherChannelsAreNot)
{
    // The first message is on the second channel and makes no line. The log names nibble 0 as ch1,
    // and the program change line carries bank 1 from the CC 32 before it.
    run ({ { 0xB1, 7, 1 }, { 0xB0, 7, 2 }, { 0xE0, 0, 64 }, { 0xB0, 32, 1 }, { 0xC0, 4 }, { 0x90, 60, 100 } });
    const auto texts = MidiLogLines::textsStartingWith (midi->sessionId, "RX ");
    EXPECT_EQ (texts, (std::vector<juce::String> { "RX CC  ch1  cc=7  value=2", "RX PITCHBEND  ch1  value=8192",
                                                   "RX CC  ch1  cc=32  value=1", "RX PROGRAM CHANGE  ch1  bank=1  program=4",
                                                   "RX NOTE ON  ch1  note=60  vel=100" }));
}

struct LogCase
{
    const char* name;
    std::vector<Bytes> messages;
    std::vector<juce::String> lines; // the RX lines of the tick
};

class MidiDecodeLog : public MidiInput, public ::testing::WithParamInterface<LogCase>
{
};

TEST_P (MidiDecodeLog, WritesOneLinePerMessage)
{
    run (GetParam().messages);
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "RX "), GetParam().lines);
}

// The SysEx line puts F0 and F7 back and counts them in its length. The 48 bytes shown and the
// count of the rest cover the body alone: 49 body bytes in 51 framed ones show 48 and leave +1
// more.
const LogCase logCases[] = {
    { "SysExBodyFramedAgain", { { 0xF0, 0x42, 0x30, 0x00, 0xF7 } }, { "RX SYSEX (5 bytes): F0 42 30 00 F7" } },
    { "EmptySysEx", { { 0xF0, 0xF7 } }, { "RX SYSEX (2 bytes): F0 F7" } },
    { "LongSysExShowsItsFirst48Bytes",
      { [] {
            // One start byte, 49 body bytes and one end byte, so the body is one byte longer than
            // the log shows.
            Bytes message (1 + 49 + 1, 0x11);
            message.front() = 0xF0;
            message.back() = 0xF7;
            return message;
        }() },
      { "RX SYSEX (51 bytes): F0" + juce::String::repeatedString (" 11", 48) + " ... (+1 more)" } },
    { "StartContinueStop", { { 0xFA }, { 0xFB }, { 0xFC } }, { "RX START", "RX CONTINUE", "RX STOP" } },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiDecodeLog, ::testing::ValuesIn (logCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiInput, IncomingOverflowKeepsTheNewestAndIsLoggedByTheTick)
{
    constexpr int extra = 5;
    queue ({ 0xFA }); // the oldest: dropped
    // With the start message this queues capacity + extra messages. extra of them are dropped from
    // the old end: the start and extra - 1 ticks.
    for (int i = 0; i < MidiIOManager::incomingQueueCapacity + extra - 1; ++i)
        queue ({ 0xF8 });
    midi->timerCallback();
    EXPECT_EQ ((int) recorder.events.size(), MidiIOManager::incomingQueueCapacity);
    EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "start"), 0);
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "RX QUEUE OVERFLOW"),
               (std::vector<juce::String> { "RX QUEUE OVERFLOW dropped=" + juce::String (extra) }));

    // A second tick must not repeat the line, so the dropped count is written only once for the
    // same overflow.
    midi->timerCallback(); // counted once
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "RX QUEUE OVERFLOW").size(), 1u);
}

TEST_F (MidiInput, IncomingOverflowNotYetLoggedIsWrittenAtDestruction)
{
    midi->loggingEnabled = false;
    // capacity + 2 messages leave 2 dropped. No tick runs in this test, so those 2 can reach the
    // log only when the manager is destroyed.
    for (int i = 0; i < MidiIOManager::incomingQueueCapacity + 2; ++i)
        queue ({ 0xF8 });
    midi->loggingEnabled = true;
    midi->listeners.remove (&recorder);
    // The session id is read before the manager is gone, because the log lines are looked up by it
    // afterwards.
    const auto tag = midi->sessionId;
    midi.reset();
    EXPECT_EQ (MidiLogLines::textsStartingWith (tag, "RX "), (std::vector<juce::String> { "RX QUEUE OVERFLOW dropped=2" }));
    // A fresh manager lets the fixture destructor call listeners.remove on a live object.
    midi = std::make_unique<MidiIOManager> (std::make_unique<FakeMidiPorts>(), clock);
}

TEST_F (MidiInput, WithoutListenersMessagesAreStillLoggedAndDequeued)
{
    // With no listener the tick still drains and logs. Re-adding the recorder and ticking again
    // proves the two messages were not kept for later.
    midi->listeners.remove (&recorder);
    run ({ { 0xFA }, { 0xFC } });
    midi->listeners.add (&recorder);
    midi->timerCallback();
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "RX "), (std::vector<juce::String> { "RX START", "RX STOP" }));
}

TEST_F (MidiInput, ClockLogLineEveryBeatAndCountRestartsOnStartAndContinue)
{
    // 48 ticks give RX CLOCK lines at 24 and 48, one per 24 ticks. The continue restarts the
    // count, so the next 24 ticks log tick 24 again rather than 72.
    std::vector<Bytes> ticks (48, Bytes { 0xF8 });
    run (ticks);
    run ({ { 0xFB } });
    run (std::vector<Bytes> (24, Bytes { 0xF8 }));
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "RX CLOCK"),
               (std::vector<juce::String> { "RX CLOCK  (tick 24)", "RX CLOCK  (tick 48)", "RX CLOCK  (tick 24)" }));
}

TEST_F (MidiInput, NoteOffLineCarriesTheTime)
{
    // The log prints the time with one decimal, so 1234.56 appears as 1234.6.
    clock.set (1234.56);
    run ({ { 0x80, 62, 0 } });
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "LFODIAG NOTEOFF"),
               (std::vector<juce::String> { "LFODIAG NOTEOFF note=62 t=1234.6" }));
}

// ---- note-on hook

TEST_F (MidiInput, NoteOnHookRunsAtArrivalBeforeTheTick)
{
    std::vector<int> notes;
    // The hook is called inside queue itself, and only for a note-on of the chosen channel with a
    // nonzero velocity.
    midi->onNoteOn = [&notes] (int note) { notes.push_back (note); };
    clock.set (500.0);
    queue ({ 0x90, 60, 100 });
    queue ({ 0x90, 61, 0 });   // velocity 0 is a note-off
    queue ({ 0x91, 62, 100 }); // another channel
    EXPECT_EQ (notes, (std::vector<int> { 60 }));
    // Listeners hear nothing until the tick. The tick also writes the NOTEON-ARRIVED line, which
    // carries the arrival time 500 rather than the time of the tick.
    EXPECT_TRUE (recorder.events.empty());

    midi->timerCallback();
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "LFODIAG NOTEON-ARRIVED"),
               (std::vector<juce::String> { "LFODIAG NOTEON-ARRIVED note=60 t=500.0" }));
}

TEST_F (MidiInput, NoNoteOnLineWithoutAHook)
{
    run ({ { 0x90, 60, 100 } });
    // Without a hook no arrival line is written, even though the note-on itself is still decoded.
    EXPECT_TRUE (MidiLogLines::textsStartingWith (midi->sessionId, "LFODIAG NOTEON-ARRIVED").empty());
}

TEST_F (MidiInput, ClearedNoteOnHookIsNeverCalledAgain)
{
    int calls = 0;
    midi->onNoteOn = [&calls] (int) { ++calls; };
    queue ({ 0x90, 60, 100 });
    // Setting the hook to nullptr must leave it empty, so the second note-on calls nothing and the
    // count stays 1.
    midi->onNoteOn = nullptr;
    EXPECT_FALSE ((bool) midi->onNoteOn);
    queue ({ 0x90, 60, 100 });
    EXPECT_EQ (calls, 1);
}

// ---- clock tracker

struct ClockStep
{
    // The enumerators index statusOf in the test below (tick 0xF8, start 0xFA, stop 0xFC, cont
    // 0xFB), so their order and that table must change together.
    enum Kind
    {
        tick,
        start,
        stop,
        cont
    } kind;
    // The manual clock time, set before this step's byte is queued.
    double atMs;
};

// The tracker reading expected after all steps. valid is expected to equal running.
struct ClockCase
{
    const char* name;
    std::vector<ClockStep> steps;
    bool running;
    int ticksSinceStart;
    double tickPeriodMs;
    double lastTickMs;
};

class MidiClockTracker : public MidiInput, public ::testing::WithParamInterface<ClockCase>
{
};

TEST_P (MidiClockTracker, FollowsTheSynthesizersClock)
{
    constexpr uint8_t statusOf[] = { 0xF8, 0xFA, 0xFC, 0xFB };
    for (const auto& step : GetParam().steps)
    {
        clock.set (step.atMs);
        queue ({ statusOf[step.kind] });
    }
    // Read straight after queueing, with no tick, since the tracker updates as each byte arrives.
    const auto reading = midi->clock.read();
    EXPECT_EQ (reading.running, GetParam().running);
    EXPECT_EQ (reading.valid, GetParam().running);
    EXPECT_EQ (reading.ticksSinceStart, GetParam().ticksSinceStart);
    // The period comes from a chain of multiplications, so it is compared within 1e-9 rather than
    // exactly.
    EXPECT_NEAR (reading.tickPeriodMs, GetParam().tickPeriodMs, 1e-9);
    EXPECT_DOUBLE_EQ (reading.lastTickMs, GetParam().lastTickMs);
}

// The period the tracker reports before it has measured any gap, as the first two cases show.
constexpr double p0 = 20.833;
// Each measured gap moves the period 6% of the way toward it. One 20 ms gap gives 0.94 × 20.833 +
// 1.2 = 20.78302, and a second gives 20.7360388.
constexpr double p1 = 0.94 * p0 + 0.06 * 20.0;
constexpr double p2 = 0.94 * p1 + 0.06 * 20.0;

// The tick right after a start is neither counted nor measured. A later gap is measured only when
// it lies strictly between half and twice the current period: with p0 that is 10.42 to 41.67 ms,
// so 10 and 42 are refused while 11 and 41 are taken. With p1, twice the period is 41.57, so a 50
// ms gap is refused. After a stop, the reading keeps the last tick at 100, and a tick after
// continue changes nothing.
const ClockCase clockCases[] = {
    { "TicksBeforeStartChangeNothing", { { ClockStep::tick, 100 }, { ClockStep::tick, 120 } }, false, 0, p0, 0.0 },
    { "FirstTickAfterStartIsNotMeasured", { { ClockStep::start, 100 }, { ClockStep::tick, 150 } }, true, 0, p0, 150 },
    { "TicksTwentyMsApartPullThePeriod",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 120 }, { ClockStep::tick, 140 } }, true, 2, p2, 140 },
    // Both edges of the measuring window, half a period to two periods (p0 = 20.833: 10.42 to 41.67 ms), both excluded.
    { "TickCloserThanHalfAPeriodIsCountedButNotMeasured",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 110 } }, true, 1, p0, 110 },
    { "TickJustOverHalfAPeriodIsMeasured",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 111 } }, true, 1, 0.94 * p0 + 0.06 * 11.0, 111 },
    { "TickJustUnderTwoPeriodsIsMeasured",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 141 } }, true, 1, 0.94 * p0 + 0.06 * 41.0, 141 },
    { "TickJustOverTwoPeriodsIsCountedButNotMeasured",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 142 } }, true, 1, p0, 142 },
    { "AGapOfFiftyMsIsCountedButNotMeasured",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 120 }, { ClockStep::tick, 170 } }, true, 2, p1, 170 },
    { "StopStopsAndContinueDoesNotResume",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::stop, 110 }, { ClockStep::cont, 120 }, { ClockStep::tick, 140 } },
      false, 0, p0, 100 },
    { "StartWhileRunningMeasuresFromTheStart",
      { { ClockStep::start, 100 }, { ClockStep::tick, 100 }, { ClockStep::tick, 120 }, { ClockStep::start, 130 }, { ClockStep::tick, 150 } },
      true, 1, 0.94 * p1 + 0.06 * 20.0, 150 },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiClockTracker, ::testing::ValuesIn (clockCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiInput, ListenersGetContinueAndEveryTickWhileTheTrackerIsStopped)
{
    // Stop and continue still reach listeners, and every tick is passed on even though the stopped
    // tracker measures none of them.
    run ({ { 0xFC }, { 0xFB }, { 0xF8 }, { 0xF8 } });
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "stop", "continue", "tick", "tick" }));
    EXPECT_FALSE (midi->clock.read().running);
}

TEST_F (MidiInput, ClockDiagnosticLineEverySixteenthAfterStart)
{
    clock.set (10.0);
    queue ({ 0xFA });
    // The clock never moves, so every line says 10.0. The 13 ticks after the start yield three
    // diagnostic lines, numbered 0 to 2.
    for (int i = 0; i < 13; ++i)
        queue ({ 0xF8 });
    midi->timerCallback();
    EXPECT_EQ (MidiLogLines::textsStartingWith (midi->sessionId, "LFODIAG CLK"),
               (std::vector<juce::String> { "LFODIAG CLK n=0 t=10.0", "LFODIAG CLK n=1 t=10.0", "LFODIAG CLK n=2 t=10.0" }));
}

TEST_F (MidiInput, UpdateCounterIsEvenBetweenUpdates)
{
    // Start, tick and stop are three updates, and each raises the counter by two, so it reads 6
    // afterwards.
    queue ({ 0xFA });
    queue ({ 0xF8 });
    queue ({ 0xFC });
    EXPECT_EQ (midi->clock.sequence.load(), 6);
}

// ---- timer

TEST_F (MidiInput, PortsAreRescannedOnEveryHundredTwentiethTick)
{
    constexpr int ticksBetweenScans = 120; // about 1.9 s of 16 ms ticks
    // listings counts the fake's port listings. Counting starts at construction, so the 120th tick
    // of the test is the first to rescan, and the next rescan comes 120 ticks later.
    const int atStart = ports->listings;
    for (int i = 0; i < ticksBetweenScans - 1; ++i)
        midi->timerCallback();
    EXPECT_EQ (ports->listings, atStart);
    midi->timerCallback();
    EXPECT_GT (ports->listings, atStart);
    const int afterFirst = ports->listings;
    for (int i = 0; i < ticksBetweenScans - 1; ++i)
        midi->timerCallback();
    EXPECT_EQ (ports->listings, afterFirst);
    midi->timerCallback();
    EXPECT_GT (ports->listings, afterFirst);
}

// A listener changing the list from inside a pass: the first, second and third listener are called for two
// messages, and the second acts on the list during its first call. The fourth is not in the list at first.
struct ListChangeCase
{
    const char* name;
    std::function<void (MidiIOManager::Listeners&, std::vector<MidiIOManager::Listener*>&)> change;
    std::vector<int> calls; // listener numbers in call order
};

class ListenerListChange : public MidiInput, public ::testing::WithParamInterface<ListChangeCase>
{
};

TEST_P (ListenerListChange, LaterCallsOfThePassFollowTheList)
{
    // Records its number on each control change and runs onFirstCall once. std::exchange empties
    // the hook before calling it, so later calls of this listener do not run it again.
    struct Numbered final : MidiIOManager::Listener
    {
        int number = 0;
        std::vector<int>* calls = nullptr;
        std::function<void()> onFirstCall;
        void controlChangeReceived (int, int) override
        {
            calls->push_back (number);
            if (onFirstCall)
                std::exchange (onFirstCall, nullptr)();
        }
    };
    std::vector<int> calls;
    Numbered first, second, third, fourth;
    // all holds the fourth listener too, so a case can add it mid-pass. It is not in the manager's
    // list at first.
    std::vector<MidiIOManager::Listener*> all { &first, &second, &third, &fourth };
    int number = 0;
    for (auto* l : { &first, &second, &third, &fourth })
    {
        l->number = ++number;
        l->calls = &calls;
    }
    // The change runs inside the second listener's call for the first message, while the manager
    // is part-way through its pass.
    second.onFirstCall = [this, &all] { GetParam().change (midi->listeners, all); };

    // The recorder is removed so that the list holds only the numbered listeners.
    midi->listeners.remove (&recorder);
    for (auto* l : { &first, &second, &third })
        midi->listeners.add (l);
    run ({ { 0xB0, 7, 1 }, { 0xB0, 7, 2 } });
    EXPECT_EQ (calls, GetParam().calls);
    // Each of the four is removed, including any that a case already removed or never added, and
    // the list ignores those.
    for (auto* l : all)
        midi->listeners.remove (l);
    midi->listeners.add (&recorder);
}

// Each list shows the calls for both messages. After a clear nothing more is called. A listener
// removed before it is reached is skipped, and removing one already called skips nobody else. A
// listener added mid-pass, or removed and added back at the end, is first called for the next
// message.
const ListChangeCase listChangeCases[] = {
    { "ClearEndsThePass", [] (auto& list, auto&) { list.clear(); }, { 1, 2 } },
    { "RemovingALaterOneSkipsIt", [] (auto& list, auto& all) { list.remove (all[2]); }, { 1, 2, 1, 2 } },
    { "RemovingAnEarlierOneSkipsNoOther", [] (auto& list, auto& all) { list.remove (all[0]); }, { 1, 2, 3, 2, 3 } },
    { "RemovingItselfSkipsNoOther", [] (auto& list, auto& all) { list.remove (all[1]); }, { 1, 2, 3, 1, 3 } },
    { "OneAddedIsFirstCalledForTheNextMessage", [] (auto& list, auto& all) { list.add (all[3]); }, { 1, 2, 3, 1, 2, 3, 4 } },
    { "OneMovedToTheEndWaitsForTheNextMessage",
      [] (auto& list, auto& all) { list.remove (all[2]); list.add (all[2]); }, { 1, 2, 1, 2, 3 } },
    { "OneAddedAfterAnEarlierOneLeftWaitsToo",
      [] (auto& list, auto& all) { list.remove (all[0]); list.add (all[3]); }, { 1, 2, 3, 2, 3, 4 } },
};

INSTANTIATE_TEST_SUITE_P (Cases, ListenerListChange, ::testing::ValuesIn (listChangeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---- calls from other threads

TEST_F (MidiInput, HostProgramChangeFromAnotherThreadReachesListenersOnTheMessageThread)
{
    // The call on the host thread only records the change. The recorder stays empty until the tick
    // delivers it, and the flag shows that delivery came on the message thread.
    std::thread host ([this] { midi->notifyProgramChange (1, 23); });
    host.join();
    EXPECT_TRUE (recorder.events.empty());
    midi->timerCallback();
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "program 1 23" }));
    EXPECT_TRUE (recorder.onMessageThread);
}

TEST_F (MidiInput, HostProgramChangeOnTheMessageThreadIsToldAtOnce)
{
    // Called on the message thread, the change reaches listeners at once, with no tick.
    midi->notifyProgramChange (4, 99);
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "program 4 99" }));
}

TEST_F (MidiInput, ChannelSetOnAnotherThreadIsClampedAndAnnouncedOnTheMessageThread)
{
    int announced = 0;
    bool onMessageThread = false;
    midi->onChannelChanged = [&] {
        ++announced;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    };
    // 40 is clamped to 15 and -2 to 0. From another thread the announcement waits for the tick,
    // while on the message thread it comes at once.
    std::thread restore ([this] { midi->setMidiChannel (40); });
    restore.join();
    EXPECT_EQ (midi->midiChannel.load(), 15);
    EXPECT_EQ (announced, 0);
    midi->timerCallback();
    EXPECT_EQ (announced, 1);
    EXPECT_TRUE (onMessageThread);

    midi->setMidiChannel (-2);
    EXPECT_EQ (midi->midiChannel.load(), 0);
    EXPECT_EQ (announced, 2);
}

TEST_F (MidiInput, RawAndMessageFormsOfTheFilterAgree)
{
    // One message goes in as a MidiMessage and the other through the input callback with no
    // device. JUCE's channel 1 is status nibble 0, so both pass the filter and arrive in order.
    midi->queueIfWanted (juce::MidiMessage::controllerEvent (1, 7, 3));
    midi->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 9));
    midi->timerCallback();
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "cc 7 3", "noteon 60 9" }));
}
} // namespace

namespace
{
TEST_F (MidiInput, ListenersAreCalledInTheOrderTheyWereAdded)
{
    struct Named final : MidiIOManager::Listener
    {
        std::vector<int>* order = nullptr;
        int id = 0;
        void midiStartReceived() override { order->push_back (id); }
    };
    std::vector<int> order;
    Named a, b, c;
    a.order = b.order = c.order = &order;
    a.id = 1;
    b.id = 2;
    c.id = 3;
    midi->listeners.add (&a);
    midi->listeners.add (&b);
    midi->listeners.add (&c);
    // b is added again but keeps its place, so start is heard in the order 1, 2, 3.
    midi->listeners.add (&b); // already there: stays where it is
    run ({ { 0xFA } });
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    midi->listeners.remove (&a);
    midi->listeners.remove (&b);
    midi->listeners.remove (&c);
    midi->listeners.remove (&c); // not in the list: nothing happens
    // The size is 1 because the recorder added by the fixture is still there, and removing c a
    // second time did nothing.
    EXPECT_EQ (midi->listeners.size(), 1);
}
} // namespace
