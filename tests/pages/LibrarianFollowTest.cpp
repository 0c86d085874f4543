// The librarian page following the simulated synthesizer: the start-up fetch, program changes, recalling a slot with
// its software-LFO routing, and the comparison of a fetched program's name with the slot's.
#include "core/ProcessorFixture.h"
#include "device/MinilogueXD.h"
#include "pages/LibrarianComponent.h"
#include "support/LibraryContent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Sim = SimulatedMinilogueXD;

class LibrarianFollowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        // Replies arrive when a test delivers them, not while the message loop runs.
        fixture.processor->stopTicking();
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
        page->setSize (1408, 620);
        page->onPatchLoaded = [this] (bool isPatchLoad) { loads.push_back (isPatchLoad); };
    }

    void deliver() { fixture.processor->midi.timerCallback(); }
    juce::String status() const { return page->statusLabel.getText(); }
    PatchLibrary& library() { return fixture.processor->library; }
    int requests() const { return fixture.synth.count (Sim::currentProgramRequest); }

    // Control changes and program changes the synth took since `from`, as (status byte, data 1, data 2).
    std::vector<std::vector<int>> channelMessagesFrom (size_t from) const
    {
        std::vector<std::vector<int>> out;
        const auto& seen = fixture.synth.receivedOther;
        for (size_t i = from; i < seen.size(); ++i)
        {
            const auto* data = seen[i].getRawData();
            out.push_back ({ data[0], data[1], seen[i].getRawDataSize() > 2 ? data[2] : -1 });
        }
        return out;
    }

    ProcessorFixture fixture;
    std::unique_ptr<LibrarianComponent> page;
    std::vector<bool> loads;
};

TEST_F (LibrarianFollowTest, StartupFetchAsksOnceAfterTheDelay)
{
    EXPECT_EQ (requests(), 0);
    EXPECT_TRUE (page->startupFetch.isScheduled());
    EXPECT_EQ (page->startupFetch.delayMs(), 600);
    page->startupFetch.fire();
    ASSERT_EQ (requests(), 1);
    EXPECT_FALSE (page->startupFetch.isScheduled());
    EXPECT_EQ (fixture.synth.receivedSysEx.back(), (std::vector<uint8_t> { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 }));
    EXPECT_TRUE (fixture.processor->midi.gate.isOpenFor (page.get()));
    EXPECT_EQ (status(), "Reading the synth's current sound...");

    deliver();
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.editBuffer);
    EXPECT_EQ (loads, std::vector<bool> { false });
}

TEST_F (LibrarianFollowTest, AStartupFetchStillDueWhenTheHostRestoresIsDropped)
{
    auto& p = *fixture.processor;
    const auto saved = stateOf (p);
    restore (p, saved);
    EXPECT_FALSE (page->startupFetch.isScheduled());
    page->startupFetch.fire();
    EXPECT_EQ (requests(), 0);
    EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED  startup (a state restore came after it)"), 1);

    // Nothing else was waiting: a later restore drops nothing and says nothing.
    page->fetchCurrentPatch ("Resyncing from synth...", 0);
    deliver();
    restore (p, saved);
    EXPECT_TRUE (status().startsWith ("Received current patch: ")) << status();
    EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED"), 1);
}

TEST_F (LibrarianFollowTest, ARestoreReachesANewWindowsPageBuiltBeforeTheOldOneWent)
{
    auto& p = *fixture.processor;
    const auto saved = stateOf (p);
    page->startupFetch.cancel();
    page = std::make_unique<LibrarianComponent> (p); // the old page goes once the new one is built
    ASSERT_TRUE (page->startupFetch.isScheduled());
    restore (p, saved);
    EXPECT_FALSE (page->startupFetch.isScheduled());
    page->startupFetch.fire();
    EXPECT_EQ (requests(), 0);
}

