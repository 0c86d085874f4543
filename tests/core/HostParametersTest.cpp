/*
 * Tests HostParameters, which publishes 68 integer parameters on a juce::AudioProcessor and keeps
 * them in step with the host, the panel editor, the synthesizer's MIDI and the software LFO
 * engine. The fixture builds a simulated synthesizer behind simulated ports, a MidiIOManager, a
 * SoftwareLfoEngine and the HostParameters under test, all on a manual clock, so time moves only
 * when a test moves it. Host moves made with setValueNotifyingHost take effect only when
 * timerCallback runs, which tests call directly or through runFor. Each test then checks what
 * reached the synthesizer, what the host was told, the engine's baselines and settings, and the
 * log, with each timing window probed at both edges.
 */
#include "core/HostParameters.h"

#include "core/SoftwareLfoEngine.h"
#include "device/EffectTypes.h"
#include "device/MidiIOManager.h"
#include "device/ParamLayout.h"
#include "device/PatchData.h"
#include "support/CaseNameFromWhat.h"
#include "support/ManualClock.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// Step length for runFor. runFor (400) runs 25 ticks (t = 0, 16, … 384) and so moves the clock by
// exactly 400 ms, while runFor (200) runs 13 ticks and moves it by 208 ms.
constexpr double tickMs = 16.0;

// The smallest juce::AudioProcessor that can own parameters; it stands in for the plug-in's processor.
class ParameterOwner final : public juce::AudioProcessor
{
public:
    // Every override gives an empty or constant answer; the tests use this class only for its
    // parameter list and its listener mechanism.
    const juce::String getName() const override { return "owner"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// What the host was told: value changes and gestures, per parameter index.
class HostRecorder final : public juce::AudioProcessorListener
{
public:
    // One listener callback as recorded; gesture begin and end events carry 0 as their normalised
    // value.
    struct Event
    {
        enum Type
        {
            value,
            begin,
            end
        } type;
        int index;
        float normalised;
    };

    // Value changes are kept with the normalised 0..1 value the host receives, not the parameter's
    // integer.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        events.push_back ({ Event::value, index, v });
    }
    // Processor-wide change notices are ignored; only per-parameter callbacks are counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, index, 0.0f });
    }

    // Linear scan over every recorded event; tests use it to prove, for example, that a run of
    // editor changes opened exactly one gesture.
    int count (Event::Type type, int index) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.type == type && e.index == index) ? 1 : 0;
        return n;
    }

    // Kept in arrival order; a test may clear it to ignore what happened before a given step.
    std::vector<Event> events;
};

// One control change as the synthesizer saw it.
struct Cc
{
    // Controller number and its 0..127 value, compared as a pair.
    int number;
    int value;
    // Needed so EXPECT_EQ can compare whole vectors of sent controllers.
    bool operator== (const Cc& other) const { return number == other.number && value == other.value; }
};

// Lets GoogleTest print a mismatching controller readably instead of as raw bytes.
std::ostream& operator<< (std::ostream& os, const Cc& cc)
{
    return os << "CC " << cc.number << " = " << cc.value;
}

// Finds a parameter's position by id in HostParametersSpecs, searching the first parameterCount
// entries.
int indexOf (const char* id)
{
    for (int i = 0; i < HostParameters::parameterCount; ++i)
        if (juce::String (HostParametersSpecs[i].id) == id)
            return i;
    // An unknown id is a non-fatal failure and yields 0, so the test carries on against the first
    // parameter rather than indexing out of range.
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

class HostParametersTest : public ::testing::Test
{
protected:
    // The order matters: the ports are created first and a raw pointer kept before ownership moves
    // into the MidiIOManager, so ports stays usable for the fixture's lifetime; the engine needs
    // the manager and the four transport atomics, and HostParameters is built last from the owner,
    // the manager, the engine and the clock.
    HostParametersTest()
    {
        auto backend = std::make_unique<SimulatedMidiPorts> (synth);
        ports = backend.get();
        midi = std::make_unique<MidiIOManager> (std::move (backend), clock);
        engine = std::make_unique<SoftwareLfoEngine> (hostBpm, hostPlaying, hostPpq, hostPpqTimeMs, *midi, clock);
        host = std::make_unique<HostParameters> (owner, *midi, *engine, clock);
        // The recorder is attached only after HostParameters exists, so any host notices given
        // during construction are not recorded.
        owner.addListener (&recorder);
        // Start of the suppression window that follows construction; settle and the timing tests
        // measure from here.
        constructedAt = clock.hiResMs();
    }

    // Listener removed first so nothing reaches the recorder during teardown; HostParameters is
    // reset before the engine and the manager it was given references to. Tests that must observe
    // destruction reset host themselves while the recorder still listens.
    ~HostParametersTest() override
    {
        owner.removeListener (&recorder);
        host.reset();
        engine.reset();
        midi.reset();
    }

    // Slots are indexed in parameter order, so the id's position in the spec table selects its
    // slot.
    HostParameters::Slot& slot (const char* id) { return *host->slots[(size_t) indexOf (id)]; }
    juce::AudioParameterInt& param (const char* id) { return *slot (id).param; }

    // The host sets a parameter, as an automation lane would, from outside the message thread's view.
    void hostSets (const char* id, int value)
    {
        // convertTo0to1 maps the integer into the parameter's 0..1 range, e.g. cutoff 700 becomes
        // 700 / 1023; the notification also reaches the recorder as a value event.
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 ((float) value));
    }

    // Runs the 16 ms step until the clock has advanced by ms.
    void runFor (double ms)
    {
        // Advances before each callback, so the first tick already sees the clock 16 ms later.
        for (double t = 0.0; t < ms; t += tickMs)
        {
            clock.advance (tickMs);
            host->timerCallback();
        }
    }

    // One callback with the clock left where it is, so no timing window moves.
    void tick() { host->timerCallback(); }

    // Moves past the suppression window that follows construction.
    void settle()
    {
        // Sets the clock absolutely to 2000 ms after construction, beyond the 1500 ms window, and
        // ticks once so anything pending is taken up before the test begins.
        clock.set (constructedAt + 2000.0);
        tick();
    }

    // Controller messages only, in the order the synthesizer received them; pitch bends are left
    // out.
    std::vector<Cc> ccsSent() const
    {
        std::vector<Cc> out;
        for (const auto& m : synth.receivedOther)
            if (m.isController())
                out.push_back ({ m.getControllerNumber(), m.getControllerValue() });
        return out;
    }

    // Pitch-wheel messages only, so joystick X tests ignore any controllers sent alongside.
    std::vector<juce::MidiMessage> pitchBendsSent() const
    {
        std::vector<juce::MidiMessage> out;
        for (const auto& m : synth.receivedOther)
            if (m.isPitchWheel())
                out.push_back (m);
        return out;
    }

    // Later assertions then see only what was sent after this point.
    void forgetSent() { synth.receivedOther.clear(); }

    // The manager's log file, where HostParameters writes its HOSTPARAM lines.
    juce::String logText() const { return midi->getLogFile().loadFileAsString(); }

    // Declared first, so it is built before and destroyed after everything that reads it.
    ManualClock clock;
    SimulatedMinilogueXD synth;
    SimulatedMidiPorts* ports = nullptr;
    // Host transport state handed to the engine by reference: 120 bpm, stopped, position zero.
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<double> hostPpqTimeMs { 0.0 };
    // Declared before the recorder and the three owned objects, so it outlives all of them.
    ParameterOwner owner;
    HostRecorder recorder;
    std::unique_ptr<MidiIOManager> midi;
    std::unique_ptr<SoftwareLfoEngine> engine;
    std::unique_ptr<HostParameters> host;
    // Clock reading at the end of construction; 0 until the constructor sets it.
    double constructedAt = 0.0;
};

//==============================================================================
// The host's view: 68 integer parameters, ids stable, names and ranges as shown to users.
struct ExpectedParameter
{
    // Parameter id as the host stores it; the table below checks these stay unchanged.
    const char* id;
    const char* name;
    int min;
    int max;
    int defaultValue;
};

