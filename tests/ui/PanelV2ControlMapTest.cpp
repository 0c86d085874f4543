// Every panel control: what one user move sends to the synthesizer, queues on the writers and tells the host and the
// software LFOs; the setters behind incoming values send nothing.
#include "ui/PanelFixture.h"

#include "device/EffectTypes.h"

#include <functional>
#include <set>

namespace
{
using Page = PanelV2Component;

// Each mover sets the inner slider with a synchronous notification, so the control's change
// handler has already run when the helper returns, and its MIDI, queued edits and host reports are
// in place. A JUCE slider notifies only on a real change, so moving to the value it already holds
// does nothing.
void move (XdKnob* k, double v) { k->slider.setValue (v, juce::sendNotificationSync); }
void move (XdHFader* f, double v) { f->slider.setValue (v, juce::sendNotificationSync); }
void move (XdVFader* f, double v) { f->slider.setValue (v, juce::sendNotificationSync); }
// choose selects by item id, which JUCE keeps nonzero, while chooseIndex selects by zero-based
// position in the list. Both notify synchronously, like the movers.
void choose (juce::ComboBox* b, int id) { b->setSelectedId (id, juce::sendNotificationSync); }
void chooseIndex (juce::ComboBox* b, int index) { b->setSelectedItemIndex (index, juce::sendNotificationSync); }
void toggle (juce::ToggleButton* t)
{
    // The state is flipped silently and onClick is then called directly, so the handler runs once
    // and reads the already flipped state. Two calls return the button to where it began.
    t->setToggleState (! t->getToggleState(), juce::dontSendNotification);
    t->onClick();
}

// Finds the delay type whose band starts at the given cc value, so a case can name a type by that
// bound instead of by its position in the box. Returns -1 when no band matches.
int delayBandIndex (int ccMin)
{
    for (int i = 0; i < EffectTypes::delay.count; ++i)
        if (EffectTypes::delay.bands[i].ccMin == ccMin)
            return i;
    return -1;
}

// One row of the send table: name becomes the test name, act drives the page, and expected is the
// whole ordered list of messages as sent() renders them.
struct SendCase
{
    const char* name;
    std::function<void (Page&)> act;
    std::vector<std::string> expected;
};

// Google Test builds a fresh fixture for each parameter, so every case starts from the same empty
// program with no earlier traffic.
class PanelSends : public PanelFixture, public ::testing::WithParamInterface<SendCase>
{
};

// The comparison covers the whole list in order, so an extra, missing or reordered message fails
// the case.
TEST_P (PanelSends, OneMoveSendsExactlyItsMessages)
{
    GetParam().act (*page);
    EXPECT_EQ (sent(), GetParam().expected);
}

// A ten-bit control sends cc 63 with its low three bits first, then its own cc with the value
// shifted right by three: 700 = 87 × 8 + 4 gives "cc 63 4", "cc 43 87", and 1023 gives 7 and 127.
// Seven-bit controls such as portamento and the mix faders send one cc. Range faders send cc 63,
// then an NRPN on 99, 98 and 6. Their expected pairs fit a 0..200 scale split the same way: 512
// gives 100 = 12 × 8 + 4. Assign boxes send their item id minus one.
INSTANTIATE_TEST_SUITE_P (
    Controls, PanelSends,
    ::testing::Values (
        SendCase { "CutoffTenBit", [] (Page& p) { move (p.cutoffKnob, 700); }, { "cc 63 4", "cc 43 87" } },
        SendCase { "PitchTopLowBitsFirst", [] (Page& p) { move (p.vco1Pitch, 1023); }, { "cc 63 7", "cc 34 127" } },
        SendCase { "PortamentoSevenBit", [] (Page& p) { move (p.portamentoKnob, 100); }, { "cc 5 100" } },
        SendCase { "ProgLevelNrpn", [] (Page& p) { move (p.progLevelKnob, 100); }, nrpn (63, 100) },
        SendCase { "BendRangeTop", [] (Page& p) { move (p.bendPlusFader, 1023); }, nrpn (32, 12) },
        SendCase { "BendRangeOff", [] (Page& p) { move (p.bendMinusFader, 42); }, nrpn (33, 0) },
        SendCase { "YPlusRangeTop", [] (Page& p) { move (p.yPlusFader, 1023); },
                   { "cc 63 0", "cc 99 0", "cc 98 35", "cc 6 25" } },
        SendCase { "CvTwoRangeCentre", [] (Page& p) { move (p.cv2Fader, 512); },
                   { "cc 63 4", "cc 99 0", "cc 98 44", "cc 6 12" } },
        SendCase { "YMinusAssign", [] (Page& p) { choose (p.yMinusAssign, 14); }, nrpn (36, 13) },
        SendCase { "CvOneAssign", [] (Page& p) { choose (p.cv1Assign, 1); }, nrpn (41, 0) },
        SendCase { "CvMode", [] (Page& p) { clickOn (*p.cvModeSwitch, 2); }, nrpn (40, 2) },
        SendCase { "VoiceAutoOn", [] (Page& p) { clickOn (*p.nrpn61Switch, 1); }, nrpn (61, 1) },
        SendCase { "VoiceOffOn", [] (Page& p) { clickOn (*p.nrpn62Switch, 0); }, nrpn (62, 0) },
        SendCase { "Vco1OctaveEight", [] (Page& p) { clickOn (*p.vco1Octave, 2); }, { "cc 48 42" } },
        SendCase { "Vco2OctaveTwoAgain",
                   [] (Page& p) {
                       // The second click on the same segment sends again; a repeated value is not
                       // suppressed.
                       clickOn (*p.vco2Octave, 0);
                       clickOn (*p.vco2Octave, 0);
                   },
                   { "cc 49 127", "cc 49 127" } },
        SendCase { "Vco1WaveMiddle", [] (Page& p) { p.vco1Wave->onChange (1); }, { "cc 50 64" } },
        SendCase { "Vco2WaveBottom", [] (Page& p) { p.vco2Wave->onChange (0); }, { "cc 51 0" } },
        SendCase { "CrossMod", [] (Page& p) { move (p.crossModKnob, 8); }, { "cc 63 0", "cc 41 1" } },
        SendCase { "Sync", [] (Page& p) { clickOn (*p.syncRingSwitch, 1); }, { "cc 80 127", "cc 81 0" } },
        SendCase { "Ring", [] (Page& p) { clickOn (*p.syncRingSwitch, 2); }, { "cc 80 0", "cc 81 127" } },
        SendCase { "MultiTypeVpm", [] (Page& p) { clickOn (*p.multiTypeSwitch, 1); }, { "cc 53 64" } },
        SendCase { "MultiOctaveEight", [] (Page& p) { clickOn (*p.multiOctaveSwitch, 2); },
                   nrpn (58, 1) },
        SendCase { "MultiShape", [] (Page& p) { move (p.multiShapeKnob, 1023); }, { "cc 63 7", "cc 54 127" } },
        SendCase { "Shift", [] (Page& p) { move (p.multiShiftFader, 700); }, { "cc 63 4", "cc 104 87" } },
        SendCase { "MixerMulti", [] (Page& p) { move (p.mixerMultiKnob, 16); }, { "cc 63 0", "cc 33 2" } },
        SendCase { "DriveFull", [] (Page& p) { clickOn (*p.driveSwitch, 2); }, { "cc 84 127" } },
        SendCase { "KeyTrackHalf", [] (Page& p) { clickOn (*p.keyTrackSwitch, 1); }, { "cc 83 64" } },
        SendCase { "AmpRelease", [] (Page& p) { move (p.ampEgKnobs[3], 9); }, { "cc 63 1", "cc 19 1" } },
        SendCase { "EgInt", [] (Page& p) { move (p.egKnobs[2], 1); }, { "cc 63 1", "cc 22 0" } },
        SendCase { "EgTargetCutoff", [] (Page& p) { clickOn (*p.egTargetSwitch, 2); }, { "cc 23 0" } },
        SendCase { "LegatoOn", [] (Page& p) { clickOn (*p.legatoSwitch, 1); }, nrpn (60, 1) },
        SendCase { "LfoOscTarget", [] (Page& p) { clickOn (*p.lfoOscTargetSwitch, 2); }, nrpn (54, 2) },
        SendCase { "LfoRate", [] (Page& p) { move (p.lfoRateKnob, 1000); }, { "cc 63 0", "cc 24 125" } },
        SendCase { "LfoWaveSaw", [] (Page& p) { clickOn (*p.lfoWaveSwitch, 0); }, { "cc 57 127" } },
        SendCase { "LfoModeNormal", [] (Page& p) { clickOn (*p.lfoModeSwitch, 1); }, { "cc 58 64" } },
        SendCase { "LfoTargetShape", [] (Page& p) { clickOn (*p.lfoTargetSwitch, 1); }, { "cc 56 64" } },
        SendCase { "KeySyncOn", [] (Page& p) { toggle (p.keySyncToggle); }, nrpn (52, 1) },
        SendCase { "VoiceSyncOnOff",
                   [] (Page& p) {
                       // Two toggles take the button on and then off, one NRPN 53 message each.
                       toggle (p.voiceSyncToggle);
                       toggle (p.voiceSyncToggle);
                   },
                   concat ({ nrpn (53, 1), nrpn (53, 0) }) },
        SendCase { "ModOn", [] (Page& p) { toggle (p.modToggle); }, { "cc 92 127" } },
        SendCase { "ReverbOnOff",
                   [] (Page& p) {
                       // The first toggle sends 127 and the second 0.
                       toggle (p.reverbToggle);
                       toggle (p.reverbToggle);
                   },
                   { "cc 94 127", "cc 94 0" } },
        SendCase { "ModTypeFlanger", [] (Page& p) { chooseIndex (p.modTypeBox, 3); }, { "cc 88 95" } },
        SendCase { "ModTypeUser", [] (Page& p) { chooseIndex (p.modTypeBox, 4); }, { "cc 88 127" } },
        SendCase { "DelayStereoBpm", [] (Page& p) { chooseIndex (p.delayTypeBox, delayBandIndex (39)); },
                   { "cc 89 41" } },
        SendCase { "ModTime", [] (Page& p) { move (p.modTimeKnob, 1023); }, { "cc 63 7", "cc 28 127" } },
        SendCase { "DelayDepth", [] (Page& p) { move (p.delayDepthKnob, 1023); }, { "cc 63 7", "cc 106 127" } },
        SendCase { "DelayMixTop", [] (Page& p) { move (p.delayMixFader, 1023); }, { "cc 107 127" } },
        SendCase { "ReverbMixBottom", [] (Page& p) { move (p.reverbMixFader, 0); }, { "cc 110 0" } },
        SendCase { "ReverbTime", [] (Page& p) { move (p.reverbTimeKnob, 1023); }, { "cc 63 7", "cc 108 127" } },
        // The rest of the controls, each once, so every control of the map is driven.
        SendCase { "BendRangeMiddle", [] (Page& p) { move (p.bendPlusFader, 512); }, nrpn (32, 6) },
        SendCase { "YPlusAssignLast", [] (Page& p) { choose (p.yPlusAssign, 29); }, nrpn (34, 28) },
        SendCase { "YMinusRangeTop", [] (Page& p) { move (p.yMinusFader, 1023); },
                   { "cc 63 0", "cc 99 0", "cc 98 37", "cc 6 25" } },
        SendCase { "CvOneRangeHalfUp", [] (Page& p) { move (p.cv1Fader, 768); },
                   { "cc 63 6", "cc 99 0", "cc 98 42", "cc 6 18" } },
        SendCase { "CvTwoAssign", [] (Page& p) { choose (p.cv2Assign, 2); }, nrpn (43, 1) },
        SendCase { "VoiceDepth", [] (Page& p) { move (p.voiceDepthKnob, 513); }, { "cc 63 1", "cc 27 64" } },
        SendCase { "Vco1Shape", [] (Page& p) { move (p.vco1Shape, 514); }, { "cc 63 2", "cc 36 64" } },
        SendCase { "Vco2Pitch", [] (Page& p) { move (p.vco2Pitch, 515); }, { "cc 63 3", "cc 35 64" } },
        SendCase { "Vco2Shape", [] (Page& p) { move (p.vco2Shape, 516); }, { "cc 63 4", "cc 37 64" } },
        SendCase { "MixerVco1", [] (Page& p) { move (p.mixerVco1Knob, 517); }, { "cc 63 5", "cc 39 64" } },
        SendCase { "MixerVco2", [] (Page& p) { move (p.mixerVco2Knob, 518); }, { "cc 63 6", "cc 40 64" } },
        SendCase { "Resonance", [] (Page& p) { move (p.resonanceKnob, 519); }, { "cc 63 7", "cc 44 64" } },
        SendCase { "AmpAttack", [] (Page& p) { move (p.ampEgKnobs[0], 8); }, { "cc 63 0", "cc 16 1" } },
        SendCase { "AmpDecay", [] (Page& p) { move (p.ampEgKnobs[1], 17); }, { "cc 63 1", "cc 17 2" } },
        SendCase { "AmpSustain", [] (Page& p) { move (p.ampEgKnobs[2], 26); }, { "cc 63 2", "cc 18 3" } },
        SendCase { "EgAttack", [] (Page& p) { move (p.egKnobs[0], 35); }, { "cc 63 3", "cc 20 4" } },
        SendCase { "EgDecay", [] (Page& p) { move (p.egKnobs[1], 44); }, { "cc 63 4", "cc 21 5" } },
        SendCase { "LfoInt", [] (Page& p) { move (p.lfoIntKnob, 53); }, { "cc 63 5", "cc 26 6" } },
        SendCase { "ModDepth", [] (Page& p) { move (p.modDepthKnob, 62); }, { "cc 63 6", "cc 29 7" } },
        SendCase { "DelayTime", [] (Page& p) { move (p.delayTimeKnob, 71); }, { "cc 63 7", "cc 105 8" } },
        SendCase { "ReverbDepth", [] (Page& p) { move (p.reverbDepthKnob, 72); }, { "cc 63 0", "cc 109 9" } },
        SendCase { "DelayOn", [] (Page& p) { toggle (p.delayToggle); }, { "cc 93 127" } },
        // The empty program is a NOISE engine: four subtypes, so the third sends lround (2 x 127 / 3).
        SendCase { "MultiSubtypeNoisePeak", [] (Page& p) { chooseIndex (p.multiSubtypeBox, 2); }, { "cc 103 85" } },
        SendCase { "MultiSubtypeVpmLast",
                   [] (Page& p) {
                       // The type switch goes to VPM first, which sends cc 53 64. Index 15 then
                       // picks the last VPM subtype, which sends the top value 127.
                       clickOn (*p.multiTypeSwitch, 1);
                       chooseIndex (p.multiSubtypeBox, 15);
                   },
                   { "cc 53 64", "cc 103 127" } },
        SendCase { "ReverbTypeSecond", [] (Page& p) { chooseIndex (p.reverbTypeBox, 1); },
                   { "cc 90 " + std::to_string ((EffectTypes::reverb.bands[1].ccMin
                                                 + EffectTypes::reverb.bands[1].ccMax) / 2) } }),
    [] (const auto& info) { return std::string (info.param.name); });

// With use10BitCc off, the cutoff sends only its coarse cc without the cc 63 low bits. The range
// fader still sends cc 63 before its NRPN, exactly as in the YPlusRangeTop case.
TEST_F (PanelFixture, TenBitSwitchOffSendsOnlyTheCoarseValueButRangesKeepTheirLowBits)
{
    processor().midi.use10BitCc = false;
    move (page->cutoffKnob, 700);
    move (page->yPlusFader, 1023);
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 43 87", "cc 63 0", "cc 99 0", "cc 98 35", "cc 6 25" }));
}

// Baselines are indexed by LFO target id minus 36. The ten-bit controls store their ten-bit values
// (cutoff 700, shift 300), while the seven-bit delay mix stores the 127 it sent. The host slot for
// cc 43 with LFO target 50 records 700, not the 87 that goes out on cc 43.
TEST_F (PanelFixture, KnobsReportToTheHostAndSetTheLfoBaseline)
{
    move (page->cutoffKnob, 700);
    move (page->delayMixFader, 1023);
    move (page->multiShiftFader, 300);
    const auto& baselines = processor().lfoEngine.baselines;
    EXPECT_EQ (baselines[50 - 36], 700.0);
    EXPECT_EQ (baselines[37 - 36], 127.0);
    EXPECT_EQ (baselines[36 - 36], 300.0);
    int cutoffValue = -1;
    for (const auto& slot : processor().hostParams.slots)
        if (slot->spec->number == 43 && slot->spec->lfoTargetId == 50)
            cutoffValue = slot->lastValue;
    EXPECT_EQ (cutoffValue, 700);
}

// onNrpnSent reports the program level and legato NRPNs but not the NRPN 35 sent by the range
// fader, so only two pairs arrive.
TEST_F (PanelFixture, ReportedNrpnReachesTheHookAndRangesDoNot)
{
    std::vector<std::pair<int, int>> reported;
    processor().midi.onNrpnSent = [&] (int n, int v) { reported.push_back ({ n, v }); };
    move (page->progLevelKnob, 100);
    move (page->yPlusFader, 1023);
    clickOn (*page->legatoSwitch, 1);
    EXPECT_EQ (reported, (std::vector<std::pair<int, int>> { { 63, 100 }, { 60, 1 } }));
}

// One row of the byte table: act drives the page, offset picks a byte of the edited program, and
// expected is the value that byte must hold.
struct ByteCase
{
    const char* name;
    std::function<void (Page&)> act;
    int offset;
    int expected;
};

class PanelProgramBytes : public PanelFixture, public ::testing::WithParamInterface<ByteCase>
{
};

// A program-byte control must queue exactly one edit on the edit buffer writer, yield a 1024-byte
// program and send no MIDI at all.
TEST_P (PanelProgramBytes, OneMoveQueuesOneProgramByteAndSendsNothing)
{
    GetParam().act (*page);
    ASSERT_EQ (processor().editBufferWriter.edits.size(), 1u);
    const auto program = editedProgram();
    ASSERT_EQ (program.bytes.size(), 1024u);
    EXPECT_EQ ((int) program.bytes[(size_t) GetParam().offset], GetParam().expected);
    EXPECT_TRUE (sent().empty());
}

// Voice mode positions 0, 2 and 3 write 4, 2 and 1 to byte 21. Gate time writes 1 at the bottom of
// its fader and 73 at the top into byte 1022. The arp rate box writes its item id into byte 1023.
INSTANTIATE_TEST_SUITE_P (
    Controls, PanelProgramBytes,
    ::testing::Values (
        ByteCase { "VoicePoly", [] (Page& p) { clickOn (*p.voiceModeSwitch, 0); }, 21, 4 },
        ByteCase { "VoiceChord", [] (Page& p) { clickOn (*p.voiceModeSwitch, 2); }, 21, 2 },
        ByteCase { "VoiceArp", [] (Page& p) { clickOn (*p.voiceModeSwitch, 3); }, 21, 1 },
        ByteCase { "ArpRate", [] (Page& p) { choose (p.arpRateBox, 11); }, 1023, 11 },
        ByteCase { "GateTimeBottom",
                   [] (Page& p) {
                       // The silent jump to 500 makes the later move to 0 a real change, so the
                       // slider notifies and the bottom value is written.
                       p.gateTimeFader->slider.setValue (500, juce::dontSendNotification);
                       move (p.gateTimeFader, 0);
                   },
                   1022, 1 },
        ByteCase { "GateTimeTop", [] (Page& p) { move (p.gateTimeFader, 1023); }, 1022, 73 },
        ByteCase { "Aftertouch", [] (Page& p) { choose (p.aftertouchAssign, 5); }, 155, 5 },
        ByteCase { "RoutingPost", [] (Page& p) { clickOn (*p.multiRoutingSwitch, 1); }, 131, 1 },
        ByteCase { "AmpVelocity", [] (Page& p) { move (p.ampEgVelFader, 100); }, 129, 100 },
        ByteCase { "EgVelocity", [] (Page& p) { move (p.egVelFader, 127); }, 128, 127 }),
    [] (const auto& info) { return std::string (info.param.name); });

// VPM rows store the fader value plus 100, so −100 gives byte 0 and 100 gives 200.
TEST_F (PanelFixture, VpmParameterRowsWriteTheirOwnBytes)
{
    clickOn (*page->multiTypeSwitch, 1); // VPM
    forgetTraffic();
    move (page->multiParamFaders[0], -100);
    move (page->multiParamFaders[1], 100);
    const auto program = editedProgram();
    EXPECT_EQ (program.bytes[136], 0);
    EXPECT_EQ (program.bytes[137], 200);
    EXPECT_EQ (program.bytes[142], 0); // the user rows are not touched
}

// With no user oscillator scanned, the generic rows span 1..256 and store the value minus one, so
// 256 writes 255. Row 5 moves up to 2 and back down to 1, ending at the bottom value, which writes
// 0.
TEST_F (PanelFixture, UnknownUserOscillatorRowsReachEveryByte)
{
    clickOn (*page->multiTypeSwitch, 0); // USER, nothing scanned: the generic rows
    forgetTraffic();
    EXPECT_EQ (page->multiParamFaders[2]->slider.getMinimum(), 1.0);
    EXPECT_EQ (page->multiParamFaders[2]->slider.getMaximum(), 256.0);
    move (page->multiParamFaders[2], 256);
    move (page->multiParamFaders[5], 2);
    move (page->multiParamFaders[5], 1);
    const auto program = editedProgram();
    EXPECT_EQ (program.bytes[144], 255);
    EXPECT_EQ (program.bytes[147], 0);
    EXPECT_EQ (program.bytes[138], 0); // the VPM rows are not touched
}

// The NOISE position of the type switch hides every parameter row.
TEST_F (PanelFixture, NoiseHasNoParameterRows)
{
    clickOn (*page->multiTypeSwitch, 2);
    for (auto* f : page->multiParamFaders)
        EXPECT_FALSE (f->isVisible());
}

// Global knobs queue bytes on the global writer and send no MIDI. Master tune 100 is byte 4 and
// reads "+50 ct"; transpose 0 is byte 5 and reads "-12".
TEST_F (PanelFixture, GlobalKnobsQueueGlobalBytes)
{
    move (page->masterTuneKnob, 100);
    move (page->transposeKnob, 0);
    const auto data = editedGlobals();
    EXPECT_EQ (data[4], 100);
    EXPECT_EQ (data[5], 0);
    EXPECT_EQ (page->masterTuneKnob->valueText(), "+50 ct");
    EXPECT_EQ (page->transposeKnob->valueText(), "-12");
    EXPECT_TRUE (sent().empty());
}

// Clicking ARP while already in ARP flips the latch instead of queuing the byte again. While
// latched, segment 3 blinks on a timer. The two latch clicks send NRPN 16 with 0 and then 1, and
// only the POLY click and the first ARP click queue program edits.
TEST_F (PanelFixture, VoiceModeLatchSequence)
{
    clickOn (*page->voiceModeSwitch, 0); // POLY
    clickOn (*page->voiceModeSwitch, 3); // ARP: byte 21 = 1
    clickOn (*page->voiceModeSwitch, 3); // latch on
    EXPECT_TRUE (page->arpLatched);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, 3);
    EXPECT_TRUE (page->voiceModeSwitch->isTimerRunning());
    clickOn (*page->voiceModeSwitch, 3); // latch off
    EXPECT_FALSE (page->arpLatched);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, -1);
    EXPECT_EQ (sent(), concat ({ nrpn (16, 0), nrpn (16, 1) }));
    EXPECT_EQ (processor().editBufferWriter.edits.size(), 2u); // POLY, then ARP once

    // Leaving for another mode while latched clears the latch and the blink without any NRPN 16.
    // The mode byte is still queued, so byte 21 holds CHORD's 2.
    clickOn (*page->voiceModeSwitch, 3); // latch on again
    forgetTraffic();
    clickOn (*page->voiceModeSwitch, 2); // CHORD ends the latch without NRPN 16
    EXPECT_FALSE (page->arpLatched);
    EXPECT_EQ (page->voiceModeSwitch->blinkIndex, -1);
    EXPECT_TRUE (sent().empty());
    EXPECT_EQ (editedProgram().bytes[21], 2);
}

