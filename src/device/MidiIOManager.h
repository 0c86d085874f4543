#pragma once

#include "device/Clock.h"
#include "device/JuceMidiPortBackend.h"
#include "device/MidiPortBackend.h"
#include "device/MidiQueue.h"
#include "device/OrderedListenerList.h"
#include "device/SysExGate.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The system's single MIDI endpoint. It opens the synthesizer's own ports (the direct link) and falls back to the
// host's MIDI per direction; filters and queues incoming MIDI on whatever thread delivers it and hands it, decoded,
// to its listeners on the message thread every 16 ms; sends every outgoing message; writes the MIDI log.
class MidiIOManager final : public juce::Timer,
                            public juce::MidiInputCallback
{
public:
    // Every MIDI consumer. All operations do nothing by default and are called on the message thread only.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sysExReceived (const std::vector<uint8_t>& body) { juce::ignoreUnused (body); } // no F0/F7
        virtual void controlChangeReceived (int cc, int value) { juce::ignoreUnused (cc, value); } // 0..127, 10-bit 0..1023
        virtual void nrpnReceived (int nrpn, int value) { juce::ignoreUnused (nrpn, value); }
        virtual void pitchBendReceived (int value) { juce::ignoreUnused (value); } // 0..16383, centre 8192
        virtual void programChangeReceived (int bank, int program) { juce::ignoreUnused (bank, program); } // bank -1: none
        virtual void noteOffReceived (int note) { juce::ignoreUnused (note); }
        virtual void midiStartReceived() {}
        virtual void midiContinueReceived() {}
        virtual void midiStopReceived() {}
        virtual void midiClockTick() {}
        virtual void noteOnReceived (int note, int velocity) { juce::ignoreUnused (note, velocity); } // velocity 1..127
    };

    // The registered listeners, called in the order they were added. Message thread only. A listener removed during
    // a pass is not called later in that pass; one added during a pass is first called on the next pass (as JUCE's
    // own lists do); removing one that is not in the list does nothing.
    using Listeners = OrderedListenerList<Listener>;

    // MIDI clock tracker. One writer (the input filter, serialised by the queue lock); readers on any thread use
    // read(), which retries while an update is being written (odd or changed sequence).
    struct ClockState
    {
        static constexpr double defaultTickPeriodMs = 20.833; // 120 BPM at 24 ticks per beat

        struct Reading
        {
            int ticksSinceStart = 0;
            double lastTickMs = 0.0;
            double tickPeriodMs = defaultTickPeriodMs;
            bool running = false;
            bool valid = false;
            bool havePreviousTick = false;
        };

        // Any thread; real-time safe (lock-free, may retry briefly).
        Reading read() const noexcept;

        std::atomic<int> sequence { 0 };          // odd while an update is being written
        std::atomic<int> ticksSinceStart { 0 };
        std::atomic<double> lastTickMs { 0.0 };   // high-resolution ms of the last tick or Start
        std::atomic<double> tickPeriodMs { defaultTickPeriodMs };
        std::atomic<bool> running { false };
        std::atomic<bool> valid { false };
        std::atomic<bool> havePreviousTick { false };
    };

    // The note-on hook: assigned and cleared on the message thread, called by the input filter on the MIDI input
    // or audio thread. Assigning (also nullptr) waits until no filter is inside the previous function, so once
    // `onNoteOn = nullptr` returns the old target is never called again.
    class NoteOnHook final
    {
    public:
        NoteOnHook() = default;
        ~NoteOnHook();
        NoteOnHook& operator= (std::function<void (int note)> fn); // message thread
        NoteOnHook& operator= (std::nullptr_t);                     // message thread
        explicit operator bool() const noexcept;                   // any thread
        // Calls the function if one is set; true when it did. Any thread; real-time safe (lock-free).
        bool operator() (int note) const;

    private:
        void replace (std::function<void (int)>* fn);
        std::atomic<std::function<void (int)>*> target { nullptr };
        mutable std::atomic<int> callers { 0 };
        JUCE_DECLARE_NON_COPYABLE (NoteOnHook)
    };

    static constexpr int timerIntervalMs = 16;
    static constexpr int rescanEveryTicks = 120;       // about 1.9 s
    static constexpr int hostQueueCapacity = 4096;     // messages waiting for the host's MIDI output
#ifdef PIOMEGA_FUZZ_INCOMING_QUEUE_CAPACITY
    // The fuzz build lowers this bound so that one input reaches it in a few messages, not thousands; what
    // happens past it does not depend on its size.
    static constexpr int incomingQueueCapacity = PIOMEGA_FUZZ_INCOMING_QUEUE_CAPACITY;