// clang-format off
const ExpectedParameter expectedParameters[] = {
    { "vco1Pitch", "VCO 1 Pitch", 0, 1023, 512 },          { "vco1Shape", "VCO 1 Shape", 0, 1023, 0 },
    { "vco2Pitch", "VCO 2 Pitch", 0, 1023, 512 },          { "vco2Shape", "VCO 2 Shape", 0, 1023, 0 },
    { "crossMod", "Cross Mod Depth", 0, 1023, 0 },         { "multiShape", "Multi Shape", 0, 1023, 0 },
    { "multiShift", "Multi Shift Shape", 0, 1023, 0 },     { "vco1Level", "VCO 1 Level", 0, 1023, 1023 },
    { "vco2Level", "VCO 2 Level", 0, 1023, 0 },            { "multiLevel", "Multi Level", 0, 1023, 0 },
    { "cutoff", "Cutoff", 0, 1023, 1023 },                 { "resonance", "Resonance", 0, 1023, 0 },
    { "ampEgA", "Amp EG Attack", 0, 1023, 0 },             { "ampEgD", "Amp EG Decay", 0, 1023, 512 },
    { "ampEgS", "Amp EG Sustain", 0, 1023, 1023 },         { "ampEgR", "Amp EG Release", 0, 1023, 0 },
    { "egA", "EG Attack", 0, 1023, 0 },                    { "egD", "EG Decay", 0, 1023, 512 },
    { "egInt", "EG Int", 0, 1023, 512 },                   { "lfoRate", "LFO Rate", 0, 1023, 512 },
    { "lfoInt", "LFO Int", 0, 1023, 512 },                 { "voiceDepth", "Voice Mode Depth", 0, 1023, 0 },
    { "portamento", "Portamento", 0, 127, 0 },             { "modTime", "Mod Time", 0, 1023, 512 },
    { "modDepth", "Mod Depth", 0, 1023, 512 },             { "delayTime", "Delay Time", 0, 1023, 512 },
    { "delayDepth", "Delay Depth", 0, 1023, 512 },         { "delayMix", "Delay Mix", 0, 127, 64 },
    { "reverbTime", "Reverb Time", 0, 1023, 594 },         { "reverbDepth", "Reverb Depth", 0, 1023, 382 },
    { "reverbMix", "Reverb Mix", 0, 127, 64 },             { "joyX", "Joystick X (Bend)", -500, 500, 0 },
    { "joyY", "Joystick Y (Mod)", -127, 127, 0 },          { "modFxOn", "Mod FX On", 0, 1, 0 },
    { "modFxType", "Mod FX Type", 0, 4, 0 },               { "delayOn", "Delay On", 0, 1, 0 },
    { "delayType", "Delay Type", 0, 19, 0 },               { "reverbOn", "Reverb On", 0, 1, 0 },
    { "reverbType", "Reverb Type", 0, 17, 0 },             { "progLevel", "Prog Level", 0, 120, 89 },
    { "bendPlus", "Bend Range +", 0, 12, 2 },              { "bendMinus", "Bend Range -", 0, 12, 2 },
    { "multiOct", "Multi Octave", 0, 3, 1 },               { "lfoKeySync", "LFO Key Sync", 0, 1, 0 },
    { "lfoVoiceSy", "LFO Voice Sync", 0, 1, 0 },           { "arpLatch", "ARP Latch", 0, 1, 0 },
    { "portaMode", "Portamento Mode", 0, 1, 1 },           { "portaBpm", "Portamento BPM Sync", 0, 1, 0 },
    { "egLegato", "EG Legato", 0, 1, 1 },                  { "lfoTgtOsc", "LFO Target Osc", 0, 3, 0 },
    { "lfo2Rate", "LFO 2 Rate", 0, 127, 64 },              { "lfo2Int", "LFO 2 Int", -127, 127, 0 },
    { "lfo2Wave", "LFO 2 Wave", 0, 4, 0 },                 { "lfo2Mode", "LFO 2 Rate Mode", 0, 2, 0 },
    { "lfo2Phase", "LFO 2 Phase", 0, 360, 0 },             { "lfo2Slew", "LFO 2 Slew", 0, 127, 0 },
    { "lfo2Key", "LFO 2 Key Sync", 0, 1, 0 },              { "lfo3Rate", "LFO 3 Rate", 0, 127, 64 },
    { "lfo3Int", "LFO 3 Int", -127, 127, 0 },              { "lfo3Wave", "LFO 3 Wave", 0, 4, 0 },
    { "lfo3Mode", "LFO 3 Rate Mode", 0, 2, 0 },            { "lfo3Phase", "LFO 3 Phase", 0, 360, 0 },
    { "lfo3Slew", "LFO 3 Slew", 0, 127, 0 },               { "lfo3Key", "LFO 3 Key Sync", 0, 1, 0 },
    { "logicInt", "LOGIC Int", -127, 127, 0 },             { "logicFn", "LOGIC Function", 0, 2, 0 },
    { "xfadeInt", "XFADER Int", -127, 127, 0 },            { "xfadeMix", "XFADER Mix", 0, 127, 64 },
};
// clang-format on

TEST_F (HostParametersTest, HostSeesSixtyEightIntegerParametersWithStableIdsNamesAndRanges)
{
    // Both the processor and the expected table must hold 68 entries before the per-index checks
    // run, so a count mismatch stops the test instead of reading past either list.
    const auto& params = owner.getParameters();
    ASSERT_EQ (params.size(), 68);
    ASSERT_EQ ((int) std::size (expectedParameters), 68);

    for (int i = 0; i < 68; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        // A failed cast means the parameter is not an integer parameter, and ASSERT_NE stops this
        // iteration before it is dereferenced.
        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->paramID, juce::String (e.id));
        // 100 is the maximum length asked for, long enough for every name in the table.
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getRange().getStart(), e.min);
        EXPECT_EQ (p->getRange().getEnd(), e.max);
        EXPECT_EQ (p->get(), e.defaultValue);
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 1);
        // Each slot must point at the very parameter the host sees, and its lastValue must start
        // at the default so the first tick finds no change.
        EXPECT_EQ (host->slots[(size_t) i]->param, p);
        EXPECT_EQ (host->slots[(size_t) i]->lastValue, e.defaultValue);
    }

    // The two joystick shortcuts must be the slots of joyX and joyY, not copies.
    EXPECT_EQ (host->joyXSlot, host->slots[(size_t) indexOf ("joyX")].get());
    EXPECT_EQ (host->joyYSlot, host->slots[(size_t) indexOf ("joyY")].get());
}

TEST_F (HostParametersTest, ConstructionSendsNothingAndInstallsTheNrpnReport)
{
    // Building HostParameters sends nothing to the synthesizer.
    EXPECT_TRUE (synth.receivedOther.empty());
    // The manager's NRPN hook is installed, so NRPNs sent through the manager by any sender are
    // reported back to the parameters.
    EXPECT_TRUE (static_cast<bool> (midi->onNrpnSent));
}

TEST_F (HostParametersTest, DestructionClearsTheNrpnReport)
{
    // After destruction the hook is empty, so the manager no longer calls into the destroyed
    // object.
    host.reset();
    EXPECT_FALSE (static_cast<bool> (midi->onNrpnSent));
}

TEST_F (HostParametersTest, DestructionEndsGesturesThatAreStillOpen)
{
    settle();
    // CC 43 is cutoff; the editor change opens a gesture that only destruction can end here, since
    // no tick follows.
    host->valueChangedInEditor (43, 100);
    host.reset();

    EXPECT_EQ (recorder.count (HostRecorder::Event::end, indexOf ("cutoff")), 1);
}

//==============================================================================
TEST_F (HostParametersTest, HostMoveOfCutoffSendsTenBitCcRecentresBaselineAndTellsThePanel)
{
    // Cutoff 700 is split for 10-bit CC: fine bits 700 & 7 = 4 go first on CC 63, then the coarse
    // 700 >> 3 = 87 on CC 43. Baselines are indexed by LFO target id minus 36, cutoff's target
    // being 50, and the panel hook receives the full 10-bit value, not the coarse byte.
    std::vector<std::pair<int, int>> panel;
    host->onCcFromHost = [&] (int cc, int value) { panel.emplace_back (cc, value); };
    settle();

    hostSets ("cutoff", 700);
    tick();

    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 63, 4 }, { 43, 87 } }));
    EXPECT_EQ (synth.readWide (synth.editBuffer, 60), 700);
    EXPECT_DOUBLE_EQ (engine->baselines[50 - 36], 700.0);
    EXPECT_EQ (panel, (std::vector<std::pair<int, int>> { { 43, 700 } }));
    EXPECT_TRUE (logText().contains ("HOSTPARAM HOST-MOVED \"Cutoff\" value=700 (re-centres its LFO baseline)"));
    EXPECT_DOUBLE_EQ (slot ("cutoff").lastHostMoveMs, clock.hiResMs());
}

TEST_F (HostParametersTest, TenBitHostMoveSendsOnlyTheCoarseCcWhenFineBitsAreOff)
{
    // With 10-bit CC turned off the fine CC 63 is dropped and only the coarse byte 87 goes out.
    midi->use10BitCc = false;
    settle();

    hostSets ("cutoff", 700);
    tick();

    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 43, 87 } }));
}

TEST_F (HostParametersTest, HostMoveWithoutLfoTargetLogsNoBaselineRemark)
{
    settle();
    // Mod FX On has no LFO target, so its log line ends right after the value, with no baseline
    // remark before the CRLF.
    hostSets ("modFxOn", 1);
    tick();

    EXPECT_TRUE (logText().contains ("HOSTPARAM HOST-MOVED \"Mod FX On\" value=1\r\n"));
}

TEST_F (HostParametersTest, HostChangesInTheFirstSecondAndAHalfAreOnlyRemembered)
{
    int calls = 0;
    host->onCcFromHost = [&] (int, int) { ++calls; };
    // 1000 ms after construction is inside the 1500 ms window.
    clock.set (constructedAt + 1000.0);

    hostSets ("cutoff", 700);
    tick();

    EXPECT_TRUE (ccsSent().empty());
    EXPECT_EQ (calls, 0);
    // The value is still recorded as lastValue, which is what stops it being taken for a new move
    // later.
    EXPECT_EQ (slot ("cutoff").lastValue, 700);

    // Once the window has passed, the remembered value is not taken for a new move.
    clock.set (constructedAt + 1600.0);
    // At 1600 ms the parameter equals lastValue, so the tick finds no change to send.
    tick();
    EXPECT_TRUE (ccsSent().empty());
}

TEST_F (HostParametersTest, SuppressionEndsExactlyFifteenHundredMillisecondsAfterConstruction)
{
    // 1499 ms is the last moment inside the window; the value 100 is only remembered.
    clock.set (constructedAt + 1499.0);
    hostSets ("resonance", 100);
    tick();
    EXPECT_TRUE (ccsSent().empty());

    clock.set (constructedAt + 1500.0);
    hostSets ("resonance", 200);
    tick();
    // At exactly 1500 ms the move goes out: 200 & 7 = 0 on CC 63, 200 >> 3 = 25 on CC 44.
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 63, 0 }, { 44, 25 } }));
}

TEST_F (HostParametersTest, HostChangesWithinFifteenHundredMillisecondsOfASeedingAreOnlyRemembered)
{
    settle();
    // A seeding restarts the 1500 ms window from the seeding's time, so 1000 ms later a host move
    // is still only remembered.
    host->seedFromPatch (PatchData::makeInit());
    clock.advance (1000.0);

    hostSets ("cutoff", 700);
    tick();

    EXPECT_TRUE (ccsSent().empty());
    EXPECT_EQ (slot ("cutoff").lastValue, 700);
}

//==============================================================================
TEST_F (HostParametersTest, EditorChangeOpensAGestureThatEndsOnTheFirstTickPastThreeHundredMilliseconds)
{
    settle();
    const int index = indexOf ("cutoff");

    // The editor writes the parameter and lastValue together, so the next tick does not take its
    // own value for a host move.
    host->valueChangedInEditor (43, 512);

    EXPECT_EQ (param ("cutoff").get(), 512);
    EXPECT_EQ (slot ("cutoff").lastValue, 512);
    EXPECT_TRUE (slot ("cutoff").gestureOpen);
    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, index), 1);

    // Exactly 300 ms after the change the gesture stays open; it ends only on a tick strictly past
    // 300 ms.
    clock.advance (300.0);
    tick();
    EXPECT_TRUE (slot ("cutoff").gestureOpen);

    clock.advance (1.0);
    tick();
    EXPECT_FALSE (slot ("cutoff").gestureOpen);
    EXPECT_EQ (recorder.count (HostRecorder::Event::end, index), 1);
    // Editor changes are reported to the host only; HostParameters sends no MIDI for them.
    EXPECT_TRUE (ccsSent().empty());
}

