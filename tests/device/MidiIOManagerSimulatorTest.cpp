// The MIDI endpoint end to end against the simulated synthesizer: its USB ports as the direct link, and the host's
// MIDI path of the block processing.

#include "device/MidiIOManager.h"
#include "device/MidiLog.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "support/ManualClock.h"
#include "support/SimulatedHostLink.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using Bytes = std::vector<uint8_t>;
using Delivery = SimulatedMidiPorts::Delivery;
using Dir = SimulatedMidiPorts::Direction;

// The direct link is rescanned once every 120 timer ticks; the unplug test shows a port change
// staying unnoticed for 119 ticks.
constexpr int ticksPerRescan = 120;
// The request body without F0 and F7, since sendSysEx adds the framing.
const Bytes currentProgramRequest { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 };

// Expected status and log texts, compared exactly with what the manager produces, spacing
// included.
const juce::String connected { "Direct hardware link: connected - in \"minilogue xd KBD/KNOB\", "
                               "out \"minilogue xd SOUND\"" };
const juce::String notFound { "Direct hardware link: not found - using the host's own MIDI routing instead" };
const juce::String outputOnly { "Direct hardware link: OUTPUT ONLY - out \"minilogue xd SOUND\" - incoming uses the "
                                "host's own MIDI routing" };
const juce::String visibleListing { "DIRECT LINK: minilogue ports now visible:\n"
                                    "  IN  \"minilogue xd KBD/KNOB\"\n"
                                    "  IN  \"minilogue xd MIDI OUT\"\n"
                                    "  OUT \"minilogue xd SOUND\"\n"
                                    "  OUT \"minilogue xd MIDI IN\"" };
const juce::String openedInput { "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"" };
const juce::String openedOutput { "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" };

// Keeps SysEx bodies apart from the other events. It writes the other events down as short strings
// in arrival order, so one vector comparison checks both values and order.
class SysExRecorder final : public MidiIOManager::Listener
{
public:
    void sysExReceived (const std::vector<uint8_t>& body) override { bodies.push_back (body); }
    void controlChangeReceived (int cc, int value) override
    {
        events.push_back ("cc " + juce::String (cc) + "=" + juce::String (value));
    }
    void programChangeReceived (int bank, int program) override
    {
        events.push_back ("program " + juce::String (bank) + "/" + juce::String (program));
    }
    void noteOnReceived (int note, int velocity) override
    {
        events.push_back ("on " + juce::String (note) + " " + juce::String (velocity));
    }
    void noteOffReceived (int note) override { events.push_back ("off " + juce::String (note)); }
    void midiClockTick() override { events.push_back ("clock"); }

    std::vector<Bytes> bodies;
    std::vector<juce::String> events;
};

// The texts of one manager's log lines, continuation lines joined to their line with "\n".
std::vector<juce::String> logTexts (const MidiIOManager& midi)
{
    // A log line starts with "[h:mm:ss] [tag] ". A non-empty line without that prefix continues
    // the previous entry and is joined with "\n", which rebuilds multi-line entries such as the
    // port listing; lines before the first prefixed one are skipped. Only entries of this
    // manager's session that start with "DIRECT LINK" are kept.
    static const std::regex prefix (R"(^\[\d{1,2}:\d\d:\d\d\] \[([0-9a-f]{3})\] (.*)$)");
    std::vector<std::pair<std::string, juce::String>> entries;

    juce::StringArray lines;
    lines.addLines (midi.getLogFile().loadFileAsString());
    for (const auto& line : lines)
    {
        std::smatch match;
        const auto text = line.toStdString();
        if (std::regex_match (text, match, prefix))
            entries.emplace_back (match[1].str(), juce::String (match[2].str()));
        else if (! entries.empty() && line.isNotEmpty())
            entries.back().second << "\n" << line;
    }

    std::vector<juce::String> own;
    for (const auto& [tag, text] : entries)
        if (tag == midi.sessionId.toStdString() && text.startsWith ("DIRECT LINK"))
            own.push_back (text);
    return own;
}

class EndpointWithSimulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a deleted log file. The edit buffer is stored program 77 with byte
        // 200 set to 0xFF, and the dump tests compare what listeners receive against this buffer.
        MidiLog::defaultFile().deleteFile();
        sim.editBuffer = SimulatedMinilogueXD::makeProgram (77);
        sim.editBuffer[200] = 0xFF;
    }

    // prepare runs before the manager is built because construction already scans and opens the
    // ports; unplugging or refusing an open afterwards would miss that first scan. The recorder is
    // added once the manager exists.
    void makeManager (Delivery delivery = Delivery::inlineCall,
                      const std::function<void (SimulatedMidiPorts&)>& prepare = {})
    {
        auto backend = std::make_unique<SimulatedMidiPorts> (sim, delivery);
        ports = backend.get();
        if (prepare)
            prepare (*ports);
        midi = std::make_unique<MidiIOManager> (std::move (backend), clock);
        midi->listeners.add (&recorder);
    }

    // The one current program dump the listener got, unpacked by the product's own codec.
    Bytes onlyProgramReceived()
    {
        // Exactly one dump is expected. With none, an empty vector is returned, so the caller's
        // comparison fails instead of reading a missing element.
        EXPECT_EQ (recorder.bodies.size(), 1u);
        if (recorder.bodies.empty())
            return {};
        // The body must parse as a valid current program data dump. Its payload is 7-bit packed,
        // so it is unpacked before being compared with the raw edit buffer.
        const auto parsed = MinilogueXD::parse (recorder.bodies.front());
        EXPECT_TRUE (parsed.valid);
        EXPECT_EQ (parsed.function, MinilogueXD::currentProgramDataDump);
        return SysExCodec::unpackFrom7Bit (parsed.payload);
    }

    ManualClock clock;
    SimulatedMinilogueXD sim;
    SysExRecorder recorder;
    SimulatedMidiPorts* ports = nullptr;  // owned by the manager
    std::unique_ptr<MidiIOManager> midi;
    // Declared after midi, so it is destroyed first; it is constructed with the manager.
    std::unique_ptr<SimulatedHostLink> host;  // destroyed before the manager
};

