// The editor window without a real window: scale and size limits, the stored logical size, the header's layout, page
// switching, hints, the channel box, and the header's buttons against the simulated synthesizer.
#include "core/ProcessorFixture.h"
#include "ui/PluginEditor.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
// The body the synthesizer receives when asked for its current program on the default channel. The
// channel-2 test builds a body that differs only in its second byte.
const std::vector<uint8_t> currentProgramRequest { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 };

// Builds the processor with its simulated synthesizer in SetUp. Each test opens an editor on it,
// then drives MIDI and posted messages by hand, so each step happens exactly when the test says.
class PluginEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        // Nothing runs on the clock behind the tests' backs: they deliver the endpoint's ticks themselves.
        processor().stopTicking();
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    // The librarian's startup fetch waits for the test to fire it, unless kept on its timer.
    MinilogueXDAudioProcessorEditor& open (bool keepStartupFetchTimer = false)
    {
        // Any earlier editor is destroyed here as the new one replaces it.
        editor = std::make_unique<MinilogueXDAudioProcessorEditor> (processor());
        if (! keepStartupFetchTimer)
            editor->librarianPage->startupFetch.cancel();
        return *editor;
    }

    // Delivers what the synthesizer sent, then the change messages it caused.
    void deliver()
    {
        // The timer callback takes in what the simulated synthesizer has answered. The posted
        // messages must follow, or the pages would not yet see the change.
        processor().midi.timerCallback();
        UiTestSupport::deliverPostedMessages();
    }

    int requestsSent() const
    {
        // Counts every matching request the synthesizer has received since the fixture was built,
        // not just those since the last check.
        int n = 0;
        for (const auto& body : fixture.synth.receivedSysEx)
            n += body == currentProgramRequest ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the editor declared below goes first.
    ProcessorFixture fixture;
    std::unique_ptr<MinilogueXDAudioProcessorEditor> editor; // goes before the processor
};

// For one scale: the constrainer's limits and the window size a fresh editor opens at.
struct ScaleCase
{
    int percent;
    MinilogueXDAudioProcessorEditor::Limits limits;
    int defaultWidth, defaultHeight;
};

class EditorScaleTest : public PluginEditorTest, public ::testing::WithParamInterface<ScaleCase>
{
};

// Limits and the default window are the logical sizes times the scale, with the content kept
// logical. At 75 %, for example, 1240 x 500 becomes 930 x 375 and 1408 x 676 becomes 1056 x 507.
TEST_P (EditorScaleTest, LimitsAndDefaultWindowFollowTheScale)
{
    const auto& c = GetParam();
    processor().uiScalePercent = c.percent;
    auto& e = open();

    EXPECT_EQ (e.getWidth(), c.defaultWidth);
    EXPECT_EQ (e.getHeight(), c.defaultHeight);
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), c.limits.minWidth);
    EXPECT_EQ (constrainer->getMinimumHeight(), c.limits.minHeight);
    EXPECT_EQ (constrainer->getMaximumWidth(), c.limits.maxWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), c.limits.maxHeight);
    // Opening the editor stores nothing new.
    EXPECT_EQ (processor().editorWidth, 1408);
    EXPECT_EQ (processor().editorHeight, 676);
    EXPECT_EQ (e.content.getWidth(), 1408);
    EXPECT_EQ (e.sizeBox.getSelectedId(), c.percent);
}

// Each case is named after its percent, for example "Percent75".
INSTANTIATE_TEST_SUITE_P (Scales, EditorScaleTest,
                          ::testing::Values (ScaleCase { 25, { 310, 125, 600, 350 }, 352, 169 },
                                             ScaleCase { 50, { 620, 250, 1200, 700 }, 704, 338 },
                                             ScaleCase { 75, { 930, 375, 1800, 1050 }, 1056, 507 },
                                             ScaleCase { 100, { 1240, 500, 2400, 1400 }, 1408, 676 },
                                             ScaleCase { 125, { 1550, 625, 3000, 1750 }, 1760, 845 },
                                             ScaleCase { 150, { 1860, 750, 3600, 2100 }, 2112, 1014 },
                                             ScaleCase { 200, { 2480, 1000, 4800, 2800 }, 2816, 1352 }),
                          [] (const auto& info) { return "Percent" + std::to_string (info.param.percent); });

