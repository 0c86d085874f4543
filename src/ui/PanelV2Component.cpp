// The panel's construction, section by section, its special control callbacks and its host hooks.
#include "ui/PanelV2Component.h"

#include "device/ParamLayout.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/PanelRandomizer.h"
#include "ui/PanelReadouts.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
constexpr float statusFontHeight = 11.0f;
constexpr float readoutFontHeight = 13.0f;
constexpr double tenBitMax = 1023.0;
constexpr double progLevelMax = 120.0;
// Through progLevelText, 90 reads as 0.0 dB; the same value is the knob's alt-double-click return
// value.
constexpr double progLevelStart = 90.0;
// 170.5/1023 x 12 = 2, so the bend faders start at two steps.
constexpr double bendRangeStart = 170.5;
constexpr double bendSteps = 12.0;
constexpr double rangeCentre = 512.0;
// The range faders map a stored 0..200 onto the slider around 100: 0 goes to 0, 100 to 512 and 200
// to 1024.
constexpr double rangeSpan = 100.0;
constexpr int gateTimeValueWidth = 34;
constexpr int shiftValueWidth = 34; // "100%"; the default column is wider than the Routing column that holds Shift
// 767.25 is 0.75 x 1023, so percentText shows 75%.
constexpr double gateTimeStart = 767.25;
constexpr int arpRateStartId = 5;
constexpr int aftertouchStartId = 22;
constexpr int assignCount = 29;
constexpr int arpRateCount = 11;
// This is the index of "ARP/LATCH" in the voice-mode switch.
constexpr int latchSegment = 3;
constexpr int onValue = 127;
constexpr int syncSegment = 1;
constexpr int ringSegment = 2;
constexpr int halfValue = 64;
constexpr int modUserFirstId = 1;
constexpr int modUserLastId = 16;
// A user slot id goes out as id x 8 - 5, so slot 1 sends 3 and slot 16 sends 123; the CC 96 setter
// reverses this with value >> 3 plus 1.
constexpr int modUserStep = 8;
constexpr int modUserOffset = 5;

// NRPN numbers the panel speaks.
constexpr int nrpnLatch = 16;
constexpr int nrpnBendPlus = 32;
constexpr int nrpnBendMinus = 33;
constexpr int nrpnYPlusAssign = 34;
constexpr int nrpnYPlusRange = 35;
constexpr int nrpnYMinusAssign = 36;
constexpr int nrpnYMinusRange = 37;
constexpr int nrpnCvMode = 40;
constexpr int nrpnCv1Assign = 41;
constexpr int nrpnCv1Range = 42;
constexpr int nrpnCv2Assign = 43;
constexpr int nrpnCv2Range = 44;
constexpr int nrpnKeySync = 52;
constexpr int nrpnVoiceSync = 53;
constexpr int nrpnLfoOscTarget = 54;
constexpr int nrpnMultiOctave = 58;
constexpr int nrpnLegato = 60;
constexpr int nrpnVoice61 = 61;
constexpr int nrpnVoice62 = 62;
constexpr int nrpnProgLevel = 63;

// These are the stored positions of the four octave segments, in the same order as octaveLabels.
const std::vector<int> octaveValues { 127, 85, 42, 0 };
const std::vector<int> threeWayValues { 127, 64, 0 };
const std::vector<int> offOnValues { 0, 127 };
const juce::StringArray octaveLabels { "2'", "4'", "8'", "16'" };

// This looks up the handler registered for a CC or NRPN number; numbers without a handler, and
// empty handlers, are ignored.
void callSetter (const std::map<int, PanelV2Component::Setter>& setters, int number, int value)
{
    const auto found = setters.find (number);
    if (found != setters.end() && found->second)
        found->second (value);
}
} // namespace

PanelV2Component::PanelV2Component (MinilogueXDAudioProcessor& p) : processor (p), stepStrip (p.seqSession)
{
    // The step strip is the first child; the sections that addSection creates follow it.
    addAndMakeVisible (stepStrip);

    buildGlobal();
    buildJoystick();
    buildVoice();
    buildVcos();
    buildMultiEngine();
    buildMixerAndFilter();
    buildEnvelopes();
    buildLfo();
    buildEffects();

    // A section is adopted by its scroller only after its build step has filled it. The status
    // label is added afterwards, to the section itself, so it is not one of the adopted controls.
    joystickScroller.adopt (*joystickSection);
    // The status line stays outside the scrolled controls, so what the page reports is always in view; a text that
    // needs more lines takes them from the scrolling part.
    joystickSection->addAndMakeVisible (statusLabel);
    // A status text of a different length can change the label's height, so the joystick section
    // is laid out again.
    statusLabel.onTextChange = [this] { layoutJoystickSection(); };
    voiceScroller.adopt (*voiceSection);
    multiScroller.adopt (*multiSection);
    egScroller.adopt (*egSection);
    ampEgScroller.adopt (*ampEgSection);
    lfoScroller.adopt (*lfoSection);
    effectsScroller.adopt (*effectsSection);

    // These depend on controls from more than one build step (the MOD type, the effect menus, the
    // LFO mode and rate), so they run only after every section exists.
    rebuildModSubtypes();
    refreshFxUserSlotNames();
    updateLfoRateReadout();

    // The MIDI and change listeners are registered only after every setter map entry exists, so
    // the first incoming CC or NRPN finds its handler.
    processor.midi.listeners.add (this);
    processor.editBufferWriter.addChangeListener (this);
    processor.globalWriter.addChangeListener (this);

    processor.globalWriter.requestRead(); // master tune and transpose come from the synthesizer
    refreshFromPatch (false);
    // The hooks capture this and call into the setter maps, which are complete by this point.
    installHostHooks();
}

