/*
 * Supplies the shared clock that reads JUCE's millisecond counters; the one stateless instance is
 * built on first use.
 */
#include "device/Clock.h"

namespace
{
class SystemClock final : public Clock
{
public:
    double hiResMs() const override { return juce::Time::getMillisecondCounterHiRes(); }
    juce::uint32 ms32() const override { return juce::Time::getMillisecondCounter(); }
};
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}
