#pragma once

#include "core/PatchLibrary.h"
#include "device/MidiIOManager.h"
#include "device/MidiLog.h"
#include "support/ManualClock.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"

#include <gtest/gtest.h>

#include <memory>

// A library loader or writer talking to the simulated synthesizer through the endpoint, with its callbacks noted.
template <typename Job>
class SlotRangeJobFixture : public ::testing::Test
{
protected:
    using Sim = SimulatedMinilogueXD;
    static constexpr int enoughTicks = 60000;

    void SetUp() override
    {
        // Tests read log lines by instance tag, and tags repeat among the many endpoints of one test process: start
        // each on an empty log.
        MidiLog::defaultFile().deleteFile();
        midi = std::make_unique<MidiIOManager> (std::make_unique<SimulatedMidiPorts> (sim), clock);
        job = std::make_unique<Job> (*midi, library);
        job->onStatus = [this] (const juce::String& text) { statuses.add (text); };
        job->onProgress = [this] { ++progress; };
        job->onFinished = [this] { ++finished; };
    }

    void TearDown() override
    {
        job.reset();
        midi.reset();
    }

    // One pass of both timers: the endpoint delivers what arrived, then the job counts its tick.
    // One 20 ms tick of the job, after the endpoint's (the time passes too).
    void step()
    {
        clock.advance (SlotRangeJob::timerMs);
        midi->timerCallback();
        job->timerCallback();
    }

    void run (int maxTicks = enoughTicks)
    {
        for (int i = 0; i < maxTicks && job->running; ++i)
            step();
    }

    // Steps until the exchange for a slot has gone out; its answer, if any, waits in the endpoint for the next tick.
    // Checked after each timer, so that the job has counted no tick of the new wait yet.
    void runUntilAwaiting (int slot)
    {
        const auto reached = [this, slot] { return job->index == slot && job->awaiting; };
        for (int i = 0; i < enoughTicks && ! reached(); ++i)
        {
            clock.advance (SlotRangeJob::timerMs);
            midi->timerCallback();
            if (! reached())
                job->timerCallback();
        }
        ASSERT_TRUE (reached());
        ASSERT_EQ (job->tick, 0);
    }

    const juce::String& lastStatus() const { return statuses.getReference (statuses.size() - 1); }

    ManualClock clock;
    Sim sim;
    std::unique_ptr<MidiIOManager> midi;
    PatchLibrary library;
    std::unique_ptr<Job> job;
    juce::StringArray statuses;
    int progress = 0;
    int finished = 0;
};
