/*
 * Builds processors through ProcessorFixture on a manual clock and the simulated synthesizer, then
 * acts as a host would: choosing programs from the message thread or from a separate thread,
 * preparing, and running audio blocks with MIDI in. Results are read from the MIDI buffer each
 * block returns, from the log file's lines and from the recorder of listener calls. A program
 * chosen on another thread takes effect only when deliverHostProgramChanges runs on the message
 * thread, when a later choice is made there, or when the processor is destroyed, so those tests
 * join the host thread first. Other tests cover how block length sets the software LFO lead, where
 * host notes go, that host MIDI and audio never pass through, and the buses of the two
 * deliverables.
 */
#include "core/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace
{
using Deliverable = MinilogueXDAudioProcessor::Deliverable;
using Change = ProgramChangeRecorder::Change;

// Controller 32 carries the bank: the tests expect program index 123 to go out as bank 1 and
// program 23, that is index / 100 and index % 100.
constexpr int bankSelectCc = 32;

bool isCc (const juce::MidiMessage& m, int cc, int value)
{
    return m.isController() && m.getControllerNumber() == cc && m.getControllerValue() == value;
}

bool isProgramChange (const juce::MidiMessage& m, int program)
{
    return m.isProgramChange() && m.getProgramChangeNumber() == program;
}

// Must match the processor's log text exactly, including the double spaces, because
// countLogLinesContaining searches for it as a substring.
juce::String hostProgramLine (int bank, int program)
{
    return "HOST PROGRAM CHANGE  bank=" + juce::String (bank) + "  program=" + juce::String (program);
}

class ProcessorHostOperations : public ::testing::Test, public ProcessorFixture
{
protected:
    // A processor on the host's MIDI whose construction messages are already taken.
    void buildOnHostMidi()
    {
        build (false);
        // Takes whatever the processor queued while being built, so the next block a test runs
        // holds only the messages its own steps caused.
        runBlock();
    }
};
} // namespace

TEST_F (ProcessorHostOperations, ProgramChangeAfterTheGuardSendsBankSelectThenProgramChange)
{
    buildOnHostMidi();
    // 1501 ms is the first time the tests see a change sent; at 1500 ms it is still held back, as
    // the next test shows.
    clock.advance (1501.0);

    processor->setCurrentProgram (123);

    const auto out = messagesOf (runBlock());
    ASSERT_EQ (out.size(), 2u);
    EXPECT_TRUE (isCc (out[0], bankSelectCc, 1));
    EXPECT_TRUE (isProgramChange (out[1], 23));
    EXPECT_EQ (processor->getCurrentProgram(), 123);
    EXPECT_EQ (countLogLinesContaining (hostProgramLine (1, 23)), 1);
    EXPECT_EQ (recorder.changes, (std::vector<Change> { { 1, 23 } }));
}

TEST_F (ProcessorHostOperations, ProgramChangeWithinTheGuardOnlyLogsAndTellsTheListeners)
{
    struct Case
    {
        double afterMs;
        bool sent;
    };
    // The edge of the guard: 1000 and 1500 ms send nothing, 1501 and 2000 ms send bank select and
    // program change; in every case the program, the log line and the listener call still happen.
    for (const auto c : { Case { 1000.0, false }, Case { 1500.0, false }, Case { 1501.0, true }, Case { 2000.0, true } })
    {
        buildOnHostMidi();
        clock.advance (c.afterMs);

        processor->setCurrentProgram (123);

        EXPECT_EQ (runBlock().getNumEvents(), c.sent ? 2 : 0) << c.afterMs;
        EXPECT_EQ (processor->getCurrentProgram(), 123);
        EXPECT_EQ (countLogLinesContaining (hostProgramLine (1, 23)), 1);
        EXPECT_EQ (recorder.changes, (std::vector<Change> { { 1, 23 } }));

        const auto log = processor->midi.getLogFile();
        // The processor goes before its log is deleted and the recorder is cleared, so each case
        // counts lines and changes from nothing.
        processor.reset();
        log.deleteFile();
        recorder.changes.clear();
    }
}

