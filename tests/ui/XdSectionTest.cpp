/*
 * Checks that XdSection paints a sectionBg body inside an opaque black edge with a mostly
 * transparent top-left corner, and draws its title in accentOrange in a band near the top left. A
 * second test only paints sizes too small for frame or title, to show that painting them does not
 * fault.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdSection.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using UiTestSupport::argbAt;
using UiTestSupport::paintToImage;

namespace
{
TEST (XdSection, PaintsARoundedFrameWithAnOrangeTitle)
{
    XdSection section ("VCO 1");
    section.setSize (200, 100);
    EXPECT_EQ (section.title, "VCO 1");
    const auto image = paintToImage (section);

    EXPECT_EQ (argbAt (image, 100, 60), LookAndFeelMinilogue::sectionBg.getARGB());
    // The midpoint of each of the four edges must be opaque black, so the frame reaches the
    // component bounds on every side.
    EXPECT_EQ (argbAt (image, 100, 0), 0xff000000u);
    EXPECT_EQ (argbAt (image, 100, 99), 0xff000000u);
    EXPECT_EQ (argbAt (image, 0, 50), 0xff000000u);
    EXPECT_EQ (argbAt (image, 199, 50), 0xff000000u);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80); // rounded corner

    // Title: left-aligned from x = 8, centred in the strip 6..27.
    auto orange = 0, minX = 1000, minY = 1000, maxY = -1;
    // Only pixels of exact accentOrange count, so anti-aliased glyph edges never widen the
    // measured bounding box of the title.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (argbAt (image, x, y) == LookAndFeelMinilogue::accentOrange.getARGB())
            {
                ++orange;
                minX = juce::jmin (minX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }
    EXPECT_GT (orange, 0);
    EXPECT_GE (minX, 8);
    EXPECT_LE (minX, 10);
    EXPECT_GE (minY, 6);
    EXPECT_LE (maxY, 27);
}

TEST (XdSection, TinyAndEmptySectionsPaintWithoutFault)
{
    // Zero size, a square smaller than the title strip, and a strip only 8 pixels tall.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (5, 5), juce::Point<int> (20, 8) })
    {
        XdSection section ("FILTER");
        section.setSize (size.x, size.y);
        paintToImage (section);
    }
}
} // namespace
