// The panel page follows programs, incoming control changes and NRPN, the writers and host moves, without sending.
#include "ui/PanelFixture.h"

#include "device/ParamLayout.h"

namespace
{
// LFO target number used for the cutoff. The engine's baseline for it sits at this number minus
// 36, which is where the refresh test reads it.
constexpr int cutoffTarget = 50;

// Building the page alone must do several things. It records exactly one 0x0E request and joins
// the MIDI listeners. It takes all four host hooks and lays out twelve sections, with the status
// label inside the joystick section. It also runs one refresh that is not a program load, writing
// 31 baselines and skipping none.
TEST_F (PanelFixture, ConstructionAsksForTheGlobalDataAndRegisters)
{
    EXPECT_EQ (fixture.synth.count (0x0E), 1);
    EXPECT_TRUE (processor().midi.listeners.contains (page.get()));
    const auto& host = processor().hostParams;
    EXPECT_TRUE (host.onCcFromHost && host.onNrpnFromHost && host.onJoystickFromHost && host.onLfoParamFromHost);
    EXPECT_TRUE (page->stepStrip.isVisible());
    EXPECT_EQ (page->sections.size(), 12);
    EXPECT_TRUE (page->joystickSection->isParentOf (&page->statusLabel));
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG REFRESH isPatchLoad=0 baselinesWritten=31 "
                                                "skippedBecauseModulated=0"),
               1);
}

// One refresh scenario: whether it counts as a program load, the depth given to both LFOs, and the
// diagnostic text the refresh must log once.
struct RefreshCase
{
    const char* name;
    bool isPatchLoad;
    int depth;
    const char* logLine;
};

class PanelRefresh : public PanelFixture, public ::testing::WithParamInterface<RefreshCase>
{
};

