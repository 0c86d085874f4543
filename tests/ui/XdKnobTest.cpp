/*
 * Tests the rotary knob: its construction defaults, where the 44-pixel dial square sits at several
 * sizes, how onChange follows setValue, drags and the two return gestures, what the knob's own
 * paint draws, and the value dialog that a double-click below the dial opens. Painting tests call
 * the knob's paint directly, leaving out the slider's drawing, and then test pixels by colour. The
 * dialog tests need a display; they open the dialog through mouseDoubleClick on the knob, type
 * into its "value" editor, dismiss it with exitModalState and pump messages so that the completion
 * has arrived before the checks.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdKnob.h"
#include "ui/XdUI.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using UiTestSupport::argbAt;
using UiTestSupport::mouseAt;

namespace
{
// The knob's own drawing (without the slider's), into an image of its size.
juce::Image paintOwnDrawing (XdKnob& knob)
{
    // jmax keeps the image at least 1 x 1, so a 0 x 0 knob still gets an image to paint into.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, knob.getWidth()), juce::jmax (1, knob.getHeight()), true);
    juce::Graphics g (image);
    knob.paint (g);
    return image;
}

// Any share of the value arc tints a pixel orange; track, body, tick, pointer and texts are grey.
bool isOrange (juce::Colour c)
{
    // A grey has red close to green, so it fails; only a pixel whose red exceeds its green by more
    // than 0x20, and whose alpha is above 0x20, counts.
    return c.getAlpha() > 0x20 && c.getRed() > c.getGreen() + 0x20;
}

int orangePixels (const juce::Image& image)
{
    auto count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += isOrange (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// The knob built with true returns to 512 and the one built with false to 0; no dialog exists
// before a double-click.
TEST (XdKnob, StartsAsARotaryDragKnobFrom0To1023)
{
    XdKnob knob ("Cutoff", true);
    EXPECT_EQ (knob.label, "Cutoff");
    EXPECT_TRUE (knob.bipolar);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_EQ (knob.slider.getMaximum(), 1023.0);
    EXPECT_EQ (knob.slider.getInterval(), 1.0);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.slider.getDoubleClickReturnValue(), 512.0);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_EQ (knob.slider.getParentComponent(), &knob);
    EXPECT_EQ (XdKnob ("Drive", false).slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (knob.valueDialog, nullptr);
}

// The 44 x 44 dial is centred across: (60 - 44) / 2 = 8 and (30 - 44) / 2 = -7; it sits at the top
// when the knob is tall enough for it and its rows, and is centred down otherwise: 40 gives (40 -
// 44) / 2 = -2.
TEST (XdKnob, DialSquareSitsAtTheTopCentreOrCentredOnAShortKnob)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider;
    };
    for (const auto& c : { Case { 60, 72, { 8, 0, 44, 44 } },
                           Case { 60, 40, { 8, -2, 44, 44 } }, // rows of height 0
                           Case { 45, 44, { 0, 0, 44, 44 } },
                           Case { 30, 30, { -7, -7, 44, 44 } },
                           Case { 0, 0, { -22, -22, 44, 44 } } })
    {
        XdKnob knob ("Knob", false);
        knob.setSize (c.w, c.h);
        knob.resized(); // also at 0 x 0, which a fresh component already has
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.w << " x " << c.h;
        paintOwnDrawing (knob); // no size may divide by zero
    }
}

// Only the two notifying sets may report, in order; the callback reads the slider and so must
// already see each new value.
TEST (XdKnob, ReportsEveryNotifyingChangeAfterRepainting)
{
    XdKnob knob ("Knob", false);
    knob.setSize (60, 72);
    std::vector<double> seen;
    knob.onChange = [&] { seen.push_back (knob.slider.getValue()); };

    knob.slider.setValue (100.0, juce::sendNotificationSync);
    knob.slider.setValue (200.0, juce::dontSendNotification);
    knob.slider.setValue (300.0, juce::sendNotificationSync);

    EXPECT_EQ (seen, (std::vector<double> { 100.0, 300.0 }));
}

// (22, 22) is the middle of the dial in slider coordinates; each 10-pixel drag upwards must report
// once, and the total of 2 leaves no call for the press or the release.
TEST (XdKnob, VerticalDragOnTheDialReportsEachStep)
{
    XdKnob knob ("Knob", false);
    knob.setSize (60, 72);
    auto calls = 0;
    knob.onChange = [&] { ++calls; };

    knob.slider.mouseDown (mouseAt (knob.slider, 22.0f, 22.0f));
    knob.slider.mouseDrag (mouseAt (knob.slider, 22.0f, 12.0f, 0, 1, true));
    knob.slider.mouseDrag (mouseAt (knob.slider, 22.0f, 2.0f, 0, 1, true));
    knob.slider.mouseUp (mouseAt (knob.slider, 22.0f, 2.0f, 0, 1, true));

    EXPECT_GT (knob.slider.getValue(), 0.0);
    EXPECT_EQ (calls, 2);
}

// A return gesture case: the start value, the value it must land on and how many onChange calls it
// gives.
struct ReturnCase
{
    const char* what;
    bool bipolar;
    bool altClick; // else a double-click on the dial
    double start;
    double expected;
    int calls;
};

class XdKnobReturn : public ::testing::TestWithParam<ReturnCase>
{
};

// The start is set silently; the gesture must land on the return value (512 bipolar, 0 unipolar)
// and report once, or not at all when the value is already there.
TEST_P (XdKnobReturn, ReturnGestureSetsTheReturnValueAndReportsOnce)
{
    const auto& c = GetParam();
    XdKnob knob ("Knob", c.bipolar);
    knob.setSize (60, 72);
    knob.slider.setValue (c.start, juce::dontSendNotification);
    auto calls = 0;
    knob.onChange = [&] { ++calls; };

    if (c.altClick)
    {
        knob.slider.mouseDown (mouseAt (knob.slider, 22.0f, 22.0f, juce::ModifierKeys::altModifier));
        knob.slider.mouseUp (mouseAt (knob.slider, 22.0f, 22.0f, juce::ModifierKeys::altModifier));
    }
    else
    {
        knob.slider.mouseDoubleClick (mouseAt (knob.slider, 22.0f, 22.0f, 0, 2));
    }

    EXPECT_EQ (knob.slider.getValue(), c.expected);
    EXPECT_EQ (calls, c.calls);
    EXPECT_EQ (knob.valueDialog, nullptr); // the dial's double-click never opens the dialog
}

INSTANTIATE_TEST_SUITE_P (
    Cases, XdKnobReturn,
    ::testing::Values (ReturnCase { "alt_click_bipolar", true, true, 900.0, 512.0, 1 },
                       ReturnCase { "alt_click_unipolar", false, true, 900.0, 0.0, 1 },
                       ReturnCase { "double_click_bipolar", true, false, 3.0, 512.0, 1 },
                       ReturnCase { "double_click_unipolar", false, false, 3.0, 0.0, 1 },
                       ReturnCase { "already_there_changes_nothing", true, true, 512.0, 512.0, 0 }),
    [] (const auto& info) { return std::string (info.param.what); });

// Without valueToText the readout truncates toward zero: -3.75 gives "-3", where rounding or
// flooring would give "-4".
TEST (XdKnob, ReadoutUsesValueToTextOrTheTruncatedValue)
{
    XdKnob knob ("Knob", false);
    knob.slider.setRange (-10.0, 10.0, 0.25);
    knob.slider.setValue (-3.75, juce::dontSendNotification);
    EXPECT_EQ (knob.valueText(), "-3");
    knob.valueToText = [] (double v) { return juce::String (v, 2) + " dB"; };
    EXPECT_EQ (knob.valueText(), "-3.75 dB");
}

// arc tells whether any orange pixel must appear in the knob's own drawing.
struct ArcCase
{
    const char* what;
    bool bipolar;
    double minimum, maximum, value;
    bool arc;
};

class XdKnobArc : public ::testing::TestWithParam<ArcCase>
{
};

TEST_P (XdKnobArc, ValueArcRunsFromTheStartOrTheTopCentre)
{
    const auto& c = GetParam();
    XdKnob knob ("Knob", c.bipolar);
    knob.setSize (60, 72);
    knob.slider.setRange (c.minimum, c.maximum, 1.0);
    knob.slider.setValue (c.value, juce::dontSendNotification);
    EXPECT_EQ (orangePixels (paintOwnDrawing (knob)) > 0, c.arc);
}

// A unipolar arc starts at the minimum, so it appears only above it; a bipolar one starts at the
// range's centre: -127 to 127 at 0 draws none, while 0 to 1023 has its centre at 511.5, so 512
// gives a short arc and 0 gives a long one.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdKnobArc,
    ::testing::Values (ArcCase { "unipolar_at_minimum", false, 0, 1023, 0, false },
                       ArcCase { "unipolar_one_step_up", false, 0, 1023, 1, true },
                       ArcCase { "bipolar_signed_at_zero", true, -127, 127, 0, false },
                       ArcCase { "bipolar_1023_at_512_short_arc", true, 0, 1023, 512, true },
                       ArcCase { "bipolar_at_minimum", true, 0, 1023, 0, true }),
    [] (const auto& info) { return std::string (info.param.what); });

// At 60 x 72 the dial centre is (30, 22): (30, 4) lies on the track 18 pixels above it, (24, 22)
// inside the body, and (35) on row 22 + 13, the body's outline.
TEST (XdKnob, PaintsTrackBodyPointerAndCentreTickInTheirColours)
{
    XdKnob knob ("Knob", false);
    knob.setSize (60, 72); // dial centre (30, 22)
    knob.slider.setValue (1023.0, juce::dontSendNotification);
    auto image = paintOwnDrawing (knob);

    EXPECT_EQ (argbAt (image, 30, 4), LookAndFeelMinilogue::accentOrange.getARGB()); // arc top, full value
    EXPECT_EQ (argbAt (image, 24, 22), LookAndFeelMinilogue::knobBody.getARGB());
    EXPECT_EQ (argbAt (image, 34, 26), 0xffe8e8eau); // pointer towards +135 degrees
    EXPECT_EQ (image.getPixelAt (30, 22 + 13).getRed(), 0); // body outline, half on this row
    EXPECT_GT (image.getPixelAt (30, 22 + 13).getAlpha(), 0x60);

    // At the minimum the unipolar knob draws no arc, so the top of the track shows the track
    // colour alone and the pointer has left (34, 26), leaving the body colour there.
    knob.slider.setValue (0.0, juce::dontSendNotification);
    image = paintOwnDrawing (knob);
    EXPECT_EQ (argbAt (image, 30, 4), 0xa6000000u); // bare track
    EXPECT_EQ (argbAt (image, 34, 26), LookAndFeelMinilogue::knobBody.getARGB());

    XdKnob centred ("Pan", true);
    centred.setSize (60, 72);
    centred.slider.setRange (-127.0, 127.0, 1.0);
    centred.slider.setValue (0.0, juce::dontSendNotification);
    image = paintOwnDrawing (centred);
    // The centre tick (0xff6a6e76, 1.4 wide on x = 30) greys the track above the arc.
    const auto tick = image.getPixelAt (30, 3);
    // Antialiased over the dark track, the tick's red lands above 0x40 but no higher than the tick
    // colour's own.
    EXPECT_GT (tick.getRed(), 0x40);
    EXPECT_LE (tick.getRed(), 0x6a);
    EXPECT_GT (tick.getBlue(), tick.getRed()); // its blue tint
    XdKnob unipolar ("Level", false);
    unipolar.setSize (60, 72);
    // A unipolar knob draws no centre tick, so the same pixel keeps no red.
    EXPECT_EQ (paintOwnDrawing (unipolar).getPixelAt (30, 3).getRed(), 0);
}

// Below the 44-high dial, rows 44 to 58 hold the caption in dim text only and rows 58 to 72 the
// readout in white only.
TEST (XdKnob, CaptionIsDimUpperCaseAndReadoutWhiteBelowTheDial)
{
    XdKnob knob ("cutoff", false);
    knob.setSize (60, 72);
    knob.slider.setValue (777.0, juce::dontSendNotification);
    const auto image = paintOwnDrawing (knob);
    EXPECT_GT (UiTestSupport::textPixels (image, { 0, 44, 60, 14 }, XdUI::dimText), 0);
    EXPECT_EQ (UiTestSupport::textPixels (image, { 0, 44, 60, 14 }, LookAndFeelMinilogue::silkscreenWhite), 0);
    EXPECT_GT (UiTestSupport::textPixels (image, { 0, 58, 60, 14 }, LookAndFeelMinilogue::silkscreenWhite), 0);
    EXPECT_EQ (UiTestSupport::textPixels (image, { 0, 58, 60, 14 }, XdUI::dimText), 0);
}

// No textToValue is set, so a double-click on the caption row at (30, 50) must open no dialog.
TEST (XdKnob, DoubleClickWithoutAParserOpensNothing)
{
    XdKnob knob ("Rate", false);
    knob.setSize (60, 72);
    knob.mouseDoubleClick (mouseAt (knob, 30.0f, 50.0f, 0, 2));
    EXPECT_EQ (knob.valueDialog, nullptr);
}

// Skips without a display; the parser lets the dialog open, and calls counts onChange reports
// across each test.
class XdKnobDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! UiTestSupport::hasDisplay())
            GTEST_SKIP() << "the value dialog needs a display";
        knob = std::make_unique<XdKnob> ("Rate", false);
        knob->setSize (60, 72);
        knob->slider.setValue (300.0, juce::dontSendNotification);
        knob->textToValue = [] (const juce::String& text) { return text.getDoubleValue(); };
        knob->onChange = [this] { ++calls; };
    }

    // (30, 50) is in the knob's coordinates, below the dial, so the double-click reaches the knob
    // rather than its slider.
    void open() { knob->mouseDoubleClick (mouseAt (*knob, 30.0f, 50.0f, 0, 2)); }

    // Types text into the open dialog and dismisses it with the result, then lets the completion arrive.
    void finish (const juce::String& text, int result)
    {
        // A failing ASSERT here leaves finish only; the calling test goes on to its own checks.
        ASSERT_NE (knob->valueDialog, nullptr);
        knob->valueDialog->getTextEditor ("value")->setText (text);
        knob->valueDialog->exitModalState (result);
        // The checks after finish rely on this pump to deliver the dialog's completion.
        UiTestSupport::pumpMessages();
    }

    std::unique_ptr<XdKnob> knob;
    int calls = 0;
};

// The title is the label upper-cased plus " VALUE", and the field holds the value as juce::String
// formats it.
TEST_F (XdKnobDialog, OpensWithTheTitleTheValueAndTwoButtons)
{
    open();
    auto* dialog = knob->valueDialog.get();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "RATE VALUE");
    ASSERT_NE (dialog->getTextEditor ("value"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("value"), juce::String (300.0));
    EXPECT_EQ (dialog->getNumButtons(), 2);
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // With valueToEditText, 300 becomes 300 / 10 = 30 and so "30 Hz"; the second open replaces the
    // first dialog, and neither open reports a change.
    knob->valueToEditText = [] (double v) { return juce::String (v / 10.0) + " Hz"; };
    open();
    EXPECT_EQ (knob->valueDialog->getTextEditorContents ("value"), juce::String (30.0) + " Hz");
    EXPECT_EQ (calls, 0);
}

// Typing goes straight into the value field: it has the keyboard focus with its text selected.
TEST_F (XdKnobDialog, OpensWithTheValueFieldFocusedAndSelected)
{
    open();
    ASSERT_NE (knob->valueDialog, nullptr);
    auto* field = knob->valueDialog->getTextEditor ("value");
    ASSERT_NE (field, nullptr);
    // The window manager activates the new window when it gets to it, which after another test's window may be
    // never: the test activates it itself, as the window manager would, asking again on every pass of the loop
    // until the window is mapped and the X server reports it focused, however long that takes.
    auto* peer = knob->valueDialog->getPeer();
    ASSERT_NE (peer, nullptr);
    constexpr int passLimit = 100000; // reached only when the window is never mapped
    for (int pass = 0; pass < passLimit && ! peer->isFocused(); ++pass)
    {
        peer->grabFocus();
        UiTestSupport::deliverPostedMessages (1);
    }
    ASSERT_TRUE (peer->isFocused());
    // The server's focus event may already sit in the client's queue, read there by a round trip, where only more
    // traffic from the server would get it dispatched: past what was posted, the window is told, as that event does.
    UiTestSupport::deliverPostedMessages();
    if (juce::Component::getCurrentlyFocusedComponent() != field)
        peer->handleFocusGain();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
    // The whole text is selected, so typing replaces "300" rather than adding to it.
    EXPECT_EQ (field->getHighlightedText(), juce::String (300.0));
    field->insertTextAtCaret ("512");
    EXPECT_EQ (field->getText(), "512");
}

// 2000 clamps to 1023 and -5 to 0; 12.6 snaps to the step of 1, giving 13; result 0 cancels, and
// typing the current 300 reports nothing. The dialog is cleared after each completion.
TEST_F (XdKnobDialog, SetClampsToTheRangeAndReportsOnce)
{
    struct Case
    {
        const char* text;
        int result;
        double expected;
        int calls;
    };
    for (const auto& c : { Case { "2000", 1, 1023.0, 1 },
                           Case { "-5", 1, 0.0, 1 },
                           Case { "12.6", 1, 13.0, 1 },
                           Case { "600", 0, 300.0, 0 },   // Cancel
                           Case { "300", 1, 300.0, 0 } }) // unchanged
    {
        // Each round starts from 300 with the count reset, so the rounds stay apart.
        knob->slider.setValue (300.0, juce::dontSendNotification);
        calls = 0;
        open();
        finish (c.text, c.result);
        EXPECT_EQ (knob->slider.getValue(), c.expected) << c.text;
        EXPECT_EQ (calls, c.calls) << c.text;
        EXPECT_EQ (knob->valueDialog, nullptr) << c.text;
    }
}

// A parser giving NaN or either infinity must leave the value and the count alone, yet still clear
// the dialog.
TEST_F (XdKnobDialog, NonFiniteTypedValueIsIgnored)
{
    for (const auto parsed : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity() })
    {
        knob->textToValue = [parsed] (const juce::String&) { return parsed; };
        open();
        finish ("x", 1);
        EXPECT_EQ (knob->slider.getValue(), 300.0);
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (knob->valueDialog, nullptr);
    }
}

TEST_F (XdKnobDialog, ReplacedDialogsLateCompletionLeavesTheNewerOneOpen)
{
    open();
    // The second open keeps only the newer dialog, whose own state must outlast the older one's
    // late completion.
    open(); // destroys the first; its dismissal arrives later
    auto* newer = knob->valueDialog.get();
    UiTestSupport::pumpMessages();
    EXPECT_EQ (knob->valueDialog.get(), newer);
    EXPECT_TRUE (newer->isCurrentlyModal());

    // The newer dialog still completes normally afterwards: the value goes to 700 with one report.
    finish ("700", 1);
    EXPECT_EQ (knob->slider.getValue(), 700.0);
    EXPECT_EQ (calls, 1);
}

// The parser is cleared after typing but before dismissal; the completion then changes nothing and
// still clears the dialog.
TEST_F (XdKnobDialog, ParserRemovedWhileOpenMakesSetChangeNothing)
{
    open();
    knob->valueDialog->getTextEditor ("value")->setText ("900");
    knob->textToValue = nullptr;
    knob->valueDialog->exitModalState (1);
    UiTestSupport::pumpMessages();
    EXPECT_EQ (knob->slider.getValue(), 300.0);
    EXPECT_EQ (knob->valueDialog, nullptr);
}

TEST_F (XdKnobDialog, KnobDestroyedWithItsDialogOpenIgnoresTheCompletion)
{
    open();
    // The knob goes away while its dialog is open; the pump then delivers the pending completion,
    // and the test passes as long as that returns.
    knob.reset();
    UiTestSupport::pumpMessages();
    SUCCEED();
}
} // namespace
