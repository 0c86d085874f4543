/*
 * Moves a section's controls into a component held by a vertical-only viewport. Each layout call
 * places the viewport below the title strip and makes the content at least as tall as both the
 * view and what the controls need. usedHeight measures how low the visible controls reach.
 */
#include "ui/SectionScroller.h"

#include "ui/XdUI.h"

namespace
{
constexpr int insetX = 7;
constexpr int insetY = 6;
constexpr int titleStrip = 21;
constexpr int scrollBarThickness = 6; // fits in the section's right margin, so no control is covered
} // namespace

SectionScroller::SectionScroller()
{
    // false: the viewport does not delete content, which is a member of this object.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, XdUI::dimText);
}

void SectionScroller::adopt (XdSection& section)
{
    const auto children = section.getChildren(); // a copy: moving a child changes the section's list
    for (auto* child : children)
        if (child != &viewport)
            content.addChildComponent (child); // keeps the child's own visibility
    section.addAndMakeVisible (viewport);
}

int SectionScroller::visibleHeight (const XdSection& section)
{
    // A 100-high section leaves 88 inside the insets and 67 below the title; at 33 high or less
    // nothing is left.
    const auto inner = juce::jmax (section.getHeight() - 2 * insetY, 0);
    return inner - juce::jmin (titleStrip, inner);
}

juce::Rectangle<int> SectionScroller::layout (const XdSection& section, int needed, int keptBelow)
{
    const auto inner = juce::jmax (section.getHeight() - 2 * insetY, 0);
    const auto top = insetY + juce::jmin (titleStrip, inner);
    // A negative keptBelow counts as 0. Content shorter than the view is stretched to it, so no
    // scroll bar appears.
    const auto visible = juce::jmax (0, visibleHeight (section) - juce::jmax (0, keptBelow));
    const auto height = juce::jmax (visible, needed);
    viewport.setBounds (0, top, section.getWidth(), visible);
    content.setSize (section.getWidth(), height);
    return { insetX, 0, juce::jmax (section.getWidth() - 2 * insetX, 0), height };
}

int SectionScroller::usedHeight (const juce::Component* besides) const
{
    auto bottom = 0;
    for (auto* child : content.getChildren())
        if (child != besides && child->isVisible())
            bottom = juce::jmax (bottom, child->getBottom());
    return bottom;
}