TEST_F (ProcessorHostOperations, ProgramChangeToTheCurrentProgramSendsNothingButLogsAndTells)
{
    buildOnHostMidi();
    clock.advance (2000.0);
    processor->setCurrentProgram (123);
    runBlock();

    // Choosing the program that is already current logs and tells the listeners a second time, but
    // gives the next block nothing to send.
    processor->setCurrentProgram (123);

    EXPECT_TRUE (runBlock().isEmpty());
    EXPECT_EQ (countLogLinesContaining (hostProgramLine (1, 23)), 2);
    EXPECT_EQ (recorder.changes, (std::vector<Change> { { 1, 23 }, { 1, 23 } }));
}

TEST_F (ProcessorHostOperations, ProgramChangeSwitchesTheSoftwareLfoRoutingOff)
{
    buildOnHostMidi();
    // Gives both software LFOs a target; any program change must set both back to none.
    processor->lfoEngine.setTarget (0, 5);
    processor->lfoEngine.setTarget (1, 45);
    runBlock();

    processor->setCurrentProgram (7);

    EXPECT_EQ (processor->lfoEngine.lfoTargets[0], SoftwareLfoEngine::TargetId::none);
    EXPECT_EQ (processor->lfoEngine.lfoTargets[1], SoftwareLfoEngine::TargetId::none);
}

TEST_F (ProcessorHostOperations, ProgramChangeIndexIsClamped)
{
    buildOnHostMidi();
    clock.advance (2000.0);

    // Indexes clamp to 0..499: 800 becomes 499, sent as bank 4 and program 99; -5 becomes 0, sent
    // as bank 0 and program 0.
    processor->setCurrentProgram (800);
    EXPECT_EQ (processor->getCurrentProgram(), 499);
    const auto top = messagesOf (runBlock());
    ASSERT_EQ (top.size(), 2u);
    EXPECT_TRUE (isCc (top[0], bankSelectCc, 4));
    EXPECT_TRUE (isProgramChange (top[1], 99));

    processor->setCurrentProgram (-5);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    const auto bottom = messagesOf (runBlock());
    ASSERT_EQ (bottom.size(), 2u);
    EXPECT_TRUE (isCc (bottom[0], bankSelectCc, 0));
    EXPECT_TRUE (isProgramChange (bottom[1], 0));
}

TEST_F (ProcessorHostOperations, ProgramChangeFromAHostThreadIsCarriedOutOnTheMessageThread)
{
    buildOnHostMidi();
    clock.advance (2000.0);

    // On a thread other than the message thread the choice is only queued: it is readable at once,
    // but sending, logging and listener calls wait.
    std::thread host ([this] { processor->setCurrentProgram (123); });
    host.join();

    // The host reads its choice back at once; nothing else has happened yet.
    EXPECT_EQ (processor->getCurrentProgram(), 123);
    EXPECT_TRUE (runBlock().isEmpty());
    EXPECT_TRUE (recorder.changes.empty());

    // This thread is the message thread, so delivering here carries out the queued choice and the
    // next block holds bank 1 then program 23.
    processor->deliverHostProgramChanges();

    const auto out = messagesOf (runBlock());
    ASSERT_EQ (out.size(), 2u);
    EXPECT_TRUE (isCc (out[0], bankSelectCc, 1));
    EXPECT_TRUE (isProgramChange (out[1], 23));
    EXPECT_EQ (countLogLinesContaining (hostProgramLine (1, 23)), 1);
    EXPECT_EQ (recorder.changes, (std::vector<Change> { { 1, 23 } }));
}

