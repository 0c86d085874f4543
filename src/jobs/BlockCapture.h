#pragma once

#include "device/MidiIOManager.h"
#include "device/MinilogueXD.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

// What SeqMapper and GlobalMapper share: capture a dump as the baseline, let the user change one thing on the
// instrument, capture again and append the bytes that moved to a report; a full dump can be listed in hex. Each
// capture asks for a dump, waits up to 30 ticks of 100 ms for it and becomes the next baseline. The report is only
// ever appended to. Message thread only; no locks.
class BlockCapture : public juce::Timer,
                     public MidiIOManager::Listener
{
public:
    // The capture being awaited: 0 none, 1 baseline, 2 change (compared with the baseline), 3 full dump.
    using Pending = int;
    static constexpr Pending none = 0;
    static constexpr Pending baselineCapture = 1;
    static constexpr Pending changeCapture = 2;
    static constexpr Pending fullDumpCapture = 3;

    static constexpr int intervalMs = 100;
    static constexpr int timeoutTicks = 30; // the 31st tick without a reply gives up

    // Stops the timer and leaves midi's listeners.
    ~BlockCapture() override;

    // Starts a capture of kind 1, 2 or 3 with the user's description; dropped while a capture is pending. The
    // capture holds the SysEx connection until its dump is in or it times out; while another job holds it the
    // capture is refused with a status naming that job.
    void requestDump (Pending kind, const juce::String& label);

    // Appends the lines, each ended by CR LF, to the report; creates the folder and the file. A line loses any CR
    // or LF of its own, so that typed text cannot break the report's lines. False when not every byte reached the
    // file (nothing, or part of it, was written).
    bool append (const juce::StringArray& lines);

    juce::File getReportFile() const { return reportFile; }
    // The status of lines that could not be appended to the report.
    juce::String notWrittenText() const;

    // Turns the finished capture into report lines and texts. Called by the tick once the reply is in.
    virtual void handleDump();

    // The 100 ms tick; public so that tests drive it.
    void timerCallback() override;
    // Nothing: the awaited dump comes through the SysEx gate to takeAnswer.
    void sysExReceived (const std::vector<uint8_t>& body) override;
    // Keeps the awaited dump while a capture is pending.
    virtual void takeAnswer (const std::vector<uint8_t>& body);

    // The report's part of one comparison: the size line, the no-change lines, or the runs of changed bytes with
    // their hex and decimal values (each run tagged by area when areaTags is set).
    static juce::StringArray changeBody (const std::vector<uint8_t>& before, const std::vector<uint8_t>& now,
                                         bool areaTags, const juce::StringArray& noChangeLines);
    // One row per 16 bytes: offset, hex, then the bytes as characters.
    static juce::StringArray fullDumpRows (const std::vector<uint8_t>& dump);
    // Local date and time, 24-hour clock, no seconds: "16 Dec 2026 9:05".
    static juce::String timeStamp();

    std::function<void (juce::String)> onStatus; // short text for the page's status line
    std::function<void (juce::String)> onLog;    // longer result text for the page's capture log

    MidiIOManager& midi;
    std::vector<uint8_t> baseline; // what the next change is compared with; read by the setup page
    std::vector<uint8_t> lastDump; // last awaited dump, unpacked
    Pending pending = none;
    juce::String label;            // the user's description of the pending capture
    bool dumpReceived = false;
    int tick = 0;                  // ticks since the request

protected:
    // What tells the two tools apart: their exchange, report and wording. "%n" stands for a dump's length.
    struct Wording
    {
        MinilogueXD::Function request;
        MinilogueXD::Function answer;  // the dump that answers it
        uint8_t alsoAnswer;            // another dump taken as the answer; 0 none
        const char* holderName;        // the tool as other senders' refusal and waiting texts name it
        const char* fileName;
        bool areaTags;
        const char* baselineStatus;
        const char* baselineLog;
        const char* fullDumpName; // "dump" or "Global dump", after "full" or "Full"
        const char* changeStatus;
        juce::StringArray noChangeLines;
    };

    BlockCapture (MidiIOManager& midi, Wording wording);

    // Whether a valid message with this function is the dump a capture waits for.
    virtual bool isAwaitedDump (uint8_t function) const = 0;
    // The 31st tick without a reply. The capture is dropped.
    virtual void timedOut();

    void status (const juce::String& text) const;
    void log (const juce::String& text) const;

    bool claimConnection();
    void releaseConnection();
    // Opens an exchange through the SysEx gate; its answer goes to takeAnswer.
    void openExchange (std::vector<uint8_t> message, SysExGate::Expect expect);

private:
    const Wording wording;
    const juce::File reportFile; // worked out once: finding the Documents folder is costly on Linux

    JUCE_DECLARE_NON_COPYABLE (BlockCapture)
};
