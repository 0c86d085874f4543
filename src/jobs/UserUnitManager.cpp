/*
 * Reads unit archives into UnitFile records, checks them, and keeps each good unit's parameters by
 * module and lower-case name, in memory and as a manifest copy in the units folder that the
 * constructor reads back. parseUnitStream lets UnitArchive unpack the bytes within the size
 * limits, fillFromManifest reads the header, and the later checks turn the first disagreement into
 * one error sentence. For a slot read or an install, openExchange hands the message to the SysEx
 * gate and takeAnswer routes the answer to handleDump or handleInstallReply, while timerCallback
 * ends an exchange that stays silent. Both endings go idle and give back the gate and the SysEx
 * connection before onStatus runs.
 */
#include "jobs/UserUnitManager.h"

#include "device/EditorFolder.h"
#include "device/FolderListing.h"
#include "device/JsonGuard.h"
#include "device/MinilogueXD.h"
#include "device/TextFiles.h"
#include "jobs/UnitArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// How many leading bytes of a slot dump the status text shows in hex when its layout is not
// confirmed.
constexpr size_t dumpHexBytes = 24;
// Where the loaded payload is compared inside the unpacked slot block: the block must hold these
// bytes plus the whole payload.
constexpr size_t slotDataOffset = 8;
// Inclusive bounds shared by openExchange's expect list and takeAnswer's routing, so both accept
// the same 15 install statuses.
constexpr uint8_t firstReplyStatus = 0x21;
constexpr uint8_t lastReplyStatus = 0x2F;
// DEL, dropped together with the control characters below space when a unit name becomes a file
// name.
constexpr juce::juce_wchar deleteChar = 0x7F;

// Install replies that name their reason; the other codes of the range show as "status 0x" + two digits.
struct Refusal
{
    uint8_t fn;
    const char* text;
};
// handleInstallReply scans the whole table without stopping at a match, so if an fn appeared twice
// the later text would win.
constexpr Refusal refusals[] = {
    { 0x24, "data load error" },
    { 0x26, "data format error" },
    { 0x27, "user data size error" },
    { 0x28, "user data CRC error" },
    { 0x29, "target error (wrong synth model or module)" },
    { 0x2A, "API version not supported by this synth's firmware" },
    { 0x2B, "unit too large for this module" },
    { 0x2C, "module error" },
    { 0x2D, "slot error" },
    { 0x2E, "unit format error" },
    { 0x2F, "internal error" },
};

// notZipText and manifestUnreadableText each stand for two causes: a file that cannot be opened
// reads like a non-zip one, and a JSON failure like an unreadable entry.
const juce::String notZipText = "That file is not a valid unit file (it is not a zip archive).";
const juce::String manifestUnreadableText = "The manifest.json inside the unit file could not be read.";
const juce::String payloadEmptyText = "The payload inside the unit file is empty.";

