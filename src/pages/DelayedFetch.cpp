/*
 * Keeps one pending request and hands it to onDue once, after the delay or an early fire().
 */
#include "pages/DelayedFetch.h"

#include <utility>

void DelayedFetch::schedule (Request next)
{
    request = std::move (next);
    startTimer (delayMs);
}

void DelayedFetch::fire()
{
    if (! isTimerRunning())
        return;
    stopTimer();
    if (onDue)
        onDue (request);
}
