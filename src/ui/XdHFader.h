#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A horizontal fader: caption and value readout above the slot. By default it reports a change once, when the drag
// ends; with sendWhileDragging on every step of a drag too. Alt-click or double-click returns to 512 (bipolar) or 0.
// Message thread.
class XdHFader final : public juce::Component
{
public:
    XdHFader (const juce::String& label, bool bipolar);
    ~XdHFader() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String valueText() const;

    std::function<juce::String (double)> valueToText; // empty: the value truncated to an integer
    std::function<void()> onChange;
    juce::Slider slider;
    juce::String label;
    bool bipolar;
    bool dragging = false;          // between the slider's drag start and drag end
    bool sendWhileDragging = false;
    int valueWidth = 78;            // width of the readout column at the right of the text row

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdHFader)
};
