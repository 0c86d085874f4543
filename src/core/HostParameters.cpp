#include "core/HostParameters.h"

namespace
{
namespace Kind = HostParameterKind;

constexpr int timerIntervalMs = 16;
constexpr double startupSuppressMs = 1500.0;
constexpr int parameterVersionHint = 1;
constexpr int none = -1;
} // namespace

// clang-format off
const HostParameters::Spec HostParametersSpecs[HostParameters::parameterCount] = {
    // id            name                    kind            number min   max   default LFO target LFO param invert
    { "vco1Pitch",   "VCO 1 Pitch",          Kind::tenBitCc,    34,    0, 1023,  512, 41, none, false },
    { "vco1Shape",   "VCO 1 Shape",          Kind::tenBitCc,    36,    0, 1023,    0, 42, none, false },
    { "vco2Pitch",   "VCO 2 Pitch",          Kind::tenBitCc,    35,    0, 1023,  512, 43, none, false },
    { "vco2Shape",   "VCO 2 Shape",          Kind::tenBitCc,    37,    0, 1023,    0, 44, none, false },
    { "crossMod",    "Cross Mod Depth",      Kind::tenBitCc,    41,    0, 1023,    0, 45, none, false },
    { "multiShape",  "Multi Shape",          Kind::tenBitCc,    54,    0, 1023,    0, 46, none, false },
    { "multiShift",  "Multi Shift Shape",    Kind::tenBitCc,   104,    0, 1023,    0, 36, none, false },
    { "vco1Level",   "VCO 1 Level",          Kind::tenBitCc,    39,    0, 1023, 1023, 47, none, false },
    { "vco2Level",   "VCO 2 Level",          Kind::tenBitCc,    40,    0, 1023,    0, 48, none, false },
    { "multiLevel",  "Multi Level",          Kind::tenBitCc,    33,    0, 1023,    0, 49, none, false },
    { "cutoff",      "Cutoff",               Kind::tenBitCc,    43,    0, 1023, 1023, 50, none, false },
    { "resonance",   "Resonance",            Kind::tenBitCc,    44,    0, 1023,    0, 51, none, false },
    { "ampEgA",      "Amp EG Attack",        Kind::tenBitCc,    16,    0, 1023,    0, 52, none, false },
    { "ampEgD",      "Amp EG Decay",         Kind::tenBitCc,    17,    0, 1023,  512, 53, none, false },
    { "ampEgS",      "Amp EG Sustain",       Kind::tenBitCc,    18,    0, 1023, 1023, 54, none, false },
    { "ampEgR",      "Amp EG Release",       Kind::tenBitCc,    19,    0, 1023,    0, 55, none, false },
    { "egA",         "EG Attack",            Kind::tenBitCc,    20,    0, 1023,    0, 56, none, false },
    { "egD",         "EG Decay",             Kind::tenBitCc,    21,    0, 1023,  512, 57, none, false },
    { "egInt",       "EG Int",               Kind::tenBitCc,    22,    0, 1023,  512, 58, none, false },
    { "lfoRate",     "LFO Rate",             Kind::tenBitCc,    24,    0, 1023,  512, 59, none, false },
    { "lfoInt",      "LFO Int",              Kind::tenBitCc,    26,    0, 1023,  512, 60, none, false },
    { "voiceDepth",  "Voice Mode Depth",     Kind::tenBitCc,    27,    0, 1023,    0, 40, none, false },
    { "portamento",  "Portamento",           Kind::sevenBitCc,   5,    0,  127,    0, 39, none, false },
    { "modTime",     "Mod Time",             Kind::tenBitCc,    28,    0, 1023,  512, 61, none, false },
    { "modDepth",    "Mod Depth",            Kind::tenBitCc,    29,    0, 1023,  512, 62, none, false },
    { "delayTime",   "Delay Time",           Kind::tenBitCc,   105,    0, 1023,  512, 65, none, false },
    { "delayDepth",  "Delay Depth",          Kind::tenBitCc,   106,    0, 1023,  512, 66, none, false },
    { "delayMix",    "Delay Mix",            Kind::sevenBitCc, 107,    0,  127,   64, 37, none, false },
    { "reverbTime",  "Reverb Time",          Kind::tenBitCc,   108,    0, 1023,  594, 63, none, false },
    { "reverbDepth", "Reverb Depth",         Kind::tenBitCc,   109,    0, 1023,  382, 64, none, false },
    { "reverbMix",   "Reverb Mix",           Kind::sevenBitCc, 110,    0,  127,   64, 38, none, false },
    { "joyX",        "Joystick X (Bend)",    Kind::joystickX,  none, -500, 500,    0, none, none, false },
    { "joyY",        "Joystick Y (Mod)",     Kind::joystickY,  none, -127, 127,    0, none, none, false },
    { "modFxOn",     "Mod FX On",            Kind::ccChoice,    92,    0,    1,    0, none, none, false },
    { "modFxType",   "Mod FX Type",          Kind::ccChoice,    88,    0,    4,    0, none, none, false },
    { "delayOn",     "Delay On",             Kind::ccChoice,    93,    0,    1,    0, none, none, false },
    { "delayType",   "Delay Type",           Kind::ccChoice,    89,    0,   19,    0, none, none, false },
    { "reverbOn",    "Reverb On",            Kind::ccChoice,    94,    0,    1,    0, none, none, false },
    { "reverbType",  "Reverb Type",          Kind::ccChoice,    90,    0,   17,    0, none, none, false },
    { "progLevel",   "Prog Level",           Kind::nrpn,        63,    0,  120,   89, none, none, false },
    { "bendPlus",    "Bend Range +",         Kind::nrpn,        32,    0,   12,    2, none, none, false },
    { "bendMinus",   "Bend Range -",         Kind::nrpn,        33,    0,   12,    2, none, none, false },
    { "multiOct",    "Multi Octave",         Kind::nrpn,        58,    0,    3,    1, none, none, false },
    { "lfoKeySync",  "LFO Key Sync",         Kind::nrpn,        52,    0,    1,    0, none, none, false },
    { "lfoVoiceSy",  "LFO Voice Sync",       Kind::nrpn,        53,    0,    1,    0, none, none, false },
    { "arpLatch",    "ARP Latch",            Kind::nrpn,        16,    0,    1,    0, none, none, true  },
    { "portaMode",   "Portamento Mode",      Kind::nrpnScaled,  61,    0,    1,    1, none, none, false },
    { "portaBpm",    "Portamento BPM Sync",  Kind::nrpnScaled,  62,    0,    1,    0, none, none, false },
    { "egLegato",    "EG Legato",            Kind::nrpnScaled,  60,    0,    1,    1, none, none, false },
    { "lfoTgtOsc",   "LFO Target Osc",       Kind::nrpnScaled,  54,    0,    3,    0, none, none, false },
    { "lfo2Rate",    "LFO 2 Rate",           Kind::softwareLfo, none,  0,  127,   64, none,  0, false },
    { "lfo2Int",     "LFO 2 Int",            Kind::softwareLfo, none, -127, 127,   0, none,  1, false },
    { "lfo2Wave",    "LFO 2 Wave",           Kind::softwareLfo, none,  0,    4,    0, none,  2, false },
    { "lfo2Mode",    "LFO 2 Rate Mode",      Kind::softwareLfo, none,  0,    2,    0, none,  3, false },
    { "lfo2Phase",   "LFO 2 Phase",          Kind::softwareLfo, none,  0,  360,    0, none,  4, false },
    { "lfo2Slew",    "LFO 2 Slew",           Kind::softwareLfo, none,  0,  127,    0, none,  5, false },
    { "lfo2Key",     "LFO 2 Key Sync",       Kind::softwareLfo, none,  0,    1,    0, none,  6, false },
    { "lfo3Rate",    "LFO 3 Rate",           Kind::softwareLfo, none,  0,  127,   64, none,  7, false },
    { "lfo3Int",     "LFO 3 Int",            Kind::softwareLfo, none, -127, 127,   0, none,  8, false },
    { "lfo3Wave",    "LFO 3 Wave",           Kind::softwareLfo, none,  0,    4,    0, none,  9, false },
    { "lfo3Mode",    "LFO 3 Rate Mode",      Kind::softwareLfo, none,  0,    2,    0, none, 10, false },
    { "lfo3Phase",   "LFO 3 Phase",          Kind::softwareLfo, none,  0,  360,    0, none, 11, false },
    { "lfo3Slew",    "LFO 3 Slew",           Kind::softwareLfo, none,  0,  127,    0, none, 12, false },
    { "lfo3Key",     "LFO 3 Key Sync",       Kind::softwareLfo, none,  0,    1,    0, none, 13, false },
    { "logicInt",    "LOGIC Int",            Kind::softwareLfo, none, -127, 127,   0, none, 14, false },
    { "logicFn",     "LOGIC Function",       Kind::softwareLfo, none,  0,    2,    0, none, 15, false },
    { "xfadeInt",    "XFADER Int",           Kind::softwareLfo, none, -127, 127,   0, none, 16, false },
    { "xfadeMix",    "XFADER Mix",           Kind::softwareLfo, none,  0,  127,   64, none, 17, false },
};
// clang-format on

