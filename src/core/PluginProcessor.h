#pragma once

#include "core/HostParameters.h"
#include "core/HostProgramQueue.h"
#include "core/MessageThreadLock.h"
#include "core/PatchLibrary.h"
#include "core/PeriodicTick.h"
#include "core/SeqSession.h"
#include "core/SoftwareLfoEngine.h"
#include "device/Clock.h"
#include "device/MidiIOManager.h"
#include "device/MidiPortBackend.h"
#include "device/PatchData.h"
#include "jobs/EditBufferWriter.h"
#include "jobs/GlobalMapper.h"
#include "jobs/GlobalWriter.h"
#include "jobs/LibrarianWrites.h"
#include "jobs/OffsetMapper.h"
#include "jobs/SeqMapper.h"
#include "jobs/UserSlotScanner.h"
#include "jobs/UserUnitManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The root object of both deliverables: it owns every engine by value, answers the host, and produces no sound.
// The application ("PiOmega+") and the plug-in ("PiOmega+ Inst") differ only in the name, isMidiEffect, the buses
// and the bus-layout check, decided at run time from the wrapper that created the processor.
//
// Threads: construction and destruction on the host's thread, which holds the message manager's lock for their
// duration when it is not the message thread; processBlock on the audio thread; the listener overrides,
// changeListenerCallback and correctDumpForModulation on the message thread; the other host operations on any thread
// of the host (each says what it does there).
class MinilogueXDAudioProcessor final : public juce::AudioProcessor,
                                        public MidiIOManager::Listener,
                                        public juce::ChangeListener
{
public:
    enum class Deliverable
    {
        application, // "PiOmega+": a MIDI effect without buses
        plugin       // "PiOmega+ Inst": an instrument with one stereo output of silence
    };

    static constexpr int numPrograms = 500;
    static constexpr int programsPerBank = 100;
    static constexpr double programChangeGuardMs = 1500.0; // no program change is sent this soon after construction
    static constexpr double maxBlockLeadMs = 200.0;

    // What the host builds: the deliverable of this process, the system's MIDI ports and clock.
    MinilogueXDAudioProcessor();
    // Tests choose the deliverable, the ports (a simulated synthesizer) and the clock.
    MinilogueXDAudioProcessor (Deliverable deliverable, std::unique_ptr<MidiPortBackend> ports, Clock& clock);
    ~MinilogueXDAudioProcessor() override;

    // The application when JUCE's standalone holder created the processor, else the plug-in. Any thread.
    static Deliverable deliverableOfThisProcess();

    // ---- juce::AudioProcessor -----------------------------------------------------------------------------------
    const juce::String getName() const override;                  // any thread
    // Host's thread; never locks (a host may call it holding its audio-callback lock): from a thread other than the
    // message thread, and without the message manager's lock, the engine takes the block lead within 16 ms.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    // Audio thread; real-time safe: silence out, the host's notes to the software LFOs, the host's MIDI to the input
    // filter while no direct input is open, and everything queued for the host out at sample position 0.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    // Bypassed: silence, and the host's incoming MIDI is dropped too (never passed through).
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return deliverable == Deliverable::application; }
    juce::AudioProcessorEditor* createEditor() override; // message thread
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram.load(); } // any thread
    // Any thread; never waits for the message thread: from another thread the MIDI, the log line and the listener
    // calls follow on the message thread within 16 ms; on the message thread, after those still waiting.
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override; // any thread
    void changeProgramName (int, const juce::String&) override {}
    // Host's thread; holds the message manager's lock while it reads or writes the members (never the audio thread).
    void getStateInformation (juce::MemoryBlock& destData) override;
    // As getStateInformation. Sends no program change and tells no listener of one: program changes the host made
    // on other threads and still waiting are dropped (logged), since the restored state names the program, and so
    // are the fetches of the synthesizer's program that began before it (onStateRestored).
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override; // any thread

    // ---- MidiIOManager::Listener and juce::ChangeListener, message thread ---------------------------------------
    void controlChangeReceived (int cc, int value) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void pitchBendReceived (int value14) override;
    void nrpnReceived (int nrpn, int value) override;
    void programChangeReceived (int bank, int program) override;

    // Carries out the program changes and the playback preparation that the host made on other threads.
    // Message thread; the 16 ms tick calls it, tests may too.
    void deliverHostProgramChanges() { hostPrograms.drain(); }

    // The processor's periodic work, all on one 2 ms timer: the software LFO engine's step every time, then tick()
    // whenever 16 ms have passed on the clock. Inside a processor the engine, the endpoint and the host parameters run
    // no timers of their own: each timer that fires apart costs an idle program one more hand-over to the message
    // thread, far more than the work itself. Message thread; tests may call it.
    void step();
    // The 16 ms part, in this order: the MIDI endpoint's tick, the host parameters' tick, then
    // deliverHostProgramChanges; each keeps its own tick count. Message thread; tests may call it.
    void tick();
    // Stops the periodic work for good; tests that pump the message loop call it and drive step() and tick()
    // themselves. Message thread.
    void stopTicking() { ticker.stop(); }
    static constexpr int stepIntervalMs = 2;
    static constexpr int tickIntervalMs = 16;

    // Puts the baselines of the parameters that the software LFOs are modulating into a program that came from the
    // synthesizer, and logs what it did; via names the caller for the log (may be null). Message thread.
    void correctDumpForModulation (PatchData& program, const char* via);

    // Called by setStateInformation once it has a state to apply, before applying it, so that whoever fetches the
    // synthesizer's program drops the fetches that began before the restore: their answers would replace the
    // restored program. On the host's thread under the message manager's lock (message-thread code may run there).
    // Set and cleared by the librarian page.
    std::function<void()> onStateRestored;

