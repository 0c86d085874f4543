// The endpoint's SysEx gate against the simulated synthesizer: one exchange at a time, answers only to the one that
// asked, waiting in order, the identity of numbered answers, the settling time after a silent exchange, and the
// bulk jobs' connection.
#include "device/MidiIOManager.h"
#include "device/MinilogueXD.h"
#include "device/UnitUpload.h"
#include "jobs/WriterFixture.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;

// A sender of one exchange at a time that keeps every answer the gate hands it.
struct Asker
{
    // Keeps a reference to the manager, so the MidiIOManager has to outlive the asker. name is
    // what busyName reports while this asker's exchange holds the gate.
    Asker (MidiIOManager& m, juce::String n) : midi (m), name (std::move (n)) {}
    // Tells the gate this holder is going away before its members do, since the callbacks set in
    // ask capture this.
    ~Asker() { midi.gate.forget (this); }

    // Each call opens one exchange held by this asker. The result is Opened::sent when the message
    // went out inside the call and Opened::queued when it waits. A non-empty readOf is the key
    // under which a newer read from the same holder takes the place of an older waiting one.
    SysExGate::Opened ask (Bytes message, SysExGate::Expect expect, juce::String readOf = {})
    {
        SysExGate::Exchange exchange;
        exchange.holder = this;
        exchange.name = name;
        exchange.message = std::move (message);
        exchange.expect = std::move (expect);
        exchange.readOf = std::move (readOf);
        // Copied at ask time, so a test can change kind between asks to mark only some exchanges
        // for withdraw.
        exchange.kind = kind;
        exchange.onSent = [this] { ++sent; };
        // The answer is recorded before then runs, so a then that asks again already sees it
        // counted. This is how one holder opens its next exchange from inside an answer.
        exchange.onAnswer = [this] (const Bytes& body) {
            answers.push_back (body);
            if (then)
                then();
        };
        return midi.gate.open (std::move (exchange));
    }

    // Returns -1 when no answer has come, else the function byte of the newest answer.
    int lastFunction() const { return answers.empty() ? -1 : answers.back()[MinilogueXD::functionOffset]; }

    MidiIOManager& midi;
    juce::String name;
    std::vector<Bytes> answers;
    int sent = 0;
    int kind = 0;               // what the next exchange asked is marked with
    std::function<void()> then; // run after each answer
};

// Keeps the SysEx messages that reach the listeners (traffic nobody asked for).
struct Unsolicited final : MidiIOManager::Listener
{
    // Registers in the constructor and leaves in the destructor, so the listener list never keeps
    // it past its scope.
    explicit Unsolicited (MidiIOManager& m) : midi (m) { midi.listeners.add (this); }
    ~Unsolicited() override { midi.listeners.remove (this); }
    // Only the function byte is kept, since that is all the tests compare.
    void sysExReceived (const Bytes& body) override { functions.push_back (body[MinilogueXD::functionOffset]); }
    MidiIOManager& midi;
    std::vector<int> functions;
};

// The program number goes out as two 7-bit bytes, low first: 300 gives 0x2C, then 0x02.
Bytes programRequest (int number)
{
    return MinilogueXD::buildRequest (0, MinilogueXD::programDataDumpRequest,
                                      { (uint8_t) (number & 0x7F), (uint8_t) (number >> 7) });
}

Bytes currentRequest() { return MinilogueXD::buildRequest (0, MinilogueXD::currentProgramDataDumpRequest); }

Bytes programDump (int number) { return MinilogueXD::buildProgramDump (0, number, Sim::makeProgram (number)); }

// Narrows a dump answer to one program number, so a dump of any other program does not close the
// exchange.
SysExGate::Expect programAnswer (int number)
{
    auto expect = SysExGate::dumpAnswer (MinilogueXD::programDataDump);
    expect.program = number;
    return expect;
}

// The tests use midi, synth, clock and deliver from SynthLink; the gate under test is midi->gate.
class SysExGateTest : public ::testing::Test, public SynthLink
{
};
} // namespace

