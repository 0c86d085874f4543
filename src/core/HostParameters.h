#pragma once

#include "device/Clock.h"
#include "device/EffectTypes.h"
#include "core/SoftwareLfoEngine.h"
#include "device/PatchData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MidiIOManager;

// What a host parameter mirrors, and so what a host move of it sends (the number in HostParameters::Spec::kind).
namespace HostParameterKind
{
constexpr int sevenBitCc = 0;   // the CC, 0..127
constexpr int ccChoice = 1;     // the CC, scaled or the middle of a choice row
constexpr int tenBitCc = 2;     // CC 63 with the low three bits, then the CC with the upper seven
constexpr int joystickX = 3;    // pitch bend
constexpr int joystickY = 4;    // CC 1 up, CC 2 down
constexpr int nrpn = 5;         // CC 99 = 0, CC 98 = number, CC 6 = value
constexpr int nrpnScaled = 6;   // as nrpn, the value scaled to 0..127
constexpr int softwareLfo = 7;  // nothing sent; writes the software LFO engine
} // namespace HostParameterKind

// The 68 automatable integer parameters that the host sees: 50 mirror controls of the synthesizer, 18 settings of the
// software LFO engine. Host moves are found by polling every 16 ms on the message thread (the host may set values on
// any thread; the parameters store them atomically); local changes (editor, synthesizer, engine) reach the host
// inside change gestures. Every time is a reading of the injected clock's high-resolution milliseconds.
class HostParameters final : public juce::Timer
{
public:
    // One row of the static table; rows never change.
    struct Spec
    {
        const char* id;       // hosts store automation under it
        const char* name;
        int kind;             // HostParameterKind
        int number;           // CC or NRPN number, -1 for the joystick and software-LFO kinds
        int min;
        int max;
        int defaultValue;
        int lfoTargetId;      // direct-CC software-LFO target (36..66) of the same parameter, or -1
        int lfoParam;         // software-LFO kind: which engine setting (0..17), else -1
        bool invert;          // the parameter value is max minus the MIDI value
        const EffectTypes::Table* choices; // subtype bands of a choice, or nullptr
    };

    // Running state of one parameter. The panel's joystick pad writes lastValue, gestureOpen and lastLocalChangeMs
    // of the two joystick slots itself.
    struct Slot
    {
        const Spec* spec = nullptr;
        juce::AudioParameterInt* param = nullptr; // owned by the processor
        int lastValue = 0;                        // the value last seen or set
        bool gestureOpen = false;
        double lastLocalChangeMs = 0.0;           // last change made here (editor, synthesizer, engine)
        double lastHostMoveMs = 0.0;
    };

    static constexpr int parameterCount = 68;

    // Registers the 68 parameters with the processor (which owns them and deletes them last), installs
    // MidiIOManager::onNrpnSent and starts the 16 ms timer. Message thread.
    HostParameters (juce::AudioProcessor& processor, MidiIOManager& midi, SoftwareLfoEngine& engine,
                    Clock& clock = Clock::system());

    // Stops the timer and clears MidiIOManager::onNrpnSent. Message thread.
    ~HostParameters() override;

    // The editor changed a CC-type control; value in parameter units (0..1023 for a 10-bit one, the item index of
    // an effect type, 1 or 0 for an on button). Message thread; not real-time safe.
    void valueChangedInEditor (int cc, int value);

    // The synthesizer sent a CC; value as MidiIOManager delivers it (10-bit for 10-bit parameters).
    // Message thread; not real-time safe.
    void valueChangedOnHardware (int cc, int value);

    // The synthesizer's joystick X, 0..16383 (centre 8192). Message thread; not real-time safe.
    void pitchBendOnHardware (int value14);

    // An NRPN received from the synthesizer or sent by this program. Message thread; not real-time safe.
    void nrpnObserved (int nrpn, int value);

    // Sets the parameters (and the software LFOs' baselines) from a program without sending MIDI. On the message
    // thread it acts at once; from any other thread (a host restoring its project there) the program is copied and
    // taken up by the next tick. Any thread; not real-time safe.
    void seedFromPatch (const PatchData& program);

    // The 16 ms step: engine mirror, host moves, gesture ends. Message thread (public so that tests drive it);
    // not real-time safe.
    void timerCallback() override;

    // Rows whose value no program holds and the software LFO engine does not keep (switches, choices, NRPN rows):
    // the state keeps their host values apart. The joystick axes are not among them: they restart at centre.
    static bool isKeptApart (const Spec& spec) noexcept;

    // The current values of the rows kept apart, in table order. Message thread (or under its lock).
    std::vector<int> keptApartValues() const;

    // Writes the host values that the tick has not taken yet into a state about to be saved, without sending
    // anything (the tick still sends them): rows with program bytes into program, software-LFO rows into live.
    // Message thread (or under its lock); not real-time safe.
    void takePendingInto (PatchData& program, SoftwareLfoEngine::Snapshot& live) const;

    // A state restore, the host's own command: every parameter takes the restored value at once, also one the host
    // moved a moment ago, without MIDI: the rows with program bytes from program, the software-LFO rows from the
    // engine (restored before), the rows kept apart from keptApart (rows it lacks keep their values), the joystick
    // axes centre. Starts the 1500 ms hold of a seeding. Message thread (or under its lock); not real-time safe.
    void restore (const PatchData& program, const std::vector<int>& keptApart);

    // Called for every value that a row with program bytes takes, so that the host's project reopens with it: by the
    // tick for each host value (a host move, sent, or a value only remembered inside the hold after a seeding or as
    // the echo of a local change), and for each value followed from the editor or from a control change of the
    // synthesizer or the host's MIDI. Gives the row's software-LFO target, the value, and whether it was a host move
    // that was sent. Set by the processor, which keeps the value in its edit buffer.
    std::function<void (int lfoTarget, int value, bool moved)> onProgramValue;

    std::function<void (int cc, int value)> onCcFromHost;
    std::function<void (double x, double y)> onJoystickFromHost; // x = joystick X / 500, y = joystick Y / 127
    std::function<void()> onLfoParamFromHost;
    std::function<void (int nrpn, int value)> onNrpnFromHost;

    MidiIOManager& midi;
    SoftwareLfoEngine& lfoEngine;
    Clock& clock;
    std::vector<std::unique_ptr<Slot>> slots; // one per row, in table order
    Slot* joyXSlot = nullptr;
    Slot* joyYSlot = nullptr;
    int joyYDirection = 0;        // -1, 0, 1: sign of the joystick Y value last sent for a host move
    double suppressUntilMs = 0.0; // until then host-side changes are adopted silently and engine values not mirrored

private:
    void follow (Slot& slot, int value);
    void followAndKeep (Slot& slot, int value);
    void seedNow (const PatchData& program);
    void takePendingSeed();
    void applyHostMove (Slot& slot, int value, double now);
    void keepHostValue (Slot& slot, int value, bool inHold);
    void setWithoutMidi (Slot& slot, int value);
    void sendHostMove (const Spec& spec, int value);
    void callHookAfterHostMove (const Spec& spec, int value);
    int readEngineSetting (int lfoParam) const;
    void writeEngineSetting (int lfoParam, int value);

    juce::CriticalSection pendingLock;      // guards pendingSeed, written off the message thread
    std::optional<PatchData> pendingSeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameters)
};

// The table of the 68 parameters, in host order.
extern const HostParameters::Spec HostParametersSpecs[HostParameters::parameterCount];
