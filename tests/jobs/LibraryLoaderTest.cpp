// Loading program memories into the librarian against the simulated synthesizer: whole loads, faulty and late
// answers, the SysEx connection, cancel. Silent slots and destruction: SlotRangeJobTest.

#include "jobs/LibraryLoader.h"
#include "jobs/SlotRangeJobFixture.h"
#include "support/CaseNameFromWhat.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

namespace
{
using Sim = SimulatedMinilogueXD;

class LibraryLoad : public SlotRangeJobFixture<LibraryLoader>
{
protected:
    std::vector<juce::String> logLines (const juce::String& prefix) const
    {
        return MidiLogLines::textsStartingWith (midi->sessionId, prefix, midi->getLogFile());
    }

    // A slot that already holds something of the user's, to see whether a load replaced it.
    void fillWithUsersOwn (int slot)
    {
        PatchData own;
        own.setName ("Mine");
        library.setPatch (slot, own, false, false);
        library.hasLfo[(size_t) slot] = true;
    }

    bool holdsUsersOwn (int slot) const
    {
        return library.filled[(size_t) slot] && library.slots[(size_t) slot].getName() == "Mine"
               && ! library.onSynth[(size_t) slot] && library.hasLfo[(size_t) slot];
    }

    bool holdsSimProgram (int slot) const
    {
        return library.filled[(size_t) slot] && library.onSynth[(size_t) slot] && ! library.hasLfo[(size_t) slot]
               && library.slots[(size_t) slot].bytes == sim.programs[(size_t) slot];
    }
};

TEST_F (LibraryLoad, AWholeLoadStoresEveryProgramWithItsFlags)
{
    fillWithUsersOwn (3);
    library.lfoSnapshots[3].lfo2.target = 5;

    std::vector<int> storedAtProgress;
    job->onProgress = [this, &storedAtProgress] { storedAtProgress.push_back (job->loaded); };
    ASSERT_TRUE (job->start (0, 499));
    EXPECT_EQ (midi->sysExOwner, job.get());
    run();

    EXPECT_FALSE (job->running);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (sim.count (Sim::programRequest), 500);
    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
        ASSERT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    EXPECT_EQ (library.lfoSnapshots[3].lfo2.target, SoftwareLfoEngine::TargetId::none);

    EXPECT_EQ (job->loaded, 500);
    ASSERT_EQ (storedAtProgress.size(), 50u);
    EXPECT_EQ (storedAtProgress.front(), 10);
    EXPECT_EQ (storedAtProgress.back(), 500);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (statuses[0], "Loading 001   (1/500)");
    EXPECT_TRUE (statuses.contains ("Loading 128   (128/500)"));
    EXPECT_EQ (statuses[499], "Loading 500   (500/500)");
    EXPECT_EQ (lastStatus(), "Loaded 500 patches.");
    EXPECT_TRUE (logLines ("LIBLOAD").empty());
}

TEST_F (LibraryLoad, RequestsGoOutOnTheEndpointsChannelAndAnswersOnAnyChannelAreTaken)
{
    sim.setChannel (9);
    midi->setMidiChannel (9);
    sim.addRule (Sim::programRequest).channelByte = 0x3F;

    ASSERT_TRUE (job->start (127, 129));
    run();

    EXPECT_EQ (sim.count (Sim::programRequest), 3);
    for (int slot = 127; slot <= 129; ++slot)
        EXPECT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    EXPECT_EQ (lastStatus(), "Loaded 3 patches.");
}

// One faulty answer for slot 5 of the range 0..9.
struct FaultyAnswer
{
    const char* what;
    int sizeChange;
    int programOffset;
    bool stored;              // slot 5 takes the answer
    const char* logPrefix;    // the MIDI log line of an answer that was not stored
};

class LibraryLoadFaultyAnswer : public LibraryLoad,
                                public ::testing::WithParamInterface<FaultyAnswer>
{
};

TEST_P (LibraryLoadFaultyAnswer, OnlyAWholeProgramOfTheNumberAskedForIsStored)
{
    const auto& c = GetParam();
    fillWithUsersOwn (5);
    auto& rule = sim.addRule (Sim::programRequest);
    rule.when = [] (const Sim::Request& r) { return r.program == 5; };
    rule.times = 1;
    rule.sizeChange = c.sizeChange;
    rule.programOffset = c.programOffset;

    ASSERT_TRUE (job->start (0, 9));
    run();

    for (int slot : { 4, 6 })
        EXPECT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    if (c.stored)
    {
        EXPECT_TRUE (holdsSimProgram (5));
        EXPECT_EQ (library.slots[5].bytes.size(), PatchData::programSize);
        EXPECT_EQ (lastStatus(), "Loaded 10 patches.");
        EXPECT_TRUE (logLines ("LIBLOAD").empty());
        return;
    }

    EXPECT_TRUE (holdsUsersOwn (5));
    // The wrong number did not land in another slot either.
    for (int slot = 0; slot <= 9; ++slot)
        if (slot != 5)
            EXPECT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    EXPECT_EQ (lastStatus(), "Loaded 9 patches, 1 slots did not respond.");
    const auto lines = logLines ("LIBLOAD");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].startsWith (c.logPrefix)) << lines[0];
}

