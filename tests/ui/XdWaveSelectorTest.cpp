/*
 * Tests XdWaveSelector, a stack of three rows whose wave field is 2 on the top row, 1 in the
 * middle and 0 at the bottom, starting at 2. A mouseDown picks the row under its y coordinate,
 * clamping to the top or bottom row, then sets wave and reports it through onChange even when it
 * is unchanged. rowBounds splits the height into three with any remainder going to the lower rows.
 * Painting lights the row of the current wave in accentOrange, leaves the others segBg, outlines
 * every row in black and draws a glyph in each.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"
#include "ui/XdWaveSelector.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using UiTestSupport::argbAt;
using UiTestSupport::mouseAt;
using UiTestSupport::paintToImage;

namespace
{
struct RowCase
{
    const char* what;
    int height;
    int y;
    int wave;
};

class XdWaveSelectorRows : public ::testing::TestWithParam<RowCase>
{
};

TEST_P (XdWaveSelectorRows, EveryClickPicksTheRowsWaveAndReportsIt)
{
    const auto& c = GetParam();
    XdWaveSelector w;
    w.setSize (60, c.height);
    w.wave = c.wave; // the same wave again is still reported
    std::vector<int> reported;
    w.onChange = [&] (int wave) { reported.push_back (wave); };

    w.mouseDown (mouseAt (w, 30.0f, (float) c.y));

    EXPECT_EQ (w.wave, c.wave);
    EXPECT_EQ (reported, std::vector<int> { c.wave });
}

// At height 90 the rows are 30 tall: y 0 to 29 is wave 2, 30 to 59 wave 1 and 60 to 89 wave 0, and
// y beyond either end picks the nearest end row. At height 0, y 0 picks the top row and y 1 the
// bottom.
INSTANTIATE_TEST_SUITE_P (
    Cases, XdWaveSelectorRows,
    ::testing::Values (RowCase { "top_is_saw", 90, 0, 2 }, RowCase { "y29_is_saw", 90, 29, 2 },
                       RowCase { "y30_is_triangle", 90, 30, 1 }, RowCase { "y59_is_triangle", 90, 59, 1 },
                       RowCase { "y60_is_square", 90, 60, 0 }, RowCase { "bottom_is_square", 90, 89, 0 },
                       RowCase { "below_is_square", 90, 500, 0 }, RowCase { "above_is_saw", 90, -4, 2 },
                       RowCase { "zero_height_counts_as_1", 0, 0, 2 },
                       RowCase { "zero_height_click_below", 0, 1, 0 }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (XdWaveSelector, ClickMovesTheWaveFromTheStart)
{
    XdWaveSelector w;
    EXPECT_EQ (w.wave, 2);
    w.setSize (60, 90);
    w.mouseDown (mouseAt (w, 30.0f, 80.0f));
    EXPECT_EQ (w.wave, 0);
    w.mouseDown (mouseAt (w, 30.0f, 40.0f)); // without a callback
    EXPECT_EQ (w.wave, 1);
}

TEST (XdWaveSelector, RowHeightsLeaveTheRemainderToTheBottomRow)
{
    struct Case
    {
        int h, r1, r2, r3;
    };
    // Worked: 101 is 3 times 33 plus 2, and the two extra pixels go to the middle and bottom rows;
    // height 2 gives 0, 1, 1. Every size is also painted, so zero-height rows must paint without
    // fault.
    for (const auto& c : { Case { 90, 30, 30, 30 }, Case { 100, 33, 33, 34 }, Case { 101, 33, 34, 34 },
                           Case { 2, 0, 1, 1 }, Case { 0, 0, 0, 0 } })
    {
        XdWaveSelector w;
        w.setSize (60, c.h);
        const auto rows = w.rowBounds();
        EXPECT_EQ (rows[0], juce::Rectangle<int> (0, 0, 60, c.r1)) << c.h;
        EXPECT_EQ (rows[1], juce::Rectangle<int> (0, c.r1, 60, c.r2)) << c.h;
        EXPECT_EQ (rows[2], juce::Rectangle<int> (0, c.r1 + c.r2, 60, c.r3)) << c.h;
        paintToImage (w);
    }
}

TEST (XdWaveSelector, LightsTheRowOfTheWave)
{
    struct Case
    {
        int wave;
        std::vector<bool> lit;
    };
    for (const auto& c : { Case { 2, { true, false, false } }, Case { 1, { false, true, false } },
                           Case { 0, { false, false, true } } })
    {
        XdWaveSelector w;
        w.setSize (60, 90);
        w.wave = c.wave;
        const auto image = paintToImage (w);
        for (int row = 0; row < 3; ++row)
        {
            // Samples 3 pixels into the top left of each 30-pixel row to read its fill colour.
            const auto fill = argbAt (image, 3, row * 30 + 3);
            EXPECT_EQ (fill, c.lit[(size_t) row] ? LookAndFeelMinilogue::accentOrange.getARGB() : XdUI::segBg.getARGB())
                << "wave " << c.wave << " row " << row;
            EXPECT_EQ (argbAt (image, 0, row * 30 + 15), 0xff000000u); // outline
        }
    }
}

TEST (XdWaveSelector, NarrowSelectorDrawsGlyphsAsVerticalStrokesAtX10)
{
    XdWaveSelector w;
    w.setSize (15, 90);
    w.wave = 2;
    const auto image = paintToImage (w);
    // The 1.7-pixel strokes centred on x = 10 cover most of pixels 9 and 10, nothing from 12 on.
    for (const auto x : { 9, 10 })
    {
        EXPECT_LT (image.getPixelAt (x, 15).getRed(), 0x40) << x;  // lit row: black glyph on orange
        EXPECT_GT (image.getPixelAt (x, 45).getRed(), 0x60) << x;  // unlit rows: dim glyphs on segBg
        EXPECT_GT (image.getPixelAt (x, 75).getRed(), 0x60) << x;
    }
    // Pixels at x 12 in the lit row and x 4 in an unlit row keep their plain fill, so the strokes
    // stay near x 10.
    EXPECT_EQ (argbAt (image, 12, 15), LookAndFeelMinilogue::accentOrange.getARGB());
    EXPECT_EQ (argbAt (image, 12, 45), XdUI::segBg.getARGB());
    EXPECT_EQ (argbAt (image, 4, 75), XdUI::segBg.getARGB());
}
} // namespace