PanelV2Component::~PanelV2Component()
{
    // The status callback is cleared first because it calls layoutJoystickSection.
    statusLabel.onTextChange = nullptr;
    // Every hook stored in the processor captures this, so all of them are cleared before the
    // listeners go and the component is destroyed.
    auto& host = processor.hostParams;
    host.onCcFromHost = nullptr;
    host.onJoystickFromHost = nullptr;
    host.onLfoParamFromHost = nullptr;
    host.onNrpnFromHost = nullptr;
    processor.editBufferWriter.removeChangeListener (this);
    processor.globalWriter.removeChangeListener (this);
    processor.midi.listeners.remove (this);
}

void PanelV2Component::installHostHooks()
{
    auto& host = processor.hostParams;
    // CC and NRPN values from the host go through the same setter maps as the values the
    // synthesizer sends.
    host.onCcFromHost = [this] (int cc, int value) { callSetter (ccSetters, cc, value); };
    host.onJoystickFromHost = [this] (double x, double y) {
        // Each axis is clamped to -1..1 before the dot is stored and redrawn.
        joyPad.dot = { (float) juce::jlimit (-1.0, 1.0, x), (float) juce::jlimit (-1.0, 1.0, y) };
        joyPad.repaint();
    };
    host.onLfoParamFromHost = [this] { refreshLfoPanels(); };
    host.onNrpnFromHost = [this] (int nrpn, int value) { callSetter (nrpnSetters, nrpn, value); };
}

void PanelV2Component::controlChangeReceived (int cc, int value)
{
    // A CC that the LFO engine marks as ignored is logged and dropped before any setter runs.
    if (processor.lfoEngine.shouldIgnoreIncomingCc (cc))
    {
        processor.midi.logLine ("LFODIAG RX-CC IGNORED-GUI cc=" + juce::String (cc) + " value=" + juce::String (value));
        return;
    }
    // CC 34 and CC 35 are the VCO 1 and VCO 2 pitch knobs (see buildVcos); the raw value is logged
    // together with the cents it shows.
    if (cc == 34 || cc == 35)
        processor.midi.logLine ("LFODIAG PITCH-RX " + juce::String (cc == 34 ? "VCO1" : "VCO2") + " raw="
                                + juce::String (value) + " shows=" + PanelReadouts::centsText (value));
    callSetter (ccSetters, cc, value);
}

void PanelV2Component::nrpnReceived (int nrpn, int value)
{
    callSetter (nrpnSetters, nrpn, value);
}

// ---- GLOBAL ----

void PanelV2Component::buildGlobal()
{
    globalSection = addSection ("GLOBAL");

    auto* level = knobs.add (new XdKnob ("Prog Level", false));
    level->slider.setRange (0.0, progLevelMax, 1.0);
    level->slider.setDoubleClickReturnValue (true, progLevelStart, juce::ModifierKeys::altModifier);
    level->slider.setValue (progLevelStart, juce::dontSendNotification);
    level->valueToText = PanelReadouts::progLevelText;
    // Readout and edit text use the same function, so the value dialog opens with, for example,
    // "0.0 dB", which progLevelValue reads back.
    level->valueToEditText = PanelReadouts::progLevelText;
    level->textToValue = PanelReadouts::progLevelValue;
    level->onChange = [this, level] { sendNrpn (nrpnProgLevel, (int) level->slider.getValue()); };
    // Incoming NRPN 63 moves the slider with dontSendNotification, so the value is not sent back.
    nrpnSetters[nrpnProgLevel] = [level] (int value) {
        level->slider.setValue (value, juce::dontSendNotification);
        level->repaint();
    };
    globalSection->addAndMakeVisible (level);
    progLevelKnob = level;

    masterTuneKnob = addGlobalKnob ("Master Tune", 4, 100.0, 50.0, " ct");
    transposeKnob = addGlobalKnob ("Transpose", 5, 24.0, 12.0, {});
}

// ---- JOYSTICK ----

