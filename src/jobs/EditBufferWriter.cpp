#include "jobs/EditBufferWriter.h"

#include "device/SysExCodec.h"

EditBufferWriter::EditBufferWriter (MidiIOManager& m, PatchData& buffer, Clock& time)
    : ReadModifyWriter (m, MinilogueXD::currentProgramDataDumpRequest, "Reading the synth's current sound..."),
      editBuffer (buffer),
      clock (time)
{
}

EditBufferWriter::~EditBufferWriter() = default;

void EditBufferWriter::sysExReceived (const std::vector<uint8_t>& body)
{
    const auto message = MinilogueXD::parse (body);
    if (! message.valid || message.function != MinilogueXD::currentProgramDataDump)
        return;

    auto bytes = SysExCodec::unpackFrom7Bit (message.payload);
    if (bytes.size() < PatchData::programSize)
        return;
    bytes.resize (PatchData::programSize);
    const PatchData received (std::move (bytes));

    if (awaiting)
        takeReply (received);
    else
        adoptUnasked (received);
}

void EditBufferWriter::takeReply (const PatchData& received)
{
    PatchData edited = withEdits (received);
    if (edited.bytes == received.bytes)
    {
        endExchange();
        // Nothing to write, but the read is the synthesizer's program as it is now (it may have changed program).
        editBuffer = received;
        if (fixup)
            fixup (editBuffer);
        setStatus ("No change - nothing sent.");
        return;
    }
    if (connectionTaken())
    {
        holdForConnection();
        return;
    }

    endExchange();
    if (fixup)
        fixup (edited);
    editBuffer = std::move (edited);
    midi.sendSysEx (MinilogueXD::buildCurrentProgramDump (midi.midiChannel.load(), editBuffer.bytes));
    lastWriteMs = clock.ms32();
    setStatus ("Sent to synth.");
}

void EditBufferWriter::adoptUnasked (const PatchData& received)
{
    // Unsigned difference: the counter wraps after about 49 days.
    if (lastWriteMs != 0 && static_cast<juce::uint32> (clock.ms32() - lastWriteMs) < ownWriteGuardMs)
    {
        setStatus ("Ignored a dump that arrived right after our own write.");
        return;
    }

    editBuffer = received;
    if (fixup)
        fixup (editBuffer);
    setStatus ("Read program from synth.");
}
