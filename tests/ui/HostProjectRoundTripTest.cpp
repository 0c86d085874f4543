// A host's project reopens with what its parameters showed when it was saved, whatever moved them: the host, the
// panel, the synthesizer over its own link, or control changes that the host's MIDI carries in.
#include "core/ProcessorFixture.h"

#include "device/ParamLayout.h"
#include "support/CaseNameFromWhat.h"
#include "ui/PanelV2Component.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>

namespace
{
using Page = PanelV2Component;
constexpr double tickMs = 16.0;
constexpr double pastEveryWindowMs = 2000.0; // the longest, the hold after a seeding or a restore, is 1500 ms
constexpr int cutoffTarget = 50;

// A panel move as a user's drag ends it: the control's callback runs once, also when it already showed the value.
void move (juce::Slider& s, double v)
{
    s.setValue (v == s.getMinimum() ? s.getMaximum() : s.getMinimum(), juce::dontSendNotification);
    s.setValue (v, juce::sendNotificationSync);
}

// The seven-bit mix faders run 0..1023 on screen.
void moveMix (XdHFader* f, int v) { move (f->slider, v * 1023.0 / 127.0); }

// The panel control of every parameter with program bytes.
const std::map<std::string, std::function<void (Page&, int)>>& panelMoves()
{
    static const std::map<std::string, std::function<void (Page&, int)>> moves {
        { "vco1Pitch", [] (Page& p, int v) { move (p.vco1Pitch->slider, v); } },
        { "vco1Shape", [] (Page& p, int v) { move (p.vco1Shape->slider, v); } },
        { "vco2Pitch", [] (Page& p, int v) { move (p.vco2Pitch->slider, v); } },
        { "vco2Shape", [] (Page& p, int v) { move (p.vco2Shape->slider, v); } },
        { "crossMod", [] (Page& p, int v) { move (p.crossModKnob->slider, v); } },
        { "multiShape", [] (Page& p, int v) { move (p.multiShapeKnob->slider, v); } },
        { "multiShift", [] (Page& p, int v) { move (p.multiShiftFader->slider, v); } },
        { "vco1Level", [] (Page& p, int v) { move (p.mixerVco1Knob->slider, v); } },
        { "vco2Level", [] (Page& p, int v) { move (p.mixerVco2Knob->slider, v); } },
        { "multiLevel", [] (Page& p, int v) { move (p.mixerMultiKnob->slider, v); } },
        { "cutoff", [] (Page& p, int v) { move (p.cutoffKnob->slider, v); } },
        { "resonance", [] (Page& p, int v) { move (p.resonanceKnob->slider, v); } },
        { "ampEgA", [] (Page& p, int v) { move (p.ampEgKnobs[0]->slider, v); } },
        { "ampEgD", [] (Page& p, int v) { move (p.ampEgKnobs[1]->slider, v); } },
        { "ampEgS", [] (Page& p, int v) { move (p.ampEgKnobs[2]->slider, v); } },
        { "ampEgR", [] (Page& p, int v) { move (p.ampEgKnobs[3]->slider, v); } },
        { "egA", [] (Page& p, int v) { move (p.egKnobs[0]->slider, v); } },
        { "egD", [] (Page& p, int v) { move (p.egKnobs[1]->slider, v); } },
        { "egInt", [] (Page& p, int v) { move (p.egKnobs[2]->slider, v); } },
        { "lfoRate", [] (Page& p, int v) { move (p.lfoRateKnob->slider, v); } },
        { "lfoInt", [] (Page& p, int v) { move (p.lfoIntKnob->slider, v); } },
        { "voiceDepth", [] (Page& p, int v) { move (p.voiceDepthKnob->slider, v); } },
        { "portamento", [] (Page& p, int v) { move (p.portamentoKnob->slider, v); } },
        { "modTime", [] (Page& p, int v) { move (p.modTimeKnob->slider, v); } },
        { "modDepth", [] (Page& p, int v) { move (p.modDepthKnob->slider, v); } },
        { "delayTime", [] (Page& p, int v) { move (p.delayTimeKnob->slider, v); } },
        { "delayDepth", [] (Page& p, int v) { move (p.delayDepthKnob->slider, v); } },
        { "delayMix", [] (Page& p, int v) { moveMix (p.delayMixFader, v); } },
        { "reverbTime", [] (Page& p, int v) { move (p.reverbTimeKnob->slider, v); } },
        { "reverbDepth", [] (Page& p, int v) { move (p.reverbDepthKnob->slider, v); } },
        { "reverbMix", [] (Page& p, int v) { moveMix (p.reverbMixFader, v); } },
        // The software LFO panels' own knobs.
        { "lfo2Rate", [] (Page& p, int v) { move (p.lfo2Panel->rateKnob.slider, v); } },
        { "lfo2Int", [] (Page& p, int v) { move (p.lfo2Panel->depthKnob.slider, v); } },
        { "lfo3Rate", [] (Page& p, int v) { move (p.lfo3Panel->rateKnob.slider, v); } },
        { "lfo3Int", [] (Page& p, int v) { move (p.lfo3Panel->depthKnob.slider, v); } },
    };
    return moves;
}

std::vector<juce::MidiMessage> cc (int number, int value)
{
    return { juce::MidiMessage::controllerEvent (1, number, value) };
}

// A 10-bit value as the synthesizer sends it: CC 63 with the low three bits, then the coarse CC.
std::vector<juce::MidiMessage> tenBitCc (int number, int value)
{
    return { juce::MidiMessage::controllerEvent (1, 63, value & 7),
             juce::MidiMessage::controllerEvent (1, number, value >> 3) };
}

std::vector<juce::MidiMessage> nrpn (int number, int value)
{
    return { juce::MidiMessage::controllerEvent (1, 99, 0), juce::MidiMessage::controllerEvent (1, 98, number),
             juce::MidiMessage::controllerEvent (1, 6, value) };
}

// A processor on the simulated synthesizer with its panel page open, past construction's hold. Plugged, the
// synthesizer talks over its own link; unplugged, over the host's MIDI.
class Rig : public ProcessorFixture
{
public:
    void open (bool plugged)
    {
        build (plugged);
        processor->stopTicking();
        clock.advance (pastEveryWindowMs);
        processor->tick();
        page = std::make_unique<Page> (*processor);
        page->setSize (1400, 600);
    }

