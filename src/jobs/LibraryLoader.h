#pragma once

#include "jobs/SlotRangeJob.h"

// Reads a range of the synthesizer's program memories into the librarian, one program at a time: asks for a
// program by number (0x1C), stores the 0x4C answer in the slot of that number and asks for the next one at once. A
// slot that does not answer within 40 ticks is skipped; one the synthesizer refuses (0x24) is counted and skipped
// at once. An answer carrying another program number, or less than a
// whole program, is not stored: the load keeps waiting for the right one, so that a late answer can never shift the
// later slots. One of the bulk jobs that take the SysEx connection.
// The librarian page owns it, starts and cancels it. Message thread only: the timer, the replies and the callers.
class LibraryLoader final : public SlotRangeJob
{
public:
    static constexpr int replyTimeoutTicks = 40; // a silent slot is skipped on the 41st tick
    static constexpr int progressEvery = 10;     // stored programs between two onProgress calls

    // Joins midi's listeners.
    LibraryLoader (MidiIOManager& midi, PatchLibrary& library);
    ~LibraryLoader() override;

    // Loads the slots first to last (each clamped to 0..499; a first above last ends on the first tick). Returns
    // true when this call started a load. While a load runs it does nothing; while another job holds the SysEx
    // connection it reports the refusal through onStatus, changes nothing and calls no other callback.
    bool start (int first, int last);

    // Stops a running load: frees the connection, reports "Cancelled after n patches." and calls onFinished. The
    // slots stored so far stay. Does nothing while idle.
    void cancel();

    // The listener operation: nothing, the loader's answers come through the SysEx gate.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    int loaded = 0;  // replies stored
    int noReply = 0; // slots given up without a reply
    int refused = 0; // slots the synthesizer answered 0x24

private:
    void requestNext();
    void next() override { requestNext(); }
    void finish() override;
    void takeAnswer (const std::vector<uint8_t>& body) override;
    void giveUp() override { ++noReply; } // the slot keeps what it held

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