TEST_F (LibrarianFollowTest, TheLibrarysVersionAFollowSentBeforeARestoreIsNotTakenAfterIt)
{
    auto& p = *fixture.processor;
    page->startupFetch.cancel();
    const auto saved = stateOf (p);
    library().setPatch (7, LibraryContent::program ("Library 08", 7), true, false);
    fixture.synth.addRule (Sim::currentProgramDump).late = true; // the synth holds back its answer to it
    page->programChangeReceived (0, 7);
    page->delayedFetch.fire();
    deliver(); // the synth's program differs: the library's version goes out
    ASSERT_EQ (fixture.synth.count (Sim::currentProgramDump), 1);

    restore (p, saved);
    const auto restored = p.editBuffer.bytes;
    fixture.synth.clearRules();
    fixture.synth.releaseLate();
    deliver();
    EXPECT_EQ (p.editBuffer.bytes, restored);
    EXPECT_TRUE (loads.empty());
    EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED  requests=1"), 1);
}

TEST_F (LibrarianFollowTest, ABurstOfProgramChangesSendsOneRequestForTheLast)
{
    for (const int program : { 101, 102, 103 })
    {
        fixture.synth.selectProgram (program);
        deliver();
        EXPECT_EQ (status(), "Synth switched to " + PatchLibrary::slotLabel (program) + " - fetching...");
        EXPECT_TRUE (page->delayedFetch.isScheduled());
    }
    EXPECT_EQ (requests(), 0);
    EXPECT_EQ (DelayedFetch::delayMs, 300);
    EXPECT_EQ (page->delayedFetch.request.slot, 103);

    page->delayedFetch.fire();
    EXPECT_EQ (requests(), 1);
    EXPECT_FALSE (page->delayedFetch.isScheduled());
    EXPECT_EQ (status(), "Loading 104 from synth...");
    page->delayedFetch.fire(); // nothing waits any more
    EXPECT_EQ (requests(), 1);

    deliver(); // slot 104 is empty: the synth's program is taken
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.programs[103]);
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 104\"");
    EXPECT_EQ (loads, std::vector<bool> { false });
}

TEST_F (LibrarianFollowTest, AStaleDelayedFetchDoesNothing)
{
    page->programChangeReceived (0, 4);
    const auto stale = page->delayedFetch.request;
    page->programChangeReceived (0, 5);
    page->delayedFetch.onDue (stale);
    EXPECT_EQ (requests(), 0);
    EXPECT_EQ (status(), "Synth switched to 006 - fetching...");
}

struct LabelCase
{
    const char* name;
    int bank;
    int program;
    const char* label;
    int slot; // compared with, -1 none
};

class LibrarianFollowLabel : public LibrarianFollowTest, public ::testing::WithParamInterface<LabelCase>
{
};

TEST_P (LibrarianFollowLabel, NamesTheProgramAndTheSlotToCompare)
{
    const auto& c = GetParam();
    page->programChangeReceived (c.bank, c.program);
    EXPECT_EQ (status(), juce::String ("Synth switched to ") + c.label + " - fetching...");
    EXPECT_EQ (page->delayedFetch.request.slot, c.slot);
    page->delayedFetch.fire();
    EXPECT_EQ (status(), juce::String ("Loading ") + c.label + " from synth...");
}

