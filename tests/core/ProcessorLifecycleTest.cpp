#include "core/ProcessorFixture.h"

#include "device/ParamLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Deliverable = MinilogueXDAudioProcessor::Deliverable;

bool isCc (const juce::MidiMessage& m, int cc, int value, int channel = 1)
{
    return m.isController() && m.getChannel() == channel && m.getControllerNumber() == cc
           && m.getControllerValue() == value;
}

class ProcessorLifecycle : public ::testing::Test, public ProcessorFixture
{
};

int firstLineContaining (const juce::StringArray& lines, const juce::String& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains (text))
            return i;
    return -1;
}
} // namespace

TEST_F (ProcessorLifecycle, NewProcessorQueuesOnlyTheJoystickResetsForTheHost)
{
    build (false);

    const auto first = messagesOf (runBlock());
    ASSERT_EQ (first.size(), 2u);
    EXPECT_TRUE (isCc (first[0], 1, 0));
    EXPECT_TRUE (isCc (first[1], 2, 0));

    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (ProcessorLifecycle, NewProcessorSendsOnlyTheJoystickResetsOverTheDirectLink)
{
    build (true);

    ASSERT_EQ (synth.receivedOther.size(), 2u);
    EXPECT_TRUE (isCc (synth.receivedOther[0], 1, 0));
    EXPECT_TRUE (isCc (synth.receivedOther[1], 2, 0));
    EXPECT_TRUE (synth.receivedSysEx.empty());
    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (ProcessorLifecycle, ListenersAreCalledInConstructionOrderWithTheProcessorLast)
{
    build (false);
    auto& p = *processor;
    processor->midi.listeners.remove (&recorder);

    const std::vector<MidiIOManager::Listener*> expected {
        &p.offsetMapper, &p.userSlotScanner, &p.userUnitManager, &p.seqMapper, &p.globalMapper,
        &p.editBufferWriter, &p.globalWriter, &p.seqSession, &p.lfoEngine, &p
    };
    const auto& actual = p.midi.listeners.getListeners();
    ASSERT_EQ ((size_t) actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[(int) i], expected[i]) << "listener " << i;
}

TEST_F (ProcessorLifecycle, FieldsStartAtTheirValues)
{
    build (false);
    const auto& p = *processor;
    EXPECT_EQ (p.hostBpm.load(), 120.0);
    EXPECT_FALSE (p.hostPlaying.load());
    EXPECT_EQ (p.editorWidth, 1408);
    EXPECT_EQ (p.editorHeight, 676);
    EXPECT_EQ (p.uiScalePercent, 100);
    EXPECT_TRUE (p.hintsEnabled);
    EXPECT_EQ (p.librarianRow, -1);
    EXPECT_EQ (p.librarianScroll, 0.0);
    EXPECT_EQ (p.hostPpq.load(), 0.0);
    EXPECT_EQ (p.hostPpqTimeMs.load(), 0.0);
    EXPECT_EQ (p.lastSeededPatch, p.editBuffer.bytes); // the parameters start at the edit buffer's values
    EXPECT_EQ (p.currentProgram.load(), 0);
    EXPECT_EQ (p.constructedAtMs, clock.hiResMs());
    EXPECT_EQ (p.editBuffer.bytes.size(), PatchData::programSize);
    EXPECT_EQ (p.getParameters().size(), HostParameters::parameterCount);
}

TEST_F (ProcessorLifecycle, ProgramChangeFromTheSynthSetsTheCurrentProgramAndSendsNothing)
{
    build (false);
    runBlock();

    struct Case
    {
        int current, bank, program, expected;
    };
    const Case cases[] = {
        { 0, 1, 23, 123 },
        { 0, 4, 127, 499 },
        { 0, 0, 0, 0 },
        { 0, 7, 0, 499 },
        { 123, -1, 23, 123 }, // no bank select seen: the bank of the current program stays
        { 0, -1, 23, 23 },
        { 499, -1, 5, 405 },
        { 250, 2, 128, 250 }, // not a MIDI program number: ignored
    };
    for (const auto& c : cases)
    {
        processor->currentProgram = c.current;
        processor->programChangeReceived (c.bank, c.program);
        EXPECT_EQ (processor->getCurrentProgram(), c.expected) << c.bank << "/" << c.program;
    }
    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (ProcessorLifecycle, SynthProgramChangeWithoutBankSelectKeepsTheBank)
{
    build (true);
    processor->currentProgram = 123;

    synth.send (juce::MidiMessage::programChange (1, 45));
    processor->midi.timerCallback();

    EXPECT_EQ (processor->getCurrentProgram(), 145);
    ASSERT_EQ (recorder.changes.size(), 1u);
    EXPECT_EQ (recorder.changes[0], (ProgramChangeRecorder::Change { -1, 45 }));
}

TEST_F (ProcessorLifecycle, WriterBroadcastSeedsTheHostParametersOnlyWhenTheBytesChanged)
{
    build (true);
    auto& p = *processor;

    // The synthesizer sends its program unasked; the writer adopts it and broadcasts.
    constexpr int seeded = 300;
    PatchData program { synth.editBuffer };
    ParamLayout::writeWide (program, ParamLayout::cutoff, seeded);
    synth.editBuffer = program.bytes;
    synth.sendCurrentProgramDump();
    p.midi.timerCallback();
    EXPECT_NE (p.lastSeededPatch, synth.editBuffer); // only once the change message is delivered
    p.editBufferWriter.dispatchPendingMessages();
    EXPECT_EQ (p.editBuffer.bytes, synth.editBuffer);
    EXPECT_EQ (p.lastSeededPatch, p.editBuffer.bytes);
    EXPECT_EQ (hostValue (p, "cutoff"), seeded);

    // The same program again: the host parameters are left as they are.
    for (auto& slot : p.hostParams.slots)
        if (juce::String (slot->spec->id) == "cutoff")
            *slot->param = 10;
    synth.sendCurrentProgramDump();
    p.midi.timerCallback();
    p.editBufferWriter.dispatchPendingMessages();
    EXPECT_EQ (p.editBufferWriter.status, "Read program from synth.");
    EXPECT_EQ (hostValue (p, "cutoff"), 10);

    // A broadcast of another source is not the edit buffer's.
    ParamLayout::writeWide (p.editBuffer, ParamLayout::cutoff, seeded + 1);
    p.changeListenerCallback (nullptr);
    EXPECT_EQ (hostValue (p, "cutoff"), 10);
}

TEST_F (ProcessorLifecycle, WriterCallsTheSequencerSessionBeforeTheProcessor)
{
    build (false);
    auto& p = *processor;
    EXPECT_EQ (p.editBufferWriter.getChangeListeners(),
               (std::vector<juce::ChangeListener*> { &p.seqSession, &p }));
}

TEST_F (ProcessorLifecycle, ProgramWrittenByTheWriterSeedsTheHostParameters)
{
    build (true);
    auto& p = *processor;
    constexpr int seeded = 777;
    p.editBufferWriter.requestWrite (
        [] (PatchData& program) { ParamLayout::writeWide (program, ParamLayout::cutoff, seeded); });
    for (int tick = 0; tick < 4; ++tick)
        p.editBufferWriter.timerCallback();
    p.midi.timerCallback(); // the read's answer: the write-back goes out
    p.midi.timerCallback(); // its confirmation
    p.editBufferWriter.dispatchPendingMessages();

    EXPECT_EQ (p.editBufferWriter.status, "Sent to synth.");
    EXPECT_EQ (SimulatedMinilogueXD::readWide (synth.editBuffer, ParamLayout::cutoff), seeded);
    EXPECT_EQ (hostValue (p, "cutoff"), seeded);
    EXPECT_EQ (p.seqSession.status, "Sent to synth.");
}

TEST_F (ProcessorLifecycle, EchoOfTheSoftwareLfosNeverReachesTheHostParameters)
{
    build (true);
    auto& p = *processor;
    constexpr int cutoffTarget = 50;
    constexpr int cutoffCc = 43;
    p.lfoEngine.setTarget (0, cutoffTarget);
    p.lfoEngine.setDepth (0, 100);
    clock.advance (5000.0);
    const int before = hostValue (p, "cutoff");

    // An isolated message on a modulated target is the synthesizer echoing the engine's own sends.
    synth.turnKnob (cutoffCc, 200);
    p.midi.timerCallback();
    EXPECT_EQ (hostValue (p, "cutoff"), before);

    // The next one soon after is a knob being turned.
    clock.advance (50.0);
    synth.turnKnob (cutoffCc, 600);
    p.midi.timerCallback();
    EXPECT_EQ (hostValue (p, "cutoff"), 600);
}

TEST_F (ProcessorLifecycle, CorrectionOfAnUnmodulatedProgramChangesNothingAndLogsNothing)
{
    build (false);
    auto program = SimulatedMinilogueXD::makeProgram (7);
    PatchData patch (program);
    const auto before = patch.bytes;

    processor->editBufferWriter.fixup (patch);

    EXPECT_EQ (patch.bytes, before);
    EXPECT_EQ (countLogLinesContaining ("DUMP-CORRECTED"), 0);
}

TEST_F (ProcessorLifecycle, CorrectionPutsTheBaselineOfAModulatedParameterAndLogsIt)
{
    build (false);
    auto& engine = processor->lfoEngine;
    constexpr int vco1PitchTarget = 41;
    constexpr int baseline = 700;
    engine.setTarget (0, vco1PitchTarget);
    engine.setDepth (0, 100);
    engine.setDirectCcBaseline (vco1PitchTarget, baseline);

    PatchData patch;
    ParamLayout::writeWide (patch, ParamLayout::vco1Pitch, 512);
    ParamLayout::writeWide (patch, ParamLayout::vco2Pitch, 600);
    processor->correctDumpForModulation (patch, "Librarian");

    EXPECT_EQ (ParamLayout::readWide (patch, ParamLayout::vco1Pitch), baseline);
    EXPECT_EQ (countLogLinesContaining ("LFODIAG DUMP-CORRECTED via=Librarian n=1 VCO1 512->700 VCO2 600->600"), 1);

    processor->correctDumpForModulation (patch, nullptr);
    EXPECT_EQ (countLogLinesContaining ("LFODIAG DUMP-CORRECTED via= n=1 VCO1 700->700"), 1);
}

TEST_F (ProcessorLifecycle, NoteOnFromTheDirectInputReachesTheSoftwareLfos)
{
    build (true);
    clock.set (123456.0);

    synth.playNote (64, 90);

    EXPECT_EQ (processor->lfoEngine.pendingNote.load(), 64);
    EXPECT_FALSE (processor->lfoEngine.pendingFromHost.load());
    EXPECT_EQ (processor->lfoEngine.pendingNoteMs.load(), 123456.0);
}

TEST_F (ProcessorLifecycle, DestructionWhileTheSynthPlaysOnItsOwnThreadIsSafe)
{
    // Notes keep arriving on the input's thread while the processor is torn down.
    auto backend = std::make_unique<SimulatedMidiPorts> (synth, SimulatedMidiPorts::Delivery::ownThread);
    processor = std::make_unique<MinilogueXDAudioProcessor> (Deliverable::plugin, std::move (backend), clock);
    constexpr int notes = 200;
    for (int i = 0; i < notes; ++i)
        synth.playNote (i % 128, 100);
    processor.reset();
    SUCCEED();
}

TEST_F (ProcessorLifecycle, HostThreadBuildsRestoresChangesProgramAndDestroysWhileTheTimersRun)
{
    // Plug-in hosts on Linux build, restore and delete the processor on their own thread while JUCE's message thread
    // runs the timers: every step takes the message manager's lock or hands its work over, so none of them deadlocks
    // and the program change still reaches the listeners and the host's MIDI.
    auto backend = std::make_unique<SimulatedMidiPorts> (synth);
    backend->unplug();
    std::atomic<bool> done { false };
    std::vector<int> programChanges;
    int queuedForHost = 0;

    std::thread host ([&] {
        auto p = std::make_unique<MinilogueXDAudioProcessor> (Deliverable::plugin, std::move (backend), clock);
        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->setStateInformation (state.getData(), (int) state.getSize());
        p->prepareToPlay (sampleRate, blockSize);
        clock.advance (2000.0);
        p->setCurrentProgram (42);
        // Wait for the message thread to carry the change out; the host's MIDI then holds it.
        while (p->midi.hostBoundCount() < 4)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        queuedForHost = p->midi.hostBoundCount();
        programChanges.push_back (p->getCurrentProgram());
        p.reset();
        done = true;
    });

    ASSERT_TRUE (runMessagesUntil (done)) << "the host thread is stuck";
    host.join();

    EXPECT_EQ (queuedForHost, 4); // CC 1, CC 2, bank select, program change
    EXPECT_EQ (programChanges, (std::vector<int> { 42 }));
}

TEST_F (ProcessorLifecycle, OneTickRunsTheEndpointThenTheHostParametersThenTheHostsProgramChanges)
{
    build (false);
    runBlock();
    clock.advance (2000.0); // past the host parameters' quiet time and the program-change guard

    // The processor's one timer drives them: the engine, the endpoint and the host parameters run none of their own.
    EXPECT_FALSE (processor->lfoEngine.isTimerRunning());
    EXPECT_FALSE (processor->midi.isTimerRunning());
    EXPECT_FALSE (processor->hostParams.isTimerRunning());

    processor->midi.queueIfWanted (juce::MidiMessage::controllerEvent (1, 110, 20)); // from the synthesizer
    for (auto& slot : processor->hostParams.slots)
        if (juce::String (slot->spec->id) == "delayMix")
            slot->param->setValueNotifyingHost (slot->param->convertTo0to1 (100.0f)); // a host move
    std::thread host ([this] { processor->setCurrentProgram (5); });
    host.join();

    processor->tick();

    EXPECT_EQ (recorder.controlChanges, (std::vector<std::pair<int, int>> { { 110, 20 } }));
    EXPECT_EQ (recorder.changes, (std::vector<ProgramChangeRecorder::Change> { { 0, 5 } }));
    const auto out = messagesOf (runBlock());
    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (isCc (out[0], 107, 100));
    EXPECT_TRUE (isCc (out[1], 32, 0));
    EXPECT_TRUE (out[2].isProgramChange() && out[2].getProgramChangeNumber() == 5);

    const auto lines = logLines();
    const int received = firstLineContaining (lines, "RX CC  ch1  cc=110  value=20");
    const int moved = firstLineContaining (lines, "HOSTPARAM HOST-MOVED \"Delay Mix\"");
    const int programChange = firstLineContaining (lines, "HOST PROGRAM CHANGE  bank=0  program=5");
    EXPECT_GE (received, 0);
    EXPECT_GT (moved, received);
    EXPECT_GT (programChange, moved);
}

TEST_F (ProcessorLifecycle, TickFindsTheSynthesizerPluggedInAfterStartOnThe120thCall)
{
    // The endpoint's own count of ticks still decides the rescan when the processor drives it.
    build (false);
    ports->replug();
    for (int i = 0; i < 119; ++i)
        processor->tick();
    EXPECT_FALSE (processor->midi.hasDirectOutput());
    processor->tick();
    EXPECT_TRUE (processor->midi.hasDirectOutput());
}

TEST_F (ProcessorLifecycle, StepRunsTheEngineEveryTimeAndTheTickEvery16Ms)
{
    // Steps 2 ms apart: the 120th tick (the endpoint's rescan) comes with the 960th step, as on separate timers.
    build (false);
    ports->replug();
    for (int i = 1; i < 960; ++i)
    {
        clock.advance (2.0);
        processor->step();
        ASSERT_EQ (processor->lfoEngine.lastTickMs, clock.hiResMs()) << "step " << i;
    }
    EXPECT_FALSE (processor->midi.hasDirectOutput());
    clock.advance (2.0);
    processor->step();
    EXPECT_TRUE (processor->midi.hasDirectOutput());
}

TEST_F (ProcessorLifecycle, StepAfterAStallTicksOnceThenKeepsThe16MsPace)
{
    build (false);
    ports->replug();
    clock.advance (1000.0); // the message thread was held up for a second
    processor->step();      // one tick, not sixty-two
    for (int i = 0; i < 119 * 8 - 1; ++i)
    {
        clock.advance (2.0);
        processor->step();
    }
    EXPECT_FALSE (processor->midi.hasDirectOutput());
    clock.advance (2.0);
    processor->step();
    EXPECT_TRUE (processor->midi.hasDirectOutput());
}