void PanelV2Component::buildJoystick()
{
    joystickSection = addSection ("JOYSTICK");
    auto& section = *joystickSection;

    section.addAndMakeVisible (joyPad);
    joyPad.onMove = [this] (float x, float y) { joystickMoved (x, y); };
    joyCaption = addCaption (section, "X = pitch bend, Y = modulation.");
    bendCaption = addCaption (section, "X -> bend range (off, 1-12 note)");

    const auto bendFader = [this, &section] (const juce::String& label, int nrpn) {
        auto* f = addHFader (section, label, false);
        f->valueToText = PanelReadouts::bendText;
        f->slider.setDoubleClickReturnValue (true, bendRangeStart, juce::ModifierKeys::altModifier);
        f->slider.setValue (bendRangeStart, juce::dontSendNotification);
        // 0..1023 is sent as 0..12 steps: 170.5 sends lround(2.0) = 2. The setter below turns 2
        // back into 170.5, so a round trip ends on the same slider value.
        f->onChange = [this, f, nrpn] {
            if (! updatingFromSynth)
                sendNrpn (nrpn, (int) std::lround (f->slider.getValue() / tenBitMax * bendSteps));
        };
        nrpnSetters[nrpn] = [f] (int value) {
            f->slider.setValue (value / bendSteps * tenBitMax, juce::dontSendNotification);
            f->repaint();
        };
        return f;
    };
    bendPlusFader = bendFader ("X+", nrpnBendPlus);
    bendMinusFader = bendFader ("X-", nrpnBendMinus);

    const auto assignMenu = [this] (juce::ComboBox*& box, const juce::String& name, int nrpn) {
        addAssignCombo (box, name);
        auto* b = box;
        b->onChange = [this, b, nrpn] {
            const auto id = b->getSelectedId();
            // Menu ids 1..29 stand for stored assign values 0..28. Id 0 (nothing selected) and ids
            // out of range send nothing.
            if (! updatingFromSynth && id >= 1 && id <= assignCount)
                sendNrpn (nrpn, id - 1);
        };
        // Full opacity and an empty tooltip are set here, whatever addAssignCombo gave the menu.
        b->setAlpha (1.0f);
        b->setTooltip ({});
        nrpnSetters[nrpn] = [b] (int value) { b->setSelectedId (value + 1, juce::dontSendNotification); };
    };
    const auto rangeFader = [this, &section] (const juce::String& label, int nrpn) {
        auto* f = addHFader (section, label, true);
        f->valueToText = PanelReadouts::signedPercentText;
        f->onChange = [this, f, nrpn] {
            if (! updatingFromSynth)
                sendWideNrpn (nrpn, f->slider.getValue());
        };
        nrpnSetters[nrpn] = [f] (int value) {
            // For example, 150 gives (50/100) x 512 + 512 = 768, which signedPercentText shows as
            // +50%.
            f->slider.setValue ((value - rangeSpan) / rangeSpan * rangeCentre + rangeCentre, juce::dontSendNotification);
            f->repaint();
        };
        return f;
    };

    yPlusCaption = addCaption (section, "Y+ assign & range");
    assignMenu (yPlusAssign, "Joystick Y+ assign", nrpnYPlusAssign);
    yPlusFader = rangeFader ("Y+", nrpnYPlusRange);
    yMinusCaption = addCaption (section, "Y- assign & range");
    assignMenu (yMinusAssign, "Joystick Y- assign", nrpnYMinusAssign);
    yMinusFader = rangeFader ("Y-", nrpnYMinusRange);

    aftertouchCaption = addCaption (section, "MIDI Aftertouch assign");
    addAssignCombo (aftertouchAssign, "MIDI Aftertouch assign");
    auto* at = aftertouchAssign;
    at->setSelectedId (aftertouchStartId, juce::dontSendNotification);
    at->onChange = [this, at] {
        const auto id = at->getSelectedId();
        // Unlike the joystick menus, which send id - 1, this one writes the id itself, 1..29, into
        // the program, and it has no NRPN setter.
        if (! updatingFromSynth && id >= 1 && id <= assignCount)
            writeProgramByte (ParamLayout::aftertouchAssign, id);
    };
    at->setAlpha (1.0f);
    at->setTooltip ({});

    cvModeCaption = addCaption (section, "CV IN Mode");
    auto* cv = switches.add (new XdSegmented ({ "MODULATION", "CV/GATE(+)", "CV/GATE(-)" }, false));
    // The stored values equal the segment indices, so selectByValue selects segment i for a stored
    // i.
    segmentValues[cv] = { 0, 1, 2 };
    cv->onChange = [this, cv] (int index) {
        if (! updatingFromSynth && index >= 0 && index < cv->items.size())
            sendNrpn (nrpnCvMode, index);
    };
    nrpnSetters[nrpnCvMode] = [this, cv] (int value) { selectByValue (cv, value); };
    section.addAndMakeVisible (cv);
    cvModeSwitch = cv;

    cv1Caption = addCaption (section, "CV IN 1 assign & range");
    assignMenu (cv1Assign, "CV IN 1 assign", nrpnCv1Assign);
    cv1Fader = rangeFader ("CV 1", nrpnCv1Range);
    cv2Caption = addCaption (section, "CV IN 2 assign & range");
    assignMenu (cv2Assign, "CV IN 2 assign", nrpnCv2Assign);
    cv2Fader = rangeFader ("CV 2", nrpnCv2Range);

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::accentOrange);
    statusLabel.setJustificationType (juce::Justification::topLeft);
}

