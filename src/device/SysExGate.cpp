/*
 * Serialises SysEx request and answer exchanges with the synthesizer. At most one exchange is open
 * in current, and the rest wait in queue in order. open sends now or queues, and offer checks each
 * incoming frame against the open exchange, delivers it to onAnswer and lets pump send the next.
 * tick closes an exchange whose timeout has passed. When the timed-out exchange expects answers
 * that may not name what they answer, a settling window follows: nothing is sent, and such late
 * answers are dropped. ownerOf can name a connection holder, and while it does, only that holder's
 * exchanges go out.
 */
#include "device/SysExGate.h"

#include "device/MinilogueXD.h"

#include <algorithm>

namespace
{
// Function codes in this range count as statuses. They are always answers, their late form lasts
// statusWireBytes on the wire, and an unmatched one is dropped rather than passed on as
// unsolicited.
constexpr uint8_t firstStatus = 0x21;
constexpr uint8_t lastStatus = 0x2F;
constexpr size_t programNumberOffset = MinilogueXD::headerSize;   // 0x4C: number low 7 bits, then the rest
constexpr size_t moduleOffset = MinilogueXD::headerSize;          // 0x49, 0x4A: module, then slot
// The program number is the byte at programNumberOffset, plus the next byte shifted by 7. For
// example, bytes 0x05 and 0x01 give 5 + 128 = 133.
constexpr int programLowBits = 7;

bool isStatus (uint8_t function) noexcept
{
    return function >= firstStatus && function <= lastStatus;
}

// Only frames whose function passes here can match an exchange or be dropped as late. Any other
// frame returns notAnswer to the caller.
bool isAnswerFunction (uint8_t function) noexcept
{
    switch (function)
    {
        case MinilogueXD::currentProgramDataDump:
        case MinilogueXD::userSlotStatus:
        case MinilogueXD::userSlotData:
        case MinilogueXD::programDataDump:
        case MinilogueXD::globalDataDump:
            return true;
        default:
            return isStatus (function);
    }
}

// When the sent message's function is one of these, settlingMsFor adds storeMs to the settling
// time.
bool isDumpItStores (uint8_t function) noexcept
{
    return function == MinilogueXD::currentProgramDataDump || function == MinilogueXD::programDataDump
           || function == MinilogueXD::globalDataDump || function == MinilogueXD::userSlotData;
}

// The longest answer of a function that may come without saying what it answers, on the wire; 0 for an answer that
// names what it answers (a program dump's number) or the synthesizer's current data.
size_t longestLateAnswer (uint8_t function) noexcept
{
    if (isStatus (function))
        return SysExGate::statusWireBytes;
    if (function == MinilogueXD::userSlotStatus)
        return SysExGate::userSlotStatusWireBytes;
    if (function == MinilogueXD::userSlotData)
        return SysExGate::userSlotDataWireBytes;
    return 0;
}

bool mayLackIdentity (uint8_t function) noexcept
{
    return longestLateAnswer (function) > 0;
}

// These two dumps are also handed to shareDump with the answering holder, and offer reports them
// as answeredAndShared.
bool isSharedDump (uint8_t function) noexcept
{
    return function == MinilogueXD::currentProgramDataDump || function == MinilogueXD::globalDataDump;
}

bool expects (const SysExGate::Expect& expect, uint8_t function)
{
    return std::find (expect.functions.begin(), expect.functions.end(), function) != expect.functions.end();
}

// The size check comes first, so body[functionOffset] is readable whenever this returns true.
bool isKorgFrame (const std::vector<uint8_t>& body)
{
    return body.size() > MinilogueXD::functionOffset && body[0] == MinilogueXD::korgId
           && std::equal (std::begin (MinilogueXD::modelId), std::end (MinilogueXD::modelId),
                          body.begin() + (long) MinilogueXD::modelOffset);
}

// Formats at least two hex digits: 5 gives "0x05" and 36 gives "0x24".
juce::String hex (int value)
{
    return "0x" + juce::String::toHexString (value).paddedLeft ('0', 2).toUpperCase();
}
} // namespace

// True when any expected function may answer without naming what it answers. Only then does a
// timeout start settling.
bool SysExGate::Expect::mayLackIdentity() const
{
    return std::any_of (functions.begin(), functions.end(), [] (uint8_t f) { return ::mayLackIdentity (f); });
}