#else
    static constexpr int incomingQueueCapacity = 4096; // filtered input waiting for the next tick
#endif
    static constexpr int logSysExBytes = 48;           // SysEx bytes shown while logFullSysEx is off
    static constexpr double overflowLineIntervalMs = 1000.0; // while drops go on, one overflow line a second at most

    // Builds the endpoint, starts its 16 ms timer and scans the ports once. Message thread.
    explicit MidiIOManager (std::unique_ptr<MidiPortBackend> ports = std::make_unique<JuceMidiPortBackend>(),
                            Clock& timeSource = Clock::system());
    ~MidiIOManager() override; // message thread

    // ---- hooks (message thread, except onNoteOn's call) -------------------------------------------------------
    std::function<void (int nrpn, int value)> onNrpnSent; // callers report each NRPN sent with a 7-bit value
    std::function<void()> onChannelChanged;               // called after midiChannel was changed
    NoteOnHook onNoteOn;                                  // each note-on of the synthesizer's channel, at arrival

    ClockState clock;

    // ---- direct link, message thread (written only by the scans and closeDirectLink) -------------------------
    juce::String linkStatus { "Direct hardware link: not connected yet" };
    juce::String directInputId, directInputName;
    juce::String directOutputId, directOutputName;
    juce::String visiblePorts; // last listing of the synthesizer's ports
    const juce::String sessionId; // three lower-case hex digits, the instance tag of the log lines

    // ---- shared settings --------------------------------------------------------------------------------------
    Listeners listeners;                    // message thread; called in the order added
    std::atomic<int> midiChannel { 0 };     // 0..15; any thread
    std::atomic<bool> use10BitCc { true };  // any thread
    void* sysExOwner = nullptr;             // bulk job holding the SysEx connection; message thread
    juce::String sysExOwnerName;            // that job as refusal texts name it, e.g. "Library -> Synth"
    std::atomic<bool> loggingEnabled { true };
    std::atomic<bool> logFullSysEx { false };

    // Stores the channel clamped to 0..15, then calls onChannelChanged: at once on the message thread, otherwise
    // from the next tick on the message thread. Any thread.
    void setMidiChannel (int channel);

    // The SysEx connection contract of the bulk jobs. claimSysEx: takes the connection when it is free or already
    // the job's own and says whether the job holds it now; a refused job reports its own "Can't ..." sentence and
    // stays idle. releaseSysEx: frees the connection only when the job holds it. The senders never look at the
    // owner. Message thread.
    bool claimSysEx (const void* job, const juce::String& name = {});
    void releaseSysEx (const void* job);
    // The name of the job that holds the connection, for a refusal; "another job" when it gave none.
    juce::String sysExHolderName() const;

    // What a sender waiting for the gate waits for: the connection's holder, else the open exchange's, else the
    // settling after a silent exchange ("the synth's last answer").
    juce::String busyName() const;

    // Every message that expects an answer goes out through this gate (see SysExGate). Message thread.
    SysExGate gate;

    // ---- input ----------------------------------------------------------------------------------------------------
    // The direct input's callback (its own thread): passes the message to the filter.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The input filter: keeps what concerns the synthesizer and queues it for the next tick; calls onNoteOn for a
    // note-on of the channel. Any thread; real-time safe apart from a short lock (no allocation while the reserved
    // store holds the message; no file access: its diagnostic lines are written by the next tick).
    void queueIfWanted (const juce::MidiMessage& message);
    void queueIfWanted (const uint8_t* data, int size, double timestamp); // raw bytes, e.g. from a juce::MidiBuffer

    // The 16 ms tick: rescans the ports every 120th call, then decodes the queued input and calls the listeners.
    // Message thread. Public so that tests drive it.
    void timerCallback() override;

    // Tells every listener about a program change made by the host, as one from the synthesizer would: at once on
    // the message thread, otherwise from the next tick on the message thread. Any thread.
    void notifyProgramChange (int bank, int program);

    // ---- senders: log, then send on the direct output or queue for the host. Any thread; not real-time safe. -----
    void sendCC (int cc, int value);                  // channel message B0+ch, cc & 0x7F, value & 0x7F
    void sendProgramChange (int bank, int program);   // CC 32 = bank 0..4, then program change 0..99
    void sendMidiMessage (const juce::MidiMessage& message); // sent unchanged
    void sendSysEx (const std::vector<uint8_t>& body);       // framed with F0 ... F7

    // Moves everything queued for the host into out at sample position 0, in send order. Audio thread (the one
    // consumer); real-time safe: the queue is swapped out under the lock in constant time and read without
    // allocating (out may grow once on a burst beyond its capacity). The "TX SYSEX FLUSHED (n bytes)" line of each
    // SysEx message is written by the next tick, not here. Returns the number of messages added.
    int flushHostBound (juce::MidiBuffer& out);

    // Messages waiting for the host. Any thread.
    int hostBoundCount() const;

    // ---- direct hardware link ---------------------------------------------------------------------------------
    // Scans the ports named "minilogue xd", keeps what is still listed, closes what vanished, opens missing
    // directions by name preference and sets linkStatus. Message thread.
    void tryConnectDirectHardwareLink();

    // The manual reconnect's drop: stops and closes the input, closes the output, empties the identifiers, names
    // and visiblePorts. The caller then calls tryConnectDirectHardwareLink. Message thread.
    void closeDirectLink();

    bool hasDirectInput() const noexcept { return directInputOpen.load(); }   // any thread; real-time safe
    bool hasDirectOutput() const noexcept { return directOutputOpen.load(); } // any thread; real-time safe

    // ---- MIDI log ---------------------------------------------------------------------------------------------
    // The log file, worked out once at construction. Any thread.
    const juce::File& getLogFile() const noexcept { return logFile; }
    // One line "[time] [sessionId] text"; nothing while loggingEnabled is off. Any thread; not real-time safe.
    void logLine (const juce::String& text) const;
    // label + " (" + (n + 2) + " bytes): F0 .. F7", cut after 48 bytes unless logFullSysEx. Any thread.
    void logBytes (const juce::String& label, const uint8_t* data, int n) const;