TEST_F (HostParametersTest, FurtherEditorChangesExtendOneGesture)
{
    settle();
    const int index = indexOf ("cutoff");

    // Each change is followed by 13 ticks, 208 ms, so the gap never exceeds 300 ms and the gesture
    // stays one; the final 400 ms closes it.
    for (int v = 500; v < 510; ++v)
    {
        host->valueChangedInEditor (43, v);
        runFor (200.0);
    }
    runFor (400.0);

    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, index), 1);
    EXPECT_EQ (recorder.count (HostRecorder::Event::end, index), 1);
    EXPECT_EQ (param ("cutoff").get(), 509);
}

// A host value arriving within 500 ms of a local change counts as the host's echo: lastValue takes
// it, nothing is sent.
TEST_F (HostParametersTest, HostReflectingALocalChangeWithinFiveHundredMillisecondsSendsNothing)
{
    settle();
    host->valueChangedInEditor (43, 512);
    clock.advance (200.0);

    // A host that plays its own (older) automation value back right after the local change.
    hostSets ("cutoff", 530);
    tick();
    EXPECT_TRUE (ccsSent().empty());
    EXPECT_EQ (slot ("cutoff").lastValue, 530);

    // 200 + 300 = 500 ms after the local change the window is over, and 540 is sent as 540 & 7 = 4
    // on CC 63 and 540 >> 3 = 67 on CC 43.
    clock.advance (300.0);
    hostSets ("cutoff", 540);
    tick();
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 63, 4 }, { 43, 67 } }));
}

TEST_F (HostParametersTest, EditorValueIsLimitedToTheParameterRange)
{
    settle();
    // Out-of-range editor values are clamped: 5000 on cutoff becomes 1023, and -40 on portamento
    // (CC 5) becomes 0.
    host->valueChangedInEditor (43, 5000);
    EXPECT_EQ (param ("cutoff").get(), 1023);

    host->valueChangedInEditor (5, -40);
    EXPECT_EQ (param ("portamento").get(), 0);
}

TEST_F (HostParametersTest, EditorChangeOfAnUnknownNumberOrANonCcParameterDoesNothing)
{
    settle();
    // Neither call finds a CC-mapped slot, so no value or gesture event reaches the host.
    host->valueChangedInEditor (63, 100);  // an NRPN number (Prog Level), not a CC parameter
    host->valueChangedInEditor (300, 1);
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (HostParametersTest, EditorChangeToTheSameValueWithoutGestureTellsTheHostNothing)
{
    settle();
    // Equal to the current value with no gesture open, so there is nothing to tell the host and no
    // gesture begins.
    host->valueChangedInEditor (43, 1023);  // the default
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (slot ("cutoff").gestureOpen);
}

TEST_F (HostParametersTest, EffectTypeAndOnButtonFromTheEditorUseTheirItemValues)
{
    settle();
    // For the effect type (CC 89) and on switch (CC 93) the editor passes the item number, which
    // is stored as is rather than decoded from a CC value.
    host->valueChangedInEditor (89, 7);
    host->valueChangedInEditor (93, 1);
    EXPECT_EQ (param ("delayType").get(), 7);
    EXPECT_EQ (param ("delayOn").get(), 1);
}

//==============================================================================
struct ChoiceMove
{
    // Parameter id, the integer the host sets, the CC it should go out on, and the exact CC value
    // expected.
    const char* id;
    int value;
    int cc;
    int sent;
};

// Lets GoogleTest print a failing case as id and value.
std::ostream& operator<< (std::ostream& os, const ChoiceMove& c)
{
    return os << c.id << " = " << c.value;
}

class HostParametersChoiceTest : public HostParametersTest,
                                 public ::testing::WithParamInterface<ChoiceMove>
{
};

// A switch or choice goes out as a single CC with no fine-bits prefix, and the panel hook receives
// the sent CC value, not the item index.
TEST_P (HostParametersChoiceTest, HostMoveOfASwitchOrChoiceSendsItsCcValue)
{
    const auto c = GetParam();
    std::vector<std::pair<int, int>> panel;
    host->onCcFromHost = [&] (int cc, int value) { panel.emplace_back (cc, value); };
    settle();

    hostSets (c.id, c.value);
    tick();

    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { c.cc, c.sent } }));
    EXPECT_EQ (panel, (std::vector<std::pair<int, int>> { { c.cc, c.sent } }));
}

// Type items are expected at the middle of their CC span, e.g. (20 + 25) / 2 = 22 and (122 + 127)
// / 2 = 124; portamento and delay mix pass their 7-bit values unchanged. Case names join the id
// with numberName of the value.
INSTANTIATE_TEST_SUITE_P (Kinds, HostParametersChoiceTest,
                          ::testing::Values (ChoiceMove { "delayType", 3, 89, (20 + 25) / 2 },  // HIPASS
                                             ChoiceMove { "delayType", 19, 89, (122 + 127) / 2 },
                                             ChoiceMove { "reverbType", 9, 90, (64 + 71) / 2 },  // HORROR
                                             ChoiceMove { "modFxOn", 1, 92, 127 },
                                             ChoiceMove { "modFxType", 3, 88, 95 },
                                             ChoiceMove { "modFxType", 1, 88, 32 },
                                             ChoiceMove { "portamento", 100, 5, 100 },
                                             ChoiceMove { "delayMix", 20, 107, 20 }),
                          [] (const auto& info) { return std::string (info.param.id) + "To" + numberName (info.param.value); });

//==============================================================================
struct NrpnMove
{
    // Parameter id, the host's integer, the NRPN number and the data value expected on the wire.
    const char* id;
    int value;
    int nrpn;
    int sent;
};

std::ostream& operator<< (std::ostream& os, const NrpnMove& c)
{
    return os << c.id << " = " << c.value;
}

class HostParametersNrpnTest : public HostParametersTest,
                               public ::testing::WithParamInterface<NrpnMove>
{
};

// Each NRPN goes out as CC 99 = 0, CC 98 = number, CC 6 = value. The manager then reports it
// through the NRPN hook; the parameter keeps its value and no gesture opens, since the reported
// value matches what was set.
TEST_P (HostParametersNrpnTest, HostMoveSendsTheNrpnAndTellsThePanel)
{
    const auto c = GetParam();
    std::vector<std::pair<int, int>> panel;
    host->onNrpnFromHost = [&] (int nrpn, int value) { panel.emplace_back (nrpn, value); };
    settle();

    hostSets (c.id, c.value);
    tick();

    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 99, 0 }, { 98, c.nrpn }, { 6, c.sent } }));
    EXPECT_EQ (panel, (std::vector<std::pair<int, int>> { { c.nrpn, c.sent } }));
    // The report of the sent NRPN comes back to the same parameter and changes nothing.
    EXPECT_EQ (param (c.id).get(), c.value);
    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, indexOf (c.id)), 0);
}

// arpLatch is sent inverted (1 goes out as 0) and lfoTgtOsc item 2 goes out as 85; the others pass
// their value through.
INSTANTIATE_TEST_SUITE_P (Kinds, HostParametersNrpnTest,
                          ::testing::Values (NrpnMove { "arpLatch", 1, 16, 0 },  // inverted
                                             NrpnMove { "lfoVoiceSy", 1, 53, 1 },
                                             NrpnMove { "portaMode", 0, 61, 0 },  // default is 1
                                             NrpnMove { "egLegato", 0, 60, 0 },
                                             NrpnMove { "lfoTgtOsc", 2, 54, 85 },
                                             NrpnMove { "progLevel", 120, 63, 120 },
                                             NrpnMove { "bendPlus", 12, 32, 12 },
                                             NrpnMove { "multiOct", 3, 58, 3 }),
                          [] (const auto& info) { return std::string (info.param.id) + "To" + numberName (info.param.value); });

// portaMode defaults to 1, so it is first moved to 0 and the sent messages forgotten; only the
// change back to 1 is compared.
TEST_F (HostParametersTest, PortamentoModeOneIsSentAs127)
{
    settle();
    hostSets ("portaMode", 0);
    tick();
    forgetSent();
    // The clock moves one step between the two host moves, as a further timer step would.
    clock.advance (tickMs);

    hostSets ("portaMode", 1);
    tick();

    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 99, 0 }, { 98, 61 }, { 6, 127 } }));
}

//==============================================================================
TEST_F (HostParametersTest, JoystickYHostMovesReleaseTheOtherDirectionFirst)
{
    // Joystick Y maps positive values to CC 1 and negative ones to CC 2 with the magnitude.
    // Crossing from +50 to -30 first releases CC 1 with 0, returning to 0 releases CC 2, and
    // joyYDirection ends at 0.
    std::vector<std::pair<double, double>> pad;
    host->onJoystickFromHost = [&] (double x, double y) { pad.emplace_back (x, y); };
    settle();

    hostSets ("joyY", 50);
    tick();
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 1, 50 } }));
    forgetSent();

    hostSets ("joyY", -30);
    tick();
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 1, 0 }, { 2, 30 } }));
    forgetSent();

    hostSets ("joyY", 0);
    tick();
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 2, 0 } }));
    EXPECT_EQ (host->joyYDirection, 0);

    ASSERT_EQ (pad.size(), 3u);
    // The pad hook receives Y scaled by 127, so -30 becomes -30 / 127.
    EXPECT_DOUBLE_EQ (pad[1].second, -30.0 / 127.0);
    EXPECT_DOUBLE_EQ (pad[2].second, 0.0);
}

