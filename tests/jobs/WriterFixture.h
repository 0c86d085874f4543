#pragma once

#include "device/MidiIOManager.h"
#include "device/MidiLog.h"
#include "support/ManualClock.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimSysEx.h"
#include "support/SimulatedMinilogueXD.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

// The writers' status after 30 ticks without a reply.
inline const juce::String noReplyText { "No reply from the synth - the change was not sent. Check the MIDI output is "
                                        "\"minilogue xd SOUND\"." };

// Keeps every status a broadcaster announced, read when its change message is delivered.
template <typename Writer>
class StatusJournal final : public juce::ChangeListener
{
public:
    explicit StatusJournal (Writer& w) : writer (w) { writer.addChangeListener (this); }
    ~StatusJournal() override { writer.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { statuses.push_back (writer.status); }

    Writer& writer;
    std::vector<juce::String> statuses;
};

// Stands in for a bulk job: holds the SysEx connection, sends program dumps of its own and keeps the status replies
// that reach it while it holds the connection (jobs match replies by function code only).
class BulkJobStandIn final : public MidiIOManager::Listener
{
public:
    explicit BulkJobStandIn (MidiIOManager& m) : midi (m) { midi.listeners.add (this); }
    ~BulkJobStandIn() override
    {
        midi.releaseSysEx (this);
        midi.listeners.remove (this);
    }

    bool start() { return midi.claimSysEx (this); }
    void finish() { midi.releaseSysEx (this); }

    void sendProgram (int number, const std::vector<uint8_t>& program)
    {
        constexpr int programDump = 0x4C;
        const std::vector<uint8_t> numberBytes { (uint8_t) (number & 0x7F), (uint8_t) (number >> 7) };
        midi.sendSysEx (SimSysEx::makeBody (SimSysEx::channelBase, programDump, numberBytes, program));
    }

    void sysExReceived (const std::vector<uint8_t>& body) override
    {
        constexpr int firstStatus = 0x21, lastStatus = 0x2F;
        const auto frame = SimSysEx::readFrame (body);
        if (midi.sysExOwner == this && frame && frame->function >= firstStatus && frame->function <= lastStatus)
            statuses.push_back (frame->function);
    }

    MidiIOManager& midi;
    std::vector<int> statuses;
};

// A MIDI endpoint wired to the simulated synthesizer over its USB ports, on a clock that moves only when told. The
// synthesizer answers at once; its answer reaches the endpoint's listeners with the endpoint's next tick.
class SynthLink
{
public:
    SynthLink()
    {
        MidiLog::defaultFile().deleteFile();
        auto backend = std::make_unique<SimulatedMidiPorts> (synth);
        midi = std::make_unique<MidiIOManager> (std::move (backend), clock);
    }

    // One 16 ms tick of the endpoint: what the synthesizer sent reaches the listeners.
    void deliver() { midi->timerCallback(); }

    // Calls a job's tick n times.
    template <typename Job>
    static void tick (Job& job, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            job.timerCallback();
    }

    ManualClock clock;
    SimulatedMinilogueXD synth;
    std::unique_ptr<MidiIOManager> midi;
};
