#pragma once

#include "jobs/BlockCapture.h"
#include "jobs/GlobalWriter.h"

// Block capture of the global data: asks for the global data dump and takes one; appends to "global-map.txt". It
// also runs the write-back test: the baseline is sent back unchanged and the synthesizer's answer is reported.
// Message thread only; no locks.
class GlobalMapper final : public BlockCapture
{
public:
    static constexpr Pending writeBackTest = 4;

    // Joins midi's listeners.
    explicit GlobalMapper (MidiIOManager& midi);

    // The setup page's "Test Write-Back" with the Global target. Refused with a status while the global writer may
    // not write back, and while there is no baseline; does nothing while a capture or test is pending. Otherwise
    // sends the baseline unchanged as a global data dump and waits for the answer.
    void startWriteBackTest (const GlobalWriter& writer);

    // The write-back test's outcome, else BlockCapture's.
    void handleDump() override;
    // During the write-back test the status replies, else the global data dump of a capture.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    // The outcome text of a status reply to the pushed dump; empty for any other function.
    static juce::String replyText (uint8_t function);

    juce::String writeBackResult; // outcome of the write-back test; empty while no reply came

private:
    bool isAwaitedDump (uint8_t function) const override;
    void timedOut() override;

    JUCE_DECLARE_NON_COPYABLE (GlobalMapper)
};