    int shown (const char* id) { return hostValue (*processor, id); }

    // The host sets a parameter; the tick takes it.
    void hostSets (const char* id, int value) { ::hostSets (*processor, id, value); }

    // Messages from outside: the synthesizer over its own link when plugged, else a MIDI track of the host. The
    // endpoint's next tick hands them to the listeners.
    void fromOutside (const std::vector<juce::MidiMessage>& messages)
    {
        if (ports->isPlugged())
        {
            for (const auto& m : messages)
                synth.send (m);
        }
        else
        {
            juce::MidiBuffer buffer;
            int position = 0;
            for (const auto& m : messages)
                buffer.addEvent (m, position++);
            runBlock (buffer);
        }
        processor->tick();
    }

    void ticksFor (double ms)
    {
        for (double t = 0.0; t < ms; t += tickMs)
        {
            clock.advance (tickMs);
            processor->tick();
            runBlock();
        }
    }

    std::unique_ptr<Page> page; // goes before the processor
};

//==============================================================================
struct RouteCase
{
    const char* what;
    bool plugged;
    const char* id;
    int moved;
    int other;
    std::function<void (Rig&)> move;
};

void PrintTo (const RouteCase& c, std::ostream* os) { *os << c.what; }

class FollowedValueComesBack : public ::testing::TestWithParam<RouteCase>, public Rig
{
};

class DrivenTargetComesBack : public ::testing::Test, public Rig
{
};
} // namespace

