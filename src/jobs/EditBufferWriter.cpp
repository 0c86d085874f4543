/*
 * Keeps the processor's edit buffer in step with the synthesizer's current program. On the write
 * path, a fresh read is unpacked by unpackReply and passed through withEdits. The result is sent
 * back only when its bytes differ from the read, and the sent program becomes editBuffer. Unasked
 * dumps reach sysExReceived, use the same unpackReply, and are adopted unless they arrive within
 * ownWriteGuardMs of lastWriteMs. The optional fixup runs on every program before it is stored or
 * sent.
 */
#include "jobs/EditBufferWriter.h"

#include "device/SysExCodec.h"

EditBufferWriter::EditBufferWriter (MidiIOManager& m, PatchData& buffer, Clock& time)
    : ReadModifyWriter (m, MinilogueXD::currentProgramDataDumpRequest, MinilogueXD::currentProgramDataDump,
                        "Reading the synth's current sound...", "the synth's current sound", "the edit-buffer update"),
      editBuffer (buffer),
      clock (time)
{
}

EditBufferWriter::~EditBufferWriter() = default;

bool EditBufferWriter::unpackReply (const std::vector<uint8_t>& body, PatchData& out) const
{
    // An invalid message or any function other than the current program dump is rejected before
    // anything is unpacked.
    const auto message = MinilogueXD::parse (body);
    if (! message.valid || message.function != MinilogueXD::currentProgramDataDump)
        return false;

    auto bytes = SysExCodec::unpackFrom7Bit (message.payload);
    // A short program is rejected, and resize only trims a longer one: a payload unpacking to 1030
    // bytes keeps its first 1024.
    if (bytes.size() < PatchData::programSize)
        return false;
    bytes.resize (PatchData::programSize);
    out = PatchData (std::move (bytes));
    return true;
}

void EditBufferWriter::sysExReceived (const std::vector<uint8_t>& body)
{
    // The writer's own reads are answered through the SysEx gate: what arrives here nobody asked for.
    PatchData received;
    if (unpackReply (body, received))
        adoptUnasked (received);
}

void EditBufferWriter::takeReply (const PatchData& received)
{
    PatchData edited = withEdits (received);
    // The comparison is made before fixup, so fixup alone never causes a write.
    if (edited.bytes == received.bytes)
    {
        endExchange();
        // Nothing to write, but the read is the synthesizer's program as it is now (it may have changed program).
        adoptReadBack (received);
        showResult ("No change - nothing sent.");
        return;
    }

    if (fixup)
        fixup (edited);
    // If sendWrite fails, editBuffer and lastWriteMs keep their earlier values.
    if (! sendWrite (MinilogueXD::buildCurrentProgramDump (midi.midiChannel.load(), edited.bytes)))
        return;
    // The buffer takes the program as sent, and the timestamp starts the window in which unasked
    // dumps are ignored.
    editBuffer = std::move (edited);
    lastWriteMs = clock.ms32();
    showProgress ("Writing to the synth...");
}

void EditBufferWriter::written()
{
    showResult ("Sent to synth.");
}

void EditBufferWriter::adoptReadBack (const PatchData& received)
{
    editBuffer = received;
    if (fixup)
        fixup (editBuffer);
}

// The guard uses wrapping arithmetic. With lastWriteMs 4294967000 and ms32() 500, the difference
// is 796, which is under 1500, so the dump is ignored.
void EditBufferWriter::adoptUnasked (const PatchData& received)
{
    // Unsigned difference: the counter wraps after about 49 days.
    if (lastWriteMs != 0 && static_cast<juce::uint32> (clock.ms32() - lastWriteMs) < ownWriteGuardMs)
    {
        showProgress ("Ignored a dump that arrived right after our own write.");
        return;
    }

    // This adopts the dump just as adoptReadBack does: copy first, then fixup.
    editBuffer = received;
    if (fixup)
        fixup (editBuffer);
    showProgress ("Read program from synth.");
}