int PanelV2Component::StatusLine::heightFor (int width) const
{
    const auto border = getBorderSize();
    // The label is never shorter than minimumLines lines, even for short text; otherwise it takes
    // the height of the wrapped layout at the width left inside the border.
    const auto textHeight = juce::jmax ((float) minimumLines * (getFont().getHeight() + lineSpacing),
                                        layoutFor ((float) (width - border.getLeftAndRight())).getHeight());
    // The height is rounded up so that the last line of text is not clipped.
    return (int) std::ceil (textHeight) + border.getTopAndBottom();
}

void PanelV2Component::StatusLine::paint (juce::Graphics& g)
{
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    // paint and heightFor both use layoutFor, so the text wraps exactly as it was measured.
    layoutFor (area.getWidth()).draw (g, area);
}

juce::TextLayout PanelV2Component::StatusLine::layoutFor (float textWidth) const
{
    juce::AttributedString text;
    text.append (getText(), getFont(), findColour (juce::Label::textColourId));
    text.setJustification (getJustificationType());
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (lineSpacing);
    juce::TextLayout layout;
    // A negative width, from a border wider than the label, is clamped to zero.
    layout.createLayout (text, juce::jmax (0.0f, textWidth));
    return layout;
}

void PanelV2Component::StatusLine::textWasChanged()
{
    // Label calls textWasChanged on every text change; forwarding it here lets the owner lay out
    // again.
    if (onTextChange)
        onTextChange();
}

// The segment whose position value equals the stored one; no change when none does.
void PanelV2Component::selectByValue (XdSegmented* s, int stored)
{
    if (s == nullptr)
        return;
    const auto found = segmentValues.find (s);
    if (found == segmentValues.end())
        return;
    const auto& values = found->second;
    // The first match wins, so when a value occurs twice the earlier segment is chosen; a value
    // that is not in the list leaves the selection as it was.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == stored)
        {
            // The index is clamped to the labels in case there are more values than labels.
            s->selected = juce::jmin ((int) i, s->items.size() - 1);
            s->repaint();
            return;
        }
}

XdSegmented* PanelV2Component::addNrpnSwitch (XdSection& section, const juce::StringArray& labels, bool vertical,
                                              const std::vector<int>& values, int nrpn)
{
    auto* s = addSegmented (section, labels, -1, vertical, values);
    s->onChange = [this, s, nrpn] (int index) {
        if (updatingFromSynth)
            return;
        // operator[] would insert an empty list for a switch that was not registered; the bounds
        // check then sends nothing.
        const auto& stored = segmentValues[s];
        if (index >= 0 && (size_t) index < stored.size())
            sendNrpn (nrpn, stored[(size_t) index]);
    };
    nrpnSetters[nrpn] = [this, s] (int value) { selectByValue (s, value); };
    return s;
}

// ---- VOICE ----

void PanelV2Component::buildVoice()
{
    voiceSection = addSection ("VOICE");
    auto& section = *voiceSection;

    nrpn61Switch = addNrpnSwitch (section, { "AUTO", "ON" }, false, offOnValues, nrpnVoice61);
    nrpn62Switch = addNrpnSwitch (section, { "OFF", "ON" }, false, offOnValues, nrpnVoice62);

    voiceModeCaption = addCaption (section, "Mode");
    voiceModeSwitch = addSegmented (section, { "POLY", "UNISON", "CHORD", "ARP/LATCH" }, -1, true, { 169, 127, 85, 42 });
    voiceModeSwitch->onChange = [this] (int index) { voiceModeClicked (index); };
    nrpnSetters[nrpnLatch] = [this] (int value) {
        // The latch NRPN uses 0 for latched. A latched report also moves the switch to ARP/LATCH,
        // and lastVoiceModeSegment is updated so that the next click on that segment toggles the
        // latch.
        arpLatched = value == 0;
        if (arpLatched && voiceModeSwitch->selected != juce::jmin (latchSegment, voiceModeSwitch->items.size() - 1))
        {
            voiceModeSwitch->selected = juce::jmin (latchSegment, voiceModeSwitch->items.size() - 1);
            voiceModeSwitch->repaint();
        }
        showLatch (arpLatched);
        lastVoiceModeSegment = voiceModeSwitch->selected;
    };

    portamentoKnob = addKnob (section, "Portam.", 5, false, {}, 39);
    voiceDepthKnob = addKnob (section, "Depth", 27, false, {}, 40);

    arpRateCaption = addCaption (section, "Arp rate");
    auto* arp = combos.add (new juce::ComboBox());
    const juce::StringArray rates { "64th", "48th", "32nd", "24th", "16th", "16th.", "12th", "8th", "8th.", "6th", "4th" };
    // Ids 1..11 follow the order of the list, and the chosen id itself is written: "64th" writes
    // 1, "4th" writes 11.
    for (int i = 0; i < rates.size(); ++i)
        arp->addItem (rates[i], i + 1);
    // Id 5 is "16th".
    arp->setSelectedId (arpRateStartId, juce::dontSendNotification);
    arp->onChange = [this, arp] {
        const auto id = arp->getSelectedId();
        if (! updatingFromSynth && id >= 1 && id <= arpRateCount)
            writeProgramByte (ParamLayout::arpRate, id);
    };
    section.addAndMakeVisible (arp);
    arpRateBox = arp;

    auto* gate = addHFader (section, "Gate Time", false);
    gate->valueWidth = gateTimeValueWidth;
    gate->valueToText = PanelReadouts::percentText;
    gate->slider.setValue (gateTimeStart, juce::dontSendNotification);
    gate->onChange = [this, gate] {
        if (! updatingFromSynth)
            writeProgramByte (ParamLayout::arpGateTime, ParamLayout::gateTimeToByte (gate->slider.getValue()));
    };
    gateTimeFader = gate;
}

