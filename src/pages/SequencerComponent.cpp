/*
 * Edits a step-sequencer pattern held in `seqSession.seq` through a page of step buttons,
 * per-voice note, velocity and gate sliders for one selected step, drawable motion lanes, slot
 * menus, a hidden-function chooser and three whole-pattern faders. Every change goes out as a
 * lambda passed to `seqSession.edit`, and the page redraws only from the session: each broadcast
 * runs `refresh`, which reloads every control. The `refreshing` flag stops controls that are set
 * during a reload from writing back. The constructor moves every child except the status line into
 * a scrolled content component, so all build functions must run before that move. The
 * whole-pattern faders work from a snapshot taken when a drag starts, plus a `GestureBase` that
 * tracks the synthesizer side.
 */
#include "pages/SequencerComponent.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using MinilogueXD::SeqData;

const juce::Colour stepOffBg { 0xff101216 };   // a step that holds data and is off
const juce::Colour stepEmptyBg { 0xff0b0d10 }; // a step without data that is off

// Alphas of the step buttons, their texts and the captions.
constexpr juce::uint8 selectedAlpha = 0xd9;
constexpr juce::uint8 playingAlpha = 0xd9;
constexpr juce::uint8 activeAlpha = 0x4c;
constexpr juce::uint8 dataTextAlpha = 0xcc;
constexpr juce::uint8 emptyTextAlpha = 0x4c;
constexpr juce::uint8 captionAlpha = 0xa6;
constexpr juce::uint8 trackAlpha = 0xb2;
constexpr juce::uint8 gridAlpha = 0x26;
constexpr juce::uint8 curveAlpha = 0xe6;
// Step buttons at or past the pattern's `stepLength` are drawn at this opacity in `refresh`.
constexpr float beyondLengthAlpha = 0.45f;

constexpr float captionFontHeight = 12.5f;
constexpr float statusFontHeight = 13.0f;
constexpr float rowFontHeight = 14.0f;
constexpr float curveThickness = 1.6f;

// Layout, in pixels.
constexpr int pageInset = 10;
constexpr int resyncBandHeight = 24;
constexpr int resyncWidth = 160;
constexpr int stripGap = 6;
constexpr int stripHeight = 80;
constexpr int afterStripGap = 10;
constexpr int stepCaptionHeight = 16;
constexpr int stepRowHeight = 28;
constexpr int stepMinWidth = 18;
constexpr int stepSpareWidth = 60;
constexpr int stepGap = 4;
constexpr int afterStepsGap = 10;
constexpr int menuRowHeight = 28;
constexpr int laneMenuWidth = 150;
constexpr int menuGap = 8;
constexpr int hiddenMenuWidth = 160;
constexpr int afterHiddenMenuGap = 12;
constexpr int hiddenCaptionWidth = 130;
constexpr int resolutionWidth = 90;
constexpr int hiddenSliderWidth = 280;
constexpr int afterMenusGap = 12;
constexpr int columnShrink = 8; // the left column is half the width less this
constexpr int columnGutter = 16;
constexpr int columnCaptionHeight = 17;
constexpr int columnCaptionGap = 4;
constexpr int voiceRowHeight = 30;
constexpr int voiceRowGap = 6;
constexpr int rowCaptionWidth = 54;
constexpr int noteLabelWidth = 44;
constexpr int noteMinWidth = 80;
constexpr int velocityMinWidth = 90;
constexpr int rowGap = 6;
constexpr int gateLabelWidth = 42;
constexpr int faderBlockGap = 10;
constexpr int faderCaptionHeight = 17;
constexpr int faderCaptionMinWidth = 150;
constexpr int faderHeight = 24;
constexpr int faderGap = 8;
constexpr int laneMinHeight = 56;
constexpr int laneGap = 6;
constexpr int laneHeaderHeight = 20; // the CLEAR button's height
constexpr int laneClearWidth = 54;
constexpr int laneCaptionGap = 4;
constexpr int canvasInset = 2;
constexpr int statusHeight = 20;
constexpr int statusGap = 4;                 // between the scrolled part and the status line
constexpr int pageScrollBarThickness = 8;    // fits in the page's right inset
constexpr int velocityBoxWidth = 58;
constexpr int velocityBoxHeight = 21;
constexpr int hiddenBoxWidth = 72;
constexpr int hiddenBoxHeight = 22;

// Values.
constexpr int maxMidi = 127;
constexpr int maxGate = 200;         // 100 % in half-percent units
constexpr int tieGate = 255;
// One past `maxGatePercent`, so the gate slider's range 0..101 uses its top position for a tie.
constexpr int tieSliderValue = 101;  // the gate slider's position for a tie
constexpr int maxGatePercent = 100;
// Stored default gate runs 0..72 and is shown as a percent: 36 shows as 50 %.
constexpr int fullDefaultGate = 72;  // 100 %
constexpr int maxSwing = 75;
constexpr double minTempoBpm = 56.0;
constexpr double maxTempoBpm = 300.0;
constexpr double tempoStepBpm = 0.1;
// Tempo is stored in tenths of a BPM: 120.0 BPM is 1200.
constexpr int tenthsPerBpm = 10;
constexpr int maxTempo = 65535;
constexpr int maxMotion = 1023;
// The shared value means a lane of N steps has 4 * N + 1 points, for example 33 for 8 steps.
constexpr int valuesPerStep = 4;     // motion points per step; the fifth value is the next step's first
// The last motion value of a step; it is kept equal to the next step's first value.
constexpr int lastMotionIndex = SeqData::valuesPerLane - 1;
constexpr int noteOffsetRange = 24;
// The gate-scale fader shows percent; its value divided by `gateScaleRest` is the factor, so 150
// scales by 1.5.
constexpr int gateScaleMax = 400;
constexpr int gateScaleRest = 100;   // percent
constexpr int semitonesPerOctave = 12;

// Items of the hidden-function chooser, by id.
enum HiddenItem
{
    // Ids start at 1 because a JUCE ComboBox treats id 0 as nothing selected.
    // `hiddenFunctionChosen` maps the four real items to `hiddenMode` 1..4.
    hiddenNone = 1,
    hiddenResolution,
    hiddenSwing,
    hiddenDefaultGate,
    hiddenTempo
};

constexpr int laneMenuTitleId = 1;
// Slot s (from 0) has ON at 2 + 2s and OFF at 3 + 2s, so "Slot 2 OFF" is id 5. `laneMenuChosen`
// decodes this.
constexpr int firstSlotItemId = 2; // "Slot 1 ON"; then "Slot 1 OFF", "Slot 2 ON", ...

