#include "core/PeriodicTick.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Runs the message loop until done() or a generous deadline: the calls under test come from a real timer.
template <typename Done>
void pumpUntil (Done done, juce::uint32 deadlineMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + deadlineMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST (PeriodicTick, CallsFromTheMessageLoopOnTheMessageThreadUntilStopped)
{
    int calls = 0;
    bool allOnMessageThread = true;
    PeriodicTick tick (1, [&] {
        ++calls;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    });
#if JUCE_LINUX || JUCE_BSD
    EXPECT_TRUE (tick.usesKernelTimer()); // no hand-over through JUCE's timer thread
#endif

    pumpUntil ([&] { return calls >= 3; });
    EXPECT_GE (calls, 3);
    EXPECT_TRUE (allOnMessageThread);

    tick.stop();
    EXPECT_FALSE (tick.usesKernelTimer());
    const int atStop = calls;
    pumpFor (20);
    EXPECT_EQ (calls, atStop);
}

TEST (PeriodicTick, ATickDestroyedByAnotherOnesCallIsNeverCalledAgain)
{
    // Both are due in the first pass of the message loop, the destroyer's call first (the loop calls in the order
    // the ticks were made): the destroyed one's call, already collected for that pass, must not run.
    bool destroyed = false;
    int callsAfterDestruction = 0;
    std::unique_ptr<PeriodicTick> victim;
    PeriodicTick destroyer (1, [&] {
        if (destroyed)
            return;
        victim.reset();
        destroyed = true;
    });
    victim = std::make_unique<PeriodicTick> (1, [&] { callsAfterDestruction += destroyed ? 1 : 0; });
    juce::Thread::sleep (5); // both periods run out before the loop first looks

    pumpUntil ([&] { return destroyed; });
    ASSERT_TRUE (destroyed);
    pumpFor (20);
    EXPECT_EQ (callsAfterDestruction, 0);
}