void PanelV2Component::voiceModeClicked (int segment)
{
    if (updatingFromSynth)
        return;
    // A second click on ARP/LATCH while it is already the mode toggles the latch and writes no
    // voice mode; sending 0 latches, sending 1 releases.
    if (segment == latchSegment && lastVoiceModeSegment == latchSegment)
    {
        const auto wasLatched = arpLatched;
        arpLatched = ! wasLatched;
        sendNrpn (nrpnLatch, wasLatched ? 1 : 0); // 0 turns the latch on
        showLatch (arpLatched);
        return;
    }
    // Any other click releases a showing latch on the panel only, without sending an NRPN.
    if (arpLatched)
    {
        arpLatched = false;
        showLatch (false);
    }
    // The segment is remembered before the write so that the next click can be recognised as a
    // repeat on the latch segment.
    lastVoiceModeSegment = segment;
    const auto& stored = segmentValues[voiceModeSwitch];
    if (segment >= 0 && (size_t) segment < stored.size())
        writeProgramByte (ParamLayout::voiceMode, stored[(size_t) segment]);
}

void PanelV2Component::showLatch (bool latched)
{
    auto* s = voiceModeSwitch;
    if (s == nullptr)
        return;
    // Each branch runs only when the blink state changes, so repeated calls neither restart the
    // timer nor reset the phase.
    if (latched && s->blinkIndex != latchSegment)
    {
        s->blinkIndex = latchSegment;
        s->blinkPhase = true;
        s->startTimer (XdSegmented::blinkPeriodMs);
        s->repaint();
    }
    else if (! latched && s->blinkIndex != -1)
    {
        s->blinkIndex = -1;
        s->blinkPhase = true;
        s->stopTimer();
        s->repaint();
    }
}

// ---- VCO 1 and VCO 2 ----

void PanelV2Component::buildVcos()
{
    vco1Section = addSection ("VCO 1");
    vco1Wave = addWaves (*vco1Section, 50);
    vco1Octave = addSegmented (*vco1Section, octaveLabels, 48, true, octaveValues);
    vco1Pitch = addKnob (*vco1Section, "Pitch", 34, true, PanelReadouts::centsText, 41, PanelReadouts::centsValue);
    vco1Shape = addKnob (*vco1Section, "Shape", 36, false, {}, 42);

    vco2Section = addSection ("VCO 2");
    vco2Wave = addWaves (*vco2Section, 51);
    vco2Octave = addSegmented (*vco2Section, octaveLabels, 49, true, octaveValues);
    vco2Pitch = addKnob (*vco2Section, "Pitch", 35, true, PanelReadouts::centsText, 43, PanelReadouts::centsValue);
    vco2Shape = addKnob (*vco2Section, "Shape", 37, false, {}, 44);
    crossModKnob = addKnob (*vco2Section, "Cross Mod", 41, false, {}, 45);

    // One switch drives two CCs: OFF sends 80 = 0 and 81 = 0; SYNC sends 80 = 127 and 81 = 0; RING
    // sends 80 = 0 and 81 = 127.
    auto* s = addSegmented (*vco2Section, { "OFF", "SYNC", "RING" }, 80, true, { 0, 127, 0 });
    s->onChange = [this] (int index) {
        processor.midi.sendCC (80, index == syncSegment ? onValue : 0);
        processor.midi.sendCC (81, index == ringSegment ? onValue : 0);
    };
    // Each CC moves the switch on its own. A value of 64 or more selects that CC's segment; below
    // 64 the switch falls back to OFF only if that segment was showing, so a ring-off message
    // cannot clear a SYNC that is showing.
    const auto follow = [s] (int segment) {
        return [s, segment] (int value) {
            const auto last = s->items.size() - 1;
            if (value >= halfValue)
                s->selected = juce::jmin (segment, last);
            else if (s->selected == segment)
                s->selected = 0;
            else
                return;
            s->repaint();
        };
    };
    ccSetters[80] = follow (syncSegment);
    ccSetters[81] = follow (ringSegment);
    syncRingSwitch = s;
}

// ---- MULTI ENGINE ----