// Takes the longest late answer among the expected functions. It then estimates the wire time of
// the sent message plus F0 and F7 plus that answer, and subtracts the time already elapsed, never
// going below 0. Example: a 10-byte message and a 20-byte answer give 32 * wireMsPerByte; once
// that much time has passed, only storeMs remains, and only for a stored dump.
double SysExGate::settlingMsFor (const std::vector<uint8_t>& message, const Expect& expect, double sinceSentMs)
{
    size_t answerBytes = 0;
    for (const auto f : expect.functions)
        answerBytes = std::max (answerBytes, longestLateAnswer (f));
    if (answerBytes == 0)
        return 0.0;
    constexpr size_t framingBytes = 2; // F0, F7
    const bool stored = message.size() > MinilogueXD::functionOffset
                        && isDumpItStores (message[MinilogueXD::functionOffset]);
    const double wireMs = (double) (message.size() + framingBytes + answerBytes) * wireMsPerByte;
    return std::max (0.0, wireMs - sinceSentMs) + (stored ? storeMs : 0.0);
}

SysExGate::Expect SysExGate::statusAnswer()
{
    return { { MinilogueXD::writeCompleted, MinilogueXD::writeError, MinilogueXD::dataLoadCompleted,
               MinilogueXD::dataLoadError, MinilogueXD::dataFormatError } };
}

SysExGate::Expect SysExGate::dumpAnswer (uint8_t dumpFunction)
{
    // A request the synthesizer cannot serve (busy, or a number it lacks) is refused with 0x24.
    return { { dumpFunction, (uint8_t) MinilogueXD::dataLoadError } };
}

SysExGate::SysExGate (Sender send, OwnerOf connectionOwner, Clock& time, Logger log)
    : sendMessage (std::move (send)), ownerOf (std::move (connectionOwner)), clock (time), logLine (std::move (log))
{
}

// Needs both a late-answer set and a deadline still ahead; tick clears lateAnswer once the
// deadline has passed.
bool SysExGate::isSettling() const noexcept
{
    return lateAnswer.has_value() && clock.hiResMs() < settlingUntilMs;
}

double SysExGate::settlingLeftMs() const noexcept
{
    return isSettling() ? settlingUntilMs - clock.hiResMs() : 0.0;
}

bool SysExGate::isOpenFor (const void* holder) const noexcept
{
    return current.has_value() && current->exchange.holder == holder;
}

bool SysExGate::isQueued (const void* holder) const noexcept
{
    return std::any_of (queue.begin(), queue.end(), [holder] (const Exchange& e) { return e.holder == holder; });
}

juce::String SysExGate::openName() const
{
    return current.has_value() ? current->exchange.name : juce::String();
}

juce::String SysExGate::firstQueuedName() const
{
    return queue.empty() ? juce::String() : queue.front().name;
}

// Blocked by an open exchange, by settling, and by a connection owner other than this holder. With
// a non-empty queue, only the owner or the holder whose onAnswer is running may jump ahead.
bool SysExGate::canGoNow (const Exchange& exchange) const
{
    if (current.has_value() || isSettling())
        return false;
    const void* owner = ownerOf ? ownerOf() : nullptr;
    if (owner != nullptr && owner != exchange.holder)
        return false;
    // Ahead of the queue only from the own answer handler, or as the connection's holder (the queue waits for it).
    return queue.empty() || delivering == exchange.holder || owner == exchange.holder;
}

// A read (non-empty readOf) replaces any queued exchange of the same holder and readOf. The new
// one joins at the back, not in the old one's place.
SysExGate::Opened SysExGate::open (Exchange exchange)
{
    if (canGoNow (exchange))
    {
        send (std::move (exchange));
        return Opened::sent;
    }

    // A newer read of the same thing makes the waiting one pointless; it goes after whatever else waits.
    if (exchange.readOf.isNotEmpty())
        queue.erase (std::remove_if (queue.begin(), queue.end(),
                                     [&exchange] (const Exchange& e) {
                                         return e.holder == exchange.holder && e.readOf == exchange.readOf;
                                     }),
                     queue.end());
    queue.push_back (std::move (exchange));
    return Opened::queued;
}

// Never queues: returns false and drops the exchange when it cannot be sent at once.
bool SysExGate::openNow (Exchange exchange)
{
    if (! canGoNow (exchange))
        return false;
    send (std::move (exchange));
    return true;
}

