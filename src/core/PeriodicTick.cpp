#include "core/PeriodicTick.h"

PeriodicTick::PeriodicTick (int periodMs, std::function<void()> s) : step (std::move (s))
{
    startTimer (periodMs);
}

PeriodicTick::~PeriodicTick()
{
    stopTimer();
}