// Names of the motion destinations 15..75; empty where the synthesizer has none worth showing.
constexpr int firstMotionDest = 15;
// Index is the destination id minus 15, so the array order must match the ids exactly.
const char* const motionDestNames[] = {
    "PORTAMENTO", "VOICE MODE DEPTH", "VOICE MODE TYPE", "VCO 1 WAVE", "VCO 1 OCTAVE", "VCO 1 PITCH",   // 15-20
    "VCO 1 SHAPE", "VCO 2 WAVE", "VCO 2 OCTAVE", "VCO 2 PITCH", "VCO 2 SHAPE", "SYNC ON/OFF",           // 21-26
    "RING ON/OFF", "CROSS MOD DEPTH", "MULTI TYPE", "", "", "", "", "MULTI ENGINE SHAPE", "", "",         // 27-36
    "MULTI ENGINE SHIFT + SHAPE", "USER SHIFT + SHAPE", "VCO 1 LEVEL", "VCO 2 LEVEL", "MULTI LEVEL",     // 37-41
    "CUTOFF", "RESONANCE", "", "KEY TRACK", "AMP EG ATTACK", "AMP EG DECAY", "AMP EG SUSTAIN",           // 42-48
    "AMP EG RELEASE", "EG ATTACK", "EG DECAY", "EG INT", "EG TARGET", "LFO 1 WAVE", "LFO 1 MODE",        // 49-55
    "LFO 1 RATE", "LFO 1 INT", "LFO 1 TARGET", "MOD FX ON/OFF", "", "", "", "", "", "", "MOD FX TIME",   // 56-66
    "MOD FX DEPTH", "DELAY ON/OFF", "", "DELAY TIME", "DELAY DEPTH", "REVERB ON/OFF", "", "REVERB TIME", // 67-74
    "REVERB DEPTH"                                                                                       // 75
};
constexpr int motionDestCount = (int) (sizeof (motionDestNames) / sizeof (motionDestNames[0]));
static_assert (motionDestCount == 61, "one name per destination 15..75");

// Returns the label so a call can be passed straight to `addAndMakeVisible`.
juce::Label& styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (XdUI::sansFont (captionFontHeight));
    label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite.withAlpha (captionAlpha));
    return label;
}

void styleHorizontal (juce::Slider& slider, double min, double max, double step)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (min, max, step);
    slider.setColour (juce::Slider::trackColourId, LookAndFeelMinilogue::accentOrange.withAlpha (trackAlpha));
}

void styleRowLabel (juce::Label& label, juce::Colour colour)
{
    label.setFont (XdUI::monoFont (rowFontHeight));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
}

int truncated (double v)
{
    return (int) v; // toward zero
}

// Takes a piece of at most `amount` (never negative) from the left or top of what is left.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    // The `jmax` keeps a computed size below zero from taking anything.
    return area.removeFromLeft (juce::jmax (0, amount));
}

juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop (juce::jmax (0, amount));
}

juce::String gateText (int gate)
{
    // A tie (255) shows "TIE"; any other value is clamped to 0..200 and halved, so 150 shows
    // "75%".
    return gate == tieGate ? juce::String ("TIE") : juce::String (std::clamp (gate, 0, maxGate) / 2) + "%";
}

juce::String destinationName (int id)
{
    // For example, 15 gives "PORTAMENTO", 30 (an empty entry) gives "DEST 30", and 10 (below the
    // table) gives "DEST 10".
    const auto entry = id - firstMotionDest;
    if (entry >= 0 && entry < motionDestCount && *motionDestNames[entry] != 0)
        return motionDestNames[entry];
    return "DEST " + juce::String (id);
}

using Steps = std::array<SeqData::Step, SeqData::numSteps>;

// A copy that an edit function can carry.
Steps copyOf (const SeqData::Step (&steps)[SeqData::numSteps])
{
    Steps copy;
    std::copy (std::begin (steps), std::end (steps), copy.begin());
    return copy;
}

int laneLength (const SeqData& seq)
{
    // A stored length of 0 (or less) counts as 1 step, so lanes always have at least 5 points.
    return std::clamp (seq.stepLength, 1, SeqData::numSteps);
}

// These three accessors match `GestureBase::Field`, so `startFor` can compare a single field of
// every step and voice.
int noteOf (const SeqData::Step& step, int voice)
{
    return step.note[voice];
}

int velocityOf (const SeqData::Step& step, int voice)
{
    return step.velocity[voice];
}

int gateOf (const SeqData::Step& step, int voice)
{
    return step.gate[voice];
}
} // namespace

// The steps a whole-pattern gesture started from on the synthesizer: the first fresh read it met. A later read that
// still holds what the gesture last wrote continues from the same start; one that does not holds another program (or
// the write never went out), and the gesture starts from that read instead.
struct SequencerComponent::GestureBase
{
    using Field = int (*) (const SeqData::Step&, int voice);

    // Compares only the chosen field between the read and the steps last written. On the first
    // call `known` is false, so the read becomes the base. If the read still matches what was
    // written, the base is kept. This makes a second offset of +4 apply to the original notes, not
    // on top of the earlier +3. The returned reference lives as long as this object, which the
    // edit lambdas share.
    const Steps& startFor (const SeqData& read, Field field)
    {
        bool same = known;
        for (int s = 0; same && s < SeqData::numSteps; ++s)
            for (int v = 0; same && v < SeqData::numVoices; ++v)
                same = field (read.steps[s], v) == field (written[(size_t) s], v);
        if (! same)
            base = copyOf (read.steps);
        known = true;
        return base;
    }

    // Records the result after the shift so that the next read can be recognised as this gesture's
    // own write.
    void wrote (const SeqData& edited) { written = copyOf (edited.steps); }

    // False until the first read; it forces that read to become the base.
    bool known = false;
    Steps base {};
    Steps written {};
};

// ---- Construction and frame -------------------------------------------------------------------------------------

