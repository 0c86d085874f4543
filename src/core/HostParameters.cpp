/*
 * Exposes a fixed table of synth controls as integer host automation parameters and keeps them in
 * step with the editor, with hardware CC, pitch-bend and NRPN traffic, and with the software LFO
 * engine. Incoming values go through follow, which opens a change gesture and sets the parameter.
 * A 16 ms timer spots values the host changed and either sends them as MIDI or engine settings
 * (applyHostMove) or only records them (keepHostValue), and it closes idle gestures. Seeding from
 * a program (seedNow) or restoring state (restore) sets parameters without MIDI and starts a hold.
 * Each slot's lastValue is the last value this object accounted for, and every path compares
 * against it.
 */
#include "core/HostParameters.h"

#include "core/SoftwareLfoEngine.h"
#include "device/MidiIOManager.h"
#include "device/ParamLayout.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
namespace Kind = HostParameterKind;

// Timer period: roughly sixty polls a second, so a host move is sent within one tick of the host
// setting it.
constexpr int timerIntervalMs = 16;
// Passed with each id to juce::ParameterID; the host matches saved automation by id and this hint.
constexpr int parameterVersionHint = 1;
// Marks a table cell with no MIDI number, LFO target or LFO param; checks such as spec.number >= 0
// depend on it being negative.
constexpr int none = -1;

// The four windows, in ms.
constexpr double suppressAfterSeedMs = 1500.0; // host-side changes only remembered, engine not mirrored
// Compared in seedNow with now - lastHostMoveMs.
constexpr double hostMoveProtectsMs = 1000.0;  // a seeding leaves a parameter the host just moved alone
// Compared in timerCallback with now - lastLocalChangeMs: a host value that differs less than 500
// ms after follow is taken as the host reporting back what was set, so it is kept but not sent
// again.
constexpr double hostEchoMs = 500.0;           // the host's value after a local change is its echo
// The check uses a strict >, so a gesture closes on the first tick more than 300 ms after follow
// last ran.
constexpr double gestureHoldMs = 300.0;        // a gesture ends this long after the last local change

// Compared in the constructor with max - min + 1; the widest rows in the table, 0..1023, give
// exactly 1024 and draw no warning.
constexpr int hostConfirmedSteps = 1024;       // most steps a host is known to show

constexpr int ccMax = 127;
// A 10-bit value goes out as a coarse part (value >> 3) on the row's CC and, in 10-bit mode, the
// low three bits on CC 63.
constexpr int tenBitMax = 1023;
constexpr int fineBitsCc = 63;                 // carries the low three bits of a 10-bit value
constexpr int fineBitsMask = 7;
constexpr int fineBitsShift = 3;
// Joystick Y uses two one-sided CCs: positive values on CC 1, negative values on CC 2, each as a
// magnitude 0..127.
constexpr int joystickUpCc = 1;
constexpr int joystickDownCc = 2;
// An NRPN is selected by CC 99 (MSB) and CC 98 (LSB); its value then follows on CC 6.
constexpr int nrpnMsbCc = 99;
constexpr int nrpnLsbCc = 98;
constexpr int dataEntryCc = 6;

// 14-bit pitch bend centres on 8192; dividing by 8192 below the centre and 8191 above it maps 0 to
// -1 and 16383 to +1.
constexpr int pitchBendCentre = 8192;
constexpr int pitchBendMax = 16383;
constexpr double pitchBendDownSpan = 8192.0;  // centre to 0
constexpr double pitchBendUpSpan = 8191.0;    // centre to 16383
// Joystick X runs -500..500; bend 16383 gives 8191 / 8191 * 500 = 500, and bend 0 gives -8192 /
// 8192 * 500 = -500.
constexpr double joystickXSpan = 500.0;       // parameter units from centre to either end
constexpr double joystickYSpan = 127.0;
// The pitch-bend status byte; the channel 0..15 is added into its low nibble.
constexpr int pitchBendStatus = 0xE0;
constexpr int channelMax = 15;
constexpr int dataMask = 0x7F;
constexpr int dataBits = 7;

// Incoming NRPN data is clamped to this 14-bit maximum before decoding.
constexpr int nrpnDataMax = 16383;            // NRPN data carries at most 14 bits

// lfoParam 0..13 forms two blocks of seven: lfoParam / 7 picks the LFO (0 for LFO 2, 1 for LFO 3)
// and lfoParam % 7 the LfoSetting; for example 9 gives LFO 3 waveform.
constexpr int lfoCount = 2;                   // LFO 2 and LFO 3
constexpr int lfoSettingCount = 7;            // settings per software LFO in the LFO-param numbering
// LFO-param numbers after the two LFO blocks, read and written one by one in the switches below.
constexpr int lfoParamLogicDepth = 14;
constexpr int lfoParamLogicFunction = 15;
constexpr int lfoParamXfadeDepth = 16;
constexpr int lfoParamXfadeMix = 17;

// The order must match the lfoParam column of the table within each block of seven rows.
enum LfoSetting
{
    rate = 0,
    depth,
    waveform,
    rateMode,
    phase,
    slew,
    keySync
};

// Nearest integer, halves away from zero; a value that is not finite counts as 0.
int nearest (double x)
{
    // std::lround sends halves away from zero: nearest (2.5) is 3 and nearest (-2.5) is -3.
    return std::isfinite (x) ? (int) std::lround (x) : 0;
}

// Rows whose LFO target is one of the engine's direct-CC targets; their value also lives in the
// program bytes (read and written through ParamLayout) and carries an LFO baseline.
bool hasLfoTarget (const HostParameters::Spec& spec)
{
    return spec.lfoTargetId >= SoftwareLfoEngine::TargetId::firstDirectCc
        && spec.lfoTargetId <= SoftwareLfoEngine::TargetId::lastDirectCc;
}

