// Writing librarian slots into the synthesizer's program memories against the simulated synthesizer: empty slots
// skipped or wiped, the status replies, the SysEx connection shared with the loader and with panel edits, cancel.

#include "jobs/EditBufferWriter.h"
#include "jobs/LibraryLoader.h"
#include "jobs/LibraryWriter.h"
#include "jobs/SlotRangeJobFixture.h"
#include "support/CaseNameFromWhat.h"
#include "support/LibraryContent.h"

#include <gtest/gtest.h>

namespace
{
using Sim = SimulatedMinilogueXD;

// A program of the librarian's own, different from every program the simulator starts with.
PatchData librarianProgram (int slot)
{
    return LibraryContent::program ("Lib " + std::to_string (slot), slot);
}

class LibraryWrite : public SlotRangeJobFixture<LibraryWriter>
{
protected:
    void fill (int from, int to)
    {
        for (int slot = from; slot <= to; ++slot)
            library.setPatch (slot, librarianProgram (slot), false, false);
    }

    bool synthHoldsLibrarians (int slot) const
    {
        return sim.programs[(size_t) slot] == librarianProgram (slot).bytes;
    }
};

struct EmptySlotChoice
{
    const char* what;
    bool wipe;
    int dumps;
    const char* summary;
};

class LibraryWriteEmptySlots : public LibraryWrite,
                               public ::testing::WithParamInterface<EmptySlotChoice>
{
};

TEST_P (LibraryWriteEmptySlots, EmptySlotsAreSkippedOrWipedAsChosen)
{
    const auto& c = GetParam();
    fill (10, 12);
    fill (15, 19);

    ASSERT_TRUE (job->start (10, 19, c.wipe));
    run();

    EXPECT_EQ (sim.count (Sim::programDump), c.dumps);
    EXPECT_EQ (lastStatus(), c.summary);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    for (int slot : { 10, 12, 15, 19 })
    {
        EXPECT_TRUE (synthHoldsLibrarians (slot)) << "slot " << slot;
        EXPECT_TRUE (library.onSynth[(size_t) slot]) << "slot " << slot;
    }
    for (int slot : { 13, 14 })
    {
        EXPECT_EQ (sim.programs[(size_t) slot], c.wipe ? PatchData::makeInit().bytes : Sim::makeProgram (slot));
        EXPECT_FALSE (library.onSynth[(size_t) slot]) << "slot " << slot;
        EXPECT_FALSE (library.filled[(size_t) slot]) << "slot " << slot;
    }
    EXPECT_EQ (sim.programs[9], Sim::makeProgram (9));
    EXPECT_EQ (sim.programs[20], Sim::makeProgram (20));
    EXPECT_TRUE (statuses.contains (c.wipe ? "Wiping 014   (4/10)" : "Writing 016   (6/10)"));
    EXPECT_FALSE (statuses.contains ("Writing 014   (4/10)"));
}

INSTANTIATE_TEST_SUITE_P (
    Choices, LibraryWriteEmptySlots,
    ::testing::Values (
        EmptySlotChoice { "skip", false, 8, "Wrote 8 patches to the synth, 2 empty slots left alone." },
        EmptySlotChoice { "wipe", true, 10, "Wrote 8 patches to the synth, 2 slots wiped to INIT." }),
    CaseNameFromWhat());

TEST_F (LibraryWrite, AWholeLibraryIsWrittenWithItsProgressAndFlags)
{
    fill (0, 499);

    std::vector<int> doneAtProgress;
    job->onProgress = [this, &doneAtProgress] { doneAtProgress.push_back (job->written + job->wiped); };
    ASSERT_TRUE (job->start (-5, 900, false));
    EXPECT_EQ (job->first, 0);
    EXPECT_EQ (job->last, 499);
    EXPECT_FALSE (job->start (0, 9, true)); // running: nothing changes
    EXPECT_FALSE (job->wipeEmpty);
    run();

    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        ASSERT_TRUE (synthHoldsLibrarians (slot)) << "slot " << slot;
        ASSERT_TRUE (library.onSynth[(size_t) slot]) << "slot " << slot;
    }
    ASSERT_EQ (doneAtProgress.size(), 50u);
    EXPECT_EQ (doneAtProgress.front(), 10);
    EXPECT_EQ (doneAtProgress.back(), 500);
    EXPECT_EQ (statuses[0], "Writing 001   (1/500)");
    EXPECT_EQ (lastStatus(), "Wrote 500 patches to the synth.");
}

