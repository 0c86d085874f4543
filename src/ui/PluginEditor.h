#pragma once

#include "core/PluginProcessor.h"
#include "pages/LibrarianComponent.h"
#include "pages/SequencerComponent.h"
#include "pages/SetupComponent.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/PanelV2Component.h"
#include "ui/XdSegmented.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The one window: a header bar over four pages (Panel, Steps + Motion, Librarian, Setup). It owns the pages and the
// look and feel, carries the interface scale, the hover-hint switch and the MIDI channel choice, and wires the pages
// to each other. The content is laid out at the logical size and drawn scaled. Message thread only.
class MinilogueXDAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int headerHeight = 32;
    static constexpr int minLogicalWidth = 1240;
    static constexpr int maxLogicalWidth = 2400;
    static constexpr int minLogicalHeight = 500;
    static constexpr int maxLogicalHeight = 1400;
    static constexpr int tooltipDelayMs = 900;
    static constexpr int scaleChoices[] = { 25, 50, 75, 100, 125, 150, 200 }; // percent; the size box's item ids

    // Where the header's widgets and the page area go at a logical size; titleWidth is the width of the title's
    // text in its font.
    struct Layout
    {
        juce::Rectangle<int> title, sizeBox, hintsToggle, channelLabel, channelBox, pageSelector, randomize, resync,
            tabs;
    };
    static Layout layoutFor (int logicalWidth, int logicalHeight, float titleWidth);

    // The window's size limits at a scale, in window pixels.
    struct Limits
    {
        int minWidth, minHeight, maxWidth, maxHeight;
    };
    static Limits limitsFor (double scale);

    // The integer nearest to x, ties to even.
    static int nearest (double x) { return juce::roundToInt (x); }

    static juce::String titleText(); // "ΠΩ+  EDITOR / LIBRARIAN"

    explicit MinilogueXDAudioProcessorEditor (MinilogueXDAudioProcessor& processor);
    ~MinilogueXDAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override; // the quit key follows the window the editor sits in

    // Ctrl-Q off macOS (where the application menu has Cmd-Q): quits the standalone as its close button does, with
    // its settings saved. Listens on the editor's top-level window, so it works whichever control has the focus.
    struct QuitKey final : public juce::KeyListener
    {
        static bool isQuitKey (const juce::KeyPress& key);
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        std::function<void()> onQuit;
    };

    // Applies the processor's scale to the content, the size limits and the window size (the stored logical size
    // times the scale).
    void applyScale();

    double scale() const { return audioProcessor.uiScalePercent / 100.0; }

    MinilogueXDAudioProcessor& audioProcessor;
    LookAndFeelMinilogue lookAndFeel;
    bool constructed = false; // while false a resize does not store the window size
    juce::Component content;  // parent of the header and the tabs; logical size, scaled by its transform
    juce::Label titleLabel;
    juce::ComboBox sizeBox;
    juce::ToggleButton hintsToggle { "Hints" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow; // only while hints are on
    juce::Label channelLabel;
    juce::ComboBox channelBox;
    XdSegmented pageSelector { { "Panel", "Steps + Motion", "Librarian", "Setup" }, false };
    juce::TextButton randomizeButton { "Randomize" };
    juce::TextButton resyncButton { "Resync from Synth" };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<LibrarianComponent> librarianPage;
    std::unique_ptr<PanelV2Component> panelPage;
    std::unique_ptr<SequencerComponent> sequencerPage;
    std::unique_ptr<SetupComponent> setupPage;
    QuitKey quitKey;                                     // onQuit: the standalone's quit; tests replace it
    juce::Component::SafePointer<juce::Component> quitKeyWindow; // where quitKey listens

private:
    void setHints (bool on);
    void showChannel();
    void resyncFromSynth();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinilogueXDAudioProcessorEditor)
};
