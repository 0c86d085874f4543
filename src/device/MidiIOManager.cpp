/*
 * Moves MIDI between the synth, the host and the listeners. Messages from the direct input port or
 * from queueIfWanted are filtered on the thread they arrive on, then pushed with flags into the
 * incoming queue under queueLock; the message-thread timer swaps that queue out and decodes it for
 * the listeners. Outgoing bytes go straight to the direct output when one is open, under
 * outputLock; otherwise they wait in the outgoing queue, which flushHostBound drains. The timer
 * also rescans the ports, writes pending log lines and ticks the SysEx gate, which lets one job at
 * a time own SysEx through claimSysEx and releaseSysEx.
 */
#include "device/MidiIOManager.h"

#include "device/MidiLog.h"
#include "device/MinilogueXDParams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// Status bytes and their high nibbles.
constexpr int sysExStart = 0xF0;
constexpr int sysExEnd = 0xF7;
constexpr int clockTick = 0xF8;
constexpr int midiStart = 0xFA;
constexpr int midiContinue = 0xFB;
constexpr int midiStop = 0xFC;
constexpr int noteOff = 0x80;
constexpr int noteOn = 0x90;
constexpr int controlChange = 0xB0;
constexpr int programChange = 0xC0;
constexpr int channelPressure = 0xD0;
constexpr int pitchBend = 0xE0;
// status & kindMask gives the message kind, and status & channelMask gives the channel 0..15.
constexpr int kindMask = 0xF0;
constexpr int channelMask = 0x0F;
constexpr int dataMask = 0x7F;
// Bytes below 0x80 are data bytes, not statuses.
constexpr int firstStatus = 0x80;
constexpr int lastChannel = 15;

// Control changes the decoder treats itself.
constexpr int ccDataEntry = 6;
// The value of this control change becomes the bank of every later incoming program change.
constexpr int ccBankSelect = 32;
constexpr int ccDataEntryFine = 38;
// Only the low three bits of this control change are kept, to be joined with the next wide data
// entry or high-resolution control change.
constexpr int ccFineBits = 63;
constexpr int ccNrpnNumber = 98;
constexpr int ccNrpnGroup = 99;
constexpr int fineBitsMask = 7;
// For example, a coarse value of 100 with fine bits 5 gives (100 << 3) | 5 = 805.
constexpr int fineShift = 3;
// The first data byte holds the low seven bits and the second the high seven; 0 and 64 give 8192.
constexpr int pitchBendShift = 7;

// NRPN numbers whose data entry carries 10 bits (coarse << 3 | CC 63 fine bits).
constexpr int wideNrpns[] = { 35, 37, 42, 44 };

// Outgoing banks are clamped to 0..4 and programs to 0..99.
constexpr int maxBank = 4;
constexpr int maxProgram = 99;

constexpr int clockTicksPerDiagLine = 6; // a sixteenth note at 24 ticks per beat
constexpr int clockTicksPerRxLine = 24;  // a beat
// With a period of 20 ms, only intervals strictly between 10 and 40 ms change the estimate.
constexpr double periodWindowLow = 0.5;  // a tick interval is measured only inside (0.5, 2) x the period
constexpr double periodWindowHigh = 2.0;
// For example, a period of 20 ms and an interval of 22 ms give 0.94 * 20 + 0.06 * 22 = 20.12 ms.
constexpr double periodKeep = 0.94;      // smoothing: 94 % old period, 6 % new interval
constexpr double periodTake = 0.06;

// A random tag 0..4095 is padded to three hex digits: 291 gives "123" and 18 gives "012".
constexpr int sessionTags = 4096; // three hex digits
constexpr int sessionTagDigits = 3;
constexpr int timeDecimals = 1;
// Passed to each of the four queues at construction.
constexpr std::size_t reservedQueueBytes = 64 * 1024;

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Any port whose name contains "minilogue xd", in any case, counts as the synth's.
bool isSynthPort (const juce::String& name)
{
    return name.containsIgnoreCase ("minilogue xd");
}

bool isPlainMidiPort (const juce::String& name)
{
    return name.containsIgnoreCase ("MIDI IN") || name.containsIgnoreCase ("MIDI OUT");
}

// Port ranks: lower wins.
constexpr int rankPreferred = 0;
constexpr int rankSecond = 1;
constexpr int rankOther = 2;
constexpr int rankPlainMidi = 3;

// For input, the KBD/KNOB port ranks first and SOUND second; names with MIDI IN or MIDI OUT rank
// last, below every other name.
int inputPreference (const juce::String& name)
{
    if (name.containsIgnoreCase ("KBD/KNOB"))
        return rankPreferred;
    if (name.containsIgnoreCase ("SOUND"))
        return rankSecond;
    return isPlainMidiPort (name) ? rankPlainMidi : rankOther;
}

// For output, the order of the first two is swapped: SOUND ranks first and KBD/KNOB second.
int outputPreference (const juce::String& name)
{
    if (name.containsIgnoreCase ("SOUND"))
        return rankPreferred;
    if (name.containsIgnoreCase ("KBD/KNOB"))
        return rankSecond;
    return isPlainMidiPort (name) ? rankPlainMidi : rankOther;
}