SequencerComponent::SequencerComponent (MinilogueXDAudioProcessor& p)
    : processor (p), seqSession (p.seqSession), strip (p.seqSession)
{
    addAndMakeVisible (strip);

    // The button only forwards to `onResync` and does nothing when that is unset.
    resyncButton.onClick = [this] {
        if (onResync)
            onResync();
    };
    addAndMakeVisible (resyncButton);

    addAndMakeVisible (styleCaption (stepCaption, "Step to edit"));
    buildStepSelector();

    // Both lane menus share one handler; the flag chooses whether a slot's `on` or its `smooth`
    // setting is written.
    motionMenu.onChange = [this] { laneMenuChosen (motionMenu, true); };
    addAndMakeVisible (motionMenu);
    smoothMenu.onChange = [this] { laneMenuChosen (smoothMenu, false); };
    addAndMakeVisible (smoothMenu);

    buildHiddenFunctions();

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (styleCaption (notesCaption, "Notes on this step"));
    buildStepEditor();

    addAndMakeVisible (styleCaption (motionCaption, "Motion - draw across the whole pattern, one lane per row"));
    buildMotionEditor();

    buildOffsetFaders();

    const auto children = getChildren(); // a copy: moving a child changes the page's list
    for (auto* child : children)
        if (child != &statusLabel)
            pageContent.addChildComponent (child); // keeps the child's own visibility
    // `false` leaves ownership with this class, since `pageContent` is a member. Only the vertical
    // scroll bar is shown, so the content always spans the page's width.
    pageScroller.setViewedComponent (&pageContent, false);
    pageScroller.setScrollBarsShown (true, false);
    pageScroller.setScrollBarThickness (pageScrollBarThickness);
    addAndMakeVisible (pageScroller);

    // Registered after every control exists, so a broadcast can never reach a half-built page. The
    // `refresh` call then loads the current pattern once.
    seqSession.addChangeListener (this);
    refresh();
}

SequencerComponent::~SequencerComponent()
{
    // Unregisters so the session never calls back into a destroyed page.
    seqSession.removeChangeListener (this);
}

void SequencerComponent::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void SequencerComponent::resized()
{
    const auto page = getLocalBounds().reduced (pageInset);
    // The status line takes up to 20 px at the bottom and is never taller than the page.
    const auto statusTop = page.getBottom() - juce::jmin (statusHeight, page.getHeight());
    statusLabel.setBounds (page.withTop (statusTop));

    // The bands above the status line scroll where the page is too short for them, so no control is cut or
    // covered; the motion lanes take what is left over.
    const auto visibleHeight = juce::jmax (0, statusTop - statusGap);
    pageScroller.setBounds (0, 0, getWidth(), visibleHeight);
    // The taller of the two columns. The left one is the voice rows plus the fader block, which is
    // 10 + 3 × (17 + 24) + 2 × 8 = 149 px. The right one is the caption plus each lane at its
    // minimum height of 62 px including its gap.
    const auto columns = juce::jmax (columnCaptionHeight + columnCaptionGap
                                         + voiceRows.size() * (voiceRowHeight + voiceRowGap) + faderBlockGap
                                         + 3 * (faderCaptionHeight + faderHeight) + 2 * faderGap,
                                     columnCaptionHeight + columnCaptionGap
                                         + motionLanes.size() * (laneMinHeight + laneGap));
    // The fixed bands above the columns add up to 224 px.
    const auto needed = pageInset + resyncBandHeight + stripGap + stripHeight + afterStripGap + stepCaptionHeight
                        + stepRowHeight + afterStepsGap + menuRowHeight + afterMenusGap + columns;
    // The content is never shorter than the visible area, so on a tall page the spare height goes
    // to the motion lanes.
    const auto contentHeight = juce::jmax (visibleHeight, needed);
    pageContent.setSize (getWidth(), contentHeight);

    // Keeps the left and top insets; the bottom of the content holds no inset.
    const auto inner = juce::Rectangle<int> (pageInset, pageInset, page.getWidth(), contentHeight - pageInset);
    auto area = inner;

    // Every piece is clipped to what is left, so a small page shrinks later pieces to zero.
    resyncButton.setBounds (takeTop (area, resyncBandHeight).removeFromRight (resyncWidth));
    takeTop (area, stripGap);
    strip.setBounds (takeTop (area, stripHeight));
    takeTop (area, afterStripGap);
    stepCaption.setBounds (takeTop (area, stepCaptionHeight));

    auto stepRow = takeTop (area, stepRowHeight);
    // Buttons share the width that is left after `stepSpareWidth` and are at least `stepMinWidth`
    // wide. On a narrow page, `takeLeft` clips the last buttons down to zero.
    const auto stepWidth = juce::jmax (stepMinWidth, (inner.getWidth() - stepSpareWidth) / SeqData::numSteps);
    for (auto* button : stepButtons)
    {
        button->setBounds (takeLeft (stepRow, stepWidth));
        takeLeft (stepRow, stepGap);
    }
    takeTop (area, afterStepsGap);

    auto menuRow = takeTop (area, menuRowHeight);
    motionMenu.setBounds (takeLeft (menuRow, laneMenuWidth));
    takeLeft (menuRow, menuGap);
    smoothMenu.setBounds (takeLeft (menuRow, laneMenuWidth));
    takeLeft (menuRow, menuGap);
    hiddenMenu.setBounds (takeLeft (menuRow, hiddenMenuWidth));
    takeLeft (menuRow, afterHiddenMenuGap);
    const std::pair<juce::Component*, int> hiddenControls[] = { { &hiddenCaption, hiddenCaptionWidth },
                                                                { &resolutionBox, resolutionWidth },
                                                                { &hiddenSlider, hiddenSliderWidth } };
    // Only visible controls take width. `hiddenFunctionChosen` never shows the resolution box and
    // the slider together, so whichever is shown sits right after the caption.
    for (const auto& [control, width] : hiddenControls)
        if (control->isVisible())
            control->setBounds (takeLeft (menuRow, width));
    takeTop (area, afterMenusGap);

    auto left = takeLeft (area, inner.getWidth() / 2 - columnShrink);
    takeLeft (area, columnGutter);
    auto right = area;

    notesCaption.setBounds (takeTop (left, columnCaptionHeight));
    takeTop (left, columnCaptionGap);
    for (auto* row : voiceRows)
    {
        auto r = takeTop (left, voiceRowHeight);
        takeTop (left, voiceRowGap);
        row->caption.setBounds (takeLeft (r, rowCaptionWidth));
        row->noteLabel.setBounds (takeLeft (r, noteLabelWidth));
        // The note slider takes a third of what is left after the caption and label (at least 80
        // px), velocity takes half of the rest (at least 90 px), and the gate slider gets what
        // remains.
        row->note.setBounds (takeLeft (r, juce::jmax (noteMinWidth, r.getWidth() / 3)));
        takeLeft (r, rowGap);
        row->velocity.setBounds (takeLeft (r, juce::jmax (velocityMinWidth, r.getWidth() / 2)));
        takeLeft (r, rowGap);
        row->gateLabel.setBounds (takeLeft (r, gateLabelWidth));
        row->gate.setBounds (r);
    }
    takeTop (left, faderBlockGap);
    const auto columnWidth = left.getWidth();
    // The caption is a third of the column, at least 150 px, but never wider than the column
    // itself.
    const auto faderCaptionWidth = juce::jmin (columnWidth, juce::jmax (faderCaptionMinWidth, columnWidth / 3));
    const std::pair<juce::Label*, juce::Slider*> faders[] = { { &noteOffsetCaption, &noteOffset },
                                                              { &velocityOffsetCaption, &velocityOffset },
                                                              { &gateScaleCaption, &gateScale } };
    for (size_t i = 0; i < std::size (faders); ++i)
    {
        if (i > 0)
            takeTop (left, faderGap);
        faders[i].first->setBounds (takeTop (left, faderCaptionHeight).withWidth (faderCaptionWidth));
        faders[i].second->setBounds (takeTop (left, faderHeight));
    }

    motionCaption.setBounds (takeTop (right, columnCaptionHeight));
    takeTop (right, columnCaptionGap);
    const auto laneCount = motionLanes.size();
    // Height left after the gaps, divided evenly among the lanes, at least 56 px.
    // `buildMotionEditor` creates `numMotionLanes` lanes, so the count and the divisor agree.
    const auto laneHeight = juce::jmax (laneMinHeight, (right.getHeight() - laneGap * laneCount) / SeqData::numMotionLanes);
    for (auto* lane : motionLanes)
    {
        auto l = takeTop (right, laneHeight);
        takeTop (right, laneGap);
        auto header = takeTop (l, laneHeaderHeight);
        lane->clearButton.setBounds (header.removeFromRight (laneClearWidth));
        header.removeFromRight (laneCaptionGap);
        lane->caption.setBounds (header);
        // The canvas sits below the header, inset 2 px on each side so drawing near an edge stays
        // inside it.
        lane->canvas.setBounds (l.getX() + canvasInset, l.getY(), juce::jmax (0, l.getWidth() - 2 * canvasInset),
                                l.getHeight());
    }
}

void SequencerComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Every session broadcast makes the next gate-scale drag take a new snapshot of the pattern as
    // it is now.
    gateSnapshotValid = false;
    refresh();
}

void SequencerComponent::refresh()
{
    // Restores the earlier flag value rather than clearing it, so a `refresh` nested in a guarded
    // section keeps that section guarded.
    const auto wasRefreshing = refreshing;
    refreshing = true;
    // Keeps the selection a valid index into the steps whatever value it held.
    selectedStep = std::clamp (selectedStep, 0, SeqData::numSteps - 1);

    const auto& seq = seqSession.seq;
    const auto white = LookAndFeelMinilogue::silkscreenWhite;
    const auto orange = LookAndFeelMinilogue::accentOrange;
    for (int i = 0; i < SeqData::numSteps; ++i)
    {
        auto& button = *stepButtons[i];
        const auto hasData = seq.stepHasData (i);
        // Colour priority: the playing step (only while running), then a step whose bit in
        // `activeStepMask` is set, then data or empty. The selected step overrides all of these
        // with orange.
        auto colour = hasData ? stepOffBg : stepEmptyBg;
        if (seqSession.running && i == seqSession.currentStep)
            colour = juce::Colours::limegreen.withAlpha (playingAlpha);
        else if ((seq.activeStepMask & (1u << i)) != 0)
            colour = orange.withAlpha (activeAlpha);

        if (i == selectedStep)
        {
            button.setColour (juce::TextButton::buttonColourId, orange.withAlpha (selectedAlpha));
            button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        }
        else
        {
            button.setColour (juce::TextButton::buttonColourId, colour);
            button.setColour (juce::TextButton::textColourOffId,
                              white.withAlpha (hasData ? dataTextAlpha : emptyTextAlpha));
        }
        // Compares against the raw `stepLength`, so steps from that index onward are faded.
        button.setAlpha (i < seq.stepLength ? 1.0f : beyondLengthAlpha);
    }

    notesCaption.setText ("Notes on step " + juce::String (selectedStep + 1), juce::dontSendNotification);
    // `loadVoiceRow` skips sliders that are held, so a refresh during a drag does not move the
    // thumb.
    for (int v = 0; v < voiceRows.size(); ++v)
        loadVoiceRow (v);
    for (int j = 0; j < motionLanes.size(); ++j)
        refreshLane (j);
    // Menus are rebuilt each time so that their "* " marks follow the current slot settings.
    rebuildLaneMenu (motionMenu, "MOTION ON/OFF", true);
    rebuildLaneMenu (smoothMenu, "SMOOTH ON/OFF", false);
    statusLabel.setText (seqSession.status, juce::dontSendNotification);

    repaint();
    refreshing = wasRefreshing;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0. Any other fraction
// rounds to the nearest integer, so 2.4 gives 2.
int SequencerComponent::roundHalfToEven (double x)
{
    const auto down = std::floor (x);
    const auto fraction = x - down;
    if (fraction != 0.5)
        return (int) std::floor (x + 0.5);
    return (int) (std::fmod (down, 2.0) == 0.0 ? down : down + 1.0);
}

int SequencerComponent::roundHalfAwayFromZero (double x)
{
    // Ties go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return (int) std::lround (x);
}

// ---- Step selector, voice rows and hidden functions -----------------------------------------------------------

juce::String SequencerComponent::noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 0 means the voice has no note, which `applyNoteOffset` also keeps. Otherwise 60 gives
    // "C4", 61 gives "C#4" and 12 gives "C0".
    if (note < 1)
        return "-";
    return juce::String (names[note % semitonesPerOctave]) + juce::String (note / semitonesPerOctave - 1);
}

void SequencerComponent::buildStepSelector()
{
    for (int i = 0; i < SeqData::numSteps; ++i)
    {
        // `stepButtons` owns each button. Labels are 1-based, while `i` stays the 0-based step
        // index.
        auto* button = stepButtons.add (new juce::TextButton (juce::String (i + 1)));
        // Selecting a step writes nothing to the session; it only reloads the page for that step.
        button->onClick = [this, i] {
            selectedStep = i;
            refresh();
        };
        addAndMakeVisible (button);
    }
}

