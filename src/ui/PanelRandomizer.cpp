#include "ui/PanelRandomizer.h"

#include "ui/PanelV2Component.h"

namespace
{
constexpr double upperHalfFrom = 0.5;
constexpr double depthCap = 0.7; // an effect depth stays below 70 % of its range
constexpr int waveCount = 3;
constexpr int lastWave = waveCount - 1;

// Adds the steps of one section; a control the page lacks is skipped.
class Planner
{
public:
    explicit Planner (std::vector<PanelRandomizer::Step>& s) : steps (s) {}

    void knob (XdKnob* k, PanelRandomizer::Kind kind = PanelRandomizer::Kind::uniform)
    {
        if (k != nullptr)
            steps.push_back ({ kind, k, &k->slider });
    }
    void fader (XdHFader* f, PanelRandomizer::Kind kind = PanelRandomizer::Kind::uniform)
    {
        if (f != nullptr)
            steps.push_back ({ kind, f, &f->slider });
    }
    void fader (XdVFader* f)
    {
        if (f != nullptr)
            steps.push_back ({ PanelRandomizer::Kind::uniform, f, &f->slider });
    }
    void add (juce::Component* c, PanelRandomizer::Kind kind)
    {
        if (c != nullptr)
            steps.push_back ({ kind, c, nullptr });
    }

private:
    std::vector<PanelRandomizer::Step>& steps;
};
} // namespace

std::vector<PanelRandomizer::Step> PanelRandomizer::plan (PanelV2Component& p)
{
    std::vector<Step> steps;
    Planner to (steps);

    // JOYSTICK (not the pad, not CV IN)
    to.fader (p.bendPlusFader);
    to.fader (p.bendMinusFader);
    to.add (p.yPlusAssign, Kind::menu);
    to.fader (p.yPlusFader);
    to.add (p.yMinusAssign, Kind::menu);
    to.fader (p.yMinusFader);
    to.add (p.aftertouchAssign, Kind::menu);

    // VOICE
    to.knob (p.portamentoKnob);
    to.knob (p.voiceDepthKnob);
    to.add (p.nrpn61Switch, Kind::segmented);
    to.add (p.nrpn62Switch, Kind::segmented);
    to.add (p.arpRateBox, Kind::menu);
    to.fader (p.gateTimeFader);
    to.add (p.voiceModeSwitch, Kind::segmented);

    // VCO 1 and VCO 2
    to.add (p.vco1Wave, Kind::wave);
    to.add (p.vco1Octave, Kind::segmented);
    to.knob (p.vco1Pitch);
    to.knob (p.vco1Shape);
    to.add (p.vco2Wave, Kind::wave);
    to.add (p.vco2Octave, Kind::segmented);
    to.knob (p.vco2Pitch);
    to.knob (p.vco2Shape);
    to.knob (p.crossModKnob);
    to.add (p.syncRingSwitch, Kind::segmented);

    // MULTI ENGINE: the type reports at once (CC 53 goes out before the shape and shift, which therefore land in
    // the pair of the new engine type) and rebuilds the subtype menu; the subtype reports at once and rebuilds the
    // parameter rows; only then do the visible rows take their draws.
    to.add (p.multiTypeSwitch, Kind::segmented);
    to.add (p.multiSubtypeBox, Kind::subtypeMenu);
    for (auto* f : p.multiParamFaders)
        to.fader (f, Kind::visibleFader);
    to.knob (p.multiShapeKnob);
    to.fader (p.multiShiftFader);
    to.add (p.multiOctaveSwitch, Kind::segmented);
    to.add (p.multiRoutingSwitch, Kind::segmented);

    // MIXER and FILTER
    to.knob (p.mixerVco1Knob);
    to.knob (p.mixerVco2Knob, Kind::upperHalf);
    to.knob (p.mixerMultiKnob, Kind::upperHalf);
    to.knob (p.cutoffKnob);
    to.knob (p.resonanceKnob);
    to.add (p.driveSwitch, Kind::segmented);
    to.add (p.keyTrackSwitch, Kind::segmented);

    // AMP EG and EG
    for (auto* k : p.ampEgKnobs)
        to.knob (k);
    to.fader (p.ampEgVelFader);
    to.knob (p.egKnobs[0]);
    to.knob (p.egKnobs[1]);
    to.knob (p.egKnobs[2]);
    to.add (p.egTargetSwitch, Kind::segmented);
    to.fader (p.egVelFader);
    to.add (p.legatoSwitch, Kind::segmented);

    // LFO (not the page switch, not the software LFO panels)
    to.knob (p.lfoRateKnob);
    to.knob (p.lfoIntKnob);
    to.add (p.lfoWaveSwitch, Kind::segmented);
    to.add (p.lfoModeSwitch, Kind::segmented);
    to.add (p.lfoTargetSwitch, Kind::segmented);
    to.add (p.lfoOscTargetSwitch, Kind::segmented);
    to.add (p.keySyncToggle, Kind::toggle);
    to.add (p.voiceSyncToggle, Kind::toggle);

    // EFFECTS
    to.add (p.modToggle, Kind::toggle);
    to.add (p.modTypeBox, Kind::menu);
    to.add (p.modUserBox, Kind::visibleMenu);
    to.knob (p.modTimeKnob);
    to.knob (p.modDepthKnob);
    to.add (p.delayToggle, Kind::toggle);
    to.add (p.delayTypeBox, Kind::menu);
    to.knob (p.delayTimeKnob);
    to.knob (p.delayDepthKnob, Kind::capped);
    to.fader (p.delayMixFader);
    to.add (p.reverbToggle, Kind::toggle);
    to.add (p.reverbTypeBox, Kind::menu);
    to.knob (p.reverbTimeKnob);
    to.knob (p.reverbDepthKnob, Kind::capped);
    to.fader (p.reverbMixFader);

    return steps;
}

