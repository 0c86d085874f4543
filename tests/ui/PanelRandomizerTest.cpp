// The panel randomizer: what it visits and never touches, its limits over many seeds, the draws it skips, the order
// in which the multi engine's parameter rows follow the subtype, and one randomization reaching the simulated
// synthesizer's edit buffer.
#include "ui/PanelFixture.h"

#include "device/ParamLayout.h"
#include "ui/PanelRandomizer.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace
{
using Page = PanelV2Component;
using Kind = PanelRandomizer::Kind;

// Number of seeds each statistical test runs; the spread bounds checked after the loops rely on
// this many draws.
constexpr int seedCount = 200;
// Upper end of the page's ten-bit sliders; the caps below are fractions of it, for example 0.7 x
// 1023 = 716.1.
constexpr double tenBitMax = 1023.0;

// A panel with scanned user oscillators (units with six, two and three rows) and mod effects, whose processor
// timers are stopped: only the page's own callbacks and the writers the tests drive send anything.
class PanelRandomizerTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        // Runs the base setup first, which clears the scanner's names; the ones set below must
        // come after it.
        PanelFixture::SetUp();
        auto& p = processor();
        p.midi.timerCallback(); // the global data the page asked for, so that read is over
        settle();
        // Slot numbers 0, 1, 2 and 4 leave a gap at 3, so the menus are built from a sparse map.
        p.userSlotScanner.names[4] = { { 0, "waves" }, { 1, "pluck2" }, { 2, "mo2fm" }, { 4, "two" } };
        p.userSlotScanner.names[1] = { { 0, "chorus" }, { 3, "flanger" } };
        // Only a rebuild makes the multi and mod subtype menus pick up the names set just above.
        page->rebuildMultiSubtypes();
        page->rebuildModSubtypes();
        // Drops what the setup sent, so each test sees only the traffic its own randomization
        // causes.
        forgetTraffic();
    }

    void randomize (int seed)
    {
        // A fresh generator per call, so the same seed always replays the same draws.
        juce::Random random (seed);
        PanelRandomizer (*page, random).run();
    }

    // Runs the message loop until every callback queued so far (and what those queue in turn) has run.
    static void settle()
    {
        // Each pass posts a marker that runs after everything queued before it; the second pass
        // also covers callbacks queued while the first pass ran.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::atomic<bool> done { false };
            // done is captured by reference; runMessagesUntil below keeps dispatching messages
            // until the marker sets it.
            juce::MessageManager::callAsync ([&done] { done = true; });
            ProcessorFixture::runMessagesUntil (done);
        }
    }

    // NRPN numbers and their last values, from the synthesizer's received control changes.
    std::map<int, int> nrpnsSent() const
    {
        std::map<int, int> out;
        const auto& m = fixture.synth.receivedOther;
        // Every offset is tried, not only multiples of three, since other control changes can sit
        // between the triples; i + 2 < size keeps the third read in range.
        for (size_t i = 0; i + 2 < m.size(); ++i)
            if (m[i].isControllerOfType (99) && m[i + 1].isControllerOfType (98) && m[i + 2].isControllerOfType (6))
                out[m[i + 1].getControllerValue()] = m[i + 2].getControllerValue();
        return out;
    }

    // Drops the traffic and the writer's pending debounce, so no read goes out between seeds.
    void nextSeed()
    {
        forgetTraffic();
        // Without this the writer's debounce could fire during the next seed's settle and send a
        // read.
        processor().editBufferWriter.stopTimer();
    }

    // segmentValues maps a switch to one stored value per segment; the switch must have an entry,
    // since operator[] would insert an empty vector and the index would leave it.
    int storedValue (XdSegmented* s) { return page->segmentValues[s][(size_t) s->selected]; }
};