// Clamped as a double before the cast, because casting an out-of-range double to int is undefined;
// 3e10 gives INT_MAX, and in-range values truncate toward zero, so -2.7 gives -2.
int clampToInt (double value)
{
    if (std::isnan (value))
        return 0;
    return (int) std::clamp (value, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

// A number field as an int, saturated; a string counts by the integer it begins with.
int intFrom (const juce::var& value) { return clampToInt (JsonGuard::numberOf (value)); }

// An id that is not exactly 0 stays declared, also where truncation would make it 0 (0.5, "0.5").
int idFrom (const juce::var& value)
{
    // A nonzero number keeps its sign and saturates (5e12 gives INT_MAX); -0.3 truncates to 0 and
    // so becomes 1.
    if (const double number = JsonGuard::numberOf (value); number != 0.0)
    {
        const int id = clampToInt (number);
        return id != 0 ? id : 1;
    }
    // Only the number the text begins with counts: "0.5" is declared, "0e5" and "v1" are not.
    if (! value.isString())
        return 0;
    // Leading blanks go, then the longest run of signs, dots and digits is kept; any nonzero digit
    // in it declares the id, so " -0.05x" gives 1.
    const auto leading = TextFiles::trimBlanksStart (value.toString()).initialSectionContainingOnly ("+-.0123456789");
    return leading.containsAnyOf ("123456789") ? 1 : 0;
}

// Exact match only: the caller lower-cases the word first, so "ModFX" matches, but surrounding
// blanks are not trimmed and " osc" gives 0.
int moduleOfWord (const juce::String& word)
{
    if (word == "modfx")
        return UnitUpload::modFx;
    if (word == "delfx")
        return UnitUpload::delayFx;
    if (word == "revfx")
        return UnitUpload::reverbFx;
    if (word == "osc")
        return UnitUpload::oscillator;
    return 0;
}

// One element of "params": [name, min, max, unit], an object with a "name", or any value as the name.
void addParam (const juce::var& element, UserUnitManager::UnitFile& record)
{
    // Positions in the array form; items past unitItem are still shown in the details.
    constexpr int nameItem = 0;
    constexpr int minItem = 1;
    constexpr int maxItem = 2;
    constexpr int unitItem = 3;

    UnitUpload::Param p;
    juce::String name;
    juce::StringArray details;

    // Each item after the name goes into the details, so ["Depth", 0, 100, "%", "x"] gives "Depth
    // [0, 100, %, x]", while the Param stores only min, max and unit.
    if (const auto* items = element.getArray())
    {
        const int size = items->size();
        if (size > nameItem)
            name = (*items)[nameItem].toString();
        if (size > minItem)
            p.min = intFrom ((*items)[minItem]);
        if (size > maxItem)
            p.max = intFrom ((*items)[maxItem]);
        if (size > unitItem)
            p.unit = (*items)[unitItem].toString().toStdString();
        for (int i = minItem; i < size; ++i)
            details.add ((*items)[i].toString());
    }
    else if (element.getDynamicObject() != nullptr)
    {
        name = element.getProperty ("name", {}).toString();
    }
    else
    {
        // A string or number is the name as text, so 7 gives "7".
        name = element.toString();
    }

    // Every element adds exactly one entry to params, paramNames and paramLines, so the three stay
    // index-aligned even for empty names.
    if (name.isEmpty())
        name = "(unnamed)";
    p.name = name.toStdString();

    record.params.push_back (p);
    record.paramNames.add (name);
    record.paramLines.add (details.isEmpty() ? name : name + "  [" + details.joinIntoString (", ") + "]");
}

// Control characters and DEL are removed before JUCE's file-name legaliser sees the name.
juce::String legalFileName (const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= ' ' && *p != deleteChar)
            kept += juce::String::charToString (*p);
    return juce::File::createLegalFileName (kept);
}

// Stores and lookups both go through this, so names match per module regardless of case.
UserUnitManager::Key keyOf (int module, const juce::String& name) { return { module, name.toLowerCase() }; }
} // namespace

// The remembered units are read here, so paramNamesFor answers before any unit file is loaded in
// this session.
UserUnitManager::UserUnitManager (MidiIOManager& m) : midi (m)
{
    midi.listeners.add (this);
    readRememberedUnits();
}

