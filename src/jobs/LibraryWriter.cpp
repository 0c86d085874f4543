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

const char* const busyTail = " is already using the SysEx connection. Try again once it finishes.";

// How a status reply answers a program dump.
enum class Answer
{
    none, // not an answer: the dump is still awaited
    failed,
    done
};

Answer answerTo (int function) noexcept
{
    switch (function)
    {
        case MinilogueXD::writeError:
        case MinilogueXD::dataLoadError:
        case MinilogueXD::dataFormatError:
            return Answer::failed;
        case MinilogueXD::writeCompleted:
        case MinilogueXD::dataLoadCompleted:
            return Answer::done;
        default:
            return Answer::none;
    }
}
} // namespace

LibraryWriter::LibraryWriter (MidiIOManager& m, PatchLibrary& lib)
    : SlotRangeJob (m, lib, replyTimeoutTicks, "Library -> Synth")
{
}

LibraryWriter::~LibraryWriter() = default;

bool LibraryWriter::isFilled (int slot) const
{
    return isSlot (slot) && library.filled[(size_t) slot];
}

bool LibraryWriter::start (int from, int to, bool wipe)
{
    if (running)
        return false;

    // The answer a cancelled write still waits for would be taken for this write's first slot.
    if (draining)
    {
        status ("Can't start - " + jobName + busyTail);
        return false;
    }
    if (! claimConnection (busyTail))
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
        if (! draining)
            midi.releaseSysEx (this);
        return;
    }

    // Before any acknowledgement there is no written range to name.
    const auto text = written + wiped == 0
                          ? juce::String ("CANCELLED - nothing was written to the synth.")
                          : "CANCELLED after " + juce::String (written + wiped)
                                + " slots. The synth is part-way updated: " + PatchLibrary::slotLabel (first) + " to "
                                + PatchLibrary::slotLabel (std::max (first, index - 1))
                                + " were written, the rest are untouched.";
    // The timer keeps counting the unanswered dump's wait.
    draining = awaiting;
    endWith (text, draining);
}

void LibraryWriter::endDrain()
{
    draining = false;
    awaiting = false;
    stopTimer();
    midi.releaseSysEx (this);
}

void LibraryWriter::timerCallback()
{
    if (! draining)
    {
        SlotRangeJob::timerCallback();
        return;
    }
    // Given up on the same tick as a running write gives up on a silent slot.
    if (tick++ >= replyTimeoutTicks)
    {
        midi.gate.giveUp (this);
        endDrain();
    }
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
    openExchange (MinilogueXD::buildProgramDump (midi.midiChannel.load(), index, program), SysExGate::statusAnswer());

    auto text = progressText (currentIsWipe ? "Wiping " : "Writing ");
    if (failed > 0)
        text << "   failed: " << failed;
    status (text);
}

void LibraryWriter::sysExReceived (const std::vector<uint8_t>&)
{
    // The writer's answers come through the SysEx gate; nothing else concerns it.
}

void LibraryWriter::takeAnswer (const std::vector<uint8_t>& body)
{
    // The gate hands over only a status answering the dump in flight.
    const auto answer = answerTo (body[MinilogueXD::functionOffset]);

    // The cancelled write's last dump is answered; the cancel's report stands.
    if (draining)
    {
        endDrain();
        return;
    }
    if (! running || answer == Answer::none)
        return;

    if (answer == Answer::failed)
        ++failed;
    else if (currentIsWipe)
        ++wiped;
    else
    {
        ++written;
        if (isSlot (index))
            library.onSynth[(size_t) index] = true;
    }

    advance();
    if ((written + wiped) % progressEvery == 0 && onProgress)
        onProgress();
    sendNext();
}