void SequencerComponent::buildHiddenFunctions()
{
    // A placeholder item; choosing it hides every hidden-function control.
    hiddenMenu.addItem ("Hidden functions...", hiddenNone);
    hiddenMenu.addItem ("Step resolution", hiddenResolution);
    hiddenMenu.addItem ("Swing", hiddenSwing);
    hiddenMenu.addItem ("Default gate time", hiddenDefaultGate);
    hiddenMenu.addItem ("Tempo", hiddenTempo);
    hiddenMenu.setSelectedId (hiddenNone, juce::dontSendNotification);
    hiddenMenu.onChange = [this] { hiddenFunctionChosen(); };
    addAndMakeVisible (hiddenMenu);

    // Item ids 1..5 map to stored resolutions 0..4, so "1/8" (id 2) stores 1.
    resolutionBox.addItemList ({ "1/16", "1/8", "1/4", "1/2", "1/1" }, 1);
    resolutionBox.onChange = [this] {
        if (refreshing)
            return;
        const auto resolution = resolutionBox.getSelectedId() - 1;
        seqSession.edit ([resolution] (SeqData& d) { d.stepResolution = resolution; });
    };
    // Added hidden; it is shown only when step resolution is chosen.
    addChildComponent (resolutionBox);

    hiddenSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    hiddenSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, hiddenBoxWidth, hiddenBoxHeight);
    hiddenSlider.onValueChange = [this] { hiddenSliderMoved(); };
    addChildComponent (hiddenSlider);

    addChildComponent (styleCaption (hiddenCaption, {}));
}

void SequencerComponent::hiddenFunctionChosen()
{
    if (refreshing)
        return;
    const auto id = hiddenMenu.getSelectedId();
    // Raises `refreshing` while controls are loaded, so the slider and box callbacks do not write
    // the loaded values back.
    const auto wasRefreshing = refreshing;
    refreshing = true;

    resolutionBox.setVisible (false);
    hiddenSlider.setVisible (false);
    hiddenCaption.setVisible (false);

    const auto& seq = seqSession.seq;
    auto showSlider = [this] (const juce::String& caption, double min, double max, double step, double value) {
        hiddenCaption.setText (caption, juce::dontSendNotification);
        hiddenSlider.setRange (min, max, step);
        hiddenSlider.setValue (value, juce::dontSendNotification);
        hiddenSlider.setVisible (true);
        hiddenCaption.setVisible (true);
    };
    switch (id)
    {
        case hiddenResolution:
            // `hiddenMode` is what `hiddenSliderMoved` switches on; mode 1 uses the resolution
            // box, not the slider.
            hiddenMode = 1;
            hiddenCaption.setText ("STEP RESOLUTION", juce::dontSendNotification);
            resolutionBox.setSelectedId (seq.stepResolution + 1, juce::dontSendNotification);
            resolutionBox.setVisible (true);
            hiddenCaption.setVisible (true);
            break;
        case hiddenSwing:
            hiddenMode = 2;
            showSlider ("SWING %", -maxSwing, maxSwing, 1.0, seq.swing);
            break;
        case hiddenDefaultGate:
            hiddenMode = 3;
            showSlider ("DEFAULT GATE %", 0.0, maxGatePercent, 1.0,
                        roundHalfAwayFromZero (seq.defaultGate * (double) maxGatePercent / fullDefaultGate));
            break;
        case hiddenTempo:
            hiddenMode = 4;
            // Stored tenths become BPM: 1200 shows as 120.0.
            showSlider ("TEMPO BPM", minTempoBpm, maxTempoBpm, tempoStepBpm, seq.tempo / (double) tenthsPerBpm);
            break;
        default:
            hiddenMode = 0;
            break;
    }

    // Lays out again so that only the controls shown now take space in the menu row.
    resized();
    refreshing = wasRefreshing;
}

void SequencerComponent::hiddenSliderMoved()
{
    if (refreshing)
        return;
    const auto v = hiddenSlider.getValue();
    switch (hiddenMode)
    {
        case 2:
        {
            // The slider steps by 1 over -75..75, so this is the whole swing value.
            const auto swing = truncated (v);
            seqSession.edit ([swing] (SeqData& d) { d.swing = swing; });
            break;
        }
        case 3:
        {
            // Percent back to the stored 0..72: 50 % stores 36, and 33 % stores 23.76, which
            // rounds to 24 (and shows again as 33).
            const auto gate = roundHalfAwayFromZero (std::clamp (truncated (v), 0, maxGatePercent)
                                                     * (double) fullDefaultGate / maxGatePercent);
            seqSession.edit ([gate] (SeqData& d) { d.defaultGate = gate; });
            break;
        }
        case 4:
        {
            // 120.3 BPM stores 1203; the result is clamped to 0..65535.
            const auto tempo = std::clamp (roundHalfAwayFromZero (v * tenthsPerBpm), 0, maxTempo);
            seqSession.edit ([tempo] (SeqData& d) { d.tempo = tempo; });
            break;
        }
        default:
            break;
    }
}

void SequencerComponent::buildStepEditor()
{
    for (int v = 0; v < SeqData::numVoices; ++v)
    {
        // `voiceRows` owns each row; `v` is captured so every callback edits its own voice.
        auto* row = voiceRows.add (new VoiceRow());
        styleCaption (row->caption, "Voice " + juce::String (v + 1));

        styleHorizontal (row->note, 0.0, maxMidi, 1.0);
        row->note.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Value changes and drag ends both go to `noteMoved`; the flag tells it which one fired.
        row->note.onValueChange = [this, v] { noteMoved (v, false); };
        row->note.onDragEnd = [this, v] { noteMoved (v, true); };

        styleHorizontal (row->velocity, 0.0, maxMidi, 1.0);
        row->velocity.setTextBoxStyle (juce::Slider::TextBoxRight, false, velocityBoxWidth, velocityBoxHeight);
        // Unlike note and gate, velocity is written on every value change, including during a
        // drag.
        row->velocity.onValueChange = [this, v] {
            if (refreshing)
                return;
            // The step is read when the slider moves, so the edit targets the step shown at that
            // moment.
            const auto step = selectedStep;
            const auto velocity = truncated (voiceRows[v]->velocity.getValue());
            seqSession.edit ([step, v, velocity] (SeqData& d) { d.steps[step].velocity[v] = velocity; });
        };

        // Range 0..101, where 0..100 is percent and 101 means tie.
        styleHorizontal (row->gate, 0.0, tieSliderValue, 1.0);
        row->gate.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        row->gate.onValueChange = [this, v] { gateMoved (v, false); };
        row->gate.onDragEnd = [this, v] { gateMoved (v, true); };

        styleRowLabel (row->noteLabel, LookAndFeelMinilogue::accentOrange);
        styleRowLabel (row->gateLabel, LookAndFeelMinilogue::silkscreenWhite);

        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &row->caption, &row->note, &row->noteLabel, &row->velocity, &row->gate, &row->gateLabel })
            addAndMakeVisible (c);
    }
}