void PanelV2Component::buildMultiEngine()
{
    multiSection = addSection ("MULTI ENGINE");
    auto& section = *multiSection;

    auto* type = addSegmented (section, { "USER", "VPM", "NOISE" }, 53, false, threeWayValues);
    type->onChange = [this] (int index) {
        // jlimit keeps the value that is sent inside MIDI's 0..127.
        if (index >= 0 && (size_t) index < threeWayValues.size())
            processor.midi.sendCC (53, juce::jlimit (0, 127, threeWayValues[(size_t) index]));
        followMultiType();
        rebuildMultiSubtypes();
    };
    // The setter that addSegmented installed for CC 53 is copied before it is replaced; capturing
    // the map entry instead would call the new setter again and recurse. An incoming type
    // therefore selects its segment first, then follows the type as a click does.
    const auto nearest = ccSetters[53];
    ccSetters[53] = [this, nearest] (int value) {
        nearest (value);
        followMultiType();
        rebuildMultiSubtypes();
    };
    multiTypeSwitch = type;

    multiShapeKnob = addKnob (section, "Shape", 54, false, {}, 46);

    auto* subtype = combos.add (new juce::ComboBox());
    subtype->onChange = [this] { multiSubtypeChosen(); };
    ccSetters[103] = [this] (int value) { showMultiSubtype (value); };
    section.addAndMakeVisible (subtype);
    multiSubtypeBox = subtype;
    // The subtype menu is built once here for the type the switch starts at; each later type
    // change rebuilds it.
    rebuildMultiSubtypes();

    auto* routing = addSegmented (section, { "PRE VCF", "POST VCF" }, -1, true, offOnValues);
    routing->onChange = [this] (int index) {
        if (! updatingFromSynth)
            writeProgramByte (ParamLayout::multiRouting, index == 1 ? 1 : 0);
    };
    multiRoutingSwitch = routing;

    multiOctaveSwitch = addNrpnSwitch (section, octaveLabels, true, octaveValues, nrpnMultiOctave);

    auto* shift = addHFader (section, "Shift", false);
    shift->valueToText = PanelReadouts::percentText;
    shift->valueWidth = shiftValueWidth;
    shift->sendWhileDragging = true;
    shift->onChange = [this, shift] {
        if (updatingFromSynth)
            return;
        // The value is truncated once, so the synthesizer, the CC 36 baseline and the host all
        // receive the same integer.
        const auto v = (int) shift->slider.getValue();
        sendTenBitCc (104, v);
        processor.lfoEngine.setDirectCcBaseline (36, v); // first: the program keeps it when driven
        processor.hostParams.valueChangedInEditor (104, v);
    };
    ccSetters[104] = [shift] (int value) {
        shift->slider.setValue (value, juce::dontSendNotification);
        shift->repaint();
    };
    multiShiftFader = shift;

    // Each fader captures its row index; rebuildMultiParamRows decides which rows are shown.
    for (int row = 0; row < ParamLayout::paramRowCount; ++row)
    {
        auto* f = addHFader (section, "Param " + juce::String (row + 1), false);
        f->onChange = [this, row] { paramRowMoved (row); };
        multiParamFaders[(size_t) row] = f;
    }
    rebuildMultiParamRows();
    routingCaption = addCaption (section, "Routing");
}

void PanelV2Component::multiSubtypeChosen()
{
    auto* box = multiSubtypeBox;
    // Menu positions are spread evenly over 0..127: with 4 items, positions 0..3 send 0, 42, 85
    // and 127. A single item, or no selection, sends 0.
    const auto d = juce::jmax (box->getNumItems() - 1, 1);
    const auto index = box->getSelectedItemIndex();
    const auto value = index < 0 ? 0 : (int) std::lround ((double) index * 127 / d);
    processor.midi.sendCC (103, juce::jlimit (0, 127, value));
    updateMultiShapeLabel();
    rebuildMultiParamRows();
}

void PanelV2Component::showMultiSubtype (int value)
{
    auto* box = multiSubtypeBox;
    const auto n = box->getNumItems();
    const auto d = juce::jmax (n - 1, 1);
    // This is the inverse of multiSubtypeChosen: with 4 items, 42 gives round(42 x 3/127) =
    // round(0.99) = 1, the second item; the result is clamped to 0..d.
    const auto position = juce::jlimit (0, d, (int) std::lround ((double) value * d / 127));
    // A menu of one item has no position 1: nothing is selected rather than a place beyond its end.
    box->setSelectedId (position < n ? box->getItemId (position) : 0, juce::dontSendNotification);
    updateMultiShapeLabel();
    rebuildMultiParamRows();
}

void PanelV2Component::paramRowMoved (int row)
{
    if (updatingFromSynth || multiTypeSwitch == nullptr)
        return;
    // The row is clamped so that it always indexes the fader and row arrays within their bounds.
    const auto r = juce::jlimit (0, ParamLayout::paramRowCount - 1, row);
    auto* fader = multiParamFaders[(size_t) r];
    if (fader == nullptr)
        return;
    const auto shown = (int) std::lround (fader->slider.getValue());
    // The shown slider value goes through the row's kind to become the byte that is written to the
    // program.
    const auto stored = ParamLayout::paramRowToByte (paramRowDefs[(size_t) r].kind, shown);
    // The type segment chooses the block: segment 0 is USER and segment 1 is VPM, in the order of
    // the switch's labels.
    switch (multiTypeSwitch->selected)
    {
        case 0: writeProgramByte (ParamLayout::userParams + r, stored); break;
        case 1: writeProgramByte (ParamLayout::vpmParams + r, stored); break;
        default: break; // NOISE has no parameter rows
    }
}

