/*
 * Runs two software LFOs, labelled 2 and 3 in the log, plus a logic gate and a crossfader that
 * combine them, on a 2 ms timer, and turns their outputs into MIDI control changes. A source
 * routed to the joystick drives CC 1 (Y+) or CC 2 (Y-) after an NRPN names the target and range; a
 * source on a direct-CC row moves that CC around a baseline kept per row. Notes reach the engine
 * either lock-free from other threads through handNoteOn and handNoteOff, taken at the start of
 * each step by takeNotes, or as listener calls on the message thread. Baselines come from a
 * program, from incoming CCs and from setDirectCcBaseline, and go back into a program through
 * applyBaselinesToPatch. Host tempo, play state and position are read from atomics owned by the
 * caller.
 */
#include "core/SoftwareLfoEngine.h"

#include "device/MidiLog.h"
#include "device/ParamLayout.h"
#include "device/PatchData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int stepIntervalMs = 2;
constexpr double firstStepSeconds = 0.002;
// A step that arrives late, say 50 ms after the last, still advances the LFOs by only 8 ms.
constexpr double maxStepSeconds = 0.008;   // a late step never advances the LFOs by more than this
constexpr double msPerSecond = 1000.0;
constexpr double secondsPerMs = 0.001;

constexpr int maxMidi = 127;
constexpr int maxDepth = 127;
constexpr double depthScale = 127.0;
constexpr int maxTenBit = 1023;
constexpr int bitsPerWord = 64;
// Packing puts arrival number 5 with note 60 at 5 * 256 + 60 = 1340.
constexpr int arrivalShift = 8;                 // a note-on's arrival number sits above the note's low 8 bits
constexpr uint64_t arrivalNoteMask = 0xFF;
constexpr int maxRateMode = MinilogueXD::SoftwareLfo::keyTrackMode;
constexpr int maxLogicFunction = 2;
constexpr double maxPhaseDeg = 360.0;
constexpr double degreesPerCycle = 360.0;

constexpr int bpmRateMode = MinilogueXD::SoftwareLfo::bpmRateMode;
constexpr int randomWaveform = MinilogueXD::SoftwareLfo::randomWave;
constexpr int sampleAndHoldWaveform = MinilogueXD::SoftwareLfo::sampleAndHoldWave;
constexpr int logicAnd = 0;
constexpr int logicOr = 1;
// On the 0..127 output scale, 64 and above is high.
constexpr int outputHigh = 64;             // an LFO output at or above this counts as high for the logic

// Joystick routes: Y+ moved by CC 1 (LFO 2 or the logic), Y- by CC 2 (LFO 3 or the crossfader).
constexpr int yPlusCc = 1;
constexpr int yMinusCc = 2;
constexpr int yPlusAssignNrpn = 34;
constexpr int yPlusRangeNrpn = 35;
constexpr int yMinusAssignNrpn = 36;
constexpr int yMinusRangeNrpn = 37;
// Depth 127 maps to 200 (+100 %) and depth 64 maps to round(50.39) + 100 = 150.
constexpr int rangeZero = 100;             // the synthesizer's 0 %; 200 is +100 %
constexpr double rangeSpan = 100.0;

constexpr int nrpnMsbCc = 99;
constexpr int nrpnLsbCc = 98;
constexpr int dataEntryCc = 6;
constexpr int fineBitsCc = 63;
// A 10-bit value is split into its low 3 bits, sent on CC 63, and its high 7 bits, sent on the
// target CC.
constexpr int fineBitsMask = 7;
constexpr int fineBitsShift = 3;

// Cross-modulation at full depth.
constexpr double rateModOctavesFull = 3.0;
constexpr double depthModFull = 3.0;
constexpr double phaseModFullDeg = 180.0;
constexpr double slewModFull = 127.0;
constexpr double xfadePosModScale = 0.5;
constexpr double maxLevel = 2.0;

// Host position and MIDI clock.
constexpr double defaultBpm = 120.0;
constexpr double secondsPerMinute = 60.0;
constexpr double msPerMinute = 60000.0;
constexpr double maxPositionAgeSeconds = 0.25;
constexpr double clockTicksPerBeat = 24.0;
// A clock reading is used only when its last tick is at most 1 ms in the future and at most two
// tick periods old.
constexpr double clockEarlyToleranceMs = 1.0;
constexpr double clockMaxAgePeriods = 2.0;

// Windows, ms.
constexpr double userMoveHoldMs = 250.0;
constexpr double crossRouteWindowMs = 150.0;
constexpr double debounceWindowMs = 30.0;
constexpr double echoGapMs = 700.0;
constexpr double sameQuestionMs = 1.0;

// The counter is compared before it increments, so 0 to 999 is 1000 steps, about 2 s at 2 ms a
// step.
constexpr int stateLineEverySteps = 999;   // a state line when the counter was above 998: every 1000 steps

constexpr int vco1PitchTarget = 41;
constexpr int vco2PitchTarget = 43;

// Order in which baselines are written into a program (46, the multi-engine shape, never).
constexpr std::array<int, 30> baselineWriteOrder { 36, 39, 40, 41, 42, 43, 44, 45, 47, 48, 49, 50, 51, 52, 53,
                                                   54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 37, 38 };

// The note hand-over runs on the audio thread and the MIDI input thread: it must never take a lock.
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
               && std::atomic<double>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

// This is the fractional part towards minus infinity, so frac(-0.25) is 0.75.
double frac (double x) noexcept { return x - std::floor (x); }

// Gives the position's place inside one bpm division: 5 beats in a 4-beat division gives 0.25.
double fracOfDivision (double position, int rate) noexcept
{
    double f = std::fmod (position / MinilogueXD::SoftwareLfo::bpmDivisionBeats (rate), 1.0);
    // fmod keeps the sign of a negative position, so 1 is added to stay in 0..1.
    if (f < 0.0)
        f += 1.0;
    return f;
}

constexpr auto finiteOr = &MinilogueXD::SoftwareLfo::finiteOr;

juce::String routeWord (SoftwareLfoEngine::NoteRoute route)
{
    return route == SoftwareLfoEngine::NoteRoute::listener ? "LISTENER" : "AUDIO";
}

juce::String flag (bool b) { return b ? "1" : "0"; }

// Ten-bit rows range up to 1023 and seven-bit rows up to 127; the flag selects the CC 63 fine-bits
// send in sendDirect.
constexpr SoftwareLfoEngine::DirectCcTarget row10 (int id, int cc) { return { id, cc, 1023.0, true }; }
constexpr SoftwareLfoEngine::DirectCcTarget row7 (int id, int cc) { return { id, cc, 127.0, false }; }

