#pragma once

#include "device/UnitUpload.h"
#include "jobs/UserSlotScanner.h"
#include "jobs/UserUnitManager.h"

#include <juce_core/juce_core.h>

// What the setup page says about user units: the installed-unit list, the install dialog's question and slot items,
// why a unit is not sent, and what "Learn Unit..." learned. Pure functions of the jobs' data; message thread (they
// read the jobs' maps).
class UserUnitTexts final
{
public:
    // Slots of a module: 16 for mod FX and oscillators, 8 for any other module.
    static int slotCount (int module) noexcept;
    // The payload limit named by the refusal text: 32768 bytes for modules 1 to 4, 0 for any other.
    static int payloadLimit (int module) noexcept;

    // The whole text of the slot list: four sections (oscillators, mod FX, delay, reverb), each ending in an empty
    // line, one line per slot the scanner named, with the parameter names the scanner, or else the manager, knows.
    static juce::String slotList (const UserSlotScanner& scanner, const UserUnitManager& manager);

    // The install candidate of a unit file, field by field (texts as UTF-8).
    static UnitUpload::Spec candidateOf (const UserUnitManager::UnitFile& unit);

    // The install dialog's message: module, version, size, the parameters, the slot warning and, for a unit the
    // shape check refuses, a note that Install will refuse it.
    static juce::String installQuestion (const UserUnitManager::UnitFile& unit);

    // The install dialog's slot item for a 0-based slot: "n - " and the scanned name or "(empty / unknown)".
    static juce::String slotItem (int slot, const juce::String& scannedName);

    // Why the shape check refuses a candidate: the first of its conditions that fails, in the order delay or reverb,
    // ids, payload, name, parameter count, parameter ranges. Empty for a candidate of accepted shape.
    static juce::String refusalReason (const UnitUpload::Spec& spec);

    // "Learn Unit..."'s result: the learned unit names and the file names that could not be read; empty when both
    // lists are.
    static juce::String learnResult (const juce::StringArray& learned, const juce::StringArray& failed);

    // The texts the page shows as they stand.
    static const char* const noneFound;
    static const char* const unknownOscillatorParams;
    static const char* const refusedIntro;
};