TEST_P (FollowedValueComesBack, AfterASaveAnotherValueAndARestore)
{
    const auto& route = GetParam();
    open (route.plugged);

    route.move (*this);
    ticksFor (pastEveryWindowMs);
    ASSERT_EQ (shown (route.id), route.moved) << "the parameter follows";
    const auto saved = stateOf (*processor);

    hostSets (route.id, route.other);
    ticksFor (pastEveryWindowMs);
    ASSERT_EQ (shown (route.id), route.other);

    restore (*processor, saved);
    EXPECT_EQ (shown (route.id), route.moved);
    ticksFor (pastEveryWindowMs);
    EXPECT_EQ (shown (route.id), route.moved) << "and keeps it";

    auto reopened = another();
    restore (*reopened, saved);
    EXPECT_EQ (hostValue (*reopened, route.id), route.moved) << "in a new instance";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Routes, FollowedValueComesBack, ::testing::Values (
    RouteCase { "panel_knob_ten_bit_cutoff", true, "cutoff", 700, 100,
                [] (Rig& r) { move (r.page->cutoffKnob->slider, 700); } },
    RouteCase { "panel_knob_seven_bit_portamento", true, "portamento", 90, 10,
                [] (Rig& r) { move (r.page->portamentoKnob->slider, 90); } },
    RouteCase { "panel_fader_seven_bit_delay_mix", true, "delayMix", 100, 3,
                [] (Rig& r) { moveMix (r.page->delayMixFader, 100); } },
    RouteCase { "synth_ten_bit_with_low_bits_vco1_pitch", true, "vco1Pitch", 799, 500,
                [] (Rig& r) { r.fromOutside (tenBitCc (34, 799)); } },
    RouteCase { "synth_seven_bit_reverb_mix", true, "reverbMix", 77, 64,
                [] (Rig& r) { r.fromOutside (cc (110, 77)); } },
    RouteCase { "host_midi_ten_bit_vco1_pitch", false, "vco1Pitch", 799, 500,
                [] (Rig& r) { r.fromOutside (tenBitCc (34, 799)); } },
    RouteCase { "host_midi_seven_bit_portamento", false, "portamento", 33, 0,
                [] (Rig& r) { r.fromOutside (cc (5, 33)); } },
    RouteCase { "synth_nrpn_prog_level_kept_apart", true, "progLevel", 100, 20,
                [] (Rig& r) { r.fromOutside (nrpn (63, 100)); } },
    RouteCase { "synth_effect_switch_delay_on_kept_apart", true, "delayOn", 1, 0,
                [] (Rig& r) { r.fromOutside (cc (93, 127)); } },
    RouteCase { "host_move_cutoff", true, "cutoff", 640, 100,
                [] (Rig& r) { r.hostSets ("cutoff", 640); } }),
    CaseNameFromWhat {});
// clang-format on

TEST_F (DrivenTargetComesBack, APanelMoveSavesTheBaselineNotAModulatedValue)
{
    open (true);
    auto& engine = processor->lfoEngine;
    engine.setTarget (0, cutoffTarget); // LFO 2 on Cutoff
    engine.setDepth (0, 100);
    engine.lfos[0].rate = 127;

    const auto modulate = [this] (double ms) {
        for (double t = 0.0; t < ms; t += MinilogueXDAudioProcessor::stepIntervalMs)
        {
            clock.advance (MinilogueXDAudioProcessor::stepIntervalMs);
            processor->step();
        }
    };
    modulate (300.0);
    move (page->cutoffKnob->slider, 300);
    synth.receivedOther.clear();
    modulate (pastEveryWindowMs);

    std::set<int> sentCutoff;
    for (const auto& m : synth.receivedOther)
        if (m.isControllerOfType (43))
            sentCutoff.insert (m.getControllerValue());
    ASSERT_GT (sentCutoff.size(), 2u) << "the synthesizer hears the modulation around the baseline";
    EXPECT_EQ (engine.baselines[cutoffTarget - 36], 300.0);

    const auto saved = stateOf (*processor);
    hostSets ("cutoff", 900);
    ticksFor (pastEveryWindowMs);
    restore (*processor, saved);
    EXPECT_EQ (shown ("cutoff"), 300);
    EXPECT_EQ (ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff), 300);

    auto reopened = another();
    restore (*reopened, saved);
    EXPECT_EQ (hostValue (*reopened, "cutoff"), 300);
}

TEST_F (DrivenTargetComesBack, AnEchoOfTheModulationWritesNothingWhileARunOfTheSynthsKnobIsKept)
{
    open (true);
    processor->lfoEngine.setTarget (0, cutoffTarget);
    processor->lfoEngine.setDepth (0, 100);
    const auto cutoffInProgram = [this] { return ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff); };
    const int before = cutoffInProgram();

    fromOutside (tenBitCc (43, 800)); // isolated: the synthesizer echoing the engine
    EXPECT_EQ (cutoffInProgram(), before);
    EXPECT_EQ (shown ("cutoff"), before);

    ticksFor (100.0);
    fromOutside (tenBitCc (43, 808)); // within 700 ms of the last: the user turning the knob
    EXPECT_EQ (cutoffInProgram(), 808);
    EXPECT_EQ (shown ("cutoff"), 808);
}

