// The panel follows the program, the writers and becoming visible.
#include "ui/PanelV2Component.h"

#include "device/ParamLayout.h"
#include "ui/LookAndFeelMinilogue.h"

#include <array>

namespace
{
// Byte positions in the global data dump. Six bytes are required so that both index 4 and index 5
// exist.
constexpr int masterTuneByte = 4;
constexpr int transposeByte = 5;
constexpr int globalBytesNeeded = 6;

// The direct-CC targets in the order their baselines are set: the multi-engine shift, portamento and voice depth,
// the knobs, then the delay and reverb mix.
constexpr int shiftTarget = 36;
constexpr int delayMixTarget = 37;
constexpr int reverbMixTarget = 38;
constexpr int firstKnobTarget = 39;

// Yields 36, then 39 through lastDirectTarget, then 37 and 38.
std::vector<int> baselineOrder()
{
    std::vector<int> order { shiftTarget };
    for (int target = firstKnobTarget; target <= ParamLayout::lastDirectTarget; ++target)
        order.push_back (target);
    order.push_back (delayMixTarget);
    order.push_back (reverbMixTarget);
    return order;
}

// A knob's or fader's slider takes the value without notification; the slider limits it to its range.
template <typename Control>
void setValue (Control* control, double value)
{
    if (control == nullptr)
        return;
    control->slider.setValue (value, juce::dontSendNotification);
    control->repaint();
}

// The stored byte is converted to a wave index before repainting.
void setWave (XdWaveSelector* w, int stored)
{
    if (w == nullptr)
        return;
    w->wave = ParamLayout::waveIndexFromByte (stored);
    w->repaint();
}

void setToggle (juce::ToggleButton* t, bool on)
{
    if (t != nullptr)
        t->setToggleState (on, juce::dontSendNotification);
}

// A segment past the end selects the last item.
void selectSegment (XdSegmented* s, int segment)
{
    if (s == nullptr)
        return;
    s->selected = juce::jmin (segment, s->items.size() - 1);
    s->repaint();
}
} // namespace