// Both LFOs drive the cutoff. With non-zero depth outside a program load, the engine's own
// baseline of 11 survives and only 30 of the 31 baselines are written. In every other case the
// stored 900 replaces it.
TEST_P (PanelRefresh, BaselinesOfDrivenParametersAreKeptUnlessAProgramWasLoaded)
{
    const auto& c = GetParam();
    auto& engine = processor().lfoEngine;
    engine.setDepth (0, c.depth);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (1, c.depth);
    engine.setTarget (1, cutoffTarget); // a target driven twice counts once
    // The direct baseline of 11 differs from the 900 stored below, so the last check can tell
    // which source won.
    engine.setDirectCcBaseline (cutoffTarget, 11);
    ParamLayout::writeWide (processor().editBuffer, ParamLayout::cutoff, 900);
    // Drops the traffic recorded so far, so the checks below see only what the refresh itself
    // sends or edits.
    forgetTraffic();
    // Counted before and after, since construction already logged a refresh line that the
    // depth-zero text also matches.
    const auto before = fixture.countLogLinesContaining (c.logLine);
    page->refreshFromPatch (c.isPatchLoad);
    EXPECT_EQ (fixture.countLogLinesContaining (c.logLine), before + 1);
    EXPECT_EQ (page->cutoffKnob->slider.getValue(), 900.0); // the knob shows the stored value either way
    EXPECT_EQ (engine.baselines[cutoffTarget - 36], c.depth != 0 && ! c.isPatchLoad ? 11.0 : 900.0);
    // The flag marking updates from the synthesizer must be lowered again once the refresh
    // returns.
    EXPECT_FALSE (page->updatingFromSynth);
    // Showing a program must neither send MIDI nor queue an edit-buffer write.
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().editBufferWriter.edits.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PanelRefresh,
    ::testing::Values (
        RefreshCase { "FollowingModulated", false, 20, "isPatchLoad=0 baselinesWritten=30 skippedBecauseModulated=1" },
        RefreshCase { "FollowingDepthZero", false, 0, "isPatchLoad=0 baselinesWritten=31 skippedBecauseModulated=0" },
        RefreshCase { "PatchLoadModulated", true, 20, "isPatchLoad=1 baselinesWritten=31 skippedBecauseModulated=0" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Fills a zeroed 1024-byte program with one chosen value per control, some of them out of range.
// It then checks each reading, covering both the conversions and the fallbacks for bytes with no
// meaning.
TEST_F (PanelFixture, RefreshShowsTheProgram)
{
    auto& program = processor().editBuffer;
    program.bytes.assign (1024, 0);
    // Shorthand for ParamLayout::writeWide on this program.
    const auto wide = [&program] (int offset, int v) { ParamLayout::writeWide (program, offset, v); };
    wide (ParamLayout::vco1Pitch, 512);
    wide (ParamLayout::vco2Shape, 33);
    wide (ParamLayout::reverbDepth, 1000);
    wide (ParamLayout::egInt, 600);
    program.bytes[ParamLayout::vco1Wave] = 3;  // shows wave 2
    program.bytes[ParamLayout::vco1Octave] = 1; // 8'
    // A byte with no segment leaves the switch where it was, which is why it is preset to segment
    // 1 below.
    program.bytes[ParamLayout::vco2Octave] = 9; // no such segment: unchanged
    program.bytes[ParamLayout::multiType] = 1;  // VPM
    wide (ParamLayout::vpmShape, 700);          // the shape of the program's own engine
    wide (ParamLayout::vpmShift, 300);
    wide (ParamLayout::userShape, 5);
    program.bytes[ParamLayout::vpmSubtype] = 5; // "Saw2"
    program.bytes[ParamLayout::sync] = 1;
    program.bytes[ParamLayout::ring] = 1;       // RING wins
    program.bytes[ParamLayout::voiceMode] = 4;  // POLY
    program.bytes[ParamLayout::lfoMode] = 2;    // BPM
    wide (ParamLayout::lfoRate, 1023);
    program.bytes[ParamLayout::multiRouting] = 7;
    program.bytes[ParamLayout::arpRate] = 3;
    // Out of range, so the assign menu ends with no selected id, 0.
    program.bytes[ParamLayout::aftertouchAssign] = 40; // no such item
    program.bytes[ParamLayout::arpGateTime] = 73;
    program.bytes[ParamLayout::ampEgVelocity] = 99;
    program.bytes[ParamLayout::delayOn] = 1;
    program.bytes[ParamLayout::joyYPlusAssign] = 3;
    program.bytes[ParamLayout::joyYPlusRange] = 200;
    program.bytes[ParamLayout::vpmParams + 1] = 150; // VPM row 2 shows +50
    // Preset state the refresh must deal with. The latch is cleared by the stored voice mode. The
    // chosen octave segment is kept because its stored byte has no segment.
    page->arpLatched = true;
    page->vco2Octave->selected = 1;
    forgetTraffic();

    page->refreshFromPatch (false);

    EXPECT_EQ (page->vco1Pitch->valueText(), "0 C");
    EXPECT_EQ (page->vco2Shape->slider.getValue(), 33.0);
    EXPECT_EQ (page->reverbDepthKnob->slider.getValue(), 1000.0);
    // 600 lies 88 above the centre of 512, so the signed reading is +88.
    EXPECT_EQ (page->egKnobs[2]->valueText(), "+88");
    EXPECT_EQ (page->vco1Wave->wave, 2);
    // The stored octave byte 1 selects segment 2 on the switch.
    EXPECT_EQ (page->vco1Octave->selected, 2);
    EXPECT_EQ (page->vco2Octave->selected, 1);
    EXPECT_EQ (page->multiTypeSwitch->selected, 1);
    EXPECT_EQ (page->multiShapeKnob->slider.getValue(), 700.0);
    // The shape knob's label follows the program's engine, VPM here.
    EXPECT_EQ (page->multiShapeKnob->label, "Mod Depth");
    EXPECT_EQ (page->multiShiftFader->slider.getValue(), 300.0);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "Saw2");
    // The second VPM parameter fader is relabelled for that engine too, and its stored 150 reads
    // as 50%.
    EXPECT_EQ (page->multiParamFaders[1]->label, "Noise Depth");
    EXPECT_EQ (page->multiParamFaders[1]->valueText(), "50%");
    EXPECT_EQ (page->syncRingSwitch->selected, 2);
    // Voice mode byte 4 maps to segment 0, and the page remembers that segment.
    EXPECT_EQ (page->voiceModeSwitch->selected, 0);
    EXPECT_EQ (page->lastVoiceModeSegment, 0);
    EXPECT_FALSE (page->arpLatched);
    EXPECT_EQ (page->lfoRateReadout->getText(), "1/64  BPM");
    EXPECT_EQ (page->multiRoutingSwitch->selected, 1);
    EXPECT_EQ (page->arpRateBox->getSelectedId(), 3);
    EXPECT_EQ (page->aftertouchAssign->getSelectedId(), 0);
    // The gate-time byte 73 shows as the fader's top value of 1023.
    EXPECT_EQ (page->gateTimeFader->slider.getValue(), 1023.0);
    EXPECT_EQ (page->ampEgVelFader->slider.getValue(), 99.0);
    EXPECT_TRUE (page->delayToggle->getToggleState());
    // Only the delay effect is on in the program; the modulation toggle's byte stays zero.
    EXPECT_FALSE (page->modToggle->getToggleState());
    // For the joystick assign menu the id is the stored byte plus one, so 3 selects 4.
    EXPECT_EQ (page->yPlusAssign->getSelectedId(), 4);
    EXPECT_EQ (page->yPlusFader->slider.getValue(), 1023.0); // 200 lies past the top
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().editBufferWriter.edits.empty());
    // The refresh logs the raw pitch values it set; VCO 2's stayed zero.
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG KNOB-SET-FROM-PATCH VCO1=512 VCO2=0 isPatchLoad=0"), 1);
}

// A refresh moves the subtype menu to the item the program names and logs the move once. A stored
// item past the end of the list is ignored.
TEST_F (PanelFixture, RefreshBringsTheShownSubtypeToTheProgramsOwn)
{
    auto& program = processor().editBuffer;
    program.bytes[ParamLayout::multiType] = 1; // VPM
    program.bytes[ParamLayout::vpmSubtype] = 0;
    page->refreshFromPatch (false);
    ASSERT_EQ (page->multiSubtypeBox->getText(), "Sin1");

    program.bytes[ParamLayout::vpmSubtype] = 5;
    page->refreshFromPatch (false);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "Saw2");
    EXPECT_EQ (fixture.countLogLinesContaining ("MULTISUBTYPE-SYNC cat=1 patchByte=5 item 0 -> 5 \"Saw2\""), 1);

    program.bytes[ParamLayout::vpmSubtype] = 16; // beyond the list: unchanged, no line
    page->refreshFromPatch (false);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "Saw2");
    // No sync line is written when the byte names no item.
    EXPECT_EQ (fixture.countLogLinesContaining ("MULTISUBTYPE-SYNC cat=1 patchByte=16"), 0);
    EXPECT_TRUE (sent().empty());
}

