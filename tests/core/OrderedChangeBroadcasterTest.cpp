/*
 * Checks a change broadcaster that calls its listeners in the order they registered, registering
 * each once. Asynchronous sends coalesce into one pass, delivered by dispatchPendingMessages or by
 * the message loop. During a pass a listener added waits for the next change, a listener removed
 * before its turn is skipped, removing oneself or an earlier listener does not skip the next, and
 * clearing the list ends the pass. The four NamedListener instances share one journal, whose order
 * is what each test checks.
 */
#include "core/OrderedChangeBroadcaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Writes its name into a shared journal on every call; may act on the broadcaster while it is called.
class NamedListener final : public juce::ChangeListener
{
public:
    // The journal is held by reference and must outlive the listener; the fixture declares it
    // first, so it is built before and destroyed after all four listeners.
    NamedListener (std::string nameIn, std::vector<std::string>& journalIn)
        : name (std::move (nameIn)), journal (journalIn)
    {
    }

    // The name goes into the journal before onCall runs, so a listener that changes the list
    // during its call is still recorded for this pass.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        journal.push_back (name);
        lastSource = source;
        if (onCall)
            onCall();
    }

    std::string name;
    std::vector<std::string>& journal;
    juce::ChangeBroadcaster* lastSource = nullptr;
    std::function<void()> onCall;
};

class OrderedBroadcast : public ::testing::Test
{
protected:
    using Journal = std::vector<std::string>;

    Journal journal;
    NamedListener a { "a", journal }, b { "b", journal }, c { "c", journal }, d { "d", journal };
    // Declared after the listeners, the broadcaster is destroyed before them and so never holds a
    // pointer to a listener that is gone.
    OrderedChangeBroadcaster broadcaster;
};
} // namespace

TEST_F (OrderedBroadcast, ListenersAreCalledInTheOrderTheyRegistered)
{
    broadcaster.addChangeListener (&c);
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);
    broadcaster.addChangeListener (&a); // once only

    broadcaster.sendSynchronousChangeMessage();

    EXPECT_EQ (journal, (Journal { "c", "a", "b" }));
    EXPECT_EQ (a.lastSource, &broadcaster);
    // getChangeListeners reports the same order, with a listed once.
    EXPECT_EQ (broadcaster.getChangeListeners(), (std::vector<juce::ChangeListener*> { &c, &a, &b }));
}

TEST_F (OrderedBroadcast, DeliveryIsAsynchronousAndCoalesced)
{
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);

    broadcaster.sendChangeMessage();
    broadcaster.sendChangeMessage();
    broadcaster.sendChangeMessage();
    // Three asynchronous sends call nobody yet; the single dispatch below then calls each listener
    // once.
    EXPECT_TRUE (journal.empty());

    broadcaster.dispatchPendingMessages();
    EXPECT_EQ (journal, (Journal { "a", "b" }));

    // The message loop delivers it too, once.
    journal.clear();
    broadcaster.sendChangeMessage();
    broadcaster.sendChangeMessage();
    // Runs the message loop in 1 ms slices, at most 200 of them, until both listeners were heard;
    // the extra slice after it shows the two sends bring no second delivery.
    for (int slice = 0; slice < 200 && journal.size() < 2; ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    EXPECT_EQ (journal, (Journal { "a", "b" }));
}

TEST_F (OrderedBroadcast, ListenersRemovedOrAddedDuringACallWaitForTheNextChange)
{
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);
    broadcaster.addChangeListener (&c);
    // a runs first, so c is removed before its turn and is not called in this pass, while d, added
    // mid-pass, is called only from the next change on.
    a.onCall = [this] {
        broadcaster.addChangeListener (&d);
        broadcaster.removeChangeListener (&c);
    };

    broadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (journal, (Journal { "a", "b" }));

    a.onCall = nullptr;
    journal.clear();
    broadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (journal, (Journal { "a", "b", "d" }));
}

TEST_F (OrderedBroadcast, ListenerRemovingItselfOrAnEarlierOneDoesNotSkipTheNext)
{
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);
    broadcaster.addChangeListener (&c);
    b.onCall = [this] {
        broadcaster.removeChangeListener (&b);
        broadcaster.removeChangeListener (&a);
        broadcaster.removeChangeListener (&d); // not registered: nothing happens
    };

    broadcaster.sendSynchronousChangeMessage();
    // With b and a removed during b's call, c, now first in the list, is still reached in the same
    // pass.
    EXPECT_EQ (journal, (Journal { "a", "b", "c" }));
    EXPECT_EQ (broadcaster.getChangeListeners(), (std::vector<juce::ChangeListener*> { &c }));
}

TEST_F (OrderedBroadcast, RemovedListenersHearNothingOfAPendingChange)
{
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);
    broadcaster.sendChangeMessage();
    broadcaster.removeChangeListener (&a);
    // a was removed while the change was pending, so the dispatch calls only b.
    broadcaster.dispatchPendingMessages();
    EXPECT_EQ (journal, (Journal { "b" }));

    journal.clear();
    broadcaster.sendChangeMessage();
    broadcaster.removeAllChangeListeners();
    // removeAllChangeListeners also drops the delivery of the pending change.
    broadcaster.dispatchPendingMessages();
    EXPECT_TRUE (journal.empty());

    // Clearing the list from inside a call ends that call's pass.
    broadcaster.addChangeListener (&a);
    broadcaster.addChangeListener (&b);
    a.onCall = [this] { broadcaster.removeAllChangeListeners(); };
    broadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (journal, (Journal { "a" }));
}
