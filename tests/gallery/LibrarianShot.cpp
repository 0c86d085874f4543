// The editor window on its Librarian page with a filled library, for screenshots under Xvfb: writes a library folder
// (programs in every other slot of banks 0 and 1, some with software-LFO routings, a few marked on the synth), loads
// it through the page's Load Library path and selects a row. Not part of the product: nothing here is shipped.
#include "core/PluginProcessor.h"
#include "pages/LibrarianComponent.h"
#include "support/LibraryContent.h"
#include "support/NoMidiPorts.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
constexpr int librarianTab = 2;

juce::File writeLibraryFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("librarian-shot");
    folder.deleteRecursively();
    const char* names[] = { "Warm Pad", "Acid Bass", "Glass Bells", "Brass Stab", "Sync Lead", "Noise Sweep",
                            "Soft Keys", "Wobble", "Choir", "Pluck" };
    PatchLibrary library;
    for (int slot = 0; slot < 160; slot += 2)
    {
        library.setPatch (slot, LibraryContent::program (names[(slot / 2) % 10], slot), false, false);
        if (slot % 6 == 0)
        {
            library.lfoSnapshots[(size_t) slot] = LibraryContent::snapshot (20 + slot % 50);
            library.hasLfo[(size_t) slot] = true;
        }
    }
    library.saveLibraryToFolder (folder);
    return folder;
}

class ShotWindow final : public juce::DocumentWindow
{
public:
    ShotWindow() : juce::DocumentWindow ("PiOmega+ librarian", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::application,
                                                                 std::make_unique<NoMidiPorts>(), Clock::system());
        auto* editor = new MinilogueXDAudioProcessorEditor (*processor);
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        editor->pageSelector.setSelected (librarianTab);
        editor->tabs.setCurrentTabIndex (librarianTab);
        auto& page = *editor->librarianPage;
        page.loadLibraryFrom (writeLibraryFolder());
        for (int slot = 10; slot < 20; slot += 2)
            processor->library.onSynth[(size_t) slot] = true;
        page.selectSlot (6);
        page.refreshTable();
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    ~ShotWindow() override { clearContentComponent(); }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
};

class ShotApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "PiOmega+ librarian shot"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void initialise (const juce::String&) override { window = std::make_unique<ShotWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<ShotWindow> window;
};
} // namespace

START_JUCE_APPLICATION (ShotApplication)