TEST_F (SysExGateTest, OnAFreeGateTheMessageGoesOutInTheSameCall)
{
    Asker a (*midi, "A");
    // On a free gate, open sends at once: the synth has the request and onSent has run before open
    // returns.
    EXPECT_EQ (a.ask (programRequest (7), programAnswer (7)), SysExGate::Opened::sent);
    EXPECT_EQ (synth.count (Sim::programRequest), 1);
    EXPECT_EQ (a.sent, 1);
    EXPECT_TRUE (midi->gate.isOpenFor (&a));

    deliver();
    ASSERT_EQ (a.answers.size(), 1u);
    EXPECT_EQ (a.lastFunction(), Sim::programDump);
    // The matching answer closes the exchange, so the gate is free again.
    EXPECT_FALSE (midi->gate.isOpen());
}

TEST_F (SysExGateTest, AnotherSendersExchangeWaitsAndTheStatusGoesOnlyToItsHolder)
{
    // The late rule holds back the synth's answer to the writer until releaseLate, keeping the
    // writer's exchange open while the loader asks.
    synth.addRule (Sim::currentProgramDump).late = true;
    Asker writer (*midi, "the edit-buffer update");
    Asker loader (*midi, "a Librarian load");
    Unsolicited others (*midi);

    writer.ask (MinilogueXD::buildCurrentProgramDump (0, Sim::makeProgram (3)), SysExGate::statusAnswer());
    EXPECT_EQ (loader.ask (programRequest (0), programAnswer (0)), SysExGate::Opened::queued);
    EXPECT_EQ (synth.count (Sim::programRequest), 0);
    // busyName gives the name of the exchange that is holding the gate.
    EXPECT_EQ (midi->busyName(), "the edit-buffer update");

    synth.releaseLate();
    deliver();
    ASSERT_EQ (writer.answers.size(), 1u);
    EXPECT_EQ (writer.lastFunction(), Sim::dataLoadCompleted);
    // Sent once the writer's answer was delivered, in the same tick; its own answer comes with the next.
    EXPECT_EQ (synth.count (Sim::programRequest), 1);
    EXPECT_TRUE (loader.answers.empty());
    deliver();
    ASSERT_EQ (loader.answers.size(), 1u);
    EXPECT_EQ (loader.lastFunction(), Sim::programDump);
    // Neither the writer's status nor the loader's dump reaches the listeners, because each of
    // them had a holder.
    EXPECT_TRUE (others.functions.empty());
}

TEST_F (SysExGateTest, WaitingExchangesGoInOrderAndOnlyAHoldersNewerReadOfTheSameThingReplacesItsOlder)
{
    // Holding back the answer to first's request keeps the gate busy, so every later ask queues.
    synth.addRule (Sim::programRequest).late = true;
    Asker first (*midi, "first"), second (*midi, "second"), third (*midi, "third");
    first.ask (programRequest (1), programAnswer (1));
    second.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), "current");
    second.ask (programDump (5), SysExGate::statusAnswer()); // a write: waits its turn behind the read
    third.ask (programRequest (3), programAnswer (3));
    // The newer read of the same thing replaces the older one and goes last; the write keeps its turn.
    second.ask (programRequest (4), programAnswer (4), "current");
    second.ask (programRequest (6), programAnswer (6), "something else");
    // Still waiting are the write of program 5 and the reads of programs 3, 4 and 6. The read of
    // the current program was replaced and never goes out.
    EXPECT_EQ (midi->gate.queuedCount(), 4);

    // With the rules cleared, each message is answered at once. Six deliveries are enough for the
    // five messages and their answers.
    synth.clearRules();
    synth.releaseLate();
    for (int i = 0; i < 6; ++i)
        deliver();
    // Entry 0 is first's request for program 1, which was sent before any other ask.
    ASSERT_EQ (synth.receivedSysEx.size(), 5u);
    EXPECT_EQ (synth.receivedSysEx[1], programDump (5));
    EXPECT_EQ (synth.receivedSysEx[2], programRequest (3));
    EXPECT_EQ (synth.receivedSysEx[3], programRequest (4));
    EXPECT_EQ (synth.receivedSysEx[4], programRequest (6));
    // second gets the status for its write and the dumps for programs 4 and 6.
    EXPECT_EQ (second.answers.size(), 3u);
    EXPECT_EQ (third.answers.size(), 1u);
}