// The lowest rank among the synthesizer's ports; the first in the system's order among equals.
const MidiPortBackend::Device* bestPort (const std::vector<MidiPortBackend::Device>& devices, int (*preference) (const juce::String&))
{
    // Returns null when no port belongs to the synth; the strict comparison keeps the first of
    // equal ranks.
    const MidiPortBackend::Device* best = nullptr;
    int bestRank = 0;
    for (const auto& device : devices)
    {
        if (! isSynthPort (device.name))
            continue;
        const int rank = preference (device.name);
        if (best == nullptr || rank < bestRank)
        {
            best = &device;
            bestRank = rank;
        }
    }
    return best;
}

// Ports are matched by identifier, not by name, to tell whether an open port still exists.
bool listsIdentifier (const std::vector<MidiPortBackend::Device>& devices, const juce::String& identifier)
{
    for (const auto& device : devices)
        if (device.identifier == identifier)
            return true;
    return false;
}

// Data bytes a channel message of this status carries.
int dataBytesOf (int status)
{
    // Program change and channel pressure carry one data byte, and every other channel kind
    // carries two.
    const int kind = status & kindMask;
    return (kind == programChange || kind == channelPressure) ? 1 : 2;
}

bool isWideNrpn (int nrpn)
{
    for (int wide : wideNrpns)
        if (wide == nrpn)
            return true;
    return false;
}

// For example, F0 42 30 F7 gives 42 30, F0 F7 gives nothing, and a cut-short F0 42 gives 42.
std::vector<uint8_t> sysExBody (const uint8_t* data, int size)
{
    // Without F0 and, when the message has it, the closing F7; a message cut short keeps all of its data.
    int end = size;
    if (end >= 2 && data[end - 1] == sysExEnd)
        --end;
    return std::vector<uint8_t> (data + 1, data + std::max (1, end));
}

// Travels as raw bytes through the incoming queue, from notifyProgramChange to dispatch.
struct HostProgram
{
    int bank;
    int program;
};
} // namespace

// ---- ClockState -------------------------------------------------------------------------------------------------

MidiIOManager::ClockState::Reading MidiIOManager::ClockState::read() const noexcept
{
    // Works as a sequence lock: an odd count means a writer is partway through, and a read counts
    // only if the count is the same, and even, before and after.
    constexpr int writing = 1; // odd: an update is half written
    Reading reading;
    for (;;)
    {
        const int before = sequence.load (std::memory_order_acquire);
        if ((before & writing) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        reading.ticksSinceStart = ticksSinceStart.load (std::memory_order_relaxed);
        reading.lastTickMs = lastTickMs.load (std::memory_order_relaxed);
        reading.tickPeriodMs = tickPeriodMs.load (std::memory_order_relaxed);
        reading.running = running.load (std::memory_order_relaxed);
        reading.valid = valid.load (std::memory_order_relaxed);
        reading.havePreviousTick = havePreviousTick.load (std::memory_order_relaxed);
        // Keeps the relaxed loads above from moving past the second look at the count.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return reading;
    }
}

// ---- NoteOnHook -------------------------------------------------------------------------------------------------

MidiIOManager::NoteOnHook::~NoteOnHook()
{
    // Waits for any call that is running, then deletes the stored function.
    replace (nullptr);
}

MidiIOManager::NoteOnHook& MidiIOManager::NoteOnHook::operator= (std::function<void (int)> fn)
{
    // An empty function is stored as null, so calling the hook then returns false.
    replace (fn ? new std::function<void (int)> (std::move (fn)) : nullptr);
    return *this;
}

MidiIOManager::NoteOnHook& MidiIOManager::NoteOnHook::operator= (std::nullptr_t)
{
    replace (nullptr);
    return *this;
}

MidiIOManager::NoteOnHook::operator bool() const noexcept
{
    return target.load() != nullptr;
}

bool MidiIOManager::NoteOnHook::operator() (int note) const
{
    // Announce the call before looking at the target: replace() then either sees this caller and waits, or has
    // already published the new target, which this load then sees.
    callers.fetch_add (1);
    // Takes the caller back off the count on every exit, including an exception thrown by the
    // function.
    struct Leave
    {
        std::atomic<int>& count;
        ~Leave() { count.fetch_sub (1); }
    } leave { callers };

    auto* fn = target.load();
    if (fn == nullptr)
        return false;
    (*fn) (note);
    return true;
}

void MidiIOManager::NoteOnHook::replace (std::function<void (int)>* fn)
{
    // Publishes the new target first, then waits until no caller is inside before deleting the old
    // one. Called from inside the hook's own function, it would wait forever, because that call is
    // still counted.
    auto* old = target.exchange (fn);
    while (callers.load() != 0)
        std::this_thread::yield();
    delete old;
}

// ---- construction -----------------------------------------------------------------------------------------------

MidiIOManager::MidiIOManager (std::unique_ptr<MidiPortBackend> portBackend, Clock& timeSource)
    : sessionId (juce::String::toHexString (juce::Random::getSystemRandom().nextInt (sessionTags))
                     .paddedLeft ('0', sessionTagDigits)),
      gate ([this] (const std::vector<uint8_t>& body) { sendSysEx (body); }, [this] { return (const void*) sysExOwner; },
            timeSource, [this] (const juce::String& line) { logLine (line); }),
      ports (std::move (portBackend)),
      clockSource (timeSource),
      logFile (MidiLog::defaultFile()),
      incoming (incomingQueueCapacity, reservedQueueBytes),
      incomingSpare (incomingQueueCapacity, reservedQueueBytes),
      outgoing (hostQueueCapacity, reservedQueueBytes),
      outgoingSpare (hostQueueCapacity, reservedQueueBytes)
{
    // A backend is required; every scan and open goes through it.
    jassert (ports != nullptr);
    // The others may take an answered program or global dump as one they did not ask for.
    gate.shareDump = [this] (const std::vector<uint8_t>& body, const void* holder) {
        listeners.call ([&body, holder] (Listener& l) {
            if (dynamic_cast<const void*> (&l) != holder)
                l.sysExReceived (body);
        });
    };
    // The timer starts first, and the link is tried at once rather than after the first rescan
    // period.
    startTimer (timerIntervalMs);
    tryConnectDirectHardwareLink();
}

MidiIOManager::~MidiIOManager()
{
    // Stopping the timer first keeps any dispatch pass or rescan from running during teardown.
    stopTimer();

    if (directInput != nullptr)
    {
        // The input is marked closed before it stops, and is not destroyed until the queues are
        // cleared.
        directInputOpen = false;
        directInput->stop();
    }

    listeners.clear();

    {
        // Cleared under the lock, since the host's thread may still call flushHostBound.
        const juce::ScopedLock lock (queueLock);
        incoming.clear();
        outgoing.clear();
    }
    writePendingLines (true); // what no later tick will write

    // Closing the output under its lock keeps a sender on another thread from using it while it is
    // destroyed.
    closeOutput();
    directInput.reset();

    onNoteOn = nullptr;
    onChannelChanged = nullptr;
    onNrpnSent = nullptr;
}

void MidiIOManager::setMidiChannel (int channel)
{
    // Out-of-range channels are clamped; 20 becomes 15.
    midiChannel = juce::jlimit (0, lastChannel, channel);

    // On the message thread the callback runs at once; from any other thread, a one-byte marker
    // flagged channelChangedFlag makes the timer run it on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (onChannelChanged)
            onChannelChanged();
        return;
    }

    const uint8_t marker = 0;
    const juce::ScopedLock lock (queueLock);
    rxDropped += incoming.push (&marker, 1, 0.0, channelChangedFlag);
}

