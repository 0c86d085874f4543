/*
 * Tests the horizontal and vertical faders by driving their inner slider with synthetic mouse
 * events and direct setValue calls, recording every onChange call, and by painting them into
 * images to check layout and text colours. The horizontal timing test is table-driven: each
 * TimingCase names a gesture, whether sendWhileDragging is on, how many onChange calls must
 * follow, and the value at the last call. Layout tests resize to several sizes down to 0 x 0 and
 * then paint, so no size may break drawing. Colour checks count near-opaque pixels of one colour
 * inside rectangles of the painted image.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdHFader.h"
#include "ui/XdUI.h"
#include "ui/XdVFader.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using UiTestSupport::mouseAt;
using UiTestSupport::paintToImage;

namespace
{
// The gestures the timing table can drive on the horizontal fader's slider; each one selects a
// branch of the switch in the test body.
enum class Gesture
{
    dragAcross,          // press, two moves, release
    pressAndRelease,     // a click that moves the thumb to the mouse
    pressOnThumb,        // a click that leaves the value
    altClick,
    setWithNotification, // an owner's set outside any gesture
    setSilently,
};

// One row of the timing table; what becomes the test's name through the instantiation's name
// generator, so it must be unique and made of letters, digits and underscores.
struct TimingCase
{
    const char* what;
    Gesture gesture;
    bool sendWhileDragging;
    int calls;
    // Only compared when at least one call happened.
    double lastValue; // the value at the last call; -1: the final value, whatever it is
};

class XdHFaderTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (XdHFaderTiming, OnChangeFiresAsTheGestureAndSettingDemand)
{
    const auto& c = GetParam();
    XdHFader fader ("Mix", true);
    fader.setSize (200, 28);
    fader.sendWhileDragging = c.sendWhileDragging;
    // Set silently so that the starting value never counts as a call.
    fader.slider.setValue (100.0, juce::dontSendNotification);
    std::vector<double> seen;
    std::vector<bool> draggingAtCall;
    // Records the value and the dragging flag at each call, so the test checks both how often
    // onChange fires and whether it fires during or after the gesture.
    fader.onChange = [&] {
        seen.push_back (fader.slider.getValue());
        draggingAtCall.push_back (fader.dragging);
    };
    auto& s = fader.slider;
    // y is in the slider's own coordinates; at 200 x 28 the slider is 13 high (see the layout
    // test), so 6 lies inside it.
    const auto y = 6.0f;
    // The pixel of the current value 100, so pressOnThumb presses exactly on the thumb and the
    // press leaves the value alone, which the ASSERT below confirms.
    const auto thumbX = (float) s.getPositionOfValue (100.0);

    switch (c.gesture)
    {
        case Gesture::dragAcross:
            // Press at 20, then two drag steps and a release at 150; the table expects one call
            // without sendWhileDragging and four with it.
            s.mouseDown (mouseAt (s, 20.0f, y));
            s.mouseDrag (mouseAt (s, 90.0f, y, 0, 1, true));
            // The flag must be set while the drag is under way; after the gesture it must be
            // cleared again.
            EXPECT_TRUE (fader.dragging);
            s.mouseDrag (mouseAt (s, 150.0f, y, 0, 1, true));
            s.mouseUp (mouseAt (s, 150.0f, y, 0, 1, true));
            break;
        case Gesture::pressAndRelease:
            s.mouseDown (mouseAt (s, 150.0f, y));
            s.mouseUp (mouseAt (s, 150.0f, y));
            break;
        case Gesture::pressOnThumb:
            s.mouseDown (mouseAt (s, thumbX, y));
            s.mouseUp (mouseAt (s, thumbX, y));
            ASSERT_EQ (s.getValue(), 100.0);
            break;
        case Gesture::altClick:
            // The fader was built with true, so the alt-click returns it to 512, its double-click
            // return value.
            s.mouseDown (mouseAt (s, 20.0f, y, juce::ModifierKeys::altModifier));
            s.mouseUp (mouseAt (s, 20.0f, y, juce::ModifierKeys::altModifier));
            break;
        case Gesture::setWithNotification:
            // sendNotificationSync runs onChange before setValue returns, so the count is final at
            // once, with no message pumping.
            s.setValue (700.0, juce::sendNotificationSync);
            break;
        case Gesture::setSilently:
            s.setValue (700.0, juce::dontSendNotification);
            break;
    }

    EXPECT_EQ ((int) seen.size(), c.calls);
    EXPECT_FALSE (fader.dragging);
    if (! seen.empty())
    {
        // A lastValue of -1 means the last call must have seen the slider's final value, whatever
        // the gesture left it at.
        EXPECT_EQ (seen.back(), c.lastValue < 0 ? s.getValue() : c.lastValue);
        EXPECT_FALSE (draggingAtCall.back()); // the last call comes after the gesture
    }
}

// With sendWhileDragging on, a click that moves the value gets one extra call for the move, while
// a press on the thumb moves nothing and still gets only the release call.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdHFaderTiming,
    ::testing::Values (TimingCase { "drag_sends_once_on_release", Gesture::dragAcross, false, 1, -1 },
                       TimingCase { "drag_sends_every_step_and_release", Gesture::dragAcross, true, 4, -1 },
                       TimingCase { "click_sends_once_on_release", Gesture::pressAndRelease, false, 1, -1 },
                       TimingCase { "click_while_dragging_sends_move_and_release", Gesture::pressAndRelease, true, 2, -1 },
                       TimingCase { "click_on_thumb_still_sends_on_release", Gesture::pressOnThumb, false, 1, 100 },
                       TimingCase { "click_on_thumb_send_while_dragging", Gesture::pressOnThumb, true, 1, 100 },
                       TimingCase { "alt_click_resets_to_512_once", Gesture::altClick, false, 1, 512 },
                       TimingCase { "alt_click_send_while_dragging", Gesture::altClick, true, 2, 512 },
                       TimingCase { "owner_set_sends_at_once", Gesture::setWithNotification, false, 1, 700 },
                       TimingCase { "owner_set_silently_sends_nothing", Gesture::setSilently, false, 0, -1 }),
    [] (const auto& info) { return std::string (info.param.what); });

// The second fader, built with true, shows the return value is 512 only for that flag and 0
// otherwise; the three colours are checked by their raw colour IDs.
TEST (XdHFader, StartsWithItsRangeReturnValueAndColours)
{
    XdHFader fader ("Mix", false);
    EXPECT_EQ (fader.slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (fader.slider.getMaximum(), 1023.0);
    EXPECT_EQ (fader.slider.getInterval(), 1.0);
    EXPECT_EQ (fader.slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (XdHFader ("Mix", true).slider.getDoubleClickReturnValue(), 512.0);
    EXPECT_EQ (fader.valueWidth, 78);
    EXPECT_FALSE (fader.dragging);
    EXPECT_FALSE (fader.sendWhileDragging);
    EXPECT_EQ (fader.slider.findColour (0x1001200).getARGB(), XdUI::sunken.getARGB());
    EXPECT_EQ (fader.slider.findColour (0x1001310).getARGB(), 0xc7e8722cu);
    EXPECT_EQ (fader.slider.findColour (0x1001300).getARGB(), 0xffcfd2d8u);
}

// The slider takes what is left below a 15-pixel text row: 28 gives 28 - 15 = 13 high, 20 gives 5,
// and at 10 the row runs out, so the slider starts at 10 with height 0.
TEST (XdHFader, SliderSitsBelowTheTextRow)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider;
    };
    for (const auto& c : { Case { 200, 28, { 0, 15, 200, 13 } }, Case { 200, 40, { 0, 15, 200, 13 } },
                           Case { 200, 20, { 0, 15, 200, 5 } }, Case { 200, 10, { 0, 10, 200, 0 } },
                           Case { 0, 0, { 0, 0, 0, 0 } } })
    {
        XdHFader fader ("Mix", false);
        fader.setSize (c.w, c.h);
        fader.resized(); // also at 0 x 0, which a fresh component already has
        EXPECT_EQ (fader.slider.getBounds(), c.slider) << c.w << " x " << c.h;
        // The image is discarded; painting at each size, the empty one included, must simply
        // complete.
        paintToImage (fader);
    }
}

// valueWidth 78 puts the readout column at 200 - 78 = 122, and the text row is 14 high; the
// caption must be dim and only on the left, the readout white and only on the right.
TEST (XdHFader, CaptionLeftAndReadoutInTheRightColumn)
{
    XdHFader fader ("mix", false);
    fader.setSize (200, 28);
    fader.slider.setValue (345.0, juce::dontSendNotification);
    // 345 / 1023 * 100 = 33.7, which rounds to 34 and so gives "34%".
    fader.valueToText = [] (double v) { return juce::String (juce::roundToInt (v / 1023.0 * 100.0)) + "%"; };
    juce::Image image (juce::Image::ARGB, 200, 28, true);
    juce::Graphics g (image);
    fader.paint (g);

    const juce::Rectangle<int> caption (0, 0, 122, 14), readout (122, 0, 78, 14);
    EXPECT_GT (UiTestSupport::textPixels (image, caption, XdUI::dimText), 0);
    EXPECT_EQ (UiTestSupport::textPixels (image, caption, LookAndFeelMinilogue::silkscreenWhite), 0);
    EXPECT_GT (UiTestSupport::textPixels (image, readout, LookAndFeelMinilogue::silkscreenWhite), 0);
    EXPECT_EQ (UiTestSupport::textPixels (image, readout, XdUI::dimText), 0);
    // Nothing dim may be drawn below the text row, in the slider's area.
    EXPECT_EQ (UiTestSupport::textPixels (image, { 0, 14, 200, 14 }, XdUI::dimText), 0);
    EXPECT_EQ (fader.valueText(), "34%");
}

// The vertical fader has a 0 to 127 range and no double-click return value.
TEST (XdVFader, StartsAt0To127WithoutAReturnGesture)
{
    XdVFader fader ("Vel");
    EXPECT_EQ (fader.slider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.slider.getMaximum(), 127.0);
    EXPECT_FALSE (fader.slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (fader.slider.findColour (0x1001200).getARGB(), XdUI::sunken.getARGB());
}

// The slot is 10 wide and centred: 30 gives (30 - 10) / 2 = 10, 31 also gives 10, 5 gives -2 and 0
// gives -5; it starts at 11, or at the height when that is smaller, and is the height minus 22
// high, never negative: 120 gives 98.
TEST (XdVFader, NarrowSlotIsCentredBetweenLabelAndValue)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider;
    };
    for (const auto& c : { Case { 30, 120, { 10, 11, 10, 98 } }, Case { 31, 120, { 10, 11, 10, 98 } },
                           Case { 30, 15, { 10, 11, 10, 0 } }, Case { 5, 5, { -2, 5, 10, 0 } },
                           Case { 0, 0, { -5, 0, 10, 0 } } })
    {
        XdVFader fader ("Vel");
        fader.setSize (c.w, c.h);
        fader.resized(); // also at 0 x 0, which a fresh component already has
        EXPECT_EQ (fader.slider.getBounds(), c.slider) << c.w << " x " << c.h;
        paintToImage (fader);
    }
}

// The count is taken after the press, so whatever the press reports is left out; each of the two
// upward drag steps must report once and the release nothing.
TEST (XdVFader, ReportsEveryChangeDuringADrag)
{
    XdVFader fader ("Vel");
    fader.setSize (30, 120);
    auto calls = 0;
    fader.onChange = [&] { ++calls; };
    auto& s = fader.slider;
    s.mouseDown (mouseAt (s, 5.0f, 90.0f));
    const auto afterPress = calls;
    s.mouseDrag (mouseAt (s, 5.0f, 50.0f, 0, 1, true));
    s.mouseDrag (mouseAt (s, 5.0f, 10.0f, 0, 1, true));
    s.mouseUp (mouseAt (s, 5.0f, 10.0f, 0, 1, true));
    EXPECT_EQ (calls, afterPress + 2);
    // Dragging towards the top of the vertical slider raises the value, here past 100 of 127.
    EXPECT_GT (s.getValue(), 100.0);
}

TEST (XdVFader, LabelInOrangeAndValueInWhite)
{
    XdVFader fader ("V1");
    fader.setSize (30, 120);
    fader.slider.setValue (88.0, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 30, 120, true);
    juce::Graphics g (image);
    fader.paint (g);
    const juce::Rectangle<int> top (0, 0, 30, 12), bottom (0, 108, 30, 12);
    // textPixels counts only pixels with alpha above 0x80, which the label's alpha of 0xe6 passes.
    EXPECT_GT (UiTestSupport::textPixels (image, top, LookAndFeelMinilogue::accentOrange), 0);
    EXPECT_EQ (UiTestSupport::textPixels (image, top, LookAndFeelMinilogue::silkscreenWhite), 0);
    EXPECT_GT (UiTestSupport::textPixels (image, bottom, LookAndFeelMinilogue::silkscreenWhite), 0);
    // the label's orange is drawn at alpha 0xe6
    auto maxAlpha = 0;
    // No pixel in the label rows may be more opaque than the label colour, so nothing else with
    // full alpha is drawn there.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_EQ (maxAlpha, 0xe6);
}
} // namespace
