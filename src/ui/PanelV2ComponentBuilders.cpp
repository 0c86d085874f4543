// The panel's builders and the send paths every control callback shares.
#include "ui/PanelV2Component.h"

#include "device/MinilogueXDParams.h"
#include "device/ParamLayout.h"
#include "ui/PanelReadouts.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
// The largest 10-bit value; sendTenBitCc splits it into the coarse CC (value >> 3) and the three
// low bits on CC 63, so 1023 goes out as 127 and 7.
constexpr int tenBitMax = 1023;
constexpr int sevenBitMax = 127;
constexpr int lowBitsMask = 7;
constexpr int lowBitsCc = 63;      // carries the low three bits of a 10-bit value
// CC 99 and 98 are the MIDI NRPN number MSB and LSB, and CC 6 is Data Entry; the NRPN senders
// always send them in that order.
constexpr int nrpnMsbCc = 99;
constexpr int nrpnLsbCc = 98;
constexpr int dataEntryCc = 6;
// sendWideNrpn maps a fader value to 0..200: 0 gives 0, 512 gives 100, and 1023 gives
// lround(199.8) = 200.
constexpr double rangeCentre = 512.0;
constexpr double rangeSpan = 100.0; // the joystick and CV ranges: 0..200 with 100 at the centre
constexpr int onValue = 127;
// An incoming on/off value counts as on only above this, so 64..127 is on.
constexpr int onThreshold = 63;
constexpr int mixCentre = 512;
constexpr int mixValueWidth = 34; // "100%", so the long caption keeps the rest of the narrow EFFECTS column
constexpr float unmappedAlpha = 0.45f;
// Item ids are list index + 1, so id 13 is index 12.
constexpr int assignStartId = 13; // "CUTOFF"
// The value sent for each of the three waves; waveOneFrom and waveTwoFrom split incoming values
// back, so 0..31 is wave 0, 32..95 is wave 1 and 96..127 is wave 2.
constexpr std::array<int, 3> waveValues { 0, 64, 127 };
constexpr int waveOneFrom = 32;
constexpr int waveTwoFrom = 96;

// A name's item id is its index + 1; an empty name would be skipped without shifting the ids after
// it.
const juce::StringArray joyAssignNames { "GATE TIME",   "PORTAMENTO",   "VOICE MODE DEPTH", "VCO1 PITCH",
                                         "VCO1 SHAPE",  "VCO2 PITCH",   "VCO2 SHAPE",       "CROSS MOD",
                                         "MULTI SHAPE", "VCO1 LEVEL",   "VCO2 LEVEL",       "MULTI LEVEL",
                                         "CUTOFF",      "RESONANCE",    "A.EG ATTACK",      "A.EG DECAY",
                                         "A.EG SUSTAIN", "A.EG RELEASE", "EG ATTACK",       "EG DECAY",
                                         "EG INT",      "LFO RATE",     "LFO INT",          "MOD TIME",
                                         "MOD DEPTH",   "REVERB TIME",  "REVERB DEPTH",     "DELAY TIME",
                                         "DELAY DEPTH" };

int clamp7 (int value)
{
    return juce::jlimit (0, sevenBitMax, value);
}

// The segment whose control-change value lies nearest; a tie keeps the earlier one.
int nearestSegment (const std::vector<int>& values, int value)
{
    // The strict comparison keeps ties: with values {0, 64} and 32, both are 32 away, so segment 0
    // stays; with {0, 64, 127} and 100, the distances are 100, 36 and 27, so segment 2 wins.
    int best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (std::abs (values[i] - value) < std::abs (values[(size_t) best] - value))
            best = (int) i;
    return best;
}

// The position among the items that have an id, or none (id 0).
void selectPosition (juce::ComboBox& box, int position)
{
    // Any position outside the items clears the selection, and no callback runs either way.
    const auto id = position >= 0 && position < box.getNumItems() ? box.getItemId (position) : 0;
    box.setSelectedId (id, juce::dontSendNotification);
}
} // namespace

// Selects NRPN 0/number, then sends the value as Data Entry; the listener, if one is set, hears of
// it only after all three messages are sent.
void PanelV2Component::sendNrpn (int number, int value)
{
    auto& midi = processor.midi;
    midi.sendCC (nrpnMsbCc, 0);
    midi.sendCC (nrpnLsbCc, number);
    midi.sendCC (dataEntryCc, value);
    if (midi.onNrpnSent)
        midi.onNrpnSent (number, value);
}