// ---- a request answered, through the ports in each delivery mode and through the host path ---------------------

class RequestThroughPorts : public EndpointWithSimulator,
                            public ::testing::WithParamInterface<Delivery>
{
};

TEST_P (RequestThroughPorts, CurrentProgramRequestReachesListenersAsTheSynthsEditBuffer)
{
    // In every delivery mode the request leaves on the direct output at once, and nothing is
    // queued for the host. Only the answer's arrival differs: during the send, on pump, or on the
    // ports' own thread, which the test waits for.
    makeManager (GetParam());
    midi->sendSysEx (currentProgramRequest);
    EXPECT_EQ (sim.count (SimulatedMinilogueXD::currentProgramRequest), 1);
    EXPECT_EQ (midi->hostBoundCount(), 0);

    if (GetParam() == Delivery::onPump)
        EXPECT_EQ (ports->pump(), 1);
    if (GetParam() == Delivery::ownThread)
        ASSERT_TRUE (ports->waitUntilDelivered());

    EXPECT_TRUE (recorder.bodies.empty());  // listeners hear only at the tick
    midi->timerCallback();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);
}

// One test name per delivery mode; "Unknown" is returned only for a value outside the switch.
INSTANTIATE_TEST_SUITE_P (EveryDelivery, RequestThroughPorts,
                          ::testing::Values (Delivery::inlineCall, Delivery::onPump, Delivery::ownThread),
                          [] (const ::testing::TestParamInfo<Delivery>& info) {
                              switch (info.param)
                              {
                                  case Delivery::inlineCall: return std::string ("Inline");
                                  case Delivery::onPump: return std::string ("OnPump");
                                  case Delivery::ownThread: return std::string ("OnItsOwnThread");
                              }
                              return std::string ("Unknown");
                          });