INSTANTIATE_TEST_SUITE_P (
    Changes, LibrarianFollowLabel,
    ::testing::Values (LabelCase { "FirstSlot", 0, 0, "001", 0 }, LabelCase { "LastOfBank0", 0, 99, "100", 99 },
                       LabelCase { "FirstOfBank4", 4, 0, "401", 400 }, LabelCase { "LastSlot", 4, 99, "500", 499 },
                       LabelCase { "NoBankSelectYet", -1, 4, "?05", -1 },
                       LabelCase { "NoBankSelectHighProgram", -1, 126, "?127", -1 },
                       LabelCase { "ProgramPastTheBank", 0, 120, "121", -1 },
                       LabelCase { "BankPastTheLibrary", 5, 0, "501", -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianFollowTest, FollowOffOrAToolRunningChangesNothing)
{
    page->followToggle.setToggleState (false, juce::dontSendNotification);
    fixture.synth.selectProgram (7);
    deliver();
    EXPECT_EQ (status(), "Ready.");
    EXPECT_FALSE (page->delayedFetch.isScheduled());
    EXPECT_EQ (page->followGeneration, 0);

    page->followToggle.setToggleState (true, juce::dontSendNotification);
    for (bool* running : { &fixture.processor->offsetMapper.running, &fixture.processor->userSlotScanner.running })
    {
        *running = true;
        page->programChangeReceived (0, 7);
        *running = false;
        EXPECT_EQ (status(), "Ready.");
        EXPECT_FALSE (page->delayedFetch.isScheduled());
    }

    // A fetch already scheduled runs even when the toggle goes off before it.
    page->programChangeReceived (0, 7);
    page->followToggle.setToggleState (false, juce::dontSendNotification);
    page->delayedFetch.fire();
    EXPECT_EQ (requests(), 1);
}

TEST_F (LibrarianFollowTest, ARecallSupersedesTheFollowAndSwitchesTheSynth)
{
    library().setPatch (7, PatchData (fixture.synth.programs[7]), true, false);
    fixture.synth.selectProgram (5);
    deliver();
    const auto before = fixture.synth.receivedOther.size();

    page->cellDoubleClicked (7, LibrarianComponent::extrasColumn, UiTestSupport::mouseAt (*page, 10, 10));
    EXPECT_EQ (page->selectedSlot(), 7);
    EXPECT_EQ (fixture.synth.currentProgram, 7);
    const auto sent = channelMessagesFrom (before);
    ASSERT_GE (sent.size(), 2u);
    EXPECT_EQ (sent[0], (std::vector<int> { 0xB0, 32, 0 }));
    EXPECT_EQ (sent[1], (std::vector<int> { 0xC0, 7, -1 }));
    EXPECT_EQ (status(), "Told the synth to load 008 - fetching...");

    page->delayedFetch.fire();
    EXPECT_EQ (requests(), 1);
    EXPECT_EQ (status(), "Loading 008 from synth...");
    deliver(); // same name as the slot: the synth's program is taken
    EXPECT_EQ (status(), "Received current patch: \"Sim Prog 008\"");
    EXPECT_EQ (loads, std::vector<bool> { false });
}

TEST_F (LibrarianFollowTest, RecallSetsTheSlotsRoutingDepthBeforeTarget)
{
    auto s = LibraryContent::snapshot (50);
    s.lfo2.target = 3; // joystick Y+
    s.xfadeMix = 300;  // out of range: kept to 127
    library().setPatch (12, LibraryContent::program ("Routed", 12), true, false);
    library().lfoSnapshots[12] = s;
    library().hasLfo[12] = true;
    const auto before = fixture.synth.receivedOther.size();

    page->recallSlot (12);

    const auto live = fixture.processor->lfoEngine.captureSnapshot();
    EXPECT_EQ (live.lfo2.target, 3);
    EXPECT_EQ (live.lfo2.depth, 50);
    EXPECT_EQ (live.lfo2.waveform, s.lfo2.waveform);
    EXPECT_EQ (live.lfo2.rate, s.lfo2.rate);
    EXPECT_EQ (live.lfo3.target, s.lfo3.target);
    EXPECT_EQ (live.lfo3.depth, -50);
    EXPECT_EQ (live.lfo3.slew, s.lfo3.slew);
    EXPECT_EQ (live.logicFunction, s.logicFunction);
    EXPECT_EQ (live.logicTarget, s.logicTarget);
    EXPECT_EQ (live.logicDepth, s.logicDepth);
    EXPECT_EQ (live.xfadeTarget, s.xfadeTarget);
    EXPECT_EQ (live.xfadeDepth, s.xfadeDepth);
    EXPECT_EQ (live.xfadeMix, 127);

    // Program change first, then the Y+ assign (NRPN 34 = target) and the range NRPN 35 of the slot's depth.
    std::vector<int> nrpnNumbers;
    int assignedTarget = -1;
    const auto sent = channelMessagesFrom (before);
    ASSERT_GE (sent.size(), 2u);
    EXPECT_EQ (sent[1][0], 0xC0);
    for (size_t i = 2; i + 1 < sent.size(); ++i)
        if (sent[i][1] == 98)
        {
            nrpnNumbers.push_back (sent[i][2]);
            if (sent[i][2] == 34)
                assignedTarget = sent[i + 1][2];
        }
    ASSERT_FALSE (nrpnNumbers.empty());
    EXPECT_EQ (nrpnNumbers.front(), 34);
    EXPECT_EQ (nrpnNumbers, (std::vector<int> { 34, 35, 35 })); // the logic depth sends the Y+ range again
    EXPECT_EQ (assignedTarget, 3);
}

TEST_F (LibrarianFollowTest, RecallWithoutASnapshotSwitchesEveryRoutingOff)
{
    auto& engine = fixture.processor->lfoEngine;
    engine.setDepth (1, 40);
    engine.setTarget (1, 5); // LFO 3 on a joystick route
    engine.setTarget (0, 40); // LFO 2 on a direct control change
    library().setPatch (3, LibraryContent::program ("Plain", 3), true, false);
    const auto before = fixture.synth.receivedOther.size();

    page->recallSlot (3);
    EXPECT_EQ (engine.lfoTargets[0], SoftwareLfoEngine::TargetId::none);
    EXPECT_EQ (engine.lfoTargets[1], SoftwareLfoEngine::TargetId::none);
    const auto sent = channelMessagesFrom (before);
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[2], (std::vector<int> { 0xB0, 2, 0 })); // CC 2 = 0 only: LFO 2 had no joystick route
}

struct CompareCase
{
    const char* name;
    const char* slotName; // nullptr: the slot is empty
    bool libraryWins;
};

class LibrarianCompare : public LibrarianFollowTest, public ::testing::WithParamInterface<CompareCase>
{
};

TEST_P (LibrarianCompare, TheLibraryWinsOnlyWhenItsNameDiffers)
{
    const auto& c = GetParam();
    constexpr int slot = 42;
    PatchData synthProgram (fixture.synth.programs[slot]);
    synthProgram.setName ("Lead");
    fixture.synth.programs[slot] = synthProgram.bytes;
    if (c.slotName != nullptr)
    {
        auto program = synthProgram;
        program.bytes[300] ^= 0x11; // other bytes differ either way
        program.setName (c.slotName);
        library().setPatch (slot, program, true, false);
    }
    const auto own = library().slots[slot].bytes;

    page->recallSlot (slot);
    page->delayedFetch.fire();
    deliver();
    deliver(); // the synth's answer to the library's version, when one was sent

    if (c.libraryWins)
    {
        EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 1);
        EXPECT_EQ (fixture.synth.editBuffer, own);
        EXPECT_EQ (fixture.processor->editBuffer.bytes, own);
        EXPECT_EQ (loads, std::vector<bool> { true });
        EXPECT_EQ (status(), "043 \"" + juce::String (c.slotName).trim()
                                 + "\" sent to the edit buffer (the synth's own program there is \"Lead\") - play "
                                   "it, then Write on the synth to keep it.");
        EXPECT_EQ (fixture.synth.programs[slot], synthProgram.bytes); // its memory is not written
    }
    else
    {
        EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 0);
        EXPECT_EQ (fixture.processor->editBuffer.bytes, synthProgram.bytes);
        EXPECT_EQ (loads, std::vector<bool> { false });
        EXPECT_EQ (status(), "Received current patch: \"Lead\"");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Names, LibrarianCompare,
    ::testing::Values (CompareCase { "SameName", "Lead", false }, CompareCase { "SameNameAfterSpaces", "  Lead", false },
                       CompareCase { "OtherName", "Bass", true }, CompareCase { "OtherCase", "lead", true },
                       CompareCase { "BlankName", "   ", false }, CompareCase { "EmptySlot", nullptr, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LibrarianFollowTest, DuringABulkWriteTheSynthsProgramIsTakenAndNothingSent)
{
    library().setPatch (9, LibraryContent::program ("Other", 9), true, false);
    page->recallSlot (9);
    page->delayedFetch.fire();
    page->writer->running = true; // as while Library -> Synth runs
    int holder = 0;
    fixture.processor->midi.sysExOwner = &holder;
    deliver();
    page->writer->running = false;
    fixture.processor->midi.sysExOwner = nullptr;
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 0);
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.programs[9]);
    EXPECT_EQ (loads, std::vector<bool> { false });
}