// The menu's item ids are the percents themselves, and their texts add "%".
TEST_F (PluginEditorTest, SizeBoxOffersTheSevenScales)
{
    auto& e = open();
    ASSERT_EQ (e.sizeBox.getNumItems(), 7);
    const int ids[] = { 25, 50, 75, 100, 125, 150, 200 };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (e.sizeBox.getItemId (i), ids[i]);
        EXPECT_EQ (e.sizeBox.getItemText (i), juce::String (ids[i]) + "%");
    }
}

// The header is one row from y 4, 24 tall, laid from the right. The channel box ends 8 short of
// 1408, the label sits 6 before it, and the randomize button, page selector and resync button each
// sit 10 before the next. The tabs start at 32 and take the rest.
TEST_F (PluginEditorTest, HeaderAtTheDefaultWidth)
{
    auto& e = open();
    const auto row = [] (int x, int w) { return juce::Rectangle<int> (x, 4, w, 24); };
    EXPECT_EQ (e.channelBox.getBounds(), row (1340, 60));
    EXPECT_EQ (e.channelLabel.getBounds(), row (1274, 60));
    EXPECT_EQ (e.randomizeButton.getBounds(), row (1180, 84));
    EXPECT_EQ (e.pageSelector.getBounds(), row (710, 460));
    EXPECT_EQ (e.resyncButton.getBounds(), row (560, 140));
    EXPECT_EQ (e.titleLabel.getX(), 8);
    EXPECT_EQ (e.titleLabel.getY(), 4);
    EXPECT_EQ (e.sizeBox.getX(), e.titleLabel.getRight() + 8);
    EXPECT_EQ (e.sizeBox.getWidth(), 86);
    EXPECT_EQ (e.hintsToggle.getX(), e.sizeBox.getRight() + 10);
    EXPECT_EQ (e.hintsToggle.getWidth(), 74);
    EXPECT_EQ (e.tabs.getBounds(), juce::Rectangle<int> (0, 32, 1408, 644));
}

TEST_F (PluginEditorTest, TitleWidthIsItsTextPlusPadding)
{
    // A measured title width of 180.2 is rounded up to 181, with 8 of padding a side.
    const auto layout = MinilogueXDAudioProcessorEditor::layoutFor (1408, 676, 180.2f);
    EXPECT_EQ (layout.title, juce::Rectangle<int> (8, 4, 197, 24)); // ceil (180.2) + 16
}

TEST_F (PluginEditorTest, NarrowAndShortWindowsShrinkTheHeaderToZero)
{
    // A host that ignores the limits: pieces take what is left, never below zero.
    const auto layout = MinilogueXDAudioProcessorEditor::layoutFor (100, 20, 150.0f);
    EXPECT_EQ (layout.channelBox, juce::Rectangle<int> (32, 4, 60, 12));
    EXPECT_EQ (layout.channelLabel.getWidth(), 18);
    EXPECT_EQ (layout.randomize.getWidth(), 0);
    EXPECT_EQ (layout.pageSelector.getWidth(), 0);
    EXPECT_EQ (layout.title.getWidth(), 0);
    EXPECT_EQ (layout.tabs, juce::Rectangle<int> (0, 20, 100, 0));
}

// The title is checked character by character: two characters by code point, then the rest as
// text, in a bold 16-point font.
TEST_F (PluginEditorTest, TitleIsTheProductsOwnText)
{
    auto& e = open();
    const auto title = e.titleLabel.getText();
    EXPECT_EQ (title.length(), 23);
    EXPECT_EQ (title[0], (juce::juce_wchar) 0x03A0);
    EXPECT_EQ (title[1], (juce::juce_wchar) 0x03A9);
    EXPECT_EQ (title.substring (2), "+  EDITOR / LIBRARIAN");
    EXPECT_TRUE (e.titleLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (e.titleLabel.getFont().getHeight(), 16.0f);
}

// The stored logical 1500 x 700 at 150 % makes a 2250 x 1050 window. The content stays 1500 x 700
// and is drawn through a 1.5 scale transform.
TEST_F (PluginEditorTest, ChangingTheScaleKeepsTheLogicalSize)
{
    processor().editorWidth = 1500;
    processor().editorHeight = 700;
    auto& e = open();
    e.sizeBox.setSelectedId (150, juce::sendNotificationSync);
    EXPECT_EQ (processor().uiScalePercent, 150);
    EXPECT_EQ (e.getWidth(), 2250);
    EXPECT_EQ (e.getHeight(), 1050);
    EXPECT_EQ (processor().editorWidth, 1500);
    EXPECT_EQ (processor().editorHeight, 700);
    EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, 1500, 700));
    EXPECT_EQ (e.content.getTransform(), juce::AffineTransform::scale (1.5f));
}