void SequencerComponent::noteMoved (int voice, bool dragEnded)
{
    if (refreshing)
        return;
    auto& row = *voiceRows[voice];
    // The label follows the slider at once. While `isHeld` reports the slider held, the write
    // waits for the drag end; a change made without holding it is written immediately.
    const auto note = truncated (row.note.getValue());
    if (! dragEnded)
    {
        row.noteLabel.setText (noteName (note), juce::dontSendNotification);
        if (isHeld (row.note))
            return; // written when the drag ends
    }
    const auto step = selectedStep;
    seqSession.edit ([step, voice, note] (SeqData& d) { d.steps[step].note[voice] = note; });
}

void SequencerComponent::gateMoved (int voice, bool dragEnded)
{
    if (refreshing)
        return;
    auto& row = *voiceRows[voice];
    const auto g = truncated (row.gate.getValue());
    int gate = 0;
    if (dragEnded)
    {
        // 101 stores a tie (255); otherwise the percent is doubled into half-percent units, so 60
        // stores 120.
        gate = g >= tieSliderValue ? tieGate : 2 * juce::jmax (g, 0);
    }
    else
    {
        row.gateLabel.setText (g >= tieSliderValue ? juce::String ("TIE") : juce::String (g) + "%",
                               juce::dontSendNotification);
        if (isHeld (row.gate))
            return; // written when the drag ends
        // Gives the same mapping as the drag-end case, with the percent clamped to 0..100 before
        // doubling.
        gate = g > maxGatePercent ? tieGate : 2 * std::clamp (g, 0, maxGatePercent);
    }
    const auto step = selectedStep;
    seqSession.edit ([step, voice, gate] (SeqData& d) { d.steps[step].gate[voice] = gate; });
}

void SequencerComponent::loadVoiceRow (int voice)
{
    auto& row = *voiceRows[voice];
    const auto& step = seqSession.seq.steps[selectedStep];
    // Held sliders are left alone so that a refresh arriving mid-drag does not pull them back.
    if (! isHeld (row.note))
    {
        row.note.setValue (step.note[voice], juce::dontSendNotification);
        row.noteLabel.setText (noteName (step.note[voice]), juce::dontSendNotification);
    }
    if (! isHeld (row.velocity))
        row.velocity.setValue (step.velocity[voice], juce::dontSendNotification);
    if (! isHeld (row.gate))
    {
        const auto g = step.gate[voice];
        // A tie (255) maps to position 101; any other value is clamped to 0..200 and halved, so
        // 120 gives 60.
        row.gate.setValue (g == tieGate ? tieSliderValue : std::clamp (g, 0, maxGate) / 2, juce::dontSendNotification);
        row.gateLabel.setText (gateText (g), juce::dontSendNotification);
    }
}

// ---- Motion lanes ---------------------------------------------------------------------------------------------

SequencerComponent::MotionPoint SequencerComponent::motionPointOf (int point, int stepLength)
{
    // Maps a lane point to a step and a value index. With a length of 8, point 9 is step 2, index
    // 1. The final point, 32, is not below 8 × 4, so it becomes step 7 at `lastMotionIndex`.
    const auto length = std::clamp (stepLength, 1, SeqData::numSteps);
    const auto step = juce::jmin (point / valuesPerStep, length - 1);
    const auto index = point / valuesPerStep < length ? point % valuesPerStep : lastMotionIndex;
    return { step, index };
}

void SequencerComponent::buildMotionEditor()
{
    for (int j = 0; j < SeqData::numMotionLanes; ++j)
    {
        auto* lane = motionLanes.add (new MotionLane());
        styleCaption (lane->caption, "Slot " + juce::String (j + 1));
        lane->clearButton.onClick = [this, j] { clearMotionLane (j); };
        // Reads straight from the session on every paint, so the curve always shows the current
        // pattern.
        lane->canvas.valueAt = [this, j] (int point) {
            const auto [step, index] = motionPointOf (point, seqSession.seq.stepLength);
            if (step < 0 || step >= SeqData::numSteps || index < 0)
                return 0;
            return seqSession.seq.steps[step].motion[j][index];
        };
        // The canvas reports each point it covers, and each one becomes its own session edit.
        lane->canvas.onDraw = [this, j] (int point, int value) { setMotionPoint (j, point, value); };
        addAndMakeVisible (lane->caption);
        addAndMakeVisible (lane->clearButton);
        addAndMakeVisible (lane->canvas);
    }
}

void SequencerComponent::setMotionPoint (int lane, int point, int value)
{
    // Plain copies: clang 14 cannot capture structured bindings in the lambda below.
    const auto [pointStep, pointIndex] = motionPointOf (point, seqSession.seq.stepLength);
    const int step = pointStep, index = pointIndex;
    // Drops points that map outside the stored steps or lanes.
    if (lane < 0 || lane >= SeqData::numMotionLanes || step < 0 || step >= SeqData::numSteps || index < 0)
        return;
    // Motion values stay within 0..1023.
    const auto v = std::clamp (value, 0, maxMotion);
    seqSession.edit ([lane, step, index, v] (SeqData& d) {
        d.steps[step].motion[lane][index] = v;
        // The end of a step and the start of the next are one moment.
        if (index == lastMotionIndex && step + 1 < laneLength (d))
            d.steps[step + 1].motion[lane][0] = v;
        // A step's first value is mirrored back to the previous step's last value. For example,
        // point 8 sets step 2, index 0, and also step 1 at `lastMotionIndex`.
        if (index == 0 && step > 0)
            d.steps[step - 1].motion[lane][lastMotionIndex] = v;
    });
}

void SequencerComponent::clearMotionLane (int lane)
{
    if (lane < 0 || lane >= SeqData::numMotionLanes)
        return;
    seqSession.edit ([lane] (SeqData& d) {
        // Zeroes the lane in every step, including steps beyond the pattern's length.
        for (auto& step : d.steps)
            for (auto& value : step.motion[lane])
                value = 0;
    });
}

void SequencerComponent::refreshLane (int lane)
{
    const auto& seq = seqSession.seq;
    const auto& slot = seq.motionSlots[lane];
    auto& l = *motionLanes[lane];
    l.caption.setText ("Slot " + juce::String (lane + 1) + "  " + (slot.on ? "on" : "off") + " / "
                           + (slot.smooth ? "smooth" : "stepped") + "  " + destinationName (slot.parameterId),
                       juce::dontSendNotification);
    // One point per motion value plus the closing point: a length of 8 gives 33 points.
    l.canvas.numPoints = valuesPerStep * laneLength (seq) + 1;
    l.canvas.repaint();
}

