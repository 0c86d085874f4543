#pragma once

#include "device/MidiIOManager.h"
#include "device/UnitUpload.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <vector>

// Finds out which user units sit in the synthesizer's user slots and, for every user oscillator, which parameters
// it declares: a status request (0x19 -> 0x49) for each of the 4 x 16 slots, then a data request (0x1A -> 0x4A) for
// each oscillator slot that answered with a name. Writes a readable report and a cache beside it in the editor's
// Documents folder; the cache is read back at construction, so the last scan's names are known at every start.
// One of the bulk jobs that take the SysEx connection. Message thread only: the timer, the replies and the callers.
class UserSlotScanner final : public juce::Timer,
                              public MidiIOManager::Listener
{
public:
    // One slot that answered with a name.
    struct SlotInfo
    {
        int module = 0;
        int slot = 0;         // 0-based
        juce::String name;
        juce::String rawHex;  // the reply's first 64 payload bytes as "HH " each
    };

    using NameMap = std::map<int, juce::String>;
    using ParamList = std::vector<UnitUpload::Param>;

    static constexpr int timerMs = 25;
    static constexpr int statusTimeoutTicks = 12;   // a status request times out on the 13th tick
    static constexpr int dataTimeoutTicks = 120;    // a data request times out on the 121st tick
    static constexpr int moduleCount = 4;
    static constexpr int slotsPerModule = 16;
    static constexpr size_t maxCacheBytes = 64 * 1024;

    // Joins midi's listeners and reads the cache.
    explicit UserSlotScanner (MidiIOManager& midi);
    // Stops the timer, leaves the listeners and frees the SysEx connection if it holds it; calls no callback.
    ~UserSlotScanner() override;

    // Starts a scan; the argument has no effect. Refused with a status text while another job holds the connection.
    void start (int ignored = 0);

    // Stops a running scan without writing any file: frees the connection, reports "User slot scan cancelled." and
    // calls onFinished. Does nothing while idle.
    void cancel();

    // The parameter names the last scan learned for a unit of that name (trimmed, case ignored): those of the lowest
    // slot of the module whose name matches and that has parameters. Inserts nothing.
    juce::StringArray paramNamesFor (int module, const juce::String& unitName) const;

    // Readers that never insert: an empty map or list for what is absent.
    const NameMap& namesOf (int module) const;
    const ParamList& paramsOf (int module, int slot) const;

    // "user-slots.txt" in the editor's Documents folder; the cache "user-slots-cache.tsv" is its sibling.
    juce::File getReportFile() const;
    juce::File getCacheFile() const;

    // Reads cache text into the maps: lines of module, 0-based slot, name and optionally the parameters, TAB
    // apart; lines of another shape, or with a module outside 1 to 4 or a slot outside 0 to 15, are skipped.
    static void parseCache (const juce::String& text, std::map<int, NameMap>& names,
                            std::map<int, std::map<int, ParamList>>& params);

    // The 25 ms tick and the listener operation (nothing: the answers come through the SysEx gate, which hands
    // over only the answer naming the module and slot asked for); public so that tests drive them.
    void timerCallback() override;
    void sysExReceived (const std::vector<uint8_t>& body) override;

    std::function<void (const juce::String&)> onStatus; // progress and result texts
    std::function<void()> onFinished;                   // a scan ended or was cancelled

    MidiIOManager& midi;
    int moduleType = 1;        // module asked about in phase 0
    int slot = 0;              // 0-based slot asked about in phase 0
    int slotsPerType = slotsPerModule;
    int ticks = 0;             // ticks since the outstanding request
    bool running = false;
    bool awaiting = false;     // a request is outstanding
    bool queued = false;       // a request waits for the SysEx gate (a settling time)
    std::vector<SlotInfo> slotInfos;
    std::map<int, NameMap> names;        // module -> 0-based slot -> unit name
    std::map<int, std::map<int, ParamList>> params; // module -> 0-based slot -> parameters (oscillators only)
    int phase = 0;             // 0 status scan, 1 parameter read
    std::vector<int> oscSlotsToRead;
    size_t readIndex = 0;
    juce::StringArray problems; // one line per oscillator slot whose parameters were not obtained
    juce::String cacheNote;     // says so, naming the file, when the cache was not read for not being text, until a
                                // scan writes it anew

    static const NameMap emptyMap;
    static const ParamList emptyParams;

private:
    void requestNext();
    void openExchange (uint8_t requestFunction, uint8_t answerFunction, int module, int slotIndex);
    void takeAnswer (const std::vector<uint8_t>& body);
    void finish();
    void status (const juce::String& text) const;
    void takeStatusReply (const std::vector<uint8_t>& payload);
    void takeDataReply (const std::vector<uint8_t>& payload);
    void advanceSlot();
    void readCache();
    bool writeReport() const;
    bool writeCache() const;
    void keepKnownWhenNothingAnswered();

    // What was known when the scan started; put back when the scan gets no reply at all.
    bool anyReply = false;
    std::map<int, NameMap> namesBefore;
    std::map<int, std::map<int, ParamList>> paramsBefore;
    const juce::File folder; // worked out once: costly on Linux

    JUCE_DECLARE_NON_COPYABLE (UserSlotScanner)
};
