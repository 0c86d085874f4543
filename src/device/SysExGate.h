#pragma once

#include "device/Clock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The synthesizer's answers carry no sender, and its status answers no program or slot either, so the endpoint
// carries one SysEx exchange at a time: a message that expects an answer, and that answer. Every sender opens its
// exchange here, saying what answer it expects. While one is open, its answer goes only to its holder; other
// exchanges wait in a queue, in order. On a free gate the message goes out within the call. An exchange closes before
// its answer is delivered, so the holder may open its next exchange from the answer handler ahead of the queue. Only
// a read replaces a read: a holder's newer read of the same thing takes the place of its older one still waiting, at
// the end of the queue; anything else waits in turn and is never replaced.
//
// The SysEx connection (MidiIOManager::sysExOwner) is honoured: while a bulk job holds it only that job's exchanges
// go out; the others wait until it is freed.
//
// After a timeout whose answer may carry no identity (a status, a user slot's answer), the next exchange waits for
// a settling time that fits the exchange, and such an answer arriving in that time is dropped as the late one. It
// counts only what is still to come: the wire time of the message and its answer from when the message went out,
// not from the timeout, plus the store.
//
// Message thread only; no locks.
class SysExGate final
{
public:
    // The answer an exchange waits for.
    struct Expect
    {
        std::vector<uint8_t> functions; // function codes that answer it
        int program = -1;               // a 0x4C answer must carry this number
        int module = -1;                // a 0x49 or 0x4A answer naming a module and slot must name these
        int slot = -1;
        // Further check of a matching answer (a dump too short to use, say); an answer it refuses is ignored and
        // the exchange stays open. Empty: every matching answer is taken.
        std::function<bool (const std::vector<uint8_t>& body)> accepts;

        // Whether an answer of these functions may arrive without saying what it answers.
        bool mayLackIdentity() const;
    };

    // A dump sent to the synthesizer: answered by a status that says stored (0x21, 0x23) or refused (0x22, 0x24,
    // 0x26).
    static Expect statusAnswer();
    // A request for a dump of the given function: answered by that dump or refused by a status.
    static Expect dumpAnswer (uint8_t dumpFunction);

    struct Exchange
    {
        const void* holder = nullptr;   // who asked; the identity a refusal or waiting text names
        juce::String name;              // the holder as status texts name it, e.g. "Library -> Synth"
        std::vector<uint8_t> message;   // the body sent
        Expect expect;
        // Non-empty for a read that a newer one of the same thing makes pointless ("the current program"): while
        // it waits, the holder's newer read of the same thing replaces it. Writes leave it empty.
        juce::String readOf;
        double timeoutMs = 0.0;         // 0: the holder gives up itself (giveUp); otherwise closed by the tick
        int kind = 0;                   // the holder's own mark of what the exchange is for (withdraw picks by it)
        std::function<void()> onSent;   // the message went out (at once, or when its turn came)
        std::function<void (const std::vector<uint8_t>& body)> onAnswer; // the exchange is already closed
        std::function<void()> onTimeout;  // only with timeoutMs; the exchange is already closed
    };

    enum class Opened
    {
        sent,   // the message went out in this call
        queued  // it waits for the open exchange, the settling time or the connection
    };

    // What offer() did with an incoming SysEx message.
    enum class Offered
    {
        notAnswer,        // no exchange asked for it: for the listeners as unsolicited traffic
        answered,         // delivered to the holder only
        answeredAndShared,// a 0x40 or 0x51 dump: offered to the other listeners (shareDump), then to the holder
        dropped           // an answer that no open exchange can take (late, or naming another program or slot)
    };

    // MIDI runs at 31 250 baud, ten bits a byte.
    static constexpr double wireMsPerByte = 10.0 * 1000.0 / 31250.0;
    // What the instrument takes to store a dump before it answers (a whole program: about 0.12 s).
    static constexpr double storeMs = 120.0;
    // The longest answers that may come without saying what they answer, on the wire with F0 and F7.
    static constexpr size_t statusWireBytes = 8;
    static constexpr size_t userSlotStatusWireBytes = 64;
    static constexpr size_t userSlotDataWireBytes = 2048; // a slot read is cut short at about 1.9 KB

