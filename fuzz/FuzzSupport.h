#pragma once

// Helpers shared by the fuzz targets that drive a whole processor. Header-only.
#include "core/PluginProcessor.h"
#include "support/ManualClock.h"
#include "support/NoMidiPorts.h"
#include "support/ProcessJuce.h"
#include "support/TemporaryHome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace juce
{
// JUCE's own step of its message loop on Linux (not in its headers): runs what is posted, or returns false at once
// when nothing is, where runDispatchLoopUntil would sleep a millisecond.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace FuzzSupport
{
inline void check (bool ok)
{
    if (! ok)
        std::abort();
}

// Reads values from the input; past its end every read gives 0.
class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool empty() const { return at >= size; }
    size_t left() const { return size - at; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return (uint16_t) ((byte() << 8) | byte()); }
    uint32_t quad() { return ((uint32_t) word() << 16) | word(); }
    double anyDouble() // any bit pattern: infinities and NaNs included
    {
        uint64_t bits = ((uint64_t) quad() << 32) | quad();
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }
    float anyFloat()
    {
        const auto bits = quad();
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }
    const uint8_t* take (size_t n, size_t& got)
    {
        got = std::min (n, left());
        const auto* p = data + at;
        at += got;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Every fuzzer process: a private HOME (the MIDI log, caches, remembered units and library folders land there),
// then JUCE.
inline void startProcess()
{
    TemporaryHome::use();
    ProcessJuce::start();
}

// Nothing runs the message loop under a fuzzer: what the processor posted to it during an input is delivered here
// before the input ends, so it is freed within the input (no leak suspected) and the queue never grows.
inline void deliverPostedMessages()
{
    constexpr int maxRounds = 64; // a callback that posts itself again must not hold the fuzzer
    for (int round = 0; round < maxRounds && juce::dispatchNextMessageOnSystemQueue (true); ++round)
    {
    }
}

// The MIDI log's path taken by a folder: every line written to it is lost at its open, as with a full disk. The
// software LFOs log every note they see whatever the endpoint's logging switch says, and a file append per
// repeated note would cost more than the rest of the input.
inline void blockMidiLog (const juce::File& logFile)
{
    logFile.deleteFile();
    logFile.createDirectory();
}

inline std::unique_ptr<MinilogueXDAudioProcessor> makeProcessor (Clock& clock)
{
    auto processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::plugin,
                                                                  std::make_unique<NoMidiPorts>(), clock);
    ProcessJuce::stopAtExit(); // after the first processor, so JUCE goes before the leak counts of what it made
    processor->stopTicking(); // the harness runs the periodic work itself, on its own clock, never in real time
    return processor;
}

// A MIDI message as the host receives it: one status byte and exactly its data bytes, all below 0x80; a SysEx message
// framed by F0 and F7 alone. Program changes and bank selects stay within the synthesizer's numbers.
inline bool wellFormed (const uint8_t* d, int n)
{
    if (n < 1 || d[0] < 0x80)
        return false;
    if (d[0] == 0xF0)
    {
        if (n < 2 || d[n - 1] != 0xF7)
            return false;
        for (int i = 1; i < n - 1; ++i)
            if (d[i] >= 0x80)
                return false;
        return true;
    }
    if (d[0] == 0xF7 || n != juce::MidiMessage::getMessageLengthFromFirstByte (d[0]))
        return false;
    for (int i = 1; i < n; ++i)
        if (d[i] >= 0x80)
            return false;
    const int kind = d[0] & 0xF0;
    if (kind == 0xB0 && d[1] == 32 && d[2] > 4)
        return false; // bank select: banks 0..4
    if (kind == 0xC0 && d[1] > 99)
        return false; // 100 programs a bank
    return true;
}

// Every message the processor hands the host is well formed.
inline void checkHostBound (const juce::MidiBuffer& buffer)
{
    for (const auto event : buffer)
        check (wellFormed (event.data, event.numBytes));
}

// Every host parameter lies in 0..1 and the program number in 0..499.
inline void checkProcessor (MinilogueXDAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float v = parameter->getValue();
        check (v >= 0.0f && v <= 1.0f);
    }
    const int program = processor.getCurrentProgram();
    check (program >= 0 && program < MinilogueXDAudioProcessor::numPrograms);
}
} // namespace FuzzSupport