// At 75 %, a 1057 x 600 window is stored as 1057 / 0.75 = 1409 (1409.33 rounded down) by 600 /
// 0.75 = 800.
TEST_F (PluginEditorTest, UserResizeStoresTheLogicalSize)
{
    processor().uiScalePercent = 75;
    auto& e = open();
    e.setSize (1057, 600);
    EXPECT_EQ (processor().editorWidth, 1409);
    EXPECT_EQ (processor().editorHeight, 800);
}

// 3000 x 300 is stored as 2400 x 500, the 100 % limits. The content and tabs still use the real
// size, so the tabs get 300 - 32 = 268.
TEST_F (PluginEditorTest, SizeOutsideTheLimitsIsStoredClampedButLaidOutAsIs)
{
    auto& e = open();
    e.setSize (3000, 300); // setSize ignores the constrainer, as a careless host would
    EXPECT_EQ (processor().editorWidth, 2400);
    EXPECT_EQ (processor().editorHeight, 500);
    EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, 3000, 300));
    EXPECT_EQ (e.tabs.getBounds(), juce::Rectangle<int> (0, 32, 3000, 268));
}

// Clicks each segment's centre in turn, including the lit one a second time. The page only changes
// through the header's selector, since the tab bar itself has no height.
TEST_F (PluginEditorTest, PageSelectorSwitchesTabs)
{
    auto& e = open();
    EXPECT_EQ (e.tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (e.tabs.getCurrentContentComponent(), e.panelPage.get());
    EXPECT_EQ (e.pageSelector.selected, 0);

    const std::pair<int, juce::Component*> pages[] = { { 2, e.librarianPage.get() },
                                                       { 1, e.sequencerPage.get() },
                                                       { 3, e.setupPage.get() },
                                                       { 3, e.setupPage.get() }, // the lit one again
                                                       { 0, e.panelPage.get() } };
    for (const auto& [index, page] : pages)
    {
        const auto bounds = e.pageSelector.segmentBounds()[index];
        e.pageSelector.mouseDown (UiTestSupport::mouseAt (e.pageSelector, (float) bounds.getCentreX(), 12.0f));
        EXPECT_EQ (e.tabs.getCurrentTabIndex(), index);
        EXPECT_EQ (e.tabs.getCurrentContentComponent(), page);
        EXPECT_TRUE (page->isVisible());
        EXPECT_EQ (e.pageSelector.selected, index);
    }
    EXPECT_FALSE (e.setupPage->isVisible());
    EXPECT_EQ (e.tabs.getTabbedButtonBar().getHeight(), 0);
}

// The hints toggle creates or removes the tooltip window and stores the choice. The window appears
// or goes only after the posted messages are delivered.
TEST_F (PluginEditorTest, HintsOffAtOpeningMeansNoTooltipWindow)
{
    processor().hintsEnabled = false;
    auto& e = open();
    EXPECT_EQ (e.tooltipWindow, nullptr);
    EXPECT_FALSE (e.hintsToggle.getToggleState());

    e.hintsToggle.triggerClick();
    UiTestSupport::deliverPostedMessages();
    ASSERT_NE (e.tooltipWindow, nullptr);
    EXPECT_TRUE (processor().hintsEnabled);

    e.hintsToggle.triggerClick();
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (e.tooltipWindow, nullptr);
    EXPECT_FALSE (processor().hintsEnabled);
}

TEST_F (PluginEditorTest, HintsOnAtOpeningMakeOneTooltipWindow)
{
    auto& e = open();
    ASSERT_NE (e.tooltipWindow, nullptr);
    EXPECT_TRUE (e.hintsToggle.getToggleState());
    EXPECT_EQ (e.sizeBox.getTooltip(), "Interface size. The window scales with it,\nand the choice is remembered.");
}

// The box ids are channels counted from 1 and the processor's from 0: channel 6 shows as id 7, and
// id 16 sets 15. Wrapping onChange counts the notifications, and a channel set from outside moves
// the box without one.
TEST_F (PluginEditorTest, ChannelBoxSetsTheChannelAndFollowsIt)
{
    processor().midi.setMidiChannel (6);
    auto& e = open();
    EXPECT_EQ (e.channelBox.getSelectedId(), 7);
    EXPECT_EQ (e.channelBox.getNumItems(), 16);

    int changes = 0;
    const auto boxCallback = e.channelBox.onChange;
    e.channelBox.onChange = [&] {
        ++changes;
        boxCallback();
    };
    e.channelBox.setSelectedId (16, juce::sendNotificationSync);
    EXPECT_EQ (processor().midi.midiChannel.load(), 15);
    EXPECT_EQ (e.channelBox.getSelectedId(), 16);
    EXPECT_EQ (changes, 1); // the hook re-selected without notification

    processor().midi.setMidiChannel (3); // a state restore on the message thread
    EXPECT_EQ (e.channelBox.getSelectedId(), 4);
    EXPECT_EQ (changes, 1);
}

TEST_F (PluginEditorTest, ChannelFromAnotherThreadReachesTheBoxOnTheMessageThread)
{
    auto& e = open();
    // A channel set on another thread is not copied to the box at once. The next timer callback,
    // on the message thread, does it.
    std::thread host ([this] { processor().midi.setMidiChannel (9); });
    host.join();
    EXPECT_EQ (e.channelBox.getSelectedId(), 1); // not touched off the message thread
    processor().midi.timerCallback();
    EXPECT_EQ (e.channelBox.getSelectedId(), 10);
}

// Destroying the editor removes its channel hook, so a later channel change calls nothing.
TEST_F (PluginEditorTest, ClosingClearsTheChannelHook)
{
    open();
    EXPECT_TRUE (processor().midi.onChannelChanged != nullptr);
    editor.reset();
    EXPECT_TRUE (processor().midi.onChannelChanged == nullptr);
    processor().midi.setMidiChannel (2); // nothing left to call
    EXPECT_EQ (processor().midi.midiChannel.load(), 2);
}

TEST_F (PluginEditorTest, RandomizeReachesThePanel)
{
    auto& e = open();
    // The reply to the global read also writes the status label, so it is delivered before the
    // click, or it would overwrite "Randomized.".
    deliver(); // the global read's status first
    e.randomizeButton.triggerClick();
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (e.panelPage->statusLabel.getText(), "Randomized.");
}

TEST_F (PluginEditorTest, BothResyncButtonsFetchTheCurrentProgram)
{
    processor().midi.setMidiChannel (2);
    fixture.synth.setChannel (2);
    fixture.synth.addRule (0x10).silent = true; // the replies' texts would replace the request's
    auto& e = open();
    deliver(); // the pages' read of the global data is answered first
    // The request body for channel 2.
    const std::vector<uint8_t> request { 0x42, 0x32, 0x00, 0x01, 0x51, 0x10 };
    const auto sent = [this, &request] {
        int n = 0;
        for (const auto& body : fixture.synth.receivedSysEx)
            n += body == request ? 1 : 0;
        return n;
    };

    // The librarian's resync button goes first, then the sequencer's.
    e.resyncButton.triggerClick();
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (sent(), 1);
    EXPECT_EQ (e.librarianPage->statusLabel.getText(), "Resyncing from synth...");

    // The silent fetch is given up, and the settling time passes, before the second.
    fixture.clock.advance (LibrarianComponent::replyTimeoutMs);
    deliver();
    fixture.clock.advance (fixture.processor->midi.gate.settlingLeftMs());
    deliver();
    e.sequencerPage->resyncButton.triggerClick();
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (sent(), 2);
}

// Keeps the startup fetch on its timer, then fires it by hand. It sends the request once and only
// once. The reply becomes the edit buffer, and its sequence data is read from the same bytes.
TEST_F (PluginEditorTest, StartupFetchAfterOpeningBecomesTheEditBuffer)
{
    // The librarian's fetch is due 600 ms after its page was built, inside the opening of the editor.
    auto& e = open (true);
    auto& fetch = e.librarianPage->startupFetch;
    EXPECT_TRUE (fetch.isScheduled());
    EXPECT_EQ (fetch.delayMs(), 600);
    EXPECT_EQ (requestsSent(), 0);

    deliver(); // the pages' read of the global data is answered first
    fetch.fire();
    ASSERT_EQ (requestsSent(), 1);
    EXPECT_FALSE (fetch.isScheduled());
    fetch.fire(); // nothing waits any more
    EXPECT_EQ (requestsSent(), 1);

    deliver();
    EXPECT_EQ (processor().editBuffer.bytes, fixture.synth.editBuffer);
    EXPECT_EQ (e.librarianPage->statusLabel.getText(),
               "Received current patch: \"" + processor().editBuffer.getDisplayName() + "\"");

    MinilogueXD::SeqData expected {};
    expected.readFrom (fixture.synth.editBuffer);
    EXPECT_EQ (processor().seqSession.seq.tempo, expected.tempo);
    EXPECT_EQ (processor().seqSession.seq.activeStepMask, expected.activeStepMask);
}

// Closing the editor cancels the fetch due at 600 ms, so pumping messages for 800 ms sends
// nothing.
TEST_F (PluginEditorTest, ClosingBeforeTheStartupFetchSendsNothing)
{
    open (true);
    editor.reset();
    UiTestSupport::pumpMessages (800);
    EXPECT_EQ (requestsSent(), 0);
}

// Paints the whole editor. The corner pixel must be the panel background, and more than 50 pixels
// inside the title's bounds must differ from it, so that the title is really drawn.
TEST_F (PluginEditorTest, TitlePixelsDifferFromTheHeader)
{
    auto& e = open();
    const auto image = UiTestSupport::paintToImage (e);
    const auto title = e.titleLabel.getBounds();
    const auto background = LookAndFeelMinilogue::panelBg.getARGB();
    EXPECT_EQ (UiTestSupport::argbAt (image, 2, 2), background);

    int differing = 0;
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
            differing += UiTestSupport::argbAt (image, x, y) != background ? 1 : 0;
    EXPECT_GT (differing, 50);
}

} // namespace