//==============================================================================
// What a plug-in validator does: moves every parameter every way it can, saves, moves them all again and restores.
namespace
{
struct FuzzCase
{
    const char* what;
    bool plugged;
    unsigned seed;
};

void PrintTo (const FuzzCase& c, std::ostream* os) { *os << c.what; }

// The parameters whose value is not the expected one, as "id expected->actual".
std::string mismatches (const std::map<std::string, int>& expected, const std::map<std::string, int>& actual)
{
    std::string text;
    for (const auto& [id, value] : expected)
        if (const auto found = actual.find (id); found == actual.end() || found->second != value)
            text += id + " " + std::to_string (value) + "->"
                    + (found == actual.end() ? std::string ("none") : std::to_string (found->second)) + " ";
    return text;
}

class EveryParameterComesBack : public ::testing::TestWithParam<FuzzCase>, public Rig
{
protected:
    // One move of a parameter by a route it has; values from outside are random MIDI values, which the parameter
    // decodes (and limits) as it would any other.
    void moveAtRandom (const HostParameters::Spec& spec, std::mt19937& random)
    {
        const auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
        const int value = pick (spec.min, spec.max);
        const auto panel = panelMoves().find (spec.id);

        switch (pick (0, 2))
        {
            case 0:
                hostSets (spec.id, value);
                return;
            case 1:
                if (panel != panelMoves().end())
                {
                    panel->second (*page, value);
                    return;
                }
                break;
            default:
                break;
        }

        switch (spec.kind)
        {
            case HostParameterKind::sevenBitCc:
            case HostParameterKind::ccChoice:   fromOutside (cc (spec.number, pick (0, 127))); return;
            case HostParameterKind::tenBitCc:   fromOutside (tenBitCc (spec.number, pick (0, 1023))); return;
            case HostParameterKind::nrpn:
            case HostParameterKind::nrpnScaled: fromOutside (nrpn (spec.number, pick (0, 127))); return;
            case HostParameterKind::joystickX:
                fromOutside ({ juce::MidiMessage::pitchWheel (1, pick (0, 16383)) });
                return;
            case HostParameterKind::joystickY:  fromOutside (cc (pick (1, 2), pick (0, 127))); return;
            default:                            hostSets (spec.id, value); return;
        }
    }
};
} // namespace

TEST_P (EveryParameterComesBack, AfterRandomMovesBySeveralRoutes)
{
    const auto& c = GetParam();
    open (c.plugged);
    std::mt19937 random (c.seed);
    const auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    // Targets the software LFOs drive take their baselines into the program; a move of an LFO's INT knob can stop
    // or start the driving.
    processor->lfoEngine.setTarget (0, cutoffTarget);
    processor->lfoEngine.setDepth (0, 60);
    processor->lfoEngine.setTarget (1, 41); // VCO 1 Pitch
    processor->lfoEngine.setDepth (1, -40);

    constexpr int moves = 400;
    for (int i = 0; i < moves; ++i)
    {
        moveAtRandom (HostParametersSpecs[pick (0, HostParameters::parameterCount - 1)], random);
        switch (pick (0, 3))
        {
            case 0:  break;                                // the next move before any tick
            case 1:  ticksFor (tickMs); break;
            default: ticksFor (pick (0, 800)); break;      // into or past the windows of the last moves
        }
    }
    ticksFor (pastEveryWindowMs);

    auto expected = everyValue (*processor);
    const auto saved = stateOf (*processor);
    expected["joyX"] = expected["joyY"] = 0; // a restore centres the joystick

    for (const auto& spec : HostParametersSpecs)
    {
        const int now = hostValue (*processor, spec.id);
        hostSets (spec.id, now == spec.max ? spec.min : now + 1);
    }
    processor->tick();

    restore (*processor, saved);
    EXPECT_EQ (mismatches (expected, everyValue (*processor)), "");
    ticksFor (pastEveryWindowMs);
    EXPECT_EQ (mismatches (expected, everyValue (*processor)), "") << "after the restore's hold";

    auto reopened = another();
    restore (*reopened, saved);
    EXPECT_EQ (mismatches (expected, everyValue (*reopened)), "") << "in a new instance";
}

INSTANTIATE_TEST_SUITE_P (Seeds, EveryParameterComesBack,
                          ::testing::Values (FuzzCase { "synth_link_seed_1", true, 1u },
                                             FuzzCase { "synth_link_seed_2", true, 2u },
                                             FuzzCase { "host_midi_seed_1", false, 1u },
                                             FuzzCase { "host_midi_seed_0x60fc4e8", false, 0x60fc4e8u }),
                          CaseNameFromWhat {});
