// The hand-over of host program changes to the message thread: order while a pass runs, and the newest choice kept.
#include "core/HostProgramQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Request = HostProgramQueue::Request;
constexpr int ringPlaces = 63; // a lock-free ring of 64 keeps one place free

std::vector<int> programsOf (const std::vector<Request>& requests)
{
    std::vector<int> programs;
    for (const auto& r : requests)
        programs.push_back (r.program);
    return programs;
}
} // namespace

TEST (HostProgramQueue, RequestsArrivingWhileAPassRunsKeepTheirOrderToTheLastOne)
{
    std::vector<Request> handled;
    HostProgramQueue* queue = nullptr;
    bool pushedDuringPass = false;
    HostProgramQueue q ([&] (const Request& r) {
        handled.push_back (r);
        // The host chooses twice more while the first request is carried out: the first of the two takes the place
        // that this read freed in the ring, the second waits beyond it.
        if (! pushedDuringPass)
        {
            pushedDuringPass = true;
            queue->push ({ 400, true });
            queue->push ({ 401, false });
        }
    });
    queue = &q;

    for (int i = 0; i < ringPlaces; ++i)
        q.push ({ i, true });
    EXPECT_EQ (q.pending(), ringPlaces);

    q.drain();
    q.drain();

    std::vector<int> expected;
    for (int i = 0; i < ringPlaces; ++i)
        expected.push_back (i);
    expected.push_back (400);
    expected.push_back (401);
    EXPECT_EQ (programsOf (handled), expected);
    EXPECT_EQ (q.pending(), 0);
    EXPECT_FALSE (handled.back().send);
}

TEST (HostProgramQueue, APassCarriesOutOnlyWhatWasQueuedWhenItBegan)
{
    std::vector<int> handled;
    int passes = 0;
    HostProgramQueue* queue = nullptr;
    HostProgramQueue q ([&] (const Request& r) {
        handled.push_back (r.program);
        if (r.program == 1)
            queue->push ({ 3, true });
    },
                        [&] { ++passes; });
    queue = &q;
    q.push ({ 1, true });
    q.push ({ 2, true });

    q.drain();
    EXPECT_EQ (handled, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (q.pending(), 1);
    q.drain();
    EXPECT_EQ (handled, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (passes, 2);
}

TEST (HostProgramQueue, BeyondTheRingTheNewestChoiceWaitsAndKeepsASkippedSend)
{
    std::vector<Request> handled;
    HostProgramQueue q ([&] (const Request& r) { handled.push_back (r); });
    for (int i = 0; i < ringPlaces; ++i)
        q.push ({ i, false });
    q.push ({ 100, true });  // waits beyond the ring
    q.push ({ 101, false }); // replaces it, keeping its send
    q.push ({ 102, false });
    EXPECT_EQ (q.pending(), ringPlaces + 1);

    q.drain();
    ASSERT_EQ (handled.size(), (size_t) ringPlaces + 1);
    EXPECT_EQ (handled[ringPlaces - 1].program, ringPlaces - 1);
    EXPECT_EQ (handled.back().program, 102);
    EXPECT_TRUE (handled.back().send);
}

TEST (HostProgramQueue, DiscardTakesOutEverythingQueuedBeforeItAndLeavesLaterRequestsToThePass)
{
    std::vector<Request> handled;
    HostProgramQueue q ([&] (const Request& r) { handled.push_back (r); });
    for (int i = 0; i < ringPlaces; ++i)
        q.push ({ i, true });
    q.push ({ 100, true }); // waits beyond the ring

    const auto dropped = q.discard();
    std::vector<int> expected;
    for (int i = 0; i < ringPlaces; ++i)
        expected.push_back (i);
    expected.push_back (100);
    EXPECT_EQ (programsOf (dropped), expected);
    EXPECT_EQ (q.pending(), 0);

    // A request after the discard goes into the ring again and is carried out alone.
    q.push ({ 7, true });
    q.drain();
    EXPECT_EQ (programsOf (handled), std::vector<int> { 7 });
    EXPECT_TRUE (q.discard().empty());
}
