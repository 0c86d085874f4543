#pragma once

#include "device/Clock.h"
#include "device/MidiIOManager.h"
#include "device/SoftwareLfo.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <tuple>

class PatchData;

// Two extra LFOs (LFO 2 and LFO 3; the synthesizer's own is LFO 1), a logic combiner of their outputs and a
// crossfader between them. Every 2 ms the engine computes the modulation and drives the synthesizer with control
// changes: CC 1 / CC 2 for targets routed through the joystick assigns, or a parameter's own control change around its
// baseline for directly driven targets.
//
// Message thread only, except the note hand-over fields and functions (handNoteOn, handNoteOff), which the audio
// callback and the MIDI input filter use lock-free.
class SoftwareLfoEngine final : public juce::Timer,
                                public MidiIOManager::Listener
{
public:
    // Modulation target numbers (an int everywhere: menus, snapshots, sidecar and state blob).
    struct TargetId
    {
        static constexpr int none = -1;
        static constexpr int firstJoystick = 0;   // 0..28: the synthesizer's joystick assign number
        static constexpr int lastJoystick = 28;
        static constexpr int otherRate = 29;      // the other LFO's rate, +-3 octaves at full depth
        static constexpr int otherInt = 30;       // the other LFO's depth factor, +-3 at full depth
        static constexpr int otherPhase = 31;     // the other LFO's phase, +-180 degrees at full depth
        static constexpr int otherSlew = 32;      // the other LFO's slew, +-127 at full depth
        static constexpr int logicInt = 33;       // level of the logic output
        static constexpr int xfadeInt = 34;       // level of the crossfader output
        static constexpr int crossfader = 35;     // crossfader position, +-0.5 of its range at full depth
        static constexpr int firstDirectCc = 36;  // 36..66: a parameter driven by its own control change
        static constexpr int lastDirectCc = 66;

        // True for 0..28 (tested unsigned, so -1 never counts).
        static constexpr bool isJoystick (int target) noexcept { return (unsigned) target <= (unsigned) lastJoystick; }
    };

    // Where a note-on came from; the words appear in the log lines.
    enum class NoteRoute
    {
        audio = 0,    // taken from pendingNote by the step: the host's MIDI, or the input filter's note-on hook
        listener = 1  // delivered by MidiIOManager on the message thread
    };

    // The user's software-LFO setup, as captured per library slot, in the LFO sidecar and in the state blob.
    struct Snapshot
    {
        struct LfoState
        {
            int waveform = 0;
            int rateMode = 0;
            int rate = 0;
            int keyTrackNote = 0;
            int slew = 0;
            bool keySync = false;
            double phaseDeg = 0.0;
            int target = TargetId::none;
            int depth = 0;

            // Field by field; the phase exactly. Any thread.
            bool operator== (const LfoState& o) const noexcept
            {
                return std::tie (waveform, rateMode, rate, keyTrackNote, slew, keySync, phaseDeg, target, depth)
                       == std::tie (o.waveform, o.rateMode, o.rate, o.keyTrackNote, o.slew, o.keySync, o.phaseDeg,
                                    o.target, o.depth);
            }
            bool operator!= (const LfoState& o) const noexcept { return ! (*this == o); }
        };

        LfoState lfo2;
        LfoState lfo3;
        int logicFunction = 0;
        int logicTarget = TargetId::none;
        int logicDepth = 0;
        int xfadeMix = 0;
        int xfadeTarget = TargetId::none;
        int xfadeDepth = 0;

        // The same setup, field by field. Any thread.
        bool operator== (const Snapshot& o) const noexcept
        {
            return lfo2 == o.lfo2 && lfo3 == o.lfo3
                   && std::tie (logicFunction, logicTarget, logicDepth, xfadeMix, xfadeTarget, xfadeDepth)
                          == std::tie (o.logicFunction, o.logicTarget, o.logicDepth, o.xfadeMix, o.xfadeTarget,
                                       o.xfadeDepth);
        }
        bool operator!= (const Snapshot& o) const noexcept { return ! (*this == o); }
    };

    // One parameter that the LFOs drive by its own control change.
    struct DirectCcTarget
    {
        int targetId;
        int cc;
        double max;   // 1023 for a 10-bit parameter, 127 for a 7-bit one
        bool tenBit;
    };

    static constexpr int directCcTargetCount = 31;
    static constexpr int lfoCount = 2;      // LFO 2 and LFO 3
    static constexpr int noteCount = 128;   // MIDI note numbers 0..127

    // Row = target - 36.
    static const std::array<DirectCcTarget, directCcTargetCount> directCcTargets;

    // The row whose control-change number is cc, or -1. Any thread; real-time safe.
    static int directCcIndexForCc (int cc) noexcept;

    // Values from outside (state restore, LFO sidecar, a library slot) limited to what the engine can use: rate, slew
    // and key-track note 0..127, rate mode and logic function 0..2, depths -127..127, crossfader 0..127, targets -1..66
    // (anything else becomes none), phase 0..360 (not finite: 0). Any thread; real-time safe.
    static Snapshot::LfoState keptInRange (const Snapshot::LfoState& state) noexcept;
    static Snapshot keptInRange (const Snapshot& snapshot) noexcept;

    // Reads the processor's host fields (written by the audio callback) and sends through midi. Time comes from
    // clock. Joins midi's listeners and starts the 2 ms timer; sends nothing. Message thread; not real-time safe.
    SoftwareLfoEngine (const std::atomic<double>& hostBpm,
                       const std::atomic<bool>& hostPlaying,
                       const std::atomic<double>& hostPpq,
                       const std::atomic<double>& hostPpqTimeMs,
                       MidiIOManager& midi,
                       const Clock& clock = Clock::system());

    // Stops the timer and leaves the listener list. Message thread; not real-time safe.
    ~SoftwareLfoEngine() override;

    // Routing setters (lfo: 0 LFO 2, 1 LFO 3; others ignored). A joystick target sends the assign and range NRPNs.
    // Message thread; not real-time safe (sends MIDI).
    void setTarget (int lfo, int target);
    void setDepth (int lfo, int depth);
    void setLogicTarget (int target);
    void setLogicDepth (int depth);
    void setXfadeTarget (int target);
    void setXfadeDepth (int depth);

    // The live setup. Message thread; real-time safe.
    Snapshot captureSnapshot() const;

    // Applies a stored setup (library recall, state restore), every value kept in range first, with exactly the
    // effects of the setters: LFO settings, then depths and targets of LFO 2 and LFO 3, then the logic and the
    // crossfader. Message thread; not real-time safe (sends MIDI).
    void applySnapshot (const Snapshot& snapshot);

    // Settings from outside (a host move, a stored setup), kept in range by keptInRange before they are stored: the
    // seven settings of one LFO (lfo: 0 LFO 2, 1 LFO 3, others ignored; the record's target and depth are not used),
    // the logic function and the crossfader position. Message thread; real-time safe.
    void setLfoSettings (int lfo, const Snapshot::LfoState& settings) noexcept;
    void setLogicFunction (int function) noexcept;
    void setXfadeMix (int mix) noexcept;

    // The two parts of applySnapshot on their own (the state blob stores them in separate sections).
    // applyLfoStates: settings of both LFOs, then setDepth (0), setDepth (1), setTarget (0), setTarget (1).
    // applyLogicAndXfade: logicFunction, setLogicDepth, setLogicTarget, setXfadeDepth, xfadeMix, setXfadeTarget.
    // Message thread; not real-time safe (sends MIDI).
    void applyLfoStates (const Snapshot::LfoState& lfo2, const Snapshot::LfoState& lfo3);
    void applyLogicAndXfade (int function, int target, int depth, int mix, int xTarget, int xDepth);

    // The 2 ms step. Public so that tests drive it. Message thread; not real-time safe (sends MIDI, logs).
    void timerCallback() override;

    // Listener overrides. Message thread; not real-time safe.
    void controlChangeReceived (int cc, int value) override;
    void programChangeReceived (int bank, int program) override;
    void noteOffReceived (int note) override;
    void noteOnReceived (int note, int velocity) override;

    // Note effects: key sync, key-track note, held notes. Message thread; not real-time safe (logs).
    void applyNoteOnEffects (int note, NoteRoute route);
    void applyNoteOffEffects (int note);

    // True when an incoming control change is an echo of the engine's own modulation (isolated message on a driven
    // target). Every asker about one message gets the same answer (questions within 1 ms).
    // Message thread; not real-time safe (may allocate a map entry).
    bool shouldIgnoreIncomingCc (int cc);

    // The user (panel, host) set a directly driven parameter: value in the parameter's units; targets 36..66.
    // Holds the engine's sends on that number for 250 ms. Message thread; not real-time safe.
    void setDirectCcBaseline (int target, int value);

    // Takes every direct-CC target's baseline from a program without counting as a user move (no hold), so that a
    // restored setup modulates around the program's values. Message thread; real-time safe.
    void seedBaselinesFromPatch (const PatchData& program);

    // True when LFO 2, LFO 3, the logic or the crossfader drives the target (routed there with a depth other than 0).
    // Message thread; real-time safe.
    bool isDriven (int target) const noexcept;

    // Writes the baselines of the driven direct-CC targets into a program; returns how many it wrote.
    // Message thread (reads the engine); not real-time safe (may grow the program).
    int applyBaselinesToPatch (PatchData& program) const;

    // Appends one line to the MIDI log (no instance tag), whatever the logging switch says; the 4 MB rule and the
    // log's process-wide lock hold. Message thread; not real-time safe (file I/O).
    void logToMidiFile (const juce::String& text) const;

    // Note hand-over from the audio callback and the input filter's hook. Any thread; real-time safe.
    void handNoteOn (int note, double arrivalMs, bool fromHost) noexcept;
    void handNoteOff (int note) noexcept;

    // Host fields and endpoint.
    const std::atomic<double>* bpmSource;
    const std::atomic<bool>* playingSource;
    const std::atomic<double>* ppqSource;
    const std::atomic<double>* ppqTimeSource;
    MidiIOManager* midi;

    double lastTickMs = -1.0;       // ms of the previous step; not positive = none
    bool lastPlaying = false;
    double lastKeySyncMs = -1.0e9;  // ms of the last key-sync restart
    double beatPosition = 0.0;      // quarter notes the last step used (clock or host)
    double hostBeatPosition = 0.0;  // host position extrapolated to the last step
    double clockOffsetMs = 0.0;     // diagnostic: host position minus clock position, ms
    bool clockFollowing = false;
    std::array<bool, noteCount> heldNotes {};
    bool noteOffSeen = false;
    int lastKeySyncNote = -1;
    NoteRoute lastKeySyncRoute = NoteRoute::audio;

    // Written by other threads: the time and origin first, then the note with release ordering.
    std::atomic<int> pendingNote { -1 };
    std::atomic<double> pendingNoteMs { 0.0 };
    std::atomic<bool> pendingFromHost { true };

    int delayedNoteOn = -1;           // host note-on held back by the key-sync delay
    double delayedNoteOnDueMs = 0.0;
    double keySyncDelayMs = 0.0;      // 0..120; negative counts as 0

    // Bit n % 64 of word n / 64: note n was released on the host's MIDI.
    std::array<std::atomic<uint64_t>, noteCount / 64> noteOffMask {};

    // Arrival order of the hand-overs, so that a step applies a note's on and off in the order they came: on then off
    // ends released, off then on (a key played again) ends held. Every handNoteOn / handNoteOff draws the next number.
    // A note-on stores its number, shifted left by 8 above the note's low 8 bits, before pendingNote; a note-off
    // stores its number before its mask bit.
    std::atomic<uint64_t> noteArrivals { 0 };
    std::atomic<uint64_t> pendingNoteArrival { 0 };
    std::array<std::atomic<uint64_t>, noteCount> noteOffArrival {};

    // Message thread: arrival number of the last note-on applied per note (an older note-off is already overtaken),
    // of the postponed note-on, and whether that postponed note was released after it arrived.
    std::array<uint64_t, noteCount> noteOnApplied {};
    uint64_t delayedNoteOnArrival = 0;
    bool delayedNoteOff = false;

    std::array<bool, lfoCount> restartPending {};  // LFO restarted: its next step advances by 0 s
    int stateLogCounter = 0;
    std::map<int, int> lastSentValue;       // per CC: last value sent (missing counts as 0)
    double midiTrimMs = 0.0;                // 0..200
    double audioBlockLeadMs = 0.0;          // 0..200
    double glideIntervalMs = 15.0;          // 4..60
    std::map<int, double> lastSendMs;       // per CC: ms of the last direct send (missing = 0)
    std::map<int, double> userMoveMs;       // per CC: ms of the last user/synth baseline move
    std::map<int, double> lastIncomingMs;   // per CC: ms of the last incoming message examined by the echo test
    int echoQueryCc = -1;
    double echoQueryMs = -1.0e9;
    bool echoQueryAnswer = false;
    int sendCount = 0;                      // direct sends since the last state line

    std::array<MinilogueXD::SoftwareLfo, lfoCount> lfos;  // [0] LFO 2, [1] LFO 3
    std::array<int, lfoCount> lfoTargets { TargetId::none, TargetId::none };
    std::array<int, lfoCount> lfoDepths { 0, 0 };          // -127..127
    int logicFunction = 0;                           // 0 AND, 1 OR, other XOR
    int logicTarget = TargetId::none;
    int logicDepth = 0;
    int xfadeMix = 64;                               // 0 all LFO 2 .. 127 all LFO 3
    int xfadeTarget = TargetId::none;
    int xfadeDepth = 0;
    std::array<double, directCcTargetCount> baselines;  // un-modulated value per row, in the parameter's units
    double logicOutput = 0.0;                        // -1..1, previous step
    double xfadeOutput = 0.0;                        // -1..1, previous step

private:
    const Clock& clock;

    int routeDepth (bool yPlus, bool& has) const noexcept;
    void sendAssign (bool yPlus, int target);
    void sendRange (bool yPlus, int depth);
    void sendRouteRange (bool yPlus);
    void sendDirect (double value, int depth, int row, bool step, double now);
    void takeNotes();
    void applyPostponedNote();
    void logLfoEvent (int index, double now, double pos, double hp) const;
    void logState (double bpm, double hostPpq, bool playing) const;
    bool isSongLocked (int index, bool playing) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (SoftwareLfoEngine)
};