PanelRandomizer::PanelRandomizer (PanelV2Component& p, juce::Random& r) : panel (p), random (r)
{
}

void PanelRandomizer::run()
{
    // The plan is made once: the steps that depend on earlier ones (hidden rows, the MOD user subtype) test their
    // condition when they are reached.
    for (const auto& step : plan (panel))
        randomize (step);
    panel.statusLabel.setText ("Randomized.", juce::dontSendNotification);
}

void PanelRandomizer::randomize (const Step& step)
{
    auto& control = *step.control;
    switch (step.kind)
    {
        case Kind::uniform:
            randomizeSlider (*step.slider, 0.0, 1.0);
            break;
        case Kind::upperHalf:
            randomizeSlider (*step.slider, upperHalfFrom, 1.0);
            break;
        case Kind::capped:
            randomizeSlider (*step.slider, 0.0, depthCap);
            break;
        case Kind::visibleFader:
            if (control.isVisible())
                randomizeSlider (*step.slider, 0.0, 1.0);
            break;
        case Kind::menu:
            if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
                randomizeMenu (*box, juce::sendNotificationAsync);
            break;
        case Kind::visibleMenu:
            if (auto* box = dynamic_cast<juce::ComboBox*> (&control); box != nullptr && box->isVisible())
                randomizeMenu (*box, juce::sendNotificationAsync);
            break;
        case Kind::subtypeMenu:
            // At once: a later, asynchronous rebuild of the rows would put the program's values back over their draws.
            if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
                randomizeMenu (*box, juce::sendNotificationSync);
            break;
        case Kind::segmented:
            randomizeSwitch (control);
            break;
        case Kind::wave:
            randomizeWave (control);
            break;
        case Kind::toggle:
            randomizeToggle (control);
            break;
    }
}

void PanelRandomizer::randomizeSlider (juce::Slider& slider, double lowFraction, double highFraction)
{
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    if (! (minimum < maximum))
        return;
    const auto low = minimum + lowFraction * (maximum - minimum);
    const auto high = minimum + highFraction * (maximum - minimum);
    // The slider snaps the value to its step; its callback runs later on the message thread.
    slider.setValue (low + (high - low) * random.nextDouble(), juce::sendNotificationAsync);
}

void PanelRandomizer::randomizeMenu (juce::ComboBox& box, juce::NotificationType notification)
{
    const auto n = box.getNumItems(); // the items with an id, in menu order
    if (n == 0)
        return;
    box.setSelectedId (box.getItemId (random.nextInt (n)), notification);
}

void PanelRandomizer::randomizeSwitch (juce::Component& control)
{
    auto* s = dynamic_cast<XdSegmented*> (&control);
    if (s == nullptr)
        return;
    const auto found = panel.segmentValues.find (s);
    if (found == panel.segmentValues.end() || found->second.empty())
        return;
    const auto index = juce::jmin (random.nextInt ((int) found->second.size()), s->items.size() - 1);
    s->selected = index;
    s->repaint();
    if (s->onChange)
        s->onChange (index);
}

void PanelRandomizer::randomizeWave (juce::Component& control)
{
    auto* w = dynamic_cast<XdWaveSelector*> (&control);
    if (w == nullptr)
        return;
    const auto wave = juce::jmin (random.nextInt (waveCount), lastWave);
    w->wave = wave;
    w->repaint();
    if (w->onChange)
        w->onChange (wave);
}

void PanelRandomizer::randomizeToggle (juce::Component& control)
{
    auto* t = dynamic_cast<juce::ToggleButton*> (&control);
    if (t == nullptr)
        return;
    // The click, its state change and onClick arrive asynchronously.
    if (t->getToggleState() != random.nextBool())
        t->triggerClick();
}