void SysExGate::send (Exchange exchange)
{
    // Clearing lateAnswer ends any settling state. Callers only reach this when not settling, so
    // this just discards an expired set.
    lateAnswer.reset();
    current = Open { std::move (exchange), clock.hiResMs() };
    // The holder may react to onSent by giving up or opening again: work on a copy of what is needed.
    const auto message = current->exchange.message;
    auto onSent = current->exchange.onSent;
    if (sendMessage)
        sendMessage (message);
    if (onSent)
        onSent();
}

// Without startSettling, or when every expected answer names itself, the exchange is simply
// closed. Callbacks are not run here.
void SysExGate::closeAfterTimeout (bool startSettling)
{
    if (! current.has_value())
        return;
    if (startSettling && current->exchange.expect.mayLackIdentity())
    {
        // Only the answers that cannot say what they answer are dropped as late ones; a late dump that names
        // nothing but the synthesizer's current data (0x40, 0x51) is unsolicited traffic like any other.
        Expect late;
        for (const auto f : current->exchange.expect.functions)
            if (::mayLackIdentity (f))
                late.functions.push_back (f);
        const double now = clock.hiResMs();
        // The deadline counts from now. Time already spent waiting is subtracted, so a long
        // timeout leaves little or no wire time to wait out.
        settlingUntilMs = now + settlingMsFor (current->exchange.message, late, now - current->sentMs);
        lateAnswer = std::move (late);
    }
    current.reset();
}

// Only the holder of the open exchange can give it up. pump then sends nothing while settling; the
// queue resumes from a later tick.
void SysExGate::giveUp (const void* holder)
{
    if (! isOpenFor (holder))
        return;
    closeAfterTimeout (true);
    pump();
}

// Drops all queued exchanges of the holder, then closes its open one as if it had timed out,
// starting settling when that applies.
void SysExGate::forget (const void* holder)
{
    queue.erase (std::remove_if (queue.begin(), queue.end(), [holder] (const Exchange& e) { return e.holder == holder; }),
                 queue.end());
    if (isOpenFor (holder))
    {
        closeAfterTimeout (true);
        pump();
    }
}

// Returns how many exchanges were taken: the queued ones removed plus the open one, if it is
// marked.
int SysExGate::withdraw (const void* holder, int kind)
{
    const auto isTaken = [holder, kind] (const Exchange& e) { return e.holder == holder && e.kind == kind; };
    int taken = 0;
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (! isTaken (*it))
        {
            ++it;
            continue;
        }
        if (logLine)
            logLine ("SYSEX EXCHANGE WITHDRAWN while waiting, by " + it->name);
        it = queue.erase (it);
        ++taken;
    }
    // The open exchange stays open with its callbacks cleared. Its answer is still consumed and
    // dropped in offer, or its timeout still closes it, so nothing else is sent in between. The
    // withdrawn flag keeps a second call from counting it again.
    if (current.has_value() && ! current->withdrawn && isTaken (current->exchange))
    {
        if (logLine)
            logLine ("SYSEX EXCHANGE WITHDRAWN while awaiting its answer, by " + current->exchange.name);
        current->withdrawn = true;
        current->exchange.onAnswer = nullptr;
        current->exchange.onTimeout = nullptr;
        ++taken;
    }
    return taken;
}

// offer has already checked that body is long enough to hold the function byte. namesOther tells a
// frame of the expected kind that names something else apart from a frame of another kind.
bool SysExGate::matches (const Exchange& exchange, const std::vector<uint8_t>& body, bool& namesOther) const
{
    namesOther = false;
    const auto function = body[MinilogueXD::functionOffset];
    if (! expects (exchange.expect, function))
        return false;

    const auto& expect = exchange.expect;
    if (function == MinilogueXD::programDataDump && expect.program >= 0)
    {
        // A program dump too short to carry its number is not taken and is not flagged as naming
        // another.
        if (body.size() < programNumberOffset + 2)
            return false;
        const int program = body[programNumberOffset] | (body[programNumberOffset + 1] << programLowBits);
        namesOther = program != expect.program;
    }
    else if ((function == MinilogueXD::userSlotStatus || function == MinilogueXD::userSlotData) && expect.module >= 0)
    {
        // The answer's first bytes name the module and slot asked for; an answer too short to name them is taken.
        if (body.size() >= moduleOffset + 2)
            namesOther = body[moduleOffset] != expect.module || body[moduleOffset + 1] != expect.slot;
    }
    // A frame rejected by the exchange's own accepts check is treated like one that names
    // something else, so offer drops it instead of passing it on.
    if (! namesOther && expect.accepts && ! expect.accepts (body))
        namesOther = true;
    return ! namesOther;
}