// Baselines of a new engine, by row: the centre for pitch, shift and the mix levels, else 0.
constexpr double centreTenBit = 512.0;
constexpr double centreSevenBit = 63.5;
// Entries follow the directCcTargets rows: index 0 (ID 36) and indexes 5 and 7 (IDs 41 and 43)
// take the 10-bit centre, and indexes 1 and 2 (IDs 37 and 38) the 7-bit centre.
constexpr std::array<double, SoftwareLfoEngine::directCcTargetCount> startBaselines {
    centreTenBit, centreSevenBit, centreSevenBit, 0, 0, centreTenBit, 0, centreTenBit, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
};

constexpr int newKeyTrackNote = 69;
constexpr int newRate = 64;
} // namespace

// baselines is indexed by target - TargetId::firstDirectCc in setDirectCcBaseline and
// applyBaselinesToPatch, so the rows must stay in ID order without gaps.
const std::array<SoftwareLfoEngine::DirectCcTarget, SoftwareLfoEngine::directCcTargetCount>
    SoftwareLfoEngine::directCcTargets {
        row10 (36, 104), // MULTI SHIFT+SHAPE
        row7 (37, 107),  // DELAY MIX
        row7 (38, 110),  // REVERB MIX
        row7 (39, 5),    // PORTAMENTO
        row10 (40, 27),  // VOICE MODE DEPTH
        row10 (41, 34),  // VCO1 PITCH
        row10 (42, 36),  // VCO1 SHAPE
        row10 (43, 35),  // VCO2 PITCH
        row10 (44, 37),  // VCO2 SHAPE
        row10 (45, 41),  // CROSS MOD
        row10 (46, 54),  // MULTI SHAPE
        row10 (47, 39),  // VCO1 LEVEL
        row10 (48, 40),  // VCO2 LEVEL
        row10 (49, 33),  // MULTI LEVEL
        row10 (50, 43),  // CUTOFF
        row10 (51, 44),  // RESONANCE
        row10 (52, 16),  // A.EG ATTACK
        row10 (53, 17),  // A.EG DECAY
        row10 (54, 18),  // A.EG SUSTAIN
        row10 (55, 19),  // A.EG RELEASE
        row10 (56, 20),  // EG ATTACK
        row10 (57, 21),  // EG DECAY
        row10 (58, 22),  // EG INT
        row10 (59, 24),  // LFO1 RATE
        row10 (60, 26),  // LFO1 INT
        row10 (61, 28),  // MOD FX TIME
        row10 (62, 29),  // MOD FX DEPTH
        row10 (63, 108), // REVERB TIME
        row10 (64, 109), // REVERB DEPTH
        row10 (65, 105), // DELAY TIME
        row10 (66, 106)  // DELAY DEPTH
    };

// A linear search returns the first row using this CC, or -1 when none does.
int SoftwareLfoEngine::directCcIndexForCc (int cc) noexcept
{
    for (int row = 0; row < directCcTargetCount; ++row)
        if (directCcTargets[(size_t) row].cc == cc)
            return row;
    return -1;
}

//==============================================================================
SoftwareLfoEngine::Snapshot::LfoState SoftwareLfoEngine::keptInRange (const Snapshot::LfoState& state) noexcept
{
    // Works on a copy. A non-finite phase becomes 0 before it is clamped to 0..360, and a target
    // outside none..lastDirectCc becomes none; waveform and keySync pass unchanged.
    auto s = state;
    s.rateMode = juce::jlimit (0, maxRateMode, s.rateMode);
    s.rate = juce::jlimit (0, maxMidi, s.rate);
    s.keyTrackNote = juce::jlimit (0, maxMidi, s.keyTrackNote);
    s.slew = juce::jlimit (0, maxMidi, s.slew);
    s.phaseDeg = juce::jlimit (0.0, maxPhaseDeg, finiteOr (s.phaseDeg, 0.0));
    if (s.target < TargetId::none || s.target > TargetId::lastDirectCc)
        s.target = TargetId::none;
    s.depth = juce::jlimit (-maxDepth, maxDepth, s.depth);
    return s;
}

SoftwareLfoEngine::Snapshot SoftwareLfoEngine::keptInRange (const Snapshot& snapshot) noexcept
{
    // Logic and crossfader targets follow the same rule as the LFO targets.
    const auto target = [] (int t) { return t < TargetId::none || t > TargetId::lastDirectCc ? TargetId::none : t; };

    auto s = snapshot;
    s.lfo2 = keptInRange (snapshot.lfo2);
    s.lfo3 = keptInRange (snapshot.lfo3);
    s.logicFunction = juce::jlimit (0, maxLogicFunction, s.logicFunction);
    s.logicTarget = target (s.logicTarget);
    s.logicDepth = juce::jlimit (-maxDepth, maxDepth, s.logicDepth);
    s.xfadeMix = juce::jlimit (0, maxMidi, s.xfadeMix);
    s.xfadeTarget = target (s.xfadeTarget);
    s.xfadeDepth = juce::jlimit (-maxDepth, maxDepth, s.xfadeDepth);
    return s;
}

//==============================================================================
SoftwareLfoEngine::SoftwareLfoEngine (const std::atomic<double>& hostBpm,
                                      const std::atomic<bool>& hostPlaying,
                                      const std::atomic<double>& hostPpq,
                                      const std::atomic<double>& hostPpqTimeMs,
                                      MidiIOManager& midiManager,
                                      const Clock& clockSource)
    : bpmSource (&hostBpm),
      playingSource (&hostPlaying),
      ppqSource (&hostPpq),
      ppqTimeSource (&hostPpqTimeMs),
      midi (&midiManager),
      clock (clockSource)
{
    // New LFOs start at rate 64 with note 69 as their key-track note.
    for (auto& lfo : lfos)
    {
        lfo.rate = newRate;
        lfo.keyTrackNote = newKeyTrackNote;
    }

    baselines = startBaselines;

    midi->listeners.add (this);
    midiTrimMs = 0.0;
    for (auto& lfo : lfos)
        lfo.leadMs = midiTrimMs + audioBlockLeadMs;
    // Steps begin at construction; each one calls timerCallback.
    startTimer (stepIntervalMs);
}

SoftwareLfoEngine::~SoftwareLfoEngine()
{
    // The timer stops before the engine leaves the listeners, so no step can run on an engine
    // being torn down.
    stopTimer();
    midi->listeners.remove (this);
}

