/*
 * Tests XdSegmented, a row or column of labelled segments, through its public state and painted
 * output. Covered are how segmentBounds splits the length, which segment a mouseDown picks and
 * reports through onChange, how setSelected clamps, how setBlinkIndex drives a 500 ms timer that
 * toggles blinkPhase, and how labels are coloured and fitted. Painted state is read back with
 * paintToImage: litSegments samples one corner of each segment and tells accentOrange from
 * XdUI::segBg. Layout, hit and label-font cases are parameterised tables whose what field names
 * each case.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdSegmented.h"
#include "ui/XdUI.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using UiTestSupport::argbAt;
using UiTestSupport::mouseAt;
using UiTestSupport::paintToImage;

namespace
{
// Builds n labels S0, S1 and so on; n of 0 gives an empty array, which the no-item cases use.
juce::StringArray itemsOf (int n)
{
    juce::StringArray items;
    for (int i = 0; i < n; ++i)
        items.add ("S" + juce::String (i));
    return items;
}

struct LayoutCase
{
    const char* what;
    int items;
    bool vertical;
    int size; // along the segments
    // The expected length of each segment along the axis, in order; the expected starts are their
    // running sum from 0.
    std::vector<int> extents;
};

class XdSegmentedLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (XdSegmentedLayout, LeftoverPixelsGoToTheLaterSegments)
{
    const auto& c = GetParam();
    XdSegmented s (itemsOf (c.items), c.vertical);
    // The cross size is fixed at 40, so every segment must span the full 40 across the axis.
    s.setSize (c.vertical ? 40 : c.size, c.vertical ? c.size : 40);

    const auto bounds = s.segmentBounds();
    ASSERT_EQ (bounds.size(), (int) c.extents.size());
    // start sums the expected extents, so the segments must tile the length from 0 with no gap or
    // overlap.
    int start = 0;
    for (int i = 0; i < bounds.size(); ++i)
    {
        const auto r = bounds[i];
        EXPECT_EQ (c.vertical ? r.getHeight() : r.getWidth(), c.extents[(size_t) i]) << "segment " << i;
        EXPECT_EQ (c.vertical ? r.getY() : r.getX(), start) << "segment " << i;
        EXPECT_EQ (c.vertical ? r.getWidth() : r.getHeight(), 40) << "segment " << i;
        start += c.extents[(size_t) i];
    }
}

// Worked: 461 over 4 is 115 with 1 left over, and that pixel goes to the last segment; 463 leaves
// 3, one each for the last three. 2 over 3 gives 0, 1, 1, and 0 items give no bounds at all.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdSegmentedLayout,
    ::testing::Values (LayoutCase { "four_on_460", 4, false, 460, { 115, 115, 115, 115 } },
                       LayoutCase { "four_on_461", 4, false, 461, { 115, 115, 115, 116 } },
                       LayoutCase { "four_on_463", 4, false, 463, { 115, 116, 116, 116 } },
                       LayoutCase { "three_vertical_on_100", 3, true, 100, { 33, 33, 34 } },
                       LayoutCase { "one_takes_everything", 1, false, 77, { 77 } },
                       LayoutCase { "three_on_2", 3, false, 2, { 0, 1, 1 } },
                       LayoutCase { "two_on_0", 2, false, 0, { 0, 0 } },
                       LayoutCase { "none", 0, false, 100, {} }),
    [] (const auto& info) { return std::string (info.param.what); });

struct HitCase
{
    const char* what;
    int items;
    bool vertical;
    int size;
    int at;
    int expected;
};

class XdSegmentedHit : public ::testing::TestWithParam<HitCase>
{
};

TEST_P (XdSegmentedHit, ClickSelectsAndReportsTheSegmentUnderTheMouse)
{
    const auto& c = GetParam();
    XdSegmented s (itemsOf (c.items), c.vertical);
    s.setSize (c.vertical ? 30 : c.size, c.vertical ? c.size : 30);
    // Starting from the last segment makes a hit on segment 0 a real change and a hit on the last
    // segment a repeat, which must still be reported.
    s.setSelected (c.items - 1);
    std::vector<int> reported;
    s.onChange = [&] (int index) { reported.push_back (index); };

    // Only the coordinate along the axis varies; the other is fixed at 5, inside the 30-pixel
    // cross size.
    s.mouseDown (c.vertical ? mouseAt (s, 5.0f, (float) c.at) : mouseAt (s, (float) c.at, 5.0f));

    EXPECT_EQ (s.selected, c.expected);
    EXPECT_EQ (reported, std::vector<int> { c.expected });
}

// At 460 over 4 each segment is 115 wide, so x 114 is still segment 0 and x 115 starts segment 1.
// Points before 0 or past the end pick the first or last segment. At zero width, x 0 must pick
// segment 0 and x 1 the last one.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdSegmentedHit,
    ::testing::Values (HitCase { "x230_of_460_is_2", 4, false, 460, 230, 2 },
                       HitCase { "x0_is_0", 4, false, 460, 0, 0 },
                       HitCase { "x114_is_0", 4, false, 460, 114, 0 },
                       HitCase { "x115_is_1", 4, false, 460, 115, 1 },
                       HitCase { "x459_is_3", 4, false, 460, 459, 3 },
                       HitCase { "beyond_the_right_end_is_last", 4, false, 460, 900, 3 },
                       HitCase { "left_of_the_control_is_0", 4, false, 460, -20, 0 },
                       HitCase { "vertical_y50_of_100_is_1", 3, true, 100, 50, 1 },
                       HitCase { "vertical_y99_is_2", 3, true, 100, 99, 2 },
                       HitCase { "zero_width_counts_as_1", 4, false, 0, 0, 0 },
                       HitCase { "zero_width_click_right_is_last", 4, false, 0, 1, 3 }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (XdSegmented, StartsWithSegmentZeroLitNoBlinkAndNoTimer)
{
    XdSegmented s (itemsOf (3), false);
    EXPECT_EQ (s.selected, 0);
    EXPECT_EQ (s.blinkIndex, -1);
    EXPECT_FALSE (s.blinkPhase);
    EXPECT_FALSE (s.isTimerRunning());
    EXPECT_FALSE (s.vertical);
    EXPECT_EQ (s.items, itemsOf (3));
}

TEST (XdSegmented, ClickOnTheLitSegmentReportsItAgainAndLeavesTheBlink)
{
    XdSegmented s (itemsOf (4), false);
    s.setSize (400, 20);
    // The blink sits on segment 2 while both clicks land on segment 1 (x 150 in 100-pixel
    // segments); the repeated click is reported again and the blink does not move.
    s.setBlinkIndex (2);
    std::vector<int> reported;
    s.onChange = [&] (int index) { reported.push_back (index); };

    s.mouseDown (mouseAt (s, 150.0f, 5.0f));
    s.mouseDown (mouseAt (s, 150.0f, 5.0f));

    EXPECT_EQ (reported, (std::vector<int> { 1, 1 }));
    EXPECT_EQ (s.blinkIndex, 2);
}

TEST (XdSegmented, ClickWithoutItemsDoesNothing)
{
    // {} gives an empty StringArray; a click must leave selected at its initial 0 and never call
    // onChange.
    XdSegmented s ({}, false);
    s.setSize (100, 20);
    auto calls = 0;
    s.onChange = [&] (int) { ++calls; };
    s.mouseDown (mouseAt (s, 50.0f, 5.0f));
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (s.selected, 0);
}

TEST (XdSegmented, SetSelectedClampsToTheLastItemWithoutReporting)
{
    struct Case
    {
        int items, index, expected;
    };
    // An index above the last clamps to the last item; no items, or a negative index, gives -1. No
    // case may call onChange.
    for (const auto c : { Case { 4, 10, 3 }, Case { 4, 2, 2 }, Case { 4, 0, 0 }, Case { 0, 5, -1 }, Case { 4, -1, -1 } })
    {
        XdSegmented s (itemsOf (c.items), false);
        auto calls = 0;
        s.onChange = [&] (int) { ++calls; };
        s.setSelected (c.index);
        EXPECT_EQ (s.selected, c.expected) << c.items << " items, index " << c.index;
        EXPECT_EQ (calls, 0);
    }
}

// The lit state of each segment, read from the painted fill colour.
std::vector<bool> litSegments (XdSegmented& s)
{
    const auto image = paintToImage (s);
    std::vector<bool> lit;
    for (const auto& r : s.segmentBounds())
    {
        // a corner just inside the outline: no text reaches it
        const auto argb = argbAt (image, r.getX() + 2, r.getY() + 2);
        // Any colour other than the two fills fails here, so a sampled pixel touched by text or
        // outline is caught rather than read as unlit.
        EXPECT_TRUE (argb == LookAndFeelMinilogue::accentOrange.getARGB() || argb == XdUI::segBg.getARGB())
            << std::hex << argb;
        lit.push_back (argb == LookAndFeelMinilogue::accentOrange.getARGB());
    }
    return lit;
}

TEST (XdSegmented, BlinkingSelectedSegmentAlternatesEvery500ms)
{
    XdSegmented s (itemsOf (4), false);
    s.setSize (400, 24);
    s.setSelected (3);
    // Selection and blink on the same segment: setBlinkIndex starts the timer, and the blinking
    // segment starts in its lit phase.
    s.setBlinkIndex (3);

    EXPECT_TRUE (s.isTimerRunning());
    EXPECT_EQ (s.getTimerInterval(), 500);
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, false, false, true })); // starts lit
    // timerCallback is called directly, without waiting, and each call flips the phase once.
    s.timerCallback();
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, false, false, false }));
    s.timerCallback();
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, false, false, true }));
}

TEST (XdSegmented, BlinkElsewhereLeavesTheSelectionLit)
{
    XdSegmented s (itemsOf (4), false);
    s.setSize (400, 24);
    s.setSelected (1);
    // The selection at 1 stays lit throughout; only segment 3 toggles, and it is lit in the on
    // phase even though it is not selected.
    s.setBlinkIndex (3);
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, true, false, true }));
    s.timerCallback();
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, true, false, false }));
}

TEST (XdSegmented, StoppingTheBlinkShowsThePlainSelectionAgain)
{
    XdSegmented s (itemsOf (4), false);
    s.setSize (400, 24);
    s.setSelected (3);
    s.setBlinkIndex (3);
    s.timerCallback(); // segment 3 dark

    // -1 stops the timer and drops the dark phase, so segment 3 shows lit again as the plain
    // selection.
    s.setBlinkIndex (-1);

    EXPECT_FALSE (s.isTimerRunning());
    EXPECT_EQ (s.blinkIndex, -1);
    EXPECT_EQ (litSegments (s), (std::vector<bool> { false, false, false, true }));
}

TEST (XdSegmented, SameBlinkIndexAgainKeepsThePhase)
{
    XdSegmented s (itemsOf (4), false);
    s.setBlinkIndex (2);
    s.timerCallback();
    ASSERT_FALSE (s.blinkPhase);
    // The same index again keeps the current phase; a different index restarts in the lit phase
    // with the timer still running.
    s.setBlinkIndex (2);
    EXPECT_FALSE (s.blinkPhase);
    s.setBlinkIndex (1);
    EXPECT_TRUE (s.blinkPhase);
    EXPECT_TRUE (s.isTimerRunning());
}

TEST (XdSegmented, PaintsLitAndUnlitColoursWithBlackOutlines)
{
    XdSegmented s (juce::StringArray { "Panel", "Steps + Motion", "Librarian", "Setup" }, false);
    s.setSize (460, 24);
    // At 460 wide each of the four segments is 115 pixels, so x 117 lies inside segment 1 and x
    // 115 is its left outline.
    s.setSelected (1);
    const auto image = paintToImage (s);

    EXPECT_EQ (argbAt (image, 2, 2), XdUI::segBg.getARGB());
    EXPECT_EQ (argbAt (image, 117, 2), LookAndFeelMinilogue::accentOrange.getARGB());
    EXPECT_EQ (argbAt (image, 0, 10), 0xff000000u);   // outline of segment 0
    EXPECT_EQ (argbAt (image, 115, 10), 0xff000000u); // outline of segment 1

    // Unlit text is dim, lit text black: both appear inside their segments' middles.
    auto sawDim = false, sawBlackOnOrange = false;
    // Scans the middle of segment 0 (x 10 to 104) for a pixel far greener than segBg, and the
    // middle of segment 1 (x 125 to 219) for one with red below 0x40.
    for (int x = 10; x < 105; ++x)
        for (int y = 6; y < 18; ++y)
            sawDim = sawDim || image.getPixelAt (x, y).getGreen() > XdUI::segBg.getGreen() + 40;
    for (int x = 125; x < 220; ++x)
        for (int y = 6; y < 18; ++y)
            sawBlackOnOrange = sawBlackOnOrange || image.getPixelAt (x, y).getRed() < 0x40;
    EXPECT_TRUE (sawDim);
    EXPECT_TRUE (sawBlackOnOrange);
}

// A label keeps the label font where its segment has room; a wide word is narrowed as fitted text narrows, and only
// what that leaves too wide or too tall makes the font smaller. Expected scale and height follow from the word's
// width at the label font (natural) and the segment's room, its width less 2 pixels at each side.
struct LabelFontCase
{
    const char* what;
    std::vector<const char*> items; // plain texts: a table outlives the leak check that juce types would trip
    int width, height;
    // Expected horizontal scale and font height, each computed from the natural width, so the
    // cases need no font metrics of their own.
    float (*scale) (float natural);
    float (*fontHeight) (float natural);
};

class XdSegmentedLabelFont : public ::testing::TestWithParam<LabelFontCase>
{
};

TEST_P (XdSegmentedLabelFont, ShrinksOnlyWhereTheSegmentLeavesNoRoom)
{
    const auto& c = GetParam();
    XdSegmented s (juce::StringArray (c.items.data(), (int) c.items.size()), false);
    s.setSize (c.width, c.height);
    const auto segment = s.segmentBounds()[0];
    const juce::String text (c.items[0]);
    const auto natural = XdUI::labelFont().getStringWidthFloat (text);

    // labelFontFor takes only the text and the segment, so each case depends only on segment 0 and
    // the first label.
    const auto font = XdSegmented::labelFontFor (text, segment);
    EXPECT_NEAR (font.getHorizontalScale(), c.scale (natural), 0.001f);
    EXPECT_NEAR (font.getHeight(), c.fontHeight (natural), 0.001f);
    const auto label = juce::Rectangle<float> (font.getStringWidthFloat (text), font.getHeight())
                           .withCentre (segment.toFloat().getCentre());
    // The label, centred in its segment, must fit within the width less 2 pixels at each side,
    // with 0.01 of slack for rounding.
    EXPECT_TRUE (segment.toFloat().reduced (2.0f, 0.0f).expanded (0.01f).contains (label)) << label.toString();
}

// The label font height and the narrowest horizontal scale that the expectations below assume.
constexpr float labelHeight = 11.5f;
constexpr float narrowest = 0.7f;

// Worked: 171 over 3 gives segments 57 wide, leaving 53 of room, so the scale is 53 over the
// natural width. At 150 the segments are 50 wide with 46 of room; once the scale stops at 0.7, the
// height shrinks by 46 over 0.7 times the natural width. At height 11 the font drops to 11.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdSegmentedLabelFont,
    ::testing::Values (
        LabelFontCase { "roomy_segment_keeps_the_label_font", { "OFF", "ON" }, 96, 24,
                        [] (float) { return 1.0f; }, [] (float) { return labelHeight; } },
        LabelFontCase { "short_segment_lowers_the_font_to_its_height", { "OFF", "ON" }, 96, 11,
                        [] (float) { return 1.0f; }, [] (float) { return 11.0f; } },
        LabelFontCase { "narrow_segment_narrows_the_word", { "MODULATION", "CV/GATE(+)", "CV/GATE(-)" }, 171, 24,
                        [] (float natural) { return 53.0f / natural; }, [] (float) { return labelHeight; } },
        LabelFontCase { "narrowed_as_far_as_it_goes_then_smaller", { "MODULATION", "CV/GATE(+)", "CV/GATE(-)" }, 150,
                        24, [] (float) { return narrowest; },
                        [] (float natural) { return labelHeight * 46.0f / (narrowest * natural); } }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (XdSegmented, PaintsNothingWithoutItems)
{
    XdSegmented s ({}, false);
    s.setSize (50, 20);
    const auto image = paintToImage (s);
    // An ARGB of 0 means fully transparent: without items not even a background is painted.
    EXPECT_EQ (argbAt (image, 25, 10), 0u);
}
} // namespace