// Every control the randomizer must leave alone, as one comparable text.
juce::String untouchedState (Page& p, const SoftwareLfoEngine& engine)
{
    // Values are joined with "|" into one string, so one equality check covers every control at
    // once and a failure prints them all.
    juce::StringArray s;
    for (auto* k : { p.progLevelKnob, p.masterTuneKnob, p.transposeKnob })
        s.add (juce::String (k->slider.getValue()));
    for (auto* f : { p.cv1Fader, p.cv2Fader })
        s.add (juce::String (f->slider.getValue()));
    for (auto* b : { p.cv1Assign, p.cv2Assign })
        s.add (juce::String (b->getSelectedId()));
    s.add (juce::String (p.cvModeSwitch->selected));
    s.add (juce::String (p.lfoPageSwitch.selected));
    s.add (juce::String (p.joyPad.dot.x) + "," + juce::String (p.joyPad.dot.y));
    // The LFO engine's snapshot covers LFO 2 and 3 and the logic and crossfade settings, so a
    // change to any of them shows up in the text.
    const auto lfo = engine.captureSnapshot();
    for (const auto& l : { lfo.lfo2, lfo.lfo3 })
        s.add (juce::String (l.waveform) + " " + juce::String (l.rateMode) + " " + juce::String (l.rate) + " "
               + juce::String (l.slew) + " " + juce::String ((int) l.keySync) + " " + juce::String (l.target) + " "
               + juce::String (l.depth));
    s.add (juce::String (lfo.logicFunction) + " " + juce::String (lfo.logicTarget) + " " + juce::String (lfo.logicDepth)
           + " " + juce::String (lfo.xfadeMix) + " " + juce::String (lfo.xfadeTarget) + " "
           + juce::String (lfo.xfadeDepth));
    return s.joinIntoString ("|");
}

double fraction (XdKnob* k)
{
    const auto& s = k->slider;
    // Position as a 0..1 share of the slider's range, so knobs with different ranges compare on
    // one scale.
    return (s.getValue() - s.getMinimum()) / (s.getMaximum() - s.getMinimum());
}

// A value of any control the plan names, to see that it moved.
double valueOf (const PanelRandomizer::Step& step)
{
    // A step with a slider is read from it first; otherwise the control's type picks the reading.
    if (step.slider != nullptr)
        return step.slider->getValue();
    if (auto* b = dynamic_cast<juce::ComboBox*> (step.control))
        return b->getSelectedId();
    if (auto* s = dynamic_cast<XdSegmented*> (step.control))
        return s->selected;
    if (auto* w = dynamic_cast<XdWaveSelector*> (step.control))
        return w->wave;
    if (auto* t = dynamic_cast<juce::ToggleButton*> (step.control))
        return t->getToggleState() ? 1 : 0;
    // Any other control kind yields -1 every time, which would show as a single value in the
    // spread check.
    return -1;
}

TEST_F (PanelRandomizerTest, VisitsEverySynthesisControlOnceAndNeverTheGlobalCvInOrLfoPageControls)
{
    auto& p = *page;
    // Starts from every control list of the page, then removes the global and CV IN controls,
    // which the plan must skip.
    std::set<juce::Component*> expected;
    for (auto* k : p.knobs)
        expected.insert (k);
    for (auto* f : p.hFaders)
        expected.insert (f);
    for (auto* f : p.vFaders)
        expected.insert (f);
    for (auto* s : p.switches)
        expected.insert (s);
    for (auto* w : p.waveSelectors)
        expected.insert (w);
    for (auto* b : p.combos)
        expected.insert (b);
    for (auto* t : p.toggles)
        expected.insert (t);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             p.progLevelKnob, p.masterTuneKnob, p.transposeKnob, p.cvModeSwitch, p.cv1Assign, p.cv2Assign, p.cv1Fader,
             p.cv2Fader })
        expected.erase (c);

    // plan only lists the steps; it does no drawing, so it can be compared against the page's
    // lists directly.
    const auto plan = PanelRandomizer::plan (p);
    std::set<juce::Component*> visited;
    for (const auto& step : plan)
        visited.insert (step.control);
    // A set drops duplicates, so equal sizes mean no control appears in two steps.
    EXPECT_EQ (visited.size(), plan.size()); // none twice
    EXPECT_EQ (visited, expected);
}

TEST_F (PanelRandomizerTest, DrawsComeFromTheGivenSourceInVisitingOrder)
{
    constexpr int seed = 4711;
    // twin, seeded alike, replays the randomizer's draws in order.
    juce::Random twin (seed);
    randomize (seed);
    // X+ and X- take the first two draws, anywhere in 0..1023, snapped to whole steps.
    EXPECT_EQ (page->bendPlusFader->slider.getValue(), std::floor (tenBitMax * twin.nextDouble() + 0.5));
    EXPECT_EQ (page->bendMinusFader->slider.getValue(), std::floor (tenBitMax * twin.nextDouble() + 0.5));
    // The third draw picks the Y+ assign menu's id in 1..29.
    EXPECT_EQ (page->yPlusAssign->getSelectedId(), twin.nextInt (29) + 1);
    EXPECT_EQ (page->statusLabel.getText(), "Randomized.");
}