// One exchange is left unanswered and given up after givenUpAfterMs; ms is the settling time the
// gate must then report.
struct SettlingCase
{
    const char* name;
    Bytes message;
    SysExGate::Expect expect;
    double givenUpAfterMs; // from the moment the message went out
    double ms;             // how long the next exchange then waits
};

void PrintTo (const SettlingCase& c, std::ostream* os) { *os << c.name; }

class SysExGateSettling : public SysExGateTest, public ::testing::WithParamInterface<SettlingCase>
{
};

// The synthesizer stays silent; its holder gives the exchange up; the next exchange waits exactly the settling time.
TEST_P (SysExGateSettling, CountsOnlyWhatIsStillToComeOfTheExchangeGivenUp)
{
    const auto& c = GetParam();
    // The silent rule is keyed on the message's function byte, so the synth never answers and only
    // the holder's giveUp ends the exchange.
    synth.addRule (c.message[MinilogueXD::functionOffset]).silent = true;
    Asker given (*midi, "given up"), next (*midi, "next");
    ASSERT_EQ (given.ask (c.message, c.expect), SysExGate::Opened::sent);
    // Time passes before the give-up, so part of the wire time may already be spent.
    clock.advance (c.givenUpAfterMs);
    deliver();
    midi->gate.giveUp (&given);
    // Worked numbers from the cases: a program dump write given up at once leaves (1181 + 8) *
    // 0.32 + 120 = 500.48 ms. Given up after 100 ms, it leaves 400.48 ms. After 2000 ms all 380.48
    // ms of wire time are spent and only the 120 ms store is left. A current program fetch given
    // up after 2 ms leaves 5.12 - 2 = 3.12 ms.
    EXPECT_NEAR (midi->gate.settlingLeftMs(), c.ms, 0.01);

    const auto opened = next.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump));
    // With nothing to settle, the gate is free and the next exchange goes out within ask.
    if (c.ms == 0.0)
    {
        EXPECT_EQ (opened, SysExGate::Opened::sent);
        return;
    }
    EXPECT_EQ (opened, SysExGate::Opened::queued);
    // Straddles the end of the settling time by 0.01 ms on each side: just before it the next
    // message is still held, and just after it has been sent.
    clock.advance (c.ms - 0.01);
    deliver();
    EXPECT_EQ (next.sent, 0);
    clock.advance (0.02);
    deliver();
    EXPECT_EQ (next.sent, 1);
}

// Module 4 and slot 0 match the bytes { 4, 0 } carried by the slot requests in the cases, so the
// synth's answer to them is accepted.
SysExGate::Expect slotAnswer (uint8_t function)
{
    auto expect = SysExGate::dumpAnswer (function);
    expect.module = 4;
    expect.slot = 0;
    return expect;
}

// The install of a unit of the largest size: 38 783 bytes, about 12.4 s on the wire.
Bytes largestUnitInstall()
{
    // The payload is UnitUpload::maxInstallPayload bytes, so the message has the largest size the
    // builder takes.
    UnitUpload::Spec spec;
    spec.module = UnitUpload::oscillator;
    spec.name = "Largest";
    spec.params = { { "Shape", 0, 100, "%" } };
    spec.payload = Bytes (UnitUpload::maxInstallPayload, 0x11);
    // value_or turns a build that returns nothing into an empty message.
    return UnitUpload::buildInstallMessage (0, 3, spec).value_or (Bytes {});
}