// Loads every control from the edit buffer without notifications. The multi-engine shape and shift
// come from the program's own engine type.
void PanelV2Component::refreshFromPatch (bool isPatchLoad)
{
    const auto& program = processor.editBuffer;
    const auto byteAt = [&program] (int offset) { return ParamLayout::readByte (program, offset); };
    const auto wideAt = [&program] (int offset) { return ParamLayout::readWide (program, offset); };

    setValue (vco1Pitch, wideAt (ParamLayout::vco1Pitch));
    setValue (vco1Shape, wideAt (ParamLayout::vco1Shape));
    setValue (vco2Pitch, wideAt (ParamLayout::vco2Pitch));
    setValue (vco2Shape, wideAt (ParamLayout::vco2Shape));
    processor.midi.logLine ("LFODIAG KNOB-SET-FROM-PATCH VCO1=" + juce::String (wideAt (ParamLayout::vco1Pitch))
                            + " VCO2=" + juce::String (wideAt (ParamLayout::vco2Pitch))
                            + " isPatchLoad=" + juce::String (isPatchLoad ? 1 : 0));

    setValue (crossModKnob, wideAt (ParamLayout::crossMod));
    // The shape of the program's own engine; a record too short to hold that pair leaves the knob alone.
    const auto engine = ParamLayout::engineType (program);
    const auto shapeOffset = ParamLayout::multiShapeOffset (engine);
    if ((int) program.bytes.size() >= shapeOffset + 2)
        setValue (multiShapeKnob, wideAt (shapeOffset));

    const std::array<std::pair<XdKnob*, int>, 20> wides { {
        { mixerVco1Knob, ParamLayout::mixerVco1 },     { mixerVco2Knob, ParamLayout::mixerVco2 },
        { mixerMultiKnob, ParamLayout::mixerMulti },   { cutoffKnob, ParamLayout::cutoff },
        { resonanceKnob, ParamLayout::resonance },     { ampEgKnobs[0], ParamLayout::ampEgAttack },
        { ampEgKnobs[1], ParamLayout::ampEgDecay },    { ampEgKnobs[2], ParamLayout::ampEgSustain },
        { ampEgKnobs[3], ParamLayout::ampEgRelease },  { egKnobs[0], ParamLayout::egAttack },
        { egKnobs[1], ParamLayout::egDecay },          { egKnobs[2], ParamLayout::egInt },
        { lfoRateKnob, ParamLayout::lfoRate },         { lfoIntKnob, ParamLayout::lfoInt },
        { modTimeKnob, ParamLayout::modTime },         { modDepthKnob, ParamLayout::modDepth },
        { delayTimeKnob, ParamLayout::delayTime },     { delayDepthKnob, ParamLayout::delayDepth },
        { reverbTimeKnob, ParamLayout::reverbTime },   { reverbDepthKnob, ParamLayout::reverbDepth },
    } };
    for (const auto& [knob, offset] : wides)
        setValue (knob, wideAt (offset));

    setWave (vco1Wave, byteAt (ParamLayout::vco1Wave));
    setWave (vco2Wave, byteAt (ParamLayout::vco2Wave));
    selectByValue (vco1Octave, byteAt (ParamLayout::vco1Octave));
    selectByValue (vco2Octave, byteAt (ParamLayout::vco2Octave));
    // The type switch must be set before the two calls below, since both read its selection.
    selectByValue (multiTypeSwitch, byteAt (ParamLayout::multiType));

    rebuildMultiSubtypes();
    syncMultiSubtype();

    selectByValue (driveSwitch, byteAt (ParamLayout::drive));
    selectByValue (keyTrackSwitch, byteAt (ParamLayout::keyTrack));
    selectByValue (egTargetSwitch, byteAt (ParamLayout::egTarget));
    selectByValue (lfoWaveSwitch, byteAt (ParamLayout::lfoWave));
    selectByValue (lfoModeSwitch, byteAt (ParamLayout::lfoMode));
    selectByValue (lfoTargetSwitch, byteAt (ParamLayout::lfoTarget));
    selectByValue (multiOctaveSwitch, byteAt (ParamLayout::multiOctave));
    // Any nonzero routing byte selects segment 1.
    selectSegment (multiRoutingSwitch, byteAt (ParamLayout::multiRouting) != 0 ? 1 : 0);

    if (arpRateBox != nullptr)
        arpRateBox->setSelectedId (byteAt (ParamLayout::arpRate), juce::dontSendNotification);
    if (aftertouchAssign != nullptr)
        aftertouchAssign->setSelectedId (byteAt (ParamLayout::aftertouchAssign), juce::dontSendNotification);

    for (const auto offset : { ParamLayout::joyYPlusAssign, ParamLayout::joyYPlusRange, ParamLayout::joyYMinusAssign,
                               ParamLayout::joyYMinusRange })
    {
        // Setters are keyed by 34 plus the offset's distance from joyYPlusAssign, so
        // joyYPlusAssign itself uses key 34. A missing or empty setter skips that byte.
        const auto setter = nrpnSetters.find (34 + offset - ParamLayout::joyYPlusAssign);
        if (setter != nrpnSetters.end() && setter->second)
            setter->second (byteAt (offset));
    }

    setValue (gateTimeFader, ParamLayout::gateTimeFromByte (byteAt (ParamLayout::arpGateTime)));

    // Faders, baselines and voice mode are set while marked as coming from the synth; the previous
    // flag is restored afterwards.
    const auto wasUpdating = updatingFromSynth;
    updatingFromSynth = true;
    setValue (ampEgVelFader, byteAt (ParamLayout::ampEgVelocity));
    setValue (egVelFader, byteAt (ParamLayout::egVelocity));
    setValue (multiShiftFader, wideAt (ParamLayout::multiShiftOffset (engine)));
    setBaselines (isPatchLoad);

    // A loaded program always shows the arpeggiator as unlatched. The voice-mode segment is
    // remembered for later comparisons.
    arpLatched = false;
    if (voiceModeSwitch != nullptr)
    {
        selectByValue (voiceModeSwitch, byteAt (ParamLayout::voiceMode));
        showLatch (false);
        lastVoiceModeSegment = voiceModeSwitch->selected;
    }
    updatingFromSynth = wasUpdating;

    selectSegment (syncRingSwitch, ParamLayout::syncRingSegment (byteAt (ParamLayout::sync), byteAt (ParamLayout::ring)));
    updateLfoRateReadout();
    setToggle (modToggle, byteAt (ParamLayout::modOn) != 0);
    setToggle (delayToggle, byteAt (ParamLayout::delayOn) != 0);
    setToggle (reverbToggle, byteAt (ParamLayout::reverbOn) != 0);

    refreshLfoPanels();
    repaint();
}