// One scripted answer for slot 1 of the range 0..2.
struct StatusReply
{
    const char* what;
    int code;
    bool answers; // the code answers the slot; otherwise the slot stays awaited until it times out
    int written;
    int failed;
};

class LibraryWriteStatusReply : public LibraryWrite,
                                public ::testing::WithParamInterface<StatusReply>
{
};

TEST_P (LibraryWriteStatusReply, CountsSuccessAndFailureCodesAndIgnoresTheRest)
{
    const auto& c = GetParam();
    fill (0, 2);
    auto& rule = sim.addRule (Sim::programDump);
    rule.when = [] (const Sim::Request& r) { return r.program == 1; };
    rule.times = 1;
    rule.status = c.code;

    ASSERT_TRUE (job->start (0, 2, false));
    runUntilAwaiting (1);
    step();
    EXPECT_EQ (job->awaiting && job->index == 1, ! c.answers);
    run();

    EXPECT_EQ (job->written, c.written);
    EXPECT_EQ (job->failed, c.failed);
    EXPECT_EQ (library.onSynth[1], c.written == 3);
    EXPECT_TRUE (library.onSynth[2]);
    EXPECT_TRUE (statuses.contains (juce::String ("Writing 003   (3/3)") + (c.failed > 0 ? "   failed: 1" : "")));
    EXPECT_EQ (lastStatus(),
               "Wrote " + juce::String (c.written) + " patches to the synth" + (c.failed > 0 ? ", 1 FAILED." : "."));
}

INSTANTIATE_TEST_SUITE_P (
    Codes, LibraryWriteStatusReply,
    ::testing::Values (StatusReply { "0x21 write completed", 0x21, true, 3, 0 },
                       StatusReply { "0x23 data load completed", 0x23, true, 3, 0 },
                       StatusReply { "0x22 write error", 0x22, true, 2, 1 },
                       StatusReply { "0x24 data load error", 0x24, true, 2, 1 },
                       StatusReply { "0x26 data format error", 0x26, true, 2, 1 },
                       // Other codes are not an answer: the slot times out and fails.
                       StatusReply { "0x25 ignored", 0x25, false, 2, 1 },
                       StatusReply { "0x27 ignored", 0x27, false, 2, 1 },
                       StatusReply { "0x2F ignored", 0x2F, false, 2, 1 },
                       StatusReply { "0x40 ignored", 0x40, false, 2, 1 }),
    CaseNameFromWhat());

TEST_F (LibraryWrite, ABusySynthFailsEverySlotAndRefusalsStillCallOnProgress)
{
    fill (0, 2);
    sim.busy = true;

    ASSERT_TRUE (job->start (0, 2, true));
    EXPECT_EQ (progress, 0);
    step();
    EXPECT_EQ (progress, 1); // written + wiped is still 0, a multiple of 10
    run();

    EXPECT_EQ (progress, 3);
    EXPECT_EQ (job->failed, 3);
    for (int slot = 0; slot <= 2; ++slot)
        EXPECT_FALSE (library.onSynth[(size_t) slot]);
    EXPECT_EQ (lastStatus(), "Wrote 0 patches to the synth, 3 FAILED.");
}

TEST_F (LibraryWrite, EveryProgramGoesOutAsExactly1024Bytes)
{
    fill (0, 1);
    library.slots[0].bytes.resize (PatchData::programSize + 40, 0x11); // a record longer than a program
    library.slots[1].bytes.resize (16);                                 // and one shorter

    ASSERT_TRUE (job->start (0, 1, false));
    run();

    EXPECT_EQ (lastStatus(), "Wrote 2 patches to the synth.");
    auto expected = librarianProgram (0).bytes;
    EXPECT_EQ (sim.programs[0], expected);
    expected = librarianProgram (1).bytes;
    std::fill (expected.begin() + 16, expected.end(), 0);
    EXPECT_EQ (sim.programs[1], expected);
}

