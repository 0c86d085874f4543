// The panel knobs' value dialogs: each starts with the knob's readout and reads typed text back through the knob's
// own send path.
#include "ui/PanelFixture.h"
#include "ui/PanelReadouts.h"

#include <cmath>

namespace
{
// The text the dialog starts with for a value.
juce::String editText (const XdKnob& knob, double value)
{
    // A knob without its own edit-text function starts its dialog with the plain number from
    // juce::String (double).
    return knob.valueToEditText ? knob.valueToEditText (value) : juce::String (value);
}

// Every whole value of every knob is turned into its dialog text and parsed back. The readout must
// survive the round trip, and the value must too, except on the two pitch knobs.
TEST_F (PanelFixture, EveryKnobReadsItsOwnDialogTextBack)
{
    for (auto* knob : page->knobs)
    {
        ASSERT_TRUE (knob->textToValue != nullptr) << knob->label;
        const auto& s = knob->slider;
        // Steps one unit at a time from minimum to maximum, so only whole values are tried.
        for (auto v = s.getMinimum(); v <= s.getMaximum(); v += 1.0)
        {
            const auto back = knob->textToValue (editText (*knob, v));
            ASSERT_TRUE (std::isfinite (back)) << knob->label << " at " << v;
            const auto shown = knob->valueToText ? knob->valueToText (v) : juce::String ((juce::int64) v);
            // The readout of the parsed value is compared rather than the value itself, which is
            // what lets the flat parts of the pitch curve pass.
            const auto shownBack = knob->valueToText ? knob->valueToText (back) : juce::String ((juce::int64) back);
            // The pitch curve is flat in places, so there the value may differ; what the knob shows may not.
            ASSERT_EQ (shownBack, shown) << knob->label << " at " << v;
            if (knob != page->vco1Pitch && knob != page->vco2Pitch)
                ASSERT_EQ (std::round (back), v) << knob->label; // the slider snaps to its step
        }
    }
}

// One typed entry: the pointer to member picks the knob on whichever page the fixture built.
struct TypedCase
{
    const char* name;
    XdKnob* PanelV2Component::*knob;
    const char* text;
    double value;                   // the knob's value afterwards
    std::vector<std::string> sends; // what reaches the synthesizer
};

TEST_F (PanelFixture, TypedValuesGoOutThroughTheKnobsSendPath)
{
    // With 10-bit CC, a value is split into its low three bits on CC 63 and its top seven bits on
    // the knob's own CC. For example, 700 gives 700 & 7 = 4 and 700 >> 3 = 87. Out-of-range text
    // clamps to the ends (2000 gives 1023), and decimals snap (8.2 gives 8). LFO Int is offset by
    // 512: "+1" gives 513, sent as 1 and 64. Program level moves 5 steps per dB from 90 at 0 dB.
    const std::vector<TypedCase> cases {
        { "cutoff plain number", &PanelV2Component::cutoffKnob, "700", 700, { "cc 63 4", "cc 43 87" } },
        { "cutoff above the range", &PanelV2Component::cutoffKnob, "2000", 1023, { "cc 63 7", "cc 43 127" } },
        { "cutoff below the range", &PanelV2Component::cutoffKnob, "-3", 0, { "cc 63 0", "cc 43 0" } },
        { "cutoff decimal snaps", &PanelV2Component::cutoffKnob, "8.2", 8, { "cc 63 0", "cc 43 1" } },
        { "portamento 7-bit", &PanelV2Component::portamentoKnob, "100", 100, { "cc 5 100" } },
        { "portamento clamped", &PanelV2Component::portamentoKnob, "300", 127, { "cc 5 127" } },
        { "pitch zero cents", &PanelV2Component::vco1Pitch, "0 C", 512, { "cc 63 0", "cc 34 64" } },
        { "pitch +3 cents", &PanelV2Component::vco1Pitch, "+3 C", 539, { "cc 63 3", "cc 34 67" } },
        { "pitch -1031 cents", &PanelV2Component::vco2Pitch, "-1031", 58, { "cc 63 2", "cc 35 7" } },
        { "pitch past the top", &PanelV2Component::vco2Pitch, "5000", 1020, { "cc 63 4", "cc 35 127" } },
        { "pitch past the bottom", &PanelV2Component::vco2Pitch, "-5000 C", 4, { "cc 63 4", "cc 35 0" } },
        { "lfo int -512", &PanelV2Component::lfoIntKnob, "-512", 0, { "cc 63 0", "cc 26 0" } },
        { "lfo int +1", &PanelV2Component::lfoIntKnob, "+1", 513, { "cc 63 1", "cc 26 64" } },
        { "prog level 0 dB", &PanelV2Component::progLevelKnob, "0.0 dB", 90, nrpn (63, 90) },
        { "prog level +6 dB", &PanelV2Component::progLevelKnob, "+6", 120, nrpn (63, 120) },
        { "prog level -0.2 dB", &PanelV2Component::progLevelKnob, "-0.2 dB", 89, nrpn (63, 89) },
        { "prog level below", &PanelV2Component::progLevelKnob, "-40 dB", 0, nrpn (63, 0) },
    };
    // Switches on the two-message CC form the 10-bit expectations above rely on.
    processor().midi.use10BitCc = true;
    for (const auto& c : cases)
    {
        auto* knob = page.get()->*c.knob;
        // Each case starts from value 1, set quietly, and with the traffic cleared, so only the
        // typed text's sends are compared.
        knob->slider.setValue (1, juce::dontSendNotification);
        forgetTraffic();
        knob->applyText (c.text);
        EXPECT_EQ (knob->slider.getValue(), c.value) << c.name;
        EXPECT_EQ (sent(), c.sends) << c.name;
    }
}

// The global offsets go to the global bytes rather than out as MIDI. "+50 ct" is stored as 100 in
// byte 4, and "-12" as 0, the transpose knob's bottom, in byte 5.
TEST_F (PanelFixture, TypedGlobalOffsetsWriteTheGlobalBytes)
{
    page->masterTuneKnob->applyText ("+50 ct");
    page->transposeKnob->applyText ("-12");
    EXPECT_EQ (page->masterTuneKnob->slider.getValue(), 100.0);
    EXPECT_EQ (page->transposeKnob->slider.getValue(), 0.0);
    const auto globals = editedGlobals();
    EXPECT_EQ (globals[4], 100);
    EXPECT_EQ (globals[5], 0);
    EXPECT_EQ (page->masterTuneKnob->valueToEditText (100.0), "+50 ct");
    EXPECT_TRUE (sent().empty());
}

// Text with no number, and empty text, leaves all four kinds of knob where they were and produces
// neither MIDI nor a global edit.
TEST_F (PanelFixture, TextWithoutANumberChangesNothing)
{
    for (auto* knob : { page->cutoffKnob, page->vco1Pitch, page->progLevelKnob, page->masterTuneKnob })
    {
        const auto before = knob->slider.getValue();
        for (const auto* text : { "", "abc", " C", "dB" })
            knob->applyText (text);
        EXPECT_EQ (knob->slider.getValue(), before) << knob->label;
    }
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().globalWriter.edits.empty());
}