// Wire time is 0.32 ms a byte (31 250 baud); a stored dump adds 120 ms. Given up at once, everything is still to
// come; given up later, only what of the message and its answer is still on the wire, and the store.
INSTANTIATE_TEST_SUITE_P (
    Exchanges, SysExGateSettling,
    ::testing::Values (
        // 1181 + 8 bytes on the wire, then the store: about half a second.
        SettlingCase { "ProgramDumpWrite", programDump (9), SysExGate::statusAnswer(), 0.0, (1181 + 8) * 0.32 + 120.0 },
        SettlingCase { "ProgramDumpWriteGivenUpMidWire", programDump (9), SysExGate::statusAnswer(), 100.0,
                       (1181 + 8) * 0.32 - 100.0 + 120.0 },
        SettlingCase { "ProgramDumpWriteTimedOutAfterTwoSeconds", programDump (9), SysExGate::statusAnswer(), 2000.0,
                       120.0 },
        SettlingCase { "EditBufferSend", MinilogueXD::buildCurrentProgramDump (0, Sim::makeProgram (1)),
                       SysExGate::statusAnswer(), 0.0, (1179 + 8) * 0.32 + 120.0 },
        // 64 bytes of global data, 74 packed, 6 before them: 82 on the wire, stored too.
        SettlingCase { "GlobalDumpWrite", MinilogueXD::buildGlobalDataDump (0, Bytes (64, 0)),
                       SysExGate::statusAnswer(), 0.0, (82 + 8) * 0.32 + 120.0 },
        SettlingCase { "UnitInstall", MinilogueXD::buildRequest (0, MinilogueXD::userSlotData, { 1, 2 }),
                       SysExGate::statusAnswer(), 0.0, (10 + 8) * 0.32 + 120.0 },
        SettlingCase { "LargestUnitInstall", largestUnitInstall(), SysExGate::statusAnswer(), 0.0,
                       (38783 + 2 + 8) * 0.32 + 120.0 },
        // Its message left long before the install's 20 s timeout: only the store is still to come.
        SettlingCase { "LargestUnitInstallTimedOutAfterTwentySeconds", largestUnitInstall(), SysExGate::statusAnswer(),
                       20000.0, 120.0 },
        // A request is stored nowhere; only its refusal (a status) can come late.
        SettlingCase { "CurrentProgramFetch", currentRequest(),
                       SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), 0.0, (8 + 8) * 0.32 },
        SettlingCase { "CurrentProgramFetchGivenUpWhileItsRefusalCouldStillCome", currentRequest(),
                       SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), 2.0, (8 + 8) * 0.32 - 2.0 },
        SettlingCase { "CurrentProgramFetchTimedOutAfterThreeSeconds", currentRequest(),
                       SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), 3000.0, 0.0 },
        SettlingCase { "UserSlotStatusRequest", MinilogueXD::buildRequest (0, MinilogueXD::userSlotStatusRequest, { 4, 0 }),
                       slotAnswer (MinilogueXD::userSlotStatus), 0.0, (10 + 64) * 0.32 },
        SettlingCase { "UserSlotDataRequest", MinilogueXD::buildRequest (0, MinilogueXD::userSlotDataRequest, { 4, 0 }),
                       slotAnswer (MinilogueXD::userSlotData), 0.0, (10 + 2048) * 0.32 },
        SettlingCase { "UserSlotDataRequestGivenUpWhileItsAnswerCouldStillCome",
                       MinilogueXD::buildRequest (0, MinilogueXD::userSlotDataRequest, { 4, 0 }),
                       slotAnswer (MinilogueXD::userSlotData), 300.0, (10 + 2048) * 0.32 - 300.0 },
        SettlingCase { "AnswerThatNamesItself", programRequest (3),
                       SysExGate::Expect { { MinilogueXD::programDataDump } }, 0.0, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SysExGateTest, TheHolderOpensItsNextExchangeFromTheAnswerAheadOfTheQueue)
{
    Asker bulk (*midi, "bulk"), other (*midi, "other");
    int next = 1;
    // then runs inside each of bulk's answers and asks for programs 1 to 3 in turn. Each new
    // exchange opens before the gate moves on to other's waiting request.
    bulk.then = [&] {
        if (next <= 3)
        {
            bulk.ask (programRequest (next), programAnswer (next));
            ++next;
        }
    };
    bulk.ask (programRequest (0), programAnswer (0));
    other.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump));
    // Four deliveries bring the answers for programs 0 to 3. On the fourth, next is 4, so then
    // asks nothing and other's request goes out.
    for (int i = 0; i < 4; ++i)
        deliver();
    EXPECT_EQ (bulk.answers.size(), 4u);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1); // only after the bulk sender stopped asking
    deliver();
    EXPECT_EQ (other.answers.size(), 1u);
}

