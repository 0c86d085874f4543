/*
 * Checks the panel look-and-feel by value and by pixels: its palette constants, the JUCE colour
 * ids it installs, and what its drawing methods leave in an image. The drawing tests paint into
 * transparent ARGB images of a known size, either through a Graphics on the image or through
 * UiTestSupport::paintToImage, and then read single pixels with argbAt or count text pixels. Every
 * probe coordinate therefore depends on the sizes set just before it. The last test checks the
 * XdUI font helpers' face, height and style.
 */
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using UiTestSupport::argbAt;

namespace
{
TEST (LookAndFeelMinilogue, PaletteHoldsTheExactColours)
{
    // One palette entry: the name is streamed with a failure so the message shows which colour
    // differs, and argb is compared against getARGB, which packs alpha into the top byte.
    struct Case
    {
        const char* name;
        juce::Colour colour;
        std::uint32_t argb;
    };
    for (const auto& c : { Case { "panelBg", LookAndFeelMinilogue::panelBg, 0xff17181c },
                           Case { "sectionBg", LookAndFeelMinilogue::sectionBg, 0xff1f2126 },
                           Case { "silkscreenWhite", LookAndFeelMinilogue::silkscreenWhite, 0xffe8e8ea },
                           Case { "accentOrange", LookAndFeelMinilogue::accentOrange, 0xffe8722c },
                           Case { "knobBody", LookAndFeelMinilogue::knobBody, 0xff3a3c42 },
                           Case { "sunken", XdUI::sunken, 0xff101216 },
                           Case { "segBg", XdUI::segBg, 0xff191b1f },
                           Case { "dimText", XdUI::dimText, 0xff8a8e96 } })
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;
}

// A table header is drawn in the section colour with silkscreen text, not JUCE's light grey.
TEST (LookAndFeelMinilogue, TableHeaderUsesTheSectionAndSilkscreenColours)
{
    LookAndFeelMinilogue lf;
    juce::TableHeaderComponent header;
    header.setLookAndFeel (&lf);
    header.addColumn ("Slot", 1, 60);
    header.addColumn ("Name", 2, 220);
    header.setSize (400, 28);
    const auto image = UiTestSupport::paintToImage (header);
    // The two columns end at x = 60 + 220 = 280, so x 350 lies in the header's empty tail.
    EXPECT_EQ (argbAt (image, 350, 10), LookAndFeelMinilogue::sectionBg.getARGB()); // beyond the last column
    // x 150 falls inside the Name column (60 to 280); row 3 is above where the column title is
    // drawn.
    EXPECT_EQ (argbAt (image, 150, 3), LookAndFeelMinilogue::sectionBg.getARGB());  // inside a column, above its text
    // The Slot column's area is 0..60 wide; more than ten pixels in the silkscreen colour shows
    // its title was drawn in that colour.
    EXPECT_GT (UiTestSupport::textPixels (image, { 0, 0, 60, 28 }, LookAndFeelMinilogue::silkscreenWhite), 10);
    // Clears the header's pointer to lf before either goes out of scope.
    header.setLookAndFeel (nullptr);
}

TEST (LookAndFeelMinilogue, SetsTheJuceColourIds)
{
    // findColour on the look-and-feel itself reads the colours it installed for each id, with no
    // component involved.
    LookAndFeelMinilogue lf;
    const auto black = juce::Colours::black;
    struct Case
    {
        const char* what;
        int id;
        juce::Colour expected;
    };
    for (const auto& c : { Case { "window background", juce::ResizableWindow::backgroundColourId, LookAndFeelMinilogue::panelBg },
                           Case { "slider text", juce::Slider::textBoxTextColourId, LookAndFeelMinilogue::silkscreenWhite },
                           Case { "slider outline", juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
                           Case { "label text", juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite },
                           Case { "combo background", juce::ComboBox::backgroundColourId, LookAndFeelMinilogue::sectionBg },
                           Case { "combo text", juce::ComboBox::textColourId, LookAndFeelMinilogue::silkscreenWhite },
                           Case { "combo outline", juce::ComboBox::outlineColourId, black },
                           Case { "button", juce::TextButton::buttonColourId, LookAndFeelMinilogue::sectionBg },
                           Case { "button text off", juce::TextButton::textColourOffId, LookAndFeelMinilogue::silkscreenWhite },
                           Case { "button on", juce::TextButton::buttonOnColourId, LookAndFeelMinilogue::accentOrange },
                           Case { "button text on", juce::TextButton::textColourOnId, black },
                           Case { "list background", juce::ListBox::backgroundColourId, LookAndFeelMinilogue::sectionBg },
                           Case { "list text", juce::ListBox::textColourId, LookAndFeelMinilogue::silkscreenWhite },
                           Case { "tabs background", juce::TabbedComponent::backgroundColourId, LookAndFeelMinilogue::panelBg },
                           Case { "tab outline", juce::TabbedButtonBar::tabOutlineColourId, black } })
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.expected.getARGB()) << c.what;
}

// The fill colour in the middle of a 60 x 24 button drawn in the given state.
std::uint32_t buttonFill (juce::Colour background, bool highlighted, bool down)
{
    // A fresh look-and-feel and button for each call, so one state's drawing cannot affect
    // another's.
    LookAndFeelMinilogue lf;
    juce::TextButton button;
    button.setSize (60, 24);
    juce::Image image (juce::Image::ARGB, 60, 24, true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, background, highlighted, down);
    // The centre (30, 12) of the 60 x 24 image sits well inside the outline, so it shows only the
    // fill.
    return argbAt (image, 30, 12);
}

TEST (LookAndFeelMinilogue, ButtonFillDarkensWhenDownAndBrightensWhenHighlighted)
{
    // Worked through the formula: red 0x25 = 37 gives 37 / 1.2 = 30.8, truncated to 30 = 0x1e;
    // brighter gives 255 - 218 / 1.1 = 56.8, truncated to 56 = 0x38. Green and blue follow the
    // same way to 0x3b/0x57 and 0x57/0x76.
    const juce::Colour base { 0xff254769 };
    // darker(0.2): each channel x 1 / 1.2, truncated; brighter(0.1): 255 - (255 - channel) / 1.1, truncated
    const std::uint32_t darker = 0xff1e3b57;
    const std::uint32_t brighter = 0xff385776;
    struct Case
    {
        const char* what;
        bool highlighted, down;
        std::uint32_t expected;
    };
    // The fourth case shows that down wins: highlighting is not applied on top of the darkened
    // fill.
    for (const auto& c : { Case { "plain", false, false, 0xff254769 },
                           Case { "highlighted", true, false, brighter },
                           Case { "down", false, true, darker },
                           Case { "down and highlighted takes darker only", true, true, darker } })
        EXPECT_EQ (buttonFill (base, c.highlighted, c.down), c.expected) << c.what << std::hex;
}

TEST (LookAndFeelMinilogue, ButtonHasABlackRoundedOutlineInsetByHalfAPixel)
{
    LookAndFeelMinilogue lf;
    juce::TextButton button;
    button.setSize (60, 24);
    juce::Image image (juce::Image::ARGB, 60, 24, true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, LookAndFeelMinilogue::sectionBg, false, false);

    // Rows 0 and 23 and column 0 are the image's edges; they come out fully black only because the
    // outline is inset by half a pixel and covers the whole edge row.
    EXPECT_EQ (argbAt (image, 30, 0), 0xff000000u);  // the outline covers the top row
    EXPECT_EQ (argbAt (image, 30, 23), 0xff000000u);
    EXPECT_EQ (argbAt (image, 0, 12), 0xff000000u);
    EXPECT_EQ (argbAt (image, 30, 2), LookAndFeelMinilogue::sectionBg.getARGB());
    // The top-left corner pixel is only partly covered, since the rounded outline does not reach
    // the corner.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0xff); // rounded corner
}

TEST (LookAndFeelMinilogue, RotarySliderDrawsTrackValueArcBodyAndPointer)
{
    LookAndFeelMinilogue lf;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 108, 108, true);
    juce::Graphics g (image);
    // 108 x 108 less 4 a side: radius 50 around (54, 54); half way from -135 to +135 degrees points straight up.
    const auto start = -juce::MathConstants<float>::pi * 0.75f;
    // The value 0.5 between -0.75 pi and +0.75 pi gives an angle of 0, the pointer straight up.
    lf.drawRotarySlider (g, 0, 0, 108, 108, 0.5f, start, -start, slider);