// ---- MIXER and FILTER ----

void PanelV2Component::buildMixerAndFilter()
{
    mixerSection = addSection ("MIXER");
    mixerVco1Knob = addKnob (*mixerSection, "VCO 1", 39, false, {}, 47);
    mixerVco2Knob = addKnob (*mixerSection, "VCO 2", 40, false, {}, 48);
    mixerMultiKnob = addKnob (*mixerSection, "Multi", 33, false, {}, 49);

    filterSection = addSection ("FILTER");
    auto& section = *filterSection;
    cutoffKnob = addKnob (section, "Cutoff", 43, false, {}, 50);
    resonanceKnob = addKnob (section, "Resonance", 44, false, {}, 51);
    driveCaption = addCaption (section, "Drive");
    driveSwitch = addSegmented (section, { "0", "50", "100" }, 84, false, { 0, 64, 127 });
    keyTrackCaption = addCaption (section, "Key trk");
    keyTrackSwitch = addSegmented (section, { "0", "50", "100" }, 83, false, { 0, 64, 127 });
}

// ---- AMP EG and EG ----

void PanelV2Component::buildEnvelopes()
{
    const auto velocityFader = [this] (XdSection& section, int offset) {
        auto* f = vFaders.add (new XdVFader ("VEL"));
        f->onChange = [this, f, offset] {
            if (! updatingFromSynth)
                writeProgramByte (offset, (int) f->slider.getValue() & 0xFF);
        };
        section.addAndMakeVisible (f);
        return f;
    };

    ampEgSection = addSection ("AMP EG");
    ampEgKnobs = { addKnob (*ampEgSection, "Attack", 16, false, {}, 52),
                   addKnob (*ampEgSection, "Decay", 17, false, {}, 53),
                   addKnob (*ampEgSection, "Sustain", 18, false, {}, 54),
                   addKnob (*ampEgSection, "Release", 19, false, {}, 55) };
    ampEgVelFader = velocityFader (*ampEgSection, ParamLayout::ampEgVelocity);

    egSection = addSection ("EG");
    auto& section = *egSection;
    egKnobs = { addKnob (section, "Attack", 20, false, {}, 56), addKnob (section, "Decay", 21, false, {}, 57),
                addKnob (section, "Int", 22, true, PanelReadouts::signedText, 58,
                         PanelReadouts::signedValue) };
    egVelFader = velocityFader (section, ParamLayout::egVelocity);
    egTargetCaption = addCaption (section, "Target");
    egTargetSwitch = addSegmented (section, { "PITCH", "PITCH 2", "CUTOFF" }, 23, true, threeWayValues);
    legatoCaption = addCaption (section, "Legato");
    legatoSwitch = addNrpnSwitch (section, { "OFF", "ON" }, false, offOnValues, nrpnLegato);
}

// ---- LFO ----

void PanelV2Component::buildLfo()
{
    lfoSection = addSection ("LFO");
    auto& section = *lfoSection;

    // NRPN 54 stores these four positions, in the order of the labels.
    lfoOscTargetSwitch = addNrpnSwitch (section, { "ALL", "VCO1+2", "VCO2", "MULTI" }, false, { 0, 42, 85, 127 },
                                        nrpnLfoOscTarget);

    lfoRateKnob = addKnob (section, "Rate", 24, false, {}, 59);
    lfoIntKnob = addKnob (section, "Int", 26, true, PanelReadouts::signedText, 60, PanelReadouts::signedValue);
    lfoWaveCaption = addCaption (section, "Wave");
    lfoWaveSwitch = addSegmented (section, { "SAW", "TRI", "SQR" }, 57, true, threeWayValues);
    lfoModeCaption = addCaption (section, "Mode");
    lfoModeSwitch = addSegmented (section, { "BPM", "NORMAL", "1-SHOT" }, 58, true, threeWayValues);
    lfoTargetCaption = addCaption (section, "Target");
    lfoTargetSwitch = addSegmented (section, { "PITCH", "SHAPE", "CUTOFF" }, 56, true, threeWayValues);

    auto* readout = captions.add (new juce::Label ({}, {}));
    readout->setJustificationType (juce::Justification::centred);
    readout->setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    readout->setFont (XdUI::sansFont (readoutFontHeight));
    section.addAndMakeVisible (readout);
    lfoRateReadout = readout;

    // The handler that addKnob installed is copied before it is wrapped, so the rate is still sent
    // first and then the readout follows it.
    const auto rateSend = lfoRateKnob->onChange;
    lfoRateKnob->onChange = [this, rateSend] {
        rateSend();
        updateLfoRateReadout();
    };
    // This replaces addSegmented's handler outright: it sends CC 58 itself and then refreshes the
    // rate readout, which depends on whether BPM mode is on.
    lfoModeSwitch->onChange = [this] (int index) {
        if (index >= 0 && (size_t) index < threeWayValues.size())
            processor.midi.sendCC (58, threeWayValues[(size_t) index]);
        updateLfoRateReadout();
    };

    const auto syncToggle = [this, &section] (const juce::String& text, int nrpn) {
        auto* t = toggles.add (new juce::ToggleButton (text));
        t->setClickingTogglesState (true);
        // Because clicking toggles the state, the state has already flipped when onClick runs, so
        // the new state is sent: 1 for on, 0 for off.
        t->onClick = [this, t, nrpn] { sendNrpn (nrpn, t->getToggleState() ? 1 : 0); };
        // Any nonzero value turns the toggle on; the setter changes the toggle without sending
        // anything.
        nrpnSetters[nrpn] = [t] (int value) { t->setToggleState (value != 0, juce::dontSendNotification); };
        section.addAndMakeVisible (t);
        return t;
    };
    keySyncToggle = syncToggle ("KEY SYNC", nrpnKeySync);
    voiceSyncToggle = syncToggle ("VOICE SYNC", nrpnVoiceSync);

    // The page index is ignored here; refreshLfoPanels and resized work out what to show from the
    // switch.
    lfoPageSwitch.onChange = [this] (int) {
        refreshLfoPanels();
        resized(); // shows the chosen page's controls
    };
    lfoPageSwitch.selected = 0;
    section.addAndMakeVisible (lfoPageSwitch);

    auto& engine = processor.lfoEngine;
    // The two software LFO panels get indices 0 and 1 of the same engine, with the titles "LFO 2"
    // and "LFO 3".
    lfo2Panel = std::make_unique<SoftwareLfoPanel> (engine, 0, "LFO 2");
    lfo3Panel = std::make_unique<SoftwareLfoPanel> (engine, 1, "LFO 3");
    logicPanel = std::make_unique<SoftwareLfoLogicPanel> (engine);
    section.addAndMakeVisible (*lfo2Panel);
    section.addAndMakeVisible (*lfo3Panel);
    section.addAndMakeVisible (*logicPanel);
}