TEST_F (SysExGateTest, AnAnswerNamingAnotherProgramOrSlotIsIgnoredAndTheExchangeStaysOpen)
{
    struct Case
    {
        const char* what;
        int requestFunction;
        int answerFunction;
    };
    // Each case builds a fresh Asker against the same synth and manager. The late rule is added
    // again each time because clearRules removes it at the end of the case.
    for (const Case c : { Case { "program dump", Sim::programRequest, Sim::programDump },
                          Case { "user slot status", Sim::userSlotStatusRequest, Sim::userSlotStatus },
                          Case { "user slot data", Sim::userSlotDataRequest, Sim::userSlotData } })
    {
        SCOPED_TRACE (c.what);
        Asker a (*midi, "A");
        SysExGate::Expect expect = SysExGate::dumpAnswer ((uint8_t) c.answerFunction);
        Bytes message;
        if (c.answerFunction == Sim::programDump)
        {
            expect.program = 5;
            message = programRequest (5);
        }
        else
        {
            expect.module = Sim::oscillator;
            expect.slot = 2;
            // The request carries module and slot bytes { 4, 2 }, matching expect.slot = 2.
            message = MinilogueXD::buildRequest (0, (MinilogueXD::Function) c.requestFunction, { 4, 2 });
        }
        synth.addRule (c.requestFunction).late = true;
        a.ask (message, expect);
        // Someone else's answer first: another program, or the slot after.
        if (c.answerFunction == Sim::programDump)
            synth.sendProgramDump (6);
        else
            synth.sendSysEx (SimSysEx::makeBody (0x30, c.answerFunction, { 4, 3, 0 }));
        // Only the stray answer, for another program or for slot 3, has arrived. It is not handed
        // to a, and the exchange stays open for the real answer.
        deliver();
        EXPECT_TRUE (a.answers.empty());
        EXPECT_TRUE (midi->gate.isOpenFor (&a));
        synth.clearRules();
        synth.releaseLate(); // the synthesizer's own answer to the request
        deliver();
        EXPECT_EQ (a.answers.size(), 1u);
        EXPECT_FALSE (midi->gate.isOpen());
    }
}

TEST_F (SysExGateTest, AfterASilentStatusExchangeTheNextWaitsTheSettlingTimeAndTheLateAnswerIsDropped)
{
    synth.addRule (Sim::programDump).delayMs = 200.0; // past the holder's timeout, inside the settling time
    Asker writer (*midi, "writer"), next (*midi, "next");
    Unsolicited others (*midi);
    writer.ask (programDump (9), SysExGate::statusAnswer());
    midi->gate.giveUp (&writer); // its own timeout
    // A status for the write can still come, so the gate settles instead of freeing at once.
    EXPECT_TRUE (midi->gate.isSettling());

    next.ask (MinilogueXD::buildProgramDump (0, 10, Sim::makeProgram (10)), SysExGate::statusAnswer());
    // The second dump waits: only the first has reached the synth.
    EXPECT_EQ (synth.count (Sim::programDump), 1); // waits
    // During settling, busyName reports this fixed text instead of a holder's name.
    EXPECT_EQ (midi->busyName(), "the synth's last answer");

    // After 200 ms the late status for program 9 arrives inside the settling time and is dropped:
    // no holder or listener sees it.
    clock.advance (200.0);
    synth.elapse (200.0); // the late 0x23 of program 9
    deliver();
    EXPECT_TRUE (next.answers.empty());
    EXPECT_TRUE (writer.answers.empty());
    EXPECT_TRUE (others.functions.empty());
    EXPECT_EQ (synth.count (Sim::programDump), 1);

    // Advancing by exactly what settlingLeftMs reports ends the settling time.
    clock.advance (midi->gate.settlingLeftMs());
    deliver(); // the settling time is over: the waiting dump goes out
    EXPECT_EQ (synth.count (Sim::programDump), 2);
    // The rule delays next's own status by 200 ms as well.
    clock.advance (200.0);
    synth.elapse (200.0);
    deliver();
    ASSERT_EQ (next.answers.size(), 1u);
    EXPECT_EQ (next.lastFunction(), Sim::dataLoadCompleted);
}