// The order matters: non-answers pass through first, then late answers are dropped during
// settling, even with no exchange open, before any match against current.
SysExGate::Offered SysExGate::offer (const std::vector<uint8_t>& body)
{
    if (! isKorgFrame (body))
        return Offered::notAnswer;
    const auto function = body[MinilogueXD::functionOffset];
    if (! isAnswerFunction (function))
        return Offered::notAnswer;

    if (isSettling() && expects (*lateAnswer, function))
    {
        if (logLine)
            logLine ("SYSEX LATE ANSWER DROPPED function=" + hex (function));
        return Offered::dropped;
    }

    if (! current.has_value())
        return Offered::notAnswer;

    bool namesOther = false;
    if (! matches (current->exchange, body, namesOther))
    {
        // A frame of the expected kind that names another program or slot is consumed, so it is
        // not passed on as unsolicited traffic.
        if (namesOther)
        {
            if (logLine)
                logLine ("SYSEX ANSWER IGNORED function=" + hex (function) + " awaited by " + current->exchange.name);
            return Offered::dropped;
        }
        // A status nobody asked for is nobody's; a dump nobody asked for is unsolicited traffic.
        if (isStatus (function))
        {
            if (logLine)
                logLine ("SYSEX STATUS IGNORED function=" + hex (function) + " awaited by " + current->exchange.name);
            return Offered::dropped;
        }
        return Offered::notAnswer;
    }

    // current is moved out and cleared before any callback. onAnswer can then open a new exchange,
    // and any settling left over ends.
    auto answered = std::move (*current);
    current.reset();
    lateAnswer.reset();

    // The answer of a withdrawn exchange only frees the gate: no shareDump and no onAnswer, then
    // the queue moves on.
    if (answered.withdrawn)
    {
        if (logLine)
            logLine ("SYSEX ANSWER DROPPED function=" + hex (function) + " (withdrawn by " + answered.exchange.name
                     + ")");
        pump();
        return Offered::dropped;
    }

    if (isSharedDump (function) && shareDump)
        shareDump (body, answered.exchange.holder);
    if (answered.exchange.onAnswer)
    {
        // delivering is saved and restored, so a nested delivery inside onAnswer leaves the outer
        // value intact. canGoNow reads it to let the handler's own follow-up jump the queue.
        const auto* previous = delivering;
        delivering = answered.exchange.holder;
        answered.exchange.onAnswer (body);
        delivering = previous;
    }
    pump();
    return isSharedDump (function) ? Offered::answeredAndShared : Offered::answered;
}

void SysExGate::tick()
{
    if (current.has_value() && current->exchange.timeoutMs > 0.0
        && clock.hiResMs() - current->sentMs >= current->exchange.timeoutMs)
    {
        // Copied before closeAfterTimeout resets current. The callback then runs with the gate
        // already closed, so it may open a new exchange.
        auto onTimeout = current->exchange.onTimeout;
        closeAfterTimeout (true);
        if (onTimeout)
            onTimeout();
    }
    // An expired late-answer set is cleared here. Otherwise it would sit until the next send.
    if (lateAnswer.has_value() && ! isSettling())
        lateAnswer.reset();
    pump();
}

void SysExGate::pump()
{
    // send calls onSent, which may call giveUp, forget or offer and so reach pump again. The guard
    // lets only the outermost call run the loop.
    if (pumping)
        return;
    const juce::ScopedValueSetter<bool> guard (pumping, true);

    // After send sets current, the loop ends. It repeats only when onSent closed the exchange
    // again without starting settling.
    while (! current.has_value() && ! isSettling() && ! queue.empty())
    {
        const void* owner = ownerOf ? ownerOf() : nullptr;
        auto next = queue.begin();
        // With a connection owner, only that owner's oldest exchange may go. When it has none
        // queued, the others wait, even though the gate is free.
        if (owner != nullptr)
            next = std::find_if (queue.begin(), queue.end(), [owner] (const Exchange& e) { return e.holder == owner; });
        if (next == queue.end())
            return;
        auto exchange = std::move (*next);
        queue.erase (next);
        send (std::move (exchange));
    }
}