private:
    static constexpr std::uint8_t noteArrivedFlag = MidiQueue::firstOwnerFlag;      // log NOTEON-ARRIVED first
    static constexpr std::uint8_t clockDiagFlag = MidiQueue::firstOwnerFlag << 1;    // log LFODIAG CLK first
    static constexpr std::uint8_t hostProgramFlag = MidiQueue::firstOwnerFlag << 2;  // host program change
    static constexpr std::uint8_t channelChangedFlag = MidiQueue::firstOwnerFlag << 3; // call onChannelChanged

    void filter (const uint8_t* data, int size, double timestamp);
    void updateClock (uint8_t status, double now);
    void dispatch (const MidiQueue::Entry& entry, const uint8_t* data);
    void dispatchControlChange (int cc, int value);
    void deliver (const uint8_t* data, int size, std::uint8_t flags);
    void deliverGroup (const uint8_t* first, int firstSize, const uint8_t* second, int secondSize);
    void writePendingLines (bool final);
    int channelByte() const noexcept;
    juce::String nowText() const;

    void closeInput();
    void closeOutput();

    std::unique_ptr<MidiPortBackend> ports;
    Clock& clockSource;
    const juce::File logFile;

    juce::int64 diagClockCount = 0; // filter only, under queueLock
    int rescanTicks = 0;
    int fineBits = 0;       // decoder state, message thread only
    int nrpnNumber = -1;
    int bankSelect = -1;
    juce::int64 rxClockCount = 0;
    bool dispatching = false; // a tick's pass over the queued input is running

    std::unique_ptr<MidiPortBackend::Input> directInput;   // message thread
    std::unique_ptr<MidiPortBackend::Output> directOutput; // replaced and used under outputLock
    std::atomic<bool> directInputOpen { false };
    std::atomic<bool> directOutputOpen { false };

    juce::CriticalSection outputLock; // every use, replacement and closing of directOutput
    juce::CriticalSection queueLock;  // both queues, the clock tracker's writer, the pending counters

    MidiQueue incoming;
    MidiQueue incomingSpare; // the tick's side of the swap
    MidiQueue outgoing;
    MidiQueue outgoingSpare; // the audio thread's side of the swap
    int txDropped = 0;           // under queueLock: dropped for the host since the last overflow line
    bool txDrained = false;      // under queueLock: the host took the queue since then, so the line is due at once
    int rxDropped = 0;           // under queueLock
    double lastTxOverflowLineMs = 0.0; // tick only
    bool txOverflowLineWritten = false; // tick only

    // SysEx sizes flushed to the host, handed from the audio thread to the tick without locks. Sizes that find the
    // buffer full are counted in flushedLost, and the tick writes the count as one line.
    static constexpr int flushedSlots = 256;
    juce::AbstractFifo flushedFifo { flushedSlots };
    std::array<int, flushedSlots> flushedSizes {};
    std::atomic<int> flushedLost { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIOManager)
};