TEST_F (SysExGateTest, ASilentExchangeWhoseAnswerNamesItselfNeedsNoSettling)
{
    Asker a (*midi, "A"), b (*midi, "B");
    auto expect = programAnswer (3);
    expect.functions = { MinilogueXD::programDataDump }; // no status can answer it
    synth.addRule (Sim::programRequest).silent = true;
    a.ask (programRequest (3), expect);
    midi->gate.giveUp (&a);
    // With functions limited to programDataDump, no status can answer the exchange, and giving it
    // up leaves the gate free with no settling time.
    EXPECT_FALSE (midi->gate.isSettling());
    EXPECT_EQ (b.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump)),
               SysExGate::Opened::sent);
}

TEST_F (SysExGateTest, WhileABulkJobHoldsTheConnectionOnlyItsExchangesGo)
{
    Asker job (*midi, "Library -> Synth"), page (*midi, "the Librarian");
    // claimSysEx reserves the connection for the job, so page queues even though no exchange is
    // open.
    ASSERT_TRUE (midi->claimSysEx (&job, "Library -> Synth"));
    EXPECT_EQ (page.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump)),
               SysExGate::Opened::queued);
    EXPECT_EQ (midi->busyName(), "Library -> Synth");
    // The claiming holder's own exchange is sent at once.
    EXPECT_EQ (job.ask (programDump (0), SysExGate::statusAnswer()), SysExGate::Opened::sent);
    deliver();
    EXPECT_EQ (job.answers.size(), 1u);
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 0); // between the job's exchanges too

    midi->releaseSysEx (&job);
    // releaseSysEx starts page's waiting request within the call, before any delivery.
    EXPECT_EQ (synth.count (Sim::currentProgramRequest), 1);
    deliver();
    EXPECT_EQ (page.answers.size(), 1u);
}

TEST_F (SysExGateTest, ACurrentProgramAnswerIsOfferedToTheOthersAndToItsHolderOnlyOnce)
{
    // A holder that is also a listener, as the writers and the librarian page are.
    struct ListeningHolder final : MidiIOManager::Listener
    {
        explicit ListeningHolder (MidiIOManager& m) : midi (m) { midi.listeners.add (this); }
        // Leaves both the listener list and the gate on destruction, because it is registered with
        // each.
        ~ListeningHolder() override
        {
            midi.listeners.remove (this);
            midi.gate.forget (this);
        }
        void sysExReceived (const Bytes&) override { ++unsolicited; }
        void ask()
        {
            SysExGate::Exchange exchange;
            exchange.holder = this;
            exchange.message = currentRequest();
            exchange.expect = SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump);
            exchange.onAnswer = [this] (const Bytes&) { ++answers; };
            midi.gate.open (std::move (exchange));
        }
        MidiIOManager& midi;
        int answers = 0;
        int unsolicited = 0;
    };
    Unsolicited before (*midi);
    ListeningHolder holder (*midi);
    Unsolicited after (*midi);
    holder.ask();
    deliver();
    // The holder gets the current program dump once, through onAnswer, and not again as a
    // listener. The listeners added before and after it both get the dump.
    EXPECT_EQ (holder.answers, 1);
    EXPECT_EQ (holder.unsolicited, 0);
    EXPECT_EQ (before.functions, std::vector<int> { Sim::currentProgramDump });
    EXPECT_EQ (after.functions, std::vector<int> { Sim::currentProgramDump });

    // A status answer goes to the holder alone.
    Asker writer (*midi, "writer");
    writer.ask (programDump (2), SysExGate::statusAnswer());
    deliver();
    // The status reaches only the writer; before still holds just the one dump from earlier.
    EXPECT_EQ (writer.answers.size(), 1u);
    EXPECT_EQ (before.functions.size(), 1u);
}

TEST_F (SysExGateTest, TrafficNobodyAskedForReachesTheListeners)
{
    Unsolicited others (*midi);
    synth.sendCurrentProgramDump();
    synth.sendGlobalDump();
    synth.sendProgramDump (4);
    deliver();
    // Dumps sent while no exchange is open reach the listeners in the order the synth sent them.
    EXPECT_EQ (others.functions, (std::vector<int> { Sim::currentProgramDump, Sim::globalDump, Sim::programDump }));
}