// Kinds looked up by CC number; the joystick kinds are excluded because they arrive on the
// joystick CCs or as pitch bend.
bool isCcKind (int kind)
{
    return kind == Kind::sevenBitCc || kind == Kind::ccChoice || kind == Kind::tenBitCc;
}

// Kinds looked up by NRPN number in nrpnObserved.
bool isNrpnKind (int kind)
{
    return kind == Kind::nrpn || kind == Kind::nrpnScaled;
}

// MIDI value (CC or NRPN data) to parameter value. scaled: the value is 0..127 standing for 0..max.
int decode (const HostParameters::Spec& spec, int midiValue, bool scaled)
{
    // Without a choice table and without scaling the MIDI value is the parameter value, so a
    // 10-bit CC of 700 gives 700.
    int v = midiValue;

    // With a choice table the result is the index of the first band whose ccMin..ccMax holds the
    // MIDI value.
    if (const auto* table = spec.choices; table != nullptr && table->count > 0)
    {
        // Fallback when no band holds the value: below the first band's minimum gives 0; anything
        // else, including a value that falls in a gap between bands, gives the last index.
        v = midiValue < table->bands[0].ccMin ? 0 : table->count - 1;
        for (int i = 0; i < table->count; ++i)
        {
            if (table->bands[i].ccMin <= midiValue && midiValue <= table->bands[i].ccMax)
            {
                v = i;
                break;
            }
        }
    }
    else if (scaled && spec.max > 0)
    {
        // For example max 4 and MIDI 64 give 64 * 4 / 127 = 2.02, so 2; with max 1, MIDI 63 gives
        // 0.496 (0) and 64 gives 0.504 (1).
        v = nearest ((double) midiValue * spec.max / ccMax);
    }

    // Inversion comes after decoding; for ARP Latch (max 1), data 1 becomes 0.
    if (spec.invert)
        v = spec.max - v;

    // The final clamp also catches a band table with more entries than the row's max.
    return juce::jlimit (spec.min, spec.max, v);
}

// Parameter value to MIDI value. scaled: 0..max is sent as 0..127.
int encode (const HostParameters::Spec& spec, int value, bool scaled)
{
    // Mirrors decode in reverse order: invert first, then pick a band or scale.
    int v = spec.invert ? spec.max - value : value;

    if (const auto* table = spec.choices; table != nullptr && table->count > 0)
    {
        // The index is clamped, so a value out of range picks the first or last band; the band's
        // midpoint is sent, so a band of 10..19 sends 14.
        const auto& band = table->bands[juce::jlimit (0, table->count - 1, v)];
        return (band.ccMin + band.ccMax) / 2;
    }

    // For example max 4 and value 2 give 2 * 127 / 4 = 63.5, so 64; decoding 64 gives 2.02, so 2
    // again.
    if (scaled && spec.max > 0)
        return nearest ((double) v * ccMax / spec.max);

    // Unscaled rows are sent as the parameter value itself.
    return v;
}

// Puts the name in double quotes for log lines.
juce::String quoted (const char* text)
{
    return "\"" + juce::String (text) + "\"";
}
} // namespace