UserUnitManager::~UserUnitManager()
{
    // The timer stops first, so no tick can reach endExchange while the manager is being torn
    // down.
    stopTimer();
    midi.listeners.remove (this);
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

// ---- unit files ---------------------------------------------------------------------------------------------------

UserUnitManager::UnitFile UserUnitManager::parseUnitFile (const juce::File& file)
{
    // A missing path or one that cannot be opened gets the same text as a file that is not a zip.
    juce::FileInputStream in (file);
    if (file.existsAsFile() && in.openedOk())
        return parseUnitStream (in);

    UnitFile record;
    record.error = notZipText;
    return record;
}

UserUnitManager::UnitFile UserUnitManager::parseUnitStream (juce::InputStream& in)
{
    UnitFile record;
    const UnitArchive archive (in, { maxUnitFileBytes, maxArchiveEntries, maxManifestBytes, maxPayloadBytes });

    switch (archive.result)
    {
        case UnitArchive::Result::tooLarge:
            record.error = "That file is too large to be a unit file (over 4 MB).";
            return record;
        case UnitArchive::Result::notZip: record.error = notZipText; return record;
        case UnitArchive::Result::entryNameNotText:
            record.error = "That file is not a valid unit file (the name of an entry inside it is not valid UTF-8 "
                           "text).";
            return record;
        case UnitArchive::Result::tooManyEntries:
            record.error = "That file is not a valid unit file (it holds more than " + juce::String (maxArchiveEntries)
                           + " entries).";
            return record;
        case UnitArchive::Result::missingEntry:
            record.error = "The unit file is missing its manifest.json or its payload.";
            return record;
        case UnitArchive::Result::manifestUnreadable: record.error = manifestUnreadableText; return record;
        // These three outcomes fall through so that the manifest is still read: a manifest failure
        // outranks a payload problem in the reported error.
        case UnitArchive::Result::ok:
        case UnitArchive::Result::payloadEmpty:
        case UnitArchive::Result::payloadTooLarge: break;
    }

    if (! fillFromManifest (archive.manifest, record))
    {
        record.error = manifestUnreadableText;
        return record;
    }

    if (archive.result == UnitArchive::Result::payloadTooLarge)
    {
        record.error = "The payload inside the unit file is too large to be a unit (over 1 MB).";
        return record;
    }
    if (archive.result == UnitArchive::Result::payloadEmpty)
    {
        record.error = payloadEmptyText;
        return record;
    }
    // The payload is kept only once both payload checks have passed.
    record.payload = archive.payload;

    // A refusal quotes the manifest's values as it writes them, not as they were read ("99999999999", not the int it
    // saturates to; "FX", not "fx").
    if (record.numParamDeclared >= 0 && record.numParamDeclared != (int) record.params.size())
    {
        // A count of -1 (absent) or any other negative value skips this check; num_param 3 with 2
        // listed parameters is refused.
        record.error = "The manifest disagrees with itself: it says num_param is "
                       + JsonGuard::writtenValue (record.manifestText, { "header", "num_param" }) + " but lists "
                       + juce::String ((int) record.params.size()) + " parameters.";
        return record;
    }
    // Checked after the parameter count, so a manifest with both faults reports the count.
    if (record.module == 0)
    {
        record.error = "Unknown module type \"" + JsonGuard::writtenValue (record.manifestText, { "header", "module" })
                       + "\" in the manifest.";
        return record;
    }
    // Blanks are trimmed and ASCII case is ignored, so " Minilogue-XD " passes; the refusal quotes
    // the platform untrimmed.
    if (! TextFiles::equalsAsciiIgnoringCase (TextFiles::trimBlanks (record.platform), "minilogue-xd"))
    {
        record.error = "This unit is built for \"" + record.platform + "\", not the minilogue xd.";
        return record;
    }

    // ok is set only here, after every check has passed.
    record.ok = true;
    return record;
}

bool UserUnitManager::fillFromManifest (const juce::String& json, UnitFile& record)
{
    // The parser recurses and reads numbers without overflow checks: it sees only text within its limits.
    if (! JsonGuard::admits (json, maxJsonDepth))
        return false;

    juce::var top;
    // The top level must be a JSON object; an array or a bare value fails.
    if (juce::JSON::parse (json, top).failed() || top.getDynamicObject() == nullptr)
        return false;
    const auto header = top.getProperty ("header", {});
    if (header.getDynamicObject() == nullptr)
        return false;

    // A missing key gives a void var, whose text is empty.
    const auto text = [&header] (const char* key) { return header.getProperty (key, {}).toString(); };
    const auto value = [&header] (const char* key) { return header.getProperty (key, {}); };

    // Kept verbatim so that writtenValue can quote fields as written and rememberUnit can save the
    // manifest unchanged.
    record.manifestText = json;
    record.name = text ("name");
    record.version = text ("version");
    record.api = text ("api");
    record.platform = text ("platform");
    record.moduleText = text ("module").toLowerCase();
    record.devId = idFrom (value ("dev_id"));
    record.prgId = idFrom (value ("prg_id"));
    // Presence decides: a key that is present gives intFrom's value even when it is 0.
    record.numParamDeclared = header.hasProperty ("num_param") ? intFrom (value ("num_param")) : -1;

    // An unknown word leaves module as the caller set it; both callers pass fresh records, so it
    // stays 0.
    if (const int module = moduleOfWord (record.moduleText); module != 0)
        record.module = module;

    // Cleared so that a reused record does not keep parameters from an earlier manifest.
    record.params.clear();
    record.paramNames.clear();
    record.paramLines.clear();
    // A missing or non-array "params" gives no parameters, which agrees only with num_param 0 or
    // an absent num_param.
    if (const auto* list = header.getProperty ("params", {}).getArray())
        for (const auto& element : *list)
            addParam (element, record);

    return true;
}

juce::File UserUnitManager::getUnitsDir() const
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    base = base.getChildFile ("Application Support");
#endif
    return base.getChildFile ("PiOmega+").getChildFile ("units");
}