TEST_F (PanelRandomizerTest, LimitsHoldOverManySeeds)
{
    auto& p = *page;
    const auto untouched = untouchedState (p, processor().lfoEngine);
    const auto plan = PanelRandomizer::plan (p);
    std::vector<std::set<double>> seen (plan.size());
    double lowestVco1 = 1.0;
    double lowestVco2 = 1.0;
    double lowestMulti = 1.0;
    double highestDelayDepth = 0.0;
    double highestReverbDepth = 0.0;
    int hiddenRows = 0;

    for (int seed = 1; seed <= seedCount; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // The multi rows are snapshotted before each seed so a hidden row can be shown to keep its
        // old value.
        std::array<double, 6> rowsBefore {};
        for (size_t r = 0; r < rowsBefore.size(); ++r)
            rowsBefore[r] = p.multiParamFaders[r]->slider.getValue();
        // Cleared first, so the "Randomized." read below proves this run set it.
        p.statusLabel.setText ({}, juce::dontSendNotification);

        randomize (seed);
        settle();

        EXPECT_EQ (p.statusLabel.getText(), "Randomized.");
        EXPECT_EQ (untouchedState (p, processor().lfoEngine), untouched);
        EXPECT_TRUE (processor().globalWriter.edits.empty());
        for (const auto& message : sent()) // no joystick
            for (const auto* start : { "bend", "cc 1 ", "cc 2 " })
                EXPECT_NE (message.rfind (start, 0), 0u) << message;
        for (const auto& [nrpn, value] : nrpnsSent()) // no CV IN, no Prog Level
            EXPECT_TRUE ((nrpn < 40 || nrpn > 44) && nrpn != 63) << "NRPN " << nrpn;

        // Depth knobs are capped at 0.7 x 1023 = 716.1; mixer VCO 2 and multi must stay at or
        // above half, 511.5.
        EXPECT_LE (p.delayDepthKnob->slider.getValue(), 0.7 * tenBitMax);
        EXPECT_LE (p.reverbDepthKnob->slider.getValue(), 0.7 * tenBitMax);
        EXPECT_GE (p.mixerVco2Knob->slider.getValue(), 0.5 * tenBitMax);
        EXPECT_GE (p.mixerMultiKnob->slider.getValue(), 0.5 * tenBitMax);
        lowestVco1 = std::min (lowestVco1, fraction (p.mixerVco1Knob));
        lowestVco2 = std::min (lowestVco2, fraction (p.mixerVco2Knob));
        lowestMulti = std::min (lowestMulti, fraction (p.mixerMultiKnob));
        highestDelayDepth = std::max (highestDelayDepth, fraction (p.delayDepthKnob));
        highestReverbDepth = std::max (highestReverbDepth, fraction (p.reverbDepthKnob));

        if (p.multiTypeSwitch->selected == 2) // NOISE hides every row
            for (size_t r = 0; r < rowsBefore.size(); ++r)
            {
                ++hiddenRows;
                EXPECT_FALSE (p.multiParamFaders[r]->isVisible());
                EXPECT_EQ (p.multiParamFaders[r]->slider.getValue(), rowsBefore[r]) << "hidden row " << r;
            }

        // Records each step's value per seed, for the spread check after the loop.
        for (size_t i = 0; i < plan.size(); ++i)
            seen[i].insert (valueOf (plan[i]));
        nextSeed();
    }

    // The limits are edges, not the whole range: the capped and upper-half knobs still spread over their share.
    EXPECT_LT (lowestVco1, 0.1);
    EXPECT_LT (lowestVco2, 0.55);
    EXPECT_LT (lowestMulti, 0.55);
    EXPECT_GT (highestDelayDepth, 0.65);
    EXPECT_GT (highestReverbDepth, 0.65);
    EXPECT_GT (hiddenRows, 0);

    // Every control of the plan moved: switches through all their segments, the rest to several values.
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const auto* s = dynamic_cast<XdSegmented*> (plan[i].control);
        // A switch must have shown every segment over the seeds; any other control at least two
        // different values.
        const auto wanted = s != nullptr ? (size_t) s->items.size() : (size_t) 2;
        EXPECT_GE (seen[i].size(), wanted) << "step " << i;
    }
}