INSTANTIATE_TEST_SUITE_P (
    Answers, LibraryLoadFaultyAnswer,
    ::testing::Values (FaultyAnswer { "one byte short", -1, 0, false, "LIBLOAD SHORT program=5 bytes=1023" },
                       FaultyAnswer { "empty", -1024, 0, false, "LIBLOAD SHORT program=5 bytes=0" },
                       FaultyAnswer { "longer, cut to a program", 9, 0, true, "" },
                       FaultyAnswer { "number of the next slot", 0, 1, false, "LIBLOAD IGNORED program=6 awaited=5" },
                       FaultyAnswer { "number of the slot before", 0, -1, false,
                                      "LIBLOAD IGNORED program=4 awaited=5" },
                       FaultyAnswer { "number 500", 0, 495, false, "LIBLOAD IGNORED program=500 awaited=5" },
                       FaultyAnswer { "number 16383", 0, 16378, false, "LIBLOAD IGNORED program=16383 awaited=5" },
                       FaultyAnswer { "number 133 (bit 7 lost)", 0, 128, false,
                                      "LIBLOAD IGNORED program=133 awaited=5" }),
    CaseNameFromWhat());

TEST_F (LibraryLoad, ALateAnswerNeverShiftsTheLaterSlots)
{
    fillWithUsersOwn (5);
    auto& rule = sim.addRule (Sim::programRequest);
    rule.when = [] (const Sim::Request& r) { return r.program == 5; };
    rule.times = 1;
    rule.late = true;

    ASSERT_TRUE (job->start (0, 9));
    runUntilAwaiting (6);
    // Slot 5's answer arrives after slot 6's, while slot 7 is awaited.
    EXPECT_EQ (sim.releaseLate(), 1);
    run();

    EXPECT_TRUE (holdsUsersOwn (5));
    for (int slot = 0; slot <= 9; ++slot)
        if (slot != 5)
            EXPECT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    EXPECT_EQ (lastStatus(), "Loaded 9 patches, 1 slots did not respond.");
    EXPECT_EQ (logLines ("LIBLOAD"), std::vector<juce::String> { "LIBLOAD IGNORED program=5 awaited=7" });
}

TEST_F (LibraryLoad, OtherMessagesWhileWaitingAreIgnored)
{
    auto& rule = sim.addRule (Sim::programRequest);
    rule.times = 1;
    rule.late = true;

    ASSERT_TRUE (job->start (0, 1));
    sim.sendStatus (Sim::dataLoadCompleted); // a status answers no request
    sim.sendCurrentProgramDump();
    sim.sendSysEx ({ 0x42, 0x30, 0x00, 0x01, 0x51, Sim::programDump });             // no program number
    sim.sendSysEx ({ 0x41, 0x30, 0x00, 0x01, 0x51, Sim::programDump, 0, 0, 0 });    // another maker
    sim.releaseLate();
    run();

    EXPECT_TRUE (holdsSimProgram (0));
    EXPECT_TRUE (holdsSimProgram (1));
    EXPECT_EQ (lastStatus(), "Loaded 2 patches.");
}

TEST_F (LibraryLoad, EndsAreClampedAndAFirstAboveLastEndsOnTheFirstTick)
{
    ASSERT_TRUE (job->start (600, -3));
    EXPECT_EQ (job->first, 499);
    EXPECT_EQ (job->last, 0);
    EXPECT_EQ (sim.count (Sim::programRequest), 0);
    step();

    EXPECT_FALSE (job->running);
    EXPECT_EQ (statuses, juce::StringArray { "Loaded 0 patches." });
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (midi->sysExOwner, nullptr);
}