void UserUnitManager::rememberUnit (const UnitFile& record)
{
    if (! record.ok)
        return;

    // Set before the write, so handleDump's comparison works even when the manifest cannot be
    // saved.
    loadedPayload = record.payload;

    // A unit that cannot be written is still known for this session.
    const auto file = getUnitsDir().getChildFile (juce::String (record.module) + "-" + legalFileName (record.name) + ".json");
    // The same module and name overwrite the earlier file. Names that differ only in case get
    // separate files but one key, so the one later in name order wins at the next start.
    TextFiles::writeWithCrLf (file, record.manifestText);

    // Stored after the write and whatever its result, so memory holds the unit either way.
    store (record);
    if (onUnitsChanged)
        onUnitsChanged();
}

// Replaces any entry under the same key, so the last record stored for a name wins.
void UserUnitManager::store (const UnitFile& record)
{
    const auto key = keyOf (record.module, record.name);
    paramNames[key] = record.paramNames;
    params[key] = record.params;
}

void UserUnitManager::readRememberedUnits()
{
    const auto dir = getUnitsDir();
    if (! dir.isDirectory())
        return;

    // Listed by name bytes: a name that is not text is counted, never made into a file. Sorted, so which file wins
    // for a name does not depend on the order the folder lists them in.
    FolderListing listing (dir, ".json");
    // Set only when something was skipped, and phrased in the singular for exactly one file.
    if (listing.namesNotText > 0)
        unitsNote = "Skipped " + juce::String (listing.namesNotText)
                    + (listing.namesNotText == 1 ? " remembered unit file whose name is"
                                                 : " remembered unit files whose names are")
                    + " not valid UTF-8 text in " + dir.getFullPathName() + ".";
    auto& files = listing.files;
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    // Capped after sorting, so the first maxRememberedUnits names in byte order are the ones kept.
    if (files.size() > maxRememberedUnits)
        files.removeRange (maxRememberedUnits, files.size() - maxRememberedUnits);

    for (const auto& file : files)
    {
        // Read capped at the manifest limit; a failed read gives an empty optional and the file is
        // skipped.
        const auto text = TextFiles::read (file, maxManifestBytes);
        UnitFile record;
        // Only a known module and a name are needed to store parameters; platform, payload and
        // count are not checked here.
        if (text && fillFromManifest (*text, record) && record.module != 0 && record.name.isNotEmpty())
            store (record);
    }
}

juce::StringArray UserUnitManager::paramNamesFor (int module, const juce::String& unitName) const
{
    // Only the query is trimmed; stored names keep whatever blanks the manifest gave them.
    const auto found = paramNames.find (keyOf (module, unitName.trim()));
    return found != paramNames.end() ? found->second : juce::StringArray();
}