TEST_F (LibraryWrite, ARangeWithNothingToSendEndsWithinTheStart)
{
    ASSERT_TRUE (job->start (100, 109, false));

    EXPECT_FALSE (job->running);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (sim.count (Sim::programDump), 0);
    EXPECT_EQ (statuses, juce::StringArray { "Wrote 0 patches to the synth, 10 empty slots left alone." });
    EXPECT_EQ (finished, 1);
}

TEST_F (LibraryWrite, CancelReportsHowFarTheSynthGotAndIgnoresTheLateReply)
{
    fill (0, 499);
    ASSERT_TRUE (job->start (0, 499, false));
    runUntilAwaiting (37); // 001 to 037 acknowledged, the 38th in flight with its reply waiting in the endpoint
    job->cancel();

    EXPECT_FALSE (job->running);
    EXPECT_EQ (midi->sysExOwner, job.get()); // held for the 38th's answer
    EXPECT_EQ (lastStatus(), "CANCELLED after 37 slots. The synth is part-way updated: 001 to 037 "
                                              "were written, the rest are untouched.");
    EXPECT_EQ (finished, 1);
    step();
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_FALSE (job->draining);
    EXPECT_FALSE (job->isTimerRunning());
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_FALSE (library.onSynth[37]);
    EXPECT_EQ (job->written, 37);
    EXPECT_EQ (sim.count (Sim::programDump), 38);

    job->cancel(); // idle: nothing
    EXPECT_EQ (finished, 1);
}

TEST_F (LibraryWrite, CancelBeforeAnySlotWasAnsweredSaysNothingWasWritten)
{
    fill (20, 29);
    ASSERT_TRUE (job->start (20, 29, false));
    job->cancel();
    EXPECT_EQ (lastStatus(), "CANCELLED - nothing was written to the synth.");
    EXPECT_EQ (finished, 1);

    // One acknowledged slot is named as the written range.
    midi->timerCallback(); // the answer for the cancelled slot, ignored
    ASSERT_TRUE (job->start (20, 29, false));
    runUntilAwaiting (21);
    job->cancel();
    EXPECT_EQ (lastStatus(), "CANCELLED after 1 slots. The synth is part-way updated: 021 to 021 "
                             "were written, the rest are untouched.");
}

// A status reply names no slot. A write cancelled with a dump unanswered holds the connection until that dump's answer
// comes or its reply timeout passes, so that the answer is never counted for a new write's first slot (here one the
// synth refuses).
struct CancelledDumpAnswer
{
    const char* what;
    int status;       // the synth's answer to the cancelled dump; -1 none
    bool endsTheWait; // an answer to a dump; otherwise the wait runs to its timeout
};

class LibraryWriteAfterCancel : public LibraryWrite,
                                public ::testing::WithParamInterface<CancelledDumpAnswer>
{
};

