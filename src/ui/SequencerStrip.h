#pragma once

#include "core/SeqSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A compact view and editor of the current program's step sequence: PLAY (MIDI Start and Stop), CLEAR with a
// confirming second click, sixteen step toggles and sixteen length markers. Reads SeqSession::seq directly, edits it
// only through SeqSession::edit, and follows every change the session broadcasts, so several strips on one session
// agree. Message thread only.
class SequencerStrip final : public juce::Component,
                             public juce::ChangeListener,
                             public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 100;
    static constexpr int clearConfirmTicks = 30; // an armed CLEAR falls back after about 3 s

    explicit SequencerStrip (SeqSession& seqSession);
    ~SequencerStrip() override;

    // Recolours every button from the session, then repaints.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    SeqSession& seqSession;
    juce::OwnedArray<juce::TextButton> stepButtons;   // "1" to "16"
    juce::OwnedArray<juce::TextButton> lengthButtons; // no text
    juce::TextButton playButton { "PLAY" };
    juce::TextButton clearButton { "CLEAR" };
    bool clearArmed = false;
    int clearCountdown = 0; // timer ticks left before an armed CLEAR falls back

private:
    void stepClicked (int step);
    void lengthClicked (int step);
    void playClicked();
    void clearClicked();
    void showClear (bool armed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerStrip)
};