HostParameters::HostParameters (juce::AudioProcessor& processor, MidiIOManager& midiToUse,
                                SoftwareLfoEngine& engine, Clock& clockToUse)
    : midi (midiToUse), lfoEngine (engine), clock (clockToUse)
{
    slots.reserve ((size_t) parameterCount);

    for (const auto& spec : HostParametersSpecs)
    {
        auto param = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { spec.id, parameterVersionHint },
                                                                spec.name, spec.min, spec.max, spec.defaultValue);
        auto slot = std::make_unique<Slot>();
        slot->spec = &spec;
        slot->param = param.get();
        slot->lastValue = param->get();
        processor.addParameter (param.release());

        if (spec.kind == Kind::joystickX)
            joyXSlot = slot.get();
        else if (spec.kind == Kind::joystickY)
            joyYSlot = slot.get();

        slots.push_back (std::move (slot));
    }

    suppressUntilMs = clock.hiResMs() + startupSuppressMs;
    startTimer (timerIntervalMs);
}

HostParameters::~HostParameters()
{
    stopTimer();
}

void HostParameters::valueChangedInEditor (int, int) {}
void HostParameters::valueChangedOnHardware (int, int) {}
void HostParameters::pitchBendOnHardware (int) {}
void HostParameters::nrpnObserved (int, int) {}
void HostParameters::seedFromPatch (const PatchData&) {}
void HostParameters::timerCallback() {}
