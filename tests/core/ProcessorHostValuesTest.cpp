// What the host set is what its project reopens with: host values reach the saved state, a restore sets every
// parameter to the saved value without MIDI, and a new instance starts where its own edit buffer says.

#include "core/ProcessorFixture.h"

#include "core/StateBlob.h"
#include "device/ParamLayout.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace
{
using Deliverable = MinilogueXDAudioProcessor::Deliverable;
constexpr double tickMs = 16.0;
constexpr double pastTheHoldMs = 2000.0; // construction holds host values back for 1500 ms

class ProcessorHostValues : public ::testing::Test, public ProcessorFixture
{
protected:
    void ticksFor (MinilogueXDAudioProcessor& p, double ms)
    {
        for (double t = 0.0; t < ms; t += tickMs)
        {
            clock.advance (tickMs);
            p.tick();
        }
    }
};

// When the host's first value is saved: after the tick sent it, while construction's hold kept it from being sent,
// or before any tick saw it (after the hold or within it).
enum class Moment
{
    sent,
    inTheHold,
    beforeTheTick,
    inTheHoldBeforeTheTick
};

struct RowCase
{
    const char* what;
    const char* id;
    int saved;
    int other;
    int lfo2Target = -1; // a target that LFO 2 drives while the host sets the row, -1 none
};

struct MomentCase
{
    const char* what;
    Moment moment;
};

class HostValueComesBack : public ProcessorHostValues,
                           public ::testing::WithParamInterface<std::tuple<RowCase, MomentCase>>
{
};
} // namespace

TEST_P (HostValueComesBack, AfterAnotherValueAndARestoreWithoutMidi)
{
    const auto& [row, when] = GetParam();
    build (false);
    if (row.lfo2Target >= 0)
    {
        processor->lfoEngine.setTarget (0, row.lfo2Target);
        processor->lfoEngine.setDepth (0, 60);
    }
    if (when.moment == Moment::sent || when.moment == Moment::beforeTheTick)
        clock.advance (pastTheHoldMs);
    processor->tick();

    hostSets (*processor, row.id, row.saved);
    if (when.moment == Moment::sent || when.moment == Moment::inTheHold)
        processor->tick();
    const auto saved = stateOf (*processor);

    hostSets (*processor, row.id, row.other);
    processor->tick();
    runBlock(); // whatever the moves sent

    restore (*processor, saved);
    EXPECT_EQ (hostValue (*processor, row.id), row.saved) << "before the restore returns";
    EXPECT_TRUE (runBlock().isEmpty()) << "the restore sends nothing";
    ticksFor (*processor, pastTheHoldMs);
    EXPECT_TRUE (runBlock().isEmpty()) << "nor does a later tick, for the restored value";
    EXPECT_EQ (hostValue (*processor, row.id), row.saved);

    // The value is in the saved state itself, not only in the instance that saved it.
    auto reopened = another();
    restore (*reopened, saved);
    EXPECT_EQ (hostValue (*reopened, row.id), row.saved);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Rows, HostValueComesBack, ::testing::Combine (
    ::testing::Values (
        RowCase { "ten_bit_cc_cutoff", "cutoff", 700, 200 },
        RowCase { "ten_bit_cc_cutoff_lfo_2_drives", "cutoff", 100, 300, 50 },
        RowCase { "ten_bit_cc_vco1_pitch", "vco1Pitch", 134, 900 },
        RowCase { "ten_bit_cc_multi_shape_of_the_engine", "multiShape", 300, 901 },
        RowCase { "seven_bit_cc_portamento", "portamento", 90, 10 },
        RowCase { "seven_bit_cc_delay_mix", "delayMix", 100, 3 },
        RowCase { "nrpn_prog_level", "progLevel", 100, 20 },
        RowCase { "nrpn_switch_portamento_mode", "portaMode", 0, 1 },
        RowCase { "cc_switch_delay_on", "delayOn", 1, 0 },
        RowCase { "cc_choice_delay_type", "delayType", 7, 2 },
        RowCase { "software_lfo_rate", "lfo2Rate", 10, 100 },
        RowCase { "software_lfo_phase", "lfo3Phase", 180, 20 },
        RowCase { "software_lfo_crossfader", "xfadeMix", 5, 120 },
        RowCase { "no_program_bytes_bend_range", "bendPlus", 7, 12 }),
    ::testing::Values (
        MomentCase { "sent", Moment::sent },
        MomentCase { "in_the_hold", Moment::inTheHold },
        MomentCase { "before_the_tick", Moment::beforeTheTick },
        MomentCase { "in_the_hold_before_the_tick", Moment::inTheHoldBeforeTheTick })),
    [] (const ::testing::TestParamInfo<std::tuple<RowCase, MomentCase>>& info) {
        return std::string (std::get<0> (info.param).what) + "_" + std::get<1> (info.param).what;
    });
// clang-format on

TEST_F (ProcessorHostValues, ANewInstanceStartsAtItsOwnEditBuffer)
{
    build (false);
    EXPECT_EQ (hostValue (*processor, "vco1Pitch"), ParamLayout::readWide (processor->editBuffer, ParamLayout::vco1Pitch));
    for (auto& slot : processor->hostParams.slots)
    {
        const auto& spec = *slot->spec;
        if (spec.lfoTargetId < 0)
            continue;
        const int expected = juce::jlimit (spec.min, spec.max,
                                           ParamLayout::readTarget (processor->editBuffer, spec.lfoTargetId).value_or (0));
        EXPECT_EQ (slot->param->get(), expected) << spec.id;
    }
}

