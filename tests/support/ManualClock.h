#pragma once

#include "device/Clock.h"

#include <atomic>

// A clock that moves only when the test says so.
class ManualClock final : public Clock
{
public:
    explicit ManualClock (double startMs = 100000.0) : now (startMs) {}

    double hiResMs() const override { return now.load(); }
    juce::uint32 ms32() const override { return (juce::uint32) (juce::int64) now.load(); }

    void set (double ms) { now = ms; }
    void advance (double ms) { now = now.load() + ms; }

private:
    std::atomic<double> now;
};