// With no program bytes at all, every control reads zero except the multi-engine shape knob, which
// keeps what it showed.
TEST_F (PanelFixture, EmptyProgramShowsZerosAndKeepsTheMultiShape)
{
    // Set without notification so the setup itself sends nothing.
    page->multiShapeKnob->slider.setValue (321, juce::dontSendNotification);
    processor().editBuffer.bytes.clear();
    page->refreshFromPatch (true);
    EXPECT_EQ (page->multiShapeKnob->slider.getValue(), 321.0);
    EXPECT_EQ (page->cutoffKnob->slider.getValue(), 0.0);
    EXPECT_EQ (page->vco1Wave->wave, 0);
    EXPECT_EQ (page->syncRingSwitch->selected, 0);
    EXPECT_EQ (page->multiRoutingSwitch->selected, 0);
    EXPECT_EQ (page->arpRateBox->getSelectedId(), 0);
    EXPECT_EQ (page->gateTimeFader->slider.getValue(), 0.0);
    EXPECT_TRUE (sent().empty());
}

// One incoming control change: controller number, value, a reader for the control it should move,
// and the reading expected.
struct IncomingCase
{
    const char* name;
    int cc;
    int value;
    // The reader gets the whole page, so each row can look at a different control and a different
    // kind of reading.
    std::function<int (PanelV2Component&)> shown;
    int expected;
};