// Joystick X goes out as pitch bend on channel 1: +500 gives 16383 and -500 gives 1, the same 8191
// either side of centre 8192, and the pad hook receives ±1.
TEST_F (HostParametersTest, JoystickXHostMovesSendPitchBendOnTheChannel)
{
    std::vector<std::pair<double, double>> pad;
    host->onJoystickFromHost = [&] (double x, double y) { pad.emplace_back (x, y); };
    settle();

    hostSets ("joyX", 500);
    tick();
    clock.advance (tickMs);
    hostSets ("joyX", -500);
    tick();

    const auto bends = pitchBendsSent();
    ASSERT_EQ (bends.size(), 2u);
    EXPECT_EQ (bends[0].getPitchWheelValue(), 16383);
    EXPECT_EQ (bends[1].getPitchWheelValue(), 1);
    EXPECT_EQ (bends[0].getChannel(), 1);
    ASSERT_EQ (pad.size(), 2u);
    EXPECT_DOUBLE_EQ (pad[0].first, 1.0);
    EXPECT_DOUBLE_EQ (pad[1].first, -1.0);
}

//==============================================================================
TEST_F (HostParametersTest, PitchBendFromTheSynthesizerMovesJoystickX)
{
    settle();
    // Each pair is a bend value and the joystick X it should give: 0 gives -500, centre 8192 gives
    // 0, 4096 lies half way below centre and gives -250, and values outside 0..16383 clamp to the
    // ends.
    const int values[][2] = { { 0, -500 }, { 8192, 0 }, { 16383, 500 }, { 4096, -250 }, { -7, -500 }, { 99999, 500 } };

    for (const auto& v : values)
    {
        host->pitchBendOnHardware (v[0]);
        EXPECT_EQ (param ("joyX").get(), v[1]) << v[0];
    }
    // A bend read from the synthesizer is never sent back to it.
    EXPECT_TRUE (synth.receivedOther.empty());
}

TEST_F (HostParametersTest, JoystickCcsFromTheSynthesizerMoveJoystickY)
{
    settle();
    // CC 1 moves joystick Y up by its value, CC 2 moves it down by its value.
    host->valueChangedOnHardware (1, 90);
    EXPECT_EQ (param ("joyY").get(), 90);
    host->valueChangedOnHardware (2, 40);
    EXPECT_EQ (param ("joyY").get(), -40);

    // Values from outside are range-checked, including one whose negation would overflow.
    host->valueChangedOnHardware (2, INT_MIN);
    EXPECT_EQ (param ("joyY").get(), 0);
    host->valueChangedOnHardware (1, 5000);
    EXPECT_EQ (param ("joyY").get(), 127);
}

struct HardwareCc
{
    // Parameter id, incoming CC number and value, and the parameter value it should decode to.
    const char* id;
    int cc;
    int value;
    int expected;
};

std::ostream& operator<< (std::ostream& os, const HardwareCc& c)
{
    return os << "CC " << c.cc << " = " << c.value;
}

class HostParametersHardwareTest : public HostParametersTest,
                                   public ::testing::WithParamInterface<HardwareCc>
{
};

// A CC from the synthesizer sets its parameter and is not echoed back as MIDI.
TEST_P (HostParametersHardwareTest, CcFromTheSynthesizerIsDecodedIntoTheParameter)
{
    const auto c = GetParam();
    settle();

    host->valueChangedOnHardware (c.cc, c.value);

    EXPECT_EQ (param (c.id).get(), c.expected);
    EXPECT_TRUE (synth.receivedOther.empty());
}

// Type CCs decode to the item whose span holds the value, with out-of-range values clamped to the
// first or last item. The on switch flips at 64, so 63 reads off. Cutoff takes the combined 10-bit
// value, clamped to 1023; 7-bit rows clamp to 0..127.
INSTANTIATE_TEST_SUITE_P (Kinds, HostParametersHardwareTest,
                          ::testing::Values (HardwareCc { "delayType", 89, 15, 2 },  // PING PONG
                                             HardwareCc { "delayType", 89, 127, 19 },
                                             HardwareCc { "delayType", 89, 500, 19 },
                                             HardwareCc { "delayType", 89, -3, 0 },
                                             HardwareCc { "reverbType", 90, 72, 10 },
                                             HardwareCc { "modFxOn", 92, 127, 1 },
                                             HardwareCc { "modFxOn", 92, 63, 0 },
                                             HardwareCc { "modFxOn", 92, 64, 1 },
                                             HardwareCc { "modFxType", 88, 95, 3 },
                                             HardwareCc { "cutoff", 43, 700, 700 },
                                             HardwareCc { "cutoff", 43, 70000, 1023 },
                                             HardwareCc { "portamento", 5, 90, 90 },
                                             HardwareCc { "portamento", 5, 300, 127 },
                                             HardwareCc { "reverbMix", 110, -1, 0 }),
                          [] (const auto& info) { return std::string (info.param.id) + "Cc" + numberName (info.param.value); });

TEST_F (HostParametersTest, NrpnFromTheSynthesizerOrThePanelIsDecodedIntoTheParameter)
{
    settle();
    // The same NRPN decoding applies in reverse: arpLatch 0 reads as 1, lfoTgtOsc 85 reads as item
    // 2, and oversized values clamp to the top of the range.
    host->nrpnObserved (63, 100);
    EXPECT_EQ (param ("progLevel").get(), 100);
    host->nrpnObserved (16, 0);
    EXPECT_EQ (param ("arpLatch").get(), 1);
    host->nrpnObserved (54, 85);
    EXPECT_EQ (param ("lfoTgtOsc").get(), 2);
    host->nrpnObserved (63, 1000000);
    EXPECT_EQ (param ("progLevel").get(), 120);
    host->nrpnObserved (61, INT_MAX);
    EXPECT_EQ (param ("portaMode").get(), 1);

    // Anything another sender reports through the endpoint's NRPN hook follows too.
    midi->onNrpnSent (32, 7);
    EXPECT_EQ (param ("bendPlus").get(), 7);
    EXPECT_TRUE (synth.receivedOther.empty());
}

TEST_F (HostParametersTest, ChangeFromTheSynthesizerIsNotSentBackWhenTheHostReflectsIt)
{
    settle();
    // The hardware value becomes lastValue, so the host's reflection of 300 a moment later is no
    // change and 600 ms of ticks send nothing.
    host->valueChangedOnHardware (43, 300);
    clock.advance (100.0);
    hostSets ("cutoff", 300);
    tick();
    runFor (600.0);

    EXPECT_TRUE (ccsSent().empty());
}

//==============================================================================
TEST_F (HostParametersTest, EngineChangeIsMirroredInsideAGestureOnceTheWindowHasPassed)
{
    // An engine change during the construction window is not mirrored into the parameter.
    engine->lfos[0].rate = 90;
    clock.set (constructedAt + 1000.0);
    tick();
    EXPECT_EQ (param ("lfo2Rate").get(), 64);

    // Once past the window, the tick mirrors the engine's 90 into the parameter inside a gesture,
    // which closes after 400 ms of ticks; the synthesizer receives nothing.
    settle();
    EXPECT_EQ (param ("lfo2Rate").get(), 90);
    EXPECT_TRUE (slot ("lfo2Rate").gestureOpen);
    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, indexOf ("lfo2Rate")), 1);

    runFor (400.0);
    EXPECT_FALSE (slot ("lfo2Rate").gestureOpen);
    EXPECT_TRUE (synth.receivedOther.empty());
}

TEST_F (HostParametersTest, HostMoveOfAnLfoSettingWritesTheEngineAndTellsThePanel)
{
    int calls = 0;
    host->onLfoParamFromHost = [&] { ++calls; };
    settle();

    // An LFO setting has no MIDI of its own: the host's value is written into the engine and the
    // panel hook is called once.
    hostSets ("lfo2Rate", 10);
    tick();

    EXPECT_EQ (engine->lfos[0].rate, 10);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (synth.receivedOther.empty());

    // The engine now holds the host's value, so the next ticks mirror nothing back.
    runFor (100.0);
    EXPECT_EQ (param ("lfo2Rate").get(), 10);
    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, indexOf ("lfo2Rate")), 0);
}

TEST_F (HostParametersTest, EveryLfoSettingIsWrittenWhereItBelongs)
{
    settle();
    const std::pair<const char*, int> moves[] = { { "lfo2Wave", 3 }, { "lfo2Mode", 2 },  { "lfo2Phase", 270 },
                                                  { "lfo2Slew", 50 }, { "lfo2Key", 1 },  { "lfo3Rate", 100 },
                                                  { "lfo3Wave", 4 }, { "lfo3Mode", 1 },  { "lfo3Phase", 45 },
                                                  { "lfo3Slew", 7 },  { "lfo3Key", 1 },  { "logicFn", 2 },
                                                  { "xfadeMix", 0 },  { "lfo2Int", -60 }, { "lfo3Int", 127 },
                                                  { "logicInt", 33 }, { "xfadeInt", -127 } };
    // All moves are made before one tick, which must take up every pending parameter in that pass.
    for (const auto& [id, value] : moves)
        hostSets (id, value);
    tick();

    // LFO 2 settings land in lfos[0], LFO 3 in lfos[1], the two Int rows in lfoDepths, and the
    // LOGIC and XFADER rows in the engine's own fields.
    EXPECT_EQ (engine->lfos[0].waveform, 3);
    EXPECT_EQ (engine->lfos[0].rateMode, 2);
    EXPECT_DOUBLE_EQ (engine->lfos[0].phaseDeg, 270.0);
    EXPECT_EQ (engine->lfos[0].slew, 50);
    EXPECT_TRUE (engine->lfos[0].keySync);
    EXPECT_EQ (engine->lfos[1].rate, 100);
    EXPECT_EQ (engine->lfos[1].waveform, 4);
    EXPECT_EQ (engine->lfos[1].rateMode, 1);
    EXPECT_DOUBLE_EQ (engine->lfos[1].phaseDeg, 45.0);
    EXPECT_EQ (engine->lfos[1].slew, 7);
    EXPECT_TRUE (engine->lfos[1].keySync);
    EXPECT_EQ (engine->logicFunction, 2);
    EXPECT_EQ (engine->xfadeMix, 0);
    EXPECT_EQ (engine->lfoDepths[0], -60);
    EXPECT_EQ (engine->lfoDepths[1], 127);
    EXPECT_EQ (engine->logicDepth, 33);
    EXPECT_EQ (engine->xfadeDepth, -127);

    // Nothing flows back: every parameter already shows the engine's value.
    runFor (100.0);
    for (const auto& [id, value] : moves)
        EXPECT_EQ (param (id).get(), value) << id;
    EXPECT_TRUE (recorder.count (HostRecorder::Event::begin, indexOf ("lfo2Phase")) == 0);
}