void SequencerComponent::rebuildLaneMenu (juce::ComboBox& box, const juce::String& title, bool motion)
{
    // Cleared without a notification, so the rebuild never reaches `laneMenuChosen`.
    box.clear (juce::dontSendNotification);
    if (title.isNotEmpty())
        box.addItem (title, laneMenuTitleId);
    for (int s = 0; s < SeqData::numMotionSlots; ++s)
    {
        const auto& slot = seqSession.seq.motionSlots[s];
        const auto on = motion ? slot.on : slot.smooth;
        const auto name = "Slot " + juce::String (s + 1);
        // "* " marks whichever of ON or OFF matches the slot's current setting.
        box.addItem ((on ? "* " : "   ") + name + " ON", firstSlotItemId + 2 * s);
        box.addItem ((on ? "   " : "* ") + name + " OFF", firstSlotItemId + 2 * s + 1);
    }
    // The title is selected again, so picking any slot item changes the selection and fires
    // `onChange`, even when it is the same item as before.
    box.setSelectedId (laneMenuTitleId, juce::dontSendNotification);
}

void SequencerComponent::laneMenuChosen (juce::ComboBox& box, bool motion)
{
    if (refreshing)
        return;
    const auto id = box.getSelectedId();
    // The title (id 1), or no selection (id 0), writes nothing.
    if (id < firstSlotItemId)
        return;
    // For example, id 5 gives slot index 1 with an odd id, so that slot is set OFF; id 4 sets it
    // ON.
    const auto slot = (id - firstSlotItemId) / 2;
    const auto value = id % 2 == 0;
    if (slot >= SeqData::numMotionSlots)
        return;
    seqSession.edit ([slot, value, motion] (SeqData& d) {
        if (motion)
            d.motionSlots[slot].on = value;
        else
            d.motionSlots[slot].smooth = value;
    });
}

void SequencerComponent::MotionLaneCanvas::mouseDown (const juce::MouseEvent& e)
{
    // A click alone sets the single point under the cursor.
    lastPos = e.position;
    paintBetween (e.position, e.position);
}

void SequencerComponent::MotionLaneCanvas::mouseDrag (const juce::MouseEvent& e)
{
    // Fills every point between the previous and the current position, so a fast drag leaves no
    // gaps.
    paintBetween (lastPos, e.position);
    lastPos = e.position;
}

void SequencerComponent::MotionLaneCanvas::paintBetween (juce::Point<float> a, juce::Point<float> b)
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();
    const auto n = numPoints;
    // Nothing happens without a receiver, with fewer than two points, or on an empty canvas.
    if (! onDraw || n < 2 || w <= 0.0 || h <= 0.0)
        return;

    const auto left = a.x <= b.x ? a : b;
    const auto right = a.x <= b.x ? b : a;
    const double xl = left.x, yl = left.y, xr = right.x, yr = right.y;
    const auto last = n - 1;
    // Maps pixel x to a point index. With width 320 and 33 points (`last` is 32), x = 47 gives
    // 4.7, which rounds to point 5.
    const auto i0 = std::clamp (roundHalfToEven (last * xl / w), 0, last);
    const auto i1 = std::clamp (roundHalfToEven (last * xr / w), 0, last);
    // The top of the canvas is 1023 and the bottom is 0. Half height gives 511.5, which rounds to
    // even as 512.
    auto valueAtHeight = [h] (double y) { return roundHalfToEven (maxMotion * std::clamp ((h - y) / h, 0.0, 1.0)); };

    if (i0 <= i1)
    {
        for (int i = i0; i <= i1; ++i)
        {
            // The line through both positions, also beyond them; a vertical move takes the left position's height.
            auto y = yl;
            if (xr > xl)
                y = yl + (i * w / last - xl) * (yr - yl) / (xr - xl);
            onDraw (i, valueAtHeight (y));
        }
    }
    // Repaints after drawing, in addition to any repaint the session edits may cause.
    repaint();
}

void SequencerComponent::MotionLaneCanvas::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::sectionBg);
    const auto n = numPoints;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (! valueAt || n < 2 || w <= 0.0f || h <= 0.0f)
        return;

    // Step boundaries.
    g.setColour (LookAndFeelMinilogue::silkscreenWhite.withAlpha (gridAlpha));
    // One vertical line every `valuesPerStep` points, that is, at each step boundary, placed on a
    // whole pixel.
    for (int i = 0; i < n; i += valuesPerStep)
        g.fillRect ((float) roundHalfToEven ((double) i * w / (n - 1)), 0.0f, 1.0f, h);

    juce::Path curve;
    for (int i = 0; i < n; ++i)
    {
        // Values are clamped for drawing only; 1023 is drawn at the top edge.
        const auto v = (float) std::clamp (valueAt (i), 0, maxMotion);
        const juce::Point<float> p (i * w / (n - 1), h - v * h / maxMotion);
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (LookAndFeelMinilogue::accentOrange.withAlpha (curveAlpha));
    g.strokePath (curve, juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));
}

// ---- Whole-pattern faders -------------------------------------------------------------------------------------

