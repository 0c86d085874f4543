// Arbitrary byte streams, cut into MIDI messages, through the endpoint's input filter, queue and decoder, and on to
// every listener the processor registers (the jobs, the sequence session, the software LFOs, the host parameters).
// One processor serves every input; the harness brings its endpoint back to a known state between inputs.
//
// The first byte picks the channel; then each control byte c says:
//   c % 8 == 0            run a tick;
//   c == 0xFF             the next two bytes give the length of the next message (for SysEx);
//   c == 0xF7             repeat (the first time only): the next byte gives a length n, the n bytes after it form
//                         a message queued past the incoming queue's bound (4352 copies; 17 in the fuzz build,
//                         whose bound is 16);
//   otherwise             the next c >> 3 bytes form the next message.
// Every value a listener gets must lie in its documented range.
#include "FuzzSupport.h"

#include <cstdint>
#include <vector>

using FuzzSupport::check;

namespace
{
constexpr int tickEvery = 8;
constexpr uint8_t repeatMessage = 0xF7;
constexpr int lengthShift = 3;
constexpr uint8_t longMessage = 0xFF;
constexpr int repeatTimes = MidiIOManager::incomingQueueCapacity + MidiIOManager::incomingQueueCapacity / 16;
static_assert (repeatTimes > MidiIOManager::incomingQueueCapacity, "a repeat must pass the incoming queue's bound");

class RangeChecker final : public MidiIOManager::Listener
{
public:
    void sysExReceived (const std::vector<uint8_t>& body) override { check (body.size() < (1u << 20)); }
    void controlChangeReceived (int cc, int value) override
    {
        check (cc >= 0 && cc <= 127 && cc != 6 && cc != 32 && cc != 38 && cc != 63 && cc != 98 && cc != 99);
        check (value >= 0 && value <= 1023);
    }
    void nrpnReceived (int nrpn, int value) override { check (nrpn >= 0 && nrpn <= 127 && value >= 0 && value <= 1023); }
    void pitchBendReceived (int value) override { check (value >= 0 && value <= 16383); }
    void programChangeReceived (int bank, int program) override
    {
        check (bank >= -1 && bank <= 127 && program >= 0 && program <= 127);
    }
    void noteOffReceived (int note) override { check (note >= 0 && note <= 127); }
    void noteOnReceived (int note, int velocity) override { check (note >= 0 && note <= 127 && velocity >= 1 && velocity <= 127); }
};

struct Harness
{
    Harness()
    {
        FuzzSupport::startProcess();
        processor = FuzzSupport::makeProcessor (clock);
        midi().loggingEnabled = false; // the endpoint's lines would cost more than the input
        FuzzSupport::blockMidiLog (midi().getLogFile());
        midi().listeners.add (&checker); // after the processor's own listeners, as a page would
    }

    MidiIOManager& midi() { return processor->midi; }

    // Empties both queues and sets the decoder state every input starts from: no fine bits, bank 0, NRPN 0, clock
    // stopped.
    void reset()
    {
        static const uint8_t resetMessages[][3] = { { 0xB0, 63, 0 }, { 0xB0, 32, 0 }, { 0xB0, 98, 0 } };
        midi().setMidiChannel (0);
        for (const auto* m : resetMessages)
            midi().queueIfWanted (m, 3, 0.0);
        const uint8_t stop = 0xFC;
        midi().queueIfWanted (&stop, 1, 0.0);
        tick();
    }

    void tick()
    {
        clock.advance (MidiIOManager::timerIntervalMs);
        midi().timerCallback();
        hostBound.clear();
        midi().flushHostBound (hostBound);
        FuzzSupport::checkHostBound (hostBound);
    }

    ManualClock clock;
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
    RangeChecker checker;
    juce::MidiBuffer hostBound;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Harness harness;
    if (size == 0)
        return 0;

    harness.reset();
    auto& midi = harness.midi();
    midi.setMidiChannel (data[0] & 0x0F);

    size_t at = 1;
    bool repeated = false;
    while (at < size)
    {
        const uint8_t control = data[at++];
        if (control % tickEvery == 0)
        {
            harness.tick();
            continue;
        }
        size_t length = (size_t) (control >> lengthShift);
        int times = 1;
        if (control == longMessage)
        {
            length = at + 1 < size ? (((size_t) data[at] << 8) | data[at + 1]) : 0;
            at += 2;
        }
        else if (control == repeatMessage && ! repeated)
        {
            repeated = true; // once an input: each copy costs a whole dispatch
            times = repeatTimes;
            length = at < size ? data[at++] : 0;
        }
        at = std::min (at, size);
        length = std::min (length, size - at);
        for (int i = 0; i < times; ++i)
            midi.queueIfWanted (data + at, (int) length, 0.0);
        at += length;
    }
    harness.tick();

    const auto clock = midi.clock.read();
    check (clock.running == clock.valid);
    check (clock.ticksSinceStart >= 0);
    check (clock.tickPeriodMs > 0.0);
    FuzzSupport::checkProcessor (*harness.processor);
    FuzzSupport::deliverPostedMessages(); // what the listeners posted reaches its receivers
    return 0;
}
