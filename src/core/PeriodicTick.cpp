/*
 * Runs PeriodicTick's step from a Linux timerfd registered with JUCE's event loop, or from
 * juce::Timer when that cannot be had. The constructor tries the kernel timer first; stop ends
 * whichever runs, and a shared cell holding the owner's pointer lets a callback still being
 * dispatched see that its owner is gone.
 */
#include "core/PeriodicTick.h"

#if JUCE_LINUX || JUCE_BSD
  #include <sys/timerfd.h>
  #include <unistd.h>

  #include <cstdint>
#endif

PeriodicTick::PeriodicTick (int periodMs, std::function<void()> s) : step (std::move (s))
{
    if (! startKernelTimer (periodMs))
        startTimer (periodMs);
}

PeriodicTick::~PeriodicTick()
{
    stop();
}

bool PeriodicTick::startKernelTimer (int periodMs)
{
#if JUCE_LINUX || JUCE_BSD
    // The message loop's poll wakes for registered descriptors only while a message manager exists to run it.
    if (periodMs <= 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    const int fd = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return false;

    constexpr long nsPerMs = 1000000L;
    constexpr int msPerSecond = 1000;
    itimerspec spec {};
    spec.it_interval.tv_sec = periodMs / msPerSecond;
    // For 2 ms: tv_sec 0, tv_nsec 2,000,000.
    spec.it_interval.tv_nsec = (periodMs % msPerSecond) * nsPerMs;
    // The first expiry is one period away; a zero it_value would leave the timer disarmed.
    spec.it_value = spec.it_interval;
    if (::timerfd_settime (fd, 0, &spec, nullptr) != 0)
    {
        ::close (fd);
        return false;
    }

    kernelTimer = fd;
    self = std::make_shared<PeriodicTick*> (this);
    // The callback holds its own copy of the shared cell, so it never reaches a destroyed owner
    // directly.
    juce::LinuxEventLoop::registerFdCallback (fd, [alive = self] (int descriptor) {
        auto* owner = *alive;
        if (owner == nullptr)
            return;
        std::uint64_t expiries = 0; // periods since the last read; more than one still gives one call
        if (::read (descriptor, &expiries, sizeof (expiries)) == (ssize_t) sizeof (expiries) && expiries > 0)
            owner->step();
    });
    return true;
#else
    juce::ignoreUnused (periodMs);
    return false;
#endif
}

void PeriodicTick::stop()
{
    stopTimer();
#if JUCE_LINUX || JUCE_BSD
    if (kernelTimer < 0)
        return;
    *self = nullptr;
    juce::LinuxEventLoop::unregisterFdCallback (kernelTimer);
    ::close (kernelTimer);
    kernelTimer = -1;
#endif
}