std::vector<UnitUpload::Param> UserUnitManager::paramsFor (int module, const juce::String& unitName) const
{
    const auto found = params.find (keyOf (module, unitName.trim()));
    return found != params.end() ? found->second : std::vector<UnitUpload::Param>();
}

// ---- slot read and install replies --------------------------------------------------------------------------------

void UserUnitManager::sysExReceived (const std::vector<uint8_t>&)
{
    // The manager's answers come through the SysEx gate; nothing else concerns it.
}

juce::String UserUnitManager::connectionName() const
{
    return mode == installing ? "the unit install" : "the user slot read";
}

void UserUnitManager::openExchange (std::vector<uint8_t> message)
{
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = connectionName();
    exchange.message = std::move (message);
    // An install expects every status in the range; a read expects only the dump for this module
    // and slot.
    if (mode == installing)
    {
        // Any status answers an install.
        for (int f = firstReplyStatus; f <= lastReplyStatus; ++f)
            exchange.expect.functions.push_back ((uint8_t) f);
    }
    else
    {
        exchange.expect = SysExGate::dumpAnswer (MinilogueXD::userSlotData);
        exchange.expect.module = moduleType;
        exchange.expect.slot = slot;
    }
    // Clearing queued and ticks when the gate actually sends makes the timeout count from the
    // send, not from the wait in the queue.
    exchange.onSent = [this] {
        queued = false;
        ticks = 0;
    };
    exchange.onAnswer = [this] (const std::vector<uint8_t>& body) { takeAnswer (body); };
    // Set before open: if the gate sends at once and calls onSent inside open, setting it
    // afterwards would leave queued stuck at true and the timeout would never count.
    queued = true;
    ticks = 0;
    midi.gate.open (std::move (exchange));
}

void UserUnitManager::takeAnswer (const std::vector<uint8_t>& body)
{
    // An answer arriving after the exchange ended is ignored.
    if (mode == idle)
        return;
    // The length is checked before the model bytes at modelOffset are compared, so a short body is
    // dropped without being read past its end.
    if (body.size() < MinilogueXD::headerSize || body[0] != MinilogueXD::korgId
        || ! std::equal (std::begin (MinilogueXD::modelId), std::end (MinilogueXD::modelId),
                         body.begin() + (long) MinilogueXD::modelOffset))
        return;

    // Any other function leaves the exchange open, and the timer keeps counting toward the
    // timeout.
    const auto fn = body[MinilogueXD::functionOffset];
    if (mode == reading && fn == MinilogueXD::userSlotData)
        handleDump (body);
    else if (mode == installing && fn >= firstReplyStatus && fn <= lastReplyStatus)
        handleInstallReply (fn);
    else if (mode == reading && fn == MinilogueXD::dataLoadError)
        endExchange ("The synth refused to read that slot (it may be busy). Try again in a moment.");
}

void UserUnitManager::timerCallback()
{
    // The timer is stopped lazily here, for example after handleInstallReply has already gone
    // idle.
    if (mode == idle)
    {
        stopTimer();
        return;
    }
    // The gate sends the message when its turn comes.
    if (queued)
        return;

    // At timerMs per tick, a read ends about 4.1 s and an install about 20.1 s after the send.
    const int limit = mode == reading ? readTimeoutTicks : installTimeoutTicks;
    if (ticks < limit)
    {
        ++ticks;
        return;
    }

    endExchange (mode == reading
                     ? "No reply: that slot is empty, or the synth's answers are not reaching this instance."
                     : "The synth did not answer the install within 20 seconds. Check the slot with Scan User Slots "
                       "before trying again.");
}

void UserUnitManager::endExchange (const juce::String& text)
{
    stopTimer();
    // All state is reset before onStatus runs, so the callback sees the manager idle and the
    // connection released.
    mode = idle;
    queued = false;
    midi.gate.giveUp (this);
    midi.releaseSysEx (this);
    if (onStatus)
        onStatus (text);
}