TEST_P (LibraryWriteAfterCancel, TheCancelledDumpsAnswerIsNeverCountedForANewWrite)
{
    const auto& c = GetParam();
    fill (0, 9);
    auto& cancelled = sim.addRule (Sim::programDump);
    cancelled.when = [] (const Sim::Request& r) { return r.program == 3; };
    cancelled.times = 1;
    cancelled.silent = c.status < 0;
    cancelled.status = c.status;
    cancelled.late = true;
    auto& refused = sim.addRule (Sim::programDump);
    refused.when = [] (const Sim::Request& r) { return r.program == 5; };
    refused.times = 1;
    refused.status = Sim::dataLoadError;

    ASSERT_TRUE (job->start (0, 9, false));
    runUntilAwaiting (3);
    constexpr int ticksBeforeCancel = 40;
    for (int i = 0; i < ticksBeforeCancel; ++i)
        step();
    job->cancel();
    EXPECT_EQ (lastStatus(), "CANCELLED after 3 slots. The synth is part-way updated: 001 to 003 were written, the "
                             "rest are untouched.");
    EXPECT_EQ (finished, 1);
    EXPECT_TRUE (job->draining);
    EXPECT_EQ (midi->sysExOwner, job.get());

    // Refused like a busy start: nothing changes, nothing is sent, no other callback.
    const auto busy = "Can't start - Library -> Synth is already using the SysEx connection. Try again once it "
                      "finishes.";
    EXPECT_FALSE (job->start (5, 9, true));
    EXPECT_EQ (lastStatus(), busy);
    EXPECT_FALSE (job->running);
    EXPECT_FALSE (job->wipeEmpty);
    EXPECT_EQ (job->first, 0);
    EXPECT_EQ (job->written, 3);
    EXPECT_EQ (finished, 1);
    LibraryLoader loader (*midi, library);
    EXPECT_FALSE (loader.start (0, 9));
    job->cancel(); // no write runs: the connection stays held
    EXPECT_EQ (midi->sysExOwner, job.get());
    EXPECT_EQ (sim.count (Sim::programDump), 4);
    EXPECT_EQ (sim.count (Sim::programRequest), 0);

    sim.releaseLate();
    step();
    if (! c.endsTheWait)
    {
        // The whole wait lasts as long as a running write waits for a silent slot: given up on the 101st tick.
        for (int i = ticksBeforeCancel + 1; i < 100; ++i)
            step();
        EXPECT_TRUE (job->draining);
        EXPECT_EQ (midi->sysExOwner, job.get());
        step();
    }
    EXPECT_FALSE (job->draining);
    EXPECT_FALSE (job->isTimerRunning());
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (job->written, 3);
    EXPECT_FALSE (library.onSynth[3]);
    EXPECT_EQ (finished, 1);

    ASSERT_TRUE (job->start (5, 9, false));
    run();
    EXPECT_EQ (lastStatus(), "Wrote 4 patches to the synth, 1 FAILED.");
    EXPECT_FALSE (library.onSynth[5]);
    for (int slot = 6; slot <= 9; ++slot)
        EXPECT_TRUE (library.onSynth[(size_t) slot]) << "slot " << slot;
    EXPECT_FALSE (library.onSynth[3]);
}

INSTANTIATE_TEST_SUITE_P (
    Answers, LibraryWriteAfterCancel,
    ::testing::Values (CancelledDumpAnswer { "0x23 data load completed", Sim::dataLoadCompleted, true },
                       CancelledDumpAnswer { "0x21 write completed", Sim::writeCompleted, true },
                       CancelledDumpAnswer { "0x24 data load error", Sim::dataLoadError, true },
                       CancelledDumpAnswer { "0x26 data format error", Sim::dataFormatError, true },
                       CancelledDumpAnswer { "0x25 not an answer", 0x25, false },
                       CancelledDumpAnswer { "none", -1, false }),
    CaseNameFromWhat());

// The loader and the writer share the SysEx connection: whichever runs refuses the other, with its own sentence,
// and the refused one keeps nothing of the attempt.
TEST_F (LibraryWrite, ASecondBulkJobIsRefusedWithItsOwnSentence)
{
    LibraryLoader loader (*midi, library);
    juce::StringArray loaderStatuses;
    int loaderFinished = 0;
    loader.onStatus = [&] (const juce::String& text) { loaderStatuses.add (text); };
    loader.onFinished = [&] { ++loaderFinished; };
    fill (0, 9);

    ASSERT_TRUE (loader.start (0, 99));
    EXPECT_FALSE (job->start (0, 9, true));
    EXPECT_EQ (statuses, juce::StringArray { "Can't start - a Librarian load is already using the SysEx connection. "
                                             "Try again once it finishes." });
    EXPECT_FALSE (job->running);
    EXPECT_FALSE (job->wipeEmpty);
    EXPECT_EQ (job->last, 0);
    EXPECT_EQ (finished, 0);
    EXPECT_EQ (midi->sysExOwner, &loader);
    loader.cancel();

    statuses.clear();
    ASSERT_TRUE (job->start (0, 9, false));
    EXPECT_FALSE (loader.start (0, 99));
    EXPECT_EQ (loaderStatuses[loaderStatuses.size() - 1],
               "Can't start - Library -> Synth is already using the SysEx connection. Try again once it finishes.");
    EXPECT_EQ (loaderFinished, 1); // from the cancel only
    EXPECT_EQ (midi->sysExOwner, job.get());
    run();
    EXPECT_EQ (lastStatus(), "Wrote 10 patches to the synth.");
    EXPECT_EQ (sim.count (Sim::programRequest), 1); // the loader's first request, before its cancel
}

