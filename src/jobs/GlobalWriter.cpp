/*
 * Holds the synthesizer's global data and changes it by read-modify-write. takeReply compares the
 * edited data with the read: with no change, or with writing back disallowed, the exchange ends
 * without sending. Otherwise the edited data is sent and parked in sentData until written moves it
 * into globalData and calls onWritten. Unasked global dumps replace globalData at once, and
 * adoptReadBack drops any unconfirmed edit.
 */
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
    : ReadModifyWriter (m, MinilogueXD::globalDataDumpRequest, MinilogueXD::globalDataDump,
                        "Reading the synth's current Global settings...", "the synth's Global settings",
                        "the Global settings update")
{
}

GlobalWriter::~GlobalWriter() = default;

void GlobalWriter::requestRead()
{
    // A read is skipped while one is awaited, while edits are queued, or while isReadDue holds.
    if (awaiting || ! edits.empty() || isReadDue())
        return;
    showProgress ("Reading Global settings from the synth...");
    readWhenFree();
}

bool GlobalWriter::unpackReply (const std::vector<uint8_t>& body, std::vector<uint8_t>& out) const
{
    const auto message = MinilogueXD::parse (body);
    if (! message.valid || message.function != MinilogueXD::globalDataDump)
        return false;
    out = SysExCodec::unpackFrom7Bit (message.payload);
    // A payload that unpacks to nothing is rejected, so globalData never becomes empty through a
    // dump.
    return ! out.empty();
}

void GlobalWriter::sysExReceived (const std::vector<uint8_t>& body)
{
    // The writer's own reads are answered through the SysEx gate: what arrives here nobody asked for. No guard
    // after the own write here: every unasked global dump is adopted.
    std::vector<uint8_t> received;
    if (! unpackReply (body, received))
        return;
    globalData = std::move (received);
    showProgress ("Read Global settings from synth.");
}

void GlobalWriter::takeReply (const std::vector<uint8_t>& received)
{
    auto edited = withEdits (received);
    if (edited == received)
    {
        endExchange();
        globalData = std::move (edited);
        showResult ("Global settings read - no change queued.");
        return;
    }
    // When refused, globalData takes the unedited read, so the page shows what the synthesizer
    // really holds.
    if (! allowWrite)
    {
        endExchange();
        globalData = received;
        showFailure (readOnlyText());
        return;
    }

    // If sendWrite fails, sentData and globalData stay as they were.
    if (! sendWrite (MinilogueXD::buildGlobalDataDump (midi.midiChannel.load(), edited)))
        return;
    // Held back until the synthesizer confirms it: the setup page takes its rows and the channel from globalData.
    sentData = std::move (edited);
    showProgress ("Writing Global settings to the synth...");
}

void GlobalWriter::written()
{
    // The clear after the move leaves sentData empty instead of in a moved-from state.
    globalData = std::move (sentData);
    sentData.clear();
    if (onWritten)
        onWritten (globalData);
    showResult ("Sent to synth.");
}

void GlobalWriter::adoptReadBack (const std::vector<uint8_t>& received)
{
    // A read-back supersedes any edit still waiting for confirmation.
    sentData.clear();
    globalData = received;
}
