// Arbitrary byte streams, cut into MIDI messages, through the endpoint's input filter, queue and decoder.
// The first byte picks the channel; then each control byte either runs a tick (low three bits 0) or says how many of
// the following bytes form the next message (0xFF: the next two bytes give a longer length, for SysEx).
// Every value a listener gets must lie in its documented range.
#include "device/MidiIOManager.h"
#include "support/NoMidiPorts.h"
#include "support/ProcessJuce.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int tickEvery = 8;
constexpr int lengthShift = 3;
constexpr uint8_t longMessage = 0xFF;
constexpr int longLengthShift = 8;

void check (bool ok)
{
    if (! ok)
        std::abort();
}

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ProcessJuce::start();
    if (size == 0)
        return 0;

    MidiIOManager midi (std::make_unique<NoMidiPorts>());
    ProcessJuce::stopAtExit(); // after the first endpoint, so JUCE goes before the leak counts of what it made
    midi.loggingEnabled = false; // nothing reaches the user's files
    RangeChecker checker;
    midi.listeners.add (&checker);
    midi.midiChannel = data[0] & 0x0F;
    int notes = 0;
    midi.onNoteOn = [&notes] (int note) {
        check (note >= 0 && note <= 127);
        ++notes;
    };

    size_t at = 1;
    while (at < size)
    {
        const uint8_t control = data[at++];
        if (control % tickEvery == 0)
        {
            midi.timerCallback();
            continue;
        }
        size_t length = (size_t) (control >> lengthShift);
        if (control == longMessage && at + 1 < size)
        {
            length = ((size_t) data[at] << longLengthShift) | data[at + 1];
            at += 2;
        }
        length = std::min (length, size - at);
        midi.queueIfWanted (data + at, (int) length, 0.0);
        at += length;
    }
    midi.timerCallback();

    const auto clock = midi.clock.read();
    check (clock.running == clock.valid);
    check (clock.ticksSinceStart >= 0);
    check (clock.tickPeriodMs > 0.0);

    midi.onNoteOn = nullptr;
    midi.listeners.remove (&checker);
    return 0;
}