// Pitch bend goes out as "bend LSB MSB". The centre is 0 + 64 × 128 = 8192, full right is 127 +
// 127 × 128 = 16383, and full left is 1 + 0 × 128 = 1, so both sides lie 8191 steps from the
// centre. Positive y sends cc 1 and negative y sends cc 2, each before the bend. When y changes
// sign or returns to zero, the cc used before is first sent 0.
TEST_F (PanelFixture, JoystickSendsModulationBeforeBendAndZeroesTheCcInUse)
{
    page->joyPad.onMove (0.0f, 0.0f);
    EXPECT_EQ (sent(), (std::vector<std::string> { "bend 0 64" }));
    forgetTraffic();
    page->joyPad.onMove (0.0f, 0.5f);
    page->joyPad.onMove (0.0f, -0.5f);
    page->joyPad.onMove (1.0f, 0.0f);
    page->joyPad.onMove (-1.0f, 0.0f);
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 1 64", "bend 0 64", "cc 1 0", "cc 2 64", "bend 0 64", "cc 2 0",
                                                   "bend 127 127", "bend 1 0" }));
    EXPECT_EQ (page->lastJoystickYSign, 0);
}

// A press at the top edge puts the dot at y 1.0 and sends cc 1 127. A release anywhere returns the
// dot to the centre, zeroes cc 1, recentres the bend and reports 0 to the host's joystick Y slot.
TEST_F (PanelFixture, JoystickPadReleasesToTheCentreAndHostMovesOnlyTheDot)
{
    auto& pad = page->joyPad;
    pad.mouseDown (UiTestSupport::mouseAt (pad, (float) pad.getWidth() / 2.0f, 0.0f));
    EXPECT_EQ (pad.dot.y, 1.0f);
    pad.mouseUp (UiTestSupport::mouseAt (pad, 0.0f, 0.0f));
    EXPECT_EQ (pad.dot, juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 1 127", "bend 0 64", "cc 1 0", "bend 0 64" }));
    EXPECT_EQ (processor().hostParams.joyYSlot->lastValue, 0);

    forgetTraffic();
    // A host value only moves the dot, clamped to the pad: x 2.0 lands on 1.0, and nothing is sent
    // back.
    processor().hostParams.onJoystickFromHost (2.0, -0.5);
    EXPECT_EQ (pad.dot, juce::Point<float> (1.0f, -0.5f));
    EXPECT_TRUE (sent().empty());

    PanelV2Component::JoyPad empty; // no size: no division by zero
    EXPECT_EQ (empty.positionAt ({ 3, 4 }), juce::Point<float> (0.0f, 0.0f));
}

// While updatingFromSynth is set, each guarded callback sends no MIDI and queues nothing on either
// writer. This covers ranges, assigns, switches, and program-byte and global controls.
TEST_F (PanelFixture, GuardedCallbacksSendNothingWhileTheSynthUpdatesThePanel)
{
    page->updatingFromSynth = true;
    move (page->bendPlusFader, 1023);
    move (page->yPlusFader, 1023);
    choose (page->yPlusAssign, 3);
    choose (page->aftertouchAssign, 3);
    clickOn (*page->cvModeSwitch, 1);
    clickOn (*page->nrpn61Switch, 1);
    clickOn (*page->voiceModeSwitch, 1);
    choose (page->arpRateBox, 2);
    move (page->gateTimeFader, 10);
    clickOn (*page->multiRoutingSwitch, 1);
    clickOn (*page->multiOctaveSwitch, 1);
    move (page->multiShiftFader, 10);
    move (page->multiParamFaders[0], 10);
    move (page->ampEgVelFader, 10);
    clickOn (*page->legatoSwitch, 1);
    clickOn (*page->lfoOscTargetSwitch, 1);
    move (page->masterTuneKnob, 10);
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().editBufferWriter.edits.empty());
    EXPECT_TRUE (processor().globalWriter.edits.empty());
}