// Selects the subtype item that matches the stored byte. A user byte of 2 matches the item
// starting "3 - ". For VPM or noise, the byte is the item index when in range.
void PanelV2Component::syncMultiSubtype()
{
    auto* box = multiSubtypeBox;
    if (box == nullptr || multiTypeSwitch == nullptr)
        return;
    const auto& program = processor.editBuffer;
    const auto category = multiTypeSwitch->selected;
    const auto offset = category == 0 ? ParamLayout::userOscillator
                                      : (category == 1 ? ParamLayout::vpmSubtype : ParamLayout::noiseSubtype);
    const auto stored = ParamLayout::readByte (program, offset);

    int wanted = -1;
    if (category == 0)
    {
        const auto prefix = juce::String (stored + 1) + " - ";
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i).startsWith (prefix))
            {
                wanted = i;
                break;
            }
    }
    else if (stored < box->getNumItems())
    {
        wanted = stored;
    }
    // If there is no match, or the match is already selected, nothing is rebuilt.
    if (wanted < 0 || box->getSelectedItemIndex() == wanted)
        return;

    processor.midi.logLine ("MULTISUBTYPE-SYNC cat=" + juce::String (category) + " patchByte=" + juce::String (stored)
                            + " item " + juce::String (box->getSelectedItemIndex()) + " -> " + juce::String (wanted)
                            + " \"" + box->getItemText (wanted) + "\"");
    box->setSelectedId (box->getItemId (wanted), juce::dontSendNotification);
    updateMultiShapeLabel();
    rebuildMultiParamRows();
}

// A target counts as modulated if any LFO, the logic source or the crossfade source aims at it
// with a nonzero depth.
bool PanelV2Component::isModulated (int target) const
{
    const auto& engine = processor.lfoEngine;
    for (size_t lfo = 0; lfo < engine.lfoTargets.size(); ++lfo)
        if (engine.lfoTargets[lfo] == target && engine.lfoDepths[lfo] != 0)
            return true;
    return (engine.logicTarget == target && engine.logicDepth != 0)
           || (engine.xfadeTarget == target && engine.xfadeDepth != 0);
}

// On a patch load every readable target gets its baseline. Targets the edit buffer cannot supply
// are skipped without being counted.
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

void PanelV2Component::showWriterStatus (const juce::String& text, const StatusReport& from, const StatusReport& other)
{
    // Both writers report on this one line: a background text of one does not take it from the other's held result.
    if (! other.yieldsTo (from))
    {
        processor.midi.logLine ("PANEL STATUS NOT SHOWN (a result is held): " + text);
        return;
    }
    statusLabel.setText (text, juce::dontSendNotification);
}

// A global-writer change updates master tune and transpose from the global dump. Any other source
// is treated as the edit-buffer writer, and the whole panel is refreshed as a non-load, so
// modulated baselines are kept.
void PanelV2Component::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    const auto wasUpdating = updatingFromSynth;
    if (source == &processor.globalWriter)
    {
        const auto& writer = processor.globalWriter;
        showWriterStatus (writer.status, writer.report, processor.editBufferWriter.report);
        // The status is still shown when the dump is too short to hold both bytes.
        if ((int) writer.globalData.size() < globalBytesNeeded)
            return;
        updatingFromSynth = true;
        setValue (masterTuneKnob, writer.globalData[masterTuneByte]);
        setValue (transposeKnob, writer.globalData[transposeByte]);
        updatingFromSynth = wasUpdating;
        return;
    }

    showWriterStatus (processor.editBufferWriter.status, processor.editBufferWriter.report,
                      processor.globalWriter.report);
    updatingFromSynth = true;
    refreshFromPatch (false);
    updatingFromSynth = wasUpdating;
}

void PanelV2Component::visibilityChanged()
{
    // The setup page may have scanned the user slots while the panel was hidden.
    if (! isVisible())
        return;
    // Rebuilds every list that shows scanned slot names.
    rebuildMultiSubtypes();
    rebuildModSubtypes();
    refreshFxUserSlotNames();
}

void PanelV2Component::paint (juce::Graphics& g)
{
    // Only the background is painted here.
    g.fillAll (LookAndFeelMinilogue::panelBg);
}
