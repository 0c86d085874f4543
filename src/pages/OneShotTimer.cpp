/*
 * Runs the one-shot callback once, stopping the timer first.
 */
#include "pages/OneShotTimer.h"

void OneShotTimer::fire()
{
    // Nothing is due when the timer has been cancelled or has already fired.
    if (! isTimerRunning())
        return;
    // Stopping first lets onDue start the timer again without having its new wait cancelled.
    stopTimer();
    if (onDue)
        onDue();
}
