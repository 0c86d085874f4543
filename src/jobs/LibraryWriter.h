#pragma once

#include "jobs/SlotRangeJob.h"

// Writes a range of librarian slots into the synthesizer's program memories: one program dump (0x4C, exactly 1024
// bytes of program) per slot, each waiting for the synthesizer's status reply before the next. Empty slots are
// skipped, or written as the init program when the user chose to wipe them. One of the bulk jobs that take the SysEx
// connection. The librarian page owns it, starts and cancels it. Message thread only: the timer, the replies and
// the callers.
class LibraryWriter final : public SlotRangeJob
{
public:
    static constexpr int replyTimeoutTicks = 100; // a silent slot fails on the 101st tick
    static constexpr int progressEvery = 10;      // written or wiped slots between two onProgress calls

    // Joins midi's listeners.
    LibraryWriter (MidiIOManager& midi, PatchLibrary& library);
    ~LibraryWriter() override;

    // Writes the slots first to last (each clamped to 0..499), empty ones as the init program when wipeEmpty.
    // Returns true when this call started a write (one with nothing to send finishes within the call). While a write
    // runs it does nothing; while another job holds the SysEx connection (the refusal names it), or a cancelled
    // write still waits for the answer to its last dump, it reports the refusal through onStatus, changes nothing and calls no other callback,
    // so the caller puts its button back.
    bool start (int first, int last, bool wipeEmpty);

    // Stops a running write: reports how far the synth got (or that nothing was written, before any acknowledgement)
    // and calls onFinished. A status reply carries no slot number, so with a dump still unanswered the writer keeps
    // the SysEx connection (draining) until that dump's answer comes, which is then ignored, or its reply timeout
    // passes; a new write would otherwise count that answer for its own first slot. Does nothing while idle.
    void cancel();

    // While draining: ends the drain once the cancelled dump's reply timeout has passed. Otherwise the slot range's
    // tick.
    void timerCallback() override;

    // Writes the next slot, or finishes past the end of the range.
    void sendNext();

    // Ends the write: frees the connection, reports the summary and calls onFinished.
    void finish() override;

    // The listener operation: nothing, the writer's answers come through the SysEx gate.
    void sysExReceived (const std::vector<uint8_t>& body) override;

    int written = 0;            // slots acknowledged as written
    int wiped = 0;              // empty slots acknowledged as wiped to the init program
    int emptyLeft = 0;          // empty slots skipped
    int failed = 0;             // slots refused or unanswered
    bool wipeEmpty = false;     // empty slots are written as the init program
    bool currentIsWipe = false; // the slot in flight is an init-program wipe
    bool draining = false;      // cancelled with a dump unanswered: the connection is held for its answer

private:
    bool isFilled (int slot) const;
    // Frees the connection a cancelled write held for its last dump's answer.
    void endDrain();
    void next() override { sendNext(); }
    void giveUp() override { ++failed; }
    void takeAnswer (const std::vector<uint8_t>& body) override;

    JUCE_DECLARE_NON_COPYABLE (LibraryWriter)
};