TEST_F (ProcessorHostValues, ANewInstanceReadsTheSameAfterASaveAndRestoreOfItself)
{
    build (false);
    runBlock();
    const auto before = everyValue (*processor);
    const auto saved = stateOf (*processor);

    restore (*processor, saved);
    EXPECT_EQ (everyValue (*processor), before);
    auto reopened = another();
    restore (*reopened, saved);
    EXPECT_EQ (everyValue (*reopened), before);
    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (ProcessorHostValues, TheJoystickRestoresToCentre)
{
    build (false);
    hostSets (*processor, "joyX", 300);
    hostSets (*processor, "joyY", -90);
    processor->tick();
    const auto saved = stateOf (*processor);

    restore (*processor, saved);
    EXPECT_EQ (hostValue (*processor, "joyX"), 0);
    EXPECT_EQ (hostValue (*processor, "joyY"), 0);
}

TEST_F (ProcessorHostValues, TheCurrentProgramComesBackWithoutMidiOrNotification)
{
    build (false);
    clock.advance (pastTheHoldMs);
    processor->setCurrentProgram (123);
    const auto saved = stateOf (*processor);
    processor->setCurrentProgram (7);
    runBlock();
    recorder.changes.clear();

    restore (*processor, saved);
    EXPECT_EQ (processor->getCurrentProgram(), 123);
    EXPECT_TRUE (recorder.changes.empty()) << "no listener hears of it, so nothing fetches over the restored program";
    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (ProcessorHostValues, AnOlderBlobLeavesTheProgramAndTheValuesItLacks)
{
    build (false);
    clock.advance (pastTheHoldMs);
    processor->setCurrentProgram (42);
    hostSets (*processor, "bendPlus", 9);
    processor->tick();

    // Everything up to the slot count, as written before the host's program and values were kept.
    StateBlob::Contents c;
    c.program = std::vector<uint8_t> (1024, 0);
    juce::MemoryBlock block;
    StateBlob::write (c, block);
    auto older = bytesOf (block);
    older.resize (1160);
    restore (*processor, older);

    EXPECT_EQ (processor->getCurrentProgram(), 42);
    EXPECT_EQ (hostValue (*processor, "bendPlus"), 9);
    EXPECT_EQ (hostValue (*processor, "cutoff"), 0) << "the program's own rows still come from the blob";
}

TEST_F (ProcessorHostValues, AHostMoveIsInTheEditBufferWithoutAChangeMessage)
{
    build (false);
    clock.advance (pastTheHoldMs);
    processor->tick();
    int seeds = countLogLinesContaining ("HOSTPARAM SEEDED");

    hostSets (*processor, "cutoff", 700);
    processor->tick();

    EXPECT_EQ (ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff), 700);
    EXPECT_EQ (processor->lastSeededPatch, processor->editBuffer.bytes);
    EXPECT_EQ (countLogLinesContaining ("HOSTPARAM SEEDED"), seeds) << "no seeding, so no hold starts";

    // The next host move is sent at once.
    hostSets (*processor, "cutoff", 40);
    processor->tick();
    const auto sent = messagesOf (runBlock());
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().getControllerNumber(), 43);
    EXPECT_EQ (sent.back().getControllerValue(), 40 >> 3);
}

TEST_F (ProcessorHostValues, ADrivenTargetKeepsItsBaselineInTheProgram)
{
    build (false);
    clock.advance (pastTheHoldMs);
    processor->tick();
    auto& engine = processor->lfoEngine;
    engine.setTarget (0, 50); // cutoff
    engine.setDepth (0, 60);

    // Inside the hold after a restore nothing is sent, yet the host's value becomes the baseline the program keeps.
    restore (*processor, stateOf (*processor));
    runBlock();
    hostSets (*processor, "cutoff", 777);
    processor->tick();
    EXPECT_TRUE (runBlock().isEmpty());
    EXPECT_EQ (engine.baselines[50 - 36], 777.0);
    EXPECT_EQ (ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff), 777);

    // A host move re-centres the modulation: the new baseline is what the program keeps.
    clock.advance (pastTheHoldMs);
    hostSets (*processor, "cutoff", 600);
    processor->tick();
    EXPECT_EQ (ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff), 600);
}

TEST_F (ProcessorHostValues, AHostMoveWhileTheWriterAwaitsItsReadSurvivesTheWriteBack)
{
    build (true);
    clock.advance (pastTheHoldMs);
    processor->tick();
    auto& writer = processor->editBufferWriter;

    // The synthesizer's answer is the program as it was when the request arrived.
    synth.addRule (SimulatedMinilogueXD::currentProgramRequest).late = true;
    writer.requestWrite ([] (PatchData& program) { program.bytes[300] = 9; });
    for (int i = 0; i < 10 && ! writer.awaiting; ++i)
        writer.timerCallback();
    ASSERT_TRUE (writer.awaiting);

    hostSets (*processor, "cutoff", 700);
    processor->tick();
    synth.releaseLate();
    processor->midi.timerCallback();
    processor->midi.timerCallback(); // the write-back's confirmation

    ASSERT_FALSE (writer.awaiting);
    EXPECT_EQ (synth.editBuffer[300], 9);
    EXPECT_EQ (ParamLayout::readWide (PatchData (synth.editBuffer), ParamLayout::cutoff), 700)
        << "the write-back carries the host's move";
    EXPECT_EQ (ParamLayout::readWide (processor->editBuffer, ParamLayout::cutoff), 700);
    ticksFor (*processor, pastTheHoldMs);
    EXPECT_EQ (hostValue (*processor, "cutoff"), 700);
}