// clang-format off
const HostParameters::Spec HostParametersSpecs[HostParameters::parameterCount] = {
    // id            name                    kind            number min   max   default LFO target LFO param invert choices
    { "vco1Pitch",   "VCO 1 Pitch",          Kind::tenBitCc,    34,    0, 1023,  512, 41, none, false, nullptr },
    { "vco1Shape",   "VCO 1 Shape",          Kind::tenBitCc,    36,    0, 1023,    0, 42, none, false, nullptr },
    { "vco2Pitch",   "VCO 2 Pitch",          Kind::tenBitCc,    35,    0, 1023,  512, 43, none, false, nullptr },
    { "vco2Shape",   "VCO 2 Shape",          Kind::tenBitCc,    37,    0, 1023,    0, 44, none, false, nullptr },
    { "crossMod",    "Cross Mod Depth",      Kind::tenBitCc,    41,    0, 1023,    0, 45, none, false, nullptr },
    { "multiShape",  "Multi Shape",          Kind::tenBitCc,    54,    0, 1023,    0, 46, none, false, nullptr },
    { "multiShift",  "Multi Shift Shape",    Kind::tenBitCc,   104,    0, 1023,    0, 36, none, false, nullptr },
    { "vco1Level",   "VCO 1 Level",          Kind::tenBitCc,    39,    0, 1023, 1023, 47, none, false, nullptr },
    { "vco2Level",   "VCO 2 Level",          Kind::tenBitCc,    40,    0, 1023,    0, 48, none, false, nullptr },
    { "multiLevel",  "Multi Level",          Kind::tenBitCc,    33,    0, 1023,    0, 49, none, false, nullptr },
    { "cutoff",      "Cutoff",               Kind::tenBitCc,    43,    0, 1023, 1023, 50, none, false, nullptr },
    { "resonance",   "Resonance",            Kind::tenBitCc,    44,    0, 1023,    0, 51, none, false, nullptr },
    { "ampEgA",      "Amp EG Attack",        Kind::tenBitCc,    16,    0, 1023,    0, 52, none, false, nullptr },
    { "ampEgD",      "Amp EG Decay",         Kind::tenBitCc,    17,    0, 1023,  512, 53, none, false, nullptr },
    { "ampEgS",      "Amp EG Sustain",       Kind::tenBitCc,    18,    0, 1023, 1023, 54, none, false, nullptr },
    { "ampEgR",      "Amp EG Release",       Kind::tenBitCc,    19,    0, 1023,    0, 55, none, false, nullptr },
    { "egA",         "EG Attack",            Kind::tenBitCc,    20,    0, 1023,    0, 56, none, false, nullptr },
    { "egD",         "EG Decay",             Kind::tenBitCc,    21,    0, 1023,  512, 57, none, false, nullptr },
    { "egInt",       "EG Int",               Kind::tenBitCc,    22,    0, 1023,  512, 58, none, false, nullptr },
    { "lfoRate",     "LFO Rate",             Kind::tenBitCc,    24,    0, 1023,  512, 59, none, false, nullptr },
    { "lfoInt",      "LFO Int",              Kind::tenBitCc,    26,    0, 1023,  512, 60, none, false, nullptr },
    { "voiceDepth",  "Voice Mode Depth",     Kind::tenBitCc,    27,    0, 1023,    0, 40, none, false, nullptr },
    { "portamento",  "Portamento",           Kind::sevenBitCc,   5,    0,  127,    0, 39, none, false, nullptr },
    { "modTime",     "Mod Time",             Kind::tenBitCc,    28,    0, 1023,  512, 61, none, false, nullptr },
    { "modDepth",    "Mod Depth",            Kind::tenBitCc,    29,    0, 1023,  512, 62, none, false, nullptr },
    { "delayTime",   "Delay Time",           Kind::tenBitCc,   105,    0, 1023,  512, 65, none, false, nullptr },
    { "delayDepth",  "Delay Depth",          Kind::tenBitCc,   106,    0, 1023,  512, 66, none, false, nullptr },
    { "delayMix",    "Delay Mix",            Kind::sevenBitCc, 107,    0,  127,   64, 37, none, false, nullptr },
    { "reverbTime",  "Reverb Time",          Kind::tenBitCc,   108,    0, 1023,  594, 63, none, false, nullptr },
    { "reverbDepth", "Reverb Depth",         Kind::tenBitCc,   109,    0, 1023,  382, 64, none, false, nullptr },
    { "reverbMix",   "Reverb Mix",           Kind::sevenBitCc, 110,    0,  127,   64, 38, none, false, nullptr },
    { "joyX",        "Joystick X (Bend)",    Kind::joystickX,  none, -500, 500,    0, none, none, false, nullptr },
    { "joyY",        "Joystick Y (Mod)",     Kind::joystickY,  none, -127, 127,    0, none, none, false, nullptr },
    { "modFxOn",     "Mod FX On",            Kind::ccChoice,    92,    0,    1,    0, none, none, false, nullptr },
    { "modFxType",   "Mod FX Type",          Kind::ccChoice,    88,    0,    4,    0, none, none, false, nullptr },
    { "delayOn",     "Delay On",             Kind::ccChoice,    93,    0,    1,    0, none, none, false, nullptr },
    { "delayType",   "Delay Type",           Kind::ccChoice,    89,    0,   19,    0, none, none, false, &EffectTypes::delay },
    { "reverbOn",    "Reverb On",            Kind::ccChoice,    94,    0,    1,    0, none, none, false, nullptr },
    { "reverbType",  "Reverb Type",          Kind::ccChoice,    90,    0,   17,    0, none, none, false, &EffectTypes::reverb },
    { "progLevel",   "Prog Level",           Kind::nrpn,        63,    0,  120,   89, none, none, false, nullptr },
    { "bendPlus",    "Bend Range +",         Kind::nrpn,        32,    0,   12,    2, none, none, false, nullptr },
    { "bendMinus",   "Bend Range -",         Kind::nrpn,        33,    0,   12,    2, none, none, false, nullptr },
    { "multiOct",    "Multi Octave",         Kind::nrpn,        58,    0,    3,    1, none, none, false, nullptr },
    { "lfoKeySync",  "LFO Key Sync",         Kind::nrpn,        52,    0,    1,    0, none, none, false, nullptr },
    { "lfoVoiceSy",  "LFO Voice Sync",       Kind::nrpn,        53,    0,    1,    0, none, none, false, nullptr },
    { "arpLatch",    "ARP Latch",            Kind::nrpn,        16,    0,    1,    0, none, none, true,  nullptr },
    { "portaMode",   "Portamento Mode",      Kind::nrpnScaled,  61,    0,    1,    1, none, none, false, nullptr },
    { "portaBpm",    "Portamento BPM Sync",  Kind::nrpnScaled,  62,    0,    1,    0, none, none, false, nullptr },
    { "egLegato",    "EG Legato",            Kind::nrpnScaled,  60,    0,    1,    1, none, none, false, nullptr },
    { "lfoTgtOsc",   "LFO Target Osc",       Kind::nrpnScaled,  54,    0,    3,    0, none, none, false, nullptr },
    { "lfo2Rate",    "LFO 2 Rate",           Kind::softwareLfo, none,  0,  127,   64, none,  0, false, nullptr },
    { "lfo2Int",     "LFO 2 Int",            Kind::softwareLfo, none, -127, 127,   0, none,  1, false, nullptr },
    { "lfo2Wave",    "LFO 2 Wave",           Kind::softwareLfo, none,  0,    4,    0, none,  2, false, nullptr },
    { "lfo2Mode",    "LFO 2 Rate Mode",      Kind::softwareLfo, none,  0,    2,    0, none,  3, false, nullptr },
    { "lfo2Phase",   "LFO 2 Phase",          Kind::softwareLfo, none,  0,  360,    0, none,  4, false, nullptr },
    { "lfo2Slew",    "LFO 2 Slew",           Kind::softwareLfo, none,  0,  127,    0, none,  5, false, nullptr },
    { "lfo2Key",     "LFO 2 Key Sync",       Kind::softwareLfo, none,  0,    1,    0, none,  6, false, nullptr },
    { "lfo3Rate",    "LFO 3 Rate",           Kind::softwareLfo, none,  0,  127,   64, none,  7, false, nullptr },
    { "lfo3Int",     "LFO 3 Int",            Kind::softwareLfo, none, -127, 127,   0, none,  8, false, nullptr },
    { "lfo3Wave",    "LFO 3 Wave",           Kind::softwareLfo, none,  0,    4,    0, none,  9, false, nullptr },
    { "lfo3Mode",    "LFO 3 Rate Mode",      Kind::softwareLfo, none,  0,    2,    0, none, 10, false, nullptr },
    { "lfo3Phase",   "LFO 3 Phase",          Kind::softwareLfo, none,  0,  360,    0, none, 11, false, nullptr },
    { "lfo3Slew",    "LFO 3 Slew",           Kind::softwareLfo, none,  0,  127,    0, none, 12, false, nullptr },
    { "lfo3Key",     "LFO 3 Key Sync",       Kind::softwareLfo, none,  0,    1,    0, none, 13, false, nullptr },
    { "logicInt",    "LOGIC Int",            Kind::softwareLfo, none, -127, 127,   0, none, 14, false, nullptr },
    { "logicFn",     "LOGIC Function",       Kind::softwareLfo, none,  0,    2,    0, none, 15, false, nullptr },
    { "xfadeInt",    "XFADER Int",           Kind::softwareLfo, none, -127, 127,   0, none, 16, false, nullptr },
    { "xfadeMix",    "XFADER Mix",           Kind::softwareLfo, none,  0,  127,   64, none, 17, false, nullptr },
};
// clang-format on

