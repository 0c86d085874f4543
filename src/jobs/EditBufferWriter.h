#pragma once

#include "device/Clock.h"
#include "device/MidiIOManager.h"
#include "device/PatchData.h"
#include "jobs/ReadModifyWriter.h"

#include <functional>
#include <vector>

// Read-modify-write of the synthesizer's current program, for settings that only the program data holds: queued
// edits are applied to a fresh read of the edit buffer, which is written back only when it changed. It also keeps
// the processor's edit buffer up to date with current-program dumps that arrive unasked, except right after its own
// write (the synthesizer may still be answering with the old program).
// Message thread only; no locks.
class EditBufferWriter final : public ReadModifyWriter<PatchData>
{
public:
    static constexpr juce::uint32 ownWriteGuardMs = 1500;

    // Joins midi's listeners. clock: the 32-bit millisecond counter of the guard after the own write.
    EditBufferWriter (MidiIOManager& midi, PatchData& editBuffer, Clock& clock = Clock::system());
    ~EditBufferWriter() override;

    // Current program dumps that arrived unasked (the writer's own reads are answered through the SysEx gate).
    // Everything else is ignored, also a dump that unpacks to fewer than 1024 bytes; a longer one is cut to 1024.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    // Correction applied to every program before it is adopted or sent; may be empty.
    std::function<void (PatchData&)> fixup;

    PatchData& editBuffer;
    juce::uint32 lastWriteMs = 0; // clock.ms32() of the last program sent; 0 = never

private:
    bool unpackReply (const std::vector<uint8_t>& body, PatchData& out) const override;
    void takeReply (const PatchData& received) override;
    void written() override;
    void adoptReadBack (const PatchData& received) override;
    void adoptUnasked (const PatchData& received);

    Clock& clock;

    JUCE_DECLARE_NON_COPYABLE (EditBufferWriter)
};