//==============================================================================
bool SoftwareLfoEngine::isDriven (int target) const noexcept
{
    // A target counts as driven only when a source points at it with non-zero depth.
    return (lfoTargets[0] == target && lfoDepths[0] != 0) || (lfoTargets[1] == target && lfoDepths[1] != 0)
           || (logicTarget == target && logicDepth != 0) || (xfadeTarget == target && xfadeDepth != 0);
}

// Y+ belongs first to LFO 2, else to the logic; Y- first to LFO 3, else to the crossfader. has is
// false when neither owner is on the joystick.
int SoftwareLfoEngine::routeDepth (bool yPlus, bool& has) const noexcept
{
    has = true;
    if (yPlus)
    {
        if (TargetId::isJoystick (lfoTargets[0]))
            return lfoDepths[0];
        if (TargetId::isJoystick (logicTarget))
            return logicDepth;
    }
    else
    {
        if (TargetId::isJoystick (lfoTargets[1]))
            return lfoDepths[1];
        if (TargetId::isJoystick (xfadeTarget))
            return xfadeDepth;
    }
    has = false;
    return 0;
}

void SoftwareLfoEngine::sendAssign (bool yPlus, int target)
{
    // This is a standard NRPN: MSB 0, LSB the parameter number, then data entry carrying the
    // target; onNrpnSent is told only when it is set.
    const int number = yPlus ? yPlusAssignNrpn : yMinusAssignNrpn;
    midi->sendCC (nrpnMsbCc, 0);
    midi->sendCC (nrpnLsbCc, number);
    midi->sendCC (dataEntryCc, target);
    if (midi->onNrpnSent)
        midi->onNrpnSent (number, target);
}

void SoftwareLfoEngine::sendRange (bool yPlus, int depth)
{
    // A 10-bit NRPN value, always positive: a negative depth inverts the CC 1 / CC 2 values instead.
    const int a = (int) std::lround (std::abs (depth) / depthScale * rangeSpan) + rangeZero;
    midi->sendCC (fineBitsCc, a & fineBitsMask);
    midi->sendCC (nrpnMsbCc, 0);
    midi->sendCC (nrpnLsbCc, yPlus ? yPlusRangeNrpn : yMinusRangeNrpn);
    midi->sendCC (dataEntryCc, (a >> fineBitsShift) & maxMidi);
}

void SoftwareLfoEngine::sendRouteRange (bool yPlus)
{
    bool has = false;
    const int depth = routeDepth (yPlus, has);
    if (has)
        sendRange (yPlus, depth);
}

void SoftwareLfoEngine::setTarget (int lfo, int target)
{
    if (lfo != 0 && lfo != 1)
        return;
    // Setting the same target again sends nothing.
    if (lfoTargets[(size_t) lfo] == target)
        return;
    lfoTargets[(size_t) lfo] = target;
    if (! TargetId::isJoystick (target))
        return;

    const bool yPlus = lfo == 0;
    // Only one source can own a joystick route, so a joystick target takes the route from the
    // logic (Y+) or the crossfader (Y-).
    int& partner = yPlus ? logicTarget : xfadeTarget;
    if (TargetId::isJoystick (partner))
        partner = TargetId::none;
    sendAssign (yPlus, target);
    sendRouteRange (yPlus);
}

void SoftwareLfoEngine::setDepth (int lfo, int depth)
{
    if (lfo != 0 && lfo != 1)
        return;
    // The range is sent again on every call, even when the depth did not change, whenever the
    // route has a joystick owner.
    lfoDepths[(size_t) lfo] = juce::jlimit (-maxDepth, maxDepth, depth);
    sendRouteRange (lfo == 0);
}

void SoftwareLfoEngine::setLogicTarget (int target)
{
    if (logicTarget == target)
        return;
    logicTarget = target;
    if (! TargetId::isJoystick (target))
        return;
    // The logic shares Y+ with LFO 2 and takes the route from it.
    if (TargetId::isJoystick (lfoTargets[0]))
        lfoTargets[0] = TargetId::none;
    sendAssign (true, target);
    sendRouteRange (true);
}

void SoftwareLfoEngine::setLogicDepth (int depth)
{
    logicDepth = juce::jlimit (-maxDepth, maxDepth, depth);
    sendRouteRange (true);
}

void SoftwareLfoEngine::setXfadeTarget (int target)
{
    if (xfadeTarget == target)
        return;
    xfadeTarget = target;
    if (! TargetId::isJoystick (target))
        return;
    // The crossfader shares Y- with LFO 3 and takes the route from it.
    if (TargetId::isJoystick (lfoTargets[1]))
        lfoTargets[1] = TargetId::none;
    sendAssign (false, target);
    sendRouteRange (false);
}

void SoftwareLfoEngine::setXfadeDepth (int depth)
{
    xfadeDepth = juce::jlimit (-maxDepth, maxDepth, depth);
    sendRouteRange (false);
}

void SoftwareLfoEngine::programChangeReceived (int, int)
{
    // Routes in use are noted before the targets are cleared, so only those joystick CCs are
    // returned to 0; depths and LFO settings stay.
    const bool y = TargetId::isJoystick (lfoTargets[0]) || TargetId::isJoystick (logicTarget);
    const bool z = TargetId::isJoystick (lfoTargets[1]) || TargetId::isJoystick (xfadeTarget);
    lfoTargets = { TargetId::none, TargetId::none };
    logicTarget = TargetId::none;
    xfadeTarget = TargetId::none;
    if (y)
        midi->sendCC (yPlusCc, 0);
    if (z)
        midi->sendCC (yMinusCc, 0);
}

SoftwareLfoEngine::Snapshot SoftwareLfoEngine::captureSnapshot() const
{
    const auto state = [this] (size_t i)
    {
        const auto& l = lfos[i];
        Snapshot::LfoState s;
        s.waveform = l.waveform;
        s.rateMode = l.rateMode;
        s.rate = l.rate;
        s.keyTrackNote = l.keyTrackNote;
        s.slew = l.slew;
        s.keySync = l.keySync;
        s.phaseDeg = l.phaseDeg;
        s.target = lfoTargets[i];
        s.depth = lfoDepths[i];
        return s;
    };

    Snapshot snap;
    // Index 0 is stored as lfo2 and index 1 as lfo3.
    snap.lfo2 = state (0);
    snap.lfo3 = state (1);
    snap.logicFunction = logicFunction;
    snap.logicTarget = logicTarget;
    snap.logicDepth = logicDepth;
    snap.xfadeMix = xfadeMix;
    snap.xfadeTarget = xfadeTarget;
    snap.xfadeDepth = xfadeDepth;
    return snap;
}

