#include "jobs/LibraryLoader.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"
#include "device/PatchData.h"
#include "device/SysExCodec.h"

#include <algorithm>

namespace
{
constexpr int lastSlot = PatchLibrary::numSlots - 1;
constexpr int lowSevenBits = 0x7F;
constexpr int programLowBits = 7;

std::vector<uint8_t> programRequest (int channel, int program)
{
    return { MinilogueXD::korgId,
             MinilogueXD::channelByte (channel),
             MinilogueXD::modelId[0],
             MinilogueXD::modelId[1],
             MinilogueXD::modelId[2],
             MinilogueXD::programDataDumpRequest,
             (uint8_t) (program & lowSevenBits),
             (uint8_t) (program >> programLowBits) };
}
} // namespace

LibraryLoader::LibraryLoader (MidiIOManager& m, PatchLibrary& lib) : SlotRangeJob (m, lib, replyTimeoutTicks) {}

LibraryLoader::~LibraryLoader() = default;

bool LibraryLoader::start (int from, int to)
{
    if (running)
        return false;
    // The sentence is the same whichever job holds the connection.
    if (! claimConnection ("Can't start - Scan User Slots is already using the SysEx connection. Try again once it "
                           "finishes."))
        return false;

    loaded = 0;
    noReply = 0;
    begin (from, to);
    requestNext();
    return true;
}

void LibraryLoader::cancel()
{
    if (! running)
    {
        midi.releaseSysEx (this);
        return;
    }

    endWith ("Cancelled after " + juce::String (loaded) + " patches.");
}

void LibraryLoader::finish()
{
    juce::String text = "Loaded " + juce::String (loaded) + " patches";
    if (noReply > 0)
        text << ", " << noReply << " slots did not respond";
    endWith (text + ".");
}

void LibraryLoader::requestNext()
{
    if (! running || index > last)
        return;

    midi.sendSysEx (programRequest (midi.midiChannel.load(), std::clamp (index, 0, lastSlot)));
    await();

    auto text = progressText ("Loading ");
    if (noReply > 0)
        text << "   skipped: " << noReply;
    status (text);
}

void LibraryLoader::sysExReceived (const std::vector<uint8_t>& body)
{
    if (! running || ! awaiting)
        return;

    const auto message = MinilogueXD::parse (body);
    if (! message.valid || message.function != MinilogueXD::programDataDump)
        return;

    // Only the program asked for is stored; anything else is left to time out, so that no slot takes another's.
    const int wanted = std::clamp (index, 0, lastSlot);
    if (message.program != wanted)
    {
        midi.logLine ("LIBLOAD IGNORED program=" + juce::String (message.program) + " awaited="
                      + juce::String (wanted));
        return;
    }

    auto program = SysExCodec::unpackFrom7Bit (message.payload);
    if (program.size() < PatchData::programSize)
    {
        midi.logLine ("LIBLOAD SHORT program=" + juce::String (message.program) + " bytes="
                      + juce::String ((int) program.size()));
        return;
    }

    program.resize (PatchData::programSize);
    library.setPatch (index, PatchData (std::move (program)), true, false);

    ++loaded;
    advance();
    if (loaded % progressEvery == 0 && onProgress)
        onProgress();
    requestNext();
}
