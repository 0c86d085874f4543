// What the setup page says about user units: why a unit is not sent (the shape check's conditions in their order),
// the install dialog's question and slot items, and the learn result.
#include "pages/UserUnitTexts.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using Spec = UnitUpload::Spec;

// The expected text for a spec that sets devId or prgId. The cases show this check comes after the
// delay and reverb check and before every payload check.
const juce::String idsReason = "It declares a developer/program id, and where those go in the synth's message is not known yet.";
// Delay and reverb share this reason. DelayBeforeEverythingElse also sets an id, an oversized
// payload and an empty name, so this reason must win over all of them.
const juce::String delayReason = "Delay and reverb units have not been checked against Korg Sound Librarian yet, so they "
                                 "are refused. Oscillators and mod FX are supported.";
// This is the last condition checked. It is reached only after the module, ids, payload, name and
// parameter count have all passed, and it covers any one parameter's range or unit text.
const juce::String rangeReason = "One of its parameters uses a range or unit that has not been checked against Korg Sound "
                                 "Librarian's own message for the same unit.";

// The caller words the length. Plain names give a character count, such as "14 characters" or "0
// characters". The 13-character name whose UTF-8 takes 16 bytes gives "16 bytes", so the 13 limit
// is held against bytes.
juce::String nameReason (const juce::String& length)
{
    return "Its name is " + length + "; only names up to 13 have been checked (every unit captured so far has a short name).";
}

// This base spec passes every check (the AcceptedOscillator case): a 4-byte name, a 64-byte
// payload and one 0 to 100 "%" parameter. devId and prgId stay at Spec's defaults. Each case
// changes a copy, so a case breaks only what it names.
Spec oscillator()
{
    Spec s;
    s.module = UnitUpload::oscillator;
    s.name = "Wave";
    s.params = { { "Shape", 0, 100, "%" } };
    s.payload.assign (64, 0x5A);
    return s;
}

// The what text becomes the case name through CaseNameFromWhat. change edits the copied base spec.
struct RefusalCase
{
    const char* what;
    std::function<void (Spec&)> change;
    juce::String reason;  // empty: accepted
};

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

// The two calls must stay in step. A spec counts as a verified shape exactly when refusalReason
// gives an empty text, so a new condition has to be added to both.
TEST_P (Refusal, NamesTheFirstConditionThatFails)
{
    auto spec = oscillator();
    GetParam().change (spec);
    EXPECT_EQ (UserUnitTexts::refusalReason (spec), GetParam().reason);
    EXPECT_EQ (UnitUpload::isVerifiedShape (spec), GetParam().reason.isEmpty());
}