void SoftwareLfoEngine::setLfoSettings (int lfo, const Snapshot::LfoState& settings) noexcept
{
    // Out-of-range indexes are ignored; the target and depth are left alone, since they are
    // applied through setDepth and setTarget.
    if (lfo < 0 || lfo >= lfoCount)
        return;
    const auto s = keptInRange (settings);
    auto& l = lfos[(size_t) lfo];
    l.waveform = s.waveform;
    l.rateMode = s.rateMode;
    l.rate = s.rate;
    l.keySync = s.keySync;
    l.keyTrackNote = s.keyTrackNote;
    l.phaseDeg = s.phaseDeg;
    l.slew = s.slew;
}

void SoftwareLfoEngine::setLogicFunction (int function) noexcept
{
    // A default Snapshot carrying just this field reuses the clamping rule in keptInRange.
    Snapshot s;
    s.logicFunction = function;
    logicFunction = keptInRange (s).logicFunction;
}

void SoftwareLfoEngine::setXfadeMix (int mix) noexcept
{
    Snapshot s;
    s.xfadeMix = mix;
    xfadeMix = keptInRange (s).xfadeMix;
}

void SoftwareLfoEngine::applyLfoStates (const Snapshot::LfoState& lfo2, const Snapshot::LfoState& lfo3)
{
    const std::array<Snapshot::LfoState, lfoCount> states { keptInRange (lfo2), keptInRange (lfo3) };
    for (int i = 0; i < lfoCount; ++i)
        setLfoSettings (i, states[(size_t) i]);
    // Depths are set before targets, so the range that setTarget sends for a joystick route
    // already carries the new depth.
    setDepth (0, states[0].depth);
    setDepth (1, states[1].depth);
    setTarget (0, states[0].target);
    setTarget (1, states[1].target);
}

void SoftwareLfoEngine::applyLogicAndXfade (int function, int target, int depth, int mix, int xTarget, int xDepth)
{
    Snapshot s;
    s.logicFunction = function;
    s.logicTarget = target;
    s.logicDepth = depth;
    s.xfadeMix = mix;
    s.xfadeTarget = xTarget;
    s.xfadeDepth = xDepth;
    s = keptInRange (s);

    // Each depth again comes before its target. The logic comes before the crossfader, so a
    // joystick crossfader target clears LFO 3's joystick route last.
    setLogicFunction (s.logicFunction);
    setLogicDepth (s.logicDepth);
    setLogicTarget (s.logicTarget);
    setXfadeDepth (s.xfadeDepth);
    setXfadeMix (s.xfadeMix);
    setXfadeTarget (s.xfadeTarget);
}

void SoftwareLfoEngine::applySnapshot (const Snapshot& snapshot)
{
    applyLfoStates (snapshot.lfo2, snapshot.lfo3);
    applyLogicAndXfade (snapshot.logicFunction, snapshot.logicTarget, snapshot.logicDepth, snapshot.xfadeMix,
                        snapshot.xfadeTarget, snapshot.xfadeDepth);
}

//==============================================================================
void SoftwareLfoEngine::handNoteOn (int note, double arrivalMs, bool fromHost) noexcept
{
    // A negative note is ignored; arrival numbers start at 1, so 0 can mean unknown.
    if (note < 0)
        return; // -1 means "no note" in the slot
    const uint64_t arrival = noteArrivals.fetch_add (1, std::memory_order_relaxed) + 1;
    pendingNoteArrival.store ((arrival << arrivalShift) | ((uint64_t) note & arrivalNoteMask), std::memory_order_relaxed);
    pendingNoteMs.store (arrivalMs, std::memory_order_relaxed);
    pendingFromHost.store (fromHost, std::memory_order_relaxed);
    // The note is stored last with release, so takeNotes, which takes it with acquire, also sees
    // the packed arrival, time and host flag. A note-on not yet taken is replaced by the next one.
    pendingNote.store (note, std::memory_order_release);
}

void SoftwareLfoEngine::handNoteOff (int note) noexcept
{
    if (note < 0 || note >= noteCount)
        return;
    // Note-offs draw from the same counter as note-ons, so a release can be ordered against a
    // note-on by number.
    noteOffArrival[(size_t) note].store (noteArrivals.fetch_add (1, std::memory_order_relaxed) + 1,
                                         std::memory_order_relaxed);
    // One bit per note, in 64-bit words; several releases of a note before a step set the bit
    // once, and the arrival stored is the latest.
    noteOffMask[(size_t) (note / bitsPerWord)].fetch_or (uint64_t { 1 } << (note % bitsPerWord),
                                                         std::memory_order_acq_rel);
}

