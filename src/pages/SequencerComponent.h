#pragma once

#include "core/PluginProcessor.h"
#include "core/SeqSession.h"
#include "device/SeqData.h"
#include "ui/SequencerStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <functional>

// The Steps + Motion page: the step strip and a "Resync from Synth" button over a step selector, the four voices of
// the selected step, the sequence's hidden settings, four motion lanes drawn with the mouse and three faders that
// change the whole pattern at once; a status line at the bottom. It owns no sequence data: it shows SeqSession::seq,
// changes it only through SeqSession::edit and reloads after every change the session broadcasts.
// Message thread only; no locks.
class SequencerComponent final : public juce::Component,
                                 public juce::ChangeListener
{
public:
    using SeqData = MinilogueXD::SeqData;

    // One voice of the selected step. A plain record: its controls are children of the page.
    struct VoiceRow
    {
        juce::Label caption;
        juce::Slider note;     // 0..127, 0 = no note
        juce::Slider velocity; // 0..127
        juce::Slider gate;     // 0..100 percent, 101 = tie
        juce::Label noteLabel;
        juce::Label gateLabel;
    };

    // A surface on which one motion lane is drawn with the mouse. It knows nothing of the sequence: the page gives it
    // the point count and the two functions.
    class MotionLaneCanvas final : public juce::Component
    {
    public:
        ~MotionLaneCanvas() override = default;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        // Writes the points that the straight line between two mouse positions crosses, then repaints.
        void paintBetween (juce::Point<float> from, juce::Point<float> to);

        std::function<int (int)> valueAt;      // 0..1023, by point number
        std::function<void (int, int)> onDraw; // point number, new value
        int numPoints = 65;
        juce::Point<float> lastPos;            // of the previous mouse-down or drag
    };

    // One motion slot. A plain record: its controls are children of the page.
    struct MotionLane
    {
        juce::Label caption;
        juce::TextButton clearButton { "CLEAR" };
        MotionLaneCanvas canvas;
    };

    // Builds the page on the processor's session and listens to the session.
    explicit SequencerComponent (MinilogueXDAudioProcessor& processor);
    // Stops listening to the session.
    ~SequencerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Drops the gate-scale snapshot and reloads the page.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Reloads every control but the hidden-function controls and the whole-pattern faders; writes nothing.
    void refresh();

    // "-" below 1, else the sharp name and octave: 60 is C4, 1 is C#-1, 127 is G9.
    static juce::String noteName (int note);

    // The two roundings the page uses, kept apart on purpose: the motion drawing rounds halves to even, every other
    // conversion rounds them away from zero.
    static int roundHalfToEven (double x);
    static int roundHalfAwayFromZero (double x);

    // Motion point p of a lane stands for value (step, index) of the sequence with the pattern length clamped to
    // 1..16; the last point is value 4 of the last step.
    struct MotionPoint
    {
        int step;
        int index;
    };
    static MotionPoint motionPointOf (int point, int stepLength);

    // Writes one motion point (value clamped to 0..1023); the end of a step and the start of the next, within the
    // pattern, are written together.
    void setMotionPoint (int lane, int point, int value);
    // Zeroes a lane in all 16 steps.
    void clearMotionLane (int lane);
    // Refills a MOTION or SMOOTH menu: the title, then "Slot n ON" / "Slot n OFF" with the current one marked.
    void rebuildLaneMenu (juce::ComboBox& box, const juce::String& title, bool motion);

    // Each rewrites one field of every voice of every step from the matching snapshot.
    void applyNoteOffset (int semitones);
    void applyVelocityOffset (int steps);
    void applyGateScale (double factor);

    // Whether the mouse button is held on a control; tests replace it, as they cannot hold the real mouse.
    std::function<bool (const juce::Component&)> isHeld = [] (const juce::Component& c) {
        return c.isMouseButtonDown();
    };

    std::function<void()> onResync; // the resync button's action; set by the editor
    MinilogueXDAudioProcessor& processor;
    SeqSession& seqSession;
    SequencerStrip strip;
    juce::TextButton resyncButton { "Resync from Synth" };
    int selectedStep = 0; // 0..15
    juce::OwnedArray<juce::TextButton> stepButtons;
    juce::Label stepCaption;
    juce::ComboBox motionMenu;
    juce::ComboBox smoothMenu;
    juce::ComboBox hiddenMenu;
    juce::ComboBox resolutionBox;
    juce::Slider hiddenSlider;
    juce::Label hiddenCaption;
    juce::Label statusLabel;
    int hiddenMode = 0; // 0 none, 1 step resolution, 2 swing, 3 default gate, 4 tempo
    juce::OwnedArray<VoiceRow> voiceRows;
    juce::Label notesCaption;
    juce::Slider noteOffset, velocityOffset, gateScale;
    juce::Label noteOffsetCaption, velocityOffsetCaption, gateScaleCaption;
    SeqData::Step offsetSnapshot[SeqData::numSteps] {}; // the pattern when a note or velocity gesture began
    bool offsetSnapshotValid = false;
    SeqData::Step gateSnapshot[SeqData::numSteps] {};
    bool gateSnapshotValid = false; // no change message since the snapshot was taken
    bool gateGestureActive = false;
    // Where a whole-pattern gesture started on the synthesizer; shared by the edits of one gesture, made with its
    // snapshot.
    struct GestureBase;
    std::shared_ptr<GestureBase> offsetBase, gateBase;
    juce::OwnedArray<MotionLane> motionLanes;
    juce::Label motionCaption;
    bool refreshing = false; // set while controls are loaded, so nothing loaded is sent back

    // Everything but the status line scrolls where the page is too short for it; at scroll 0 the content's
    // coordinates are the page's.
    juce::Component pageContent;
    juce::Viewport pageScroller;

private:
    void buildStepSelector();
    void buildHiddenFunctions();
    void buildStepEditor();
    void buildMotionEditor();
    void buildOffsetFaders();

    void loadVoiceRow (int voice);
    void refreshLane (int lane);
    void hiddenFunctionChosen();
    void hiddenSliderMoved();
    void laneMenuChosen (juce::ComboBox& box, bool motion);

    void noteMoved (int voice, bool dragEnded);
    void gateMoved (int voice, bool dragEnded);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerComponent)
};