TEST_F (HostParametersTest, HostValuesBeyondEitherEndNeverPutTheEngineOutOfRange)
{
    settle();
    const char* const lfoSettings[] = { "lfo2Rate", "lfo2Int",  "lfo2Wave", "lfo2Mode", "lfo2Phase", "lfo2Slew",
                                        "lfo2Key",  "lfo3Rate", "lfo3Int",  "lfo3Wave", "lfo3Mode",  "lfo3Phase",
                                        "lfo3Slew", "lfo3Key",  "logicInt", "logicFn",  "xfadeInt",  "xfadeMix" };
    // Normalised values beyond 0..1 are pushed straight into every LFO setting, probing that
    // whatever the parameter passes on stays within the engine's ranges.
    for (const float normalised : { 1.5f, -0.5f, 1.0e9f, -1.0e9f })
    {
        for (const auto* id : lfoSettings)
            param (id).setValueNotifyingHost (normalised);
        tick();

        const bool top = normalised > 0.0f;
        EXPECT_EQ (engine->lfos[0].rate, top ? 127 : 0) << normalised; // the moves did reach the engine

        // keptInRange applied to the live snapshot must change nothing, proving every field
        // already lay in range.
        const auto live = engine->captureSnapshot();
        const auto kept = SoftwareLfoEngine::keptInRange (live);
        for (const auto* lfo : { &live.lfo2, &live.lfo3 })
        {
            const auto& inRange = lfo == &live.lfo2 ? kept.lfo2 : kept.lfo3;
            EXPECT_EQ (lfo->rate, inRange.rate);
            EXPECT_EQ (lfo->rateMode, inRange.rateMode);
            EXPECT_EQ (lfo->slew, inRange.slew);
            EXPECT_EQ (lfo->phaseDeg, inRange.phaseDeg);
            EXPECT_EQ (lfo->depth, inRange.depth);
            EXPECT_GE (lfo->waveform, 0);
            EXPECT_LE (lfo->waveform, MinilogueXD::SoftwareLfo::randomWave);
        }
        EXPECT_EQ (live.logicFunction, kept.logicFunction);
        EXPECT_EQ (live.logicDepth, kept.logicDepth);
        EXPECT_EQ (live.xfadeMix, kept.xfadeMix);
        EXPECT_EQ (live.xfadeDepth, kept.xfadeDepth);
        clock.advance (1000.0); // past the echo window of the mirrored values
    }
}

// LFO 2 is routed to target 12; what setTarget itself sent is dropped so only the messages
// following the depth move are compared.
TEST_F (HostParametersTest, DepthMoveOnAJoystickRouteSendsTheRangeThroughTheEngine)
{
    settle();
    engine->setTarget (0, 12);
    forgetSent();

    hostSets ("lfo2Int", 127);
    tick();

    // The expected sequence is CC 63 = 0 followed by an NRPN on number 35 with value 25.
    EXPECT_EQ (ccsSent(), (std::vector<Cc> { { 63, 0 }, { 99, 0 }, { 98, 35 }, { 6, 25 } }));
}

TEST_F (HostParametersTest, EnginePhaseIsMirroredAsTheNearestWholeDegree)
{
    settle();
    // 44.5 degrees mirrors as 45, the nearest whole degree with the half rounded up.
    engine->lfos[1].phaseDeg = 44.5;
    tick();
    EXPECT_EQ (param ("lfo3Phase").get(), 45);
    // A true key sync mirrors as 1.
    engine->lfos[0].keySync = true;
    tick();
    EXPECT_EQ (param ("lfo2Key").get(), 1);
}

TEST_F (HostParametersTest, EngineValueOutsideTheRangeDoesNotHoldTheGestureOpen)
{
    settle();
    // 200 is beyond the parameter's 0..127, so the parameter shows the clamped 127.
    engine->lfos[0].rate = 200;
    tick();
    EXPECT_EQ (param ("lfo2Rate").get(), 127);
    EXPECT_TRUE (slot ("lfo2Rate").gestureOpen);

    // The engine still differs from the parameter, yet the gesture closes after 300 ms; the
    // mismatch is not taken as further change.
    runFor (400.0);
    EXPECT_FALSE (slot ("lfo2Rate").gestureOpen);
    EXPECT_EQ (recorder.count (HostRecorder::Event::end, indexOf ("lfo2Rate")), 1);
}

TEST_F (HostParametersTest, EngineIsNotMirroredWithinFifteenHundredMillisecondsOfASeeding)
{
    settle();
    // The seeding's 1500 ms window also holds back the engine mirror: at 1400 ms xfadeMix still
    // shows 64, at 1500 ms it shows 10.
    host->seedFromPatch (PatchData::makeInit());
    engine->xfadeMix = 10;
    clock.advance (1400.0);
    tick();
    EXPECT_EQ (param ("xfadeMix").get(), 64);

    clock.advance (100.0);
    tick();
    EXPECT_EQ (param ("xfadeMix").get(), 10);
}

TEST_F (HostParametersTest, AnLfoSettingTheHostSetsInsideTheHoldGoesIntoTheEngineWithoutMidi)
{
    settle();
    host->seedFromPatch (PatchData::makeInit());
    forgetSent();

    // Inside the seeding's window LFO settings from the host still reach the engine, while no
    // controllers are sent.
    hostSets ("lfo2Rate", 20);
    hostSets ("xfadeMix", 3);
    tick();
    EXPECT_EQ (engine->lfos[0].rate, 20);
    EXPECT_EQ (engine->xfadeMix, 3);
    EXPECT_TRUE (ccsSent().empty());

    // Once the hold is over the engine mirror has nothing to put back.
    clock.advance (1600.0);
    tick();
    EXPECT_EQ (param ("lfo2Rate").get(), 20);
    EXPECT_EQ (param ("xfadeMix").get(), 3);
}

TEST_F (HostParametersTest, ValuesOfProgramRowsReachTheProcessorsHookFromEveryRoute)
{
    // Each call carries an LFO target id, the value, and whether it was a host move taken past the
    // hold.
    std::vector<std::tuple<int, int, bool>> calls;
    host->onProgramValue = [&] (int target, int value, bool moved) { calls.emplace_back (target, value, moved); };

    // Inside construction's window the cutoff value is reported with moved false; bendPlus has no
    // program bytes and produces no call.
    hostSets ("cutoff", 700); // inside construction's hold
    hostSets ("bendPlus", 5); // no program bytes
    tick();
    settle();
    // After settle, delay mix 90 is a real host move, reported as target 37 with moved true.
    hostSets ("delayMix", 90);
    tick();

    // Followed values are kept, never as host moves: the editor (also a value the parameter already shows, and one
    // beyond the range), the synthesizer's 10-bit and 7-bit control changes.
    host->valueChangedInEditor (34, 300);
    host->valueChangedInEditor (34, 300);
    host->valueChangedInEditor (5, 200);
    // The 10-bit hardware cutoff 1000 is reported as target 50, and the 7-bit reverb mix 77 as
    // target 38.
    host->valueChangedOnHardware (43, 1000);
    host->valueChangedOnHardware (110, 77);
    // Rows kept apart, the joystick and NRPN rows have no program bytes.
    host->valueChangedInEditor (93, 1);
    host->valueChangedOnHardware (89, 100);
    host->valueChangedOnHardware (1, 50);
    host->pitchBendOnHardware (0);
    host->nrpnObserved (63, 100);

    const std::vector<std::tuple<int, int, bool>> expected {
        { 50, 700, false }, { 37, 90, true },   { 41, 300, false },  { 41, 300, false },
        { 39, 127, false }, { 50, 1000, false }, { 38, 77, false }
    };
    EXPECT_EQ (calls, expected);
}

//==============================================================================
PatchData programWith (std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    // A default program with just the listed offsets overwritten.
    PatchData program;
    for (const auto& [offset, value] : bytes)
        program.bytes[(size_t) offset] = value;
    return program;
}

TEST_F (HostParametersTest, ARestoreSetsEveryParameterAlsoOneTheHostJustMovedWithoutMidi)
{
    settle();
    hostSets ("cutoff", 700);
    hostSets ("bendPlus", 9);
    hostSets ("joyX", 250);
    tick();
    engine->lfos[1].rate = 33;
    forgetSent();

    // One value for each of the 17 rows kept apart from the program bytes; only the eighth,
    // bendPlus, is set.
    std::vector<int> keptApart (17, 0);
    keptApart[7] = 11; // bendPlus, the eighth row kept apart
    // Bytes 60 and 61 form the little-endian cutoff 0x234 = 564.
    host->restore (programWith ({ { 60, 0x34 }, { 61, 0x02 } }), keptApart);

    // Unlike seeding, restore overrides a parameter the host moved moments ago.
    EXPECT_EQ (param ("cutoff").get(), 564) << "moved by the host a moment ago, restored all the same";
    EXPECT_EQ (param ("bendPlus").get(), 11);
    EXPECT_EQ (param ("joyX").get(), 0);
    // lfo3Rate follows the engine's 33, not the program.
    EXPECT_EQ (param ("lfo3Rate").get(), 33);
    EXPECT_EQ (slot ("cutoff").lastValue, 564);

    // Restored values become lastValue, so even after 2000 ms of idle time no controller or bend
    // is sent.
    clock.advance (2000.0);
    tick();
    EXPECT_TRUE (ccsSent().empty());
    EXPECT_TRUE (pitchBendsSent().empty());
}

TEST_F (HostParametersTest, ARestoreWithoutKeptValuesLeavesThoseRows)
{
    settle();
    hostSets ("progLevel", 100);
    tick();
    // With no kept values the kept-apart rows are left as they were, so progLevel stays at 100.
    host->restore (PatchData::makeInit(), {});
    EXPECT_EQ (param ("progLevel").get(), 100);
}