HostParameters::HostParameters (juce::AudioProcessor& processor, MidiIOManager& midiToUse,
                                SoftwareLfoEngine& engine, Clock& clockToUse)
    : midi (midiToUse), lfoEngine (engine), clock (clockToUse)
{
    // One slot per table row, in table order; restore and keptApartValues rely on that order to
    // pair the kept-apart values with their slots.
    slots.reserve ((size_t) parameterCount);

    for (const auto& spec : HostParametersSpecs)
    {
        // The host range is the row's min..max, and the default is the row's default value.
        auto param = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { spec.id, parameterVersionHint },
                                                                spec.name, spec.min, spec.max, spec.defaultValue);

        // Warns in the MIDI log when a row has more steps than hostConfirmedSteps.
        if (const int steps = spec.max - spec.min + 1; steps > hostConfirmedSteps)
            midi.logLine ("HOSTPARAM WARNING parameter " + quoted (spec.name) + " has " + juce::String (steps)
                          + " steps, over the " + juce::String (hostConfirmedSteps)
                          + " a host was confirmed to accept - it may not appear at all");

        // The slot points at the table row and at the parameter; the processor owns the parameter
        // after release, so the slot's pointer stays valid as long as the processor does.
        auto slot = std::make_unique<Slot>();
        slot->spec = &spec;
        slot->param = param.get();
        // lastValue starts at the default, so the first tick does not take the default for a host
        // move.
        slot->lastValue = param->get();
        processor.addParameter (param.release());

        // The joystick slots are kept apart from the loop lookups because their input comes on
        // other paths and their hook reports both axes at once.
        if (spec.kind == Kind::joystickX)
            joyXSlot = slot.get();
        else if (spec.kind == Kind::joystickY)
            joyYSlot = slot.get();

        slots.push_back (std::move (slot));
    }

    // NRPNs reported through this callback are followed like hardware input; sendHostMove also
    // reports the NRPNs it sends, so those come back into their own slot here.
    midi.onNrpnSent = [this] (int number, int value) { nrpnObserved (number, value); };
    // Starts in the hold, as after a seed: for the first 1.5 s host values are only recorded and
    // the engine is not mirrored.
    suppressUntilMs = clock.hiResMs() + suppressAfterSeedMs;
    startTimer (timerIntervalMs);
}

HostParameters::~HostParameters()
{
    // The timer and the NRPN callback are stopped first, so neither a tick nor a report reaches
    // this object while it is being destroyed.
    stopTimer();
    midi.onNrpnSent = nullptr;

    // The parameters outlive this object: a gesture left open would stay open in the host for good.
    for (auto& slot : slots)
        if (slot->gestureOpen)
            slot->param->endChangeGesture();
}

//==============================================================================
void HostParameters::follow (Slot& slot, int value)
{
    // An unchanged value with no open gesture has nothing to report; with an open gesture the call
    // still runs, so the timestamp is refreshed and the gesture stays open.
    if (value == slot.lastValue && ! slot.gestureOpen)
        return;

    if (! slot.gestureOpen)
    {
        slot.param->beginChangeGesture();
        slot.gestureOpen = true;
    }

    // timerCallback reads this both for the echo window and for closing the gesture.
    slot.lastLocalChangeMs = clock.hiResMs();
    // setValueNotifyingHost takes a normalised 0..1 value; in 0..1023, a value of 512 becomes 512
    // / 1023, about 0.5.
    slot.param->setValueNotifyingHost (slot.param->convertTo0to1 ((float) value));
    // Read back after setting, so lastValue equals what the parameter stores and the next tick
    // does not see this change as a host move.
    slot.lastValue = slot.param->get();
}

void HostParameters::followAndKeep (Slot& slot, int value)
{
    // The gesture and host update come first; the program is told after.
    follow (slot, value);

    // What the parameter now shows is what a saved project must reopen with, and a row with program bytes is saved
    // through the program. Kept also when the parameter already showed it: the program may not hold it yet.
    const auto& spec = *slot.spec;
    // Passed false, whereas applyHostMove passes true for a host move it has already sent.
    if (hasLfoTarget (spec) && onProgramValue)
        onProgramValue (spec.lfoTargetId, value, false);
}

