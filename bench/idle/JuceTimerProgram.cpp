// A JUCE application that holds one 2 ms timer and does nothing in it: what JUCE's timer thread and message loop
// cost on their own, the floor for any JUCE program with a 2 ms step on the message thread. With --window it also
// shows one empty window, as the standalone does (on Linux each JUCE window adds a timer at the display's rate).

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Step final : public juce::Timer
{
public:
    void timerCallback() override { ++calls; }
    long long calls = 0;
};

class JuceTimerProgram final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "idle_juce_timer"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        constexpr int stepMs = 2;
        step.startTimer (stepMs);

        if (commandLine.contains ("--window"))
        {
            constexpr int side = 400;
            window = std::make_unique<juce::DocumentWindow> ("idle_juce_timer", juce::Colours::black,
                                                             juce::DocumentWindow::allButtons);
            window->setSize (side, side);
            window->setVisible (true);
        }
    }

    void shutdown() override
    {
        window.reset();
        step.stopTimer();
    }

private:
    Step step;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (JuceTimerProgram)
