/*
 * Sends each librarian write as one SysEx gate exchange that waits for a status answer. The answer
 * and timeout callbacks each hold a copy of the Write and pass its matching text to report. report
 * marks a stored slot in the library, logs the result, and hands it to whichever page registered
 * onResult last.
 */
#include "jobs/LibrarianWrites.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"

LibrarianWrites::LibrarianWrites (MidiIOManager& m, PatchLibrary& lib) : midi (m), library (lib)
{
}

LibrarianWrites::~LibrarianWrites()
{
    midi.gate.forget (this);
}

bool LibrarianWrites::send (Write write)
{
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = holderName;
    exchange.message = std::move (write.message);
    exchange.expect = SysExGate::statusAnswer();
    exchange.timeoutMs = replyTimeoutMs;
    // The lambda copies write after its message was moved into the exchange; only the texts and
    // storedSlot are used from that copy. Any status other than writeCompleted or
    // dataLoadCompleted counts as a refusal.
    exchange.onAnswer = [this, write] (const std::vector<uint8_t>& answer) {
        const auto f = answer[MinilogueXD::functionOffset];
        if (f == MinilogueXD::writeCompleted || f == MinilogueXD::dataLoadCompleted)
            report (write.stored, false, write.storedSlot);
        else
            report (write.refused, true, -1);
    };
    // The answer may still come: the gate drops it as a late one, so nothing is marked by it.
    exchange.onTimeout = [this, write] { report (write.unanswered, true, -1); };
    // False covers every outcome of open other than sent.
    return midi.gate.open (std::move (exchange)) == SysExGate::Opened::sent;
}

void LibrarianWrites::showResultsOn (const void* page, Result result)
{
    resultPage = page;
    onResult = std::move (result);
}

void LibrarianWrites::stopShowingOn (const void* page)
{
    // A page that has already been replaced cannot clear the newer page's callback.
    if (page != resultPage)
        return;
    resultPage = nullptr;
    onResult = nullptr;
}

void LibrarianWrites::report (const juce::String& text, bool failed, int storedSlot)
{
    // Refusals and timeouts pass -1, which fails the range check, so only a stored write marks a
    // slot.
    if (juce::isPositiveAndBelow (storedSlot, PatchLibrary::numSlots))
        library.onSynth[(size_t) storedSlot] = true;
    midi.logLine ("LIBRARIAN WRITE " + juce::String (failed ? "FAILED: " : "DONE: ") + text);
    if (onResult)
        onResult (text, failed);
}
