// A window that shows the look and the custom controls with sample values, for screenshots under Xvfb. Not part of
// the product: nothing here is shipped.
#include "core/PluginProcessor.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/SequencerStrip.h"
#include "ui/SoftwareLfoLogicPanel.h"
#include "ui/SoftwareLfoPanel.h"
#include "ui/XdHFader.h"
#include "ui/XdKnob.h"
#include "ui/XdSection.h"
#include "ui/XdSegmented.h"
#include "ui/XdUI.h"
#include "ui/XdVFader.h"
#include "ui/XdWaveSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
// One knob cell; layoutKnobs places each knob 64 + 8 = 72 px to the right of the previous one.
constexpr int knobWidth = 64;
constexpr int knobHeight = 72;

// Maps 0..1023 onto a rounded percentage: 512 gives 512 / 1023 × 100 ≈ 50.05, shown as "50%"; 1023
// gives "100%".
juce::String percentText (double v)
{
    return juce::String (std::lround (v / 1023.0 * 100.0)) + "%";
}

// Centres 512 on zero and signs only positive results: 600 gives "+88", 300 gives "-212", 512
// gives "0".
juce::String signedText (double v)
{
    const auto n = std::lround (v) - 512;
    return (n > 0 ? "+" : "") + juce::String (n);
}

class Gallery final : public juce::Component
{
public:
    Gallery()
    {
        // Set on the gallery before any child is added, so every child draws with it unless it
        // sets its own; the destructor clears it so no component still refers to it when it goes.
        setLookAndFeel (&lookAndFeel);

        pages.setSelected (0);
        addAndMakeVisible (pages);

        // The wave selector takes the left of the VCO section (x 12, 60 wide), which is why its
        // knobs start at x 84.
        vco.addAndMakeVisible (wave);
        wave.wave = 1;
        addKnob (vco, "Pitch", true, 600.0, signedText);
        addKnob (vco, "Shape", false, 300.0, nullptr);
        addKnob (vco, "Level", false, 1023.0, percentText);

        addKnob (filter, "Cutoff", false, 800.0, nullptr);
        addKnob (filter, "Resonance", false, 180.0, nullptr);
        addKnob (filter, "EG Int", true, 300.0, signedText);
        filter.addAndMakeVisible (drive);
        drive.setSelected (1);

        voice.addAndMakeVisible (voiceMode);
        voiceMode.setSelected (1);
        voiceMode.setBlinkIndex (3);
        voice.addAndMakeVisible (octave);
        octave.setSelected (2);

        mix.valueToText = percentText;
        // dontSendNotification here and below sets the sample values without running any change
        // callbacks.
        mix.slider.setValue (512.0, juce::dontSendNotification);
        effects.addAndMakeVisible (mix);
        time.slider.setValue (200.0, juce::dontSendNotification);
        effects.addAndMakeVisible (time);
        effects.addAndMakeVisible (delayOn);
        delayOn.setToggleState (true, juce::dontSendNotification);
        effects.addAndMakeVisible (plain);
        effects.addAndMakeVisible (type);
        // Item ids start at 1, so id 3 below selects the third entry.
        type.addItemList ({ "STEREO", "MONO", "PING PONG", "HIPASS" }, 1);
        type.setSelectedId (3, juce::dontSendNotification);

        const int values[] = { 127, 96, 64, 80, 20, 0, 45, 110 };
        for (int i = 0; i < 8; ++i)
        {
            // Each fader is held by a unique_ptr, so its address stays the same while the vector
            // grows and the motion section's child pointer stays valid.
            auto& f = *lanes.emplace_back (std::make_unique<XdVFader> ("S" + juce::String (i + 1)));
            f.slider.setValue (values[i], juce::dontSendNotification);
            motion.addAndMakeVisible (f);
        }

        for (auto* s : { &vco, &filter, &voice, &effects, &motion })
            addAndMakeVisible (s);

        showSamplePattern();
        addAndMakeVisible (strip);

        showSampleLfoSetup();
        // The element type is spelled out because the two panel types differ and a braced list
        // could not deduce one type from them.
        for (auto* p : std::initializer_list<juce::Component*> { &lfo2, &lfo3, &logic })
            lfoSection.addAndMakeVisible (p);
        addAndMakeVisible (lfoSection);

        // Set last: the resize lays out children that all exist by now.
        setSize (1180, 830);
    }

    ~Gallery() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (LookAndFeelMinilogue::panelBg); }

    // Each child's bounds are in its parent section's coordinates, not the gallery's.
    void resized() override
    {
        pages.setBounds (20, 14, 460, 26);

        vco.setBounds (20, 54, 330, 130);
        wave.setBounds (12, 32, 60, 84);
        // Pitch, Shape and Level land at x 84, 156 and 228; the last ends at 292, inside the
        // 330-wide section.
        layoutKnobs (vco, 84);

        filter.setBounds (360, 54, 330, 130);
        layoutKnobs (filter, 10);
        // The filter's knobs sit at 10, 82 and 154 and end at 218, leaving 230 onward for the
        // drive switch.
        drive.setBounds (230, 32, 80, 84);

        voice.setBounds (700, 54, 460, 130);
        voiceMode.setBounds (12, 36, 436, 28);
        octave.setBounds (12, 80, 300, 28);

        effects.setBounds (20, 196, 520, 200);
        mix.setBounds (12, 34, 496, 28);
        time.setBounds (12, 74, 240, 28);
        delayOn.setBounds (12, 120, 100, 26);
        plain.setBounds (122, 120, 100, 26);
        type.setBounds (232, 120, 160, 26);

        motion.setBounds (560, 196, 300, 200);
        // Eight lanes, 34 px apart from x 12: the last starts at 250 and ends at 280, inside the
        // 300-wide section.
        for (size_t i = 0; i < lanes.size(); ++i)
            lanes[i]->setBounds (12 + (int) i * 34, 32, 30, 156);

        strip.setBounds (20, 410, 1140, 70);

        lfoSection.setBounds (20, 490, 800, 330);
        lfo2.setBounds (12, 28, 240, 260);
        lfo3.setBounds (272, 28, 240, 260);
        logic.setBounds (532, 28, 240, 296);
    }

