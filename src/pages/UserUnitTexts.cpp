/*
 * Builds what the setup page says about user units from the scanner's and manager's data and from
 * the upload shape check. slotList walks the four sections in a fixed order and prefers the
 * scanner's parameter names over the manager's. installQuestion and refusalReason both run the
 * spec that candidateOf builds through UnitUpload::isVerifiedShape, so the install warning and the
 * refusal text appear for the same units. refusalReason then names the first failing condition,
 * with the numbers taken from the spec.
 */
#include "pages/UserUnitTexts.h"

#include <algorithm>

const char* const UserUnitTexts::noneFound = "    (none found - run a scan, or none are installed)";
const char* const UserUnitTexts::unknownOscillatorParams =
    "   (parameters unknown - use \"Learn Unit...\" with this unit's .mnlgxdunit to fill them in)";
const char* const UserUnitTexts::refusedIntro = "This unit was NOT sent. ";

namespace
{
constexpr int wideModuleSlots = 16;   // mod FX and oscillators
constexpr int narrowModuleSlots = 8;  // delay and reverb
constexpr int slotNumberWidth = 2;    // " 1" to "16"
// The refusal text for names says "up to 13" as fixed text, so it must change together with this
// value.
constexpr size_t maxNameBytes = 13;
// The oscillator refusal text says "1 to 6" as fixed text, matching this value.
constexpr size_t maxOscillatorParams = 6;

struct Section
{
    int module;
    const char* title;
};
// This order is the order of the sections in the slot list.
constexpr Section sections[] = {
    { UnitUpload::oscillator, "OSCILLATORS" },
    { UnitUpload::modFx, "MOD FX" },
    { UnitUpload::delayFx, "DELAY FX" },
    { UnitUpload::reverbFx, "REVERB FX" },
};

juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

// The module as the payload reason names it.
juce::String payloadOwner (int module)
{
    switch (module)
    {
        case UnitUpload::oscillator: return "an oscillator";
        case UnitUpload::modFx: return "a mod FX";
        // Any other module, delay and reverb included, is named generically; refusalReason returns
        // before the payload check for delay and reverb.
        default: return "this module";
    }
}

juce::String parameterCount (size_t count) { return "It declares " + juce::String ((int) count) + " parameters; "; }
} // namespace

int UserUnitTexts::slotCount (int module) noexcept
{
    // Any module value other than these two, unknown ones included, gets 8.
    return module == UnitUpload::modFx || module == UnitUpload::oscillator ? wideModuleSlots : narrowModuleSlots;
}

int UserUnitTexts::payloadLimit (int module) noexcept
{
    // Depends on the UnitUpload module constants lying between modFx and oscillator; a module
    // outside that range gets 0, so any non-empty payload of it is over the limit.
    return module >= UnitUpload::modFx && module <= UnitUpload::oscillator ? (int) UnitUpload::maxInstallPayload : 0;
}

juce::String UserUnitTexts::slotList (const UserSlotScanner& scanner, const UserUnitManager& manager)
{
    juce::StringArray lines;
    for (const auto& section : sections)
    {
        lines.add (juce::String (section.title) + ":");
        const auto& names = scanner.namesOf (section.module);
        // An empty section still gets its heading, the none-found line and the closing blank line.
        if (names.empty())
            lines.add (noneFound);

        for (const auto& [slot, name] : names)
        {
            // The slot is 0-based: slot 0 named "Saw" gives "     1  Saw", four spaces and the
            // number padded to two.
            auto line = "    " + juce::String (slot + 1).paddedLeft (' ', slotNumberWidth) + "  " + name;
            auto params = scanner.paramNamesFor (section.module, name);
            // The manager's names are only consulted when the scanner has none for this unit name.
            if (params.isEmpty())
                params = manager.paramNamesFor (section.module, name);

            if (! params.isEmpty())
                line << "   (" << params.joinIntoString (", ") << ")";
            else if (section.module == UnitUpload::oscillator)
                line << unknownOscillatorParams;
            lines.add (line);
        }
        lines.add ({});
    }
    return lines.joinIntoString ("\n");
}

UnitUpload::Spec UserUnitTexts::candidateOf (const UserUnitManager::UnitFile& unit)
{
    UnitUpload::Spec spec;
    spec.module = unit.module;
    spec.name = unit.name.toStdString();
    spec.api = unit.api.toStdString();
    spec.version = unit.version.toStdString();
    spec.devId = unit.devId;
    spec.prgId = unit.prgId;
    spec.params = unit.params;
    spec.payload = unit.payload;
    return spec;
}