void SoftwareLfoEngine::takeNotes()
{
    // Releases before the note-on: a note-on taken here is then never older than a release taken by an earlier step,
    // while a release older than a note-on an earlier step took is known by its arrival number.
    std::array<uint64_t, noteCount / bitsPerWord> offs {};
    for (size_t word = 0; word < offs.size(); ++word)
        offs[word] = noteOffMask[word].exchange (0, std::memory_order_acq_rel);

    const int n = pendingNote.exchange (-1, std::memory_order_acq_rel);
    const uint64_t packed = pendingNoteArrival.load (std::memory_order_relaxed);
    // Another thread's note-on may have replaced the number since: then its order is unknown and taken as the newest.
    const bool arrivalKnown = n >= 0 && (packed & arrivalNoteMask) == ((uint64_t) n & arrivalNoteMask);
    const uint64_t onArrival = arrivalKnown ? packed >> arrivalShift : 0;

    // A release of this note-on's note that came after it is applied after it: the note ends released.
    bool offFollowsOn = false;
    if (arrivalKnown && n < noteCount)
    {
        auto& word = offs[(size_t) (n / bitsPerWord)];
        const auto bit = uint64_t { 1 } << (n % bitsPerWord);
        // With a note-on numbered 7 and a release numbered 9, the release is removed from the list
        // and applied after the note-on.
        if ((word & bit) != 0 && noteOffArrival[(size_t) n].load (std::memory_order_relaxed) > onArrival)
        {
            offFollowsOn = true;
            word &= ~bit;
        }
    }

    // Host note-offs, lowest note first.
    for (size_t word = 0; word < offs.size(); ++word)
    {
        for (int bit = 0; offs[word] != 0 && bit < bitsPerWord; ++bit)
        {
            const auto mask = uint64_t { 1 } << bit;
            if ((offs[word] & mask) == 0)
                continue;
            offs[word] &= ~mask;
            const int note = (int) word * bitsPerWord + bit;
            const uint64_t offArrival = noteOffArrival[(size_t) note].load (std::memory_order_relaxed);
            // A release numbered 10 after a note-on numbered 12 was applied is skipped, and the
            // note stays held.
            if (offArrival < noteOnApplied[(size_t) note])
                continue; // overtaken by a later note-on of this note that an earlier step applied: it stays held
            // A release of the postponed note that came after it waits, and is applied when the
            // postponed note is.
            if (note == delayedNoteOn && offArrival > delayedNoteOnArrival)
            {
                delayedNoteOff = true; // released after the postponed note-on: applied right after it
                continue;
            }
            applyNoteOffEffects (note);
        }
    }

    // The latest note-on, unless the key-sync delay postpones a host note.
    if (n >= 0)
    {
        // A non-finite or negative delay counts as 0, so the note applies at once.
        const double delay = std::max (0.0, finiteOr (keySyncDelayMs, 0.0));
        if (pendingFromHost.load (std::memory_order_relaxed) && delay > 0.0)
        {
            // A postponed note that has not come due is replaced; a release it already had still counts.
            if (delayedNoteOn >= 0 && delayedNoteOff)
                applyNoteOffEffects (delayedNoteOn);
            delayedNoteOn = n;
            // Due time counts from the note's arrival, not from when this step took it.
            delayedNoteOnDueMs = pendingNoteMs.load (std::memory_order_relaxed) + delay;
            delayedNoteOnArrival = onArrival;
            delayedNoteOff = offFollowsOn;
        }
        else
        {
            // Listener notes and host notes without a delay apply here at once, on the audio
            // route.
            if (arrivalKnown && n < noteCount)
                noteOnApplied[(size_t) n] = onArrival;
            applyNoteOnEffects (n, NoteRoute::audio);
            if (offFollowsOn)
                applyNoteOffEffects (n);
        }
    }

    // A postponed note-on that has come due.
    if (delayedNoteOn >= 0 && clock.hiResMs() >= delayedNoteOnDueMs)
        applyPostponedNote();
}

void SoftwareLfoEngine::applyPostponedNote()
{
    const int note = delayedNoteOn;
    const bool released = delayedNoteOff;
    delayedNoteOn = -1;
    delayedNoteOff = false;
    // An unknown arrival (0) leaves the note's applied arrival as it was.
    if (note < noteCount && delayedNoteOnArrival > 0)
        noteOnApplied[(size_t) note] = delayedNoteOnArrival;
    applyNoteOnEffects (note, NoteRoute::audio);
    if (released)
        applyNoteOffEffects (note);
}

void SoftwareLfoEngine::noteOnReceived (int note, int velocity)
{
    // Velocity 0 is not treated as a note-on here.
    if (velocity <= 0)
        return;
    // A copy of this note may still wait in the hand-over (the input filter's hook runs before the message is
    // queued): apply it first, so a release delivered after this note-on is never overtaken by it.
    takeNotes();
    applyNoteOnEffects (note, NoteRoute::listener);
}

void SoftwareLfoEngine::noteOffReceived (int note)
{
    applyNoteOffEffects (note);
}

void SoftwareLfoEngine::applyNoteOnEffects (int note, NoteRoute route)
{
    // Held notes are tracked only inside the note range, but every LFO takes the note as its
    // key-track note.
    if (note >= 0 && note < noteCount)
        heldNotes[(size_t) note] = true;
    for (auto& lfo : lfos)
        lfo.keyTrackNote = note;

    const double now = clock.hiResMs();
    const auto head = "LFODIAG NOTEON note=" + juce::String (note) + " t=" + juce::String (now, 1) + " via="
                      + routeWord (route);

    // Within 150 ms, a note already reset on the other route is taken as the same key arriving
    // twice; the key-track note has already been updated above.
    if (note == lastKeySyncNote && route != lastKeySyncRoute && now - lastKeySyncMs < crossRouteWindowMs)
    {
        logToMidiFile (head + " CROSS-ROUTE DUPLICATE (no reset)");
        return;
    }
    // Any note within 30 ms of the last reset does not reset again, whatever its number or route.
    if (now - lastKeySyncMs < debounceWindowMs)
    {
        logToMidiFile (head + " DEBOUNCED (no reset)");
        return;
    }

    lastKeySyncMs = now;
    lastKeySyncNote = note;
    lastKeySyncRoute = route;
    logToMidiFile (head + " ppq=" + juce::String (beatPosition, 4) + " hppq=" + juce::String (hostBeatPosition, 4)
                   + " keySync2=" + flag (lfos[0].keySync) + " keySync3=" + flag (lfos[1].keySync));

    for (size_t i = 0; i < lfos.size(); ++i)
    {
        auto& lfo = lfos[i];
        if (! lfo.keySync)
            continue;
        lfo.retrigger = true;
        // Phase 90 degrees, no phase modulation, a 20 ms lead and 2 Hz give 0.25 + 0.04 = 0.29.
        lfo.outputPhase = frac ((lfo.phaseDeg + lfo.phaseModDeg) / degreesPerCycle
                                + lfo.leadMs * secondsPerMs * lfo.frequencyHz);
        // Together with restartPending, this makes the next step advance this LFO by zero time.
        lfo.phase = 0.0;
        restartPending[i] = true;
    }
}

void SoftwareLfoEngine::applyNoteOffEffects (int note)
{
    // After the first release, the sample-and-hold gate follows the held notes.
    noteOffSeen = true;
    if (note >= 0 && note < noteCount)
        heldNotes[(size_t) note] = false;
    const auto held = std::count (heldNotes.begin(), heldNotes.end(), true);
    logToMidiFile ("LFODIAG NOTEOFF note=" + juce::String (note) + " t=" + juce::String (clock.hiResMs(), 1)
                   + " ppq=" + juce::String (beatPosition, 4) + " hppq=" + juce::String (hostBeatPosition, 4)
                   + " held=" + juce::String ((int) held));
}