TEST_F (ProcessorHostOperations, ProgramChangesFromAHostThreadBeyondTheQueueEndOnTheNewest)
{
    buildOnHostMidi();
    clock.advance (2000.0);
    // Twice the queue's capacity overflows it; the expectations take the last request, index
    // requests, to lie in bank 1, so its program is requests - 100.
    constexpr int requests = HostProgramQueue::capacity * 2;
    // Counted first so the check below asks for exactly one more such line, whatever the log
    // already held.
    const int linesBefore = countLogLinesContaining (hostProgramLine (1, requests - 100));

    std::thread host ([this] {
        for (int i = 1; i <= requests; ++i)
            processor->setCurrentProgram (i);
    });
    host.join();
    processor->deliverHostProgramChanges();

    // Choices in between may be skipped, but in order, and the last one is carried out completely.
    ASSERT_FALSE (recorder.changes.empty());
    EXPECT_EQ (recorder.changes.back(), (Change { 1, requests - 100 }));
    // Bank * 100 + program gives the index back, so this asserts that the choices carried out rise
    // strictly, in the order they were made.
    for (size_t i = 1; i < recorder.changes.size(); ++i)
        EXPECT_LT (recorder.changes[i - 1].bank * 100 + recorder.changes[i - 1].program,
                   recorder.changes[i].bank * 100 + recorder.changes[i].program);
    // The current program is the last index chosen, requests, while the pair sent for it is bank 1
    // and program requests - 100.
    EXPECT_EQ (processor->getCurrentProgram(), requests);
    EXPECT_EQ (countLogLinesContaining (hostProgramLine (1, requests - 100)), linesBefore + 1);
    const auto out = messagesOf (runBlock());
    // Skipped choices may still have sent their own pairs, so only the last two messages are
    // checked.
    ASSERT_GE (out.size(), 2u);
    EXPECT_TRUE (isCc (out[out.size() - 2], bankSelectCc, 1));
    EXPECT_TRUE (isProgramChange (out.back(), requests - 100));
}

TEST_F (ProcessorHostOperations, SkippedHostProgramChangeStillSendsTheNewestProgram)
{
    buildOnHostMidi();
    clock.advance (2000.0);

    // The queue fills with program 7; then 9 (to be sent) and 9 again (nothing new to send) wait beyond it.
    std::thread host ([this] {
        for (int i = 0; i <= HostProgramQueue::capacity; ++i)
            processor->setCurrentProgram (7);
        // The first 9 differs from the queued 7s and must be sent even past the queue's end; the
        // repeated 9 must not undo that, so the output ends on program 9 in bank 0.
        processor->setCurrentProgram (9);
        processor->setCurrentProgram (9);
    });
    host.join();
    processor->deliverHostProgramChanges();

    const auto out = messagesOf (runBlock());
    ASSERT_FALSE (out.empty());
    EXPECT_TRUE (isProgramChange (out.back(), 9));
    EXPECT_EQ (recorder.changes.back(), (Change { 0, 9 }));
}

TEST_F (ProcessorHostOperations, ProgramChangeOnTheMessageThreadComesAfterThoseOfHostThreads)
{
    buildOnHostMidi();
    clock.advance (2000.0);

    std::thread host ([this] { processor->setCurrentProgram (5); });
    host.join();
    // A choice on the message thread first carries out the 5 still queued from the host thread,
    // then 7, without any call to deliverHostProgramChanges.
    processor->setCurrentProgram (7);

    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_EQ (recorder.changes, (std::vector<Change> { { 0, 5 }, { 0, 7 } }));
    const auto out = messagesOf (runBlock());
    // Four messages: bank select and program change for 5, then the same for 7.
    ASSERT_EQ (out.size(), 4u);
    EXPECT_TRUE (isProgramChange (out[1], 5));
    EXPECT_TRUE (isProgramChange (out[3], 7));

    // The queue is already empty, so a later delivery adds no listener call and leaves 7 current.
    processor->deliverHostProgramChanges();
    EXPECT_EQ (recorder.changes.size(), 2u);
    EXPECT_EQ (processor->getCurrentProgram(), 7);
}

TEST_F (ProcessorHostOperations, ProgramChangeStillWaitingIsCarriedOutWhenTheProcessorIsDestroyed)
{
    // Plugged in, messages reach the synthesizer over the direct link, where receivedOther shows
    // them.
    build (true);
    clock.advance (2000.0);
    const auto logFile = processor->midi.getLogFile();
    const auto programChangesOf = [this] {
        return std::count_if (synth.receivedOther.begin(), synth.receivedOther.end(),
                              [] (const juce::MidiMessage& m) { return m.isProgramChange(); });
    };
    // Counted first because the synthesizer may already have received program changes; only one
    // more is expected.
    const auto programChangesBefore = programChangesOf();

    std::thread host ([this] { processor->setCurrentProgram (142); });
    host.join();
    // Destroying the processor with 142 still queued must carry it out: listener call, log line
    // for bank 1 program 42, and one program change at the synthesizer.
    processor.reset();

    EXPECT_EQ (recorder.changes, (std::vector<Change> { { 1, 42 } }));
    EXPECT_TRUE (logFile.loadFileAsString().contains (hostProgramLine (1, 42)));
    EXPECT_EQ (programChangesOf(), programChangesBefore + 1);
}

