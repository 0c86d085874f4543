// The editor window on the Steps + Motion page, for a screenshot under Xvfb (scripts/steps-page-screenshot.sh). The
// processor talks to the simulated synthesizer, whose edit buffer holds a program built for the picture: all 16
// steps with notes, two motion lanes drawn. The page shows it after the editor's own first read of the current
// program. Not part of the product: nothing here is shipped.
#include "core/PluginProcessor.h"
#include "device/Clock.h"
#include "device/SeqData.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int stepsPage = 1; // the page selector's "Steps + Motion"

// A 16-step pattern: a minor arpeggio with chords on every fourth step, ties and accents; slot 1 sweeps the cutoff
// smoothly as a sine, slot 2 steps the LFO rate as a ramp per bar; slots 3 and 4 are off.
MinilogueXD::SeqData pictureSequence()
{
    MinilogueXD::SeqData d {};
    d.tempo = 1240;
    d.stepLength = 16;
    d.stepResolution = 0;
    d.swing = 8;
    d.defaultGate = 54;
    d.activeStepMask = 0xffff;
    d.motionSlots[0] = { true, true, 42 };
    d.motionSlots[1] = { true, false, 56 };
    d.motionSlots[2] = { false, true, 43 };
    d.motionSlots[3] = { false, false, 0 };

    const int arpeggio[] = { 57, 60, 64, 69, 57, 62, 65, 69, 55, 59, 62, 67, 52, 56, 59, 64 };
    for (int s = 0; s < 16; ++s)
    {
        auto& step = d.steps[s];
        step.note[0] = arpeggio[s];
        step.velocity[0] = s % 4 == 0 ? 120 : 84 + (s * 7) % 30;
        step.gate[0] = s % 8 == 7 ? 255 : 60 + (s % 4) * 30;
        if (s % 4 == 0)
        {
            step.note[1] = arpeggio[s] - 12;
            step.velocity[1] = 100;
            step.gate[1] = 180;
            step.note[2] = arpeggio[s] + 7;
            step.velocity[2] = 70;
            step.gate[2] = 120;
        }
        for (int k = 0; k < 5; ++k)
        {
            const auto t = (s * 4 + k) / 64.0;
            step.motion[0][k] = (int) std::lround (512.0 + 430.0 * std::sin (t * 2.0 * juce::MathConstants<double>::pi * 1.5));
            step.motion[1][k] = 120 + ((s % 4) * 4 + k) * 50;
        }
    }
    return d;
}

class ShotWindow final : public juce::DocumentWindow
{
public:
    ShotWindow()
        : juce::DocumentWindow ("PiOmega+ Steps + Motion", LookAndFeelMinilogue::panelBg,
                                juce::DocumentWindow::closeButton)
    {
        synth.editBuffer = SimulatedMinilogueXD::makeProgram (0);
        pictureSequence().writeTo (synth.editBuffer);
        processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::application,
                                                                 std::make_unique<SimulatedMidiPorts> (synth),
                                                                 Clock::system());
        auto* editor = new MinilogueXDAudioProcessorEditor (*processor);
        editor->pageSelector.setSelected (stepsPage);
        editor->pageSelector.onChange (stepsPage);

        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }

    ~ShotWindow() override { clearContentComponent(); }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    SimulatedMinilogueXD synth; // outlives the processor, whose ports talk to it
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
};

class ShotApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "PiOmega+ steps page"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void initialise (const juce::String&) override { window = std::make_unique<ShotWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<ShotWindow> window;
};
} // namespace

START_JUCE_APPLICATION (ShotApplication)
