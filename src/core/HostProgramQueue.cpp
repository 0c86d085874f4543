#include "core/HostProgramQueue.h"

#include <optional>

HostProgramQueue::HostProgramQueue (std::function<void (const Request&)> h, std::function<void()> after)
    : handler (std::move (h)), afterDrain (std::move (after))
{
}

void HostProgramQueue::push (const Request& request)
{
    const juce::SpinLock::ScopedLockType lock (producerLock);

    // Once a request waits in the newest place, later ones join it there, so none overtakes it in the ring.
    if (! hasNewest)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
        {
            ring[(size_t) scope.startIndex1] = request;
            return;
        }
    }

    // A skipped request that was to be sent may already have moved the synthesizer away from this program.
    const bool send = request.send || (hasNewest && newest.send);
    newest = { request.program, send };
    hasNewest = true;
}

void HostProgramQueue::drain()
{
    // A listener that changes the program while a pass runs must not start a second pass inside the first.
    if (draining)
        return;
    const juce::ScopedValueSetter<bool> passRunning (draining, true);

    // Only what was queued when the pass began: a request queued meanwhile waits for the next pass.
    const int ready = fifo.getNumReady();
    for (int i = 0; i < ready; ++i)
    {
        Request request;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 <= 0)
                break;
            request = ring[(size_t) scope.startIndex1];
        }
        if (handler)
            handler (request);
    }

    // The newest request goes last, and only once every older one in the ring is done.
    std::optional<Request> last;
    {
        const juce::SpinLock::ScopedLockType lock (producerLock);
        if (hasNewest && fifo.getNumReady() == 0)
        {
            last = newest;
            hasNewest = false;
        }
    }
    if (last && handler)
        handler (*last);

    if (afterDrain)
        afterDrain();
}

std::vector<HostProgramQueue::Request> HostProgramQueue::discard()
{
    // Counted together with the newest place, so a request pushed after this point is never taken.
    int ready = 0;
    std::optional<Request> last;
    {
        const juce::SpinLock::ScopedLockType lock (producerLock);
        ready = fifo.getNumReady();
        if (hasNewest)
            last = newest;
        hasNewest = false;
    }

    std::vector<Request> dropped;
    dropped.reserve ((size_t) ready + 1);
    for (int i = 0; i < ready; ++i)
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 <= 0)
            break;
        dropped.push_back (ring[(size_t) scope.startIndex1]);
    }
    if (last)
        dropped.push_back (*last);
    return dropped;
}

int HostProgramQueue::pending() const
{
    const juce::SpinLock::ScopedLockType lock (producerLock);
    return fifo.getNumReady() + (hasNewest ? 1 : 0);
}