TEST_F (EndpointWithSimulator, CurrentProgramRequestThroughTheHostPathReachesListenersAsTheSynthsEditBuffer)
{
    // With the ports unplugged before construction there is no direct link, so the request waits
    // in the host queue.
    makeManager (Delivery::inlineCall, [] (SimulatedMidiPorts& p) { p.unplug(); });
    host = std::make_unique<SimulatedHostLink> (sim, *midi);
    ASSERT_EQ (midi->linkStatus, notFound);

    midi->sendSysEx (currentProgramRequest);
    EXPECT_EQ (midi->hostBoundCount(), 1);
    EXPECT_EQ (sim.count (SimulatedMinilogueXD::currentProgramRequest), 0);

    // The first block carries the request to the synth, but the answer can only enter with a later
    // block, so the tick after this block has nothing to hand on.
    EXPECT_EQ (host->runBlock(), 1);  // the request reaches the synth; its answer waits for the next block
    EXPECT_EQ (sim.count (SimulatedMinilogueXD::currentProgramRequest), 1);
    midi->timerCallback();
    EXPECT_TRUE (recorder.bodies.empty());

    host->runBlock();
    midi->timerCallback();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);
}

// What the synth sends by itself arrives decoded and in order. Knob value 805 arrives whole as "cc
// 43=805", program 247 arrives as bank 2, program 47, and the program dump goes to the SysEx list,
// matching stored program 247.
TEST_F (EndpointWithSimulator, WhatTheSynthSendsUnaskedReachesListenersDecoded)
{
    makeManager();
    sim.turnKnob (43, 805);
    sim.selectProgram (247);
    sim.playNote (60, 100);
    sim.releaseNote (60, true);
    sim.sendClockTicks (1);
    sim.sendCurrentProgramDump();
    midi->timerCallback();

    EXPECT_EQ (recorder.events,
               (std::vector<juce::String> { "cc 43=805", "program 2/47", "on 60 100", "off 60", "clock" }));
    EXPECT_EQ (onlyProgramReceived(), sim.programs[247]);
}

// ---- the direct link's port events ------------------------------------------------------------------------------

TEST_F (EndpointWithSimulator, OpensKbdKnobInAndSoundOutWithTheirLogLinesAndStatus)
{
    // Construction alone connects. KBD/KNOB is taken as input and SOUND as output from the four
    // visible ports, with three log lines: the listing, then the input, then the output.
    makeManager();

    EXPECT_EQ (midi->linkStatus, connected);
    EXPECT_EQ (midi->directInputName, "minilogue xd KBD/KNOB");
    EXPECT_EQ (midi->directOutputName, "minilogue xd SOUND");
    EXPECT_TRUE (midi->hasDirectInput());
    EXPECT_TRUE (midi->hasDirectOutput());
    EXPECT_EQ (logTexts (*midi), (std::vector<juce::String> { visibleListing, openedInput, openedOutput }));

    // A rescan that finds the same ports writes no line and keeps the status.
    midi->tryConnectDirectHardwareLink();  // nothing changed: no line, same status
    EXPECT_EQ (logTexts (*midi).size(), 3u);
    EXPECT_EQ (midi->linkStatus, connected);
}

