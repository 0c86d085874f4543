#pragma once

#include "device/MidiIOManager.h"
#include "jobs/ReadModifyWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

// Holds the synthesizer's global data and changes it by read-modify-write: queued edits are applied to a fresh read
// and the result is sent back only when it changed and writing back is allowed. It also reads on request and adopts
// global dumps that arrive unasked. The data has whatever length the synthesizer sent: readers check every index
// against its size. Message thread only; no locks.
class GlobalWriter final : public ReadModifyWriter<std::vector<uint8_t>>
{
public:
    static juce::String readOnlyText();

    // Joins midi's listeners.
    explicit GlobalWriter (MidiIOManager& midi);
    ~GlobalWriter() override;

    // Asks for the global data without an edit; nothing while a reply is awaited or edits are queued (that exchange
    // brings the data anyway). Message thread.
    void requestRead();

    // Global data dumps that arrived unasked (the writer's own reads are answered through the SysEx gate).
    // Everything else, and a dump with no data, is ignored.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    // Called with the edited data once the synthesizer confirmed it, before the status; may be empty.
    std::function<void (const std::vector<uint8_t>&)> onWritten;

    bool allowWrite = true;             // a changed dump may be sent back; not saved
    std::vector<uint8_t> globalData;    // last known global data, unpacked; empty until the first dump

private:
    bool unpackReply (const std::vector<uint8_t>& body, std::vector<uint8_t>& out) const override;
    void takeReply (const std::vector<uint8_t>& received) override;
    void written() override;
    void adoptReadBack (const std::vector<uint8_t>& received) override;

    std::vector<uint8_t> sentData; // the edited data awaiting the synthesizer's confirmation

    JUCE_DECLARE_NON_COPYABLE (GlobalWriter)
};
