#pragma once

#include "device/MidiIOManager.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

// The automatic offset map, a maintenance tool: moves each parameter of a list by control change to 0 and to 127,
// reads the current program after each move and reports which bytes of the unpacked program differ. The report
// "offset-map.txt" is written when the list is exhausted; a cancelled run writes nothing. The run moves the
// synthesizer's controls, so it overwrites the synthesizer's edit buffer. Message thread only; no locks.
class OffsetMapper final : public juce::Timer,
                           public MidiIOManager::Listener
{
public:
    struct CcParam
    {
        juce::String name; // the label written in the report
        int cc = 0;        // the control change that moves the parameter
    };

    static constexpr int intervalMs = 120;
    static constexpr int requestTick = 2;   // the dump is asked for on this tick of a wait
    static constexpr int timeoutTicks = 26; // a wait gives up on this tick
    static constexpr int lowValue = 0;
    static constexpr int highValue = 127;
    static constexpr int nameWidth = 22;    // report column of the names
    static constexpr int ccWidth = 3;

    // The steps of one parameter.
    static constexpr int moveLow = 0;
    static constexpr int awaitLow = 1;
    static constexpr int moveHigh = 2;
    static constexpr int awaitHigh = 3;

    // Joins midi's listeners.
    explicit OffsetMapper (MidiIOManager& midi);
    // Stops the timer and leaves midi's listeners.
    ~OffsetMapper() override;

    // The 30 parameters that the setup page maps, in order.
    static std::vector<CcParam> autoMapRows();
    // The five lines every report begins with (the last one empty).
    static juce::StringArray reportHeader();

    // The setup page's start, when no run is going (otherwise nothing): takes the SysEx connection for the whole run
    // (refused with a status naming its holder), the 30 rows, the report's header, a status and the timer. The page
    // shows its own warning first. True when a run started.
    bool start();
    // The setup page's cancel, when a run is going (otherwise nothing): stops without writing a report and reports
    // "Auto-map cancelled.". onComplete is not called.
    void cancel();

    // One step of the run; the timer's callback, public so that tests drive it.
    void timerCallback() override;
    // Keeps every program dump (current or numbered) that arrives while a run is going; its own requests are
    // answered through the SysEx gate.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    // The report line of one parameter from the dumps after the moves to 0 and to 127.
    static juce::String resultLine (const CcParam& param, const std::vector<uint8_t>& low,
                                    const std::vector<uint8_t>& high);
    static juce::String noDumpLine (const CcParam& param);

    // "offset-map.txt" in the program's folder in the user's Documents.
    juce::File getReportFile() const { return reportFile; }

    // Status and progress texts; the end of a run that wrote its report (with the report). A run whose report
    // could not be written ends with a status saying so and without onComplete: running tells that it ended.
    std::function<void (juce::String)> onStatus;
    std::function<void (juce::File)> onComplete;

    MidiIOManager& midi;
    std::vector<CcParam> params;     // parameters to map, in order
    std::vector<uint8_t> baseline;   // program read after the move to 0
    std::vector<uint8_t> after;      // program read after the move to 127
    int phase = moveLow;
    int index = 0;                   // position in params
    int tick = 0;                    // ticks since the last control change
    bool running = false;
    bool dumpReceived = false;       // a program dump arrived since the last control change
    std::vector<uint8_t> lastDump;   // last program dump received while running, unpacked
    juce::StringArray reportLines;

private:
    void keepDump (const std::vector<uint8_t>& body);
    void status (const juce::String& text) const;
    void move (const CcParam& param, int value);
    enum class Wait
    {
        waiting,
        arrived,
        timedOut
    };

    // One tick of a wait for the program after a move.
    Wait awaitDump();
    void skip (const CcParam& param);
    void nextParam();
    void finish();

    const juce::File reportFile; // worked out once: finding the Documents folder is costly on Linux

    JUCE_DECLARE_NON_COPYABLE (OffsetMapper)
};