class PanelIncoming : public PanelFixture, public ::testing::WithParamInterface<IncomingCase>
{
};

TEST_P (PanelIncoming, ControlChangeShowsOnItsControl)
{
    page->controlChangeReceived (GetParam().cc, GetParam().value);
    EXPECT_EQ (GetParam().shown (*page), GetParam().expected);
    EXPECT_TRUE (sent().empty());
}

// Ten-bit values such as the cutoff's 700 pass through, while the portamento knob shows 1023 as
// 127. Octave values 63, 64 and 106 give segments 2, 1 and 0, and wave values 31, 95 and 96 give
// waves 0, 1 and 2. Effect toggles are on at 64 and off at 63, and the mix fader shows 127 as
// 1023.
INSTANTIATE_TEST_SUITE_P (
    Cases, PanelIncoming,
    ::testing::Values (
        IncomingCase { "CutoffTenBit", 43, 700, [] (auto& p) { return (int) p.cutoffKnob->slider.getValue(); }, 700 },
        IncomingCase { "PortamentoSevenBit", 5, 1023, [] (auto& p) { return (int) p.portamentoKnob->slider.getValue(); }, 127 },
        IncomingCase { "OctaveBelowHalf", 48, 63, [] (auto& p) { return p.vco1Octave->selected; }, 2 },
        IncomingCase { "OctaveAtHalf", 48, 64, [] (auto& p) { return p.vco1Octave->selected; }, 1 },
        IncomingCase { "OctaveTieKeepsEarlier", 48, 106, [] (auto& p) { return p.vco1Octave->selected; }, 0 },
        IncomingCase { "ThreeWayTie", 57, 32, [] (auto& p) { return p.lfoWaveSwitch->selected; }, 1 },
        IncomingCase { "WaveLow", 50, 31, [] (auto& p) { return p.vco1Wave->wave; }, 0 },
        IncomingCase { "WaveMiddle", 51, 95, [] (auto& p) { return p.vco2Wave->wave; }, 1 },
        IncomingCase { "WaveHigh", 51, 96, [] (auto& p) { return p.vco2Wave->wave; }, 2 },
        IncomingCase { "EffectOnAt64", 93, 64, [] (auto& p) { return (int) p.delayToggle->getToggleState(); }, 1 },
        IncomingCase { "EffectOffAt63", 94, 63, [] (auto& p) { return (int) p.reverbToggle->getToggleState(); }, 0 },
        IncomingCase { "ModTypeFlanger", 88, 100, [] (auto& p) { return p.modTypeBox->getSelectedItemIndex(); }, 3 },
        IncomingCase { "DelayBand", 89, 44, [] (auto& p) { return p.delayTypeBox->getSelectedItemIndex(); }, 6 },
        IncomingCase { "MixHalf", 107, 127, [] (auto& p) { return (int) p.delayMixFader->slider.getValue(); }, 1023 },
        IncomingCase { "Shift", 104, 513, [] (auto& p) { return (int) p.multiShiftFader->slider.getValue(); }, 513 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Sync and ring arrive on separate controllers, 80 and 81, but share one three-way switch.
TEST_F (PanelFixture, SyncAndRingFollowTheirOwnControlChanges)
{
    page->syncRingSwitch->selected = 2; // RING
    // A low value on 80 leaves RING selected; only a low value on 81 clears it.
    page->controlChangeReceived (80, 10);
    EXPECT_EQ (page->syncRingSwitch->selected, 2);
    page->controlChangeReceived (81, 10);
    EXPECT_EQ (page->syncRingSwitch->selected, 0);
    // 64 on controller 80 selects segment 1.
    page->controlChangeReceived (80, 64);
    EXPECT_EQ (page->syncRingSwitch->selected, 1);
}

// Control change 103 picks an item from the subtype menu as it currently stands.
TEST_F (PanelFixture, SubtypeFollowsControlChange103WithinTheMenu)
{
    // Slot names with a gap: the menu lists only the four named slots, and 127 on 103 lands on the
    // last of them.
    processor().userSlotScanner.names[4] = { { 0, "a" }, { 1, "b" }, { 2, "c" }, { 5, "f" } };
    page->controlChangeReceived (53, 127); // USER
    ASSERT_EQ (page->multiSubtypeBox->getNumItems(), 4);
    page->controlChangeReceived (103, 127);
    EXPECT_EQ (page->multiSubtypeBox->getSelectedItemIndex(), 3);
    // Items show the slot number plus one, then the name, so slot 5 reads "6 - f".
    EXPECT_EQ (page->multiSubtypeBox->getText(), "6 - f");

    processor().userSlotScanner.names[4] = { { 0, "only" } };
    // After a rebuild with a single name, 103 at 127 selects nothing, index -1.
    page->rebuildMultiSubtypes();
    page->controlChangeReceived (103, 127);
    EXPECT_EQ (page->multiSubtypeBox->getSelectedItemIndex(), -1);
    EXPECT_TRUE (sent().empty());
}

// NRPN 16 with value 0 latches the arpeggiator and both selects and blinks voice-mode segment 3. A
// repeat keeps the blink. Value 1 stops the blink and unlatches, but leaves the segment selected.
TEST_F (PanelFixture, IncomingLatchBlinksAndReleasesWithoutSending)
{
    page->nrpnReceived (16, 0);
    EXPECT_TRUE (page->arpLatched);
    EXPECT_EQ (page->voiceModeSwitch->selected, 3);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, 3);
    EXPECT_EQ (page->lastVoiceModeSegment, 3);
    page->nrpnReceived (16, 0);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, 3);
    page->nrpnReceived (16, 1);
    EXPECT_FALSE (page->arpLatched);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, -1);
    EXPECT_EQ (page->voiceModeSwitch->selected, 3);
    EXPECT_TRUE (sent().empty());
}