juce::File UserUnitManager::dumpFolder() const { return EditorFolder::documents(); }

void UserUnitManager::handleDump (const std::vector<uint8_t>& body)
{
    // min guards direct calls from tests; through takeAnswer the body already holds a full header,
    // and a shorter body would give empty data.
    const std::vector<uint8_t> data (body.begin() + (long) std::min (body.size(), MinilogueXD::headerSize), body.end());

    juce::String firstBytes;
    // Two upper-case hex digits and a space per byte for up to dumpHexBytes bytes; the trailing
    // space is trimmed when the message is built.
    for (size_t i = 0; i < std::min (data.size(), dumpHexBytes); ++i)
        firstBytes << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2).toUpperCase() << " ";

    // slot is 0-based and the file name is 1-based, so slot 0 is saved as "...-1".
    const auto base = "user-slot-dump-" + juce::String (moduleType) + "-" + juce::String (slot + 1);
    const auto folder = dumpFolder();
    const auto chosen = UnitUpload::chooseSlotBlock (data);

    // Failed writes are not reported: the read's result is the layout, not the files.
    TextFiles::writeBytes (folder.getChildFile (base + ".sysex.bin"), body.data(), body.size());
    // The unpacked file is written only when chooseSlotBlock picked a block.
    if (! chosen.block.empty())
        TextFiles::writeBytes (folder.getChildFile (base + ".unpacked.bin"), chosen.block.data(), chosen.block.size());

    juce::String message;
    if (! chosen.confirmed)
    {
        message = "Got the slot data; its layout was not the short form this check expects (a slot read is cut short "
                  "at about 1.9 KB, which is normal). Install does not depend on this. Saved to "
                  "Documents/minilogue-xd-editor/"
                  + base + ".sysex.bin (first bytes: " + firstBytes.trim() + ").";
    }
    else
    {
        message = juce::String (UnitUpload::moduleDisplayName (moduleType)) + " slot " + juce::String (slot + 1)
                  + ": layout confirmed (size " + juce::String ((juce::int64) chosen.length) + " bytes, CRC32 matches).";
        const auto& block = chosen.block;
        // The check runs only after a unit was remembered or installed; a 1000-byte payload needs
        // a block of at least 1008 bytes.
        if (! loadedPayload.empty() && block.size() >= slotDataOffset + loadedPayload.size()
            && std::equal (loadedPayload.begin(), loadedPayload.end(), block.begin() + (long) slotDataOffset))
            message << " The slot holds exactly the unit file you loaded.";
    }

    endExchange (message);
}

void UserUnitManager::handleInstallReply (uint8_t fn)
{
    // The same teardown as endExchange, done inline because the sentence is built afterwards and
    // is also kept in lastMessage.
    stopTimer();
    mode = idle;
    queued = false;
    midi.gate.giveUp (this);
    midi.releaseSysEx (this);

    const auto where = juce::String (UnitUpload::moduleDisplayName (moduleType)) + " slot " + juce::String (slot + 1);
    // Only dataLoadCompleted counts as acceptance; every other status in the range is a refusal.
    const bool accepted = fn == MinilogueXD::dataLoadCompleted;

    if (accepted)
    {
        lastMessage = "INSTALLED \"" + loadedName + "\" into " + where + " - the synth accepted it.";
    }
    else
    {
        // Codes without a table entry keep this form, with two lower-case hex digits.
        juce::String reason = "status 0x" + juce::String::toHexString ((int) fn).paddedLeft ('0', 2);
        for (const auto& r : refusals)
            if (r.fn == fn)
                reason = r.text;
        lastMessage = "REFUSED \"" + loadedName + "\" for " + where + ": " + reason + ".";
    }

    if (onStatus)
        onStatus (lastMessage);
    // onInstalled runs after onStatus, and only on acceptance.
    if (accepted && onInstalled)
        onInstalled();
}
