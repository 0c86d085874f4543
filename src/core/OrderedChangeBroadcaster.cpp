/*
 * Routes the base broadcaster's asynchronous callback through one relay, registered from
 * construction to destruction, on to the ordered list that holds every listener added here.
 */
#include "core/OrderedChangeBroadcaster.h"

OrderedChangeBroadcaster::OrderedChangeBroadcaster()
{
    juce::ChangeBroadcaster::addChangeListener (&relay);
}

OrderedChangeBroadcaster::~OrderedChangeBroadcaster()
{
    juce::ChangeBroadcaster::removeChangeListener (&relay);
}

void OrderedChangeBroadcaster::addChangeListener (juce::ChangeListener* listener)
{
    listeners.add (listener);
}

void OrderedChangeBroadcaster::removeChangeListener (juce::ChangeListener* listener)
{
    listeners.remove (listener);
}

void OrderedChangeBroadcaster::removeAllChangeListeners()
{
    listeners.clear();
}

void OrderedChangeBroadcaster::Relay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Passes the outer broadcaster as source, so listeners comparing the source pointer match this
    // object.
    owner.listeners.call ([this] (juce::ChangeListener& listener) { listener.changeListenerCallback (&owner); });
}
