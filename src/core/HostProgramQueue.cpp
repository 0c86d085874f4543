#include "core/HostProgramQueue.h"

HostProgramQueue::HostProgramQueue (std::function<void (const Request&)> h) : handler (std::move (h))
{
    startTimer (drainIntervalMs);
}

HostProgramQueue::~HostProgramQueue()
{
    stopTimer();
}

bool HostProgramQueue::push (const Request& request)
{
    const juce::SpinLock::ScopedLockType lock (producerLock);
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        ring[(size_t) scope.startIndex1] = request;
    return scope.blockSize1 > 0;
}

void HostProgramQueue::drain()
{
    // Only what was queued when the pass began: a handler that queues again waits for the next pass.
    const int ready = fifo.getNumReady();
    for (int i = 0; i < ready; ++i)
    {
        Request request;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 <= 0)
                return;
            request = ring[(size_t) scope.startIndex1];
        }
        if (handler)
            handler (request);
    }
}
