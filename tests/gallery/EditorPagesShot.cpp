// The editor window on a virtual display, photographed page by page for scripts/editor-pages-screenshots.sh: the
// four LFO-section pages of the panel, the panel's status line with writer warnings of two and more lines, the setup
// page with its maintenance tools and GLOBAL section on and off,
// each at the default and the smallest window, and the About box. The processor talks to the simulated synthesizer. Each picture is the
// window's content as it draws on screen, saved as a PNG into the folder named by the environment's SHOT_DIR. Not
// part of the product: nothing here is shipped.
#include "core/PluginProcessor.h"
#include "device/Clock.h"
#include "jobs/EditBufferWriter.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int setupPage = 3;
constexpr int panelPage = 0;
constexpr int settleMs = 1500; // the editor's first reads and the window manager's placing

struct Size
{
    const char* name;
    int width, height;
};

class ShotWindow final : public juce::DocumentWindow, private juce::Timer
{
public:
    ShotWindow()
        : juce::DocumentWindow ("PiOmega+ pages", LookAndFeelMinilogue::panelBg, juce::DocumentWindow::closeButton)
    {
        synth.editBuffer = SimulatedMinilogueXD::makeProgram (0);
        processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::application,
                                                                 std::make_unique<SimulatedMidiPorts> (synth),
                                                                 Clock::system());
        editor = new MinilogueXDAudioProcessorEditor (*processor);
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
        folder = juce::File (juce::SystemStats::getEnvironmentVariable ("SHOT_DIR", "/tmp"));
        folder.createDirectory();
        startTimer (settleMs);
    }

    ~ShotWindow() override
    {
        stopTimer();
        clearContentComponent();
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    void timerCallback() override
    {
        stopTimer();
        for (const auto& size : { Size { "default", 1408, 676 }, Size { "smallest", 1240, 500 } })
        {
            editor->setSize (size.width, size.height);
            const char* lfoNames[] = { "lfo1", "lfo2", "lfo3", "logic" };
            for (int lfo = 0; lfo < 4; ++lfo)
            {
                show (panelPage);
                auto& s = editor->panelPage->lfoPageSwitch;
                s.setSelected (lfo);
                s.onChange (lfo);
                save (juce::String ("panel-") + lfoNames[lfo] + "-" + size.name);
            }
            show (panelPage);
            editor->panelPage->lfoPageSwitch.setSelected (0);
            editor->panelPage->lfoPageSwitch.onChange (0);
            for (const auto& [name, text] : { std::pair { "refused", EditBufferWriter::refusedShownText() },
                                              std::pair { "no-reply", EditBufferWriter::noReplyText() },
                                              std::pair { "not-confirmed", EditBufferWriter::notConfirmedText() } })
            {
                editor->panelPage->statusLabel.setText (text, juce::dontSendNotification);
                save (juce::String ("panel-status-") + name + "-" + size.name);
            }
            editor->panelPage->statusLabel.setText ({}, juce::dontSendNotification);
            for (const auto& [maintenance, global] : { std::pair { false, false }, std::pair { true, false },
                                                      std::pair { false, true }, std::pair { true, true } })
            {
                show (setupPage);
                set (editor->setupPage->maintenanceToggle, maintenance);
                set (editor->setupPage->showGlobalToggle, global);
                save (juce::String ("setup-maintenance-") + (maintenance ? "on" : "off") + "-global-"
                      + (global ? "shown" : "hidden") + "-" + size.name);
            }
            show (1);
            save (juce::String ("steps-") + size.name);
        }
        show (setupPage);
        editor->setupPage->aboutButton.onClick();
        if (auto* about = editor->setupPage->aboutWindow.getComponent())
        {
            save ("about", *about);
            about->exitModalState (0);
        }
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

    void show (int page)
    {
        editor->pageSelector.setSelected (page);
        editor->pageSelector.onChange (page);
    }

    static void set (juce::ToggleButton& toggle, bool on)
    {
        if (toggle.getToggleState() == on)
            return;
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.onClick();
    }

    void save (const juce::String& name) { save (name, *editor); }

    void save (const juce::String& name, juce::Component& what)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        const auto image = what.createComponentSnapshot (what.getLocalBounds(), true, 1.0f);
        juce::PNGImageFormat png;
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            png.writeImageToStream (image, out);
    }

    SimulatedMinilogueXD synth; // outlives the processor, whose ports talk to it
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
    MinilogueXDAudioProcessorEditor* editor = nullptr; // owned by the window
    juce::File folder;
};

class ShotApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "PiOmega+ editor pages"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void initialise (const juce::String&) override { window = std::make_unique<ShotWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<ShotWindow> window;
};
} // namespace

START_JUCE_APPLICATION (ShotApplication)