private:
    // Held from before the first member is built to the end of the constructor, and from the start of the destructor
    // until the last member is gone, when the host works on a thread other than the message thread.
    MessageThreadLock buildLock;

public:
    // ---- members, in construction order -------------------------------------------------------------------------
    MidiIOManager midi;
    PatchData editBuffer;
    PatchLibrary library;
    OffsetMapper offsetMapper;
    UserSlotScanner userSlotScanner;
    UserUnitManager userUnitManager;
    SeqMapper seqMapper;
    GlobalMapper globalMapper;
    EditBufferWriter editBufferWriter;
    GlobalWriter globalWriter;
    SeqSession seqSession;
    LibrarianWrites librarianWrites; // the librarian page's writes, which outlive its window
    std::atomic<double> hostBpm { 120.0 };      // written by processBlock
    std::atomic<bool> hostPlaying { false };    // written by processBlock
    int editorWidth = 1408;                     // logical pixels
    int editorHeight = 676;                     // logical pixels
    int uiScalePercent = 100;
    bool hintsEnabled = true;
    int librarianRow = -1;                      // -1 none, else 0..499
    double librarianScroll = 0.0;               // 0..1
    std::atomic<double> hostPpq { 0.0 };        // quarter notes; written by processBlock
    std::atomic<double> hostPpqTimeMs { 0.0 };  // ms at which hostPpq was taken
    SoftwareLfoEngine lfoEngine;
    HostParameters hostParams;
    std::vector<uint8_t> lastSeededPatch;       // edit-buffer bytes last used to seed the host parameters
    std::atomic<int> currentProgram { 0 };      // 0..499
    double constructedAtMs = 0.0;

private:
    static BusesProperties busesFor (Deliverable deliverable);
    // Steps after the program number was stored: MIDI when wanted, the log line, every listener. Message thread.
    void applyHostProgramChange (int program, bool send);
    void installHooks();
    // Keeps a value that a row with program bytes took, from the host, the editor, the synthesizer or the host's MIDI,
    // in the edit buffer (the software LFO's baseline where it drives the target), and a host move that was sent also
    // in the writer's edits while the writer awaits its read. Message thread.
    void keepHostValueInProgram (int lfoTarget, int value, bool moved);
    // The software LFOs' lead from the audio block length in ms. Message thread (or under its lock).
    void applyBlockLead (double blockMs);
    // Applies a block lead that prepareToPlay left for the message thread, if any. Message thread.
    void takePendingBlockLead();

    Clock& clock;
    const Deliverable deliverable;
    std::atomic<double> pendingBlockLeadMs { -1.0 }; // set by prepareToPlay on a host thread; negative = none
    HostProgramQueue hostPrograms;
    double nextTickMs = 0.0; // clock time at which step() next calls tick()
    PeriodicTick ticker;     // last: runs only while every member it calls exists

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinilogueXDAudioProcessor)
};

// The editor window for a processor; defined with the editor so that this layer includes no window code.
juce::AudioProcessorEditor* createMinilogueXDEditor (MinilogueXDAudioProcessor& processor);