// Each NRPN reaches its own control. A value with no segment leaves the switch as it was, and a
// number with no setter is dropped without sending.
TEST_F (PanelFixture, IncomingNrpnShowsOnItsControl)
{
    page->nrpnReceived (40, 3); // no such segment
    EXPECT_EQ (page->cvModeSwitch->selected, 0);
    page->nrpnReceived (40, 2);
    EXPECT_EQ (page->cvModeSwitch->selected, 2);
    page->nrpnReceived (58, 1);
    EXPECT_EQ (page->multiOctaveSwitch->selected, 2); // 8'
    page->nrpnReceived (32, 6);
    EXPECT_EQ (page->bendPlusFader->valueText(), "6 Note");
    page->nrpnReceived (35, 100);
    EXPECT_EQ (page->yPlusFader->slider.getValue(), 512.0);
    page->nrpnReceived (36, 0);
    EXPECT_EQ (page->yMinusAssign->getSelectedId(), 1);
    page->nrpnReceived (52, 5);
    EXPECT_TRUE (page->keySyncToggle->getToggleState());
    page->nrpnReceived (63, 120);
    // The same text progLevelText gives for 120.
    EXPECT_EQ (page->progLevelKnob->valueText(), "6.0 dB");
    page->nrpnReceived (64, 1); // no setter
    EXPECT_TRUE (sent().empty());
}

