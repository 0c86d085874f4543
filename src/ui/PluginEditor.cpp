/*
 * Builds the editor window: a header of widgets and a tab component with its tab bar hidden, all
 * inside one content component that is laid out at a logical size and drawn through a scale
 * transform. The page selector picks the tab, the size box changes the processor's scale percent
 * and reapplies it, and the channel box writes the MIDI channel, whose change callback writes back
 * into the box. applyScale and resized convert between window pixels and the logical size kept in
 * the processor, and the constructed flag decides when a resize may store that size. A key
 * listener follows whichever top-level window holds the editor.
 */
#include "ui/PluginEditor.h"

#include "ui/XdUI.h"

#include <cmath>

namespace
{
constexpr float titleFontHeight = 16.0f;
constexpr int channelCount = 16;
const juce::String resyncStatus { "Resyncing from synth..." };

// The header row: x = 8, y = 4, 24 high when the header is whole.
constexpr int rowInset = 8;
constexpr int rowTop = 4;
constexpr int channelBoxWidth = 60;
constexpr int channelLabelWidth = 60;
constexpr int randomizeWidth = 84;
constexpr int pageSelectorMaxWidth = 460;
constexpr int resyncWidth = 140;
constexpr int titlePadding = 16;
constexpr int sizeBoxWidth = 86;
constexpr int hintsWidth = 74;
constexpr int smallGap = 6;
constexpr int titleGap = 8;
constexpr int gap = 10;

// Tab indices in the order the pages are added to the tabs, since the page selector's segment
// index is used directly as the tab index.
enum Page
{
    panel,
    steps,
    librarian,
    setup
};
} // namespace

juce::String MinilogueXDAudioProcessorEditor::titleText()
{
    // U+03A0 and U+03A9 (Pi, Omega) spelled as UTF-8 bytes, so the source file's encoding does not matter.
    return juce::String::fromUTF8 ("\xce\xa0\xce\xa9+  EDITOR / LIBRARIAN");
}

// The right-hand group is cut first, right to left, then the title group left to right. At 1240 x
// 500 with titleWidth 150.5, the row is 1224 wide. The channel pieces, Randomize, a page selector
// of min(460, 994 / 2) = 460, Resync and the gaps leave 374. The title takes 151 + 16 = 167, and
// after the size box 103 remain for the 74-wide hints toggle.
MinilogueXDAudioProcessorEditor::Layout MinilogueXDAudioProcessorEditor::layoutFor (int lw, int lh, float titleWidth)
{
    Layout layout;
    // The header is never taller than the window, so below 32 logical pixels it takes all of it
    // and the tabs get zero height.
    const auto hh = juce::jmin (headerHeight, lh);
    juce::Rectangle<int> row (rowInset, rowTop, juce::jmax (lw - 2 * rowInset, 0), juce::jmax (hh - 2 * rowTop, 0));

    // Rectangle::removeFrom* never takes more than is left, so narrow windows shrink the later pieces to zero.
    layout.channelBox = row.removeFromRight (channelBoxWidth);
    row.removeFromRight (smallGap);
    layout.channelLabel = row.removeFromRight (channelLabelWidth);
    row.removeFromRight (gap);
    layout.randomize = row.removeFromRight (randomizeWidth);
    row.removeFromRight (gap);
    // The selector takes at most half of what remains, so on a narrow header the other half is
    // left for Resync and the title group.
    layout.pageSelector = row.removeFromRight (juce::jmin (pageSelectorMaxWidth, row.getWidth() / 2));
    row.removeFromRight (gap);
    layout.resync = row.removeFromRight (resyncWidth);
    row.removeFromRight (gap);

    layout.title = row.removeFromLeft ((int) std::ceil (titleWidth) + titlePadding);
    row.removeFromLeft (titleGap);
    layout.sizeBox = row.removeFromLeft (sizeBoxWidth);
    row.removeFromLeft (gap);
    layout.hintsToggle = row.removeFromLeft (hintsWidth);

    layout.tabs = { 0, hh, lw, lh - hh };
    return layout;
}

// At 125% the limits come to 1550 x 625 minimum and 3000 x 1750 maximum window pixels.
MinilogueXDAudioProcessorEditor::Limits MinilogueXDAudioProcessorEditor::limitsFor (double s)
{
    return { nearest (minLogicalWidth * s), nearest (minLogicalHeight * s), nearest (maxLogicalWidth * s),
             nearest (maxLogicalHeight * s) };
}

