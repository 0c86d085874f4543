#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An N-way segmented switch: one lit segment, an optional blinking one. Owners may write the public members and
// repaint. Message thread.
class XdSegmented final : public juce::Component,
                          public juce::Timer
{
public:
    static constexpr int blinkPeriodMs = 500;

    XdSegmented (const juce::StringArray& items, bool vertical);
    ~XdSegmented() override;

    // Lights segment min(index, items - 1) without calling onChange; -1 lights none.
    void setSelected (int index);
    // Blinks segment index (-1: none), starting in the lit phase; the same index again changes nothing.
    void setBlinkIndex (int index);

    // The segment index a point at p along the control falls in, -1 without items.
    int segmentAt (int p) const;
    // The segments' rectangles, left to right (top to bottom when vertical).
    juce::Array<juce::Rectangle<int>> segmentBounds() const;

    // The room a segment gives its label: its height, and its width less its outline and a pixel clear of it at
    // each side, so neighbouring labels never touch.
    static juce::Rectangle<float> labelRoom (juce::Rectangle<int> segment);
    // The label font for text in a segment: narrowed where the text is too wide (as far as fitted text narrows),
    // then made smaller where even that leaves the text wider or taller than the room.
    static juce::Font labelFontFor (const juce::String& text, juce::Rectangle<int> segment);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<void (int)> onChange; // every click, also on the segment already lit
    juce::StringArray items;
    bool vertical;
    int selected = 0;      // -1 lights none
    int blinkIndex = -1;   // shows blinkPhase instead of the selection; -1 none
    bool blinkPhase = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdSegmented)
};
