#pragma once

#include "device/MidiIOManager.h"
#include "device/UnitUpload.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// User unit files and the exchanges that concern one user slot. Reads and checks ".mnlgxdunit" files (ZIP archives
// of a "manifest.json" and a payload), remembers the units it read by keeping their manifests in the units folder
// so that their parameter names are known at every start, reads one slot back (0x1A -> 0x4A) and turns the answer
// to an install (0x21 to 0x2F) into a sentence. The setup page starts a read or an install by writing the members
// and sending the request; the replies, the timeout and the release of the SysEx connection are this job's.
// Message thread only.
class UserUnitManager final : public juce::Timer,
                              public MidiIOManager::Listener
{
public:
    // The result of reading one unit file.
    struct UnitFile
    {
        bool ok = false;
        juce::String error;          // one sentence when ok is false
        juce::String name;
        juce::String moduleText;     // the manifest's module word, lower case
        juce::String version;
        juce::String api;
        juce::String platform;
        int module = 0;              // UnitUpload::ModuleType; 0 for an unknown word
        int devId = 0;
        int prgId = 0;
        int numParamDeclared = -1;   // -1 when absent
        std::vector<uint8_t> payload;
        std::vector<UnitUpload::Param> params;
        juce::StringArray paramNames;
        juce::StringArray paramLines;  // name, or name + "  [" + details + "]"
        juce::String manifestText;
    };

    using Key = std::pair<int, juce::String>; // module, name in lower case

    // What outside files may cost to read.
    static constexpr juce::int64 maxUnitFileBytes = 4 * 1024 * 1024;
    static constexpr int maxArchiveEntries = 64;
    static constexpr size_t maxManifestBytes = 64 * 1024;
    static constexpr size_t maxPayloadBytes = 1024 * 1024;
    static constexpr int maxJsonDepth = 64;
    static constexpr int maxRememberedUnits = 256;

    static constexpr int timerMs = 100;
    static constexpr int readTimeoutTicks = 40;     // a read times out on the 41st tick
    static constexpr int installTimeoutTicks = 200; // an install on the 201st

    enum Mode : int
    {
        idle = 0,
        reading = 1,
        installing = 2
    };

    // Joins midi's listeners and reads the remembered units back.
    explicit UserUnitManager (MidiIOManager& midi);
    // Stops the timer, leaves the listeners and frees the SysEx connection if it holds it; calls no callback.
    ~UserUnitManager() override;

    // Reads and checks a unit file; never throws. Anything that is not a usable unit file gives ok false and a
    // sentence in error.
    static UnitFile parseUnitFile (const juce::File& file);
    // The same for the bytes of a unit file, whole in a stream.
    static UnitFile parseUnitStream (juce::InputStream& in);
    // Reads a manifest text into the record; false (record untouched) unless it is JSON, at most 64 levels deep, with
    // no number of more than 17 digits (JsonGuard::admits) and a "header" object. A number given as a string counts
    // by the integer it begins with.
    static bool fillFromManifest (const juce::String& json, UnitFile& record);

    // Remembers a unit that was read with ok set: keeps its payload for a later slot read, writes its manifest to the
    // units folder and stores its parameters under its module and lower-case name; calls onUnitsChanged.
    void rememberUnit (const UnitFile& record);

    // ~/.config/PiOmega+/units on Linux, ~/Library/Application Support/PiOmega+/units on macOS.
    juce::File getUnitsDir() const;

    // The remembered names and parameters for the module and the name trimmed, in lower case. Insert nothing.
    juce::StringArray paramNamesFor (int module, const juce::String& unitName) const;
    std::vector<UnitUpload::Param> paramsFor (int module, const juce::String& unitName) const;

    // The setup page's start, after it has set mode, moduleType, slot and the rest: sends the slot read or install
    // message through the SysEx gate (at once, or when its turn comes), expecting the slot's 0x4A (or 0x24) for a
    // read and any status 0x21 to 0x2F for an install; the timeout counts from the send.
    void openExchange (std::vector<uint8_t> message);
    // The connection holder's name for refusals: "the user slot read" or "the unit install".
    juce::String connectionName() const;

    // The 100 ms tick, the listener operation (nothing: the answers come through the gate), the answer and the two
    // reply handlers; public so that tests drive them.
    void timerCallback() override;
    void sysExReceived (const std::vector<uint8_t>& body) override;
    void takeAnswer (const std::vector<uint8_t>& body);
    void handleDump (const std::vector<uint8_t>& body);
    void handleInstallReply (uint8_t fn);

    juce::String lastMessage;                           // result sentence of the last answered install
    juce::String unitsNote; // counts the remembered unit files skipped at start because their names are not text
    std::function<void (const juce::String&)> onStatus; // result and timeout texts
    std::function<void()> onUnitsChanged;               // a unit was remembered
    std::function<void()> onInstalled;                  // the synthesizer accepted an install

    MidiIOManager& midi;
    int mode = idle;
    int moduleType = 0;
    int slot = 0;              // 0-based
    int ticks = 0;
    bool queued = false;       // the message waits for the SysEx gate
    std::vector<uint8_t> loadedPayload; // of the unit last remembered or installed
    juce::String loadedName;            // of the unit being installed
    std::map<Key, juce::StringArray> paramNames;
    std::map<Key, std::vector<UnitUpload::Param>> params;

private:
    void endExchange (const juce::String& text);
    void readRememberedUnits();
    void store (const UnitFile& record);
    juce::File dumpFolder() const;

    JUCE_DECLARE_NON_COPYABLE (UserUnitManager)
};