bool MidiIOManager::claimSysEx (const void* job, const juce::String& name)
{
    // A null job can never own SysEx.
    if (job == nullptr)
        return false;
    // The first claimant owns SysEx until it releases; claiming again with the same job returns
    // true, and any other job gets false.
    if (sysExOwner == nullptr)
    {
        sysExOwner = const_cast<void*> (job);
        sysExOwnerName = name;
    }
    return sysExOwner == job;
}

void MidiIOManager::releaseSysEx (const void* job)
{
    // Only the owner can release.
    if (job == nullptr || sysExOwner != job)
        return;
    sysExOwner = nullptr;
    sysExOwnerName = {};
    // Pumps the gate once the owner is gone, since queued requests may have waited for it.
    gate.pump();
}

// Names what keeps SysEx busy, in this order: the owning job, the open request, the first queued
// request unless the gate is settling, and otherwise the synth's last answer.
juce::String MidiIOManager::busyName() const
{
    if (sysExOwner != nullptr)
        return sysExHolderName();
    if (gate.isOpen() && gate.openName().isNotEmpty())
        return gate.openName();
    if (! gate.isSettling() && gate.firstQueuedName().isNotEmpty())
        return gate.firstQueuedName();
    return "the synth's last answer";
}

juce::String MidiIOManager::sysExHolderName() const
{
    return sysExOwnerName.isNotEmpty() ? sysExOwnerName : juce::String ("another job");
}

// ---- input filter -----------------------------------------------------------------------------------------------

void MidiIOManager::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Runs on the input device's thread; every message goes through filter.
    queueIfWanted (message);
}

