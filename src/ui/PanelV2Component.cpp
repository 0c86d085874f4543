#include "ui/PanelV2Component.h"

#include "device/ParamLayout.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <array>

namespace
{
constexpr float statusFontHeight = 11.0f;
constexpr int pageInset = 8;
constexpr int stripHeight = 80;
constexpr int statusHeight = 18;

// The joystick Y+ and Y- assign and range NRPNs and the program bytes that hold them.
constexpr std::array<std::pair<int, int>, 4> joystickNrpnBytes { { { 34, 113 }, { 35, 114 }, { 36, 115 }, { 37, 116 } } };

// The direct-CC targets in the order their baselines are set: the multi-engine shift, portamento and voice depth,
// the knobs, then the delay and reverb mix.
constexpr int shiftTarget = 36;
constexpr int delayMixTarget = 37;
constexpr int reverbMixTarget = 38;
constexpr int firstKnobTarget = 39;

std::vector<int> baselineOrder()
{
    std::vector<int> order { shiftTarget };
    for (int target = firstKnobTarget; target <= ParamLayout::lastDirectTarget; ++target)
        order.push_back (target);
    order.push_back (delayMixTarget);
    order.push_back (reverbMixTarget);
    return order;
}

void callSetter (const std::map<int, PanelV2Component::Setter>& setters, int number, int value)
{
    const auto found = setters.find (number);
    if (found != setters.end() && found->second)
        found->second (value);
}
} // namespace

PanelV2Component::PanelV2Component (MinilogueXDAudioProcessor& p) : processor (p), stepStrip (p.seqSession)
{
    addAndMakeVisible (stepStrip);

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::accentOrange);
    statusLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (statusLabel);

    processor.midi.listeners.add (this);
    processor.editBufferWriter.addChangeListener (this);
    processor.globalWriter.addChangeListener (this);

    processor.globalWriter.requestRead(); // master tune and transpose come from the synthesizer
    refreshFromPatch (false);

    processor.hostParams.onCcFromHost = [this] (int cc, int value) { callSetter (ccSetters, cc, value); };
    processor.hostParams.onNrpnFromHost = [this] (int nrpn, int value) { callSetter (nrpnSetters, nrpn, value); };
}

PanelV2Component::~PanelV2Component()
{
    processor.hostParams.onCcFromHost = nullptr;
    processor.hostParams.onNrpnFromHost = nullptr;
    processor.editBufferWriter.removeChangeListener (this);
    processor.globalWriter.removeChangeListener (this);
    processor.midi.listeners.remove (this);
}

XdSection* PanelV2Component::addSection (const juce::String& title)
{
    auto* section = sections.add (new XdSection (title));
    addAndMakeVisible (section);
    return section;
}

void PanelV2Component::refreshFromPatch (bool isPatchLoad)
{
    const auto& bytes = processor.editBuffer.bytes;
    const auto byteAt = [&bytes] (int offset) { return offset < (int) bytes.size() ? (int) bytes[(size_t) offset] : 0; };

    for (const auto& [nrpn, offset] : joystickNrpnBytes)
        callSetter (nrpnSetters, nrpn, byteAt (offset));

    const auto wasUpdating = updatingFromSynth;
    updatingFromSynth = true;
    setBaselines (isPatchLoad);
    arpLatched = false;
    updatingFromSynth = wasUpdating;

    repaint();
}

void PanelV2Component::randomizePatch()
{
    // Each synthesis control takes its draw through its own callback; the page holds none of them yet.
    statusLabel.setText ("Randomized.", juce::dontSendNotification);
}

void PanelV2Component::controlChangeReceived (int cc, int value)
{
    if (processor.lfoEngine.shouldIgnoreIncomingCc (cc))
    {
        processor.midi.logLine ("LFODIAG RX-CC IGNORED-GUI cc=" + juce::String (cc) + " value=" + juce::String (value));
        return;
    }
    callSetter (ccSetters, cc, value);
}

void PanelV2Component::nrpnReceived (int nrpn, int value)
{
    callSetter (nrpnSetters, nrpn, value);
}

void PanelV2Component::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.globalWriter)
    {
        statusLabel.setText (processor.globalWriter.status, juce::dontSendNotification);
        return;
    }

    statusLabel.setText (processor.editBufferWriter.status, juce::dontSendNotification);
    const auto wasUpdating = updatingFromSynth;
    updatingFromSynth = true;
    refreshFromPatch (false);
    updatingFromSynth = wasUpdating;
}

void PanelV2Component::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void PanelV2Component::resized()
{
    auto area = getLocalBounds().reduced (pageInset);
    stepStrip.setBounds (area.removeFromBottom (juce::jmin (stripHeight, area.getHeight())));
    statusLabel.setBounds (area.removeFromBottom (juce::jmin (statusHeight, area.getHeight())));
}

bool PanelV2Component::isModulated (int target) const
{
    const auto& engine = processor.lfoEngine;
    for (size_t lfo = 0; lfo < engine.lfoTargets.size(); ++lfo)
        if (engine.lfoTargets[lfo] == target && engine.lfoDepths[lfo] != 0)
            return true;
    return (engine.logicTarget == target && engine.logicDepth != 0)
           || (engine.xfadeTarget == target && engine.xfadeDepth != 0);
}

void PanelV2Component::setBaselines (bool isPatchLoad)
{
    // While the panel only follows the edit buffer, a driven parameter holds a modulated value: keep its baseline.
    int written = 0;
    int skipped = 0;
    for (const auto target : baselineOrder())
    {
        const auto value = ParamLayout::readTarget (processor.editBuffer, target);
        if (! value.has_value())
            continue;
        if (! isPatchLoad && isModulated (target))
        {
            ++skipped;
            continue;
        }
        processor.lfoEngine.setDirectCcBaseline (target, *value);
        ++written;
    }
    processor.midi.logLine ("LFODIAG REFRESH isPatchLoad=" + juce::String (isPatchLoad ? 1 : 0) + " baselinesWritten="
                            + juce::String (written) + " skippedBecauseModulated=" + juce::String (skipped));
}
