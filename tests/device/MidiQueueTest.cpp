// The bounded MIDI queue behind the endpoint: order, send groups on overflow, swap, byte store reuse.

#include "device/MidiQueue.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies each entry's bytes, entry.size of them from the data pointer, in the order forEach visits
// them. One comparison then checks both the order and what survived an overflow.
std::vector<Bytes> contentOf (const MidiQueue& queue)
{
    std::vector<Bytes> out;
    queue.forEach ([&out] (const MidiQueue::Entry& entry, const uint8_t* data) { out.emplace_back (data, data + entry.size); });
    return out;
}

// Passes a time of 0.0 and returns what the queue's push returns, which the group tests read as
// the number of messages dropped to make room.
int push (MidiQueue& queue, const Bytes& message, uint8_t flags = 0)
{
    return queue.push (message.data(), (int) message.size(), 0.0, flags);
}

TEST (MidiQueue, KeepsMessagesInOrder)
{
    MidiQueue queue (4, 16);
    push (queue, { 1 });
    push (queue, { 2, 3 });
    push (queue, { 4, 5, 6 });
    EXPECT_EQ (contentOf (queue), (std::vector<Bytes> { { 1 }, { 2, 3 }, { 4, 5, 6 } }));
}

struct GroupCase
{
    const char* name;
    std::vector<std::pair<Bytes, uint8_t>> pushes;
    std::vector<int> dropsPerPush;
    std::vector<Bytes> left;
};

void PrintTo (const GroupCase& c, std::ostream* os) { *os << c.name; }

class MidiQueueGroups : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P (MidiQueueGroups, OverflowDropsTheOldestWholeGroups)
{
    // Three messages fit, so with one-byte messages the fourth push is the first that has to drop.
    // The drop counts list one return value per push.
    MidiQueue queue (3, 4);
    std::vector<int> drops;
    for (const auto& [message, flags] : GetParam().pushes)
        drops.push_back (push (queue, message, flags));
    EXPECT_EQ (drops, GetParam().dropsPerPush);
    EXPECT_EQ (contentOf (queue), GetParam().left);
}

constexpr uint8_t J = MidiQueue::joinsNext;
constexpr uint8_t O = 0xFE; // every owner flag

// Worked case PairGoesWhole: message 1 carries J, so 1 and 2 form one group. Pushing 4 into the
// full queue drops that whole group and returns 2, leaving only {3} and {4} although a third
// message would fit. In OpenGroupEndsAtTheNewestMessage, 3 still carries J, so 1 to 3 are one
// group and all three go.
const GroupCase groupCases[] = {
    { "SinglesDropOneAtATime", { { { 1 }, 0 }, { { 2 }, 0 }, { { 3 }, 0 }, { { 4 }, 0 }, { { 5 }, 0 } }, { 0, 0, 0, 1, 1 },
      { { 3 }, { 4 }, { 5 } } },
    { "PairGoesWhole", { { { 1 }, J }, { { 2 }, 0 }, { { 3 }, 0 }, { { 4 }, 0 } }, { 0, 0, 0, 2 }, { { 3 }, { 4 } } },
    { "ChainOfThreeGoesWhole", { { { 1 }, J }, { { 2 }, J }, { { 3 }, 0 }, { { 4 }, 0 } }, { 0, 0, 0, 3 }, { { 4 } } },
    { "OpenGroupEndsAtTheNewestMessage", { { { 1 }, J }, { { 2 }, J }, { { 3 }, J }, { { 4 }, 0 } }, { 0, 0, 0, 3 }, { { 4 } } },
    // The owner's own flags neither join nor part a group.
    { "OwnerFlagsAloneJoinNothing", { { { 1 }, O }, { { 2 }, 0 }, { { 3 }, 0 }, { { 4 }, 0 } }, { 0, 0, 0, 1 },
      { { 2 }, { 3 }, { 4 } } },
    { "PairWithOwnerFlagsGoesWhole", { { { 1 }, J | O }, { { 2 }, O }, { { 3 }, 0 }, { { 4 }, 0 } }, { 0, 0, 0, 2 },
      { { 3 }, { 4 } } },
};

INSTANTIATE_TEST_SUITE_P (Cases, MidiQueueGroups, ::testing::ValuesIn (groupCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiQueue, SwapHandsOverTheWholeContentAndLeavesTheOtherSide)
{
    MidiQueue producer (4, 16);
    MidiQueue consumer (4, 16);
    push (producer, { 1, 2 });
    push (producer, { 3 });
    // The consumer starts empty, so after the swap the producer is empty and the consumer holds
    // both messages in their order.
    producer.swapWith (consumer);
    EXPECT_TRUE (producer.isEmpty());
    EXPECT_EQ (contentOf (consumer), (std::vector<Bytes> { { 1, 2 }, { 3 } }));
    consumer.clear();
    EXPECT_TRUE (consumer.isEmpty());
}

TEST (MidiQueue, LongRunsAtCapacityKeepTheNewestMessagesIntact)
{
    MidiQueue queue (8, 32);
    // Each message's three bytes come from i, so bytes overwritten through reuse of the store show
    // up as a mismatch. With eight slots only 992 to 999 remain; for example, 999 is {0x67, 7, 0}.
    for (int i = 0; i < 1000; ++i)
        push (queue, { (uint8_t) (i & 0x7F), (uint8_t) (i >> 7), (uint8_t) (i % 3) });
    std::vector<Bytes> expected;
    for (int i = 992; i < 1000; ++i)
        expected.push_back ({ (uint8_t) (i & 0x7F), (uint8_t) (i >> 7), (uint8_t) (i % 3) });
    EXPECT_EQ (contentOf (queue), expected);
}

TEST (MidiQueue, MessageLargerThanTheReservedStoreIsKeptWhole)
{
    // The byte store is set to 8 here, yet the 1000-byte message still arrives whole and the
    // earlier one-byte message is not dropped for it.
    MidiQueue queue (4, 8);
    push (queue, { 9 });
    Bytes big (1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (uint8_t) i;
    push (queue, big);
    EXPECT_EQ (contentOf (queue), (std::vector<Bytes> { { 9 }, big }));
}

TEST (MidiQueue, EmptyMessagesAreNotQueued)
{
    MidiQueue queue (4, 8);
    // A null pointer with a size and a real pointer with size 0 both return 0 and leave the queue
    // empty.
    EXPECT_EQ (queue.push (nullptr, 3, 0.0), 0);
    EXPECT_EQ (queue.push (Bytes { 1 }.data(), 0, 0.0), 0);
    EXPECT_TRUE (queue.isEmpty());
}
} // namespace
