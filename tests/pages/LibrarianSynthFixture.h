#pragma once

#include "core/ProcessorFixture.h"
#include "pages/LibrarianComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The librarian page on a processor wired to the simulated synthesizer through the real SysEx gate. Nothing runs on
// the wall clock behind the tests' backs, however long a loaded machine takes: the processor's periodic work is
// stopped, so tests deliver the endpoint's 16 ms ticks themselves and the time passes for the synthesizer too, and
// the page's startup fetch is cancelled, so the page reads only when a test says.
class LibrarianSynthFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        fixture.processor->stopTicking();
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
        page->startupFetch.cancel();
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

    void followOn() { page->followToggle.setToggleState (true, juce::dontSendNotification); }

    // The user answers the page's dialog with this result; its callback, and what that posts, run now.
    void answerDialog (int result)
    {
        ASSERT_NE (page->alertWindow, nullptr);
        page->alertWindow->exitModalState (result);
        UiTestSupport::deliverPostedMessages();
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
