/*
 * Loads a range of program slots into the library on top of SlotRangeJob. start claims the
 * connection, resets the counters and asks for the first slot. Each request opens a gate exchange
 * whose filter passes any non-dump answer, and a dump only if it carries the awaited program
 * number and a whole program. takeAnswer either stores the dump at index or counts a refusal, then
 * advances and requests the next slot.
 */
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

// The program number is split into two 7-bit bytes: program 300 gives 300 & 0x7F = 44 and 300 >> 7
// = 2.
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

LibraryLoader::LibraryLoader (MidiIOManager& m, PatchLibrary& lib)
    : SlotRangeJob (m, lib, replyTimeoutTicks, "a Librarian load")
{
}

LibraryLoader::~LibraryLoader() = default;

bool LibraryLoader::start (int from, int to)
{
    // A second start while loading is refused without touching the counters.
    if (running)
        return false;
    if (! claimConnection (" is already using the SysEx connection. Try again once it finishes."))
        return false;

    // The counters are reset before begin, so the finish text counts this load only.
    loaded = 0;
    noReply = 0;
    refused = 0;
    begin (from, to);
    requestNext();
    return true;
}

void LibraryLoader::cancel()
{
    // An idle cancel still releases the connection, in case this job holds it.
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
    // For example, 12 stored and 1 refused gives "Loaded 12 patches, 1 slots refused by the
    // synth."
    if (refused > 0)
        text << ", " << refused << " slots refused by the synth";
    if (noReply > 0)
        text << ", " << noReply << " slots did not respond";
    endWith (text + ".");
}

void LibraryLoader::requestNext()
{
    if (! running || index > last)
        return;

    // An out-of-range index asks for the nearest valid program, so an index of -5 requests program
    // 0.
    const int wanted = std::clamp (index, 0, lastSlot);
    // Only the program asked for is taken; anything else is left to time out, so that no slot takes another's.
    auto expect = SysExGate::dumpAnswer (MinilogueXD::programDataDump);
    expect.accepts = [this, wanted] (const std::vector<uint8_t>& body) {
        const auto message = MinilogueXD::parse (body);
        // A non-dump answer is accepted here so that a refusal status reaches takeAnswer.
        if (message.function != MinilogueXD::programDataDump)
            return true;
        if (message.program != wanted)
        {
            midi.logLine ("LIBLOAD IGNORED program=" + juce::String (message.program) + " awaited="
                          + juce::String (wanted));
            return false;
        }
        const auto size = SysExCodec::unpackFrom7Bit (message.payload).size();
        // A dump with the right number but too few bytes is logged and rejected, and the wait
        // continues.
        if (size >= PatchData::programSize)
            return true;
        midi.logLine ("LIBLOAD SHORT program=" + juce::String (message.program) + " bytes=" + juce::String ((int) size));
        return false;
    };
    openExchange (programRequest (midi.midiChannel.load(), wanted), std::move (expect));

    auto text = progressText ("Loading ");
    if (noReply > 0)
        text << "   skipped: " << noReply;
    status (text);
}

void LibraryLoader::sysExReceived (const std::vector<uint8_t>&)
{
    // The loader's answers come through the SysEx gate; nothing else concerns it.
}

void LibraryLoader::takeAnswer (const std::vector<uint8_t>& body)
{
    if (! running)
        return;

    const auto message = MinilogueXD::parse (body);
    if (message.function == MinilogueXD::programDataDump)
    {
        auto program = SysExCodec::unpackFrom7Bit (message.payload);
        // The filter already ensured at least programSize bytes, so this resize can only trim.
        program.resize (PatchData::programSize);
        library.setPatch (index, PatchData (std::move (program)), true, false);
        ++loaded;
        // onProgress runs at 10, 20, 30 stored programs, and so on.
        if (loaded % progressEvery == 0 && onProgress)
            onProgress();
    }
    else
    {
        // Refused: the slot keeps what it held, and the next is asked for at once.
        ++refused;
    }

    // The next slot is asked for at once, without waiting for a timer tick.
    advance();
    requestNext();
}