// Example: fader 768 gives a = 150, so CC 63 carries 150 & 7 = 6 and Data Entry carries 150 >> 3 =
// 18.
void PanelV2Component::sendWideNrpn (int number, double faderValue)
{
    // The low three bits go first, whatever the 10-bit switch says; a range is never reported.
    const auto a = (int) std::lround ((faderValue - rangeCentre) / rangeCentre * rangeSpan + rangeSpan);
    auto& midi = processor.midi;
    midi.sendCC (lowBitsCc, a & lowBitsMask);
    midi.sendCC (nrpnMsbCc, 0);
    midi.sendCC (nrpnLsbCc, number);
    midi.sendCC (dataEntryCc, (a >> 3) & sevenBitMax);
}

// Example: 700 sends 700 & 7 = 4 on CC 63 (if enabled) and then 87 on the control's CC, since 87 *
// 8 + 4 = 700; values are clamped to 0..1023 first.
void PanelV2Component::sendTenBitCc (int cc, int value)
{
    const auto v = juce::jlimit (0, tenBitMax, value);
    // With the switch off, only the coarse seven bits go out and the low three bits are lost.
    if (processor.midi.use10BitCc.load())
        processor.midi.sendCC (lowBitsCc, v & lowBitsMask);
    processor.midi.sendCC (cc, v >> 3);
}

void PanelV2Component::writeProgramByte (int offset, int value)
{
    // The edit is captured by copy, so the queued change carries its own offset and value rather
    // than this call's variables.
    processor.editBufferWriter.requestWrite ([offset, value] (PatchData& program) {
        ParamLayout::writeByte (program, offset, value);
    });
}

void PanelV2Component::writeGlobalByte (int index, int value)
{
    processor.globalWriter.requestWrite ([index, value] (std::vector<uint8_t>& data) {
        // An index outside the global data is ignored and nothing is written; the value is cut to
        // its low byte.
        if (index >= 0 && (size_t) index < data.size())
            data[(size_t) index] = (uint8_t) (value & 0xFF);
    });
}

XdSection* PanelV2Component::addSection (const juce::String& title)
{
    auto* section = sections.add (new XdSection (title));
    addAndMakeVisible (section);
    return section;
}

// An lfoTarget below 0 means no software-LFO baseline is kept; the ccSetters entry lets incoming
// CCs move the knob.
XdKnob* PanelV2Component::addKnob (XdSection& section, const juce::String& label, int cc, bool bipolar,
                                   ValueText valueToText, int lfoTarget, TextToValue textToValue)
{
    jassert (textToValue != nullptr || valueToText == nullptr); // a readout's dialog must read the readout back
    auto* knob = knobs.add (new XdKnob (label, bipolar));
    knob->valueToText = std::move (valueToText);
    knob->valueToEditText = knob->valueToText; // the dialog starts with what the readout shows
    knob->textToValue = textToValue != nullptr ? std::move (textToValue) : TextToValue (PanelReadouts::numberIn);
    const auto tenBit = MinilogueXD::Params::isHighResolution (cc);
    // A high-resolution CC keeps whatever range XdKnob gives its slider.
    if (! tenBit)
        knob->slider.setRange (0.0, sevenBitMax, 1.0);

    knob->onChange = [this, knob, cc, tenBit, lfoTarget] {
        const auto v = (int) knob->slider.getValue();
        if (tenBit)
            sendTenBitCc (cc, v);
        else
            processor.midi.sendCC (cc, v);
        // The baseline first: the program keeps it for a target the software LFOs drive.
        if (lfoTarget >= 0)
            processor.lfoEngine.setDirectCcBaseline (lfoTarget, v);
        processor.hostParams.valueChangedInEditor (cc, v);
    };
    // The setter uses dontSendNotification, so an incoming value moves the knob without sending it
    // back out.
    ccSetters[cc] = [knob] (int value) {
        knob->slider.setValue (value, juce::dontSendNotification);
        knob->repaint();
    };
    section.addAndMakeVisible (knob);
    return knob;
}

XdHFader* PanelV2Component::addHFader (XdSection& section, const juce::String& label, bool bipolar)
{
    auto* fader = hFaders.add (new XdHFader (label, bipolar));
    section.addAndMakeVisible (fader);
    return fader;
}