namespace
{
// Off macOS, Ctrl-Q pressed anywhere in the window quits as the close button does; other keys pass on.
TEST_F (PluginEditorTest, CtrlQInTheWindowQuits)
{
    using Keys = juce::ModifierKeys;
    using Quit = MinilogueXDAudioProcessorEditor::QuitKey;
#if JUCE_MAC
    // On macOS, Ctrl-Q is not the quit key.
    EXPECT_FALSE (Quit::isQuitKey (juce::KeyPress ('q', Keys::ctrlModifier, 0))); // the menu's Cmd-Q does it
#else
    // Elsewhere only Ctrl with Q in either case counts; adding Shift, or using another letter,
    // does not.
    EXPECT_TRUE (Quit::isQuitKey (juce::KeyPress ('q', Keys::ctrlModifier, 0)));
    EXPECT_TRUE (Quit::isQuitKey (juce::KeyPress ('Q', Keys::ctrlModifier, 0)));
    EXPECT_FALSE (Quit::isQuitKey (juce::KeyPress ('q', 0, 0)));
    EXPECT_FALSE (Quit::isQuitKey (juce::KeyPress ('q', Keys::ctrlModifier | Keys::shiftModifier, 0)));
    EXPECT_FALSE (Quit::isQuitKey (juce::KeyPress ('w', Keys::ctrlModifier, 0)));

    auto& e = open();
    // Inside a plug-in host the key is left to the host.
    ASSERT_NE (e.audioProcessor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // Outside the standalone wrapper, a key pressed with the editor itself as origin is not taken.
    EXPECT_FALSE (e.quitKey.keyPressed (juce::KeyPress ('q', Keys::ctrlModifier, 0), &e));

    auto quits = 0;
    // Counts quits instead of closing anything.
    e.quitKey.onQuit = [&quits] { ++quits; };
    juce::Component window;
    window.addAndMakeVisible (e);
    // Once the editor is placed in a parent, the quit key watches that parent.
    EXPECT_EQ (e.quitKeyWindow.getComponent(), &window);
    if (UiTestSupport::hasDisplay())
    {
        // The real path: a key the window's peer receives, with no control focused.
        window.setSize (e.getWidth(), e.getHeight());
        // Putting the window on the desktop gives it a peer, so keys go through the same path a
        // real key press takes.
        window.addToDesktop (0);
        ASSERT_NE (window.getPeer(), nullptr);
        // Ctrl-W is passed on unhandled, while Ctrl-Q is taken and calls onQuit exactly once.
        EXPECT_FALSE (window.getPeer()->handleKeyPress (juce::KeyPress ('w', Keys::ctrlModifier, 0)));
        EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress ('q', Keys::ctrlModifier, 0)));
        EXPECT_EQ (quits, 1);
        window.removeFromDesktop();
    }
    // With the window as origin, Ctrl-Q is taken even when there is no display to deliver real key
    // presses.
    EXPECT_TRUE (e.quitKey.keyPressed (juce::KeyPress ('q', Keys::ctrlModifier, 0), &window));
    window.removeChildComponent (&e);
    editor.reset(); // leaves no listener behind in a window that outlives it
#endif
}
} // namespace