// The multi engine's parameter rows take their draws after the subtype has rebuilt them, so what the page shows and
// what it queues for the program is the draw, not the program's stored value brought back.
TEST_F (PanelRandomizerTest, ParameterRowsKeepTheirDrawsAfterTheSubtypeChanges)
{
    auto& p = *page;
    for (int r = 0; r < ParamLayout::paramRowCount; ++r)
    {
        // Stored bytes that map to known row values, so a row rebuilt from the program after its
        // draw would land on a predictable value.
        processor().editBuffer.bytes[(size_t) (ParamLayout::vpmParams + r)] = 100; // VPM rows show 0
        processor().editBuffer.bytes[(size_t) (ParamLayout::userParams + r)] = 0;  // user rows show their lowest
    }
    int visibleRows = 0;
    int rowsAtStoredValue = 0;
    for (int seed = 1; seed <= seedCount; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        randomize (seed);
        settle();

        const auto type = p.multiTypeSwitch->selected;
        if (type == 2)
            continue; // NOISE has no rows
        // Segment 0 reads the user rows, the others the VPM rows; segment 2 was skipped above.
        const auto base = type == 0 ? ParamLayout::userParams : ParamLayout::vpmParams;
        // Edits are replayed onto an empty record, so a byte exists only where some edit wrote it;
        // hence the size check below.
        const auto queued = editedProgram();
        for (int r = 0; r < ParamLayout::paramRowCount; ++r)
        {
            auto* f = p.multiParamFaders[(size_t) r];
            if (! f->isVisible())
                continue;
            ++visibleRows;
            const auto kind = p.paramRowDefs[(size_t) r].kind;
            const auto shown = (int) std::lround (f->slider.getValue());
            const auto stored = ParamLayout::readByte (processor().editBuffer, base + r);
            // Counts rows whose shown value is exactly what the stored byte would give back.
            rowsAtStoredValue += shown == ParamLayout::paramRowFromByte (kind, stored) ? 1 : 0;
            // A draw equal to the value shown before sends nothing, so only a queued byte is compared.
            if ((int) queued.bytes.size() > base + r && queued.bytes[(size_t) (base + r)] != 0)
                EXPECT_EQ (queued.bytes[(size_t) (base + r)], ParamLayout::paramRowToByte (kind, shown)) << "row " << r;
        }
        forgetTraffic();
    }
    // Makes sure enough rows were checked for the ratio below to mean something.
    ASSERT_GT (visibleRows, 100);
    // Rows rebuilt from the program after their draws would sit at the stored value nearly every time.
    EXPECT_LT (rowsAtStoredValue * 4, visibleRows);
}

// Controls that take no draw now are left alone and cost no draw, so the controls after them get the same values.
struct SkipCase
{
    const char* name;
    // Its call changes the page before the test takes the state it compares.
    std::function<PanelRandomizer::Step (Page&)> prepare; // makes the control undrawable, returns its step
    // Reads the one value that must not change.
    std::function<double (Page&)> state;
};

class PanelRandomizerSkips : public PanelRandomizerTest, public ::testing::WithParamInterface<SkipCase>
{
};