// An incoming pitch value sets the knob and logs both the raw value and its cents reading.
TEST_F (PanelFixture, PitchControlChangeIsLoggedWithItsCents)
{
    page->controlChangeReceived (34, 512);
    EXPECT_EQ (page->vco1Pitch->slider.getValue(), 512.0);
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG PITCH-RX VCO1 raw=512 shows=0 C"), 1);
}

// While an LFO with non-zero depth drives the cutoff, an incoming cutoff value on CC 43 is not
// shown. The knob keeps 5, and only a log line records the value.
TEST_F (PanelFixture, EchoOfADrivenParameterIsOnlyLogged)
{
    page->cutoffKnob->slider.setValue (5, juce::dontSendNotification);
    auto& engine = processor().lfoEngine;
    engine.setDepth (0, 30);
    engine.setTarget (0, cutoffTarget); // Cutoff, CC 43
    page->controlChangeReceived (43, 512);
    EXPECT_EQ (page->cutoffKnob->slider.getValue(), 5.0);
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG RX-CC IGNORED-GUI cc=43 value=512"), 1);
}

// The global writer's change copies the status text, sets master tune from byte 4 and transpose
// from byte 5, and writes nothing back.
TEST_F (PanelFixture, GlobalDataSetsTuneAndTransposeWithoutWritingBack)
{
    auto& writer = processor().globalWriter;
    writer.status = "global text";
    writer.globalData = { 0, 0, 0, 0, 62, 3 };
    page->changeListenerCallback (&writer);
    EXPECT_EQ (page->statusLabel.getText(), "global text");
    EXPECT_EQ (page->masterTuneKnob->slider.getValue(), 62.0);
    // Byte 5 holding 3 reads as -9.
    EXPECT_EQ (page->transposeKnob->valueText(), "-9");
    EXPECT_TRUE (writer.edits.empty());

    // A three-byte block is rejected, so the tune keeps 62.
    writer.globalData = { 1, 2, 3 }; // too short: only the status
    page->changeListenerCallback (&writer);
    EXPECT_EQ (page->masterTuneKnob->slider.getValue(), 62.0);
    // The updating flag is lowered even when the data is rejected.
    EXPECT_FALSE (page->updatingFromSynth);
}

// An edit-buffer change copies the writer's status and refreshes the controls from the program,
// without sending.
TEST_F (PanelFixture, EditBufferChangeRefreshesFromTheProgram)
{
    ParamLayout::writeWide (processor().editBuffer, ParamLayout::resonance, 444);
    processor().editBufferWriter.status = "edit text";
    page->changeListenerCallback (&processor().editBufferWriter);
    EXPECT_EQ (page->statusLabel.getText(), "edit text");
    EXPECT_EQ (page->resonanceKnob->slider.getValue(), 444.0);
    EXPECT_FALSE (page->updatingFromSynth);
    EXPECT_TRUE (sent().empty());
}

// The host hooks taken at construction lead to the same setters as incoming MIDI: CC 43 moves the
// cutoff and NRPN 63 the program level.
TEST_F (PanelFixture, HostMovesReachTheSettersAndSendNothing)
{
    processor().hostParams.onCcFromHost (43, 12);
    processor().hostParams.onNrpnFromHost (63, 7);
    EXPECT_EQ (page->cutoffKnob->slider.getValue(), 12.0);
    EXPECT_EQ (page->progLevelKnob->slider.getValue(), 7.0);
    EXPECT_TRUE (sent().empty());
}