XdSegmented* PanelV2Component::addSegmented (XdSection& section, const juce::StringArray& labels, int cc,
                                             bool vertical, const std::vector<int>& values)
{
    auto* s = switches.add (new XdSegmented (labels, vertical));
    s->selected = 0;
    std::vector<int> positions;
    for (const auto v : values)
        positions.push_back (ParamLayout::positionValue (v, (int) values.size()));
    segmentValues[s] = positions;

    // A switch made with a negative CC has no send callback and no ccSetters entry.
    if (cc >= 0)
    {
        s->onChange = [this, cc, values] (int index) {
            if (index >= 0 && (size_t) index < values.size())
                processor.midi.sendCC (cc, clamp7 (values[(size_t) index]));
        };
        ccSetters[cc] = [s, values] (int value) {
            // With no values, the setter picks the first segment, or -1 when there are no labels;
            // jmin keeps the choice within the labels when there are more values than labels.
            const auto segment = values.empty() ? (s->items.isEmpty() ? -1 : 0) : nearestSegment (values, value);
            s->selected = juce::jmin (segment, s->items.size() - 1);
            s->repaint();
        };
    }
    section.addAndMakeVisible (s);
    return s;
}

XdWaveSelector* PanelV2Component::addWaves (XdSection& section, int cc)
{
    auto* w = waveSelectors.add (new XdWaveSelector());
    w->wave = 2;
    w->onChange = [this, cc] (int wave) {
        // An out-of-range wave is clamped to 0..2 before indexing.
        processor.midi.sendCC (cc, waveValues[(size_t) juce::jlimit (0, 2, wave)]);
    };
    ccSetters[cc] = [w] (int value) {
        w->wave = value < waveOneFrom ? 0 : (value < waveTwoFrom ? 1 : 2);
        w->repaint();
    };
    section.addAndMakeVisible (w);
    return w;
}

juce::Label* PanelV2Component::addCaption (XdSection& section, const juce::String& text)
{
    auto* caption = captions.add (new juce::Label ({}, text));
    caption->setFont (XdUI::labelFont());
    caption->setColour (juce::Label::textColourId, XdUI::dimText);
    caption->setJustificationType (juce::Justification::topLeft);
    caption->setMinimumHorizontalScale (1.0f);
    caption->setBorderSize ({ 1, 0, 1, 0 }); // the text starts where the caption is placed, as the controls do
    section.addAndMakeVisible (caption);
    return caption;
}

XdKnob* PanelV2Component::addGlobalKnob (const juce::String& label, int globalByte, double maximum, double centre,
                                         const juce::String& suffix)
{
    auto* knob = knobs.add (new XdKnob (label, true));
    knob->slider.setRange (0.0, maximum, 1.0);
    // Alt-double-click returns the knob to centre; readout and entry text are offsets from centre.
    knob->slider.setDoubleClickReturnValue (true, centre, juce::ModifierKeys::altModifier);
    knob->slider.setValue (centre, juce::dontSendNotification);
    knob->valueToText = [centre, suffix] (double v) { return PanelReadouts::offsetText (v, centre, suffix); };
    knob->valueToEditText = knob->valueToText;
    knob->textToValue = [centre] (const juce::String& text) { return PanelReadouts::offsetValue (text, centre); };
    knob->onChange = [this, knob, globalByte] {
        // The knob is also moved while the page is filled from the synth's data; this stops those
        // moves from being written back.
        if (updatingFromSynth)
            return;
        writeGlobalByte (globalByte, (int) knob->slider.getValue() & 0xFF);
    };
    // globalSection must already exist, since it is dereferenced here.
    globalSection->addAndMakeVisible (knob);
    return knob;
}

juce::ComboBox* PanelV2Component::addAssignCombo (juce::ComboBox*& box, const juce::String& name)
{
    // The new menu is stored through box, so the caller's member points at it before any later
    // callback is set.
    box = combos.add (new juce::ComboBox());
    for (int i = 0; i < joyAssignNames.size(); ++i)
        if (joyAssignNames[i].isNotEmpty())
            box->addItem (joyAssignNames[i], i + 1);
    box->setSelectedId (assignStartId, juce::dontSendNotification);
    // Not mapped until the constructor gives it its own callback.
    box->setAlpha (unmappedAlpha);
    box->setTooltip (name + " has no CC and its byte offset has not been captured yet. See PANEL-CAPTURE.md.");
    // Picking an item only reports on the status line until the caller replaces onChange.
    box->onChange = unmappedReporter (name);
    joystickSection->addAndMakeVisible (box);
    return box;
}

std::function<void()> PanelV2Component::unmappedReporter (const juce::String& name)
{
    // The SafePointer turns the callback into a no-op once the page is gone.
    juce::Component::SafePointer<PanelV2Component> page (this);
    return [page, name] {
        if (page != nullptr)
            page->statusLabel.setText (name + " is not mapped yet - see PANEL-CAPTURE.md.", juce::dontSendNotification);
    };
}