TEST_F (ProcessorHostOperations, ProgramNamesAreTheSlotLabels)
{
    build (false);
    EXPECT_EQ (processor->getNumPrograms(), 500);
    // Names clamp like indexes: -3 and 0 give 001, 600 gives 500; index 41 is named 042,
    // one-based.
    const std::pair<int, const char*> cases[] = { { -3, "001" }, { 0, "001" }, { 41, "042" },
                                                  { 499, "500" }, { 600, "500" } };
    for (const auto& [index, name] : cases)
        EXPECT_EQ (processor->getProgramName (index), name) << index;
}

TEST_F (ProcessorHostOperations, PrepareToPlaySetsTheLfoLeadFromTheBlockLength)
{
    build (false);
    auto& engine = processor->lfoEngine;
    // The 4 ms trim is added to each LFO's lead on top of the block lead.
    engine.midiTrimMs = 4.0;

    // 512 samples at 48000 Hz is 512 / 48000 * 1000 = 10.6667 ms of block lead; with the 4 ms trim
    // each LFO leads by 14.6667 ms.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (engine.audioBlockLeadMs, 10.6667, 1e-3);
    EXPECT_NEAR (engine.lfos[0].leadMs, 14.6667, 1e-3);
    EXPECT_NEAR (engine.lfos[1].leadMs, 14.6667, 1e-3);

    // 16384 samples at 44100 Hz would be about 371.5 ms; the lead stops at 200 ms.
    processor->prepareToPlay (44100.0, 16384);
    EXPECT_EQ (engine.audioBlockLeadMs, 200.0);

    // After a zero rate or a zero block size the lead still reads 200 ms, and each LFO's 204 ms
    // (200 plus the 4 ms trim).
    processor->prepareToPlay (0.0, 512);
    processor->prepareToPlay (48000.0, 0);
    EXPECT_EQ (engine.audioBlockLeadMs, 200.0);
    EXPECT_EQ (engine.lfos[0].leadMs, 204.0);
}

TEST_F (ProcessorHostOperations, PrepareToPlayOnAHostThreadNeverWaitsForTheMessageThread)
{
    build (false);
    auto& engine = processor->lfoEngine;

    // This thread is the message thread and does not run its loop while the host prepares.
    auto prepared = std::async (std::launch::async, [this] { processor->prepareToPlay (48000.0, 480); });
    // prepareToPlay runs on another thread while this, the message thread, sits blocked here; it
    // must return within 10 s anyway.
    const bool returned = prepared.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! returned)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // let it go before failing
    ASSERT_TRUE (returned) << "prepareToPlay waited for the message thread";

    // The lead is still 0 until delivery on the message thread applies the preparation: 480 /
    // 48000 s = 10 ms.
    EXPECT_EQ (engine.audioBlockLeadMs, 0.0); // the engine's fields belong to the message thread
    processor->deliverHostProgramChanges();
    EXPECT_DOUBLE_EQ (engine.audioBlockLeadMs, 10.0);
    EXPECT_DOUBLE_EQ (engine.lfos[0].leadMs, engine.midiTrimMs + 10.0);

    // A later preparation on the message thread takes effect at once and is not undone by the earlier one.
    std::async (std::launch::async, [this] { processor->prepareToPlay (48000.0, 480); }).wait();
    // On the message thread 960 samples gives 20 ms at once; the 10 ms preparation still pending
    // from the other thread must not replace it when delivered.
    processor->prepareToPlay (48000.0, 960);
    EXPECT_DOUBLE_EQ (engine.audioBlockLeadMs, 20.0);
    processor->deliverHostProgramChanges();
    EXPECT_DOUBLE_EQ (engine.audioBlockLeadMs, 20.0);
}

