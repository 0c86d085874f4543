#pragma once

#include "core/ProcessorFixture.h"
#include "pages/LibrarianComponent.h"

#include <gtest/gtest.h>

#include <memory>

// The librarian page on a processor wired to the simulated synthesizer through the real SysEx gate, with the
// endpoint's timer stopped: tests deliver its 16 ms ticks themselves, and the time passes for the synthesizer too.
class LibrarianSynthFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        fixture.processor->midi.stopTimer();
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
    }

    void TearDown() override { page.reset(); }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }
    SimulatedMinilogueXD& synth() { return fixture.synth; }
    juce::String status() const { return page->statusLabel.getText(); }

    // One 16 ms tick of the endpoint.
    void deliver()
    {
        fixture.clock.advance (MidiIOManager::timerIntervalMs);
        synth().elapse (MidiIOManager::timerIntervalMs);
        processor().midi.timerCallback();
    }

    // The endpoint's ticks for a time.
    void deliverFor (double ms)
    {
        for (int i = 0; i * MidiIOManager::timerIntervalMs < ms; ++i)
            deliver();
    }

    // Follow on, and no startup fetch: the test says when the page reads.
    void followWithoutStartupFetch()
    {
        page->startupFetch.cancel();
        page->followToggle.setToggleState (true, juce::dontSendNotification);
    }

    // The synth switches program with Follow on; the follow's fetch falls due.
    void followTo (int program)
    {
        synth().selectProgram (program);
        deliver();
        page->delayedFetch.fire();
    }

    ProcessorFixture fixture;
    std::unique_ptr<LibrarianComponent> page;
};
