#pragma once

#include "device/MidiIOManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

class PatchLibrary;

// The librarian page's single writes to the synthesizer that the user asked for (a slot into its edit buffer or into
// its program memory). They belong to the processor, not to the page: in a plug-in host the editor window may close
// while a write waits its turn at the SysEx gate, and the write still goes out. Each result goes to the MIDI log and,
// while a page listens, to onResult; a slot the synthesizer stored is marked as on the synth.
// Message thread only; no locks.
class LibrarianWrites final
{
public:
    static constexpr double replyTimeoutMs = 3000.0;

    struct Write
    {
        std::vector<uint8_t> message; // the dump, without F0 and F7
        juce::String waitingFor;      // what the waiting text says it waits to do ("writing to 006")
        int storedSlot = -1;          // marked as on the synth once the synthesizer stored the dump; -1 none
        juce::String stored;          // the result texts
        juce::String refused;
        juce::String unanswered;
    };

    // Joins nothing: the answers come through midi's SysEx gate.
    LibrarianWrites (MidiIOManager& midi, PatchLibrary& library);
    // Drops what still waits at the gate. Message thread.
    ~LibrarianWrites();

    // Opens the write's exchange: true when it went out now, false when it waits its turn. Message thread.
    bool send (Write write);

    // A write's result: its text, and whether it is a refusal or a missing answer.
    using Result = std::function<void (const juce::String& text, bool failed)>;
    // The page that shows the results from now on (a new window's page takes over from an old one still open).
    void showResultsOn (const void* page, Result result);
    // The page goes: its results go to the log only, unless another page took over.
    void stopShowingOn (const void* page);

    static constexpr const char* holderName = "the Librarian";

private:
    void report (const juce::String& text, bool failed, int storedSlot);

    MidiIOManager& midi;
    PatchLibrary& library;
    const void* resultPage = nullptr;
    Result onResult;

    JUCE_DECLARE_NON_COPYABLE (LibrarianWrites)
};