    // Value arc from the lower left round to the top, track beyond it.
    EXPECT_EQ (argbAt (image, 54 - 36, 54 - 36), LookAndFeelMinilogue::accentOrange.getARGB()); // -45 degrees on the arc
    // (89, 18) is at +45 degrees, past the value's angle of 0, so it shows the track: alpha 0x99
    // and no red.
    const auto track = image.getPixelAt (54 + 35, 54 - 36);                                      // +45 degrees
    EXPECT_EQ (track.getAlpha(), 0x99);
    EXPECT_EQ (track.getRed(), 0);

    // Pointer: 2.8 wide, from 0.82 to 0.328 of the body radius (36) above the centre.
    EXPECT_EQ (argbAt (image, 54, 54 - 20), LookAndFeelMinilogue::silkscreenWhite.getARGB());
    EXPECT_NE (argbAt (image, 54, 54 - 8), LookAndFeelMinilogue::silkscreenWhite.getARGB());

    // Body gradient: lighter above the centre than below it, between knobBody brightened and darkened.
    const auto above = image.getPixelAt (54 + 12, 54 - 25);
    const auto below = image.getPixelAt (54, 54 + 25);
    EXPECT_GT (above.getBrightness(), below.getBrightness());
    EXPECT_LE (above.getRed(), LookAndFeelMinilogue::knobBody.brighter (0.15f).getRed());
    EXPECT_GE (below.getRed(), LookAndFeelMinilogue::knobBody.darker (0.3f).getRed());
    // y = 54 + 36 is the body's bottom edge, where the outline is only partly on this pixel row,
    // hence the alpha lower bound instead of an exact value.
    const auto outline = image.getPixelAt (54, 54 + 36); // body outline at the bottom, half on this row
    EXPECT_EQ (outline.getRed(), 0);
    EXPECT_GT (outline.getAlpha(), 0x60);
}

