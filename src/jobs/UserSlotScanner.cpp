/*
 * Runs a two-phase scan driven by a 25 ms timer and the SysEx gate. Phase 0 asks each module and
 * slot for its status and records the slots whose reply holds a printable name. Phase 1 then asks
 * each named oscillator slot for its data and parses its parameter list. Each request goes through
 * openExchange, whose onSent and onAnswer set the queued and awaiting flags that timerCallback
 * reads to wait, time out or send the next. finish writes the report and cache, and the cache is
 * parsed back at construction into the same names and params maps the lookups read.
 */
#include "jobs/UserSlotScanner.h"

#include "device/EditorFolder.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "device/TextFiles.h"

#include <algorithm>

// Shared empty results that namesOf and paramsOf return by reference for absent keys, so no lookup
// has to insert into the maps.
const UserSlotScanner::NameMap UserSlotScanner::emptyMap;
const UserSlotScanner::ParamList UserSlotScanner::emptyParams;

namespace
{
// The status scan runs module types from 1 up to the oscillator module, which is also the highest
// module parseCache accepts.
constexpr int lastModule = UnitUpload::oscillator;
// A SysEx data byte must stay below 0x80, so slot numbers are clamped to 7 bits before they go
// into a request.
constexpr int maxSlotByte = 127;
constexpr size_t packedStart = 3;           // payload bytes 0 to 2 are not interpreted
constexpr size_t rawHexBytes = 64;
constexpr size_t statusNameOffset = 18;     // unpacked status: the unit name, 16 bytes
constexpr size_t statusNameSize = 16;
constexpr size_t headerStart = 8;           // unpacked data: size and checksum come first
constexpr size_t minDataReply = 4;
constexpr size_t frameBytes = 8;            // F0, header and function, F7 around a payload
constexpr size_t countByte = 40;            // the unit header's parameter count, as unpacked
constexpr size_t infoHexEnd = 64;
constexpr int reportNameWidth = 20;
constexpr int slotNumberWidth = 2;
constexpr uint8_t firstPrintable = 0x20;
constexpr uint8_t lastPrintable = 0x7E;

// Written into the cache's unit field when a parameter has no unit, and read back as an empty
// unit.
const juce::String noDash = "-";

// Bytes F0 01 with from 0 and to 64 give "F0 01 ". Each byte becomes two upper-case digits and a
// space, and to is cut to the vector's size.
juce::String hexBytes (const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    juce::String text;
    for (size_t i = from; i < std::min (to, bytes.size()); ++i)
        text << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase() << " ";
    return text;
}

juce::String cleanParamName (const std::string& name)
{
    // These three characters separate the cache's columns, items and fields, so each becomes a
    // space and a name cannot split a line.
    return juce::String (name).replaceCharacters ("|~\t", "   ");
}

std::vector<uint8_t> request (int channel, uint8_t function, int module, int slot)
{
    // Eight bytes without F0 and F7. The channel goes into the second byte, and the module and
    // slot end the message.
    return { MinilogueXD::korgId,
             MinilogueXD::channelByte (channel),
             MinilogueXD::modelId[0],
             MinilogueXD::modelId[1],
             MinilogueXD::modelId[2],
             function,
             (uint8_t) module,
             (uint8_t) slot };
}
} // namespace

// The folder is worked out once, and readCache fills names and params from the last scan, so the
// lookups answer before any scan runs.
UserSlotScanner::UserSlotScanner (MidiIOManager& m) : midi (m), folder (EditorFolder::documents())
{
    midi.listeners.add (this);
    readCache();
}