// Editor values are already in parameter units, so they are only clamped, not decoded. CC numbers
// are unique among the CC kinds in the table, so the first match is the only one.
void HostParameters::valueChangedInEditor (int cc, int value)
{
    for (auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        if (spec.number == cc && isCcKind (spec.kind))
        {
            followAndKeep (*slot, juce::jlimit (spec.min, spec.max, value));
            return;
        }
    }
}

void HostParameters::valueChangedOnHardware (int cc, int value)
{
    // Joystick Y arrives as CC 1 or CC 2 and is handled before the table lookup.
    if (cc == joystickUpCc || cc == joystickDownCc)
    {
        if (joyYSlot == nullptr)
            return;

        // A CC value is 0..127; limiting first also keeps the negation below from overflowing.
        const int amount = juce::jlimit (0, ccMax, value);
        const auto& spec = *joyYSlot->spec;
        // CC 1 gives a positive value and CC 2 a negative one; CC 2 at 100 gives -100.
        follow (*joyYSlot, juce::jlimit (spec.min, spec.max, cc == joystickUpCc ? amount : -amount));
        return;
    }

    for (auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        if (spec.number == cc && isCcKind (spec.kind))
        {
            // A 10-bit CC arrives already combined as 0..1023 and others as 0..127; only ccChoice
            // rows are scaled, and a row with a band table uses its bands instead.
            const int wireMax = spec.kind == Kind::tenBitCc ? tenBitMax : ccMax;
            followAndKeep (*slot, decode (spec, juce::jlimit (0, wireMax, value), spec.kind == Kind::ccChoice));
            return;
        }
    }
}

void HostParameters::pitchBendOnHardware (int value14)
{
    if (joyXSlot == nullptr)
        return;

    // For example 12288 gives d = 4096, and 4096 / 8191 * 500 = 250.03, which rounds to 250.
    const int d = juce::jlimit (0, pitchBendMax, value14) - pitchBendCentre;
    const double span = d < 0 ? pitchBendDownSpan : pitchBendUpSpan;
    const auto& spec = *joyXSlot->spec;
    follow (*joyXSlot, juce::jlimit (spec.min, spec.max, nearest (d / span * joystickXSpan)));
}

// nrpnScaled rows map 0..127 onto 0..max; plain NRPN rows take the data as the value.
void HostParameters::nrpnObserved (int nrpn, int value)
{
    for (auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        if (spec.number == nrpn && isNrpnKind (spec.kind))
        {
            follow (*slot, decode (spec, juce::jlimit (0, nrpnDataMax, value), spec.kind == Kind::nrpnScaled));
            return;
        }
    }
}

//==============================================================================
void HostParameters::seedFromPatch (const PatchData& program)
{
    // The message thread, or a host thread holding its lock (a state restore), seeds at once, so host values set
    // right after the restore are not overwritten by a later seeding.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // With no MessageManager, or with its lock held by this thread (a state restore), the seeding
    // runs at once.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        seedNow (program);
        return;
    }

    // Otherwise the program waits for the next tick; a newer program replaces one still waiting.
    const juce::ScopedLock lock (pendingLock);
    pendingSeed = program;
}

void HostParameters::takePendingSeed()
{
    // Swapping under the lock takes the pending program and leaves none, so each is seeded once
    // and seedNow runs without the lock held.
    std::optional<PatchData> program;
    {
        const juce::ScopedLock lock (pendingLock);
        program.swap (pendingSeed);
    }

    if (program)
        seedNow (*program);
}

void HostParameters::seedNow (const PatchData& program)
{
    // One time for every slot, so the windows below are measured against the same instant.
    const double now = clock.hiResMs();
    int seeded = 0;
    int hostDriven = 0;

    // A parameter the seeding leaves alone (being moved here, or by the host) keeps its LFO baseline as well.
    std::array<double, SoftwareLfoEngine::directCcTargetCount> keptBaselines {};
    // Indexed by target row, the same index used for lfoEngine.baselines.
    std::array<bool, SoftwareLfoEngine::directCcTargetCount> keep {};

    // Only rows with program bytes are seeded; all other parameters keep their values.
    for (auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        if (! hasLfoTarget (spec))
            continue;

        // An open gesture means the value is being moved locally; a host move in the last 1000 ms
        // means the host drives it. Only the latter is counted for the log.
        const bool hostDrivenNow = ! slot->gestureOpen && now - slot->lastHostMoveMs < hostMoveProtectsMs;
        if (slot->gestureOpen || hostDrivenNow)
        {
            hostDriven += hostDrivenNow ? 1 : 0;
            // The target's offset from firstDirectCc gives its baseline row.
            const auto row = (size_t) (spec.lfoTargetId - SoftwareLfoEngine::TargetId::firstDirectCc);
            keep[row] = true;
            keptBaselines[row] = lfoEngine.baselines[row];
            continue;
        }

        // A target the program cannot read counts as 0 before the clamp.
        const int value = juce::jlimit (spec.min, spec.max, ParamLayout::readTarget (program, spec.lfoTargetId).value_or (0));
        // Skipped when both lastValue and the parameter already hold the value, so the host is not
        // notified for no change.
        if (value == slot->lastValue && value == slot->param->get())
            continue;

        // No gesture is opened here, and no MIDI is sent: the value came from the program.
        slot->param->setValueNotifyingHost (slot->param->convertTo0to1 ((float) value));
        slot->lastValue = slot->param->get();
        ++seeded;
    }

    // This sets the baselines from the program, so the kept baselines must be written back after
    // it, not before.
    lfoEngine.seedBaselinesFromPatch (program);
    for (size_t row = 0; row < keep.size(); ++row)
        if (keep[row])
            lfoEngine.baselines[row] = keptBaselines[row];

    // Restarts the hold so host values set in answer to the new values are only recorded.
    suppressUntilMs = now + suppressAfterSeedMs;
    midi.logLine ("HOSTPARAM SEEDED n=" + juce::String (seeded) + " skippedHostDriven=" + juce::String (hostDriven)
                  + " (parameters taken from the patch; no MIDI sent)");
}