TEST_F (LibrarianFollowTest, AResyncAfterAFollowIsNeverCompared)
{
    library().setPatch (9, LibraryContent::program ("Other", 9), true, false);
    fixture.synth.selectProgram (9);
    page->programChangeReceived (0, 9);
    page->delayedFetch.fire();
    page->fetchCurrentPatch ("Resyncing from synth...", 0);
    // The follow's answer is compared with its slot, so the library's version goes to the edit buffer; the
    // resync's answer, which comes after it, is taken as it is.
    for (int i = 0; i < 4; ++i)
        deliver();
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 1);
    EXPECT_EQ (loads, (std::vector<bool> { true, false }));
    EXPECT_EQ (fixture.processor->editBuffer.bytes, library().slots[9].bytes);
    EXPECT_EQ (status(), "Received current patch: \"Other\"");
}

TEST_F (LibrarianFollowTest, AnIncompleteDumpIsNeverTaken)
{
    fixture.synth.addRule (Sim::currentProgramRequest).sizeChange = -8;
    const auto before = fixture.processor->editBuffer.bytes;
    library().setPatch (9, LibraryContent::program ("Other", 9), true, false);

    page->recallSlot (9);
    page->delayedFetch.fire();
    deliver();
    EXPECT_EQ (status(), "The synth's dump was incomplete (1016 of 1024 bytes) - nothing was taken.");
    EXPECT_EQ (fixture.processor->editBuffer.bytes, before);
    EXPECT_TRUE (loads.empty());
    EXPECT_FALSE (fixture.processor->midi.gate.isOpenFor (page.get()));
    EXPECT_EQ (fixture.synth.count (Sim::currentProgramDump), 0); // nor the slot sent in its place
}
} // namespace

