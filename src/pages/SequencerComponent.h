#pragma once

#include "core/PluginProcessor.h"
#include "core/SeqSession.h"
#include "ui/SequencerStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Steps + Motion page: the step strip, a "Resync from Synth" button and the status line of the sequencer session.
// It owns no sequence data: it shows SeqSession::seq and follows every change the session broadcasts. Message thread
// only; no locks.
class SequencerComponent final : public juce::Component,
                                 public juce::ChangeListener
{
public:
    // Builds the strip on the processor's session and listens to the session.
    explicit SequencerComponent (MinilogueXDAudioProcessor& processor);
    // Stops listening to the session.
    ~SequencerComponent() override;

    // Reloads the page from the session.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onResync; // the resync button's action; set by the editor
    MinilogueXDAudioProcessor& processor;
    SeqSession& seqSession;
    SequencerStrip strip;
    juce::TextButton resyncButton { "Resync from Synth" };
    juce::Label statusLabel;
    bool refreshing = false; // set while refresh loads the controls, so nothing loaded is sent back

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerComponent)
};
