#pragma once

#include "device/MidiIOManager.h"

#include <juce_events/juce_events.h>

#include <functional>

class PatchLibrary;

// Reads a range of the synthesizer's program memories into the librarian, one program at a time: asks for a
// program by number (0x1C), stores the 0x4C answer in the slot of that number and asks for the next one at once. A
// slot that does not answer within 40 ticks is skipped. An answer carrying another program number, or less than a
// whole program, is not stored: the load keeps waiting for the right one, so that a late answer can never shift the
// later slots. One of the bulk jobs that take the SysEx connection.
// The librarian page owns it, starts and cancels it. Message thread only: the timer, the replies and the callers.
class LibraryLoader final : public juce::Timer,
                            public MidiIOManager::Listener
{
public:
    static constexpr int timerMs = 20;
    static constexpr int replyTimeoutTicks = 40; // a silent slot is skipped on the 41st tick
    static constexpr int progressEvery = 10;     // stored programs between two onProgress calls

    // Joins midi's listeners.
    LibraryLoader (MidiIOManager& midi, PatchLibrary& library);
    // Stops the timer, leaves the listeners and frees the SysEx connection if it holds it; calls no callback.
    ~LibraryLoader() override;

    // Loads the slots first to last (each clamped to 0..499; a first above last ends on the first tick). Returns
    // true when this call started a load. While a load runs it does nothing; while another job holds the SysEx
    // connection it reports the refusal through onStatus, changes nothing and calls no other callback.
    bool start (int first, int last);

    // Stops a running load: frees the connection, reports "Cancelled after n patches." and calls onFinished. The
    // slots stored so far stay. Does nothing while idle.
    void cancel();

    // The 20 ms tick and the listener operation; public so that tests drive them.
    void timerCallback() override;
    void sysExReceived (const std::vector<uint8_t>& body) override;

    std::function<void (const juce::String&)> onStatus; // progress, result and refusal texts
    std::function<void()> onProgress;                   // after every 10th stored program
    std::function<void()> onFinished;                   // a load ended or was cancelled

    MidiIOManager& midi;
    PatchLibrary& library;
    int first = 0;
    int last = 0;
    int index = 0;        // slot being requested
    int tick = 0;         // ticks waited for the current reply
    int loaded = 0;       // replies stored
    int noReply = 0;      // slots given up without a reply
    bool running = false;
    bool awaiting = false; // a program request is outstanding

private:
    void requestNext();
    void finish();
    void advance();
    void status (const juce::String& text) const;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