//==============================================================================
bool SoftwareLfoEngine::shouldIgnoreIncomingCc (int cc)
{
    const int row = directCcIndexForCc (cc);
    // Only a CC whose row target is being driven can be ignored.
    if (row < 0 || ! isDriven (directCcTargets[(size_t) row].targetId))
        return false;

    const double now = clock.hiResMs();
    // A second question about the same CC within 1 ms gets the first answer, so two checks of one
    // message agree.
    if (cc == echoQueryCc && now - echoQueryMs < sameQuestionMs)
        return echoQueryAnswer;

    const auto it = lastIncomingMs.find (cc);
    // Previous CC 43 at 1000 ms and now 1300 ms: the 300 ms gap is under 700, so it is kept as
    // part of a moving stream; a first message or one after 700 ms or more is ignored.
    const bool answer = it == lastIncomingMs.end() || now - it->second >= echoGapMs;
    lastIncomingMs[cc] = now;
    echoQueryCc = cc;
    echoQueryMs = now;
    echoQueryAnswer = answer;
    return answer;
}

void SoftwareLfoEngine::controlChangeReceived (int cc, int value)
{
    const int row = directCcIndexForCc (cc);
    if (row < 0)
        return;
    if (shouldIgnoreIncomingCc (cc))
    {
        logToMidiFile ("LFODIAG RX-CC IGNORED cc=" + juce::String (cc) + " value=" + juce::String (value)
                       + " (isolated message on a modulated target)");
        return;
    }
    // The new baseline also starts the 250 ms hold that sendDirect keeps on this CC.
    baselines[(size_t) row] = juce::jlimit (0.0, directCcTargets[(size_t) row].max, (double) value);
    userMoveMs[cc] = clock.hiResMs();
}

void SoftwareLfoEngine::setDirectCcBaseline (int target, int value)
{
    // Targets outside the direct-CC rows are ignored.
    const int row = target - TargetId::firstDirectCc;
    if (row < 0 || row >= directCcTargetCount)
        return;
    const auto& t = directCcTargets[(size_t) row];
    baselines[(size_t) row] = juce::jlimit (0.0, t.max, (double) value);
    userMoveMs[t.cc] = clock.hiResMs();

    if (target == vco1PitchTarget || target == vco2PitchTarget)
        logToMidiFile ("LFODIAG BASELINE-SET " + juce::String (target == vco1PitchTarget ? "VCO1" : "VCO2")
                       + " value=" + juce::String (value) + " modulatedNow=" + flag (isDriven (target)));
}

void SoftwareLfoEngine::seedBaselinesFromPatch (const PatchData& program)
{
    for (int row = 0; row < directCcTargetCount; ++row)
    {
        const auto& t = directCcTargets[(size_t) row];
        // A target the program cannot supply leaves that baseline as it was.
        if (const auto value = ParamLayout::readTarget (program, t.targetId))
            baselines[(size_t) row] = juce::jlimit (0.0, t.max, (double) *value);
    }
}

int SoftwareLfoEngine::applyBaselinesToPatch (PatchData& program) const
{
    // Only driven targets are written; the count is of writes that ParamLayout reported as done.
    int written = 0;
    for (const int target : baselineWriteOrder)
    {
        if (! isDriven (target))
            continue;
        if (ParamLayout::writeTargetBaseline (program, target,
                                              baselines[(size_t) (target - TargetId::firstDirectCc)]))
            ++written;
    }
    return written;
}

//==============================================================================
void SoftwareLfoEngine::logToMidiFile (const juce::String& text) const
{
    // No instance tag and whatever the logging switch says; the size rule and the process-wide lock still hold.
    MidiLog::append (midi->getLogFile(), {}, text, true);
}

//==============================================================================
bool SoftwareLfoEngine::isSongLocked (int index, bool playing) const noexcept
{
    const auto& lfo = lfos[(size_t) index];
    // A song-locked LFO runs at a bpm rate, is not random, is not key-synced and has no rate
    // modulation, and the host is playing.
    return playing && lfo.rateMode == bpmRateMode && lfo.waveform != randomWaveform && ! lfo.keySync
           && lfo.rateModOctaves == 0.0;
}

void SoftwareLfoEngine::logLfoEvent (int index, double now, double pos, double hp) const
{
    const auto& lfo = lfos[(size_t) index];
    auto line = "LFODIAG LFO" + juce::String (index + 2) + " t=" + juce::String (now, 1);
    if (lfo.outputWrapped)
        line << " CYCLE-WRAP";
    if (lfo.retriggered)
        line << " TRIGGER-RESET";
    line << " phase=" << juce::String (lfo.phase, 4);
    if (lfo.sampled)
        line << " DREW=" << juce::String (lfo.target, 4);
    line << " ppq=" << juce::String (pos, 4) << " hppq=" << juce::String (hp, 4);
    if (lfo.sampleDeferred)
        line << (lfo.deferredRetrigger ? " COALESCED-AWAY=TRIGGER" : " COALESCED-AWAY=WRAP");
    logToMidiFile (line);
}

void SoftwareLfoEngine::logState (double bpm, double hostPpq, bool playing) const
{
    juce::String line ("LFODIAG STATE clk=");
    line << flag (clockFollowing);
    line << (clockFollowing ? " pdc=" + juce::String (clockOffsetMs, 1) : juce::String (" pdc=n/a"));
    line << " ratelimit=on sends=" << sendCount << " ksdelay=" << juce::String (keySyncDelayMs, 1)
         << " lead=" << juce::String (midiTrimMs, 1) << "+" << juce::String (audioBlockLeadMs, 1)
         << " playing=" << flag (playing) << " bpm=" << juce::String (bpm, 2) << " ppq=" << juce::String (hostPpq, 3);
    for (int i = 0; i < lfoCount; ++i)
    {
        const auto& lfo = lfos[(size_t) i];
        line << " | LFO" << (i + 2) << " wave=" << lfo.waveform << " rateMode=" << lfo.rateMode << " rate=" << lfo.rate
             << " keySync=" << flag (lfo.keySync) << " songLocked=" << flag (isSongLocked (i, playing))
             << " target=" << lfoTargets[(size_t) i];
    }
    logToMidiFile (line);
}