void MidiIOManager::queueIfWanted (const juce::MidiMessage& message)
{
    filter (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

void MidiIOManager::queueIfWanted (const uint8_t* data, int size, double timestamp)
{
    filter (data, size, timestamp);
}

// Runs on whatever thread delivers the message, so it does no decoding: it only checks and trims a
// message and queues it with flags.
void MidiIOManager::filter (const uint8_t* data, int size, double timestamp)
{
    if (data == nullptr || size <= 0)
        return;

    const int status = data[0];
    int length = size;
    bool isNoteOn = false;

    if (status == sysExStart)
    {
        // SysEx is queued whole, so its framing is checked here.
        if (size < 2) // not even its framing bytes
            return;
    }
    else if (status < firstStatus)
    {
        return; // a data byte without a status
    }
    else if (status < sysExStart)
    {
        // Extra bytes after the data are dropped: a three-byte buffer holding a program change
        // queues only two.
        length = 1 + dataBytesOf (status);
        if (size < length)
            return;
        // A data byte with its high bit set makes the message invalid.
        for (int i = 1; i < length; ++i)
            if (data[i] > dataMask)
                return;

        const int kind = status & kindMask;
        // Only messages on the selected channel pass.
        if ((status & channelMask) != midiChannel.load (std::memory_order_relaxed))
            return;
        // Polyphonic aftertouch and channel pressure are dropped here.
        if (kind != controlChange && kind != programChange && kind != pitchBend && kind != noteOn && kind != noteOff)
            return;
        // A note-on with velocity 0 is a note-off.
        isNoteOn = kind == noteOn && data[2] > 0;
    }
    else
    {
        // Among system bytes, only clock, start, continue and stop pass; every other one is
        // dropped.
        if (status != clockTick && status != midiStart && status != midiContinue && status != midiStop)
            return;
        length = 1;
    }

    std::uint8_t flags = 0;
    double auxTime = 0.0;
    int auxValue = 0;

    // The hook runs on the arriving thread before the lock is taken, and the arrival time is read
    // before it runs. When the hook accepts the note, the entry carries the time and the note for
    // a log line.
    if (isNoteOn && onNoteOn)
    {
        const double arrived = clockSource.hiResMs();
        if (onNoteOn (data[1]))
        {
            flags |= noteArrivedFlag;
            auxTime = arrived;
            auxValue = data[1];
        }
    }

    // The time is read only for ticks and Start, the only two messages that store it.
    const bool timed = status == clockTick || status == midiStart;
    const double now = timed ? clockSource.hiResMs() : 0.0;

    // Holding queueLock while the clock is updated keeps the sequence lock to one writer, even
    // when the host's thread and the device thread both deliver messages.
    const juce::ScopedLock lock (queueLock);

    // Start restarts the count that paces the diagnostic clock lines.
    if (status == midiStart)
        diagClockCount = 0;

    updateClock ((uint8_t) status, now);

    if (status == clockTick)
    {
        ++diagClockCount;
        // Ticks 1, 7, 13 and so on are flagged; tick 1 carries 0 and tick 7 carries 1.
        if (diagClockCount % clockTicksPerDiagLine == 1)
        {
            flags |= clockDiagFlag;
            auxTime = now;
            auxValue = (int) (diagClockCount / clockTicksPerDiagLine);
        }
    }

    // Pushes drop what does not fit; the count of drops adds to rxDropped, for the next log pass.
    rxDropped += incoming.push (data, length, timestamp, flags, auxTime, auxValue);
}

void MidiIOManager::updateClock (uint8_t status, double now)
{
    auto& c = clock;
    // Moves the count to odd, then fences so the data stores that follow cannot be seen before the
    // odd count.
    const auto beginUpdate = [&c] {
        c.sequence.store (c.sequence.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
    };
    // Moves the count back to even with release order, so a reader that sees it also sees the new
    // data.
    const auto endUpdate = [&c] {
        c.sequence.store (c.sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    };
    constexpr auto relaxed = std::memory_order_relaxed;

    if (status == clockTick)
    {
        // A tick while the clock is not running changes nothing.
        if (! c.running.load (relaxed))
            return;

        double period = c.tickPeriodMs.load (relaxed);
        int ticks = 0;
        // The first tick after Stop counts as tick 0 and measures no interval. Otherwise the
        // interval runs from the last tick, or from Start, which also sets lastTickMs, and the
        // tick count goes up by one.
        if (c.havePreviousTick.load (relaxed))
        {
            const double interval = now - c.lastTickMs.load (relaxed);
            if (interval > periodWindowLow * period && interval < periodWindowHigh * period)
                period = periodKeep * period + periodTake * interval;
            const int previous = c.ticksSinceStart.load (relaxed);
            // The tick count stays at the largest int rather than wrapping.
            ticks = previous < std::numeric_limits<int>::max() ? previous + 1 : previous;
        }

        beginUpdate();
        c.ticksSinceStart.store (ticks, relaxed);
        c.lastTickMs.store (now, relaxed);
        c.tickPeriodMs.store (period, relaxed);
        c.running.store (true, relaxed);
        c.valid.store (true, relaxed);
        c.havePreviousTick.store (true, relaxed);
        endUpdate();
    }
    else if (status == midiStop)
    {
        // Stop also clears havePreviousTick, so the next run starts its period measurement fresh.
        beginUpdate();
        c.running.store (false, relaxed);
        c.valid.store (false, relaxed);
        c.havePreviousTick.store (false, relaxed);
        endUpdate();
    }
    else if (status == midiStart)
    {
        // Start zeroes the count but leaves havePreviousTick alone, and the period is kept across
        // a restart.
        beginUpdate();
        c.ticksSinceStart.store (0, relaxed);
        c.lastTickMs.store (now, relaxed);
        c.running.store (true, relaxed);
        c.valid.store (true, relaxed);
        endUpdate();
    }
}

// ---- decoder and dispatcher -------------------------------------------------------------------------------------

void MidiIOManager::timerCallback()
{
    // A listener that runs a modal loop lets the timer fire inside a pass: the outer pass finishes the batch.
    if (dispatching)
        return;

    // Rescans on every rescanEveryTicks-th call; with 10, on calls 10, 20 and so on.
    const int before = rescanTicks++;
    if (before >= rescanEveryTicks - 1)
    {
        rescanTicks = 0;
        tryConnectDirectHardwareLink();
    }

    {
        const juce::ScopedLock lock (queueLock);
        // The swap is quick, so the input thread can go on filling an empty queue while this pass
        // decodes outside the lock; the spare is cleared after every pass, so the swap hands over
        // an empty queue.
        incoming.swapWith (incomingSpare);
    }

    // Log lines for drops and flushes are written before this pass's messages are logged.
    writePendingLines (false);

    // Marks the pass until it ends, so a timer call from inside a listener returns at once.
    const juce::ScopedValueSetter<bool> pass (dispatching, true);
    incomingSpare.forEach ([this] (const MidiQueue::Entry& entry, const uint8_t* data) { dispatch (entry, data); });
    incomingSpare.clear();
    // The gate ticks only after every answer of this batch has been offered to it.
    gate.tick();
}

void MidiIOManager::writePendingLines (bool final)
{
    // Drops for the host are reported while they go on (a standalone without an audio device never drains its
    // queue), at most once a second; the count of an episode the host ended, or that destruction ends, at once.
    const double now = clockSource.hiResMs();
    // A line is due when this is the final pass, when no line has yet been written, or when
    // overflowLineIntervalMs has passed since the last one.
    const bool overflowLineDue = final || ! txOverflowLineWritten || now - lastTxOverflowLineMs >= overflowLineIntervalMs;
    int droppedForHost = 0;
    int droppedIncoming = 0;
    {
        const juce::ScopedLock lock (queueLock);
        // The host's drop count is taken when a line is due or the host drained its queue;
        // otherwise it keeps counting.
        if (txDropped > 0 && (overflowLineDue || txDrained))
        {
            droppedForHost = txDropped;
            txDropped = 0;
        }
        txDrained = false;
        // Takes the incoming drop count and zeroes it under the same lock.
        std::swap (droppedIncoming, rxDropped);
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Reads every size that flushHostBound recorded; it comes in two ranges because the FIFO
    // wraps.
    flushedFifo.prepareToRead (flushedFifo.getNumReady(), start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        logLine ("TX SYSEX FLUSHED (" + juce::String (flushedSizes[(size_t) (start1 + i)]) + " bytes)");
    for (int i = 0; i < size2; ++i)
        logLine ("TX SYSEX FLUSHED (" + juce::String (flushedSizes[(size_t) (start2 + i)]) + " bytes)");
    flushedFifo.finishedRead (size1 + size2);

    // Counts flushes that found the FIFO full, and resets that count.
    const int lostLines = flushedLost.exchange (0);
    if (lostLines > 0)
        logLine ("TX SYSEX FLUSHED lines lost=" + juce::String (lostLines));

    if (droppedForHost > 0)
    {
        logLine ("TX QUEUE OVERFLOW dropped=" + juce::String (droppedForHost));
        lastTxOverflowLineMs = now;
        txOverflowLineWritten = true;
    }
    if (droppedIncoming > 0)
        logLine ("RX QUEUE OVERFLOW dropped=" + juce::String (droppedIncoming));
}

void MidiIOManager::dispatch (const MidiQueue::Entry& entry, const uint8_t* data)
{
    // The stored bank and program are copied back, no more than the entry holds.
    if ((entry.flags & hostProgramFlag) != 0)
    {
        HostProgram change {};
        std::memcpy (&change, data, std::min<size_t> (sizeof (change), entry.size));
        listeners.call ([&change] (Listener& l) { l.programChangeReceived (change.bank, change.program); });
        return;
    }
    if ((entry.flags & channelChangedFlag) != 0)
    {
        if (onChannelChanged)
            onChannelChanged();
        return;
    }

    // Logging is read once, so one entry's log lines all follow the same setting.
    const bool logging = loggingEnabled.load();
    if (logging && (entry.flags & noteArrivedFlag) != 0)
        logLine ("LFODIAG NOTEON-ARRIVED note=" + juce::String (entry.auxValue) + " t="
                 + juce::String (entry.auxTime, timeDecimals));
    if (logging && (entry.flags & clockDiagFlag) != 0)
        logLine ("LFODIAG CLK n=" + juce::String (entry.auxValue) + " t=" + juce::String (entry.auxTime, timeDecimals));

    const int size = (int) entry.size;
    const int status = data[0];

    if (status == sysExStart)
    {
        // Answers to the gate's requests go to the gate first. Anything it answered, shared or
        // dropped goes no further, and only a message that is no answer reaches every listener.
        const auto body = sysExBody (data, size);
        logBytes ("RX SYSEX", body.data(), (int) body.size());
        switch (gate.offer (body))
        {
            case SysExGate::Offered::answered:
            case SysExGate::Offered::answeredAndShared:
            case SysExGate::Offered::dropped:
                return;
            case SysExGate::Offered::notAnswer:
                break;
        }
        listeners.call ([&body] (Listener& l) { l.sysExReceived (body); });
        return;
    }

    if (status >= firstStatus && status < sysExStart)
    {
        // A message that is too short is ignored here too, since host-queued entries reach
        // dispatch through the same queue.
        if (size < 1 + dataBytesOf (status))
            return;
        // The channel is shown in the log as 1..16.
        const int channel = (status & channelMask) + 1;
        const int kind = status & kindMask;
        const int first = data[1];
        const int second = dataBytesOf (status) > 1 ? data[2] : 0;

        switch (kind)
        {
            case controlChange:
                if (logging)
                    logLine ("RX CC  ch" + juce::String (channel) + "  cc=" + juce::String (first) + "  value="
                             + juce::String (second));
                dispatchControlChange (first, second);
                return;

            case pitchBend:
            {
                const int value = (second << pitchBendShift) | first;
                if (logging)
                    logLine ("RX PITCHBEND  ch" + juce::String (channel) + "  value=" + juce::String (value));
                listeners.call ([value] (Listener& l) { l.pitchBendReceived (value); });
                return;
            }

            case programChange:
            {
                // Uses the last bank select received: CC 32 = 2, then program 5, gives bank 2,
                // program 5; the bank then stays for later changes.
                const int bank = bankSelect;
                if (logging)
                    logLine ("RX PROGRAM CHANGE  ch" + juce::String (channel) + "  bank=" + juce::String (bank)
                             + "  program=" + juce::String (first));
                listeners.call ([bank, first] (Listener& l) { l.programChangeReceived (bank, first); });
                return;
            }

            case noteOn:
                if (second > 0)
                {
                    if (logging)
                        logLine ("RX NOTE ON  ch" + juce::String (channel) + "  note=" + juce::String (first)
                                 + "  vel=" + juce::String (second));
                    listeners.call ([first, second] (Listener& l) { l.noteOnReceived (first, second); });
                    return;
                }
                // A velocity of 0 goes on as a note-off.
                [[fallthrough]];

            case noteOff:
                if (logging)
                    logLine ("LFODIAG NOTEOFF note=" + juce::String (first) + " t=" + nowText());
                listeners.call ([first] (Listener& l) { l.noteOffReceived (first); });
                return;

            default:
                return;
        }
    }

    switch (status)
    {
        case midiStart:
            // Start and Continue restart the count, so an RX CLOCK line follows every 24th tick
            // after them.
            rxClockCount = 0;
            logLine ("RX START");
            listeners.call ([] (Listener& l) { l.midiStartReceived(); });
            return;

        case midiContinue:
            rxClockCount = 0;
            logLine ("RX CONTINUE");
            listeners.call ([] (Listener& l) { l.midiContinueReceived(); });
            return;

        case midiStop:
            logLine ("RX STOP");
            listeners.call ([] (Listener& l) { l.midiStopReceived(); });
            return;

        case clockTick:
            ++rxClockCount;
            if (logging && rxClockCount % clockTicksPerRxLine == 0)
                logLine ("RX CLOCK  (tick " + juce::String (rxClockCount) + ")");
            listeners.call ([] (Listener& l) { l.midiClockTick(); });
            return;

        default:
            return;
    }
}

void MidiIOManager::dispatchControlChange (int cc, int value)
{
    switch (cc)
    {
        case ccDataEntry:
        {
            // A data entry before any NRPN number is ignored; the number then stays for every
            // later data entry.
            if (nrpnNumber < 0)
                return;
            const int nrpn = nrpnNumber;
            // For NRPNs 35, 37, 42 and 44, the fine bits are joined on: CC 63 = 5, then data 100,
            // gives 805. Fine bits are not cleared after use, so a wide value with no new CC 63
            // takes the last ones.
            const int wide = isWideNrpn (nrpn) ? ((value << fineShift) | fineBits) : value;
            listeners.call ([nrpn, wide] (Listener& l) { l.nrpnReceived (nrpn, wide); });
            return;
        }
        case ccBankSelect:
            bankSelect = value;
            return;
        case ccDataEntryFine:
        // CC 38 and CC 99 are swallowed, so only CC 98 selects the NRPN.
        case ccNrpnGroup:
            return;
        case ccFineBits:
            fineBits = value & fineBitsMask;
            return;
        case ccNrpnNumber:
            nrpnNumber = value;
            return;
        default:
        {
            // High-resolution control changes take the same fine bits in the same way; all others
            // pass as they are.
            const int full = MinilogueXD::Params::isHighResolution (cc) ? ((value << fineShift) | fineBits) : value;
            listeners.call ([cc, full] (Listener& l) { l.controlChangeReceived (cc, full); });
            return;
        }
    }
}

void MidiIOManager::notifyProgramChange (int bank, int program)
{
    // Off the message thread, the change travels as bytes flagged hostProgramFlag and reaches
    // listeners on the next timer pass.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        listeners.call ([bank, program] (Listener& l) { l.programChangeReceived (bank, program); });
        return;
    }

    const HostProgram change { bank, program };
    uint8_t bytes[sizeof (HostProgram)];
    std::memcpy (bytes, &change, sizeof (change));
    const juce::ScopedLock lock (queueLock);
    rxDropped += incoming.push (bytes, (int) sizeof (bytes), 0.0, hostProgramFlag);
}

// ---- senders ----------------------------------------------------------------------------------------------------

int MidiIOManager::channelByte() const noexcept
{
    // Clamped again at use, so the status byte always holds a valid channel.
    return juce::jlimit (0, lastChannel, midiChannel.load (std::memory_order_relaxed));
}

juce::String MidiIOManager::nowText() const
{
    return juce::String (clockSource.hiResMs(), timeDecimals);
}

void MidiIOManager::sendCC (int cc, int value)
{
    if (loggingEnabled)
        logLine ("TX CC  ch" + juce::String (midiChannel.load() + 1) + "  cc=" + juce::String (cc) + "  value="
                 + juce::String (value) + "  t=" + nowText());

    // The number is masked to seven bits: 130 goes out as 2.
    const int number = cc & dataMask;
    const uint8_t message[] = { (uint8_t) (controlChange | channelByte()), (uint8_t) number,
                                (uint8_t) (value & dataMask) };
    // CC 63 carries the fine bits of what follows, CC 99 and CC 98 open an NRPN: none is sent without its partner.
    const bool opensGroup = number == ccFineBits || number == ccNrpnGroup || number == ccNrpnNumber;
    // On the direct link the message goes at once; joinsNext matters only in the host queue.
    deliver (message, (int) sizeof (message), opensGroup ? MidiQueue::joinsNext : 0);
}

void MidiIOManager::sendProgramChange (int bank, int program)
{
    if (loggingEnabled)
        logLine ("TX PROGRAM CHANGE  ch" + juce::String (midiChannel.load() + 1) + "  bank=" + juce::String (bank)
                 + "  program=" + juce::String (program));

    // Bank 7 goes out as 4, and program 120 as 99.
    const int channel = channelByte();
    const uint8_t select[] = { (uint8_t) (controlChange | channel), (uint8_t) ccBankSelect,
                               (uint8_t) juce::jlimit (0, maxBank, bank) };
    const uint8_t change[] = { (uint8_t) (programChange | channel), (uint8_t) juce::jlimit (0, maxProgram, program) };
    // Bank select and program change go as one group, so nothing can land between them.
    deliverGroup (select, (int) sizeof (select), change, (int) sizeof (change));
}

void MidiIOManager::sendMidiMessage (const juce::MidiMessage& message)
{
    if (loggingEnabled)
        logLine ("TX MSG " + message.getDescription());

    // outputLock is held from the check through the send, so closeOutput cannot destroy the port
    // in between.
    const juce::ScopedLock outLock (outputLock);
    if (directOutput != nullptr)
    {
        directOutput->sendMessageNow (message);
        return;
    }
    const juce::ScopedLock lock (queueLock);
    // Only this sender keeps the message's own timestamp; the others queue 0.
    txDropped += outgoing.push (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

void MidiIOManager::sendSysEx (const std::vector<uint8_t>& body)
{
    logBytes ("TX SYSEX", body.data(), (int) body.size());

    // Adds the framing that the gate's bodies lack: a three-byte body goes out as five bytes.
    std::vector<uint8_t> framed;
    framed.reserve (body.size() + 2);
    framed.push_back ((uint8_t) sysExStart);
    framed.insert (framed.end(), body.begin(), body.end());
    framed.push_back ((uint8_t) sysExEnd);
    deliver (framed.data(), (int) framed.size(), 0);
}

void MidiIOManager::deliver (const uint8_t* data, int size, std::uint8_t flags)
{
    // Every sender locks outputLock before queueLock, never the other way round.
    const juce::ScopedLock outLock (outputLock);
    if (directOutput != nullptr)
    {
        directOutput->sendMessageNow (juce::MidiMessage (data, size, 0.0));
        return;
    }
    const juce::ScopedLock lock (queueLock);
    txDropped += outgoing.push (data, size, 0.0, flags);
}

// Both messages are sent or queued under a single hold of the locks, on either path.
void MidiIOManager::deliverGroup (const uint8_t* first, int firstSize, const uint8_t* second, int secondSize)
{
    const juce::ScopedLock outLock (outputLock);
    if (directOutput != nullptr)
    {
        directOutput->sendMessageNow (juce::MidiMessage (first, firstSize, 0.0));
        directOutput->sendMessageNow (juce::MidiMessage (second, secondSize, 0.0));
        return;
    }
    const juce::ScopedLock lock (queueLock);
    txDropped += outgoing.push (first, firstSize, 0.0, MidiQueue::joinsNext);
    txDropped += outgoing.push (second, secondSize, 0.0);
}

// Runs on the host's thread; the swap keeps the lock short, and the taken messages are copied
// outside it.
int MidiIOManager::flushHostBound (juce::MidiBuffer& out)
{
    {
        const juce::ScopedLock lock (queueLock);
        outgoing.swapWith (outgoingSpare);
        txDrained = txDrained || txDropped > 0; // the host has taken the queue: an overflow episode ends here
    }

    int added = 0;
    outgoingSpare.forEach ([this, &out, &added] (const MidiQueue::Entry& entry, const uint8_t* data) {
        // Records each SysEx body size for a later log line; a full FIFO only counts a lost line,
        // so the host's thread never waits for it.
        if (data[0] == sysExStart && entry.size >= 2)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            flushedFifo.prepareToWrite (1, start1, size1, start2, size2);
            if (size1 > 0)
                flushedSizes[(size_t) start1] = (int) entry.size - 2;
            else
                flushedLost.fetch_add (1, std::memory_order_relaxed); // the tick has not caught up
            flushedFifo.finishedWrite (size1);
        }
        // Every message goes at sample offset 0 of the host's buffer.
        out.addEvent (data, (int) entry.size, 0);
        ++added;
    });
    outgoingSpare.clear();
    return added;
}

int MidiIOManager::hostBoundCount() const
{
    const juce::ScopedLock lock (queueLock);
    return outgoing.size();
}

// ---- direct hardware link ---------------------------------------------------------------------------------------

void MidiIOManager::closeInput()
{
    if (directInput != nullptr)
    {
        // Marked closed before stopping, then destroyed.
        directInputOpen = false;
        directInput->stop();
        directInput.reset();
    }
    // Identifier and name are cleared so the next scan sees no input.
    directInputId = {};
    directInputName = {};
}

void MidiIOManager::closeOutput()
{
    {
        // Under outputLock, so no sender uses the output while it is destroyed.
        const juce::ScopedLock outLock (outputLock);
        directOutputOpen = false;
        directOutput.reset();
    }
    directOutputId = {};
    directOutputName = {};
}

void MidiIOManager::closeDirectLink()
{
    closeInput();
    closeOutput();
    // Clearing the listing makes the next scan log the ports again, and with no ports before,
    // nothing is closed then.
    visiblePorts = {};
}

void MidiIOManager::tryConnectDirectHardwareLink()
{
    // The listing holds only the synth's ports, as text, so any change to them shows as a
    // different string.
    juce::String listing;
    for (const auto& device : ports->inputDevices())
        if (isSynthPort (device.name))
            listing << "  IN  " << quoted (device.name) << "\n";
    for (const auto& device : ports->outputDevices())
        if (isSynthPort (device.name))
            listing << "  OUT " << quoted (device.name) << "\n";

    if (listing != visiblePorts)
    {
        const bool hadPorts = visiblePorts.isNotEmpty();
        visiblePorts = listing;
        logLine ("DIRECT LINK: minilogue ports now visible:\n" + (listing.isEmpty() ? juce::String ("  (none)") : listing.trimEnd()));

        // When the synth's ports change after some were already seen, both links close so the best
        // pair is picked again; when ports first appear, open links stay.
        if (hadPorts && (directInput != nullptr || directOutput != nullptr))
        {
            logLine ("DIRECT LINK: port list changed - forcing a full reconnect");
            closeInput();
            closeOutput();
        }
    }

    bool haveInput = false;
    bool haveOutput = false;

    if (directInput != nullptr)
    {
        // A link whose identifier is no longer listed is closed, and its loss is logged.
        if (listsIdentifier (ports->inputDevices(), directInputId))
        {
            haveInput = true;
        }
        else
        {
            logLine ("DIRECT LINK: lost INPUT  " + quoted (directInputName));
            closeInput();
        }
    }

    if (directOutput != nullptr)
    {
        if (listsIdentifier (ports->outputDevices(), directOutputId))
        {
            haveOutput = true;
        }
        else
        {
            logLine ("DIRECT LINK: lost OUTPUT " + quoted (directOutputName));
            closeOutput();
        }
    }

    // With both links alive, nothing is opened and linkStatus keeps its last text.
    if (haveInput && haveOutput)
        return;

    if (! haveInput)
    {
        const auto devices = ports->inputDevices();
        if (const auto* best = bestPort (devices, inputPreference))
        {
            // This object is the input's callback; the input starts before it is stored.
            if (auto input = ports->openInput (best->identifier, *this))
            {
                input->start();
                directInput = std::move (input);
                directInputOpen = true;
                directInputId = best->identifier;
                directInputName = best->name;
                logLine ("DIRECT LINK: opened INPUT  " + quoted (best->name));
                haveInput = true;
            }
        }
    }

    if (! haveOutput)
    {
        const auto devices = ports->outputDevices();
        if (const auto* best = bestPort (devices, outputPreference))
        {
            if (auto output = ports->openOutput (best->identifier))
            {
                {
                    // Stored under outputLock, since senders check directOutput under that lock.
                    const juce::ScopedLock outLock (outputLock);
                    directOutput = std::move (output);
                    directOutputOpen = true;
                }
                directOutputId = best->identifier;
                directOutputName = best->name;
                logLine ("DIRECT LINK: opened OUTPUT " + quoted (best->name));
                haveOutput = true;
            }
        }
    }

    // Sums up which directions use the direct link and which fall back to the host's routing.
    if (haveInput && haveOutput)
        linkStatus = "Direct hardware link: connected - in " + quoted (directInputName) + ", out "
                     + quoted (directOutputName);
    else if (haveInput)
        linkStatus = "Direct hardware link: INPUT ONLY - in " + quoted (directInputName)
                     + " - writes fall back to the host's own MIDI routing";
    else if (haveOutput)
        linkStatus = "Direct hardware link: OUTPUT ONLY - out " + quoted (directOutputName)
                     + " - incoming uses the host's own MIDI routing";
    else
        linkStatus = "Direct hardware link: not found - using the host's own MIDI routing instead";
}

// ---- MIDI log ---------------------------------------------------------------------------------------------------

void MidiIOManager::logLine (const juce::String& text) const
{
    if (! loggingEnabled.load())
        return;
    // Each line carries this instance's session tag.
    MidiLog::append (getLogFile(), sessionId, text, true);
}

void MidiIOManager::logBytes (const juce::String& label, const uint8_t* data, int n) const
{
    if (! loggingEnabled.load())
        return;

    // A null buffer or a negative size is logged as an empty body.
    n = data == nullptr ? 0 : juce::jmax (0, n);
    // Bodies longer than logSysExBytes are cut short unless full SysEx logging is on.
    const int shown = (logFullSysEx.load() || n <= logSysExBytes) ? n : logSysExBytes;

    static constexpr char hexDigits[] = "0123456789ABCDEF";
    constexpr int nibbleShift = 4;
    constexpr int nibbleMask = 0xF;
    // The dump starts with F0 because the body carries no framing.
    std::string dump ("F0");
    dump.reserve ((size_t) shown * 3 + 32);
    for (int i = 0; i < shown; ++i)
    {
        dump += ' ';
        dump += hexDigits[(data[i] >> nibbleShift) & nibbleMask];
        dump += hexDigits[data[i] & nibbleMask];
    }

    juce::String line (label);
    // n + 2 counts F0 and F7: a three-byte body logs as (5 bytes) and ends in F7; a body cut short
    // ends with the count of bytes left out.
    line << " (" << (n + 2) << " bytes): " << juce::String (dump);
    if (shown == n)
        line << " F7";
    else
        line << " ... (+" << (n - shown) << " more)";
    logLine (line);
}