void PanelV2Component::refreshLfoPanels()
{
    // Each panel is checked before use, and a missing one is skipped.
    if (lfo2Panel != nullptr)
        lfo2Panel->refreshFromModel();
    if (lfo3Panel != nullptr)
        lfo3Panel->refreshFromModel();
    if (logicPanel != nullptr)
        logicPanel->refreshFromModel();
}

// ---- EFFECTS ----

void PanelV2Component::buildEffects()
{
    effectsSection = addSection ("EFFECTS");

    addEffectBlock ("MOD", 92, 88, { "CHORUS", "ENSEMBLE", "PHASER", "FLANGER", "USER" }, 28, 29, modToggle,
                    modTypeBox, modTimeKnob, modDepthKnob, 61, 62, nullptr);

    auto* user = combos.add (new juce::ComboBox());
    user->onChange = [this, user] {
        const auto id = user->getSelectedId();
        if (id >= modUserFirstId && id <= modUserLastId)
            processor.midi.sendCC (96, id * modUserStep - modUserOffset);
    };
    ccSetters[96] = [user] (int value) {
        // The value is clamped and then divided by 8: 3 gives id 1, and both 123 and 127 give id
        // 16. An id the menu lacks leaves the selection unchanged.
        const auto id = (juce::jlimit (0, 127, value) >> 3) + 1;
        if (user->indexOfItemId (id) >= 0)
            user->setSelectedId (id, juce::dontSendNotification);
    };
    // addChildComponent adds the menu hidden; rebuildModSubtypes shows it.
    effectsSection->addChildComponent (user); // shown while the MOD type is "USER"
    modUserBox = user;

    // The same copy-then-wrap as for the LFO rate: the type is still sent first, then the
    // user-subtype menu is shown or hidden.
    const auto typeSend = modTypeBox->onChange;
    modTypeBox->onChange = [this, typeSend] {
        typeSend();
        rebuildModSubtypes();
    };
    // An incoming MOD type brings the user-subtype menu in or out at once, as a choice on the panel does.
    const auto typeShow = ccSetters[88];
    // The earlier setter is copied before ccSetters[88] is replaced, so the type is shown before
    // the menus are rebuilt.
    ccSetters[88] = [this, typeShow] (int value) {
        typeShow (value);
        rebuildModSubtypes();
    };

    addEffectBlock ("DELAY", 93, 89, {}, 105, 106, delayToggle, delayTypeBox, delayTimeKnob, delayDepthKnob, 65, 66,
                    &EffectTypes::delay);
    addEffectMix (delayMixFader, 107, 37);
    addEffectBlock ("REVERB", 94, 90, {}, 108, 109, reverbToggle, reverbTypeBox, reverbTimeKnob, reverbDepthKnob, 63,
                    64, &EffectTypes::reverb);
    addEffectMix (reverbMixFader, 110, 38);
}

void PanelV2Component::randomizePatch()
{
    juce::Random random;
    // The seed is set here; PanelRandomizer uses whatever Random it is given, so a fixed seed
    // would repeat the same result.
    random.setSeedRandomly(); // two presses give two different sounds
    PanelRandomizer (*this, random).run();
}