// Leading spaces are skipped, the sign is kept, a leading dot is read, only the first number
// counts, and a lone sign or a word yields NaN.
TEST (PanelReadouts, NumberInReadsTheFirstNumberWithItsSign)
{
    EXPECT_EQ (PanelReadouts::numberIn ("+3 C"), 3.0);
    EXPECT_EQ (PanelReadouts::numberIn ("-1200 C"), -1200.0);
    EXPECT_EQ (PanelReadouts::numberIn ("  -0.5 dB"), -0.5);
    EXPECT_EQ (PanelReadouts::numberIn (".5"), 0.5);
    EXPECT_EQ (PanelReadouts::numberIn ("about 12 and 13"), 12.0);
    EXPECT_TRUE (std::isnan (PanelReadouts::numberIn ("-")));
    EXPECT_TRUE (std::isnan (PanelReadouts::numberIn ("OFF")));
}

TEST_F (PanelFixture, DoubleClickOnAKnobsReadoutOpensItsDialog)
{
    // The dialog is a real window, so without a display the test is skipped.
    if (! UiTestSupport::hasDisplay())
        GTEST_SKIP() << "the value dialog needs a display";
    auto* knob = page->vco1Pitch;
    knob->slider.setValue (540, juce::dontSendNotification);
    // Double-clicks at (26, 64), on the readout below the dial.
    knob->mouseDoubleClick (UiTestSupport::mouseAt (*knob, 26.0f, 64.0f, 0, 2));
    ASSERT_NE (knob->valueDialog, nullptr);
    EXPECT_EQ (knob->valueDialog->getName(), "PITCH VALUE");
    // 540 is shown as "+3 C", the same readout as 539.
    EXPECT_EQ (knob->valueDialog->getTextEditorContents ("value"), "+3 C");

    knob->valueDialog->getTextEditor ("value")->setText ("+1200 C");
    // Result 1 stands for accepting the dialog; the typed text is applied only once the posted
    // messages are delivered, and that also clears the dialog pointer.
    knob->valueDialog->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (knob->valueDialog, nullptr);
    // "+1200 C" lands on 1020, the same value that "5000" reaches past the top in the typed cases.
    EXPECT_EQ (knob->slider.getValue(), 1020.0);
    EXPECT_FALSE (sent().empty());
}
} // namespace
