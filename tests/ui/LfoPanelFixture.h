#pragma once

#include "core/ProcessorFixture.h"
#include "ui/XdHFader.h"
#include "ui/XdSegmented.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// A processor on the simulated synthesizer, its timers stopped so that the tests drive the host parameters' tick
// themselves, past the quiet window that follows construction. The panels under test work on its LFO engine.
class LfoPanelFixture : public ::testing::Test
{
protected:
    LfoPanelFixture()
    {
        fixture.build (true);
        processor().stopTicking();
        fixture.clock.advance (2000.0);
        tickHost();
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }
    SoftwareLfoEngine& engine() { return processor().lfoEngine; }

    juce::AudioParameterInt& param (const char* id)
    {
        for (auto& slot : processor().hostParams.slots)
            if (std::strcmp (slot->spec->id, id) == 0)
                return *slot->param;
        ADD_FAILURE() << "no host parameter " << id;
        return *processor().hostParams.slots.front()->param;
    }

    // The host moves a parameter, as an automation lane would.
    void hostSets (const char* id, int value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 ((float) value));
    }

    // One 16 ms step of the host parameters.
    void tickHost()
    {
        fixture.clock.advance (16.0);
        processor().hostParams.timerCallback();
    }

    std::vector<juce::MidiMessage>& sent() { return fixture.synth.receivedOther; }

    ProcessorFixture fixture;
};

// The switch's segment i, clicked in its middle.
inline void clickSegment (XdSegmented& s, int i)
{
    const auto r = s.segmentBounds()[i];
    s.mouseDown (UiTestSupport::mouseAt (s, (float) r.getCentreX(), (float) r.getCentreY()));
}

// A gesture on a fader's slider: press, drag through the values, release; the slider's own callbacks run.
inline void dragThrough (XdHFader& fader, std::initializer_list<double> values)
{
    fader.slider.onDragStart();
    for (const auto v : values)
        fader.slider.setValue (v, juce::sendNotificationSync);
    fader.slider.onDragEnd();
}