void SequencerComponent::buildOffsetFaders()
{
    // Holds references so that one loop can style all three fader and caption pairs.
    struct Fader
    {
        juce::Label& caption;
        juce::Slider& slider;
        const char* text;
        int min, max, rest;
    };
    const Fader faders[] = {
        { noteOffsetCaption, noteOffset, "Note offset (whole pattern)", -noteOffsetRange, noteOffsetRange, 0 },
        { velocityOffsetCaption, velocityOffset, "Velocity offset (whole pattern)", -maxMidi, maxMidi, 0 },
        { gateScaleCaption, gateScale, "Gate length scale (whole pattern, keeps ratios)", 0, gateScaleMax,
          gateScaleRest },
    };
    for (const auto& f : faders)
    {
        addAndMakeVisible (styleCaption (f.caption, f.text));
        styleHorizontal (f.slider, f.min, f.max, 1.0);
        f.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, velocityBoxWidth, velocityBoxHeight);
        // Each fader starts at its rest value and returns there by double-click.
        f.slider.setValue (f.rest, juce::dontSendNotification);
        f.slider.setDoubleClickReturnValue (true, f.rest); // also Alt-click
        addAndMakeVisible (f.slider);
    }

    // Copies the page's steps and starts a new `GestureBase`. The note and velocity faders share
    // both, since only one can be dragged at a time.
    auto takeOffsetSnapshot = [this] {
        std::copy (std::begin (seqSession.seq.steps), std::end (seqSession.seq.steps), offsetSnapshot);
        offsetSnapshotValid = true;
        offsetBase = std::make_shared<GestureBase>();
    };

    // Note offset: applied when the gesture ends (or at once for a change made without the mouse held).
    noteOffset.onDragStart = takeOffsetSnapshot;
    // A change made while held writes nothing. A change outside a drag is applied only while a
    // snapshot is valid.
    noteOffset.onValueChange = [this] {
        if (refreshing || isHeld (noteOffset) || ! offsetSnapshotValid)
            return;
        applyNoteOffset (truncated (noteOffset.getValue()));
    };
    // Applies the final offset, then sets the fader back to 0, so every gesture's offset counts
    // from its own snapshot.
    noteOffset.onDragEnd = [this] {
        if (offsetSnapshotValid)
            applyNoteOffset (truncated (noteOffset.getValue()));
        noteOffset.setValue (0.0, juce::dontSendNotification);
        offsetSnapshotValid = false;
    };

    // Velocity offset: follows the fader while it moves, always from the snapshot.
    velocityOffset.onDragStart = takeOffsetSnapshot;
    // Each value is applied to the snapshot, not to the last result, so moving back to 0 restores
    // the original velocities.
    velocityOffset.onValueChange = [this] {
        if (refreshing || ! offsetSnapshotValid)
            return;
        applyVelocityOffset (truncated (velocityOffset.getValue()));
    };
    velocityOffset.onDragEnd = [this] {
        velocityOffset.setValue (0.0, juce::dontSendNotification);
        offsetSnapshotValid = false;
    };

    // A snapshot is taken only when none is valid; both session broadcasts and drag ends clear it.
    gateScale.onDragStart = [this] {
        if (! gateSnapshotValid)
        {
            std::copy (std::begin (seqSession.seq.steps), std::end (seqSession.seq.steps), gateSnapshot);
            gateSnapshotValid = true;
            gateBase = std::make_shared<GestureBase>();
        }
        gateGestureActive = true;
    };
    gateScale.onValueChange = [this] {
        if (refreshing || isHeld (gateScale) || ! gateGestureActive)
            return;
        // The fader's percent becomes a factor: 150 scales by 1.5.
        applyGateScale (gateScale.getValue() / gateScaleRest);
    };
    // Applies the final factor, then sets the fader back to 100 %.
    gateScale.onDragEnd = [this] {
        if (gateGestureActive)
            applyGateScale (gateScale.getValue() / gateScaleRest);
        gateScale.setValue (gateScaleRest, juce::dontSendNotification);
        gateGestureActive = false;
        gateSnapshotValid = false; // the next gesture starts from the pattern as this one left it
    };
}

// Each fader edit runs twice: on the page's pattern from the gesture's snapshot, and on the synthesizer's fresh read
// from where the gesture started there, so a program changed on the synthesizer meanwhile is scaled, not replaced.
void SequencerComponent::applyNoteOffset (int semitones)
{
    // Shifts each note within 1..127, so 120 + 24 stores 127, and notes of 0 are left unchanged.
    const auto shift = [semitones] (const Steps& from, SeqData& d) {
        for (int s = 0; s < SeqData::numSteps; ++s)
            for (int v = 0; v < SeqData::numVoices; ++v)
                if (const auto note = from[(size_t) s].note[v]; note != 0) // voices without a note stay without one
                    d.steps[s].note[v] = std::clamp (note + semitones, 1, maxMidi);
    };
    // Created here when no drag has made one, for a change applied without a drag.
    if (offsetBase == nullptr)
        offsetBase = std::make_shared<GestureBase>();
    // The first edit works from a by-value copy of the snapshot. The second shares `offsetBase`,
    // so every edit of one gesture picks its base by comparing notes and then records its own
    // write.
    seqSession.edit ([shift, snapshot = copyOf (offsetSnapshot)] (SeqData& d) { shift (snapshot, d); },
                     [shift, base = offsetBase] (SeqData& d) {
                         shift (base->startFor (d, noteOf), d);
                         base->wrote (d);
                     });
}

void SequencerComponent::applyVelocityOffset (int steps)
{
    // Every voice is shifted, whether or not it holds a note; the result is clamped to 0..127, so
    // 100 - 127 stores 0.
    const auto shift = [steps] (const Steps& from, SeqData& d) {
        for (int s = 0; s < SeqData::numSteps; ++s)
            for (int v = 0; v < SeqData::numVoices; ++v)
                d.steps[s].velocity[v] = std::clamp (from[(size_t) s].velocity[v] + steps, 0, maxMidi);
    };
    if (offsetBase == nullptr)
        offsetBase = std::make_shared<GestureBase>();
    seqSession.edit ([shift, snapshot = copyOf (offsetSnapshot)] (SeqData& d) { shift (snapshot, d); },
                     [shift, base = offsetBase] (SeqData& d) {
                         // Compares velocities to decide whether the read still carries this
                         // gesture's last write.
                         shift (base->startFor (d, velocityOf), d);
                         base->wrote (d);
                     });
}

void SequencerComponent::applyGateScale (double factor)
{
    // Scaled gates are clamped to 0..200: 120 × 1.5 stores 180, 150 × 2 stores 200, and 3 × 0.5
    // gives 1.5, which rounds to 2.
    const auto scale = [factor] (const Steps& from, SeqData& d) {
        for (int s = 0; s < SeqData::numSteps; ++s)
            for (int v = 0; v < SeqData::numVoices; ++v)
                if (const auto gate = from[(size_t) s].gate[v]; gate != tieGate) // ties stay ties
                    d.steps[s].gate[v] = std::clamp (roundHalfAwayFromZero (gate * factor), 0, maxGate);
    };
    // `gateBase` is separate from `offsetBase`, and its snapshot survives between drags until a
    // broadcast or a drag end clears it.
    if (gateBase == nullptr)
        gateBase = std::make_shared<GestureBase>();
    seqSession.edit ([scale, snapshot = copyOf (gateSnapshot)] (SeqData& d) { scale (snapshot, d); },
                     [scale, base = gateBase] (SeqData& d) {
                         // Compares gates to decide whether the read still carries this gesture's
                         // last write.
                         scale (base->startFor (d, gateOf), d);
                         base->wrote (d);
                     });
}
