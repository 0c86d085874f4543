#include "jobs/GlobalWriter.h"

#include "device/SysExCodec.h"

juce::String GlobalWriter::readOnlyText()
{
    return "Global settings are read-only. Writing them back has been seen to stop the synth responding to MIDI until "
           "it is power-cycled, and which writes are safe is not yet known. Change this on the instrument itself, then "
           "press Refresh from Synth. Nothing was sent. (Setup > Maintenance tools has a switch to allow it, for "
           "testing only.)";
}

GlobalWriter::GlobalWriter (MidiIOManager& m)
    : ReadModifyWriter (m, MinilogueXD::globalDataDumpRequest, "Reading the synth's current Global settings...")
{
}

GlobalWriter::~GlobalWriter() = default;

void GlobalWriter::requestRead()
{
    if (awaiting || ! edits.empty() || isReadDue())
        return;
    setStatus ("Reading Global settings from the synth...");
    readWhenFree();
}

void GlobalWriter::sysExReceived (const std::vector<uint8_t>& body)
{
    const auto message = MinilogueXD::parse (body);
    if (! message.valid || message.function != MinilogueXD::globalDataDump)
        return;

    auto received = SysExCodec::unpackFrom7Bit (message.payload);
    if (received.empty())
        return;

    if (awaiting)
    {
        takeReply (received);
        return;
    }
    // No guard after the own write here: every unasked global dump is adopted.
    globalData = std::move (received);
    setStatus ("Read Global settings from synth.");
}

void GlobalWriter::takeReply (const std::vector<uint8_t>& received)
{
    auto edited = withEdits (received);
    if (edited == received)
    {
        endExchange();
        globalData = std::move (edited);
        setStatus ("Global settings read - no change queued.");
        return;
    }
    if (! allowWrite)
    {
        endExchange();
        globalData = received;
        setStatus (readOnlyText());
        return;
    }
    if (connectionTaken())
    {
        holdForConnection();
        return;
    }

    endExchange();
    globalData = std::move (edited);
    midi.sendSysEx (MinilogueXD::buildGlobalDataDump (midi.midiChannel.load(), globalData));
    if (onWritten)
        onWritten (globalData);
    setStatus ("Sent to synth.");
}
