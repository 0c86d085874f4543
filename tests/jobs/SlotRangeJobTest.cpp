// What the library loader and writer do alike, against the simulated synthesizer: a silent slot is given up on the
// tick after its timeout and the next exchange goes out once the settling time of the given-up one has passed;
// destruction frees the connection.

#include "jobs/LibraryLoader.h"
#include "jobs/LibraryWriter.h"
#include "jobs/SlotRangeJobFixture.h"

#include <gtest/gtest.h>

namespace
{
using Sim = SimulatedMinilogueXD;

// How each job is started on a range and what it reports.
template <typename Job>
struct Traits;

template <>
struct Traits<LibraryLoader>
{
    static constexpr int exchange = Sim::programRequest;
    static constexpr int replyTimeoutTicks = 40; // a silent slot is given up on the 41st tick, about 0.8 s
    // Only a refusal (8 bytes) of the 10-byte request could come late, and it left the wire long before.
    static constexpr int settlingTicks = 0;
    static bool start (LibraryLoader& job, int first, int last) { return job.start (first, last); }
    static juce::String afterSilentSlot() { return "Loading 003   (3/3)   skipped: 1"; }
    static juce::String silentSummary() { return "Loaded 2 patches, 1 slots did not respond."; }
};

template <>
struct Traits<LibraryWriter>
{
    static constexpr int exchange = Sim::programDump;
    static constexpr int replyTimeoutTicks = 100; // a silent slot is given up on the 101st tick, about 2 s
    // The 1181-byte dump and its 8-byte answer left the wire long before; only the store, 120 ms, is still to come:
    // the next goes on the 6th tick of 20 ms.
    static constexpr int settlingTicks = 5;
    static bool start (LibraryWriter& job, int first, int last) { return job.start (first, last, false); }
    static juce::String afterSilentSlot() { return "Writing 003   (3/3)   failed: 1"; }
    static juce::String silentSummary() { return "Wrote 2 patches to the synth, 1 FAILED."; }
};

template <typename Job>
class SlotRangeJobTest : public SlotRangeJobFixture<Job>
{
protected:
    using T = Traits<Job>;

    void SetUp() override
    {
        SlotRangeJobFixture<Job>::SetUp();
        for (int slot = 0; slot <= 2; ++slot)
        {
            PatchData own;
            own.setName ("Mine " + std::to_string (slot));
            this->library.setPatch (slot, own, false, false);
        }
    }
};

using Jobs = ::testing::Types<LibraryLoader, LibraryWriter>;
TYPED_TEST_SUITE (SlotRangeJobTest, Jobs);

TYPED_TEST (SlotRangeJobTest, ASilentSlotIsGivenUpOnTheTickAfterItsTimeoutAndKeepsWhatItHeld)
{
    using T = typename TestFixture::T;
    auto& rule = this->sim.addRule (T::exchange);
    rule.when = [] (const Sim::Request& r) { return r.program == 1; };
    rule.silent = true;
    const auto before = this->library.slots[1].bytes;

    ASSERT_TRUE (T::start (*this->job, 0, 2));
    this->runUntilAwaiting (1);
    for (int tick = 1; tick <= T::replyTimeoutTicks; ++tick)
    {
        this->step();
        ASSERT_TRUE (this->job->awaiting) << "gave up on tick " << tick;
    }
    this->step();
    EXPECT_FALSE (this->job->awaiting);
    EXPECT_EQ (this->job->index, 2);
    EXPECT_EQ (this->sim.count (T::exchange), 2);
    // The given-up slot's answer could still come and says nothing of its slot: the next waits a settling time
    // that fits the given-up exchange.
    for (int tick = 1; tick <= T::settlingTicks; ++tick)
    {
        this->step();
        ASSERT_TRUE (this->job->queued) << "sent on tick " << tick;
        ASSERT_EQ (this->sim.count (T::exchange), 2);
    }
    this->step();
    EXPECT_EQ (this->sim.count (T::exchange), 3);
    this->run();

    EXPECT_EQ (this->library.slots[1].bytes, before);
    EXPECT_FALSE (this->library.onSynth[1]);
    EXPECT_TRUE (this->library.onSynth[2]);
    EXPECT_TRUE (this->statuses.contains (T::afterSilentSlot()));
    EXPECT_EQ (this->lastStatus(), T::silentSummary());
    EXPECT_EQ (this->finished, 1);
    EXPECT_EQ (this->midi->sysExOwner, nullptr);
}

TYPED_TEST (SlotRangeJobTest, DestructionWhileRunningFreesTheConnectionAndCallsNothing)
{
    using T = typename TestFixture::T;
    ASSERT_TRUE (T::start (*this->job, 0, 2));
    this->runUntilAwaiting (1);
    const auto statusCount = this->statuses.size();
    this->job.reset();

    EXPECT_EQ (this->midi->sysExOwner, nullptr);
    EXPECT_EQ (this->statuses.size(), statusCount);
    EXPECT_EQ (this->finished, 0);
    this->midi->timerCallback(); // the answer in flight reaches no one
}
} // namespace
