#pragma once

#include "ui/XdSection.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Lets the controls of a section scroll when the section is shorter than they need: they live in a component inside a
// viewport that fills the section below its title, so a short window hides nothing for good. While the section is
// tall enough the controls stand where they would without it and no scroll bar shows. Message thread.
class SectionScroller final
{
public:
    SectionScroller();

    // Moves every child of the section into the scrolled content and puts the viewport in their place.
    void adopt (XdSection& section);

    // Places the viewport below the section's title strip, keptBelow pixels short of the section's bottom (room for
    // controls the section keeps in view), and sizes the content to hold needed pixels; returns the area for the
    // controls in the content's coordinates: x = 7, the section's content width, at least the viewport's height.
    juce::Rectangle<int> layout (const XdSection& section, int needed, int keptBelow = 0);

    // The visible height below the title strip.
    static int visibleHeight (const XdSection& section);

    // The lowest bottom edge of the visible controls in the content, leaving one out (a control that takes whatever
    // is left).
    int usedHeight (const juce::Component* besides = nullptr) const;

    juce::Viewport viewport;
    juce::Component content;
};