void SoftwareLfoEngine::sendDirect (double value, int depth, int row, bool step, double now)
{
    if (depth == 0)
        return;
    const auto& t = directCcTargets[(size_t) row];
    // With value in -1..1, full depth swings half the row's range each side of the baseline:
    // baseline 512, depth 127 and value 1 give 1023.5, clamped to 1023, while value -1 gives 0.5,
    // rounded to 1.
    const double wanted = 0.5 * t.max * (depth / depthScale * value) + baselines[(size_t) row];
    const int e = (int) std::lround (juce::jlimit (0.0, t.max, finiteOr (wanted, 0.0)));

    // Hold after a user move, so the modulation does not fight the hand on the knob.
    if (const auto moved = userMoveMs.find (t.cc); moved != userMoveMs.end() && now - moved->second < userMoveHoldMs)
        return;

    int& lastValue = lastSentValue[t.cc];
    // An unchanged value is never sent again.
    if (lastValue == e)
        return;

    double& lastMs = lastSendMs[t.cc];
    // Between steps, sends to one CC are spaced by glideIntervalMs; a step (wrap, retrigger or new
    // sample) always sends.
    if (! step && now - lastMs < glideIntervalMs)
        return;

    // The last value and time change only when a send happens.
    lastValue = e;
    lastMs = now;
    ++sendCount;

    if (! t.tenBit)
    {
        midi->sendCC (t.cc, e);
        return;
    }
    // Value 700 sends 700 & 7 = 4 on CC 63 when 10-bit CCs are on, then 700 >> 3 = 87 on the
    // target CC.
    const int v = juce::jlimit (0, maxTenBit, e);
    if (midi->use10BitCc.load())
        midi->sendCC (fineBitsCc, v & fineBitsMask);
    midi->sendCC (t.cc, v >> fineBitsShift);
}