private:
    // Twelve steps long; notes on some steps, some of them off; the sequencer playing step 5.
    void showSamplePattern()
    {
        auto& session = processor.seqSession;
        auto& seq = session.seq;
        seq.stepLength = 12;
        seq.activeStepMask = 0b0000'0101'1011'0111;
        const int notes[] = { 60, 63, 0, 67, 70, 72, 0, 75, 60, 0, 63, 0, 0, 58, 0, 0 };
        // All sixteen steps are written, though only the first twelve are in use.
        for (int i = 0; i < 16; ++i)
            seq.steps[i].note[0] = notes[i];
        session.running = true;
        session.currentStep = 4;
        // The strip reads the session only when refreshed, so this comes after every change above.
        strip.refresh();
    }

    // LFO 2 in BPM mode on the cutoff, LFO 3 as sample and hold driving LFO 2's rate, the crossfader on the delay mix.
    void showSampleLfoSetup()
    {
        auto& engine = processor.lfoEngine;
        // Engine index 0 is the panel titled "LFO 2" and index 1 "LFO 3", as the panel members are
        // built.
        engine.lfos[0].rateMode = MinilogueXD::SoftwareLfo::bpmRateMode;
        engine.lfos[0].rate = 60;
        engine.lfos[0].waveform = MinilogueXD::SoftwareLfo::triangleWave;
        engine.lfos[0].phaseDeg = 90.0;
        engine.setDepth (0, 64);
        engine.setTarget (0, 50);
        engine.lfos[1].waveform = MinilogueXD::SoftwareLfo::sampleAndHoldWave;
        engine.lfos[1].keySync = true;
        engine.lfos[1].slew = 40;
        engine.setDepth (1, -127);
        engine.setTarget (1, SoftwareLfoEngine::TargetId::otherRate);
        engine.setLogicFunction (2);
        engine.setXfadeMix (90);
        engine.setXfadeDepth (100);
        engine.setXfadeTarget (37);
        // The panels copy the engine's values only on refresh, so they are refreshed after every
        // setting above.
        for (auto* p : { &lfo2, &lfo3 })
            p->refreshFromModel();
        logic.refreshFromModel();
    }

    void addKnob (XdSection& section, const juce::String& label, bool bipolar, double value,
                  std::function<juce::String (double)> text)
    {
        // The vector owns the knob; the section only holds it as a child.
        auto& k = *knobs.emplace_back (std::make_unique<XdKnob> (label, bipolar));
        k.valueToText = std::move (text);
        k.slider.setValue (value, juce::dontSendNotification);
        // Typed text is read as a plain number, the inverse of the plain display used when no
        // formatter is given.
        k.textToValue = [] (const juce::String& t) { return t.getDoubleValue(); };
        section.addAndMakeVisible (k);
    }

    // Walks every knob and places only the section's own, left to right in the order they were
    // added.
    void layoutKnobs (XdSection& section, int x)
    {
        for (auto& k : knobs)
            if (k->getParentComponent() == &section)
            {
                k->setBounds (x, 38, knobWidth, knobHeight);
                x += knobWidth + 8;
            }
    }

    LookAndFeelMinilogue lookAndFeel;
    // Declared before the strip and panels that take references into it, so it is built before
    // them and destroyed after them.
    MinilogueXDAudioProcessor processor; // for its sequencer session and LFO engine
    SequencerStrip strip { processor.seqSession };
    SoftwareLfoPanel lfo2 { processor.lfoEngine, 0, "LFO 2" };
    SoftwareLfoPanel lfo3 { processor.lfoEngine, 1, "LFO 3" };
    SoftwareLfoLogicPanel logic { processor.lfoEngine };
    XdSection lfoSection { "LFO" };
    XdSegmented pages { { "Panel", "Steps + Motion", "Librarian", "Setup" }, false };
    XdSection vco { "VCO 1" }, filter { "FILTER" }, voice { "VOICE" }, effects { "EFFECTS" }, motion { "MOTION" };
    XdWaveSelector wave;
    XdSegmented drive { { "0%", "50%", "100%" }, true };
    XdSegmented voiceMode { { "POLY", "UNISON", "CHORD", "ARP" }, false };
    XdSegmented octave { { "16'", "8'", "4'", "2'" }, false };
    XdHFader mix { "Mix - SHIFT+DEPTH", true };
    XdHFader time { "Time", false };
    juce::TextButton delayOn { "DELAY" }, plain { "Button" };
    juce::ComboBox type;
    std::vector<std::unique_ptr<XdKnob>> knobs;
    std::vector<std::unique_ptr<XdVFader>> lanes;
};

class GalleryWindow final : public juce::DocumentWindow
{
public:
    GalleryWindow()
        : juce::DocumentWindow ("PiOmega+ controls", LookAndFeelMinilogue::panelBg, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // The window owns the gallery and sizes itself to the gallery's 1180 × 830.
        setContentOwned (new Gallery(), true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    // Closing the window ends the application.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class GalleryApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "PiOmega+ control gallery"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    // The window lives from start-up until shutdown releases it.
    void initialise (const juce::String&) override { window = std::make_unique<GalleryWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<GalleryWindow> window;
};
} // namespace

START_JUCE_APPLICATION (GalleryApplication)