// Several cases break two conditions at once, and the expected reason pins which one is checked
// first. The order is delay/reverb, then ids, then payload size, then name length, then parameter
// count, then ranges. An unknown module has a 0-byte limit, so even the 64-byte payload is
// refused.
INSTANTIATE_TEST_SUITE_P (
    Order, Refusal,
    ::testing::Values (
        RefusalCase { "AcceptedOscillator", [] (Spec&) {}, {} },
        RefusalCase { "AcceptedModFx", [] (Spec& s) { s.module = UnitUpload::modFx; s.params.clear(); }, {} },
        RefusalCase { "DelayBeforeEverythingElse",
                      [] (Spec& s) { s.module = UnitUpload::delayFx; s.devId = 3; s.payload.assign (40000, 1); s.name = ""; },
                      delayReason },
        RefusalCase { "ReverbEvenOfGoodShape", [] (Spec& s) { s.module = UnitUpload::reverbFx; s.params.clear(); },
                      delayReason },
        RefusalCase { "DeveloperIdBeforePayload", [] (Spec& s) { s.devId = 1; s.payload.assign (40000, 1); }, idsReason },
        RefusalCase { "ProgramId", [] (Spec& s) { s.prgId = 7; }, idsReason },
        RefusalCase { "OscillatorPayloadBeforeName",
                      [] (Spec& s) { s.payload.assign (32769, 1); s.name = "Far Too Long A Name"; },
                      "Its payload is 32769 bytes, over the 32768-byte limit for an oscillator." },
        RefusalCase { "ModFxPayloadNamesItsModule",
                      [] (Spec& s) { s.module = UnitUpload::modFx; s.params.clear(); s.payload.assign (40000, 1); },
                      "Its payload is 40000 bytes, over the 32768-byte limit for a mod FX." },
        RefusalCase { "UnknownModuleHasNoPayloadRoom", [] (Spec& s) { s.module = 7; },
                      "Its payload is 64 bytes, over the 0-byte limit for this module." },
        RefusalCase { "EmptyPayload", [] (Spec& s) { s.payload.clear(); }, "Its payload is empty." },
        RefusalCase { "FourteenCharacterNameBeforeParameters",
                      [] (Spec& s) { s.name = "Fourteen Chars"; s.params.resize (7); }, nameReason ("14 characters") },
        RefusalCase { "EmptyName", [] (Spec& s) { s.name.clear(); }, nameReason ("0 characters") },
        RefusalCase { "ThirteenCharactersOfMoreBytesAreToldInBytes",
                      [] (Spec& s) { s.name = juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4ve W\xc3\xa4ve W\xc3\xa4v")).toStdString(); },
                      nameReason ("16 bytes") },
        RefusalCase { "ThirteenBytesPass", [] (Spec& s) { s.name = "Thirteen Char"; }, {} },
        RefusalCase { "SevenParameters", [] (Spec& s) { s.params.assign (7, { "P", 0, 10, "" }); },
                      "It declares 7 parameters; only 1 to 6 have been checked." },
        RefusalCase { "OscillatorWithoutParameters", [] (Spec& s) { s.params.clear(); },
                      "It declares 0 parameters; only 1 to 6 have been checked." },
        RefusalCase { "ModFxWithParameters", [] (Spec& s) { s.module = UnitUpload::modFx; s.params.resize (2); },
                      "It declares 2 parameters; only mod FX without parameters have been checked." },
        RefusalCase { "UnknownUnitText", [] (Spec& s) { s.params[0].unit = "dB"; }, rangeReason },
        RefusalCase { "PlainAbove100", [] (Spec& s) { s.params[0] = { "P", 0, 101, "" }; }, rangeReason },
        RefusalCase { "HalfBipolarPercent", [] (Spec& s) { s.params[0] = { "P", -50, 50, "%" }; }, rangeReason }),
    CaseNameFromWhat());

// This is a readable oscillator unit file with two parameters. paramLines are already formatted,
// and the install question lists them exactly as given.
UserUnitManager::UnitFile unitFile()
{
    UserUnitManager::UnitFile unit;
    unit.ok = true;
    unit.name = "Wave";
    unit.moduleText = "osc";
    unit.module = UnitUpload::oscillator;
    unit.version = "1.2-3";
    unit.api = "1.1-0";
    unit.payload.assign (4096, 0x11);
    unit.params = { { "Shape", 0, 100, "%" }, { "Mode", 0, 3, "" } };
    unit.paramNames = { "Shape", "Mode" };
    unit.paramLines = { "Shape  [0, 100, %]", "Mode  [0, 3, ]" };
    return unit;
}

// Shows the layout for a module 1 unit with moduleText "osc". The module word and version come
// first, then the payload size in bytes. Each param line is then indented by two spaces, and the
// slot warning comes last.
TEST (InstallQuestion, ListsTheParametersOfAUnitThatMayBeSent)
{
    EXPECT_EQ (UserUnitTexts::installQuestion (unitFile()),
               "Oscillator, version 1.2-3, 4096 bytes.\n\nParameters:\n  Shape  [0, 100, %]\n  Mode  [0, 3, ]\n"
               "\nChoose the slot. Whatever is in it now is REPLACED.");
}

// A delay unit with no param lines gets no "Parameters:" block. The refusal warning is appended
// after the slot sentence instead of before it.
TEST (InstallQuestion, WarnsAboutAUnitThatInstallWillRefuse)
{
    auto unit = unitFile();
    unit.module = UnitUpload::delayFx;
    unit.moduleText = "delfx";
    unit.params.clear();
    unit.paramNames.clear();
    unit.paramLines.clear();
    EXPECT_EQ (UserUnitTexts::installQuestion (unit),
               "Delay FX, version 1.2-3, 4096 bytes.\n\nChoose the slot. Whatever is in it now is REPLACED.\n\nThis "
               "unit's layout has not been checked against Korg Sound Librarian yet, so Install will refuse it.");

    // With moduleText emptied, the question starts with an empty module word. The leading word is
    // therefore taken from moduleText and not from module.
    unit.moduleText = {};
    EXPECT_TRUE (UserUnitTexts::installQuestion (unit).startsWith (", version 1.2-3, 4096 bytes.\n"));
}

// The name goes in as a juce::String with a non-ASCII character and comes out as its UTF-8 bytes.
// The ids, api, version, parameters and payload are copied unchanged.
TEST (InstallCandidate, TakesEveryFieldOfTheUnitFile)
{
    auto unit = unitFile();
    unit.name = juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4ve"));
    unit.devId = 2;
    unit.prgId = 3;
    const auto spec = UserUnitTexts::candidateOf (unit);
    EXPECT_EQ (spec.module, UnitUpload::oscillator);
    EXPECT_EQ (spec.name, "W\xc3\xa4ve");
    EXPECT_EQ (spec.api, "1.1-0");
    EXPECT_EQ (spec.version, "1.2-3");
    EXPECT_EQ (spec.devId, 2);
    EXPECT_EQ (spec.prgId, 3);
    ASSERT_EQ (spec.params.size(), 2u);
    EXPECT_EQ (spec.params[1].max, 3);
    EXPECT_EQ (spec.payload, unit.payload);
}

TEST (UnitSlots, SixteenForOscillatorsAndModFxEightForTheRest)
{
    // Pairs of (module, slot count). Only modules 1 and 4 get 16 slots. 0, 5 and the rest get 8,
    // and all but 1 and 4 also get a payload limit of 0.
    const std::pair<int, int> counts[] = { { 1, 16 }, { 2, 8 }, { 3, 8 }, { 4, 16 }, { 0, 8 }, { 5, 8 } };
    for (const auto& [module, count] : counts)
        EXPECT_EQ (UserUnitTexts::slotCount (module), count) << module;
    EXPECT_EQ (UserUnitTexts::payloadLimit (1), 32768);
    EXPECT_EQ (UserUnitTexts::payloadLimit (4), 32768);
    EXPECT_EQ (UserUnitTexts::payloadLimit (0), 0);
    EXPECT_EQ (UserUnitTexts::payloadLimit (5), 0);
    // Slot indexes are shown counted from one, so 0 shows as "1" and 15 as "16". An empty name
    // shows as the empty/unknown placeholder.
    EXPECT_EQ (UserUnitTexts::slotItem (0, {}), "1 - (empty / unknown)");
    EXPECT_EQ (UserUnitTexts::slotItem (15, "Saw"), "16 - Saw");
}

// learned holds unit names, failed holds file names, and text is the exact expected sentence.
struct LearnCase
{
    const char* what;
    std::vector<const char*> learned;
    std::vector<const char*> failed;
    const char* text;
};

// Keeps the input order, which the joined output lists preserve.
juce::StringArray textsOf (const std::vector<const char*>& texts)
{
    juce::StringArray array;
    for (const auto* text : texts)
        array.add (text);
    return array;
}

class LearnResult : public ::testing::TestWithParam<LearnCase>
{
};

TEST_P (LearnResult, SaysWhatWasLearnedAndWhatNot)
{
    EXPECT_EQ (UserUnitTexts::learnResult (textsOf (GetParam().learned), textsOf (GetParam().failed)),
               juce::String (GetParam().text));
}

// Each list is joined with ", ". The learned sentence comes first, followed by two spaces before
// "Could not read". An empty list drops its sentence, and both empty give "".
INSTANTIATE_TEST_SUITE_P (
    Table, LearnResult,
    ::testing::Values (
        LearnCase { "TwoUnits", { "A", "B" }, {}, "Parameter names learned for A, B. Nothing was sent to the synth." },
        LearnCase { "UnitAndBadFile", { "A" }, { "bad.mnlgxdunit" },
                    "Parameter names learned for A. Nothing was sent to the synth.  Could not read: bad.mnlgxdunit." },
        LearnCase { "OnlyBadFiles", {}, { "x.mnlgxdunit", "y.txt" }, "Could not read: x.mnlgxdunit, y.txt." },
        LearnCase { "Nothing", {}, {}, "" }),
    CaseNameFromWhat());
} // namespace