//==============================================================================
void HostParameters::timerCallback()
{
    // The waiting seed is applied first, so this tick compares against the seeded values.
    takePendingSeed();

    const double now = clock.hiResMs();

    for (auto& slotPtr : slots)
    {
        auto& slot = *slotPtr;
        const auto& spec = *slot.spec;
        const int v = slot.param->get();

        // The host left a software LFO setting alone, so the engine's own value, if it differs, is
        // mirrored into the parameter, but only outside the hold.
        if (spec.kind == Kind::softwareLfo && v == slot.lastValue)
        {
            const int e = readEngineSetting (spec.lfoParam);
            if (e != v && now >= suppressUntilMs)
            {
                // Only a real change is followed: an engine value outside the range would otherwise keep
                // re-opening the gesture at the same clamped value.
                if (const int n = juce::jlimit (spec.min, spec.max, e); n != v)
                    follow (slot, n);
            }
        }
        else if (v != slot.lastValue)
        {
            // lastValue is updated before branching, so each host change is handled exactly once.
            slot.lastValue = v;
            const bool inHold = now < suppressUntilMs;
            // Sent only outside the hold and 500 ms or more after the last local change; a follow
            // at 1000 ms and a host change seen at 1200 ms is an echo, kept but not sent.
            if (! inHold && now - slot.lastLocalChangeMs >= hostEchoMs)
                applyHostMove (slot, v, now);
            else
                keepHostValue (slot, v, inHold);
        }

        // Closes the gesture once local changes have been quiet for over 300 ms.
        if (slot.gestureOpen && now - slot.lastLocalChangeMs > gestureHoldMs)
        {
            slot.param->endChangeGesture();
            slot.gestureOpen = false;
        }
    }
}

// Order: log, send the value as MIDI or an engine setting, re-centre the LFO baseline and tell the
// program, then report to the hooks.
void HostParameters::applyHostMove (Slot& slot, int value, double now)
{
    const auto& spec = *slot.spec;
    const int v = juce::jlimit (spec.min, spec.max, value);
    // Recorded so a seeding within the next 1000 ms leaves this parameter alone.
    slot.lastHostMoveMs = now;

    midi.logLine ("HOSTPARAM HOST-MOVED " + quoted (spec.name) + " value=" + juce::String (v)
                  + (hasLfoTarget (spec) ? " (re-centres its LFO baseline)" : ""));

    sendHostMove (spec, v);

    if (hasLfoTarget (spec))
    {
        // The host's value becomes the target's baseline.
        lfoEngine.setDirectCcBaseline (spec.lfoTargetId, v);
        if (onProgramValue)
            onProgramValue (spec.lfoTargetId, v, true);
    }

    // The hooks are called last, after MIDI, the baseline and the program have the value.
    callHookAfterHostMove (spec, v);
}

void HostParameters::keepHostValue (Slot& slot, int value, bool inHold)
{
    // Not sent, yet what the host set is what its project saves: the program keeps it, and so does the engine,
    // whose settings its mirror would otherwise put back over the host's value once the hold ends. Outside the
    // hold the engine's own value follows anyway. A target the software LFOs drive keeps the host's value as its
    // baseline, which is what the program stores for it, so a save before this tick and one after it agree.
    const auto& spec = *slot.spec;
    // Clamped to the row's range before it is stored anywhere.
    const int v = juce::jlimit (spec.min, spec.max, value);

    if (hasLfoTarget (spec))
    {
        lfoEngine.setDirectCcBaseline (spec.lfoTargetId, v);
        if (onProgramValue)
            onProgramValue (spec.lfoTargetId, v, false);
    }
    else if (spec.kind == Kind::softwareLfo && inHold)
    {
        writeEngineSetting (spec.lfoParam, v);
    }
}

// Rows whose values are neither in the program bytes nor in the engine, nor joystick axes. Their
// values are saved through keptApartValues and handed back to restore in the same slot order.
bool HostParameters::isKeptApart (const Spec& spec) noexcept
{
    return ! hasLfoTarget (spec) && spec.kind != Kind::softwareLfo && spec.kind != Kind::joystickX
           && spec.kind != Kind::joystickY;
}

std::vector<int> HostParameters::keptApartValues() const
{
    // Values in slot order, one per kept-apart row.
    std::vector<int> values;
    for (const auto& slot : slots)
        if (isKeptApart (*slot->spec))
            values.push_back (slot->param->get());
    return values;
}

