#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The VCO wave switch: three stacked rows, sawtooth (wave 2), triangle (wave 1) and square (wave 0) from the top.
// Every click picks the row under the mouse and reports it. Message thread.
class XdWaveSelector final : public juce::Component
{
public:
    static constexpr std::array<int, 3> rowToWave { 2, 1, 0 };

    XdWaveSelector() = default;
    ~XdWaveSelector() override = default;

    // The row a click at y falls in, 0 (top) to 2.
    int rowAt (int y) const;
    // The three rows' rectangles, top to bottom.
    std::array<juce::Rectangle<int>, 3> rowBounds() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void (int)> onChange; // after every click, with the wave
    int wave = 2;                       // 0..2; owners may write it, then repaint

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdWaveSelector)
};