// Panel edits go through the edit-buffer writer, which sends nothing while the bulk write holds the connection: every
// status reply the write sees is its own, and the edits reach the synthesizer once the write is over. One edit's read
// is already out when the write starts, so its answer arrives during the write.
TEST_F (LibraryWrite, PanelEditsDuringABulkWriteWaitAndLeaveEveryCountAndFlagRight)
{
    PatchData editBuffer;
    EditBufferWriter edits (*midi, editBuffer, clock);
    const auto setByte = [] (size_t offset, uint8_t value) {
        return [offset, value] (PatchData& program) {
            program.growToProgramSize();
            program.bytes[offset] = value;
        };
    };
    auto expectedEditBuffer = sim.editBuffer;
    const auto edit = [&] (size_t offset, uint8_t value) {
        expectedEditBuffer[offset] = value;
        edits.requestWrite (setByte (offset, value));
    };
    fill (0, 99);

    edit (300, 0x5A);
    for (int i = 0; i < EditBufferWriter::debounceTicksAfterEdit; ++i)
        edits.timerCallback();
    ASSERT_TRUE (edits.awaiting); // its request is out, the answer waits in the endpoint
    ASSERT_TRUE (job->start (0, 99, false));

    // The edit-buffer writer ticks every 100 ms, the library writer every 20 ms.
    constexpr int writerTicksPerEditTick = 100 / 20;
    int steps = 0;
    for (; steps < enoughTicks && (job->running || edits.isTimerRunning()); ++steps)
    {
        clock.advance (20.0);
        midi->timerCallback();
        job->timerCallback();
        if (steps % writerTicksPerEditTick == 0)
            edits.timerCallback();
        if (steps == 30)
            edit (301, 0x21);
        if (steps == 60)
            edit (302, 0x7F);
    }
    for (int i = 0; i < 3; ++i)
        midi->timerCallback(); // the last acknowledgement

    EXPECT_EQ (lastStatus(), "Wrote 100 patches to the synth.");
    EXPECT_EQ (job->failed, 0);
    for (int slot = 0; slot <= 99; ++slot)
    {
        EXPECT_TRUE (synthHoldsLibrarians (slot)) << "slot " << slot;
        EXPECT_TRUE (library.onSynth[(size_t) slot]) << "slot " << slot;
    }

    // Nothing of the edit-buffer writer's went out between the write's first and last dump.
    size_t firstDump = 0, lastDump = 0;
    for (size_t i = 0; i < sim.receivedSysEx.size(); ++i)
        if (sim.receivedSysEx[i][5] == Sim::programDump)
        {
            firstDump = firstDump == 0 ? i : firstDump;
            lastDump = i;
        }
    for (size_t i = firstDump; i <= lastDump; ++i)
        EXPECT_EQ (sim.receivedSysEx[i][5], Sim::programDump) << "message " << i;

    EXPECT_EQ (sim.count (Sim::currentProgramRequest), 2); // the answer held during the write was read afresh
    EXPECT_EQ (sim.editBuffer, expectedEditBuffer);
    EXPECT_EQ (sim.count (Sim::currentProgramDump), 1);
    EXPECT_TRUE (edits.edits.empty());
    EXPECT_EQ (edits.status, "Sent to synth.");
}
} // namespace