// Destroying the page must hand back every host hook and leave the MIDI listener list.
TEST_F (PanelFixture, DestroyedPageLeavesNoHookOrRegistration)
{
    auto* raw = page.get();
    page.reset();
    const auto& host = processor().hostParams;
    EXPECT_FALSE (host.onCcFromHost || host.onNrpnFromHost || host.onJoystickFromHost || host.onLfoParamFromHost);
    EXPECT_FALSE (processor().midi.listeners.contains (raw));
    // Were the page still registered, this synchronous broadcast would call into a destroyed
    // object.
    processor().editBufferWriter.sendSynchronousChangeMessage(); // no listener left to reach
}
// Every value differs from the ones in the bytes beside it, so a control refreshed from its neighbour's bytes shows.
// The offsets are the program layout's, as written down for the format.
TEST_F (PanelFixture, RefreshSetsEveryControlFromItsOwnBytes)
{
    // All 1024 bytes are zeroed first, so every byte not written below holds a known 0.
    auto& program = processor().editBuffer;
    program.bytes.assign (1024, 0);
    // Writes the low byte at the offset and the high byte after it without using ParamLayout. The
    // offsets are therefore checked against the layout rather than taken from it.
    const auto wide = [&program] (int offset, int v) {
        program.bytes[(size_t) offset] = (uint8_t) (v & 0xFF);
        program.bytes[(size_t) offset + 1] = (uint8_t) (v >> 8);
    };
    // One knob with the offset of its first value byte; the name labels any failed check.
    struct Row
    {
        const char* what;
        XdKnob* knob;
        int offset;
    };
    // Offsets step by two except where switch bytes sit between them, as at 64 and 65, 80 to 82,
    // and 87.
    const Row rows[] = {
        { "VCO 1 Pitch", page->vco1Pitch, 24 },        { "VCO 1 Shape", page->vco1Shape, 26 },
        { "VCO 2 Pitch", page->vco2Pitch, 30 },        { "VCO 2 Shape", page->vco2Shape, 32 },
        { "Cross Mod", page->crossModKnob, 36 },       { "MIXER VCO 1", page->mixerVco1Knob, 54 },
        { "MIXER VCO 2", page->mixerVco2Knob, 56 },    { "MIXER Multi", page->mixerMultiKnob, 58 },
        { "Cutoff", page->cutoffKnob, 60 },            { "Resonance", page->resonanceKnob, 62 },
        { "AMP EG Attack", page->ampEgKnobs[0], 66 },  { "AMP EG Decay", page->ampEgKnobs[1], 68 },
        { "AMP EG Sustain", page->ampEgKnobs[2], 70 }, { "AMP EG Release", page->ampEgKnobs[3], 72 },
        { "EG Attack", page->egKnobs[0], 74 },         { "EG Decay", page->egKnobs[1], 76 },
        { "EG Int", page->egKnobs[2], 78 },            { "LFO Rate", page->lfoRateKnob, 83 },
        { "LFO Int", page->lfoIntKnob, 85 },           { "MOD Time", page->modTimeKnob, 95 },
        { "MOD Depth", page->modDepthKnob, 97 },       { "DELAY Time", page->delayTimeKnob, 101 },
        { "DELAY Depth", page->delayDepthKnob, 103 },  { "REVERB Time", page->reverbTimeKnob, 107 },
        { "REVERB Depth", page->reverbDepthKnob, 109 },
    };
    // 37 and 256 share no factor, so the 25 low bytes never repeat.
    const auto valueOf = [] (size_t row) { return 101 + 37 * (int) row; }; // 101 to 989, low bytes all different
    for (size_t i = 0; i < std::size (rows); ++i)
        wide (rows[i].offset, valueOf (i));

    // Switches by their stored values, each unlike the switch bytes beside it.
    program.bytes[64] = 1;   // Drive "50"
    program.bytes[65] = 2;   // Key trk "100"
    program.bytes[80] = 2;   // EG Target "PITCH"
    program.bytes[81] = 0;   // LFO Wave "SQR"
    program.bytes[82] = 1;   // LFO Mode "NORMAL"
    program.bytes[87] = 2;   // LFO Target "PITCH"
    program.bytes[128] = 55; // EG VEL
    program.bytes[129] = 77; // AMP EG VEL
    page->lfoWaveSwitch->selected = 0;

    page->refreshFromPatch (true);

    // ASSERT stops the loop at a missing knob before it is dereferenced.
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        ASSERT_NE (rows[i].knob, nullptr) << rows[i].what;
        EXPECT_EQ (rows[i].knob->slider.getValue(), (double) valueOf (i)) << rows[i].what;
    }
    // Reads the label of the selected segment, so the checks compare the text the panel shows
    // rather than an index.
    const auto shown = [] (const XdSegmented* s) { return s->items[s->selected]; };
    EXPECT_EQ (shown (page->driveSwitch), "50");
    EXPECT_EQ (shown (page->keyTrackSwitch), "100");
    EXPECT_EQ (shown (page->egTargetSwitch), "PITCH");
    EXPECT_EQ (shown (page->lfoWaveSwitch), "SQR");
    EXPECT_EQ (shown (page->lfoModeSwitch), "NORMAL");
    EXPECT_EQ (shown (page->lfoTargetSwitch), "PITCH");
    EXPECT_EQ (page->egVelFader->slider.getValue(), 55.0);
    EXPECT_EQ (page->ampEgVelFader->slider.getValue(), 77.0);
    EXPECT_TRUE (sent().empty());
}
} // namespace