TEST (XdUI, FontsAreBuiltAnewWithTheirFaceHeightAndStyle)
{
    struct Case
    {
        const char* what;
        juce::Font font;
        juce::String typeface;
        float height;
        bool bold;
    };
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    // Each helper is called anew for its case, and the font it returns is compared on typeface
    // name, height and bold flag.
    for (const auto& c : { Case { "label", XdUI::labelFont(), sans, 11.5f, false },
                           Case { "tiny", XdUI::tinyFont(), sans, 10.5f, false },
                           Case { "value", XdUI::valueFont(), juce::Font::getDefaultMonospacedFontName(), 12.0f, false },
                           Case { "title", XdUI::titleFont(), sans, 12.5f, true } })
    {
        EXPECT_EQ (c.font.getTypefaceName(), c.typeface) << c.what;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;
        EXPECT_EQ (c.font.isBold(), c.bold) << c.what;
        EXPECT_FALSE (c.font.isItalic()) << c.what;
    }
    EXPECT_EQ (XdUI::titleFont().getTypefaceStyle(), "Bold");
    // Two separate calls compare equal, so each call yields the same font value.
    EXPECT_TRUE (XdUI::valueFont() == XdUI::valueFont());
    // The label font equals a plain 11.5 font built directly, so it carries nothing beyond that
    // height and style.
    EXPECT_TRUE (XdUI::labelFont() == juce::Font (11.5f, juce::Font::plain));
}
} // namespace