TEST_F (EndpointWithSimulator, UnplugFallsBackToTheHostAtTheTicksRescanAndReplugReconnects)
{
    makeManager();
    host = std::make_unique<SimulatedHostLink> (sim, *midi);

    ports->unplug();
    // 119 ticks pass without noticing the unplug. The 120th rescans, closes both ports and falls
    // back to the host path, logging an empty listing and then the forced reconnect.
    for (int tick = 1; tick < ticksPerRescan; ++tick)
        midi->timerCallback();
    EXPECT_EQ (midi->linkStatus, connected);  // not noticed before the 120th tick

    midi->timerCallback();
    EXPECT_EQ (midi->linkStatus, notFound);
    EXPECT_FALSE (midi->hasDirectInput());
    EXPECT_FALSE (midi->hasDirectOutput());
    EXPECT_EQ (ports->liveInputs(), 0);
    const auto afterUnplug = logTexts (*midi);
    ASSERT_EQ (afterUnplug.size(), 5u);
    EXPECT_EQ (afterUnplug[3], "DIRECT LINK: minilogue ports now visible:\n  (none)");
    EXPECT_EQ (afterUnplug[4], "DIRECT LINK: port list changed - forcing a full reconnect");

    // Meanwhile the host's MIDI carries the exchange.
    midi->sendSysEx (currentProgramRequest);
    EXPECT_EQ (midi->hostBoundCount(), 1);
    host->settle();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);

    // After the replug, an explicit scan reconnects and appends the same three lines as at
    // construction after the five earlier ones. The next request then goes out directly again.
    ports->replug();
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (midi->linkStatus, connected);
    const auto afterReplug = logTexts (*midi);
    EXPECT_EQ (std::vector<juce::String> (afterReplug.begin() + 5, afterReplug.end()),
               (std::vector<juce::String> { visibleListing, openedInput, openedOutput }));

    // Cleared because onlyProgramReceived expects exactly one dump.
    recorder.bodies.clear();
    midi->sendSysEx (currentProgramRequest);
    EXPECT_EQ (midi->hostBoundCount(), 0);
    midi->timerCallback();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);
}

TEST_F (EndpointWithSimulator, AnInputWithANewIdentifierIsReopenedInTheSameScan)
{
    makeManager();
    const auto oldId = midi->directInputId;

    // Same port name, new identifier: the scan closes the old input and opens the new one in one
    // pass, logging "lost" then "opened". Only one input stays live, and answers keep arriving
    // through it.
    ports->renewIdentifier (Dir::input, SimulatedMidiPorts::kbdKnob);
    midi->tryConnectDirectHardwareLink();

    EXPECT_NE (midi->directInputId, oldId);
    EXPECT_EQ (midi->directInputId, ports->identifierOf (Dir::input, SimulatedMidiPorts::kbdKnob));
    EXPECT_EQ (midi->linkStatus, connected);
    EXPECT_EQ (ports->liveInputs(), 1);
    const auto lines = logTexts (*midi);
    EXPECT_EQ (std::vector<juce::String> (lines.begin() + 3, lines.end()),
               (std::vector<juce::String> { "DIRECT LINK: lost INPUT  \"minilogue xd KBD/KNOB\"", openedInput }));

    midi->sendSysEx (currentProgramRequest);
    midi->timerCallback();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);
}

TEST_F (EndpointWithSimulator, ARefusedInputLeavesTheLinkOutputOnlyWithAnswersComingThroughTheHost)
{
    // The refused input open leaves only the output, with status OUTPUT ONLY. The refusal itself
    // writes no log line, so only the listing and the opened output appear.
    makeManager (Delivery::inlineCall,
                 [] (SimulatedMidiPorts& p) { p.refuseOpen (Dir::input, SimulatedMidiPorts::kbdKnob); });
    host = std::make_unique<SimulatedHostLink> (sim, *midi);

    EXPECT_EQ (midi->linkStatus, outputOnly);
    EXPECT_FALSE (midi->hasDirectInput());
    EXPECT_EQ (ports->opensRefused, 1);
    EXPECT_EQ (logTexts (*midi), (std::vector<juce::String> { visibleListing, openedOutput }));  // refusal unlogged

    // Requests still leave through the port at once, while answers can only come in through the
    // host's block.
    midi->sendSysEx (currentProgramRequest);  // out through the port at once
    EXPECT_EQ (sim.count (SimulatedMinilogueXD::currentProgramRequest), 1);
    EXPECT_EQ (midi->hostBoundCount(), 0);
    host->runBlock();  // the answer in through the host
    midi->timerCallback();
    EXPECT_EQ (onlyProgramReceived(), sim.editBuffer);

    // Lifting the refusal lets the next scan open the input, and the link becomes fully connected.
    ports->refuseOpen (Dir::input, SimulatedMidiPorts::kbdKnob, false);
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (midi->linkStatus, connected);
    EXPECT_EQ (logTexts (*midi).back(), openedInput);
}
} // namespace