// Writes host values the timer has not yet handled (parameter differs from lastValue) into the
// program or the LFO snapshot, so a save taken before the next tick holds them. lastValue is left
// alone, so the tick still handles each change.
void HostParameters::takePendingInto (PatchData& program, SoftwareLfoEngine::Snapshot& live) const
{
    for (const auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        const int v = juce::jlimit (spec.min, spec.max, slot->param->get());
        // Only values not yet accounted for are written.
        if (v == slot->lastValue)
            continue;

        if (hasLfoTarget (spec))
        {
            ParamLayout::writeTarget (program, spec.lfoTargetId, v);
            continue;
        }
        if (spec.kind != Kind::softwareLfo)
            continue;

        // LFO-param 0..6 goes into lfo2 and 7..13 into lfo3; the remainder picks the field.
        if (spec.lfoParam >= 0 && spec.lfoParam < lfoCount * lfoSettingCount)
        {
            auto& lfo = spec.lfoParam < lfoSettingCount ? live.lfo2 : live.lfo3;
            switch (spec.lfoParam % lfoSettingCount)
            {
                case rate:     lfo.rate = v; break;
                case depth:    lfo.depth = v; break;
                case waveform: lfo.waveform = v; break;
                case rateMode: lfo.rateMode = v; break;
                case phase:    lfo.phaseDeg = (double) v; break;
                case slew:     lfo.slew = v; break;
                case keySync:  lfo.keySync = v != 0; break;
                default:       break;
            }
            continue;
        }

        // The logic and crossfade settings follow the two LFO blocks.
        switch (spec.lfoParam)
        {
            case lfoParamLogicDepth:    live.logicDepth = v; break;
            case lfoParamLogicFunction: live.logicFunction = v; break;
            case lfoParamXfadeDepth:    live.xfadeDepth = v; break;
            case lfoParamXfadeMix:      live.xfadeMix = v; break;
            default:                    break;
        }
    }
    // The raw host values are brought into the engine's ranges for the whole snapshot at once.
    live = SoftwareLfoEngine::keptInRange (live);
}

// Sets a parameter with no gesture and no MIDI; lastValue is read back so the timer sees no host
// move.
void HostParameters::setWithoutMidi (Slot& slot, int value)
{
    const auto& spec = *slot.spec;
    slot.param->setValueNotifyingHost (slot.param->convertTo0to1 ((float) juce::jlimit (spec.min, spec.max, value)));
    slot.lastValue = slot.param->get();
}

void HostParameters::restore (const PatchData& program, const std::vector<int>& keptApart)
{
    {
        // A seeding still waiting from another thread is older than this restore.
        const juce::ScopedLock lock (pendingLock);
        // Dropped so a later tick cannot apply it over the restored values.
        pendingSeed.reset();
    }

    // apart walks keptApart in slot order; a shorter vector leaves the remaining kept-apart slots
    // as they are, and extra entries go unused.
    size_t apart = 0;
    int restored = 0;
    for (auto& slot : slots)
    {
        const auto& spec = *slot->spec;
        std::optional<int> value;

        // Program rows take their bytes, software LFO rows the engine's value, joystick axes the
        // centre, and the rest the next kept-apart value.
        if (hasLfoTarget (spec))
            value = ParamLayout::readTarget (program, spec.lfoTargetId).value_or (0);
        else if (spec.kind == Kind::softwareLfo)
            value = readEngineSetting (spec.lfoParam);
        else if (spec.kind == Kind::joystickX || spec.kind == Kind::joystickY)
            value = 0;
        else if (apart < keptApart.size())
            value = keptApart[apart++];

        if (value)
        {
            setWithoutMidi (*slot, *value);
            ++restored;
        }
    }

    // Unlike seedNow, every baseline comes from the program; none is kept.
    lfoEngine.seedBaselinesFromPatch (program);
    // Starts the hold, as a seeding does.
    suppressUntilMs = clock.hiResMs() + suppressAfterSeedMs;
    midi.logLine ("HOSTPARAM SEEDED n=" + juce::String (restored)
                  + " skippedHostDriven=0 (parameters taken from the restored state; no MIDI sent)");
}

void HostParameters::sendHostMove (const Spec& spec, int v)
{
    // Rows without a MIDI number send nothing for the CC and NRPN kinds.
    const bool hasNumber = spec.number >= 0;

    switch (spec.kind)
    {
        case Kind::sevenBitCc:
            if (hasNumber)
                midi.sendCC (spec.number, juce::jlimit (0, ccMax, v));
            break;

        case Kind::ccChoice:
            // A choice is sent as its scaled value or its band's midpoint; rows with max below 1
            // send nothing.
            if (hasNumber && spec.max >= 1)
                midi.sendCC (spec.number, encode (spec, v, true));
            break;

        case Kind::tenBitCc:
            if (hasNumber)
            {
                // In 10-bit mode the low three bits go first on CC 63, then the coarse part; 517
                // sends CC 63 = 5 and 64 on the row's CC.
                const int w = juce::jlimit (0, tenBitMax, v);
                if (midi.use10BitCc.load())
                    midi.sendCC (fineBitsCc, w & fineBitsMask);
                midi.sendCC (spec.number, w >> fineBitsShift);
            }
            break;

        case Kind::joystickX:
        {
            // Both directions scale by 8191; 250 gives 250 / 500 * 8191 = 4095.5, rounded to 4096,
            // plus 8192 = 12288, sent as LSB 0 and MSB 96.
            const int b = nearest (v / joystickXSpan * pitchBendUpSpan) + pitchBendCentre;
            // The channel is clamped to 0..15, so the status byte stays in the pitch-bend range.
            const int channel = juce::jlimit (0, channelMax, midi.midiChannel.load());
            midi.sendMidiMessage (juce::MidiMessage ((juce::uint8) (pitchBendStatus + channel),
                                                     (juce::uint8) (b & dataMask),
                                                     (juce::uint8) ((b >> dataBits) & dataMask)));
            break;
        }

        case Kind::joystickY:
        {
            // The sign of v: 1, -1 or 0.
            const int s = (v > 0) - (v < 0);
            // On a change of direction the old direction's CC is released with 0 first; moving
            // from +40 to -30 sends CC 1 = 0, then CC 2 = 30.
            if (s != joyYDirection)
            {
                if (joyYDirection > 0)
                    midi.sendCC (joystickUpCc, 0);
                else if (joyYDirection < 0)
                    midi.sendCC (joystickDownCc, 0);
                joyYDirection = s;
            }
            // At 0 only the release, if any, is sent.
            if (v > 0)
                midi.sendCC (joystickUpCc, juce::jmin (v, ccMax));
            else if (v < 0)
                midi.sendCC (joystickDownCc, juce::jmin (-v, ccMax));
            break;
        }

        case Kind::nrpn:
        case Kind::nrpnScaled:
            if (hasNumber)
            {
                // The value goes out as one 7-bit data entry; LFO Target Osc at 2 of max 3 sends 2
                // * 127 / 3 = 84.67, rounded to 85.
                const int u = juce::jlimit (0, ccMax, encode (spec, v, spec.kind == Kind::nrpnScaled));
                midi.sendCC (nrpnMsbCc, 0);
                midi.sendCC (nrpnLsbCc, spec.number);
                midi.sendCC (dataEntryCc, u);
                // Through the constructor's callback this follows the sent value back into the
                // same slot.
                if (midi.onNrpnSent)
                    midi.onNrpnSent (spec.number, u);
            }
            break;

        case Kind::softwareLfo:
            // Software LFO settings go to the engine, not to MIDI.
            writeEngineSetting (spec.lfoParam, v);
            break;

        default:
            break;
    }
}