MinilogueXDAudioProcessorEditor::MinilogueXDAudioProcessorEditor (MinilogueXDAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    setLookAndFeel (&lookAndFeel);

    titleLabel.setText (titleText(), juce::dontSendNotification);
    titleLabel.setFont (XdUI::sansFont (titleFontHeight, true));
    titleLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    content.addAndMakeVisible (titleLabel);

    // Each item's id is its percent, so the stored uiScalePercent selects its item directly.
    for (const auto percent : scaleChoices)
        sizeBox.addItem (juce::String (percent) + "%", percent);
    sizeBox.setSelectedId (audioProcessor.uiScalePercent, juce::dontSendNotification);
    sizeBox.onChange = [this] {
        // Only the seven listed sizes exist; anything else keeps the current scale.
        const auto id = sizeBox.getSelectedId();
        // getSelectedId gives 0 when no item is selected; 0 is not in the list, so it is ignored
        // too.
        if (std::find (std::begin (scaleChoices), std::end (scaleChoices), id) == std::end (scaleChoices))
            return;
        audioProcessor.uiScalePercent = id;
        applyScale();
    };
    sizeBox.setTooltip ("Interface size. The window scales with it,\nand the choice is remembered.");
    content.addAndMakeVisible (sizeBox);

    hintsToggle.setTooltip ("Hover hints like this one.\nTurn them off once you know your way around.");
    hintsToggle.setToggleState (audioProcessor.hintsEnabled, juce::dontSendNotification);
    hintsToggle.onClick = [this] { setHints (hintsToggle.getToggleState()); };
    content.addAndMakeVisible (hintsToggle);

    setHints (audioProcessor.hintsEnabled);

    addAndMakeVisible (content);

    channelLabel.setText ("MIDI CH", juce::dontSendNotification);
    channelLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (channelLabel);

    for (int channel = 1; channel <= channelCount; ++channel)
        channelBox.addItem (juce::String (channel), channel);
    // Box ids run 1 to 16 while the processor keeps the channel 0-based, so a stored 9 shows as
    // item 10.
    channelBox.setSelectedId (audioProcessor.midi.midiChannel.load() + 1, juce::dontSendNotification);
    // jlimit turns a missing selection (id 0) into channel 1, stored as 0.
    channelBox.onChange = [this] {
        // The endpoint calls onChannelChanged right after storing the channel.
        audioProcessor.midi.setMidiChannel (juce::jlimit (1, channelCount, channelBox.getSelectedId()) - 1);
    };
    content.addAndMakeVisible (channelBox);

    // Captures a SafePointer instead of this, so a call or queued update that comes after the
    // editor is deleted does nothing.
    audioProcessor.midi.onChannelChanged = [safe = juce::Component::SafePointer<MinilogueXDAudioProcessorEditor> (this)] {
        // A state restore may call this on a host thread: the box is only touched on the message thread, and the
        // channel is read when the update runs there.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (safe != nullptr)
                safe->showChannel();
            return;
        }
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->showChannel();
        });
    };

    librarianPage = std::make_unique<LibrarianComponent> (audioProcessor);
    panelPage = std::make_unique<PanelV2Component> (audioProcessor);
    sequencerPage = std::make_unique<SequencerComponent> (audioProcessor);
    setupPage = std::make_unique<SetupComponent> (audioProcessor);

    // After a librarian load the panel refreshes. Only when the edit buffer holds at least a whole
    // program is the sequence read from it and the session's listeners told. A shorter buffer
    // leaves the sequence as it was.
    librarianPage->onPatchLoaded = [this] (bool isPatchLoad) {
        panelPage->refreshFromPatch (isPatchLoad);
        auto& session = audioProcessor.seqSession;
        if (audioProcessor.editBuffer.bytes.size() >= PatchData::programSize)
        {
            session.seq.readFrom (audioProcessor.editBuffer.bytes);
            session.sendChangeMessage();
        }
    };
    sequencerPage->onResync = [this] { resyncFromSynth(); };

    // false: the tabs do not delete the pages, which the unique_ptr members own.
    tabs.addTab ("Panel", LookAndFeelMinilogue::panelBg, panelPage.get(), false);
    tabs.addTab ("Steps + Motion", LookAndFeelMinilogue::panelBg, sequencerPage.get(), false);
    tabs.addTab ("Librarian", LookAndFeelMinilogue::panelBg, librarianPage.get(), false);
    tabs.addTab ("Setup", LookAndFeelMinilogue::panelBg, setupPage.get(), false);
    tabs.setCurrentTabIndex (Page::panel);
    // Depth 0 hides the tab bar; the header's page selector switches tabs instead.
    tabs.setTabBarDepth (0);
    content.addAndMakeVisible (tabs);

    pageSelector.setSelected (Page::panel);
    pageSelector.onChange = [this] (int index) { tabs.getTabbedButtonBar().setCurrentTabIndex (index, true); };
    content.addAndMakeVisible (pageSelector);

    randomizeButton.onClick = [this] { panelPage->randomizePatch(); };
    content.addAndMakeVisible (randomizeButton);
    resyncButton.onClick = [this] { resyncFromSynth(); };
    content.addAndMakeVisible (resyncButton);

    // Only the standalone quits on the key; in a host it passes on to the host's own quit.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        quitKey.onQuit = [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit(); // saves the settings, as the close button does
        };

    setResizable (true, true);
    // constructed is still false here, so the resizes this causes store nothing in the processor.
    applyScale();
    constructed = true;
}