TEST_F (HostParametersTest, PendingHostValuesAreTakenIntoASavedState)
{
    settle();
    hostSets ("cutoff", 700);
    hostSets ("multiShape", 300);
    hostSets ("lfo2Phase", 90);
    hostSets ("logicFn", 2);

    PatchData program;
    auto live = engine->captureSnapshot();
    // takePendingInto writes host values not yet taken up by a tick into the program's bytes and
    // the engine snapshot.
    host->takePendingInto (program, live);

    // readTarget reads a program value by LFO target id, 50 for cutoff and 46 for multiShape.
    EXPECT_EQ (ParamLayout::readTarget (program, 50), 700);
    EXPECT_EQ (ParamLayout::readTarget (program, 46), 300);
    EXPECT_EQ (live.lfo2.phaseDeg, 90.0);
    EXPECT_EQ (live.logicFunction, 2);
    EXPECT_TRUE (ccsSent().empty()) << "the tick still sends them";
    // Taking pending values into a saved state does not consume them; the following tick still
    // sends them.
    tick();
    EXPECT_FALSE (ccsSent().empty());
}

TEST_F (HostParametersTest, SeedingSetsTheParametersFromTheProgramWithoutSendingMidi)
{
    settle();
    // Cutoff 564; delay mix 800 >> 3 = 100; portamento one byte; reverb mix 1023 >> 3 = 127.
    const auto program = programWith ({ { 60, 0x34 }, { 61, 0x02 }, { 151, 0x20 }, { 152, 0x03 }, { 17, 77 },
                                        { 153, 0xFF }, { 154, 0x03 } });

    // Seeding sets parameters from the program's bytes and tells the host their values without
    // gestures or MIDI.
    host->seedFromPatch (program);

    EXPECT_EQ (param ("cutoff").get(), 564);
    EXPECT_EQ (param ("delayMix").get(), 100);
    EXPECT_EQ (param ("portamento").get(), 77);
    EXPECT_EQ (param ("reverbMix").get(), 127);
    EXPECT_EQ (slot ("cutoff").lastValue, 564);
    EXPECT_FALSE (slot ("cutoff").gestureOpen);
    EXPECT_EQ (recorder.count (HostRecorder::Event::begin, indexOf ("cutoff")), 0);
    EXPECT_GE (recorder.count (HostRecorder::Event::value, indexOf ("cutoff")), 1);
    EXPECT_TRUE (synth.receivedOther.empty());
    // The hold runs 1500 ms from the seeding, so the host's echo of the seeded values is only
    // remembered.
    EXPECT_DOUBLE_EQ (host->suppressUntilMs, clock.hiResMs() + 1500.0);

    // The host's echo of the seeded values sends nothing either.
    runFor (2000.0);
    EXPECT_TRUE (synth.receivedOther.empty());
}

TEST_F (HostParametersTest, SeedingLogsHowManyParametersItSetAndSkipped)
{
    settle();
    hostSets ("resonance", 300);
    tick();
    // 400 ms later the resonance move is still inside its 1000 ms window.
    clock.advance (400.0);

    // Every one of the 31 LFO-driven parameters takes a value different from the current one, except the one the
    // host moved 400 ms ago.
    PatchData program;
    // Every byte 1 makes each seeded parameter differ from its current value, so the count covers
    // them all.
    for (auto& b : program.bytes)
        b = 1;
    host->seedFromPatch (program);

    EXPECT_EQ (param ("resonance").get(), 300);
    // 31 LFO-driven parameters, one skipped as host-driven, gives n=30.
    EXPECT_TRUE (logText().contains (
        "HOSTPARAM SEEDED n=30 skippedHostDriven=1 (parameters taken from the patch; no MIDI sent)"));
}

TEST_F (HostParametersTest, ParameterMovedByTheHostASecondBeforeIsSeededAgain)
{
    settle();
    hostSets ("resonance", 300);
    tick();
    clock.advance (1000.0);

    // 1000 ms after the host move the window is over, so byte 62 = 10 is taken.
    host->seedFromPatch (programWith ({ { 62, 10 } }));

    EXPECT_EQ (param ("resonance").get(), 10);
}

TEST_F (HostParametersTest, SeedingLeavesAParameterWithAnOpenGestureAndItsBaselineAlone)
{
    settle();
    host->valueChangedInEditor (43, 100);
    // An open editor gesture keeps cutoff and its baseline as the editor left them; it is not
    // counted among the host-driven skips.
    engine->setDirectCcBaseline (50, 100);  // as the panel's knob does
    host->seedFromPatch (programWith ({ { 60, 0x34 }, { 61, 0x02 } }));

    EXPECT_EQ (param ("cutoff").get(), 100);
    EXPECT_DOUBLE_EQ (engine->baselines[50 - 36], 100.0);
    EXPECT_TRUE (logText().contains ("skippedHostDriven=0"));
}

TEST_F (HostParametersTest, SeedingSkipsParametersThatAlreadyHoldTheValue)
{
    settle();
    auto program = PatchData::makeInit();
    // The first seeding brings every parameter to the program's value; clearing the recorder
    // leaves the second seeding's events alone.
    host->seedFromPatch (program);
    recorder.events.clear();

    host->seedFromPatch (program);

    // Parameters already holding the value are skipped entirely, with no host notice.
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_TRUE (logText().contains ("HOSTPARAM SEEDED n=0 skippedHostDriven=0"));
}

TEST_F (HostParametersTest, SeedingReadsAShortProgramAsZeros)
{
    settle();
    PatchData program;
    // Only 61 bytes: offsets 60 onward can be read only in part.
    program.bytes.assign (61, 0);
    program.bytes[60] = 200;  // its high byte lies beyond the end

    host->seedFromPatch (program);

    // The missing high byte reads as 0, giving 200; resonance (62, 63) and delay mix lie wholly
    // beyond the end and read as 0.
    EXPECT_EQ (param ("cutoff").get(), 200);
    EXPECT_EQ (param ("resonance").get(), 0);
    EXPECT_EQ (param ("delayMix").get(), 0);
}

TEST_F (HostParametersTest, SeedingAlsoSeedsTheLfoBaselinesWithoutHoldingTheEngine)
{
    settle();
    // LFO 2 gets a target and a depth, so the baselines seeded below have a modulation to centre.
    engine->setTarget (0, 50);  // LFO 2 drives CUTOFF directly
    engine->setDepth (0, 40);

    host->seedFromPatch (programWith ({ { 60, 0x34 }, { 61, 0x02 }, { 151, 0x20 }, { 152, 0x03 } }));

    // Cutoff 0x234 = 564; delay mix 0x320 = 800 stored in its 7-bit form, 800 >> 3 = 100, at
    // baseline 37 - 36.
    EXPECT_DOUBLE_EQ (engine->baselines[50 - 36], 564.0);
    EXPECT_DOUBLE_EQ (engine->baselines[37 - 36], 100.0);
    EXPECT_EQ (engine->userMoveMs.count (43), 0u);  // not a user move: the modulation is not held back
}

TEST_F (HostParametersTest, SeedingKeepsTheBaselineOfAParameterTheHostIsDriving)
{
    // The host's cutoff move 300 ms before the seeding is within its window, so cutoff and its 700
    // baseline are kept while resonance is seeded to 10.
    settle();
    hostSets ("cutoff", 700);
    tick();
    clock.advance (300.0);

    host->seedFromPatch (programWith ({ { 60, 0x34 }, { 61, 0x02 }, { 62, 10 } }));

    EXPECT_DOUBLE_EQ (engine->baselines[50 - 36], 700.0);
    EXPECT_DOUBLE_EQ (engine->baselines[51 - 36], 10.0);
}

TEST_F (HostParametersTest, SeedingFromAnotherThreadIsTakenUpByTheNextTick)
{
    settle();
    const auto program = programWith ({ { 60, 0x34 }, { 61, 0x02 } });

    // A seeding from a thread without the message lock is deferred, so the parameter still shows
    // its default 1023 afterwards.
    std::thread restorer ([&] { host->seedFromPatch (program); });
    restorer.join();
    EXPECT_EQ (param ("cutoff").get(), 1023);

    // The next tick applies it, sets the baseline, and starts the 1500 ms window from the tick's
    // time.
    tick();
    EXPECT_EQ (param ("cutoff").get(), 564);
    EXPECT_DOUBLE_EQ (engine->baselines[50 - 36], 564.0);
    EXPECT_DOUBLE_EQ (host->suppressUntilMs, clock.hiResMs() + 1500.0);
}

TEST_F (HostParametersTest, SeedingFromAHostThreadHoldingTheMessageLockIsImmediate)
{
    settle();
    const auto program = programWith ({ { 60, 0x34 }, { 61, 0x02 } });

    std::atomic<bool> done { false };
    int seenInsideRestore = -1;
    // Holding MessageManagerLock makes the seeding apply at once, so the thread reads 564 before
    // releasing the lock.
    std::thread restorer ([&] {
        const juce::MessageManagerLock lock; // as a state restore from a host thread holds it
        host->seedFromPatch (program);
        seenInsideRestore = param ("cutoff").get();
        done = true;
    });
    // The test thread keeps the message loop running so the lock the other thread asks for can be
    // granted.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    restorer.join();

    EXPECT_EQ (seenInsideRestore, 564);
}

//==============================================================================
TEST_F (HostParametersTest, WithoutSynthesizerPortsHostMovesGoToTheHostBoundQueue)
{
    // With the ports unplugged the reconnect attempt finds no direct output.
    ports->unplug();
    midi->closeDirectLink();
    midi->tryConnectDirectHardwareLink();
    ASSERT_FALSE (midi->hasDirectOutput());
    settle();

    hostSets ("cutoff", 700);
    tick();

    juce::MidiBuffer buffer;
    buffer.ensureSize (1024);
    // The host move is queued for the host instead: two controllers, CC 63 = 4 and CC 43 = 87, and
    // none reach the synthesizer.
    EXPECT_EQ (midi->flushHostBound (buffer), 2);

    std::vector<Cc> got;
    for (const auto meta : buffer)
    {
        const auto m = meta.getMessage();
        got.push_back ({ m.getControllerNumber(), m.getControllerValue() });
    }
    EXPECT_EQ (got, (std::vector<Cc> { { 63, 4 }, { 43, 87 } }));
    EXPECT_TRUE (synth.receivedOther.empty());
}

TEST_F (HostParametersTest, HostMovesReachTheSynthesizersEditBuffer)
{
    settle();
    hostSets ("resonance", 333);
    hostSets ("portamento", 45);
    tick();

    // The simulated synthesizer applies received controllers to its edit buffer: resonance as a
    // wide value at offset 62, portamento as a single byte at 17.
    EXPECT_EQ (synth.readWide (synth.editBuffer, 62), 333);
    EXPECT_EQ (synth.editBuffer[17], 45);
}