TEST_F (ProcessorHostOperations, HostNotesOnAnyChannelReachTheSoftwareLfos)
{
    for (const bool plugged : { false, true })
    {
        build (plugged);
        runBlock();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize); // as a host does before preparing
        processor->prepareToPlay (sampleRate, blockSize);
        clock.set (5000.0);

        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::noteOn (5, 61, (juce::uint8) 90), 48);
        // The velocity-0 note-on below counts as a note-off, so only note 61 becomes pending.
        in.addEvent (juce::MidiMessage::noteOff (3, 3), 60);
        in.addEvent (juce::MidiMessage::noteOn (9, 70, (juce::uint8) 0), 70);
        runBlock (in);

        const auto& engine = processor->lfoEngine;
        EXPECT_EQ (engine.pendingNote.load(), 61);
        EXPECT_TRUE (engine.pendingFromHost.load());
        EXPECT_DOUBLE_EQ (engine.pendingNoteMs.load(), 5001.0); // 48 samples at 48 kHz
        // Note-offs are kept as bits in 64-bit words by note number: note 3 is bit 3 of word 0,
        // note 70 (64 + 6) bit 6 of word 1.
        EXPECT_EQ (engine.noteOffMask[0].load(), uint64_t { 1 } << 3);
        EXPECT_EQ (engine.noteOffMask[1].load(), uint64_t { 1 } << 6);
        processor.reset();
    }
}

TEST_F (ProcessorHostOperations, NoteOnTheSynthChannelWithoutDirectInputIsHandedOverAsTheSynthsOwn)
{
    build (false);
    runBlock();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    clock.set (5000.0);

    // Without the direct input the synthesizer's own keys arrive through the host: after the host hand-over, the
    // input filter's note-on hook hands the note over again as the synthesizer's, at its arrival time.
    juce::MidiBuffer in;
    // juce::MidiMessage::noteOn takes channels 1 to 16, hence channel() + 1.
    in.addEvent (juce::MidiMessage::noteOn (synth.channel() + 1, 62, (juce::uint8) 100), 96);
    runBlock (in);

    const auto& engine = processor->lfoEngine;
    EXPECT_EQ (engine.pendingNote.load(), 62);
    EXPECT_FALSE (engine.pendingFromHost.load());
    // The note carries its arrival time, 5000 ms, not the host's 96-sample offset, which at 48 kHz
    // would have given 5002 ms.
    EXPECT_DOUBLE_EQ (engine.pendingNoteMs.load(), 5000.0);
}

TEST_F (ProcessorHostOperations, NoteStartedAndEndedInOneBlockOnTheSynthChannelEndsReleased)
{
    build (false);
    runBlock();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    clock.set (5000.0);

    // The host hands the note-on over, the input filter's hook hands it over again, then the host hands the note-off
    // over: the note-off came last.
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (synth.channel() + 1, 62, (juce::uint8) 100), 10);
    in.addEvent (juce::MidiMessage::noteOff (synth.channel() + 1, 62), 20);
    runBlock (in);

    auto& engine = processor->lfoEngine;
    // Running the engine's timer here handles the note events the block collected; since the
    // note-off came last, note 62 ends released.
    engine.timerCallback();
    EXPECT_FALSE (engine.heldNotes[62]);
    EXPECT_TRUE (engine.noteOffSeen);
}

TEST_F (ProcessorHostOperations, HostMidiReachesTheListenersOnlyWithoutDirectInput)
{
    for (const bool plugged : { false, true })
    {
        build (plugged);
        runBlock();

        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::controllerEvent (1, 43, 16), 0);
        in.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 1);
        runBlock (in);
        // Calling the endpoint's timer callback directly hands what the block collected to the
        // listeners.
        processor->midi.timerCallback();

        // Unplugged, only the controller 43 message is recorded, as the pitch wheel is no control
        // change; plugged, host MIDI reaches no listener.
        EXPECT_EQ (recorder.controlChanges.size(), plugged ? 0u : 1u) << plugged;
        processor.reset();
        recorder.controlChanges.clear();
    }
}

