#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// The Setup page. So far: the link status (refreshed every second), the status line that follows the global writer,
// the page's first read of the global data, and the MIDI channel hand-over after a global dump was sent. Message
// thread only; no locks.
class SetupComponent final : public juce::Component,
                             public juce::ChangeListener,
                             public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 1000;
    static constexpr size_t midiChannelByte = 16; // global data: the synthesizer's MIDI channel, 0..15

    // Installs GlobalWriter::onWritten, listens to the global writer, asks it to read and starts the 1 s timer.
    explicit SetupComponent (MinilogueXDAudioProcessor& processor);
    // Stops the timer, stops listening and empties the callback it installed.
    ~SetupComponent() override;

    // The program follows the synthesizer's MIDI channel of a global dump that was just sent.
    void globalDataWritten (const std::vector<uint8_t>& sent);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MinilogueXDAudioProcessor& processor;
    juce::Label diagnosticsTitle;
    juce::Label linkStatusLabel;
    juce::Label statusLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupComponent)
};