//==============================================================================
// Every one of the 68 rows, written from the parameter table: its kind, CC or NRPN number, software-LFO target and
// program bytes; one host move (the exact MIDI that reaches the synthesizer) and one seed from a program each.
using Midi = std::vector<uint8_t>;

// Control change on channel 1 (status 0xB0) as three raw bytes.
Midi cc (int number, int value) { return { 0xB0, (uint8_t) number, (uint8_t) value }; }

// Fine bits first on CC 63, then the coarse value: 709 gives CC 63 = 5 and CC number = 88.
std::vector<Midi> tenBit (int number, int value) { return { cc (63, value & 7), cc (number, value >> 3) }; }

// NRPN select on CC 99 and CC 98, then the data entry value on CC 6.
std::vector<Midi> nrpn (int number, int value) { return { cc (99, 0), cc (98, number), cc (6, value) }; }

// One row of the parameter table. In the rows below, kind 2 rows are sent with tenBit, kinds 5 and
// 6 as NRPNs, and kind 7 rows send nothing and map to an engine setting.
struct TableRow
{
    const char* id;
    // The numeric kind the spec table must hold for this row.
    int kind;
    int number;           // CC or NRPN, -1 for the joystick and software-LFO rows
    int lfoTarget;        // -1 none
    int lfoParam;         // -1 none
    // The spec's inversion flag; only arpLatch sets it.
    bool invert;
    int moveTo;           // the host's new value
    std::vector<Midi> sent; // exactly what the synthesizer receives for it
    int low = -1;         // program bytes, in a USER program; -1 for a row that is never seeded
    int high = -1;        // -1 for a one-byte value
    bool sevenBitForm = false; // the 16-bit value shifted right by 3
};

// Names a failing row by its id instead of by raw bytes.
void PrintTo (const TableRow& row, std::ostream* os) { *os << row.id; }

constexpr int none = -1;

// clang-format off
const TableRow tableRows[] = {
    { "vco1Pitch",   2,  34, 41, none, false, 709, tenBit (34, 709),  24,  25 },
    { "vco1Shape",   2,  36, 42, none, false, 709, tenBit (36, 709),  26,  27 },
    { "vco2Pitch",   2,  35, 43, none, false, 709, tenBit (35, 709),  30,  31 },
    { "vco2Shape",   2,  37, 44, none, false, 709, tenBit (37, 709),  32,  33 },
    { "crossMod",    2,  41, 45, none, false, 709, tenBit (41, 709),  36,  37 },
    { "multiShape",  2,  54, 46, none, false, 709, tenBit (54, 709),  46,  47 }, // USER's pair
    { "multiShift",  2, 104, 36, none, false, 709, tenBit (104, 709), 52,  53 }, // USER's pair
    { "vco1Level",   2,  39, 47, none, false, 709, tenBit (39, 709),  54,  55 },
    { "vco2Level",   2,  40, 48, none, false, 709, tenBit (40, 709),  56,  57 },
    { "multiLevel",  2,  33, 49, none, false, 709, tenBit (33, 709),  58,  59 },
    { "cutoff",      2,  43, 50, none, false, 709, tenBit (43, 709),  60,  61 },
    { "resonance",   2,  44, 51, none, false, 709, tenBit (44, 709),  62,  63 },
    { "ampEgA",      2,  16, 52, none, false, 709, tenBit (16, 709),  66,  67 },
    { "ampEgD",      2,  17, 53, none, false, 709, tenBit (17, 709),  68,  69 },
    { "ampEgS",      2,  18, 54, none, false, 709, tenBit (18, 709),  70,  71 },
    { "ampEgR",      2,  19, 55, none, false, 709, tenBit (19, 709),  72,  73 },
    { "egA",         2,  20, 56, none, false, 709, tenBit (20, 709),  74,  75 },
    { "egD",         2,  21, 57, none, false, 709, tenBit (21, 709),  76,  77 },
    { "egInt",       2,  22, 58, none, false, 709, tenBit (22, 709),  78,  79 },
    { "lfoRate",     2,  24, 59, none, false, 709, tenBit (24, 709),  83,  84 },
    { "lfoInt",      2,  26, 60, none, false, 709, tenBit (26, 709),  85,  86 },
    { "voiceDepth",  2,  27, 40, none, false, 709, tenBit (27, 709),  19,  20 },
    { "portamento",  0,   5, 39, none, false, 100, { cc (5, 100) },   17 },
    { "modTime",     2,  28, 61, none, false, 709, tenBit (28, 709),  95,  96 },
    { "modDepth",    2,  29, 62, none, false, 709, tenBit (29, 709),  97,  98 },
    { "delayTime",   2, 105, 65, none, false, 709, tenBit (105, 709), 101, 102 },
    { "delayDepth",  2, 106, 66, none, false, 709, tenBit (106, 709), 103, 104 },
    { "delayMix",    0, 107, 37, none, false, 100, { cc (107, 100) }, 151, 152, true },
    { "reverbTime",  2, 108, 63, none, false, 709, tenBit (108, 709), 107, 108 },
    { "reverbDepth", 2, 109, 64, none, false, 709, tenBit (109, 709), 109, 110 },
    { "reverbMix",   0, 110, 38, none, false, 100, { cc (110, 100) }, 153, 154, true },
    { "joyX",        3, none, none, none, false, 500, { { 0xE0, 0x7F, 0x7F } } },
    { "joyY",        4, none, none, none, false, -30, { cc (2, 30) } },
    { "modFxOn",     1,  92, none, none, false,   1, { cc (92, 127) } },
    { "modFxType",   1,  88, none, none, false,   3, { cc (88, 95) } },
    { "delayOn",     1,  93, none, none, false,   1, { cc (93, 127) } },
    { "delayType",   1,  89, none, none, false,   3, { cc (89, 22) } },  // the middle of HIPASS, 20..25
    { "reverbOn",    1,  94, none, none, false,   1, { cc (94, 127) } },
    { "reverbType",  1,  90, none, none, false,   9, { cc (90, 67) } },  // the middle of HORROR, 64..71
    { "progLevel",   5,  63, none, none, false, 100, nrpn (63, 100) },
    { "bendPlus",    5,  32, none, none, false,  12, nrpn (32, 12) },
    { "bendMinus",   5,  33, none, none, false,   7, nrpn (33, 7) },
    { "multiOct",    5,  58, none, none, false,   3, nrpn (58, 3) },
    { "lfoKeySync",  5,  52, none, none, false,   1, nrpn (52, 1) },
    { "lfoVoiceSy",  5,  53, none, none, false,   1, nrpn (53, 1) },
    { "arpLatch",    5,  16, none, none, true,    1, nrpn (16, 0) },
    { "portaMode",   6,  61, none, none, false,   0, nrpn (61, 0) },
    { "portaBpm",    6,  62, none, none, false,   1, nrpn (62, 127) },
    { "egLegato",    6,  60, none, none, false,   0, nrpn (60, 0) },
    { "lfoTgtOsc",   6,  54, none, none, false,   2, nrpn (54, 85) },
    { "lfo2Rate",    7, none, none,  0, false,  10, {} },
    { "lfo2Int",     7, none, none,  1, false, -60, {} },
    { "lfo2Wave",    7, none, none,  2, false,   3, {} },
    { "lfo2Mode",    7, none, none,  3, false,   2, {} },
    { "lfo2Phase",   7, none, none,  4, false, 270, {} },
    { "lfo2Slew",    7, none, none,  5, false,  50, {} },
    { "lfo2Key",     7, none, none,  6, false,   1, {} },
    { "lfo3Rate",    7, none, none,  7, false, 100, {} },
    { "lfo3Int",     7, none, none,  8, false, 127, {} },
    { "lfo3Wave",    7, none, none,  9, false,   4, {} },
    { "lfo3Mode",    7, none, none, 10, false,   1, {} },
    { "lfo3Phase",   7, none, none, 11, false,  45, {} },
    { "lfo3Slew",    7, none, none, 12, false,   7, {} },
    { "lfo3Key",     7, none, none, 13, false,   1, {} },
    { "logicInt",    7, none, none, 14, false,  33, {} },
    { "logicFn",     7, none, none, 15, false,   2, {} },
    { "xfadeInt",    7, none, none, 16, false, -127, {} },
    { "xfadeMix",    7, none, none, 17, false,   0, {} },
};
// clang-format on

// The engine setting a software-LFO row mirrors, read as the host sees it.
int engineSetting (const SoftwareLfoEngine& engine, int lfoParam)
{
    // Reads the engine field that the row's lfoParam index 0..17 mirrors; phases are rounded to
    // whole degrees as the parameters show them, and any other index yields 0.
    const auto& lfo2 = engine.lfos[0];
    const auto& lfo3 = engine.lfos[1];
    switch (lfoParam)
    {
        case 0: return lfo2.rate;
        case 1: return engine.lfoDepths[0];
        case 2: return lfo2.waveform;
        case 3: return lfo2.rateMode;
        case 4: return (int) std::lround (lfo2.phaseDeg);
        case 5: return lfo2.slew;
        case 6: return lfo2.keySync ? 1 : 0;
        case 7: return lfo3.rate;
        case 8: return engine.lfoDepths[1];
        case 9: return lfo3.waveform;
        case 10: return lfo3.rateMode;
        case 11: return (int) std::lround (lfo3.phaseDeg);
        case 12: return lfo3.slew;
        case 13: return lfo3.keySync ? 1 : 0;
        case 14: return engine.logicDepth;
        case 15: return engine.logicFunction;
        case 16: return engine.xfadeDepth;
        case 17: return engine.xfadeMix;
        default: return 0;
    }
}

class HostParameterRows : public HostParametersTest, public ::testing::WithParamInterface<TableRow>
{
protected:
    // Raw bytes of every received message, controllers and pitch bends alike, so a row's expected
    // MIDI is compared exactly.
    std::vector<Midi> midiSent() const
    {
        std::vector<Midi> out;
        for (const auto& m : synth.receivedOther)
            out.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        return out;
    }

