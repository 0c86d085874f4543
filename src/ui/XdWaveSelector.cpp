/*
 * A three-row wave switch in which each row paints a fixed glyph and rowToWave maps a row to the
 * wave value it stands for. mouseDown turns a y position into a row with rowAt, looks up that
 * row's wave, clamps it to 0..2, stores it in wave and reports it. paint lights each row whose
 * mapped wave equals wave. rowBounds splits the height so the rows always add up to it exactly.
 */
#include "ui/XdWaveSelector.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr int rows = 3;
constexpr int maxWave = 2;
constexpr float glyphLeft = 10.0f;
constexpr float glyphSideSpace = 20.0f; // 10 each side
constexpr float glyphTop = 6.0f;
constexpr float glyphVerticalSpace = 12.0f;
constexpr float glyphThickness = 1.7f;

// The glyph of a row, drawn into its frame (x0, yt) .. (x0 + g, yb).
juce::Path glyphFor (int row, float x0, float g, float yt, float yb)
{
    juce::Path p;
    switch (row)
    {
        case 0: // sawtooth
            p.startNewSubPath (x0, yt);
            p.lineTo (x0 + 0.33f * g, yb);
            p.lineTo (x0 + 0.33f * g, yt);
            p.lineTo (x0 + 0.66f * g, yb);
            p.lineTo (x0 + 0.66f * g, yt);
            p.lineTo (x0 + g, yb);
            break;
        case 1: // triangle
            p.startNewSubPath (x0, yb);
            p.lineTo (x0 + 0.25f * g, yt);
            p.lineTo (x0 + 0.6f * g, yb);
            p.lineTo (x0 + 0.85f * g, yt);
            p.lineTo (x0 + g, yt + 0.5f * (yb - yt));
            break;
        // Any row other than 0 and 1 gets the square.
        default: // square
            p.startNewSubPath (x0, yb);
            p.lineTo (x0, yt);
            p.lineTo (x0 + 0.33f * g, yt);
            p.lineTo (x0 + 0.33f * g, yb);
            p.lineTo (x0 + 0.66f * g, yb);
            p.lineTo (x0 + 0.66f * g, yt);
            p.lineTo (x0 + g, yt);
            break;
    }
    return p;
}
} // namespace

int XdWaveSelector::rowAt (int y) const
{
    const auto h = juce::jmax (getHeight(), 1);
    // Height 90: y 45 gives 135 / 90 = 1, and a y above or below the component clamps to row 0 or
    // 2. The 64-bit product keeps a large y from wrapping.
    return (int) juce::jlimit<juce::int64> (0, rows - 1, (juce::int64) y * rows / h);
}

std::array<juce::Rectangle<int>, 3> XdWaveSelector::rowBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Height 10 gives rows of 3, 3 and 4: the last row takes the remainder.
    const auto r1 = juce::jmin (h, h / rows);
    const auto r2 = juce::jmin (h - r1, (h - r1) / 2);
    const auto r3 = h - r1 - r2;
    return { juce::Rectangle<int> (0, 0, w, r1), juce::Rectangle<int> (0, r1, w, r2),
             juce::Rectangle<int> (0, r1 + r2, w, r3) };
}

void XdWaveSelector::mouseDown (const juce::MouseEvent& e)
{
    // Whatever rowToWave holds is clamped to 0..maxWave before it is stored or reported.
    wave = juce::jlimit (0, maxWave, rowToWave[(size_t) rowAt (e.getPosition().y)]);
    repaint();
    if (onChange)
        onChange (wave);
}

void XdWaveSelector::paint (juce::Graphics& g)
{
    const auto bounds = rowBounds();
    // The glyph frame leaves 10 pixels at each side; a component narrower than 20 gets a glyph
    // width of 0.
    const auto glyphWidth = juce::jmax (0.0f, (float) getWidth() - glyphSideSpace);
    for (int row = 0; row < rows; ++row)
    {
        const auto r = bounds[(size_t) row];
        // Rows that map to the same wave light together.
        const auto lit = wave == rowToWave[(size_t) row];
        g.setColour (lit ? LookAndFeelMinilogue::accentOrange : XdUI::segBg);
        g.fillRect (r);
        g.setColour (juce::Colours::black);
        g.drawRect (r.toFloat(), 1.0f);

        const auto yt = (float) r.getY() + glyphTop;
        // The glyph keeps 6 pixels above and below inside its row: a row 30 high gives yt = top +
        // 6 and yb = yt + 18.
        const auto yb = yt + juce::jmax (0.0f, (float) r.getHeight() - glyphVerticalSpace);
        g.setColour (lit ? juce::Colours::black : XdUI::dimText);
        g.strokePath (glyphFor (row, glyphLeft, glyphWidth, yt, yb),
                      juce::PathStrokeType (glyphThickness, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    }
}
