#include "jobs/LibraryWriter.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"
#include "device/PatchData.h"

#include <algorithm>

namespace
{
constexpr int lastSlot = PatchLibrary::numSlots - 1;

bool isSlot (int slot) noexcept
{
    return slot >= 0 && slot <= lastSlot;
}
} // namespace

LibraryWriter::LibraryWriter (MidiIOManager& m, PatchLibrary& lib) : SlotRangeJob (m, lib, replyTimeoutTicks) {}

LibraryWriter::~LibraryWriter() = default;

bool LibraryWriter::isFilled (int slot) const
{
    return isSlot (slot) && library.filled[(size_t) slot];
}

bool LibraryWriter::start (int from, int to, bool wipe)
{
    if (running)
        return false;

    if (! claimConnection ("Can't start - another bulk transfer is using the SysEx connection. Try again once it "
                           "finishes."))
        return false;

    written = 0;
    wiped = 0;
    emptyLeft = 0;
    failed = 0;
    wipeEmpty = wipe;
    currentIsWipe = false;
    begin (from, to);
    sendNext();
    return true;
}

void LibraryWriter::cancel()
{
    if (! running)
    {
        midi.releaseSysEx (this);
        return;
    }

    // Before any acknowledgement there is no written range to name.
    if (written + wiped == 0)
    {
        endWith ("CANCELLED - nothing was written to the synth.");
        return;
    }
    endWith ("CANCELLED after " + juce::String (written + wiped) + " slots. The synth is part-way updated: "
             + PatchLibrary::slotLabel (first) + " to " + PatchLibrary::slotLabel (std::max (first, index - 1))
             + " were written, the rest are untouched.");
}

void LibraryWriter::finish()
{
    juce::String text = "Wrote " + juce::String (written) + " patches to the synth";
    if (wiped > 0)
        text << ", " << wiped << " slots wiped to INIT";
    if (emptyLeft > 0)
        text << ", " << emptyLeft << " empty slots left alone";
    if (failed > 0)
        text << ", " << failed << " FAILED";
    endWith (text + ".");
}

void LibraryWriter::sendNext()
{
    if (! running)
        return;

    while (index <= last && ! isFilled (index) && ! wipeEmpty)
    {
        ++emptyLeft;
        ++index;
    }

    if (index > last)
    {
        finish();
        return;
    }

    currentIsWipe = ! isFilled (index);
    // The synthesizer takes a program of exactly 1024 bytes; a longer record would be refused.
    auto program = currentIsWipe ? PatchData::makeInit().bytes : library.slots[(size_t) index].bytes;
    program.resize (PatchData::programSize, 0);
    midi.sendSysEx (MinilogueXD::buildProgramDump (midi.midiChannel.load(), index, program));
    await();

    auto text = progressText (currentIsWipe ? "Wiping " : "Writing ");
    if (failed > 0)
        text << "   failed: " << failed;
    status (text);
}

void LibraryWriter::sysExReceived (const std::vector<uint8_t>& body)
{
    if (! running || ! awaiting)
        return;

    const auto message = MinilogueXD::parse (body);
    if (! message.valid)
        return;

    // A status reply carries no slot number: the function code alone answers the slot in flight.
    switch (message.function)
    {
        case MinilogueXD::writeError:
        case MinilogueXD::dataLoadError:
        case MinilogueXD::dataFormatError:
            ++failed;
            break;

        case MinilogueXD::writeCompleted:
        case MinilogueXD::dataLoadCompleted:
            if (currentIsWipe)
                ++wiped;
            else
            {
                ++written;
                if (isSlot (index))
                    library.onSynth[(size_t) index] = true;
            }
            break;

        default:
            return; // still awaited
    }

    advance();
    if ((written + wiped) % progressEvery == 0 && onProgress)
        onProgress();
    sendNext();
}