juce::String UserUnitTexts::installQuestion (const UserUnitManager::UnitFile& unit)
{
    juce::String text;
    // Without module text the message starts directly with ", version".
    if (unit.moduleText.isNotEmpty())
        text << UnitUpload::moduleDisplayName (unit.module);
    text << ", version " << unit.version << ", " << juce::String ((juce::int64) unit.payload.size()) << " bytes.\n";
    if (! unit.paramNames.isEmpty())
        text << "\nParameters:\n  " << unit.paramLines.joinIntoString ("\n  ") << "\n";
    text << "\nChoose the slot. Whatever is in it now is REPLACED.";
    // The same check refusalReason starts with, so this note appears exactly for the specs that
    // get a refusal reason.
    if (! UnitUpload::isVerifiedShape (candidateOf (unit)))
        text << "\n\nThis unit's layout has not been checked against Korg Sound Librarian yet, so Install will refuse it.";
    return text;
}

juce::String UserUnitTexts::slotItem (int slot, const juce::String& scannedName)
{
    // Shown 1-based: slot 0 named "Saw" gives "1 - Saw".
    return juce::String (slot + 1) + " - " + (scannedName.isNotEmpty() ? scannedName : juce::String ("(empty / unknown)"));
}

juce::String UserUnitTexts::refusalReason (const UnitUpload::Spec& spec)
{
    if (UnitUpload::isVerifiedShape (spec))
        return {};

    // The conditions of the shape check, in the order the user is told about them.
    if (spec.module == UnitUpload::delayFx || spec.module == UnitUpload::reverbFx)
        return "Delay and reverb units have not been checked against Korg Sound Librarian yet, so they are refused. "
               "Oscillators and mod FX are supported.";

    // Only reached for modules other than delay and reverb.
    if (spec.devId != 0 || spec.prgId != 0)
        return "It declares a developer/program id, and where those go in the synth's message is not known yet.";

    const auto limit = (size_t) payloadLimit (spec.module);
    // Emptiness is reported before size, so a module with limit 0 and no payload reads "empty"
    // rather than "over the 0-byte limit".
    if (spec.payload.empty())
        return "Its payload is empty.";
    if (spec.payload.size() > limit)
        return "Its payload is " + juce::String ((juce::int64) spec.payload.size()) + " bytes, over the "
               + juce::String ((juce::int64) limit) + "-byte limit for " + payloadOwner (spec.module) + ".";

    // The check counts bytes; a name of other than ASCII characters is told in bytes, so the number matches.
    if (spec.name.empty() || spec.name.size() > maxNameBytes)
    {
        // Characters come from UTF-8 decoding and equal the byte count only for ASCII; a 14-byte
        // name of 7 two-byte characters reports "14 bytes".
        const int characters = fromUtf8 (spec.name).length();
        const bool ascii = (size_t) characters == spec.name.size();
        return "Its name is " + juce::String (ascii ? characters : (int) spec.name.size())
               + (ascii ? " characters" : " bytes")
               + "; only names up to 13 have been checked (every unit captured so far has a short name).";
    }

    // Oscillators must declare 1 to 6 parameters and mod FX none; an oscillator with 0 parameters
    // reads "It declares 0 parameters; only 1 to 6 have been checked."
    if (spec.module == UnitUpload::oscillator && (spec.params.empty() || spec.params.size() > maxOscillatorParams))
        return parameterCount (spec.params.size()) + "only 1 to 6 have been checked.";
    if (spec.module == UnitUpload::modFx && ! spec.params.empty())
        return parameterCount (spec.params.size()) + "only mod FX without parameters have been checked.";

    // The fallback for a spec that passes every check above and is still refused by
    // isVerifiedShape.
    return "One of its parameters uses a range or unit that has not been checked against Korg Sound Librarian's own "
           "message for the same unit.";
}

juce::String UserUnitTexts::learnResult (const juce::StringArray& learned, const juce::StringArray& failed)
{
    juce::String text;
    if (! learned.isEmpty())
        text << "Parameter names learned for " << learned.joinIntoString (", ") << ". Nothing was sent to the synth.";
    if (! failed.isEmpty())
    {
        // Two spaces join the sentences only when both lists are non-empty; both empty gives an
        // empty text.
        if (text.isNotEmpty())
            text << "  ";
        text << "Could not read: " << failed.joinIntoString (", ") << ".";
    }
    return text;
}
