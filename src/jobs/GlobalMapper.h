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
    // reads the global data afresh; once it has come it becomes the baseline and is sent back unchanged as a global
    // data dump, and the answer is awaited. Only data read within the test is ever sent, so no global change made
    // since an earlier capture (the MIDI channel among them) is undone.
    void startWriteBackTest (const GlobalWriter& writer);

    // During the write-back test: the fresh data is echoed, then the outcome reported; else BlockCapture's.
    void handleDump() override;
    // During the write-back test the fresh global data dump, then the status replies; else the global data dump of
    // a capture.
    void takeAnswer (const std::vector<uint8_t>& body) override;

    // The outcome text of a status reply to the pushed dump; empty for any other function.
    static juce::String replyText (uint8_t function);

    juce::String writeBackResult; // outcome of the write-back test; empty while no reply came
    bool echoSent = false;        // the write-back test has sent the data back and awaits the answer

private:
    bool isAwaitedDump (uint8_t function) const override;
    void timedOut() override;
    void echo();
    void finishWriteBackTest();

    JUCE_DECLARE_NON_COPYABLE (GlobalMapper)
};
