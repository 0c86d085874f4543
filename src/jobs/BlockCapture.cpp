/*
 * Runs one dump capture at a time over the SysEx gate. requestDump claims the connection, opens an
 * exchange and starts the 100 ms timer, and takeAnswer stores each awaited dump unpacked.
 * timerCallback then hands the dump to handleDump or gives up after the timeout, and releases the
 * connection once pending is back to none. handleDump makes the dump the new baseline and, for
 * change and full captures, appends lines to the report file; status and log texts go out through
 * onStatus and onLog. changeBody and fullDumpRows are static formatters holding no state.
 */
#include "jobs/BlockCapture.h"

#include "device/EditorFolder.h"
#include "device/SysExCodec.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int appendBufferBytes = 16384;
constexpr int highByteWeight = 256; // little-endian 16-bit values

// Change lines.
constexpr int positionWidth = 16;    // "byte A" or "bytes A-B", padded
constexpr int wideIndent = 19;       // the u16 line under a two-byte run
// A run is tagged known only when it lies wholly inside 4..109, so a run over bytes 108-111 is
// tagged unmapped.
constexpr size_t knownAreaStart = 4; // program bytes 4..109 hold the parameters already mapped
constexpr size_t knownAreaEnd = 110;

// Full-dump rows.
constexpr size_t bytesPerRow = 16;
constexpr int offsetWidth = 4;
// This leaves room for 4 offset digits, two spaces and 16 hex bytes of three characters (4 + 2 +
// 48 = 54), so a short last row still lines its characters up with the rows above.
constexpr int hexColumnsWidth = 56;  // offset, two spaces and the hex, padded
constexpr uint8_t firstPrintable = 0x20;
constexpr uint8_t lastPrintable = 0x7E;

juce::String hexByte (uint8_t b)
{
    return juce::String::formatted ("%02X", (unsigned) b);
}

juce::String hexRun (const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    juce::StringArray items;
    for (size_t i = from; i <= to; ++i)
        items.add (hexByte (bytes[i]));
    return items.joinIntoString (" ");
}

juce::String decimalRun (const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    juce::StringArray items;
    for (size_t i = from; i <= to; ++i)
        items.add (juce::String (bytes[i]));
    return items.joinIntoString (" ");
}

int wideAt (const std::vector<uint8_t>& bytes, size_t at)
{
    // Low byte first: bytes 0x34 0x12 give 0x34 + 256 * 0x12 = 4660. It is only called for
    // two-byte runs, so at + 1 exists.
    return bytes[at] + highByteWeight * bytes[at + 1];
}

juce::String withLength (const char* text, size_t n)
{
    // Wording texts mark the dump length with %n: a text such as "Baseline of %n bytes" with n =
    // 1024 becomes "Baseline of 1024 bytes".
    return juce::String (text).replace ("%n", juce::String ((juce::int64) n));
}

juce::String orIfEmpty (const juce::String& text, const char* fallback)
{
    // CR and LF are removed first, so a typed description cannot break the report's header line,
    // and a description made only of line breaks counts as empty.
    const auto clean = text.removeCharacters ("\r\n");
    return clean.isEmpty() ? juce::String (fallback) : clean;
}
} // namespace

BlockCapture::BlockCapture (MidiIOManager& m, Wording w)
    : midi (m), wording (std::move (w)), reportFile (EditorFolder::documents().getChildFile (wording.fileName))
{
    // Registered so the manager's listener calls reach sysExReceived; the destructor removes it
    // again.
    midi.listeners.add (this);
}