MinilogueXDAudioProcessorEditor::~MinilogueXDAudioProcessorEditor()
{
    // The window may outlive the editor, so the listener leaves it. Clearing constructed keeps
    // late resizes from storing a size, the endpoint loses its callback into this object, and the
    // member look and feel is detached before it is destroyed.
    if (quitKeyWindow != nullptr)
        quitKeyWindow->removeKeyListener (&quitKey);
    constructed = false;
    audioProcessor.midi.onChannelChanged = nullptr;
    setLookAndFeel (nullptr);
}

bool MinilogueXDAudioProcessorEditor::QuitKey::isQuitKey (const juce::KeyPress& key)
{
#if JUCE_MAC
    juce::ignoreUnused (key);
    return false;
#else
    // The key code is lowercased, so Q and q both match; any Alt or Shift makes it no match.
    const auto mods = key.getModifiers();
    return mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isShiftDown()
           && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'q';
#endif
}

bool MinilogueXDAudioProcessorEditor::QuitKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false passes the key on to the window's other listeners, which is all that happens
    // in a host, where the constructor leaves onQuit empty.
    if (! isQuitKey (key) || ! onQuit)
        return false;
    onQuit();
    return true;
}

// While the editor has no parent, getTopLevelComponent returns the editor itself. If the old
// window was deleted, the SafePointer is null and nothing is removed from it. The early return
// keeps one listener from being added twice.
void MinilogueXDAudioProcessorEditor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    if (window == quitKeyWindow.getComponent())
        return;
    if (quitKeyWindow != nullptr)
        quitKeyWindow->removeKeyListener (&quitKey);
    quitKeyWindow = window;
    if (window != nullptr)
        window->addKeyListener (&quitKey);
}

void MinilogueXDAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void MinilogueXDAudioProcessorEditor::resized()
{
    const auto s = scale();
    // Window pixels back to logical: a 1950 x 1050 window at 150% gives 1300 x 700.
    const auto lw = nearest (getWidth() / s);
    const auto lh = nearest (getHeight() / s);

    // Stored only once constructed and never for a zero-sized window, clamped to the logical
    // limits.
    if (constructed && getWidth() > 0 && getHeight() > 0)
    {
        audioProcessor.editorWidth = juce::jlimit (minLogicalWidth, maxLogicalWidth, lw);
        audioProcessor.editorHeight = juce::jlimit (minLogicalHeight, maxLogicalHeight, lh);
    }

    content.setBounds (0, 0, lw, lh);

    const auto layout = layoutFor (lw, lh, titleLabel.getFont().getStringWidthFloat (titleLabel.getText()));
    titleLabel.setBounds (layout.title);
    sizeBox.setBounds (layout.sizeBox);
    hintsToggle.setBounds (layout.hintsToggle);
    channelLabel.setBounds (layout.channelLabel);
    channelBox.setBounds (layout.channelBox);
    pageSelector.setBounds (layout.pageSelector);
    randomizeButton.setBounds (layout.randomize);
    resyncButton.setBounds (layout.resync);
    tabs.setBounds (layout.tabs);
}

void MinilogueXDAudioProcessorEditor::applyScale()
{
    const auto s = scale();
    // The logical size is read before anything resizes the window, and constructed stays false
    // meanwhile. Otherwise a resized call caused by the new limits or setSize could store a size
    // clamped to the old window in its place.
    const auto wasConstructed = constructed;
    constructed = false;
    const auto logicalWidth = audioProcessor.editorWidth;
    const auto logicalHeight = audioProcessor.editorHeight;

    content.setTransform (juce::AffineTransform::scale ((float) s));

    const auto limits = limitsFor (s);
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    // A stored 1300 x 700 at 150% asks for 1950 x 1050.
    setSize (nearest (logicalWidth * s), nearest (logicalHeight * s));

    constructed = wasConstructed;
    // Stores back the size the window really got, since the limits or the host may grant another
    // than was asked.
    if (constructed && getWidth() > 0 && getHeight() > 0)
    {
        audioProcessor.editorWidth = juce::jlimit (minLogicalWidth, maxLogicalWidth, nearest (getWidth() / s));
        audioProcessor.editorHeight = juce::jlimit (minLogicalHeight, maxLogicalHeight, nearest (getHeight() / s));
    }
}

// The tooltip window exists only while hints are on. Turning on creates one only if none exists,
// so repeated calls never replace it.
void MinilogueXDAudioProcessorEditor::setHints (bool on)
{
    audioProcessor.hintsEnabled = on;
    if (! on)
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, tooltipDelayMs);
}

void MinilogueXDAudioProcessorEditor::showChannel()
{
    // No notification, so showing the channel does not write it back to the endpoint.
    channelBox.setSelectedId (audioProcessor.midi.midiChannel.load() + 1, juce::dontSendNotification);
}

void MinilogueXDAudioProcessorEditor::resyncFromSynth()
{
    // The user's action on the panel and the steps page too: what the synth holds now takes their lines.
    audioProcessor.editBufferWriter.report.release();
    librarianPage->fetchCurrentPatch (resyncStatus, 0);
}

juce::AudioProcessorEditor* createMinilogueXDEditor (MinilogueXDAudioProcessor& processor)
{
    return new MinilogueXDAudioProcessorEditor (processor);
}
