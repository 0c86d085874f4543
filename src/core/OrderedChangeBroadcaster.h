#pragma once

#include "device/OrderedListenerList.h"

#include <juce_events/juce_events.h>

// A change broadcaster whose listeners are called in the order they registered; JUCE's own broadcaster calls the
// newest first, and some listeners rely on hearing a change before others. The delivery stays JUCE's: asynchronous
// on the message thread, several changes before the message loop runs coalesced into one call. One relay listens to
// the base and calls the ordered list with this broadcaster as the source.
//
// Register through addChangeListener here: it hides the base's, so the unordered route is reached only by casting
// to juce::ChangeBroadcaster on purpose. Message thread.
class OrderedChangeBroadcaster : public juce::ChangeBroadcaster
{
public:
    OrderedChangeBroadcaster();
    ~OrderedChangeBroadcaster() override;

    void addChangeListener (juce::ChangeListener* listener);
    void removeChangeListener (juce::ChangeListener* listener);
    void removeAllChangeListeners();

    // The registered listeners, in call order.
    const std::vector<juce::ChangeListener*>& getChangeListeners() const noexcept { return listeners.getListeners(); }

private:
    class Relay final : public juce::ChangeListener
    {
    public:
        explicit Relay (OrderedChangeBroadcaster& broadcaster) : owner (broadcaster) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

    private:
        OrderedChangeBroadcaster& owner;
    };

    Relay relay { *this };
    OrderedListenerList<juce::ChangeListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (OrderedChangeBroadcaster)
};
