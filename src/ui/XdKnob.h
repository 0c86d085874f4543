#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A rotary knob with its caption and value readout below the dial. Knows nothing of MIDI: owners assign the
// callbacks and set values on the public slider. Double-click or Alt-click on the dial returns to 512 (bipolar) or 0;
// a double-click on the caption or readout opens a value dialog when textToValue is set. Message thread.
class XdKnob final : public juce::Component
{
public:
    static constexpr int dialSize = 44;

    XdKnob (const juce::String& label, bool bipolar);
    ~XdKnob() override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The text the readout shows for the current value.
    juce::String valueText() const;
    // What Set in the value dialog does with the typed text: textToValue's finite result, clamped to the range, set
    // with a synchronous notification. Nothing without textToValue.
    void applyText (const juce::String& text);

    std::function<juce::String (double)> valueToText; // empty: the value truncated to an integer
    std::function<void()> onChange;                   // after every notifying value change
    juce::Slider slider;
    juce::String label;
    bool bipolar;
    std::function<juce::String (double)> valueToEditText;      // the dialog's first text; empty: the plain number
    std::function<double (const juce::String&)> textToValue;   // while empty, no dialog opens
    std::unique_ptr<juce::AlertWindow> valueDialog;            // the open value dialog

private:
    // The dialog's completion: applies a Set, then closes the dialog, unless a newer dialog replaced it.
    void dialogFinished (int result, int serial);

    int dialogSerial = 0; // tells a replaced dialog's late completion from the open one's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdKnob)
};