TEST_F (LibraryLoad, ARefusedStartChangesNothingAndCallsOnlyOnStatus)
{
    ASSERT_TRUE (job->start (5, 6));
    run();
    statuses.clear();
    finished = 0;
    progress = 0;
    int otherJob = 0;
    ASSERT_TRUE (midi->claimSysEx (&otherJob));
    fillWithUsersOwn (0);

    EXPECT_FALSE (job->start (0, 99));
    for (int i = 0; i < 100; ++i)
        step();

    EXPECT_EQ (statuses, juce::StringArray { "Can't start - another job is already using the SysEx connection. "
                                             "Try again once it finishes." });
    EXPECT_EQ (finished, 0);
    EXPECT_EQ (progress, 0);
    EXPECT_FALSE (job->running);
    EXPECT_EQ (job->first, 5);
    EXPECT_EQ (job->last, 6);
    EXPECT_EQ (job->loaded, 2);
    EXPECT_EQ (midi->sysExOwner, &otherJob);
    EXPECT_EQ (sim.count (Sim::programRequest), 2);
    EXPECT_TRUE (holdsUsersOwn (0));

    // Once the other job is done, the same button starts a load.
    midi->releaseSysEx (&otherJob);
    EXPECT_TRUE (job->start (0, 0));
    run();
    EXPECT_TRUE (holdsSimProgram (0));
}

TEST_F (LibraryLoad, AStartWhileRunningDoesNothing)
{
    ASSERT_TRUE (job->start (0, 9));
    EXPECT_FALSE (job->start (200, 209));
    run();
    EXPECT_EQ (sim.count (Sim::programRequest), 10);
    EXPECT_FALSE (library.filled[200]);
}

TEST_F (LibraryLoad, CancelKeepsWhatWasStoredFreesTheConnectionAndIgnoresTheAnswerInFlight)
{
    ASSERT_TRUE (job->start (0, 99));
    runUntilAwaiting (37); // slot 37's answer waits in the endpoint
    job->cancel();

    EXPECT_FALSE (job->running);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (lastStatus(), "Cancelled after 37 patches.");
    EXPECT_EQ (finished, 1);
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_FALSE (library.filled[37]); // slot 37's answer came after the cancel
    EXPECT_TRUE (holdsSimProgram (36));
    EXPECT_EQ (finished, 1);

    job->cancel(); // idle: nothing
    EXPECT_EQ (finished, 1);

    ASSERT_TRUE (job->start (37, 38));
    run();
    EXPECT_TRUE (holdsSimProgram (37));
    EXPECT_EQ (lastStatus(), "Loaded 2 patches.");
}

// A program dump names its program: the answer to a cancelled load's request, arriving once a new load has started,
// lands only in the slot it names, whatever slot the new load waits for.
struct AnswerAfterCancel
{
    const char* what;
    int first;
    int last;
    const char* summary;
    const char* ignored; // a log line of the loader; none since the SysEx gate holds the new load back
};

class LibraryLoadAfterCancel : public LibraryLoad,
                               public ::testing::WithParamInterface<AnswerAfterCancel>
{
};

TEST_P (LibraryLoadAfterCancel, TheCancelledRequestsAnswerLandsOnlyInItsOwnSlot)
{
    const auto& c = GetParam();
    auto& rule = sim.addRule (Sim::programRequest);
    rule.when = [] (const Sim::Request& r) { return r.program == 37; };
    rule.times = 1;
    rule.late = true;
    ASSERT_TRUE (job->start (30, 99));
    runUntilAwaiting (37);
    job->cancel();

    // The synth answers in order: the cancelled request's answer comes before any answer to the new load.
    EXPECT_EQ (sim.releaseLate(), 1);
    ASSERT_TRUE (job->start (c.first, c.last));
    run();

    EXPECT_EQ (lastStatus(), c.summary);
    for (int slot = c.first; slot <= c.last; ++slot)
        EXPECT_TRUE (holdsSimProgram (slot)) << "slot " << slot;
    EXPECT_EQ (library.filled[37], c.first == 37);
    // The answer came while no request was open (the new load waited out the settling time): nobody's.
    EXPECT_TRUE (logLines ("LIBLOAD").empty());
    EXPECT_EQ (c.ignored, nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    NewRanges, LibraryLoadAfterCancel,
    ::testing::Values (AnswerAfterCancel { "another first slot", 40, 42, "Loaded 3 patches.", nullptr },
                       // The new load's request waits until the earlier answer has come; its own answer then fills the slot.
                       AnswerAfterCancel { "the same first slot", 37, 38, "Loaded 2 patches.", nullptr }),
    CaseNameFromWhat());

} // namespace