    // How long a late answer of an exchange given up sinceSentMs after its message went out may still arrive: what
    // of its message and of its longest answer that may lack identity is still on the wire, plus the store time when
    // the message is a dump the instrument stores. 0 when no such answer can come.
    static double settlingMsFor (const std::vector<uint8_t>& message, const Expect& expect, double sinceSentMs);

    using Sender = std::function<void (const std::vector<uint8_t>& body)>;
    using OwnerOf = std::function<const void*()>;
    using Logger = std::function<void (const juce::String&)>;

    SysExGate (Sender send, OwnerOf connectionOwner, Clock& clock, Logger log = {});

    // Sends the message now when the gate is free (or when the holder is the one whose answer is being delivered),
    // otherwise queues it behind the others; a waiting read of the same holder and the same readOf is replaced.
    Opened open (Exchange exchange);
    // Sends only when it can go at once (a write-back from the answer handler); false, nothing queued, otherwise.
    bool openNow (Exchange exchange);

    // The holder gives up waiting for its answer (its own timeout): the exchange closes, and when its answer may
    // lack identity the settling time starts. Its queued exchanges stay. Nothing when it holds none.
    void giveUp (const void* holder);
    // The holder goes away: its queued exchanges are removed, an open one closes as if it had timed out.
    void forget (const void* holder);
    // The holder takes back its exchanges of a kind, whose answers it must never use: the waiting ones leave the
    // queue; an open one stays open until its answer or timeout, so that its answer is still told apart from a later
    // exchange's, but that answer is dropped (logged), shared with no listener, and no handler of it is called.
    // Returns how many it took back.
    int withdraw (const void* holder, int kind);

    // Routes an incoming SysEx body. Delivers the answer to the open exchange's holder after closing it.
    Offered offer (const std::vector<uint8_t>& body);

    // Offers a 0x40 or 0x51 answer to the listeners for dumps nobody asked for, the holder excepted. Called by offer
    // just before the holder gets it, so that the holder's handling has the last word (a page that answers the
    // synthesizer's program with its own version, say).
    std::function<void (const std::vector<uint8_t>& body, const void* holder)> shareDump;

    // Gate timeouts, the end of the settling time and sending what waits. Call on every endpoint tick.
    void tick();
    // Sends what waits, if it can go now (after the connection was freed, for instance).
    void pump();

    bool isOpen() const noexcept { return current.has_value(); }
    bool isOpenFor (const void* holder) const noexcept;
    bool isQueued (const void* holder) const noexcept;
    bool isSettling() const noexcept;
    double settlingLeftMs() const noexcept;
    // Name of the open exchange's holder; empty when none is open.
    juce::String openName() const;
    // Name of the holder first in the queue; empty when none waits.
    juce::String firstQueuedName() const;
    int queuedCount() const noexcept { return (int) queue.size(); }

private:
    bool canGoNow (const Exchange& exchange) const;
    void send (Exchange exchange);
    void closeAfterTimeout (bool startSettling);
    bool matches (const Exchange& exchange, const std::vector<uint8_t>& body, bool& namesOther) const;

    struct Open
    {
        Exchange exchange;
        double sentMs = 0.0;
        bool withdrawn = false; // its answer is dropped
    };

    Sender sendMessage;
    OwnerOf ownerOf;
    Clock& clock;
    Logger logLine;

    std::optional<Open> current;
    std::deque<Exchange> queue;
    std::optional<Expect> lateAnswer;  // what a late answer in the settling time looks like
    double settlingUntilMs = 0.0;
    const void* delivering = nullptr;   // holder whose answer handler is running
    bool pumping = false;

    JUCE_DECLARE_NON_COPYABLE (SysExGate)
};
