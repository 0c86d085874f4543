// One first open in a fresh process, for the panel benchmark to run many times: builds the processor, then times
// from creating what it opens to that window's first paint, and prints "created_ms=<ms> shown_ms=<ms>
// first_paint_ms=<ms>" (each counted from the start: built, on the desktop and visible, painted). What it opens:
//   editor   the editor, as a user's first open of the window in a run of the program
//   window   the least JUCE window that draws with the same fonts: one component, shown and painted the same way
// Needs a display with a window manager. HOME is the caller's: give it a scratch folder.
#include "core/PluginProcessor.h"
#include "support/NoMidiPorts.h"
#include "ui/XdUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr int width = 1408, height = 676; // the editor's default size

// One component that draws a line of text in each of the fonts the editor uses.
class FontsWindow final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        constexpr int lineHeight = 20;
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        const juce::Font fonts[] = { XdUI::sansFont (16.0f, true), XdUI::sansFont (13.0f), XdUI::labelFont(),
                                     XdUI::tinyFont(), XdUI::valueFont(), XdUI::titleFont() };
        int y = 0;
        for (const auto& font : fonts)
        {
            g.setFont (font);
            g.drawText ("OSC 1  CUTOFF 0123", 8, y += lineHeight, width, lineHeight, juce::Justification::left);
        }
    }
};

int usage()
{
    std::fputs ("usage: first_open_probe editor|window\n", stderr);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return usage();
    const bool editor = std::strcmp (argv[1], "editor") == 0;
    if (! editor && std::strcmp (argv[1], "window") != 0)
        return usage();

    const juce::ScopedJuceInitialiser_GUI juce;
    // Built before the clock starts in both cases: the host has its processor before the window is asked for.
    auto processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::plugin,
                                                                  std::make_unique<NoMidiPorts>(), Clock::system());

    const auto began = std::chrono::steady_clock::now();
    std::unique_ptr<juce::Component> shown;
    if (editor)
        shown.reset (processor->createEditor());
    else
    {
        shown = std::make_unique<FontsWindow>();
        shown->setSize (width, height);
    }
    const std::chrono::duration<double, std::milli> created = std::chrono::steady_clock::now() - began;
    shown->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    shown->setVisible (true);
    const std::chrono::duration<double, std::milli> mapped = std::chrono::steady_clock::now() - began;
    auto* peer = shown->getPeer();
    if (peer == nullptr)
    {
        std::fputs ("no window\n", stderr);
        return 1;
    }
    peer->performAnyPendingRepaintsNow();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;

    std::printf ("created_ms=%.3f shown_ms=%.3f first_paint_ms=%.3f\n", created.count(), mapped.count(), took.count());
    std::fflush (stdout);
    shown.reset();
    processor.reset();
    return 0;
}