    // A USER program holding 0 everywhere but in this row's bytes, whose value is distinct from every row's default.
    static PatchData programForRow (const TableRow& row, int& expected)
    {
        // Zeros everywhere mean every seeded row other than this one should read 0 afterwards.
        PatchData program;
        std::fill (program.bytes.begin(), program.bytes.end(), 0);
        // Byte 38 selects the USER engine type, so the USER pair offsets listed for multiShape and
        // multiShift are the ones read.
        program.bytes[38] = 2; // USER
        if (row.high < 0)
        {
            program.bytes[(size_t) row.low] = 77;
            program.bytes[(size_t) row.low + 1] = 1; // read as a wide value, the row would show 333
            expected = 77;
            return program;
        }
        // Two-byte rows store low byte 0xA9 and high byte 0x02.
        program.bytes[(size_t) row.low] = 0xA9;  // 0x2A9 = 681
        program.bytes[(size_t) row.high] = 0x02;
        // Rows stored in the 7-bit form give 681 >> 3 = 85.
        expected = row.sevenBitForm ? 681 >> 3 : 681;
        return program;
    }
};

TEST_P (HostParameterRows, RowHoldsItsKindNumberTargetAndInversion)
{
    const auto& row = GetParam();
    // The row's spec entry, found by id, must agree with every table column.
    const auto& spec = HostParametersSpecs[indexOf (row.id)];

    EXPECT_EQ (spec.kind, row.kind);
    EXPECT_EQ (spec.number, row.number);
    EXPECT_EQ (spec.lfoTargetId, row.lfoTarget);
    EXPECT_EQ (spec.lfoParam, row.lfoParam);
    EXPECT_EQ (spec.invert, row.invert);
}

TEST_P (HostParameterRows, HostMoveSendsExactlyItsMidiAndRecentresItsBaseline)
{
    const auto& row = GetParam();
    settle();

    hostSets (row.id, row.moveTo);
    tick();

    // Exactly the listed bytes must arrive, and nothing else; LFO-setting rows expect nothing at
    // all.
    EXPECT_EQ (midiSent(), row.sent);
    // Rows with an LFO target re-centre its baseline on the host's value.
    if (row.lfoTarget >= 0)
        EXPECT_DOUBLE_EQ (engine->baselines[(size_t) (row.lfoTarget - 36)], row.moveTo);
    if (row.lfoParam >= 0)
        EXPECT_EQ (engineSetting (*engine, row.lfoParam), row.moveTo);
}

TEST_P (HostParameterRows, SeedReadsItsOwnBytesOnly)
{
    const auto& row = GetParam();
    settle();

    // A row without program bytes stays unchanged even by a program full of 0x55.
    if (row.low < 0)
    {
        // Not seeded: a program full of values leaves it as it is.
        PatchData program;
        std::fill (program.bytes.begin(), program.bytes.end(), 0x55);
        const int before = param (row.id).get();
        host->seedFromPatch (program);
        EXPECT_EQ (param (row.id).get(), before);
        return;
    }

    int expected = 0;
    host->seedFromPatch (programForRow (row, expected));

    // Beyond the row's own value and baseline, every other seeded row must still read 0, proving
    // the seeding read no neighbouring bytes for it.
    EXPECT_EQ (param (row.id).get(), expected);
    EXPECT_DOUBLE_EQ (engine->baselines[(size_t) (row.lfoTarget - 36)], expected);
    for (const auto& other : tableRows)
        if (other.low >= 0 && std::string (other.id) != row.id)
            EXPECT_EQ (param (other.id).get(), 0) << other.id;
    EXPECT_TRUE (synth.receivedOther.empty());
}

// Each case is named by its row's id.
INSTANTIATE_TEST_SUITE_P (AllRows, HostParameterRows, ::testing::ValuesIn (tableRows),
                          [] (const ::testing::TestParamInfo<TableRow>& info) { return std::string (info.param.id); });

// The table must list every parameter in the host's order, so the per-row tests cover all 68.
TEST (HostParameterRowsTable, CoversEveryParameterInHostOrder)
{
    ASSERT_EQ ((int) std::size (tableRows), HostParameters::parameterCount);
    for (int i = 0; i < HostParameters::parameterCount; ++i)
        EXPECT_STREQ (HostParametersSpecs[i].id, tableRows[i].id) << i;
}

//==============================================================================
// The multi-engine shape and shift are seeded from the pair of the program's engine type.
struct EngineSeed
{
    // Case name, the type byte at offset 38, and the offsets of the shape and shift pairs expected
    // to be read.
    const char* name;
    int typeByte;
    int shapeOffset;
    int shiftOffset;
};

void PrintTo (const EngineSeed& c, std::ostream* os) { *os << c.name; }

class HostParametersEngineSeed : public HostParametersTest, public ::testing::WithParamInterface<EngineSeed>
{
};

// Each pair at 42..52 holds low byte equal to its offset and high byte 1, so a value of 0x100 +
// offset reveals which pair was read.
TEST_P (HostParametersEngineSeed, ShapeAndShiftAreSeededFromThePairOfTheEngineType)
{
    const auto& c = GetParam();
    settle();

    // Every pair holds a different value: 0x100 + its offset.
    PatchData program;
    std::fill (program.bytes.begin(), program.bytes.end(), 0);
    for (int offset = 42; offset <= 52; offset += 2)
    {
        program.bytes[(size_t) offset] = (uint8_t) offset;
        program.bytes[(size_t) offset + 1] = 1;
    }
    // Type 0 selects the pairs at 42 and 48, 1 those at 44 and 50, and 2 or any higher byte those
    // at 46 and 52.
    program.bytes[38] = (uint8_t) c.typeByte;

    host->seedFromPatch (program);

    EXPECT_EQ (param ("multiShape").get(), 0x100 + c.shapeOffset);
    EXPECT_EQ (param ("multiShift").get(), 0x100 + c.shiftOffset);
    // Shape's baseline is LFO target 46 and shift's is target 36.
    EXPECT_DOUBLE_EQ (engine->baselines[46 - 36], 0x100 + c.shapeOffset);
    EXPECT_DOUBLE_EQ (engine->baselines[36 - 36], 0x100 + c.shiftOffset);
}

INSTANTIATE_TEST_SUITE_P (Engines, HostParametersEngineSeed,
                          ::testing::Values (EngineSeed { "Noise", 0, 42, 48 }, EngineSeed { "Vpm", 1, 44, 50 },
                                             EngineSeed { "User", 2, 46, 52 },
                                             EngineSeed { "TypeByte3CountsAsUser", 3, 46, 52 },
                                             EngineSeed { "TypeByte200CountsAsUser", 200, 46, 52 }),
                          [] (const ::testing::TestParamInfo<EngineSeed>& info) { return std::string (info.param.name); });
//==============================================================================
// Both edges of the four windows

class HostParametersWindow;

// A timing case: its name, the probe to run, the gap to wait, and whether that gap must still fall
// inside the window.
struct HostWindowCase
{
    const char* what;
    bool (HostParametersWindow::*probe) (double); // true when the second event fell inside the window
    double gapMs;
    bool inside;
};

void PrintTo (const HostWindowCase& c, std::ostream* os) { *os << c.what; }

class HostParametersWindow : public HostParametersTest, public ::testing::WithParamInterface<HostWindowCase>
{
public:
    // After a seeding, host-side changes are only remembered.
    bool afterSeeding (double gap)
    {
        // Past construction's window, then a seeding, then the gap, then a host move; nothing sent
        // means the move was held.
        settle();
        host->seedFromPatch (PatchData::makeInit());
        clock.advance (gap);
        hostSets ("resonance", 200);
        tick();
        return ccsSent().empty();
    }

    // After a local change, the host's value is taken as its echo.
    bool afterLocalChange (double gap)
    {
        // An editor change, then the gap, then a different host value; nothing sent means it was
        // taken as an echo.
        settle();
        host->valueChangedInEditor (43, 512);
        clock.advance (gap);
        hostSets ("cutoff", 540);
        tick();
        return ccsSent().empty();
    }

    // After a host move, a seeding leaves the parameter alone.
    bool afterHostMove (double gap)
    {
        // A host move, then the gap, then a seeding of resonance to 10; an unchanged 300 means the
        // seeding skipped it.
        settle();
        hostSets ("resonance", 300);
        tick();
        clock.advance (gap);
        host->seedFromPatch (programWith ({ { 62, 10 } }));
        return param ("resonance").get() == 300;
    }

    // A gesture stays open until a tick more than 300 ms after the last local change.
    bool gestureOpen (double gap)
    {
        // An editor change, then one tick after the gap; the slot's flag shows whether the gesture
        // survived.
        settle();
        host->valueChangedInEditor (43, 512);
        clock.advance (gap);
        tick();
        return slot ("cutoff").gestureOpen;
    }
};

TEST_P (HostParametersWindow, SeparatesInsideFromOutside)
{
    const auto& c = GetParam();
    // Calls the case's probe on this fixture through the member-function pointer.
    EXPECT_EQ ((this->*c.probe) (c.gapMs), c.inside);
}

// Each window is probed one millisecond either side of its edge: the seeding hold at 1500 ms, the
// echo at 500 ms, the host-move keep at 1000 ms, and the gesture at 300 ms.
const HostWindowCase hostWindowCases[] = {
    { "SeedingHoldsHostChangesAt1499ms", &HostParametersWindow::afterSeeding, 1499.0, true },
    { "SeedingHoldEndsAt1500ms", &HostParametersWindow::afterSeeding, 1500.0, false },
    { "LocalChangeEchoAt499ms", &HostParametersWindow::afterLocalChange, 499.0, true },
    { "LocalChangeEchoEndsAt500ms", &HostParametersWindow::afterLocalChange, 500.0, false },
    { "HostMoveKeepsItsValueAt999ms", &HostParametersWindow::afterHostMove, 999.0, true },
    { "HostMoveIsSeededAgainAt1000ms", &HostParametersWindow::afterHostMove, 1000.0, false },
    { "GestureOpenAt300ms", &HostParametersWindow::gestureOpen, 300.0, true },
    { "GestureEndsAt301ms", &HostParametersWindow::gestureOpen, 301.0, false },
};

// CaseNameFromWhat names each case from its what field.
INSTANTIATE_TEST_SUITE_P (Edges, HostParametersWindow, ::testing::ValuesIn (hostWindowCases), CaseNameFromWhat());
} // namespace
