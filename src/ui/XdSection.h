#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A titled frame that groups panel controls. Message thread.
class XdSection final : public juce::Component
{
public:
    explicit XdSection (const juce::String& title);
    ~XdSection() override = default;

    void paint (juce::Graphics& g) override;

    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdSection)
};