TEST_F (ProcessorHostOperations, HostMidiIsNeverPassedThrough)
{
    buildOnHostMidi();
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    in.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 3);

    // Neither note nor controller from the host comes back out of the block.
    EXPECT_TRUE (runBlock (in).isEmpty());

    juce::AudioBuffer<float> audio (2, blockSize);
    audio.setSample (0, 0, 1.0f);
    juce::MidiBuffer bypassed (in);
    // Bypassed, the block also drops the host's MIDI and silences the 1.0 sample written above.
    processor->processBlockBypassed (audio, bypassed);
    EXPECT_TRUE (bypassed.isEmpty());
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (ProcessorHostOperations, BlockGivesTheQueuedMessagesAtItsStartAndSilence)
{
    buildOnHostMidi();
    const std::vector<uint8_t> body (20, 0x11);
    // Both messages wait in the queue until a block; neither has reached the host before
    // processBlock runs.
    processor->midi.sendCC (74, 5);
    processor->midi.sendSysEx (body);

    juce::AudioBuffer<float> audio (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            audio.setSample (ch, i, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);

    // The 0.5 written to every sample is cleared: the block only ever returns silence.
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
    std::vector<int> positions;
    for (const auto event : midi)
        positions.push_back (event.samplePosition);
    EXPECT_EQ (positions, (std::vector<int> { 0, 0 }));
    const auto out = messagesOf (midi);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_TRUE (isCc (out[0], 74, 5));
    EXPECT_TRUE (out[1].isSysEx());

    // The audio thread leaves the log line to the message thread.
    EXPECT_EQ (countLogLinesContaining ("TX SYSEX FLUSHED (20 bytes)"), 0);
    processor->midi.timerCallback();
    EXPECT_EQ (countLogLinesContaining ("TX SYSEX FLUSHED (20 bytes)"), 1);
}

TEST_F (ProcessorHostOperations, BlockTakesTheHostPosition)
{
    class PlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (93.0);
            info.setIsPlaying (true);
            info.setPpqPosition (17.5);
            return info;
        }
    } playHead;

    buildOnHostMidi();
    // processBlock reads the play head, and hostPpqTimeMs takes the clock's time for that block,
    // 777 ms.
    processor->setPlayHead (&playHead);
    clock.set (777.0);
    runBlock();
    // The processor outlives this test body, so it must not keep a pointer to the local play head.
    processor->setPlayHead (nullptr);

    EXPECT_EQ (processor->hostBpm.load(), 93.0);
    EXPECT_TRUE (processor->hostPlaying.load());
    EXPECT_EQ (processor->hostPpq.load(), 17.5);
    EXPECT_EQ (processor->hostPpqTimeMs.load(), 777.0);
}

TEST_F (ProcessorHostOperations, PluginHasOneStereoOutputAndAcceptsMonoOrStereo)
{
    build (false, Deliverable::plugin);
    auto& p = *processor;
    EXPECT_EQ (p.getName(), "PiOmega+ Inst");
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // The plugin has no input bus and one stereo output named Output.
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // Stereo and mono outputs are accepted; 5.1 and a layout with no output bus are refused.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (p.isBusesLayoutSupported (layout));
    EXPECT_FALSE (p.isBusesLayoutSupported ({}));
}

TEST_F (ProcessorHostOperations, ApplicationIsAMidiEffectWithoutBusesThatAcceptsEveryLayout)
{
    // The application deliverable is a MIDI effect with no buses at all.
    build (false, Deliverable::application);
    auto& p = *processor;
    EXPECT_EQ (p.getName(), "PiOmega+");
    EXPECT_TRUE (p.isMidiEffect());
    EXPECT_EQ (p.getBusCount (true), 0);
    EXPECT_EQ (p.getBusCount (false), 0);

    juce::AudioProcessor::BusesLayout layout;
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
    layout.outputBuses.add (juce::AudioChannelSet::create5point1());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    // It accepts any layout, even a 5.1 output with a mono input.
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
}

TEST_F (ProcessorHostOperations, EditorShowsAWindowOfTheRememberedSize)
{
    build (false);
    EXPECT_TRUE (processor->hasEditor());
    // createEditor hands over ownership, so the unique_ptr deletes the editor at the end.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), processor->editorWidth);
    EXPECT_EQ (editor->getHeight(), processor->editorHeight);
    // Painting a snapshot of the whole editor checks it draws at the remembered width.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), processor->editorWidth);
}