UserSlotScanner::~UserSlotScanner()
{
    // The same teardown as finish, without files or callbacks, so destroying a running scan leaves
    // neither the gate nor the connection held.
    stopTimer();
    midi.listeners.remove (this);
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

juce::File UserSlotScanner::getReportFile() const { return folder.getChildFile ("user-slots.txt"); }
juce::File UserSlotScanner::getCacheFile() const { return folder.getChildFile ("user-slots-cache.tsv"); }

const UserSlotScanner::NameMap& UserSlotScanner::namesOf (int module) const
{
    const auto found = names.find (module);
    return found != names.end() ? found->second : emptyMap;
}

const UserSlotScanner::ParamList& UserSlotScanner::paramsOf (int module, int slotIndex) const
{
    // Both levels use find rather than operator[], so asking about an unknown module or slot adds
    // nothing.
    const auto ofModule = params.find (module);
    if (ofModule == params.end())
        return emptyParams;
    const auto found = ofModule->second.find (slotIndex);
    return found != ofModule->second.end() ? found->second : emptyParams;
}

juce::StringArray UserSlotScanner::paramNamesFor (int module, const juce::String& unitName) const
{
    const auto wanted = unitName.trim();
    // The map walks slots in ascending order, so the lowest matching slot with parameters wins. A
    // matching slot without parameters is passed over.
    for (const auto& [slotIndex, name] : namesOf (module))
    {
        const auto& list = paramsOf (module, slotIndex);
        if (list.empty() || ! name.trim().equalsIgnoreCase (wanted))
            continue;
        juce::StringArray result;
        for (const auto& p : list)
            result.add (juce::String (p.name));
        return result;
    }
    return {};
}

void UserSlotScanner::status (const juce::String& text) const
{
    if (onStatus)
        onStatus (text);
}

// ---- start, cancel, finish --------------------------------------------------------------------------------------

void UserSlotScanner::start (int)
{
    // A second start while running is ignored without any status text.
    if (running)
        return;

    if (! midi.claimSysEx (this, "Scan User Slots"))
    {
        status ("Can't start - " + midi.sysExHolderName()
                + " is already using the SysEx connection. Try again once it finishes.");
        return;
    }

    slotsPerType = slotsPerModule;
    moduleType = 1;
    slot = 0;
    slotInfos.clear();
    anyReply = false;
    // The known maps move aside so the scan fills fresh ones; keepKnownWhenNothingAnswered later
    // decides whether they come back.
    namesBefore = std::move (names);
    paramsBefore = std::move (params);
    // Moved-from maps are valid but unspecified, so they are cleared before the scan fills them.
    names.clear();
    params.clear();
    phase = 0;
    oscSlotsToRead.clear();
    readIndex = 0;
    problems.clear();
    running = true;
    awaiting = false;
    startTimer (timerMs);
    // The first request goes out now rather than on the first tick; from here the timer only
    // watches the flags.
    requestNext();
}

void UserSlotScanner::cancel()
{
    if (! running)
        return;

    // Unlike finish, nothing is written. The names gathered so far stay only if some reply came.
    stopTimer();
    running = false;
    queued = false;
    midi.gate.forget (this);
    midi.releaseSysEx (this);
    keepKnownWhenNothingAnswered();
    status ("User slot scan cancelled.");
    if (onFinished)
        onFinished();
}

// A scan that got no reply at all (a silent synthesizer, or a cancel before any answer) keeps what was known: it
// says nothing about the slots. A synthesizer that answers every slot as empty does replace it.
void UserSlotScanner::keepKnownWhenNothingAnswered()
{
    if (! anyReply)
    {
        names = std::move (namesBefore);
        params = std::move (paramsBefore);
    }
    namesBefore.clear();
    paramsBefore.clear();
}

void UserSlotScanner::finish()
{
    stopTimer();
    running = false;
    queued = false;
    midi.gate.forget (this);
    midi.releaseSysEx (this);

    // The report is written even when no slot had a name; it then carries the lines saying so.
    const bool reportWritten = writeReport();
    // Without a named slot the cache keeps the last scan that found something.
    const bool cacheWritten = slotInfos.empty() || writeCache();
    // A cache that was not text has been written anew: there is nothing more to say about it.
    if (! slotInfos.empty() && cacheWritten)
        cacheNote.clear();
    // Runs after the cache was written from slotInfos, so a restore touches only the in-memory
    // maps.
    keepKnownWhenNothingAnswered();

    // A report failure is named first, so when both files fail only the report's path appears.
    if (! reportWritten)
        status ("The user slot scan ended, but its report could not be written to " + getReportFile().getFullPathName()
                + ".");
    else if (! cacheWritten)
        status ("The user slot scan ended, but its cache could not be written to " + getCacheFile().getFullPathName()
                + ".");
    else
        status ("Found " + juce::String ((int) slotInfos.size()) + " user slots -> " + getReportFile().getFullPathName());

    if (onFinished)
        onFinished();
}

// ---- requests, ticks and replies ----------------------------------------------------------------------------------

void UserSlotScanner::requestNext()
{
    if (! running)
        return;

    if (phase == 1)
    {
        // A readIndex past the list's end, after a last reply, a refusal or a timeout, finishes
        // the scan.
        if (readIndex >= oscSlotsToRead.size())
        {
            finish();
            return;
        }
        const int s = oscSlotsToRead[readIndex];
        // The exchange expects the data function back for the same module and slot, so an answer
        // for another slot is not taken for this one.
        openExchange (MinilogueXD::userSlotDataRequest, MinilogueXD::userSlotData, UnitUpload::oscillator,
                      std::clamp (s, 0, maxSlotByte));
        status ("Reading parameter names - oscillator slot " + juce::String (s + 1) + " ("
                + juce::String ((int) readIndex + 1) + "/" + juce::String ((int) oscSlotsToRead.size()) + ")");
        return;
    }

    // Phase 0 steps through advanceSlot: module 1 slot 15 moves on to module 2 slot 0. Past the
    // last module the code below sets up phase 1.
    if (moduleType <= lastModule)
    {
        openExchange (MinilogueXD::userSlotStatusRequest, MinilogueXD::userSlotStatus,
                      std::clamp (moduleType, 1, lastModule), std::clamp (slot, 0, maxSlotByte));
        status ("Scanning user slots - module type " + juce::String (moduleType) + ", slot " + juce::String (slot + 1)
                + "/" + juce::String (slotsPerType));
        return;
    }

    // The slots to read come from names, which by now holds only this scan's answers, in ascending
    // slot order.
    oscSlotsToRead.clear();
    for (const auto& entry : namesOf (UnitUpload::oscillator))
        oscSlotsToRead.push_back (entry.first);
    readIndex = 0;

    // Without any named oscillator there is nothing to read, and the scan ends after phase 0.
    if (oscSlotsToRead.empty())
    {
        finish();
        return;
    }
    phase = 1;
    awaiting = false;
    // This recursion runs once: with phase set to 1, the call returns from the branch above.
    requestNext();
}

void UserSlotScanner::openExchange (uint8_t requestFunction, uint8_t answerFunction, int module, int slotIndex)
{
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = "Scan User Slots";
    // The channel is read at each request, so a channel change applies from the next slot on.
    exchange.message = request (midi.midiChannel.load(), requestFunction, module, slotIndex);
    // The answer names the module and slot it answers; one naming others is left, and the request stays open.
    exchange.expect = SysExGate::dumpAnswer (answerFunction);
    exchange.expect.module = module;
    exchange.expect.slot = slotIndex;
    exchange.onSent = [this] {
        queued = false;
        // The timeout count starts only once the request is sent, so time spent waiting in the
        // gate is not counted against the reply.
        awaiting = true;
        ticks = 0;
    };
    exchange.onAnswer = [this] (const std::vector<uint8_t>& body) { takeAnswer (body); };
    queued = true;
    // Cleared while queued, so a tick in between neither times out nor sends another request.
    awaiting = false;
    midi.gate.open (std::move (exchange));
}

void UserSlotScanner::advanceSlot()
{
    // With slotsPerType 16, slot 15 wraps to 0 and moduleType goes up by one.
    if (++slot >= slotsPerType)
    {
        slot = 0;
        ++moduleType;
    }
}

void UserSlotScanner::timerCallback()
{
    if (! running)
        return;
    // The gate sends the request when its turn comes (after a settling time).
    if (queued)
        return;

    if (! awaiting)
    {
        requestNext();
        return;
    }

    // ticks is compared before it is incremented, so status gets 12 ticks of 25 ms and times out
    // on the 13th. Data gets 120 ticks, the 3 s the problem text names.
    const int limit = phase == 0 ? statusTimeoutTicks : dataTimeoutTicks;
    if (ticks < limit)
    {
        ++ticks;
        return;
    }

    awaiting = false;
    // The gate lets go of this exchange before requestNext opens another for the same holder.
    midi.gate.giveUp (this);
    if (phase == 1)
    {
        // The index is checked before it is read and advanced either way, so a timeout never
        // stalls phase 1.
        if (readIndex < oscSlotsToRead.size())
            problems.add ("    osc slot " + juce::String (oscSlotsToRead[readIndex] + 1)
                          + ": no data reply within 3 s (timed out)");
        ++readIndex;
    }
    else
    {
        advanceSlot();
    }
    requestNext();
}

void UserSlotScanner::sysExReceived (const std::vector<uint8_t>&)
{
    // The scanner's answers come through the SysEx gate; nothing else concerns it.
}

void UserSlotScanner::takeAnswer (const std::vector<uint8_t>& body)
{
    // Cleared even when the scan is no longer running, so no flag is left set.
    awaiting = false;
    if (! running)
        return;

    const auto parsed = MinilogueXD::parse (body);
    // An answer carrying the other phase's function falls through to the refusal path below.
    if (phase == 0 && parsed.function == MinilogueXD::userSlotStatus)
    {
        takeStatusReply (parsed.payload);
        return;
    }
    if (phase == 1 && parsed.function == MinilogueXD::userSlotData)
    {
        takeDataReply (parsed.payload);
        return;
    }

    // Refused (0x24): the slot counts as one that did not answer.
    if (phase == 1)
    {
        if (readIndex < oscSlotsToRead.size())
            problems.add ("    osc slot " + juce::String (oscSlotsToRead[readIndex] + 1)
                          + ": the synth refused the data request");
        ++readIndex;
    }
    else
    {
        advanceSlot();
    }
    // A refused slot moves on exactly like a timed-out one, and the next request goes out at once.
    requestNext();
}

void UserSlotScanner::takeStatusReply (const std::vector<uint8_t>& payload)
{
    // Any status reply counts, even one without a name, so a synthesizer whose slots are all empty
    // still replaces the known names.
    anyReply = true;
    const auto rawHex = hexBytes (payload, 0, rawHexBytes);

    juce::String name;
    // The name is read from the unpacked payload. A zero byte ends it and bytes outside 0x20 to
    // 0x7E are dropped: "Wave" followed by a zero gives "Wave".
    const auto unpacked = UnitUpload::unpackFrom (payload, packedStart);
    for (size_t i = statusNameOffset; i < std::min (unpacked.size(), statusNameOffset + statusNameSize); ++i)
    {
        const auto c = unpacked[i];
        if (c == 0)
            break;
        if (c >= firstPrintable && c <= lastPrintable)
            name << juce::String::charToString ((juce::juce_wchar) c);
    }
    name = name.trim();

    // A slot without a printable name is not listed, so empty slots leave no entry in slotInfos or
    // names.
    if (name.isNotEmpty())
    {
        slotInfos.push_back ({ moduleType, slot, name, rawHex });
        names[moduleType][slot] = name;
    }

    awaiting = false;
    advanceSlot();
    requestNext();
}

void UserSlotScanner::takeDataReply (const std::vector<uint8_t>& payload)
{
    anyReply = true;
    if (readIndex < oscSlotsToRead.size())
    {
        const int s = oscSlotsToRead[readIndex];
        const auto slotText = "    osc slot " + juce::String (s + 1) + ": ";

        if (payload.size() < minDataReply)
        {
            // frameBytes is added so the text gives the length of the whole message: a payload of
            // 2 bytes reads as 10.
            problems.add (slotText + "the synth returned an EMPTY data reply (" + juce::String ((int) (payload.size() + frameBytes))
                          + " bytes, no info block)");
        }
        else
        {
            // The block whose checksum holds when there is one, else either unpack offset.
            const auto chosen = UnitUpload::chooseSlotBlock (payload);
            const auto fromThird = UnitUpload::unpackFrom (payload, packedStart);
            std::vector<std::vector<uint8_t>> candidates;
            // Without a confirmed checksum, unpacking from payload byte 3 and then from byte 2 are
            // both tried, and the first that parses is kept.
            if (chosen.confirmed)
                candidates.push_back (chosen.block);
            else
                candidates = { fromThird, UnitUpload::unpackFrom (payload, packedStart - 1) };

            bool parsed = false;
            for (const auto& block : candidates)
            {
                std::string unitName;
                ParamList list;
                // The first 8 unpacked bytes hold the size and checksum, so parsing starts at
                // headerStart. A block of 8 bytes or fewer is passed over.
                if (block.size() > headerStart
                    && UnitUpload::parseInfoBlock (block.data() + headerStart, block.size() - headerStart, unitName, list))
                {
                    // Parameters are stored under the oscillator module and the slot being read;
                    // the parsed unit name is not used.
                    params[UnitUpload::oscillator][s] = std::move (list);
                    parsed = true;
                    break;
                }
            }

            // The diagnostic always describes the unpacking from byte 3, whichever candidates were
            // tried.
            if (! parsed)
                problems.add (slotText + "reply " + juce::String ((int) payload.size()) + " bytes, unpacked "
                              + juce::String ((int) fromThird.size()) + ", count byte "
                              + (fromThird.size() > countByte ? juce::String ((int) fromThird[countByte]) : juce::String ("n/a"))
                              + ", info: " + hexBytes (fromThird, headerStart, infoHexEnd).trim());
        }
    }

    awaiting = false;
    // readIndex moves on whatever the outcome, so each slot is asked once per scan.
    ++readIndex;
    requestNext();
}

// ---- files ----------------------------------------------------------------------------------------------------------

bool UserSlotScanner::writeReport() const
{
    juce::StringArray lines { "=== minilogue xd installed user slots (logue SDK) ===",
                              "Queried with User Slot Status request 0x19 -> reply 0x49.",
                              "Module type numbering is not yet confirmed; the raw reply bytes",
                              "are included so the layout can be checked.",
                              "" };

    // A line looks like "module 1  slot  3  name: " followed by the name padded to 20 characters
    // and then the raw hex. The slot is shown 1-based.
    for (const auto& info : slotInfos)
        lines.add ("module " + juce::String (info.module) + "  slot "
                   + juce::String (info.slot + 1).paddedLeft (' ', slotNumberWidth) + "  name: "
                   + info.name.paddedRight (' ', reportNameWidth) + "  raw: " + info.rawHex);

    if (slotInfos.empty())
    {
        lines.add ("No user slots answered. Either none are installed, or the");
        lines.add ("module type numbering differs from what was assumed (1-4).");
    }

    if (! problems.isEmpty())
    {
        lines.add ("");
        lines.add ("Slots whose parameter names could NOT be read (0x1A -> 0x4A):");
        lines.addArray (problems);
    }

    return TextFiles::writeWithCrLf (getReportFile(), lines.joinIntoString ("\n") + "\n");
}

bool UserSlotScanner::writeCache() const
{
    juce::StringArray lines;
    for (const auto& info : slotInfos)
    {
        // The cache keeps 0-based slots, unlike the report. A line is module, TAB, slot, TAB,
        // name, optionally followed by TAB and items such as "Cutoff~0~100~%|Shape~0~1023~-".
        auto line = juce::String (info.module) + "\t" + juce::String (info.slot) + "\t" + info.name;
        const auto& list = paramsOf (info.module, info.slot);
        if (! list.empty())
        {
            juce::StringArray items;
            for (const auto& p : list)
                items.add (cleanParamName (p.name) + "~" + juce::String (p.min) + "~" + juce::String (p.max) + "~"
                           + (p.unit.empty() ? noDash : juce::String (p.unit)));
            line << "\t" << items.joinIntoString ("|");
        }
        lines.add (line);
    }
    return TextFiles::writeWithCrLf (getCacheFile(), lines.joinIntoString ("\n") + "\n");
}

void UserSlotScanner::readCache()
{
    const auto file = getCacheFile();
    TextFiles::ReadFailure failure;
    // A missing or unreadable file leaves the maps empty, as constructed; only a file that is not
    // text sets cacheNote.
    if (const auto text = TextFiles::read (file, maxCacheBytes, failure))
        parseCache (*text, names, params);
    else if (failure == TextFiles::ReadFailure::notText)
        cacheNote = "The user slot cache " + file.getFullPathName()
                    + " is not valid UTF-8 text and was not read; the next Scan User Slots writes it anew.";
}

void UserSlotScanner::parseCache (const juce::String& text, std::map<int, NameMap>& namesOut,
                                  std::map<int, std::map<int, ParamList>>& paramsOut)
{
    constexpr int nameOnly = 3;
    constexpr int withParams = 4;
    constexpr int paramFields = 4;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto fields = TextFiles::split (line, '\t');
        // Three fields give a name only and four add parameters; a line with any other count is
        // skipped.
        if (fields.size() != nameOnly && fields.size() != withParams)
            continue;

        const int module = TextFiles::leadingInt (fields[0]);
        const int slotIndex = TextFiles::leadingInt (fields[1]);
        const auto name = fields[2].trim();
        // The same ranges a scan can produce, so a hand-edited line cannot add a module or slot
        // the scanner never asks about.
        if (module < 1 || module > lastModule || slotIndex < 0 || slotIndex >= slotsPerModule || name.isEmpty())
            continue;

        namesOut[module][slotIndex] = name;
        if (fields.size() != withParams)
            continue;

        ParamList list;
        for (const auto& item : TextFiles::split (fields[3], '|'))
        {
            const auto parts = TextFiles::split (item, '~');
            // One malformed item drops the whole list for that slot, while the name already stored
            // stays.
            if (parts.size() != paramFields)
            {
                list.clear();
                break;
            }
            list.push_back ({ parts[0].toStdString(), TextFiles::leadingInt (parts[1]), TextFiles::leadingInt (parts[2]),
                              parts[3] == noDash ? std::string() : parts[3].toStdString() });
        }
        if (! list.empty())
            paramsOut[module][slotIndex] = std::move (list);
    }
}
