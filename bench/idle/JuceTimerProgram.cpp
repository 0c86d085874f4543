// A JUCE application that holds one 2 ms timer and does nothing in it: what JUCE's timer thread and message loop
// cost on their own, the floor for any JUCE program with a 2 ms step on the message thread.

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

    void initialise (const juce::String&) override
    {
        constexpr int stepMs = 2;
        step.startTimer (stepMs);
    }

    void shutdown() override { step.stopTimer(); }

private:
    Step step;
};
} // namespace

START_JUCE_APPLICATION (JuceTimerProgram)