namespace
{
// What the host's program changes made before the restore have come to when it restores.
enum class BeforeRestore
{
    changesWaiting,        // made on a host thread, not yet carried out by the tick
    followScheduled,       // carried out on the message thread: the follow's fetch waits its 300 ms
    followScheduledByTick, // made on a host thread and carried out by the tick
    fetchAwaitingAnswer,   // the follow's request went out; the synth has not answered yet
    fetchWaitingItsTurn    // the follow's request waits in the SysEx gate behind another exchange
};

struct RestoreCase
{
    const char* name;
    bool onAHostThread;
    BeforeRestore before;
};

void PrintTo (const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibrarianFollowRestore : public LibrarianFollowTest, public ::testing::WithParamInterface<RestoreCase>
{
protected:
    static std::map<std::string, int> everyHostValue (const MinilogueXDAudioProcessor& p)
    {
        std::map<std::string, int> values;
        for (auto& slot : p.hostParams.slots)
            values[slot->spec->id] = slot->param->get();
        return values;
    }

    // The parameters as the project reopens in a new instance.
    std::map<std::string, int> everyHostValueAsSaved (const std::vector<uint8_t>& blob)
    {
        auto ports = std::make_unique<SimulatedMidiPorts> (fixture.synth);
        ports->unplug();
        MinilogueXDAudioProcessor reopened (MinilogueXDAudioProcessor::Deliverable::plugin, std::move (ports),
                                            fixture.clock);
        restore (reopened, blob);
        return everyHostValue (reopened);
    }

    // The host's call, on the message thread or on a thread of its own while the message loop runs.
    void restoreAsTheHostDoes (const std::vector<uint8_t>& blob)
    {
        if (! GetParam().onAHostThread)
        {
            restore (*fixture.processor, blob);
            return;
        }
        std::atomic<bool> done { false };
        std::thread host ([&] {
            restore (*fixture.processor, blob);
            done = true;
        });
        const bool finished = ProcessorFixture::runMessagesUntil (done);
        host.join();
        ASSERT_TRUE (finished) << "the host thread is stuck";
    }

    // The host asks for programs 006 and 008, as the case says; the follow's fetch gets as far as the case says.
    void hostChangesProgram (BeforeRestore before)
    {
        auto& p = *fixture.processor;
        if (before == BeforeRestore::followScheduled || before == BeforeRestore::fetchWaitingItsTurn)
        {
            p.setCurrentProgram (5);
            p.setCurrentProgram (7);
        }
        else
        {
            std::thread host ([&p] {
                p.setCurrentProgram (5);
                p.setCurrentProgram (7);
            });
            host.join();
            if (before != BeforeRestore::changesWaiting)
                p.tick();
        }
        if (before == BeforeRestore::changesWaiting)
            return;
        ASSERT_TRUE (page->delayedFetch.isScheduled());
        if (before == BeforeRestore::followScheduled || before == BeforeRestore::followScheduledByTick)
            return;

        if (before == BeforeRestore::fetchWaitingItsTurn)
        {
            // Another holder's write, whose answer the synth holds back.
            fixture.synth.addRule (Sim::programDump).late = true;
            SysExGate::Exchange write;
            write.holder = &otherHolder;
            write.name = "another write";
            write.message = MinilogueXD::buildProgramDump (0, 200, Sim::makeProgram (200));
            write.expect = SysExGate::statusAnswer();
            p.midi.gate.open (std::move (write));
        }
        else
        {
            fixture.synth.addRule (Sim::currentProgramRequest).late = true;
        }
        page->delayedFetch.fire();
        ASSERT_EQ (p.midi.gate.isQueued (page.get()), before == BeforeRestore::fetchWaitingItsTurn);
    }

    void TearDown() override { fixture.processor->midi.gate.forget (&otherHolder); }

    int otherHolder = 0;
};
} // namespace

TEST_P (LibrarianFollowRestore, FetchesAndProgramChangesTheHostMadeBeforeARestoreAreDroppedAndTheRestoredProgramStays)
{
    const auto before = GetParam().before;
    auto& p = *fixture.processor;
    auto& synth = fixture.synth;
    p.stopTicking(); // the test drives the steps and the clock
    fixture.clock.advance (2000.0); // past construction's guard: a host program change would be sent
    page->startupFetch.fire();
    deliver();

    // The project, saved at program 004 with the edit buffer the page fetched for it.
    p.setCurrentProgram (3);
    page->delayedFetch.fire();
    deliver();
    const auto saved = stateOf (p);
    const auto savedBuffer = p.editBuffer.bytes;
    const auto savedValues = everyHostValueAsSaved (saved);

    // The user goes on to program 051 before the host reopens the project.
    p.setCurrentProgram (50);
    page->delayedFetch.fire();
    deliver();
    ASSERT_NE (p.editBuffer.bytes, savedBuffer);
    const auto statusBefore = status();

    // The host asks for programs 006 and 008, then restores the project.
    hostChangesProgram (before);
    fixture.recorder.changes.clear();
    const auto heardBefore = synth.receivedOther.size();
    // What the synth had taken when the restore came, measured while the message thread waits for it.
    size_t sysExAtRestore = 0;
    int requestsAtRestore = 0;
    auto dropFetches = p.onStateRestored;
    ASSERT_TRUE (dropFetches);
    p.onStateRestored = [&] {
        sysExAtRestore = synth.receivedSysEx.size();
        requestsAtRestore = requests();
        dropFetches();
    };
    restoreAsTheHostDoes (saved);
    p.onStateRestored = dropFetches;
    synth.releaseLate(); // a request in flight is answered after the restore
    synth.clearRules();

    for (double t = 0.0; t < 3000.0; t += MinilogueXDAudioProcessor::stepIntervalMs)
    {
        fixture.clock.advance (MinilogueXDAudioProcessor::stepIntervalMs);
        p.step();
    }
    EXPECT_FALSE (page->delayedFetch.isScheduled()) << "no Follow fetch";
    page->delayedFetch.fire(); // as its timer would have by now
    deliver();

    EXPECT_EQ (synth.receivedOther.size(), heardBefore) << "no MIDI reached the synthesizer";
    EXPECT_EQ (requests(), requestsAtRestore) << "no fetch";
    EXPECT_EQ (synth.receivedSysEx.size(), sysExAtRestore);
    EXPECT_TRUE (fixture.runBlock().isEmpty()) << "nor the host's MIDI";
    EXPECT_TRUE (fixture.recorder.changes.empty()) << "no program change was announced";
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.editBuffer.bytes, savedBuffer);
    EXPECT_EQ (everyHostValue (p), savedValues);
    EXPECT_EQ (loads.size(), 3u) << "no fetch answer was taken after the restore";
    const bool waiting = before == BeforeRestore::changesWaiting;
    EXPECT_EQ (fixture.countLogLinesContaining ("HOST PROGRAM CHANGE DROPPED  bank=0  program=5"), waiting ? 1 : 0);
    EXPECT_EQ (fixture.countLogLinesContaining ("HOST PROGRAM CHANGE DROPPED  bank=0  program=7"), waiting ? 1 : 0);
    EXPECT_EQ (fixture.countLogLinesContaining ("HOST PROGRAM CHANGE  bank=0  program=7"), waiting ? 0 : 1);
    EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED  "), waiting ? 0 : 1);
    // While a host thread restores, the message loop runs: a follow's timer may just have sent its request.
    const bool scheduled = before == BeforeRestore::followScheduled || before == BeforeRestore::followScheduledByTick;
    if (! (scheduled && GetParam().onAHostThread))
    {
        EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED  program=008 (a state restore came "
                                                    "after it)"),
                   scheduled ? 1 : 0);
        EXPECT_EQ (fixture.countLogLinesContaining ("LIBRARIAN FETCH DROPPED  requests=1"), waiting || scheduled ? 0 : 1);
    }
    EXPECT_EQ (fixture.countLogLinesContaining ("SYSEX ANSWER DROPPED function=0x40"),
               before == BeforeRestore::fetchAwaitingAnswer ? 1 : 0);
    EXPECT_EQ (status(), waiting ? statusBefore
                                 : juce::String ("The host restored its project - the synth's program was not "
                                                 "fetched over it."));

    // A choice the host makes after the restore is newer than it and goes out as usual.
    std::thread later ([&p] { p.setCurrentProgram (8); });
    later.join();
    p.tick();
    ASSERT_EQ (synth.receivedOther.size(), heardBefore + 2);
    EXPECT_TRUE (synth.receivedOther.back().isProgramChange());
    EXPECT_EQ (synth.receivedOther.back().getProgramChangeNumber(), 8);
    EXPECT_EQ (fixture.recorder.changes, (std::vector<ProgramChangeRecorder::Change> { { 0, 8 } }));
    ASSERT_TRUE (page->delayedFetch.isScheduled());
    page->delayedFetch.fire();
    deliver();
    EXPECT_EQ (requests(), requestsAtRestore + 1);
    EXPECT_EQ (p.editBuffer.bytes, synth.programs[8]) << "a fetch after the restore is taken";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Threads, LibrarianFollowRestore, ::testing::Values (
    RestoreCase { "OnTheMessageThread", false, BeforeRestore::changesWaiting },
    RestoreCase { "OnAHostThread", true, BeforeRestore::changesWaiting },
    RestoreCase { "FollowScheduledOnTheMessageThread", false, BeforeRestore::followScheduled },
    RestoreCase { "FollowScheduledRestoredOnAHostThread", true, BeforeRestore::followScheduled },
    RestoreCase { "FollowScheduledByTheTick", false, BeforeRestore::followScheduledByTick },
    RestoreCase { "FollowScheduledByTheTickRestoredOnAHostThread", true, BeforeRestore::followScheduledByTick },
    RestoreCase { "FetchAwaitingItsAnswer", false, BeforeRestore::fetchAwaitingAnswer },
    RestoreCase { "FetchAwaitingItsAnswerRestoredOnAHostThread", true, BeforeRestore::fetchAwaitingAnswer },
    RestoreCase { "FetchWaitingItsTurn", false, BeforeRestore::fetchWaitingItsTurn },
    RestoreCase { "FetchWaitingItsTurnRestoredOnAHostThread", true, BeforeRestore::fetchWaitingItsTurn }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on
