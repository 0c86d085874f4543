/*
 * Builds the shared fonts from the platform's default sans-serif and monospaced typefaces at fixed
 * heights, all through makeFont, and narrows a font to fit a width.
 */
#include "ui/XdUI.h"

namespace
{
// The one place that knows how this JUCE version builds a font: JUCE 8 wants FontOptions, 7 has no such type.
juce::Font makeFont (const juce::String& typefaceName, const juce::String& style, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, style, height));
#else
    return juce::Font (typefaceName, style, height);
#endif
}

// The style name every non-bold font is built with.
constexpr const char* plain = "Regular";
} // namespace

namespace XdUI
{
juce::Font sansFont (float height, bool bold)
{
    return makeFont (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : plain, height);
}

juce::Font labelFont()
{
    return makeFont (juce::Font::getDefaultSansSerifFontName(), plain, 11.5f);
}

juce::Font tinyFont()
{
    return makeFont (juce::Font::getDefaultSansSerifFontName(), plain, 10.5f);
}

juce::Font monoFont (float height)
{
    return makeFont (juce::Font::getDefaultMonospacedFontName(), plain, height);
}

juce::Font valueFont()
{
    return monoFont (12.0f);
}

juce::Font titleFont()
{
    return makeFont (juce::Font::getDefaultSansSerifFontName(), "Bold", 12.5f);
}

juce::Font narrowedToFit (juce::Font font, const juce::String& text, float width)
{
    const auto needed = font.getStringWidthFloat (text);
    // Multiplies the font's current horizontal scale by the shortfall: needed 120, width 90 and
    // scale 1 give 0.75. Empty text or a zero width leaves the font unchanged, and text that
    // already fits is never widened.
    if (needed > width && needed > 0.0f && width > 0.0f)
        font.setHorizontalScale (font.getHorizontalScale() * width / needed);
    return font;
}
} // namespace XdUI
