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

LibraryLoader::LibraryLoader (MidiIOManager& m, PatchLibrary& lib) : midi (m), library (lib)
{
    midi.listeners.add (this);
}

LibraryLoader::~LibraryLoader()
{
    stopTimer();
    midi.listeners.remove (this);
    midi.releaseSysEx (this);
}

void LibraryLoader::status (const juce::String& text) const
{
    if (onStatus)
        onStatus (text);
}

bool LibraryLoader::start (int from, int to)
{
    if (running)
        return false;

    if (! midi.claimSysEx (this))
    {
        // The sentence is the same whichever job holds the connection.
        status ("Can't start - Scan User Slots is already using the SysEx connection. Try again once it finishes.");
        return false;
    }

    first = std::clamp (from, 0, lastSlot);
    last = std::clamp (to, 0, lastSlot);
    index = first;
    tick = 0;
    loaded = 0;
    noReply = 0;
    running = true;
    awaiting = false;
    startTimer (timerMs);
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

    stopTimer();
    running = false;
    midi.releaseSysEx (this);
    status ("Cancelled after " + juce::String (loaded) + " patches.");
    if (onFinished)
        onFinished();
}

void LibraryLoader::finish()
{
    stopTimer();
    running = false;
    midi.releaseSysEx (this);

    juce::String text = "Loaded " + juce::String (loaded) + " patches";
    if (noReply > 0)
        text << ", " << noReply << " slots did not respond";
    status (text + ".");
    if (onFinished)
        onFinished();
}

void LibraryLoader::requestNext()
{
    if (! running || index > last)
        return;

    midi.sendSysEx (programRequest (midi.midiChannel.load(), std::clamp (index, 0, lastSlot)));
    awaiting = true;
    tick = 0;

    juce::String text = "Loading " + PatchLibrary::slotLabel (index) + "   (" + juce::String (index - first + 1) + "/"
                        + juce::String (last - first + 1) + ")";
    if (noReply > 0)
        text << "   skipped: " << noReply;
    status (text);
}

void LibraryLoader::advance()
{
    awaiting = false;
    ++index;
    tick = 0;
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

void LibraryLoader::timerCallback()
{
    if (! running)
        return;

    if (index > last)
    {
        finish();
        return;
    }

    if (awaiting)
    {
        if (tick++ < replyTimeoutTicks)
            return;
        // The slot keeps what it held; the next request goes out on the following tick.
        ++noReply;
        advance();
        return;
    }

    requestNext();
}
