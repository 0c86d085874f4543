#pragma once

#include "core/PluginProcessor.h"
#include "device/MidiIOManager.h"
#include "ui/SequencerStrip.h"
#include "ui/XdSection.h"
#include "ui/XdSegmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

// The Panel page: an on-screen copy of the synthesizer's front panel. Every control that can also change on the
// synthesizer's side registers a setter (by control-change or NRPN number) that shows a value without sending it.
// So far the page holds the step strip and the status line; it follows the writers, incoming control changes and
// NRPN, host moves and whole programs, and hands the software LFOs the un-modulated values of a program. Message
// thread only; no locks.
class PanelV2Component final : public juce::Component,
                               public juce::ChangeListener,
                               public MidiIOManager::Listener
{
public:
    using Setter = std::function<void (int value)>;

    // Joins the MIDI listeners and both writers' change listeners, asks for the global data, shows the edit buffer
    // and installs the host-parameter hooks.
    explicit PanelV2Component (MinilogueXDAudioProcessor& processor);
    // Empties the host-parameter hooks and leaves every registration before the controls go.
    ~PanelV2Component() override;

    // Creates a titled section owned by the page, visible and added as its child.
    XdSection* addSection (const juce::String& title);

    // Puts the edit buffer on the panel without sending anything; isPatchLoad: a whole program was just loaded, so
    // every stored value is the truth (also for the parameters that the software LFOs drive).
    void refreshFromPatch (bool isPatchLoad);

    // Gives the synthesis controls random values through their own callbacks, then shows "Randomized.".
    void randomizePatch();

    void controlChangeReceived (int cc, int value) override;
    void nrpnReceived (int nrpn, int value) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    MinilogueXDAudioProcessor& processor;
    SequencerStrip stepStrip;
    juce::OwnedArray<XdSection> sections;
    std::map<int, Setter> ccSetters;
    std::map<int, Setter> nrpnSetters;
    std::map<XdSegmented*, std::vector<int>> segmentValues; // one position value per segment
    bool updatingFromSynth = false; // while set, the guarded send callbacks return at once
    juce::Label statusLabel;
    bool arpLatched = false;
    int lastVoiceModeSegment = -1;

private:
    // True when LFO 2, LFO 3, the logic or the crossfader drives the target (its target with a depth other than 0).
    bool isModulated (int target) const;
    void setBaselines (bool isPatchLoad);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelV2Component)
};