// Both setter maps must hold exactly the listed numbers, so a control added to or dropped from
// either map fails here until the list changes. The cc set holds the coarse numbers of the ten-bit
// controls but not 63.
TEST_F (PanelFixture, SetterKeysAreExactlyTheControlMap)
{
    std::set<int> cc;
    for (const auto& [n, s] : page->ccSetters)
        cc.insert (n);
    std::set<int> expectedCc { 5, 80, 81, 83, 84, 88, 89, 90, 92, 93, 94, 96 };
    for (const auto n : { 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 33, 34, 35, 36, 37, 39, 40, 41, 43, 44,
                          48, 49, 50, 51, 53, 54, 56, 57, 58, 103, 104, 105, 106, 107, 108, 109, 110 })
        expectedCc.insert (n);
    EXPECT_EQ (cc, expectedCc);

    std::set<int> nrpns;
    for (const auto& [n, s] : page->nrpnSetters)
        nrpns.insert (n);
    EXPECT_EQ (nrpns, (std::set<int> { 16, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 52, 53, 54, 58, 60, 61, 62, 63 }));
}

// Every setter is called with values from 0 up to 1023, past the seven-bit range, and none may
// send or queue anything. A host cc with no setter, here cc 1, is ignored.
TEST_F (PanelFixture, EverySetterShowsWithoutSendingOrWriting)
{
    for (const auto value : { 0, 1, 63, 64, 127, 1023 })
    {
        for (const auto& [n, setter] : page->ccSetters)
            setter (value);
        for (const auto& [n, setter] : page->nrpnSetters)
            setter (value);
        processor().hostParams.onCcFromHost (1, value); // no setter: nothing
    }
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (processor().editBufferWriter.edits.empty());
    EXPECT_TRUE (processor().globalWriter.edits.empty());
}