void PanelV2Component::addEffectBlock (const juce::String& name, int onOffCc, int typeCc, juce::StringArray typeNames,
                                       int timeCc, int depthCc, juce::ToggleButton*& toggle, juce::ComboBox*& typeBox,
                                       XdKnob*& timeKnob, XdKnob*& depthKnob, int timeLfoTarget, int depthLfoTarget,
                                       const EffectTypes::Table* bands)
{
    auto& section = *effectsSection;
    auto* t = toggles.add (new juce::ToggleButton (name));
    t->setClickingTogglesState (true);
    t->onClick = [this, t, onOffCc] {
        const auto on = t->getToggleState();
        processor.midi.sendCC (onOffCc, on ? onValue : 0);
        processor.hostParams.valueChangedInEditor (onOffCc, on ? 1 : 0);
    };
    // An incoming value of 64 or more checks the toggle; 63 and below clears it.
    ccSetters[onOffCc] = [t] (int value) { t->setToggleState (value > onThreshold, juce::dontSendNotification); };
    section.addAndMakeVisible (t);
    toggle = t;

    if (bands != nullptr)
    {
        // A band table replaces the names passed in, one item per band.
        typeNames.clear();
        for (int i = 0; i < bands->count; ++i)
            typeNames.add (bands->bands[i].name);
    }
    auto* box = combos.add (new juce::ComboBox());
    for (int i = 0; i < typeNames.size(); ++i)
        if (typeNames[i].isNotEmpty())
            box->addItem (typeNames[i], i + 1);
    box->setSelectedId (1, juce::dontSendNotification);
    const auto n = typeNames.size();
    // With one type or none, there is no send callback and no setter, which also avoids dividing
    // by n - 1 = 0.
    if (n > 1)
    {
        box->onChange = [this, box, typeCc, bands, n] {
            const auto index = box->getSelectedItemIndex();
            int value = 0;
            if (bands != nullptr && bands->count > 0)
            {
                const auto& band = bands->bands[juce::jlimit (0, bands->count - 1, index)];
                // A type goes out as the middle of its band: a band of 10..19 sends 14.
                value = (band.ccMin + band.ccMax) / 2;
            }
            else
            {
                // Without bands, types are spread over 0..127: with n = 5, index 2 sends
                // lround(63.5) = 64.
                value = (int) std::lround ((double) index * sevenBitMax / (n - 1));
            }
            processor.midi.sendCC (typeCc, clamp7 (value));
            // The host hears the type index, not the CC value.
            processor.hostParams.valueChangedInEditor (typeCc, index);
        };
        ccSetters[typeCc] = [box, bands, n] (int value) {
            int position = 0;
            if (bands != nullptr && bands->count > 0)
            {
                // Before the search, a value below the first band maps to the first type and any
                // other value to the last, so values in gaps or above all bands still pick a type.
                position = value < bands->bands[0].ccMin ? 0 : bands->count - 1;
                for (int i = 0; i < bands->count; ++i)
                    if (bands->bands[i].ccMin <= value && value <= bands->bands[i].ccMax)
                    {
                        position = i;
                        break;
                    }
            }
            else
            {
                // The inverse of the spread: 64 with n = 5 gives lround(2.016) = 2.
                position = (int) std::lround ((double) value * (n - 1) / sevenBitMax);
            }
            selectPosition (*box, position);
        };
    }
    section.addAndMakeVisible (box);
    typeBox = box;

    timeKnob = addKnob (section, "Time", timeCc, false, {}, timeLfoTarget);
    depthKnob = addKnob (section, "Depth", depthCc, false, {}, depthLfoTarget);
}

void PanelV2Component::addEffectMix (XdHFader*& fader, int cc, int lfoTarget)
{
    auto* f = addHFader (*effectsSection, "Mix - SHIFT+DEPTH", true);
    f->valueToText = PanelReadouts::percentText;
    f->valueWidth = mixValueWidth;
    f->slider.setValue (mixCentre, juce::dontSendNotification);
    f->onChange = [this, f, cc, lfoTarget] {
        // Example: the centre 512 sends lround(512 / 1023 * 127) = lround(63.56) = 64.
        const auto a = (int) std::lround (f->slider.getValue() / tenBitMax * sevenBitMax);
        processor.midi.sendCC (cc, clamp7 (a));
        processor.lfoEngine.setDirectCcBaseline (lfoTarget, a); // first: the program keeps it when driven
        processor.hostParams.valueChangedInEditor (cc, a);
    };
    ccSetters[cc] = [f] (int value) {
        // Going back, 64 sets the slider to about 515.5 before any snapping of its own, so a round
        // trip does not land on 512 exactly.
        f->slider.setValue ((double) value / sevenBitMax * tenBitMax, juce::dontSendNotification);
        f->repaint();
    };
    fader = f;
}