namespace
{
// Switching the engine, on the panel or from the synthesizer, makes the edit buffer name the new engine at once: the
// Shape knob and the Shift fader show that engine's pair, and a later refresh agrees.
TEST_F (PanelFixture, EngineSwitchShowsTheNewEnginesPair)
{
    // Stores distinct shape and shift pairs for the noise, VPM and user engines, starting on
    // noise. Each switch can then be seen to load its own engine's pair.
    auto& program = processor().editBuffer;
    program.bytes.assign (1024, 0);
    program.bytes[ParamLayout::multiType] = ParamLayout::multiTypeNoise;
    ParamLayout::writeWide (program, ParamLayout::noiseShape, 100);
    ParamLayout::writeWide (program, ParamLayout::noiseShift, 110);
    ParamLayout::writeWide (program, ParamLayout::vpmShape, 700);
    ParamLayout::writeWide (program, ParamLayout::vpmShift, 300);
    ParamLayout::writeWide (program, ParamLayout::userShape, 900);
    ParamLayout::writeWide (program, ParamLayout::userShift, 950);
    page->refreshFromPatch (false);
    // The noise type shows as segment 2.
    ASSERT_EQ (page->multiTypeSwitch->selected, 2);
    ASSERT_EQ (page->multiShapeKnob->slider.getValue(), 100.0);
    forgetTraffic();

    clickOn (*page->multiTypeSwitch, 1); // VPM
    // The click writes the new type into the edit buffer at once, before any refresh.
    EXPECT_EQ (program.bytes[ParamLayout::multiType], ParamLayout::multiTypeVpm);
    EXPECT_EQ (page->multiShapeKnob->slider.getValue(), 700.0);
    EXPECT_EQ (page->multiShiftFader->slider.getValue(), 300.0);
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 53 64" })); // the knob and fader send nothing of their own

    // A type arriving from the synthesizer does the same: 127 on controller 53 selects USER and
    // loads its pair.
    page->controlChangeReceived (53, 127); // USER, from the synthesizer
    EXPECT_EQ (program.bytes[ParamLayout::multiType], ParamLayout::multiTypeUser);
    EXPECT_EQ (page->multiShapeKnob->slider.getValue(), 900.0);
    EXPECT_EQ (page->multiShiftFader->slider.getValue(), 950.0);

    page->refreshFromPatch (false);
    // USER is segment 0. The refresh reads the type written by the switch, so the pair stays.
    EXPECT_EQ (page->multiTypeSwitch->selected, 0);
    EXPECT_EQ (page->multiShapeKnob->slider.getValue(), 900.0);
    // The later switch and refresh add nothing to what was sent.
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 53 64" }));
}

// With an empty edit buffer, the click must not grow the buffer to store the type.
TEST_F (PanelFixture, EngineSwitchWithoutAProgramWritesNothing)
{
    processor().editBuffer.bytes.clear();
    clickOn (*page->multiTypeSwitch, 2);
    EXPECT_TRUE (processor().editBuffer.bytes.empty());
}
} // namespace