//==============================================================================
void SoftwareLfoEngine::timerCallback()
{
    // Notes go first, so a key-sync reset takes effect in this very step.
    takeNotes();

    // Transport.
    const double hostBpm = finiteOr (bpmSource->load (std::memory_order_relaxed), 0.0);
    const bool playing = playingSource->load (std::memory_order_relaxed);
    const double hostPpq = finiteOr (ppqSource->load (std::memory_order_relaxed), 0.0);

    if (playing != lastPlaying)
        logToMidiFile (juce::String ("LFO ENGINE: host transport ") + (playing ? "STARTED" : "STOPPED"));
    // At transport start, bpm-rate LFOs begin at the host position within their division and
    // others at 0; random waveforms keep running.
    if (playing && ! lastPlaying)
    {
        logToMidiFile ("LFO ENGINE: resetting LFO 2/3 phase (transport start, ppq=" + juce::String (hostPpq, 3) + ")");
        for (size_t i = 0; i < lfos.size(); ++i)
        {
            auto& lfo = lfos[i];
            if (lfo.waveform == randomWaveform)
                continue;
            const double f = lfo.rateMode == bpmRateMode ? fracOfDivision (hostPpq, lfo.rate) : 0.0;
            lfo.phase = f;
            lfo.outputPhase = frac (lfo.leadMs * secondsPerMs * lfo.frequencyHz
                                    + (lfo.phaseDeg + lfo.phaseModDeg) / degreesPerCycle + f);
            lfo.retrigger = true;
            restartPending[i] = true;
        }
    }
    lastPlaying = playing;

    // Time.
    const double now = clock.hiResMs();
    // The first step counts 2 ms; a 5 ms gap gives 0.005 s, a 100 ms gap 0.008 s, and a backwards
    // clock 0.
    const double dt = lastTickMs > 0.0 ? juce::jlimit (0.0, maxStepSeconds, (now - lastTickMs) / msPerSecond)
                                       : firstStepSeconds;
    lastTickMs = now;

    // Gate: sample and hold resamples on wraps only while a note is held (or before any note-off).
    const bool gate = ! noteOffSeen || std::find (heldNotes.begin(), heldNotes.end(), true) != heldNotes.end();

    // Lead and inputs. Through the host, output waits for the next audio block.
    const double lead = midiTrimMs + (midi->hasDirectOutput() ? 0.0 : audioBlockLeadMs);
    // Cross-modulation reads the outputs from the previous step, so the order in which the LFOs
    // tick does not matter.
    const std::array<double, 2> uPrev { lfos[0].outputUnit, lfos[1].outputUnit };
    const double loPrev = logicOutput;
    const double xoPrev = xfadeOutput;
    for (auto& lfo : lfos)
    {
        // Modulation amounts are zeroed on every step and come back only from a source still
        // routed to them.
        lfo.rateModOctaves = 0.0;
        lfo.depthMod = 0.0;
        lfo.phaseModDeg = 0.0;
        lfo.slewMod = 0.0;
        lfo.resampleOnWrap = gate;
        lfo.leadMs = lead;
    }

    // Cross-modulation, one step late.
    double logicIntMod = 0.0;
    double xfadeIntMod = 0.0;
    double xfadePosMod = 0.0;
    for (size_t i = 0; i < lfos.size(); ++i)
    {
        const int t = lfoTargets[i];
        // Only cross-modulation IDs from otherRate to crossfader are handled here; other targets
        // are skipped.
        if (t < TargetId::otherRate || t > TargetId::crossfader)
            continue;
        // Previous output 0.75 at depth 127 gives m = 0.5; on otherRate the other LFO moves 1.5
        // octaves.
        const double m = (2.0 * uPrev[i] - 1.0) * lfoDepths[i] / depthScale;
        auto& other = lfos[1 - i];
        switch (t)
        {
            case TargetId::otherRate:  other.rateModOctaves = rateModOctavesFull * m; break;
            case TargetId::otherInt:   other.depthMod = depthModFull * m; break;
            case TargetId::otherPhase: other.phaseModDeg = phaseModFullDeg * m; break;
            case TargetId::otherSlew:  other.slewMod = slewModFull * m; break;
            case TargetId::logicInt:   logicIntMod += m; break;
            case TargetId::xfadeInt:   xfadeIntMod += m; break;
            case TargetId::crossfader: xfadePosMod += m; break;
            default: break;
        }
    }
    // The logic and the crossfader feed each other through their previous outputs.
    if (logicTarget == TargetId::xfadeInt)
        xfadeIntMod += loPrev * logicDepth / depthScale;
    if (xfadeTarget == TargetId::logicInt)
        logicIntMod += xoPrev * xfadeDepth / depthScale;

    // Tempo.
    const double bpm = hostBpm > 0.0 ? hostBpm : defaultBpm;

    // Host position, extrapolated by at most a quarter of a second.
    double hp = hostPpq;
    const double ppqTime = finiteOr (ppqTimeSource->load (std::memory_order_relaxed), 0.0);
    if (ppqTime > 0.0)
        hp += bpm / secondsPerMinute * juce::jlimit (0.0, maxPositionAgeSeconds, (now - ppqTime) / msPerSecond);
    hostBeatPosition = hp;

    // MIDI clock.
    double pos = hp;
    clockFollowing = false;
    const auto reading = midi->clock.read();
    if (reading.valid && reading.running && reading.tickPeriodMs > 0.0)
    {
        const double age = now - reading.lastTickMs;
        if (age >= -clockEarlyToleranceMs && age <= clockMaxAgePeriods * reading.tickPeriodMs)
        {
            // At 120 BPM (tick period 20.83 ms), 48 ticks since start and 10.4 ms since the last
            // tick give (0.5 + 48) / 24 = 2.02 beats.
            const double clockPos = (age / reading.tickPeriodMs + reading.ticksSinceStart) / clockTicksPerBeat;
            pos = clockPos;
            clockFollowing = true;
            const double e = hp - clockPos;
            const double k = bpm > 1.0 ? msPerMinute / bpm : msPerMinute;
            // This is the host-minus-clock offset in beats, taken around the nearest whole beat,
            // in ms, and it only reaches the state line: 0.1 beats at 120 BPM is 50 ms, and 1.9
            // beats is -50 ms.
            clockOffsetMs = k * (e - std::round (e));
        }
    }
    beatPosition = pos;

    // Beat lock while playing: a song-locked LFO is placed on the beat every step.
    for (size_t i = 0; i < lfos.size(); ++i)
    {
        if (! isSongLocked ((int) i, playing))
            continue;
        auto& lfo = lfos[i];
        // A song-locked LFO is placed from the clock or host position each step, and a pending
        // restart is dropped.
        lfo.phase = fracOfDivision (pos, lfo.rate);
        lfo.phaseJumped = true;
        restartPending[i] = false;
    }

    // Advance.
    const double step2 = restartPending[0] ? 0.0 : dt;
    const double step3 = restartPending[1] ? 0.0 : dt;
    restartPending = { false, false };
    const int out2 = lfos[0].tick (step2, bpm);
    const int out3 = lfos[1].tick (step3, bpm);
    const double u2 = lfos[0].outputUnit;
    const double u3 = lfos[1].outputUnit;

    // Event lines.
    for (int i = 0; i < lfoCount; ++i)
        if (lfos[(size_t) i].outputWrapped || lfos[(size_t) i].retriggered)
            logLfoEvent (i, now, pos, hp);

    // State line, about every 2 s.
    if (stateLogCounter++ >= stateLineEverySteps)
    {
        stateLogCounter = 0;
        logState (bpm, hostPpq, playing);
        // sendCount is cleared after each state line, so the line reports the sends made in about
        // 2 s.
        sendCount = 0;
    }

    // Joystick outputs of the LFOs (every step).
    if (TargetId::isJoystick (lfoTargets[0]))
        midi->sendCC (yPlusCc, lfoDepths[0] < 0 ? maxMidi - out2 : out2);
    if (TargetId::isJoystick (lfoTargets[1]))
        midi->sendCC (yMinusCc, lfoDepths[1] < 0 ? maxMidi - out3 : out3);

    // Logic.
    const bool high2 = out2 >= outputHigh;
    const bool high3 = out3 >= outputHigh;
    // Function 0 is AND, 1 is OR, and 2 is exclusive OR.
    const bool g = logicFunction == logicAnd ? (high2 && high3)
                 : logicFunction == logicOr  ? (high2 || high3)
                                             : (high2 != high3);
    // Intensity modulation scales the level within 0..2, and the output is clamped to ±1: a mod of
    // -0.5 gives ±0.5, so p is 95 when high and 32 when low.
    const double level = juce::jlimit (0.0, maxLevel, 1.0 + logicIntMod);
    const double lo = juce::jlimit (-1.0, 1.0, g ? level : -level);
    if (TargetId::isJoystick (logicTarget))
    {
        const int p = (int) std::lround ((lo * 0.5 + 0.5) * maxMidi);
        midi->sendCC (yPlusCc, logicDepth < 0 ? maxMidi - p : p);
    }

    // Crossfader.
    const double x = juce::jlimit (0.0, 1.0, xfadeMix / depthScale + xfadePosMod * xfadePosModScale);
    const double xlevel = juce::jlimit (0.0, maxLevel, 1.0 + xfadeIntMod);
    if (TargetId::isJoystick (xfadeTarget))
    {
        // The joystick value blends the two 0..127 outputs, then scales the blend about the centre
        // by the crossfader level.
        const int c = juce::jlimit (0, maxMidi, (int) std::lround (out2 * (1.0 - x) + out3 * x));
        const double v = juce::jlimit (-1.0, 1.0, ((double) c / maxMidi * 2.0 - 1.0) * xlevel);
        const int q = (int) std::lround ((v * 0.5 + 0.5) * maxMidi);
        midi->sendCC (yMinusCc, xfadeDepth < 0 ? maxMidi - q : q);
    }
    // The unit-scale output used for direct rows and for the logic's next step comes from the unit
    // outputs, not the rounded CC values.
    const double xo = juce::jlimit (-1.0, 1.0, (2.0 * juce::jlimit (0.0, 1.0, u2 * (1.0 - x) + u3 * x) - 1.0) * xlevel);

    logicOutput = lo;
    xfadeOutput = xo;

    // Direct-CC outputs, in row order; within a row LFO 2, LFO 3, logic, crossfader.
    const auto steppedNow = [] (const MinilogueXD::SoftwareLfo& lfo)
    { return lfo.waveform == sampleAndHoldWaveform ? lfo.sampled : (lfo.outputWrapped || lfo.retriggered); };
    const bool s2 = steppedNow (lfos[0]);
    const bool s3 = steppedNow (lfos[1]);
    const double b2 = 2.0 * u2 - 1.0;
    const double b3 = 2.0 * u3 - 1.0;

    const auto isDirect = [] (int t) { return t >= TargetId::firstDirectCc && t <= TargetId::lastDirectCc; };
    // The logic and crossfader outputs are already stored, so returning here still leaves the next
    // step's cross-modulation correct.
    if (! (isDirect (lfoTargets[0]) || isDirect (lfoTargets[1]) || isDirect (logicTarget) || isDirect (xfadeTarget)))
        return;

    // Two sources on one row each call sendDirect; the later one sends only if its value differs
    // and the glide spacing allows.
    for (int row = 0; row < directCcTargetCount; ++row)
    {
        const int id = directCcTargets[(size_t) row].targetId;
        if (lfoTargets[0] == id)
            sendDirect (b2, lfoDepths[0], row, s2, now);
        if (lfoTargets[1] == id)
            sendDirect (b3, lfoDepths[1], row, s3, now);
        if (logicTarget == id)
            sendDirect (lo, logicDepth, row, s2 || s3, now);
        if (xfadeTarget == id)
            sendDirect (xo, xfadeDepth, row, s2 || s3, now);
    }
}