// In BPM mode the readout follows the rate knob (512 shows "3/16  BPM"), an incoming cc 24 leaves
// it unchanged, and 1-SHOT shows "FREE". The mode switch sends 127, 64 and 0 for positions 0, 1
// and 2. A rate of 512 splits into low bits 0 and coarse value 64.
TEST_F (PanelFixture, RateReadoutFollowsTheRateKnobAndTheModeSwitchButNotIncomingValues)
{
    clickOn (*page->lfoModeSwitch, 0); // BPM
    move (page->lfoRateKnob, 512);
    EXPECT_EQ (page->lfoRateReadout->getText(), "3/16  BPM");
    page->controlChangeReceived (24, 1023);
    EXPECT_EQ (page->lfoRateReadout->getText(), "3/16  BPM");
    clickOn (*page->lfoModeSwitch, 2); // 1-SHOT
    EXPECT_EQ (page->lfoRateReadout->getText(), "FREE");
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 58 127", "cc 63 0", "cc 24 64", "cc 58 0" }));
}

// With names scanned for index 1, the USER type shows the slot box. Selecting id 16 sends cc 96
// 123, and incoming values 0 and 127 select ids 1 and 16 without sending anything.
TEST_F (PanelFixture, ModUserSubtypeSendsItsSlotAndShowsIncomingValues)
{
    processor().userSlotScanner.names[1] = { { 0, "first" }, { 15, "last" } };
    chooseIndex (page->modTypeBox, 4); // USER
    ASSERT_TRUE (page->modUserBox->isVisible());
    forgetTraffic();
    choose (page->modUserBox, 16);
    EXPECT_EQ (sent(), (std::vector<std::string> { "cc 96 123" }));
    page->controlChangeReceived (96, 0);
    EXPECT_EQ (page->modUserBox->getSelectedId(), 1);
    page->controlChangeReceived (96, 127);
    EXPECT_EQ (page->modUserBox->getSelectedId(), 16);
}
} // namespace