TEST_P (PanelRandomizerSkips, LeavesTheControlAloneWithoutADraw)
{
    // prepare runs before forgetTraffic, so whatever the preparation sent is not counted.
    const auto step = GetParam().prepare (*page);
    forgetTraffic();
    const auto before = GetParam().state (*page);
    juce::Random random (99);
    juce::Random twin (99);
    // randomize runs a single step, not the whole plan.
    PanelRandomizer (*page, random).randomize (step);
    settle();
    EXPECT_EQ (GetParam().state (*page), before);
    // Both generators share seed 99; equal next values mean the step consumed no draw.
    EXPECT_EQ (random.nextInt(), twin.nextInt());
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().editBufferWriter.edits.empty());
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P (
    Controls, PanelRandomizerSkips,
    ::testing::Values (
        SkipCase { "MenuWithoutItems",
                   [] (Page& p) {
                       // With no items there is nothing to pick an id from.
                       p.arpRateBox->clear (juce::dontSendNotification);
                       return PanelRandomizer::Step { Kind::menu, p.arpRateBox };
                   },
                   [] (Page& p) { return (double) p.arpRateBox->getSelectedId(); } },
        SkipCase { "HiddenModUserMenu",
                   [] (Page& p) {
                       // A synchronous notification, so the mod user menu is already hidden when
                       // the step runs.
                       p.modTypeBox->setSelectedId (1, juce::sendNotificationSync); // CHORUS hides it
                       return PanelRandomizer::Step { Kind::visibleMenu, p.modUserBox };
                   },
                   [] (Page& p) { return (double) p.modUserBox->getSelectedId(); } },
        SkipCase { "HiddenParamRow",
                   [] (Page& p) {
                       p.multiTypeSwitch->selected = 2;
                       // The selected field is set and onChange called by hand, as a click would,
                       // so the rows are hidden before the step runs.
                       p.multiTypeSwitch->onChange (2); // NOISE hides every row
                       return PanelRandomizer::Step { Kind::visibleFader, p.multiParamFaders[0],
                                                      &p.multiParamFaders[0]->slider };
                   },
                   [] (Page& p) { return p.multiParamFaders[0]->slider.getValue(); } },
        SkipCase { "SwitchWithoutStoredValues",
                   [] (Page& p) {
                       // Erasing the switch's entry leaves it with no stored values to draw from.
                       p.segmentValues.erase (p.driveSwitch);
                       return PanelRandomizer::Step { Kind::segmented, p.driveSwitch };
                   },
                   [] (Page& p) { return (double) p.driveSwitch->selected; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PanelRandomizerTest, ToggleIsClickedOnlyWhenTheDrawDiffers)
{
    for (const bool sameState : { true, false })
    {
        SCOPED_TRACE (sameState ? "already drawn" : "differs");
        // peek uses the same seed as random below, so its first bool is the value the step will
        // draw.
        juce::Random peek (5);
        const auto drawn = peek.nextBool();
        page->modToggle->setToggleState (sameState ? drawn : ! drawn, juce::dontSendNotification);
        forgetTraffic();

        juce::Random random (5);
        PanelRandomizer (*page, random).randomize ({ Kind::toggle, page->modToggle });
        // Right after randomize the state is still the old one; the click runs only on the message
        // loop.
        EXPECT_EQ (page->modToggle->getToggleState(), sameState ? drawn : ! drawn); // the click comes later
        settle();
        EXPECT_EQ (page->modToggle->getToggleState(), drawn);
        const auto expected = sameState ? std::vector<std::string> {}
                                        : std::vector<std::string> { drawn ? "cc 92 127" : "cc 92 0" };
        EXPECT_EQ (sent(), expected);
    }
}

TEST_F (PanelRandomizerTest, SwitchesAndWavesReportAtOnceSlidersAndMenusLater)
{
    juce::Random random (3);
    PanelRandomizer r (*page, random);
    r.randomize ({ Kind::segmented, page->driveSwitch });
    r.randomize ({ Kind::wave, page->vco1Wave });
    // Both controls send at once, each segment index picking 0, 64 or 127; segment 1, for example,
    // sends 64.
    const std::vector<std::string> atOnce { "cc 84 " + std::to_string (std::vector<int> { 0, 64, 127 }
                                                                            [(size_t) page->driveSwitch->selected]),
                                            "cc 50 " + std::to_string (std::vector<int> { 0, 64, 127 }
                                                                           [(size_t) page->vco1Wave->wave]) };
    EXPECT_EQ (sent(), atOnce);

    // Set without notification, so these setups add nothing to the traffic.
    page->cutoffKnob->slider.setValue (0.0, juce::dontSendNotification);
    page->delayTypeBox->setSelectedId (1, juce::dontSendNotification);
    r.randomize ({ Kind::uniform, page->cutoffKnob, &page->cutoffKnob->slider });
    r.randomize ({ Kind::menu, page->delayTypeBox });
    // The slider and menu draws have sent nothing yet; their messages come only when the loop
    // runs.
    EXPECT_EQ (sent(), atOnce);
    settle();
    EXPECT_GT (sent().size(), atOnce.size());
}

// ---- One randomization against the simulated synthesizer ----

// A parameter as the synthesizer's edit buffer should hold it after the randomization.
struct Expected
{
    // Label shown with a failing comparison.
    std::string what;
    // Byte offset into the synthesizer's edit buffer.
    int offset;
    int value;
    // True reads the value with readWide; false reads the single byte at offset.
    bool wide;
};

class PanelRandomizerOnSynth : public PanelRandomizerTest
{
protected:
    // The synthesizer and the page start on the same valid program, including the controls the refresh leaves alone.
    void SetUp() override
    {
        PanelRandomizerTest::SetUp();
        auto& synth = fixture.synth;
        // The synthesizer and the processor start from the same init program, and refreshFromPatch
        // pushes it into the page.
        synth.editBuffer = PatchData::makeInit().bytes;
        processor().editBuffer = PatchData (synth.editBuffer);
        page->refreshFromPatch (true);
        const auto& b = synth.editBuffer;
        page->ccSetters[5] (b[ParamLayout::portamento]);
        page->ccSetters[27] (SimulatedMinilogueXD::readWide (b, ParamLayout::voiceModeDepth));
        // The mix is read wide and shifted right by three to the CC scale, the inverse of the << 3
        // below: 1016 >> 3 = 127.
        page->ccSetters[107] (SimulatedMinilogueXD::readWide (b, ParamLayout::delayMix) >> 3);
        page->ccSetters[110] (SimulatedMinilogueXD::readWide (b, ParamLayout::reverbMix) >> 3);
        // Drops the setup's traffic and edits, so only the randomization's reach the synthesizer.
        forgetTraffic();
    }

    // Lets the edit-buffer writer read the synthesizer's program, apply the page's edits and write it back.
    void exchange()
    {
        auto& writer = processor().editBufferWriter;
        // At most 20 ticks, while edits are pending or the writer awaits a reply; each tick runs
        // the writer and then the MIDI timer that handles the synthesizer's answers.
        for (int tick = 0; tick < 20 && (! writer.edits.empty() || writer.awaiting); ++tick)
        {
            writer.timerCallback();
            processor().midi.timerCallback();
        }
    }

    std::vector<Expected> expectedProgram()
    {
        auto& p = *page;
        std::vector<Expected> e;
        // Wide values come from ten-bit sliders and are cast to int; bytes are passed as already
        // computed.
        const auto wide = [&e] (const char* what, int offset, double value) {
            e.push_back ({ what, offset, (int) value, true });
        };
        const auto byte = [&e] (const char* what, int offset, int value) { e.push_back ({ what, offset, value, false }); };

        byte ("portamento", ParamLayout::portamento, (int) p.portamentoKnob->slider.getValue());
        wide ("voice depth", ParamLayout::voiceModeDepth, p.voiceDepthKnob->slider.getValue());
        byte ("vco 1 wave", ParamLayout::vco1Wave, p.vco1Wave->wave);
        byte ("vco 1 octave", ParamLayout::vco1Octave, storedValue (p.vco1Octave));
        wide ("vco 1 pitch", ParamLayout::vco1Pitch, p.vco1Pitch->slider.getValue());
        wide ("vco 1 shape", ParamLayout::vco1Shape, p.vco1Shape->slider.getValue());
        byte ("vco 2 wave", ParamLayout::vco2Wave, p.vco2Wave->wave);
        byte ("vco 2 octave", ParamLayout::vco2Octave, storedValue (p.vco2Octave));
        wide ("vco 2 pitch", ParamLayout::vco2Pitch, p.vco2Pitch->slider.getValue());
        wide ("vco 2 shape", ParamLayout::vco2Shape, p.vco2Shape->slider.getValue());
        // One three-way switch feeds two bytes: segment 1 sets sync, segment 2 ring, segment 0
        // neither.
        byte ("sync", ParamLayout::sync, p.syncRingSwitch->selected == 1 ? 1 : 0);
        byte ("ring", ParamLayout::ring, p.syncRingSwitch->selected == 2 ? 1 : 0);
        wide ("cross mod", ParamLayout::crossMod, p.crossModKnob->slider.getValue());
        const auto engine = storedValue (p.multiTypeSwitch);
        byte ("engine type", ParamLayout::multiType, engine);
        // The shape and shift pair's offsets depend on the engine type, so only the selected
        // engine's pair is expected to move.
        wide ("shape of the engine", ParamLayout::multiShapeOffset (engine), p.multiShapeKnob->slider.getValue());
        wide ("shift of the engine", ParamLayout::multiShiftOffset (engine), p.multiShiftFader->slider.getValue());
        wide ("mixer vco 1", ParamLayout::mixerVco1, p.mixerVco1Knob->slider.getValue());
        wide ("mixer vco 2", ParamLayout::mixerVco2, p.mixerVco2Knob->slider.getValue());
        wide ("mixer multi", ParamLayout::mixerMulti, p.mixerMultiKnob->slider.getValue());
        wide ("cutoff", ParamLayout::cutoff, p.cutoffKnob->slider.getValue());
        wide ("resonance", ParamLayout::resonance, p.resonanceKnob->slider.getValue());
        byte ("drive", ParamLayout::drive, storedValue (p.driveSwitch));
        byte ("key track", ParamLayout::keyTrack, storedValue (p.keyTrackSwitch));
        const int ampEg[] = { ParamLayout::ampEgAttack, ParamLayout::ampEgDecay, ParamLayout::ampEgSustain,
                              ParamLayout::ampEgRelease };
        for (size_t i = 0; i < 4; ++i)
            wide ("amp eg", ampEg[i], p.ampEgKnobs[i]->slider.getValue());
        const int eg[] = { ParamLayout::egAttack, ParamLayout::egDecay, ParamLayout::egInt };
        for (size_t i = 0; i < 3; ++i)
            wide ("eg", eg[i], p.egKnobs[i]->slider.getValue());
        byte ("eg target", ParamLayout::egTarget, storedValue (p.egTargetSwitch));
        byte ("lfo wave", ParamLayout::lfoWave, storedValue (p.lfoWaveSwitch));
        byte ("lfo mode", ParamLayout::lfoMode, storedValue (p.lfoModeSwitch));
        wide ("lfo rate", ParamLayout::lfoRate, p.lfoRateKnob->slider.getValue());
        wide ("lfo int", ParamLayout::lfoInt, p.lfoIntKnob->slider.getValue());
        byte ("lfo target", ParamLayout::lfoTarget, storedValue (p.lfoTargetSwitch));
        byte ("mod on", ParamLayout::modOn, p.modToggle->getToggleState() ? 1 : 0);
        wide ("mod time", ParamLayout::modTime, p.modTimeKnob->slider.getValue());
        wide ("mod depth", ParamLayout::modDepth, p.modDepthKnob->slider.getValue());
        byte ("delay on", ParamLayout::delayOn, p.delayToggle->getToggleState() ? 1 : 0);
        wide ("delay time", ParamLayout::delayTime, p.delayTimeKnob->slider.getValue());
        wide ("delay depth", ParamLayout::delayDepth, p.delayDepthKnob->slider.getValue());
        byte ("reverb on", ParamLayout::reverbOn, p.reverbToggle->getToggleState() ? 1 : 0);
        wide ("reverb time", ParamLayout::reverbTime, p.reverbTimeKnob->slider.getValue());
        wide ("reverb depth", ParamLayout::reverbDepth, p.reverbDepthKnob->slider.getValue());
        // The fader's 0..1023 is rescaled to 0..127 and shifted left by three: 1023 gives 127,
        // stored as 1016.
        const auto mix = [] (XdHFader* f) { return (int) std::lround (f->slider.getValue() / tenBitMax * 127) << 3; };
        wide ("delay mix", ParamLayout::delayMix, mix (p.delayMixFader));
        wide ("reverb mix", ParamLayout::reverbMix, mix (p.reverbMixFader));
        // 0 maps to 0, 512 to 100, 1023 to 511 / 512 x 100 + 100 = 199.8, rounded to 200.
        const auto range = [] (XdHFader* f) {
            return (int) std::lround ((f->slider.getValue() - 512.0) / 512.0 * 100.0 + 100.0);
        };
        // Menu ids start at 1, the stored assign value at 0.
        byte ("y+ assign", ParamLayout::joyYPlusAssign, p.yPlusAssign->getSelectedId() - 1);
        byte ("y+ range", ParamLayout::joyYPlusRange, range (p.yPlusFader));
        byte ("y- assign", ParamLayout::joyYMinusAssign, p.yMinusAssign->getSelectedId() - 1);
        byte ("y- range", ParamLayout::joyYMinusRange, range (p.yMinusFader));
        byte ("eg vel", ParamLayout::egVelocity, (int) p.egVelFader->slider.getValue());
        byte ("amp eg vel", ParamLayout::ampEgVelocity, (int) p.ampEgVelFader->slider.getValue());
        byte ("multi octave", ParamLayout::multiOctave, storedValue (p.multiOctaveSwitch));
        byte ("routing", ParamLayout::multiRouting, p.multiRoutingSwitch->selected);
        // Noise has no rows; for the others only visible rows are expected, written at the base
        // the engine type selects.
        if (engine != ParamLayout::multiTypeNoise)
        {
            const auto base = engine == ParamLayout::multiTypeUser ? ParamLayout::userParams : ParamLayout::vpmParams;
            for (int r = 0; r < ParamLayout::paramRowCount; ++r)
                if (p.multiParamFaders[(size_t) r]->isVisible())
                    byte ("param row", base + r,
                          ParamLayout::paramRowToByte (p.paramRowDefs[(size_t) r].kind,
                                                       (int) std::lround (p.multiParamFaders[(size_t) r]->slider.getValue())));
        }
        byte ("aftertouch", ParamLayout::aftertouchAssign, p.aftertouchAssign->getSelectedId());
        byte ("gate time", ParamLayout::arpGateTime, ParamLayout::gateTimeToByte (p.gateTimeFader->slider.getValue()));
        byte ("arp rate", ParamLayout::arpRate, p.arpRateBox->getSelectedId());
        return e;
    }
};

TEST_F (PanelRandomizerOnSynth, OneRandomizationReachesTheEditBufferInThePairOfTheEngineType)
{
    auto& p = *page;
    auto& synth = fixture.synth;
    std::set<int> engines;
    // Stops once all three engine types were seen, after at most 40 seeds.
    for (int seed = 1; seed <= 40 && engines.size() < 3; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto before = synth.editBuffer;
        const auto globalsBefore = synth.globalData;
        // Needed to tell whether the voice mode segment was 3 both before and after this seed.
        const auto voiceModeBefore = p.lastVoiceModeSegment;
        randomize (seed);
        settle();

        const auto engine = storedValue (p.multiTypeSwitch);
        // A type already checked is skipped, but the exchange still runs so the next seed starts
        // with the page and the synthesizer in step.
        if (engines.count (engine) != 0)
        {
            // Keeps the page and the synthesizer in step for the next seed.
            exchange();
            settle();
            nextSeed();
            continue;
        }
        engines.insert (engine);
        auto expected = expectedProgram();
        // When segment 3 is selected both before and after, voice mode is not compared in the
        // buffer; NRPN 16 is expected once instead.
        const auto latchFlipped = voiceModeBefore == 3 && p.voiceModeSwitch->selected == 3;
        if (! latchFlipped)
            expected.push_back ({ "voice mode", ParamLayout::voiceMode, storedValue (p.voiceModeSwitch), false });
        exchange();

        const auto& after = synth.editBuffer;
        for (const auto& x : expected)
        {
            const auto got = x.wide ? SimulatedMinilogueXD::readWide (after, x.offset) : (int) after[(size_t) x.offset];
            EXPECT_EQ (got, x.value) << x.what << " at " << x.offset;
        }
        // The other engines' shape and shift pairs are as they were.
        for (int other = 0; other < 3; ++other)
            if (other != engine)
                for (const auto offset : { ParamLayout::multiShapeOffset (other), ParamLayout::multiShiftOffset (other) })
                    EXPECT_EQ (SimulatedMinilogueXD::readWide (after, offset),
                               SimulatedMinilogueXD::readWide (before, offset))
                        << "pair at " << offset;
        // The program's name and the settings nobody moved ride along unchanged.
        for (int offset = 0; offset < 16; ++offset)
            EXPECT_EQ (after[(size_t) offset], before[(size_t) offset]);
        EXPECT_EQ (synth.globalData, globalsBefore);

        // What the edit buffer does not hold here arrives as NRPN: the voice switches, legato, the LFO's oscillator
        // target and the multi engine octave, each as its switch's stored value.
        const auto nrpns = nrpnsSent();
        // Pairs each NRPN number with the switch whose stored value it must carry.
        const std::pair<int, XdSegmented*> switchNrpns[] = { { 61, p.nrpn61Switch }, { 62, p.nrpn62Switch },
                                                             { 60, p.legatoSwitch }, { 54, p.lfoOscTargetSwitch },
                                                             { 58, p.multiOctaveSwitch } };
        for (const auto& [number, s] : switchNrpns)
        {
            // ASSERT stops here if the number is missing, so at() below always finds it.
            ASSERT_EQ (nrpns.count (number), 1u) << "NRPN " << number;
            EXPECT_EQ (nrpns.at (number), storedValue (s)) << "NRPN " << number;
        }
        if (latchFlipped)
            EXPECT_EQ (nrpns.count (16), 1u);
        // Settles and clears the traffic and the writer's debounce before the next seed.
        settle();
        nextSeed();
    }
    // Each of the three engine types must have been checked once.
    EXPECT_EQ (engines.size(), 3u);
}
} // namespace
