/*
 * Shows a row or column of labelled segments, one lit by selected and an optional one blinking on
 * a Timer. mouseDown uses segmentAt to map a click to an index, sets selected and reports it.
 * paint splits the area with segmentBounds and fits each label into labelRoom with labelFontFor.
 * Owners drive the control through setSelected and setBlinkIndex. setBlinkIndex starts and stops
 * the timer, and each tick flips blinkPhase.
 */
#include "ui/XdSegmented.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr int labelInset = 2; // the outline and a pixel clear of it
} // namespace

XdSegmented::XdSegmented (const juce::StringArray& itemsToShow, bool isVertical)
    : items (itemsToShow), vertical (isVertical)
{
}

XdSegmented::~XdSegmented()
{
    // Stops the blink timer before the members are destroyed.
    stopTimer();
}

void XdSegmented::setSelected (int index)
{
    // With 3 items, 5 becomes 2 and -4 becomes -1; with no items every index becomes -1.
    selected = juce::jmax (-1, juce::jmin (index, items.size() - 1)); // below 0 lights none
    repaint();
}

void XdSegmented::setBlinkIndex (int index)
{
    if (index == blinkIndex)
        return;
    blinkIndex = index;
    // Restarting in the lit phase shows a new blink at once.
    blinkPhase = true;
    // Any negative index stops the blinking.
    if (index >= 0)
        startTimer (blinkPeriodMs);
    else
        stopTimer();
    repaint();
}

int XdSegmented::segmentAt (int p) const
{
    const auto n = items.size();
    if (n == 0)
        return -1;
    const auto size = juce::jmax (1, vertical ? getHeight() : getWidth());
    // 64-bit product: a huge coordinate must not wrap into another segment
    return (int) juce::jlimit<juce::int64> (0, n - 1, (juce::int64) p * n / size);
}

juce::Array<juce::Rectangle<int>> XdSegmented::segmentBounds() const
{
    juce::Array<juce::Rectangle<int>> bounds;
    auto free = getLocalBounds();
    const auto n = items.size();
    // Each segment takes an even share of what is left, so leftover pixels go to the later segments.
    for (int i = 0; i < n; ++i)
        bounds.add (vertical ? free.removeFromTop (free.getHeight() / (n - i))
                             : free.removeFromLeft (free.getWidth() / (n - i)));
    return bounds;
}

juce::Rectangle<float> XdSegmented::labelRoom (juce::Rectangle<int> segment)
{
    return segment.toFloat().reduced ((float) labelInset, 0.0f);
}

juce::Font XdSegmented::labelFontFor (const juce::String& text, juce::Rectangle<int> segment)
{
    auto font = XdUI::labelFont();
    const auto room = labelRoom (segment);
    if (room.isEmpty() || text.isEmpty())
        return font;
    const auto width = font.getStringWidthFloat (text);
    if (width > room.getWidth())
        font.setHorizontalScale (juce::jmax (juce::Font::getDefaultMinimumHorizontalScaleFactor(),
                                             room.getWidth() / width));
    // Width and height follow the font's height in proportion.
    const auto shrink = juce::jmin (1.0f, room.getWidth() / font.getStringWidthFloat (text),
                                    room.getHeight() / font.getHeight());
    if (shrink < 1.0f)
        font.setHeight (font.getHeight() * shrink);
    return font;
}

void XdSegmented::mouseDown (const juce::MouseEvent& e)
{
    if (items.isEmpty())
        return;
    // No clamping is needed here: for a non-empty list segmentAt already returns 0 to items - 1.
    selected = segmentAt (vertical ? e.getPosition().y : e.getPosition().x);
    repaint();
    if (onChange)
        onChange (selected);
}

void XdSegmented::paint (juce::Graphics& g)
{
    const auto bounds = segmentBounds();
    for (int i = 0; i < bounds.size(); ++i)
    {
        // The blinking segment ignores the selection and shows only its phase, so a selected
        // segment that blinks still goes dark half the time.
        const auto lit = i == blinkIndex ? blinkPhase : i == selected;
        const auto r = bounds.getReference (i);
        g.setColour (lit ? LookAndFeelMinilogue::accentOrange : XdUI::segBg);
        g.fillRect (r);
        g.setColour (juce::Colours::black);
        g.drawRect (r.toFloat(), 1.0f);
        g.setColour (lit ? juce::Colours::black : XdUI::dimText);
        g.setFont (labelFontFor (items[i], r));
        // The text goes into labelRoom, not the whole segment, so it stays clear of the outline.
        g.drawText (items[i], labelRoom (r), juce::Justification::centred, false);
    }
}

void XdSegmented::timerCallback()
{
    blinkPhase = ! blinkPhase;
    repaint();
}