BlockCapture::~BlockCapture()
{
    // The timer stops first so no tick runs during teardown. The gate then forgets this holder and
    // the connection is released, even in the middle of a capture.
    stopTimer();
    midi.listeners.remove (this);
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

bool BlockCapture::claimConnection()
{
    if (midi.claimSysEx (this, wording.holderName))
        return true;
    status ("Can't start - " + midi.sysExHolderName() + " is using the SysEx connection. Try again once it finishes.");
    return false;
}

void BlockCapture::releaseConnection()
{
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

void BlockCapture::openExchange (std::vector<uint8_t> message, SysExGate::Expect expect)
{
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = wording.holderName;
    exchange.message = std::move (message);
    exchange.expect = std::move (expect);
    // Answers come back through this object; takeAnswer ignores them when no capture is pending.
    exchange.onAnswer = [this] (const std::vector<uint8_t>& body) { takeAnswer (body); };
    midi.gate.open (std::move (exchange));
}

void BlockCapture::requestDump (Pending kind, const juce::String& text)
{
    // A request while a capture is pending is dropped without a status, and kinds outside 1..3 are
    // ignored before any connection is claimed.
    if (pending != none || kind < baselineCapture || kind > fullDumpCapture)
        return;
    // The capture holds the SysEx connection until its dump is in.
    if (! claimConnection())
        return;

    pending = kind;
    label = text;
    // Clearing these means a flag or tick count left from an earlier capture cannot finish this
    // one.
    dumpReceived = false;
    tick = 0;
    auto expect = SysExGate::dumpAnswer (wording.answer);
    // A second dump function may also count as the answer; 0 means none is added.
    if (wording.alsoAnswer != 0)
        expect.functions.push_back (wording.alsoAnswer);
    openExchange (MinilogueXD::buildRequest (midi.midiChannel.load(), wording.request), std::move (expect));
    startTimer (intervalMs);
}

void BlockCapture::sysExReceived (const std::vector<uint8_t>&)
{
    // A capture's dump comes through the SysEx gate; nothing else concerns it.
}

void BlockCapture::takeAnswer (const std::vector<uint8_t>& body)
{
    if (pending == none)
        return;

    const auto message = MinilogueXD::parse (body);
    // Invalid messages and dumps of other functions leave dumpReceived unchanged, so the timeout
    // keeps counting.
    if (! message.valid || ! isAwaitedDump (message.function))
        return;

    // A later dump before the next tick replaces the earlier one.
    lastDump = SysExCodec::unpackFrom7Bit (message.payload);
    dumpReceived = true;
}

void BlockCapture::timerCallback()
{
    if (pending == none)
    {
        stopTimer();
        return;
    }

    // The dump is handled on the tick rather than in takeAnswer, so a reply can wait up to 100 ms
    // before it is reported.
    if (dumpReceived)
    {
        stopTimer();
        handleDump();
        // The connection is released only if handleDump left nothing pending; an override that
        // leaves pending set keeps the connection.
        if (pending == none)
            releaseConnection();
        return;
    }

    // tick counts from 0, so ticks 0..29 keep waiting and the 31st tick without a reply gives up,
    // about 3.1 s after the request.
    if (tick++ < timeoutTicks)
        return;

    stopTimer();
    // The gate is told first, so the exchange is closed before timedOut reports and clears
    // pending.
    midi.gate.giveUp (this);
    timedOut();
    if (pending == none)
        releaseConnection();
}

void BlockCapture::timedOut()
{
    pending = none;
    status ("No dump received. Check the MIDI output is \"minilogue xd SOUND\".");
}

void BlockCapture::handleDump()
{
    // Kind and label are copied and pending is cleared before any formatting, so the capture
    // counts as finished whatever follows.
    const Pending kind = pending;
    const juce::String description = label;
    pending = none;

    const size_t n = lastDump.size();
    switch (kind)
    {
        case baselineCapture:
            // A baseline capture only replaces the baseline; nothing is written to the report.
            baseline = lastDump;
            status (withLength (wording.baselineStatus, n));
            log (withLength (wording.baselineLog, n));
            break;

        case fullDumpCapture:
        {
            const juce::String name (wording.fullDumpName);
            juce::StringArray lines { "", "--- full " + name + ": " + orIfEmpty (description, "(unlabelled)") + "   "
                                              + timeStamp() + " ---" };
            lines.addArray (fullDumpRows (lastDump));
            const bool written = append (lines);
            // The full dump becomes the baseline even when the report could not be written.
            baseline = lastDump;
            if (written)
            {
                status ("Full " + name + " written to " + reportFile.getFileName());
                log ("Full " + name + " of " + juce::String ((juce::int64) n) + " bytes appended to the report.\n");
            }
            else
            {
                status (notWrittenText());
                log (notWrittenText() + "\n");
            }
            break;
        }

        case changeCapture:
        {
            // An empty baseline, as before any baseline capture, gives the size line unless the
            // dump is empty too.
            const auto body = changeBody (baseline, lastDump, wording.areaTags, wording.noChangeLines);
            juce::StringArray lines { "", "--- " + orIfEmpty (description, "(unlabelled change)") + "   " + timeStamp()
                                              + " ---" };
            lines.addArray (body);
            const bool written = append (lines);
            // Each capture is compared with the previous one, whatever the outcome.
            baseline = lastDump;
            status (written ? juce::String (wording.changeStatus) : notWrittenText());
            log (body.joinIntoString ("\n"));
            break;
        }

        default:
            break;
    }
}

juce::String BlockCapture::notWrittenText() const
{
    return "Report NOT written - could not write to " + reportFile.getFullPathName() + ".";
}

bool BlockCapture::append (const juce::StringArray& lines)
{
    if (! reportFile.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::StringArray clean;
    for (const auto& line : lines)
        clean.add (line.removeCharacters ("\r\n"));

    juce::FileOutputStream out (reportFile, appendBufferBytes); // positioned at the end of an existing file
    // writeText turns each \n of the joined text into CR LF, and the trailing \n ends the last
    // line as well. A failed open or write returns before any flush.
    if (! out.openedOk() || ! out.writeText (clean.joinIntoString ("\n") + "\n", false, false, "\r\n"))
        return false;
    out.flush();
    // The status is checked after the flush, because buffered bytes only reach the file at that
    // point.
    return ! out.getStatus().failed();
}

void BlockCapture::status (const juce::String& text) const
{
    if (onStatus)
        onStatus (text);
}

void BlockCapture::log (const juce::String& text) const
{
    if (onLog)
        onLog (text);
}

juce::StringArray BlockCapture::changeBody (const std::vector<uint8_t>& before, const std::vector<uint8_t>& now,
                                            bool areaTags, const juce::StringArray& noChangeLines)
{
    // Dumps of different lengths are not compared byte by byte; the one line returned gives both
    // sizes.
    if (before.size() != now.size())
        return { "Dump sizes differ (" + juce::String ((juce::int64) before.size()) + " vs "
                 + juce::String ((juce::int64) now.size()) + ") - cannot compare." };

    std::vector<size_t> differing;
    for (size_t i = 0; i < now.size(); ++i)
        if (before[i] != now[i])
            differing.push_back (i);

    if (differing.empty())
        return noChangeLines;

    juce::StringArray lines { juce::String ((juce::int64) differing.size()) + " byte(s) changed:" };
    // k advances inside the inner loop, so each pass takes one run: changed positions 5, 6 and 9
    // give runs 5-6 and 9.
    for (size_t k = 0; k < differing.size();)
    {
        // One run of consecutive positions a..b.
        const size_t a = differing[k];
        size_t b = a;
        while (++k < differing.size() && differing[k] == b + 1)
            ++b;

        const auto position = a == b ? "byte " + juce::String ((juce::int64) a)
                                     : "bytes " + juce::String ((juce::int64) a) + "-" + juce::String ((juce::int64) b);
        // Positions are padded to 16 characters, so tags and hex start in the same column on
        // "byte" and "bytes" lines.
        juce::String line = "  " + position.paddedRight (' ', positionWidth);
        if (areaTags)
            line << (a >= knownAreaStart && b < knownAreaEnd ? "[known param area] " : "[UNMAPPED area]    ");
        line << hexRun (before, a, b) << "  ->  " << hexRun (now, a, b) << "   (dec " << decimalRun (before, a, b)
             << " -> " << decimalRun (now, a, b) << ")";
        lines.add (line);

        // The u16 line is added only for runs of exactly two bytes, read little-endian from
        // position a.
        if (b == a + 1)
            lines.add (juce::String::repeatedString (" ", wideIndent) + "as u16 little-endian: "
                       + juce::String (wideAt (before, a)) + " -> " + juce::String (wideAt (now, a)));
    }
    // The span runs from the first to the last changed position and can include unchanged bytes
    // between runs.
    lines.add ("  span: " + juce::String ((juce::int64) differing.front()) + " .. "
               + juce::String ((juce::int64) differing.back()));
    return lines;
}

juce::StringArray BlockCapture::fullDumpRows (const std::vector<uint8_t>& dump)
{
    juce::StringArray rows;
    // A 20-byte dump gives two rows with offsets "   0" and "  16", and the second row holds 4
    // bytes.
    for (size_t r = 0; r < dump.size(); r += bytesPerRow)
    {
        const size_t end = std::min (dump.size(), r + bytesPerRow);
        juce::String hex = juce::String ((juce::int64) r).paddedLeft (' ', offsetWidth) + "  ";
        std::string characters;
        for (size_t i = r; i < end; ++i)
        {
            hex << hexByte (dump[i]) << " ";
            const bool printable = dump[i] >= firstPrintable && dump[i] <= lastPrintable;
            // Bytes outside 0x20..0x7E show as '.', so control bytes cannot disturb the report's
            // text.
            characters += printable ? (char) dump[i] : '.';
        }
        rows.add (hex.paddedRight (' ', hexColumnsWidth) + " " + juce::String (characters));
    }
    return rows;
}

juce::String BlockCapture::timeStamp()
{
    return juce::Time::getCurrentTime().toString (true, true, false, true);
}