void HostParameters::callHookAfterHostMove (const Spec& spec, int v)
{
    // Hooks get the value in the units it was sent in: CC values encoded, NRPN data clamped to
    // 0..127.
    switch (spec.kind)
    {
        case Kind::sevenBitCc:
        case Kind::ccChoice:
        case Kind::tenBitCc:
            if (onCcFromHost)
                onCcFromHost (spec.number, encode (spec, v, spec.kind == Kind::ccChoice));
            break;

        case Kind::joystickX:
        case Kind::joystickY:
            // Both axes are reported together, each divided by its span; joystick X at 250 reports
            // 0.5.
            if (onJoystickFromHost && joyXSlot != nullptr && joyYSlot != nullptr)
                onJoystickFromHost (joyXSlot->lastValue / joystickXSpan, joyYSlot->lastValue / joystickYSpan);
            break;

        case Kind::nrpn:
        case Kind::nrpnScaled:
            if (onNrpnFromHost)
                onNrpnFromHost (spec.number, juce::jlimit (0, ccMax, encode (spec, v, spec.kind == Kind::nrpnScaled)));
            break;

        case Kind::softwareLfo:
            // The hook carries no value; it only signals a change.
            if (onLfoParamFromHost)
                onLfoParamFromHost();
            break;

        default:
            break;
    }
}

//==============================================================================
int HostParameters::readEngineSetting (int lfoParam) const
{
    if (lfoParam >= 0 && lfoParam < lfoCount * lfoSettingCount)
    {
        // 0 for LFO 2 and 1 for LFO 3, the index into lfos and lfoDepths.
        const int index = lfoParam / lfoSettingCount;
        const auto& lfo = lfoEngine.lfos[(size_t) index];

        switch (lfoParam % lfoSettingCount)
        {
            case rate:     return lfo.rate;
            // Depth is read from lfoDepths, not from the LFO's own settings.
            case depth:    return lfoEngine.lfoDepths[(size_t) index];
            case waveform: return lfo.waveform;
            case rateMode: return lfo.rateMode;
            // Phase is kept in degrees as a double and rounded for the parameter.
            case phase:    return nearest (lfo.phaseDeg);
            case slew:     return lfo.slew;
            case keySync:  return lfo.keySync ? 1 : 0;
            default:       return 0;
        }
    }

    switch (lfoParam)
    {
        case lfoParamLogicDepth:    return lfoEngine.logicDepth;
        case lfoParamLogicFunction: return lfoEngine.logicFunction;
        case lfoParamXfadeDepth:    return lfoEngine.xfadeDepth;
        case lfoParamXfadeMix:      return lfoEngine.xfadeMix;
        default:                    return 0;
    }
}

void HostParameters::writeEngineSetting (int lfoParam, int value)
{
    // Every setting goes through the engine's setters, which keep what the host sends in the engine's ranges.
    if (lfoParam >= 0 && lfoParam < lfoCount * lfoSettingCount)
    {
        const int index = lfoParam / lfoSettingCount;
        // The snapshot supplies the LFO's current settings, so only the one field changes when the
        // whole set is written back.
        const auto snapshot = lfoEngine.captureSnapshot();
        auto settings = index == 0 ? snapshot.lfo2 : snapshot.lfo3;

        switch (lfoParam % lfoSettingCount)
        {
            case rate:     settings.rate = value; break;
            // Depth has its own setter, so this returns without setLfoSettings.
            case depth:    lfoEngine.setDepth (index, value); return;
            case waveform: settings.waveform = value; break;
            case rateMode: settings.rateMode = value; break;
            case phase:    settings.phaseDeg = (double) value; break;
            case slew:     settings.slew = value; break;
            case keySync:  settings.keySync = value != 0; break;
            default:       return;
        }
        // Writes the whole settings set back with one field changed.
        lfoEngine.setLfoSettings (index, settings);
        return;
    }

    // Logic and crossfade settings each have their own setter.
    switch (lfoParam)
    {
        case lfoParamLogicDepth:    lfoEngine.setLogicDepth (value); break;
        case lfoParamLogicFunction: lfoEngine.setLogicFunction (value); break;
        case lfoParamXfadeDepth:    lfoEngine.setXfadeDepth (value); break;
        case lfoParamXfadeMix:      lfoEngine.setXfadeMix (value); break;
        default:                    break;
    }
}