TEST_F (SysExGateTest, AGateTimeoutClosesTheExchangeAndCallsItsHolder)
{
    synth.addRule (Sim::currentProgramRequest).silent = true;
    int timedOut = 0;
    SysExGate::Exchange exchange;
    // Any pointer serves as a holder; here it is the counter's address.
    exchange.holder = &timedOut;
    exchange.message = currentRequest();
    exchange.expect = SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump);
    exchange.timeoutMs = 3000.0;
    exchange.onTimeout = [&] { ++timedOut; };
    midi->gate.open (std::move (exchange));
    // At 2999 ms there is no timeout yet; the extra 1 ms reaches timeoutMs and onTimeout runs
    // once.
    clock.advance (2999.0);
    deliver();
    EXPECT_EQ (timedOut, 0);
    clock.advance (1.0);
    deliver();
    EXPECT_EQ (timedOut, 1);
    EXPECT_FALSE (midi->gate.isOpen());
    EXPECT_FALSE (midi->gate.isSettling()); // its refusal (0x24) would have come long before
}

TEST_F (SysExGateTest, AWithdrawnExchangeLeavesTheQueueAndItsAnswerReachesNobody)
{
    // The late rule keeps page's first fetch open, so every later ask queues.
    synth.addRule (Sim::currentProgramRequest).late = true;
    constexpr int fetch = 1;
    Asker page (*midi, "the Librarian");
    Asker other (*midi, "other");
    Unsolicited listeners (*midi);

    page.kind = fetch;
    page.ask (currentRequest(), SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump));
    page.kind = 0;
    page.ask (programDump (2), SysExGate::statusAnswer()); // a write: not taken back
    page.kind = fetch;
    page.ask (programRequest (4), programAnswer (4), "program 4");
    other.kind = fetch; // another holder's mark is its own
    other.ask (programRequest (5), programAnswer (5));
    // Three exchanges wait: page's write, page's read of program 4 and other's read of program 5.
    // page's fetch is open, not queued.
    ASSERT_EQ (midi->gate.queuedCount(), 3);

    // withdraw takes page's exchanges marked fetch: the open fetch and the queued read, so 2. The
    // write has kind 0, and other's fetch belongs to another holder.
    EXPECT_EQ (midi->gate.withdraw (&page, fetch), 2);
    EXPECT_EQ (midi->gate.queuedCount(), 2);
    EXPECT_TRUE (midi->gate.isOpenFor (&page)) << "open until its answer, so no later exchange takes that answer";
    EXPECT_EQ (midi->gate.withdraw (&page, fetch), 0) << "nothing is taken back twice";

    synth.releaseLate();
    deliver();
    EXPECT_TRUE (page.answers.empty()) << "the withdrawn answer reaches no handler";
    EXPECT_TRUE (listeners.functions.empty()) << "nor any listener as a dump nobody asked for";
    // The withdrawn read of program 4 is never sent.
    EXPECT_EQ (synth.count (Sim::programRequest), 0);
    ASSERT_EQ (synth.count (Sim::programDump), 1) << "the write went out next";
    // This delivery brings the write's status to page.
    deliver();
    EXPECT_EQ (page.answers.size(), 1u);
    // Then other's read goes out and is answered; it is the only program request the synth
    // receives.
    deliver();
    EXPECT_EQ (other.lastFunction(), Sim::programDump);
    EXPECT_EQ (synth.count (Sim::programRequest), 1);
}

TEST_F (SysExGateTest, AWithdrawnExchangeThatTimesOutCallsNoHandler)
{
    synth.addRule (Sim::currentProgramRequest).silent = true;
    int timedOut = 0;
    SysExGate::Exchange exchange;
    exchange.holder = &timedOut;
    exchange.kind = 1;
    exchange.message = currentRequest();
    exchange.expect = SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump);
    exchange.timeoutMs = 3000.0;
    exchange.onTimeout = [&] { ++timedOut; };
    midi->gate.open (std::move (exchange));
    // Withdrawing the open exchange counts it, though it stays open.
    EXPECT_EQ (midi->gate.withdraw (&timedOut, 1), 1);
    clock.advance (3000.0);
    deliver();
    // At the timeout onTimeout is not called, yet the gate still closes.
    EXPECT_EQ (timedOut, 0);
    EXPECT_FALSE (midi->gate.isOpen());
}
