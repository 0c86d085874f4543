#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A narrow vertical fader 0..127 with its label above and its value below. Reports every change, during drags too.
// Message thread.
class XdVFader final : public juce::Component
{
public:
    explicit XdVFader (const juce::String& label);
    ~XdVFader() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onChange; // after every notifying value change
    juce::Slider slider;
    juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdVFader)
};
