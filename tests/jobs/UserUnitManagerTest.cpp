// User unit files built by the tests themselves, remembered units across a restart, and the slot read and install
// exchanges against the simulated synthesizer.

#include "device/EditorFolder.h"
#include "device/MidiIOManager.h"
#include "device/UnitUpload.h"
#include "jobs/UserUnitManager.h"
#include "support/CaseNameFromWhat.h"
#include "support/ManualClock.h"
#include "support/ScopedLocale.h"
#include "support/SimSysEx.h"
#include "support/SimulatedMidiPorts.h"
#include "support/SimulatedMinilogueXD.h"
#include "support/UnitFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{
using Sim = SimulatedMinilogueXD;
using Bytes = Sim::Bytes;
using UnitFile = UserUnitManager::UnitFile;

using UnitFiles::bytesBlock;
using UnitFiles::Entry;
using UnitFiles::textBlock;
using UnitFiles::zipOf;

// Drives UserUnitManager's unit-file reading, manifest parsing, remembered-unit store and slot
// exchanges through tests that build their ZIP archives in memory with UnitFiles and check the
// exact result fields and error sentences. Whole files go through parseUnitStream or
// parseUnitFile, manifest text alone goes through fillFromManifest, and parameter tables pin down
// the edge cases. The UnitManager fixture wires a MidiIOManager to a simulated synthesizer over
// simulated ports and a manual clock. It then sets the manager's mode, module, slot and tick count
// directly before opening an exchange, as a caller would. Replies arrive only when deliver runs
// the MIDI manager's timer, and timeouts are driven by calling the manager's own timer callback.
const juce::String waveManifest = R"({
  "header": {
    "platform": "minilogue-xd",
    "module": "osc",
    "api": "1.1-0",
    "dev_id": 0,
    "prg_id": 0,
    "version": "1.2-3",
    "name": "Wave",
    "num_param": 2,
    "params": [ ["Shape", 0, 100, "%"], ["Mode", 0, 3, ""] ]
  }
})";

// Wraps a header body in the top-level object, so tests write only the header members; an empty
// body gives an empty header object.
juce::String manifestWith (const juce::String& headerBody) { return "{ \"header\": { " + headerBody + " } }"; }

// Header members that pass the platform and module checks; the extra text is appended verbatim, so
// it must start with a comma when it adds members.
juce::String goodHeader (const juce::String& extra = {})
{
    return "\"platform\": \"minilogue-xd\", \"module\": \"osc\", \"name\": \"Wave\"" + extra;
}

// The false flag tells MemoryInputStream to read the caller's block without keeping its own copy,
// which holds here because the parse finishes before the call returns.
UnitFile readZip (const juce::MemoryBlock& zip)
{
    juce::MemoryInputStream in (zip, false);
    return UserUnitManager::parseUnitStream (in);
}

// Builds a full unit archive with UnitFiles::unitOf and reads it; the default payload is 64 bytes
// of 0x5A, which passes both the empty and the size checks.
UnitFile readUnit (const juce::String& manifest, const juce::MemoryBlock& payload = bytesBlock (64, 0x5A))
{
    return readZip (UnitFiles::unitOf (manifest, payload));
}

// ---- reading unit files ---------------------------------------------------------------------------------------------

TEST (UnitFileRead, ReadsAWholeUnit)
{
    // The module word osc maps to 4, and the 300-byte payload must come back byte for byte, so a
    // wrong entry choice would show.
    const auto unit = readUnit (waveManifest, bytesBlock (300, 0x11));
    ASSERT_TRUE (unit.ok) << unit.error;
    EXPECT_EQ (unit.error, "");
    EXPECT_EQ (unit.name, "Wave");
    EXPECT_EQ (unit.module, 4);
    EXPECT_EQ (unit.moduleText, "osc");
    EXPECT_EQ (unit.api, "1.1-0");
    EXPECT_EQ (unit.version, "1.2-3");
    EXPECT_EQ (unit.numParamDeclared, 2);
    EXPECT_EQ (unit.payload, Bytes (300, 0x11));
    EXPECT_EQ (unit.paramNames, (juce::StringArray { "Shape", "Mode" }));
    // Each parameter line is the name, two spaces, then the remaining array elements in brackets;
    // an empty unit string leaves a trailing comma and space.
    EXPECT_EQ (unit.paramLines, (juce::StringArray { "Shape  [0, 100, %]", "Mode  [0, 3, ]" }));
    ASSERT_EQ (unit.params.size(), 2u);
    EXPECT_EQ (unit.params[0].unit, "%");
    EXPECT_EQ (unit.params[1].max, 3);
    // The manifest text is kept exactly as stored in the archive; the remembered-unit test later
    // finds this text written to disk.
    EXPECT_EQ (unit.manifestText, waveManifest);
}

TEST (UnitFileRead, ChoosesManifestAndPayloadAmongTheEntries)
{
    const auto small = bytesBlock (10, 1);
    const auto big = bytesBlock (500, 2);
    // The directory entry, the __MACOSX copy, .DS_Store and names starting with ._ are passed
    // over; the unreadable ._manifest.json is not taken as the manifest, or the read would fail.
    const auto unit = readZip (zipOf ({ { "unit/", {} },
                                        { "unit/manifest.json", textBlock (waveManifest) },
                                        { "unit/payload.bin", small },
                                        { "__MACOSX/unit/._payload.bin", big },
                                        { ".DS_Store", big },
                                        { "unit/._manifest.json", textBlock ("not json") },
                                        { "unit/big.bin", big } }));
    ASSERT_TRUE (unit.ok) << unit.error;
    EXPECT_EQ (unit.payload, Bytes (10, 1));  // named payload.bin wins over a larger entry

    // Without a payload.bin, the largest remaining entry becomes the payload, and the manifest
    // name matches in any case; the 900-byte ._d.bin is not a candidate even though it is the
    // biggest.
    const auto largest = readZip (zipOf ({ { "u/MANIFEST.JSON", textBlock (waveManifest) },
                                           { "u/a.bin", small },
                                           { "u/b.bin", big },
                                           { "u/c.bin", bytesBlock (500, 3) },
                                           { "u/._d.bin", bytesBlock (900, 4) } }));
    ASSERT_TRUE (largest.ok) << largest.error;
    EXPECT_EQ (largest.payload, Bytes (500, 2));  // the first of the largest

    // With two manifest entries the read still succeeds although the first is not JSON, and the
    // payload is found by name in any case at the archive root.
    const auto lastManifest = readZip (zipOf ({ { "a/manifest.json", textBlock ("{ nonsense") },
                                                { "b/Manifest.json", textBlock (waveManifest) },
                                                { "PAYLOAD.BIN", small } }));
    EXPECT_TRUE (lastManifest.ok) << lastManifest.error;
}

// Marks the named entries of a ZIP archive as symbolic links (Unix file type in the central directory's external
// attributes).
juce::MemoryBlock withSymbolicLinks (juce::MemoryBlock zip, const juce::StringArray& names)
{
    // Central directory header signature; the offsets below are the ZIP format's positions of the
    // file-name length, the external attributes and the file name within that header.
    constexpr uint32_t centralSignature = 0x02014b50;
    constexpr size_t nameLengthOffset = 28;
    constexpr size_t attributesOffset = 38;
    constexpr size_t nameOffset = 46;
    constexpr uint32_t symbolicLink = 0xA1FFu << 16;  // S_IFLNK | 0777
    auto* bytes = static_cast<uint8_t*> (zip.getData());
    // Scans every byte offset for the signature instead of walking the records, and rewrites the
    // four attribute bytes only when the name after a match is in the list; the bound keeps the
    // fixed 46-byte header inside the block.
    for (size_t i = 0; i + nameOffset <= zip.getSize(); ++i)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + i) != centralSignature)
            continue;
        const auto nameLength = juce::ByteOrder::littleEndianShort (bytes + i + nameLengthOffset);
        const auto name = juce::String::fromUTF8 ((const char*) bytes + i + nameOffset, nameLength);
        if (names.contains (name))
            for (size_t b = 0; b < 4; ++b)
                bytes[i + attributesOffset + b] = (uint8_t) (symbolicLink >> (8 * b));
    }
    // The block was taken by value, so the caller's archive is untouched and the same zip can be
    // marked in two different ways.
    return zip;
}

TEST (UnitFileRead, SymbolicLinkEntriesArePassedOver)
{
    // The payload.bin entry holds a path as text; once it is marked as a link it is skipped, so
    // the payload falls back to code.bin, the only other candidate.
    const auto zip = zipOf ({ { "unit/manifest.json", textBlock (waveManifest) },
                              { "unit/payload.bin", textBlock ("/etc/passwd") },
                              { "unit/code.bin", bytesBlock (5, 7) } });
    const auto unit = readZip (withSymbolicLinks (zip, { "unit/payload.bin" }));
    ASSERT_TRUE (unit.ok) << unit.error;
    EXPECT_EQ (unit.payload, Bytes (5, 7));

    // Marking the manifest instead leaves no manifest at all, which gives the missing-entries
    // sentence.
    const auto noManifest = readZip (withSymbolicLinks (zip, { "unit/manifest.json" }));
    EXPECT_EQ (noManifest.error, "The unit file is missing its manifest.json or its payload.");
}

// One row of the refusal table: a name for the test case, the archive to build, and the exact
// error sentence expected.
struct FileCase
{
    const char* what;
    // Called inside the test, so large archives exist only while their own case runs.
    std::function<juce::MemoryBlock()> make;
    const char* error;
};

class UnitFileRefusal : public ::testing::TestWithParam<FileCase>
{
};

TEST_P (UnitFileRefusal, GivesItsSentence)
{
    // Each refusal must both clear ok and give exactly its sentence; a partly filled record is
    // allowed, as KeepsTheManifestFieldsWhenALaterTestFails shows.
    const auto unit = readZip (GetParam().make());
    EXPECT_FALSE (unit.ok);
    EXPECT_EQ (unit.error, juce::String (GetParam().error));
}

// Puts the manifest and payload at fixed names under unit/, so each refusal row varies only the
// manifest text or the payload.
juce::MemoryBlock unitZip (const juce::String& manifest, const juce::MemoryBlock& payload = bytesBlock (64, 0x5A))
{
    return zipOf ({ { "unit/manifest.json", textBlock (manifest) }, { "unit/payload.bin", payload } });
}

// Nests depth arrays, e.g. nested (2) is [[]]; inside a header member it adds depth levels to the
// two of the top object and the header.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

// Archives every read must refuse. Depth counts the top object and the header, so nested (63)
// makes 65 levels, one past the 64 accepted later. The single-quoted key holding a double quote
// checks that quote handling does not throw off the depth limit. When num_param is given twice,
// the later 2e0 is the one quoted. The 65-entry row is the manifest plus 64 files. The 16 MiB zero
// payload compresses small, yet it is still refused by its inflated size.
INSTANTIATE_TEST_SUITE_P (
    Table, UnitFileRefusal,
    ::testing::Values (
        FileCase { "not a zip", [] { return textBlock ("just some text, no archive at all"); },
                   "That file is not a valid unit file (it is not a zip archive)." },
        FileCase { "empty zip", [] { return zipOf ({}); }, "That file is not a valid unit file (it is not a zip archive)." },
        FileCase { "no manifest", [] { return zipOf ({ { "payload.bin", bytesBlock (8, 1) } }); },
                   "The unit file is missing its manifest.json or its payload." },
        FileCase { "no payload", [] { return zipOf ({ { "manifest.json", textBlock (waveManifest) } }); },
                   "The unit file is missing its manifest.json or its payload." },
        FileCase { "only hidden payload",
                   [] { return zipOf ({ { "manifest.json", textBlock (waveManifest) }, { "u/._x", bytesBlock (8, 1) } }); },
                   "The unit file is missing its manifest.json or its payload." },
        FileCase { "manifest not json", [] { return unitZip ("{ \"header\": "); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "manifest without header", [] { return unitZip ("{ \"name\": \"x\" }"); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "header not an object", [] { return unitZip ("{ \"header\": [1, 2] }"); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "top level an array", [] { return unitZip ("[ { \"header\": {} } ]"); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "manifest not utf8",
                   []
                   {
                       // Built with strlen from raw bytes rather than through a juce::String, so
                       // the malformed UTF-8 sequence reaches the archive unchanged.
                       const char* bad = "{\"header\":{\"name\":\"\xC3\x28\"}}";
                       return zipOf ({ { "manifest.json", juce::MemoryBlock (bad, std::strlen (bad)) },
                                       { "payload.bin", bytesBlock (8, 1) } });
                   },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "manifest over 64 KiB",
                   [] { return unitZip (manifestWith (goodHeader (", \"pad\": \"" + juce::String::repeatedString ("x", 70000) + "\""))); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "manifest nested 65 deep", [] { return unitZip (manifestWith (goodHeader (", \"deep\": " + nested (63)))); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "manifest nested a million deep",
                   [] { return unitZip (manifestWith (goodHeader (", \"deep\": " + nested (30000)))); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "deep nesting behind a quote in single quotes",
                   [] { return unitZip ("{ 'a\"': " + nested (30000) + ", \"header\": {} }"); },
                   "The manifest.json inside the unit file could not be read." },
        FileCase { "empty payload", [] { return unitZip (waveManifest, {}); }, "The payload inside the unit file is empty." },
        FileCase { "num_param disagrees",
                   [] { return unitZip (manifestWith (goodHeader (", \"num_param\": 0, \"params\": [\"A\", \"B\"]"))); },
                   "The manifest disagrees with itself: it says num_param is 0 but lists 2 parameters." },
        FileCase { "num_param as text past the int range quoted as written",
                   [] { return unitZip (manifestWith (goodHeader (", \"num_param\": \"99999999999\""))); },
                   "The manifest disagrees with itself: it says num_param is 99999999999 but lists 0 parameters." },
        FileCase { "num_param with an exponent quoted as written",
                   [] { return unitZip (manifestWith (goodHeader (", \"num_param\": 1E1, \"num_param\": 2e0"))); },
                   "The manifest disagrees with itself: it says num_param is 2e0 but lists 0 parameters." },
        FileCase { "unknown module quoted as written",
                   [] { return unitZip (manifestWith ("\"platform\": \"minilogue-xd\", \"module\": \"FX\"")); },
                   "Unknown module type \"FX\" in the manifest." },
        FileCase { "module that is no text quoted as written",
                   [] { return unitZip (manifestWith ("\"platform\": \"minilogue-xd\", \"module\": {\"osc\": 1}")); },
                   "Unknown module type \"{\"osc\": 1}\" in the manifest." },
        FileCase { "no module", [] { return unitZip (manifestWith ("\"platform\": \"minilogue-xd\"")); },
                   "Unknown module type \"\" in the manifest." },
        FileCase { "other platform",
                   [] { return unitZip (manifestWith ("\"platform\": \"prologue\", \"module\": \"osc\"")); },
                   "This unit is built for \"prologue\", not the minilogue xd." },
        FileCase { "65 entries",
                   []
                   {
                       // One manifest and 64 filler entries make 65, one more than allowed.
                       std::vector<Entry> entries { { "manifest.json", textBlock (waveManifest) } };
                       for (int i = 0; i < 64; ++i)
                           entries.push_back ({ "e" + juce::String (i) + ".bin", bytesBlock (4, 1) });
                       return zipOf (entries);
                   },
                   "That file is not a valid unit file (it holds more than 64 entries)." },
        FileCase { "payload that inflates past 1 MiB",
                   [] { return unitZip (waveManifest, bytesBlock (1024 * 1024 + 1, 0)); },
                   "The payload inside the unit file is too large to be a unit (over 1 MB)." },
        FileCase { "compressed bomb", [] { return unitZip (waveManifest, bytesBlock (16 * 1024 * 1024, 0)); },
                   "The payload inside the unit file is too large to be a unit (over 1 MB)." },
        FileCase { "file over 4 MiB",
                   []
                   {
                       // Random bytes hardly compress, so the archive itself stays above 4 MiB;
                       // the fixed seed 7 gives the same bytes on every run.
                       juce::MemoryBlock noise (4 * 1024 * 1024 + 100);
                       juce::Random random (7);
                       random.fillBitsRandomly (noise.getData(), noise.getSize());
                       return zipOf ({ { "manifest.json", textBlock (waveManifest) }, { "payload.bin", noise, 0 } });
                   },
                   "That file is too large to be a unit file (over 4 MB)." }),
    CaseNameFromWhat());

TEST (UnitFileRead, KeepsTheManifestFieldsWhenALaterTestFails)
{
    // The platform check fails, yet the name, the module and the lowered module text stay filled
    // from the manifest, so a caller can still describe the refused unit.
    const auto unit = readUnit (manifestWith ("\"platform\": \"prologue\", \"module\": \"OSC\", \"name\": \"Saw\""));
    EXPECT_FALSE (unit.ok);
    EXPECT_EQ (unit.name, "Saw");
    EXPECT_EQ (unit.module, 4);
    EXPECT_EQ (unit.moduleText, "osc");
    EXPECT_EQ (unit.platform, "prologue");
}

TEST (UnitFileRead, AcceptsPlatformInAnyCaseWithBlanksAndAnyParameterCountWithoutNumParam)
{
    // The platform is matched after trimming blanks and ignoring case; params may be bare numbers,
    // and with num_param absent the count is -1 and a list of any length is accepted.
    const auto unit = readUnit (manifestWith ("\"platform\": \" Minilogue-XD \", \"module\": \"OSC\", \"name\": \"W\", "
                                              "\"params\": [1, 2, 3, 4, 5, 6, 7, 8]"));
    EXPECT_TRUE (unit.ok) << unit.error;
    EXPECT_EQ (unit.params.size(), 8u);
    EXPECT_EQ (unit.numParamDeclared, -1);
}

// 62 nested arrays plus the top object and the header give 64 levels, the most accepted; 63 arrays
// are refused in the table above.
TEST (UnitFileRead, DepthOfSixtyFourLevelsIsAccepted)
{
    // The top object and the header are two levels.
    const auto unit = readUnit (manifestWith (goodHeader (", \"deep\": " + nested (62))));
    EXPECT_TRUE (unit.ok) << unit.error;
}

TEST (UnitFileRead, ReadsAFileFromDiskAndRefusesWhatIsNoFile)
{
    // createTempFile only picks an unused name; the directory is then made there, so the test has
    // a folder of its own.
    const auto dir = juce::File::createTempFile ("units");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto file = dir.getChildFile ("Wave.mnlgxdunit");
    const auto zip = unitZip (waveManifest);
    ASSERT_TRUE (file.replaceWithData (zip.getData(), zip.getSize()));
    EXPECT_TRUE (UserUnitManager::parseUnitFile (file).ok);
    // A missing file reports the same sentence as a file that is not a ZIP archive, and a
    // directory is refused as well.
    EXPECT_EQ (UserUnitManager::parseUnitFile (dir.getChildFile ("missing")).error,
               "That file is not a valid unit file (it is not a zip archive).");
    EXPECT_FALSE (UserUnitManager::parseUnitFile (dir).ok);
    dir.deleteRecursively();
}

// ---- manifests --------------------------------------------------------------------------------------------------------

TEST (Manifest, ParameterElementsOfEveryKind)
{
    UnitFile record;
    // Five element kinds: a one-element array, an object, an array with an empty name, a bare
    // number, and an array with out-of-range limits plus an extra element.
    ASSERT_TRUE (UserUnitManager::fillFromManifest (
        manifestWith ("\"params\": [ [\"Depth\"], { \"name\": \"Rate\", \"min\": 5 }, [\"\", 1, 2], 42, "
                      "[\"Big\", 1e12, -1e12, \"%\", \"extra\"] ]"),
        record));
    EXPECT_EQ (record.paramNames, (juce::StringArray { "Depth", "Rate", "(unnamed)", "42", "Big" }));
    EXPECT_EQ (record.paramLines[0], "Depth");
    // The object form yields only its name: its min of 5 is not read, as params[1].min shows.
    EXPECT_EQ (record.paramLines[1], "Rate");
    // An empty name becomes (unnamed) both in the name list and in the line.
    EXPECT_EQ (record.paramLines[2], "(unnamed)  [1, 2]");
    EXPECT_EQ (record.paramLines[3], "42");
    // Only the ends of the Big line are checked, because the middle holds the two huge limits as
    // printed.
    EXPECT_TRUE (record.paramLines[4].startsWith ("Big  [")) << record.paramLines[4];
    EXPECT_TRUE (record.paramLines[4].endsWith (", %, extra]")) << record.paramLines[4];
    ASSERT_EQ (record.params.size(), 5u);
    EXPECT_EQ (record.params[0].min, 0);
    EXPECT_EQ (record.params[0].max, 0);
    EXPECT_EQ (record.params[0].unit, "");
    EXPECT_EQ (record.params[1].min, 0);
    EXPECT_EQ (record.params[2].name, "(unnamed)");
    EXPECT_EQ (record.params[2].min, 1);
    EXPECT_EQ (record.params[2].max, 2);
    // 1e12 saturates to the int maximum and -1e12 to the minimum; the limits are not reordered, so
    // min ends above max.
    EXPECT_EQ (record.params[4].min, std::numeric_limits<int>::max());
    EXPECT_EQ (record.params[4].max, std::numeric_limits<int>::min());
    EXPECT_EQ (record.params[4].unit, "%");
}

// One dev_id and prg_id row: the JSON written for both ids, and whether a nonzero id should
// result.
struct IdCase
{
    const char* what;
    const char* json;  // the value of dev_id
    bool declared;
};

class ManifestIds : public ::testing::TestWithParam<IdCase>
{
};

TEST_P (ManifestIds, AnyIdThatIsNotExactlyZeroCountsAsDeclared)
{
    UnitFile record;
    // The same JSON value is written for both ids, so both results must agree with the row.
    ASSERT_TRUE (UserUnitManager::fillFromManifest (
        manifestWith ("\"dev_id\": " + juce::String (GetParam().json) + ", \"prg_id\": " + GetParam().json), record));
    EXPECT_EQ (record.devId != 0, GetParam().declared);
    EXPECT_EQ (record.prgId != 0, GetParam().declared);
}

// Number values count whenever they are not exactly zero, however small or large; text values
// follow their own reading, where 0.5 counts while 0e5, none and v1 give zero.
INSTANTIATE_TEST_SUITE_P (Table, ManifestIds,
                          ::testing::Values (IdCase { "zero", "0", false },
                                             IdCase { "zero point zero", "0.0", false },
                                             IdCase { "one", "1", true },
                                             IdCase { "one half", "0.5", true },
                                             IdCase { "minus a little", "-0.001", true },
                                             IdCase { "huge", "1e300", true },
                                             IdCase { "4294967296", "4294967296", true },
                                             IdCase { "text 0", "\"0\"", false },
                                             IdCase { "text 7", "\"7\"", true },
                                             IdCase { "text one half", "\"0.5\"", true },
                                             IdCase { "text of thirty digits", "\"999999999999999999999999999999\"", true },
                                             IdCase { "text without a digit", "\"none\"", false },
                                             IdCase { "text zero with an exponent", "\"0e5\"", false },
                                             IdCase { "text with a digit after a word", "\"v1\"", false }),
                          CaseNameFromWhat());

TEST (Manifest, ModuleWordsInAnyCase)
{
    // Module words match ignoring case but not blanks: osc with a trailing space, oscillator and 1
    // all give 0, while moduleText still keeps the lowered word.
    const std::pair<const char*, int> words[] = { { "modfx", 1 }, { "DelFx", 2 }, { "REVFX", 3 }, { "Osc", 4 },
                                                   { "osc ", 0 }, { "oscillator", 0 }, { "1", 0 } };
    for (const auto& [word, module] : words)
    {
        UnitFile record;
        ASSERT_TRUE (UserUnitManager::fillFromManifest (manifestWith ("\"module\": \"" + juce::String (word) + "\""), record));
        EXPECT_EQ (record.module, module) << word;
        EXPECT_EQ (record.moduleText, juce::String (word).toLowerCase()) << word;
    }
}

TEST (Manifest, AFailedReadLeavesTheRecordAlone)
{
    // The pre-filled fields show what a failed fill and a partial fill change.
    UnitFile record;
    record.name = "kept";
    record.module = 3;
    // A header that is not an object fails the fill, and the record keeps its name.
    EXPECT_FALSE (UserUnitManager::fillFromManifest ("{ \"header\": 5 }", record));
    EXPECT_EQ (record.name, "kept");

    // An unknown module word leaves module as it was.
    EXPECT_TRUE (UserUnitManager::fillFromManifest (manifestWith ("\"module\": \"fx\""), record));
    EXPECT_EQ (record.module, 3);
    EXPECT_EQ (record.moduleText, "fx");
    // A successful fill resets the fields the manifest omits: name becomes empty and
    // numParamDeclared becomes -1.
    EXPECT_EQ (record.name, "");
    EXPECT_EQ (record.numParamDeclared, -1);
}

// One num_param row: the JSON value, whether the manifest reads at all, and the count expected.
struct NumberCase
{
    const char* what;
    std::string numParam;  // the JSON value of num_param
    bool readable;
    int declared = 0;      // numParamDeclared when readable
};

class ManifestNumbers : public ::testing::TestWithParam<NumberCase>
{
};

// A number of up to 17 digits reads (saturated to the int range); one digit more, or an exponent past three digits,
// refuses the manifest before the parser sees it. A number given as a string reads its leading integer, whatever
// its length.
TEST_P (ManifestNumbers, ReadWithinTheDigitBoundAndRefusedPastIt)
{
    const auto& c = GetParam();
    // goodHeader lists no params, so any count of zero or more disagrees with the empty list.
    const auto manifest = manifestWith (goodHeader (", \"num_param\": " + juce::String (c.numParam)));

    UnitFile record;
    EXPECT_EQ (UserUnitManager::fillFromManifest (manifest, record), c.readable);
    // The same manifest, read as a whole unit, shows which sentence the count leads to.
    const auto unit = readUnit (manifest);
    if (! c.readable)
        EXPECT_EQ (unit.error, "The manifest.json inside the unit file could not be read.");
    else if (c.declared >= 0) // quoted as the manifest writes it, a text without its quotes
        EXPECT_EQ (unit.error, "The manifest disagrees with itself: it says num_param is "
                                   + juce::String (c.numParam).unquoted() + " but lists 0 parameters.");
    else
        EXPECT_TRUE (unit.ok) << unit.error; // a negative count declares nothing

    if (c.readable)
        EXPECT_EQ (record.numParamDeclared, c.declared);
}

// Shorthands for the saturated results in the number table.
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// Rows on the digit bound: 17 digits before or after the point read and 18 do not, while an
// exponent of three digits reads and saturates and one of four does not. Texts are read by their
// leading integer after a leading blank, so the text 1e99999999999 gives 1 and forty nines
// saturate.
INSTANTIATE_TEST_SUITE_P (
    Table, ManifestNumbers,
    ::testing::Values (
        NumberCase { "seventeen digits", "99999999999999999", true, intMax },
        NumberCase { "eighteen digits", "999999999999999999", false },
        NumberCase { "twenty digits", "12345678901234567890", false },
        NumberCase { "negative seventeen digits", "-99999999999999999", true, intMin },
        NumberCase { "negative eighteen digits", "-999999999999999999", false },
        NumberCase { "seventeen digits after the point", "3.12345678901234567", true, 3 },
        NumberCase { "eighteen digits after the point", "3.123456789012345678", false },
        NumberCase { "three digit exponent", "1e308", true, intMax },
        NumberCase { "four digit exponent", "1e1000", false },
        NumberCase { "ten digit exponent", "1e2147483648", false },
        NumberCase { "minus then a letter", "-x", false },
        NumberCase { "text of eleven digits", "\"99999999999\"", true, intMax },
        NumberCase { "text of forty digits", "\"" + std::string (40, '9') + "\"", true, intMax },
        NumberCase { "negative text of forty digits", "\"-" + std::string (40, '9') + "\"", true, intMin },
        NumberCase { "text with a huge exponent", "\"1e99999999999\"", true, 1 },
        NumberCase { "text of a small number", "\" 7\"", true, 7 }),
    CaseNameFromWhat());

// ---- the same file in every locale ------------------------------------------------------------------------------

// What counts as a blank, and which letters match ignoring case, differs between the C and a UTF-8 locale: a unit
// file reads alike in both.
struct LocaleCase
{
    const char* what;
    std::function<juce::MemoryBlock()> make;
    const char* error; // "" when the unit reads
    // The dev_id expected after the read; 0 unless the row sets it.
    int devId = 0;
};

class UnitFileInEveryLocale : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P (UnitFileInEveryLocale, ReadsAlike)
{
    const auto& c = GetParam();
    // The archive is built once, outside the locale switch, so both runs read identical bytes.
    const auto zip = c.make();
    inCAndUtf8Locales (
        [&]
        {
            const auto unit = readZip (zip);
            EXPECT_EQ (unit.error, juce::String::fromUTF8 (c.error));
            // ok must hold exactly when no error text is expected.
            EXPECT_EQ (unit.ok, std::strlen (c.error) == 0);
            EXPECT_EQ (unit.devId, c.devId);
        });
}

// Non-ASCII blanks given as UTF-8 bytes; the rows below show that ASCII space and tab are skipped
// but these are not.
const juce::String emSpace = juce::String::fromUTF8 ("\xE2\x80\x83");
const juce::String ideographicSpace = juce::String::fromUTF8 ("\xE3\x80\x80");

INSTANTIATE_TEST_SUITE_P (
    Table, UnitFileInEveryLocale,
    ::testing::Values (
        LocaleCase { "num_param text behind an em space declares none",
                     [] { return unitZip (manifestWith (goodHeader (", \"num_param\": \"" + emSpace + "5\""))); }, "" },
        LocaleCase { "dev_id text behind an em space declares none",
                     [] { return unitZip (manifestWith (goodHeader (", \"dev_id\": \"" + emSpace + "7\""))); }, "" },
        LocaleCase { "dev_id text behind blanks",
                     [] { return unitZip (manifestWith (goodHeader (", \"dev_id\": \" \t7\""))); }, "", 7 },
        LocaleCase { "platform with an ideographic space after it",
                     []
                     {
                         const auto platform = "minilogue-xd" + ideographicSpace;
                         return unitZip (manifestWith ("\"platform\": \"" + platform + "\", \"module\": \"osc\""));
                     },
                     "This unit is built for \"minilogue-xd\xE3\x80\x80\", not the minilogue xd." },
        LocaleCase { "platform with a dotless i",
                     []
                     {
                         const auto platform = juce::String::fromUTF8 ("m\xC4\xB1nilogue-xd");
                         return unitZip (manifestWith ("\"platform\": \"" + platform + "\", \"module\": \"osc\""));
                     },
                     "This unit is built for \"m\xC4\xB1nilogue-xd\", not the minilogue xd." },
        LocaleCase { "manifest named with a dotted capital I",
                     []
                     {
                         // The name is split into two literals so that the hex escape ends before
                         // the letter f.
                         const auto name = juce::String::fromUTF8 ("unit/man\xC4\xB0" "fest.json");
                         return zipOf ({ { name, textBlock (waveManifest) }, { "unit/payload.bin", bytesBlock (8, 1) } });
                     },
                     "The unit file is missing its manifest.json or its payload." },
        LocaleCase { "ideographic space between members",
                     [] { return unitZip (manifestWith (goodHeader ("," + ideographicSpace + "\"num_param\": 0"))); },
                     "The manifest.json inside the unit file could not be read." }),
    CaseNameFromWhat());

TEST (Manifest, ParameterLimitsGivenAsLongTextsSaturate)
{
    UnitFile record;
    // The unit name of 300 nines stays text at full length, while limits given as texts saturate:
    // thirty nines to the int maximum and -99999999999 to the minimum.
    ASSERT_TRUE (UserUnitManager::fillFromManifest (
        manifestWith ("\"name\": \"" + juce::String::repeatedString ("9", 300) + "\", \"params\": [ [\"A\", \""
                      + juce::String::repeatedString ("9", 30) + "\", \"-99999999999\", \"%\"] ]"),
        record));
    ASSERT_EQ (record.params.size(), 1u);
    EXPECT_EQ (record.params[0].min, std::numeric_limits<int>::max());
    EXPECT_EQ (record.params[0].max, std::numeric_limits<int>::min());
    EXPECT_EQ (record.name.length(), 300);
}

// ---- the manager --------------------------------------------------------------------------------------------------------

class UnitManager : public ::testing::Test
{
protected:
    // Each test gets a fresh MidiIOManager over ports wired to its own simulated synth and manual
    // clock.
    void SetUp() override
    {
        auto backend = std::make_unique<SimulatedMidiPorts> (sim);
        midi = std::make_unique<MidiIOManager> (std::move (backend), clock);
        // Tests may share one process: start without the files of an earlier one.
        {
            // A throwaway manager only supplies the units folder path, so the folder can be
            // deleted before the real manager loads it.
            UserUnitManager probe (*midi);
            probe.getUnitsDir().deleteRecursively();
        }
        // Slot dumps go under the documents folder, so it is cleared too; makeManager must come
        // after both deletions, or the new manager would load leftover units.
        EditorFolder::documents().deleteRecursively();
        makeManager();
    }

    void TearDown() override
    {
        // The manager is released before the MIDI manager it was constructed with.
        manager.reset();
        midi.reset();
    }

    // Replacing the manager is how the tests simulate a restart: the old one is destroyed and a
    // new one loads the units folder again. Its callbacks record statuses and count installs and
    // unit changes.
    UserUnitManager& makeManager()
    {
        manager = std::make_unique<UserUnitManager> (*midi);
        manager->onStatus = [this] (const juce::String& text) { statuses.add (text); };
        manager->onInstalled = [this] { ++installed; };
        manager->onUnitsChanged = [this] { ++changed; };
        return *manager;
    }

    // What the setup page does to read a slot.
    void startRead (int module, int slot)
    {
        // Fails the test if SysEx cannot be claimed; a finished exchange gives it back, as
        // sysExOwner returning to nullptr shows.
        ASSERT_TRUE (midi->claimSysEx (manager.get()));
        manager->mode = UserUnitManager::reading;
        manager->moduleType = module;
        manager->slot = slot;
        manager->ticks = 0;
        // The request's second byte carries the MIDI channel added to 0x30, and its last two bytes
        // are the module and the slot.
        manager->openExchange ({ 0x42, (uint8_t) (0x30 + midi->midiChannel.load()), 0x00, 0x01, 0x51, 0x1A,
                                 (uint8_t) module, (uint8_t) slot });
        // The tick count set to zero above is what the reply timeout counts from.
        manager->startTimer (UserUnitManager::timerMs);
    }

    // What the setup page does to install a unit of accepted shape.
    void startInstall (const UnitUpload::Spec& spec, int slot)
    {
        ASSERT_TRUE (midi->claimSysEx (manager.get()));
        // The install body comes from UnitUpload; a spec it rejects yields no value and stops the
        // test.
        const auto body = UnitUpload::buildInstallMessage (midi->midiChannel.load(), slot, spec);
        ASSERT_TRUE (body.has_value());
        manager->mode = UserUnitManager::installing;
        manager->moduleType = spec.module;
        manager->slot = slot;
        manager->ticks = 0;
        // loadedPayload and loadedName are set as loading a unit would leave them; the accepted
        // message quotes the name.
        manager->loadedPayload = spec.payload;
        manager->loadedName = juce::String (spec.name);
        manager->openExchange (*body);
        manager->startTimer (UserUnitManager::timerMs);
    }

    // Replies from the simulated synth reach the manager only when this runs the MIDI manager's
    // timer.
    void deliver() { midi->timerCallback(); }

    // A 200-byte oscillator unit with one parameter, which the simulated synth accepts unless a
    // rule says otherwise.
    static UnitUpload::Spec saw()
    {
        UnitUpload::Spec s;
        s.module = UnitUpload::oscillator;
        s.name = "Saw";
        s.params = { { "Bright", 0, 100, "%" } };
        s.payload = Bytes (200, 0x33);
        return s;
    }

    // Dump files are named by module and one-based slot: module 4 with slot index 2 gives
    // user-slot-dump-4-3.
    juce::File dump (const juce::String& suffix) const
    {
        return EditorFolder::documents().getChildFile ("user-slot-dump-4-3" + suffix);
    }

    // Declared before midi, so the clock and the sim are destroyed after the MIDI manager that
    // refers to them.
    ManualClock clock;
    Sim sim;
    std::unique_ptr<MidiIOManager> midi;
    std::unique_ptr<UserUnitManager> manager;
    juce::StringArray statuses;
    int installed = 0;
    int changed = 0;
};

TEST_F (UnitManager, RememberedUnitsAreKnownAgainAfterARestart)
{
    auto unit = readUnit (waveManifest);
    ASSERT_TRUE (unit.ok);
    // A name with a slash, a colon and a control byte shows which characters the file name drops.
    unit.name = "My/Unit:1\x01";
    manager->rememberUnit (unit);

    EXPECT_EQ (changed, 1);
    EXPECT_EQ (manager->loadedPayload, unit.payload);
    // The file name is the module, a dash, then the name with those characters removed, so
    // My/Unit:1\x01 becomes 4-MyUnit1.json.
    const auto file = manager->getUnitsDir().getChildFile ("4-MyUnit1.json");
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    // The stored text is the manifest with each LF turned into CRLF.
    EXPECT_EQ (written.toString(), waveManifest.replace ("\n", "\r\n"));
    // Lookups ignore surrounding blanks and letter case.
    EXPECT_EQ (manager->paramNamesFor (4, "  my/unit:1\x01  "), (juce::StringArray { "Shape", "Mode" }));

    // The file holds the manifest, whose own name is Wave: that is the name known after a restart.
    makeManager();
    EXPECT_EQ (manager->paramNamesFor (4, " WAVE "), (juce::StringArray { "Shape", "Mode" }));
    EXPECT_EQ (manager->paramsFor (4, "wave").size(), 2u);
    EXPECT_TRUE (manager->paramNamesFor (1, "wave").isEmpty());
    // The loaded payload belongs to the session and is empty in the new manager.
    EXPECT_TRUE (manager->loadedPayload.empty());
    EXPECT_EQ (manager->paramNames.size(), 1u);  // lookups inserted nothing
}

TEST_F (UnitManager, AnInvalidUnitIsNotRemembered)
{
    // A valid read with ok cleared must be refused: nothing is written, no folder is made and the
    // change callback does not run.
    auto unit = readUnit (waveManifest);
    unit.ok = false;
    manager->rememberUnit (unit);
    EXPECT_EQ (changed, 0);
    EXPECT_FALSE (manager->getUnitsDir().exists());
    EXPECT_TRUE (manager->paramNames.empty());
}

TEST_F (UnitManager, AnEmptyNameIsRememberedForTheSessionOnly)
{
    // goodHeader with its name emptied, plus one parameter.
    auto unit = readUnit (manifestWith (goodHeader().replace ("\"Wave\"", "\"\"") + ", \"params\": [\"A\"]"));
    ASSERT_TRUE (unit.ok) << unit.error;
    manager->rememberUnit (unit);
    // The file 4-.json is still written, but after a restart no unit is known from it.
    EXPECT_TRUE (manager->getUnitsDir().getChildFile ("4-.json").existsAsFile());
    EXPECT_EQ (manager->paramNamesFor (4, ""), (juce::StringArray { "A" }));
    makeManager();
    EXPECT_TRUE (manager->paramNames.empty());
}

TEST_F (UnitManager, TheFolderIsReadInSortedOrderWithinItsLimits)
{
    const auto dir = manager->getUnitsDir();
    ASSERT_TRUE (dir.createDirectory().wasOk());
    // Writes an osc manifest with one parameter under the given file name.
    const auto write = [&dir] (const juce::String& file, const juce::String& name, const juce::String& param)
    {
        dir.getChildFile (file).replaceWithText (
            manifestWith ("\"module\": \"osc\", \"name\": \"" + name + "\", \"params\": [\"" + param + "\"]"));
    };
    // b is written before a, so sorted order decides rather than creation order: 4-b is read last,
    // and its Later wins for the shared name.
    write ("4-b.json", "Same", "Later");
    write ("4-a.json", "Same", "Earlier");
    // Files refused on reading: no header, an unknown module, 200 levels of nesting, a manifest
    // over 64 KiB, and a .txt file that is not read as a manifest.
    dir.getChildFile ("no-header.json").replaceWithText ("{ \"name\": \"x\" }");
    dir.getChildFile ("bad-module.json").replaceWithText (manifestWith ("\"module\": \"fx\", \"name\": \"Bad\""));
    dir.getChildFile ("deep.json").replaceWithText (manifestWith ("\"module\": \"osc\", \"name\": \"Deep\", \"d\": " + nested (200)));
    dir.getChildFile ("big.json").replaceWithText (
        manifestWith ("\"module\": \"osc\", \"name\": \"Big\", \"pad\": \"" + juce::String::repeatedString ("x", 70000) + "\""));
    write ("4-c.txt", "Text", "T");

    makeManager();
    EXPECT_EQ (manager->paramNamesFor (4, "same"), (juce::StringArray { "Later" }));
    EXPECT_TRUE (manager->paramNamesFor (1, "bad").isEmpty());
    EXPECT_TRUE (manager->paramNamesFor (4, "deep").isEmpty());
    EXPECT_TRUE (manager->paramNamesFor (4, "big").isEmpty());
    EXPECT_TRUE (manager->paramNamesFor (4, "text").isEmpty());
    // Of all these files, only Same was loaded.
    EXPECT_EQ (manager->paramNames.size(), 1u);

    // Only the first 256 files in sorted order are read.
    for (int i = 0; i < 300; ++i)
        write ("u" + juce::String (i).paddedLeft ('0', 3) + ".json", "Unit " + juce::String (i), "P");
    // The 256 are the six .json files that sort before u000 plus 250 more; 4-c.txt is not among
    // them.
    makeManager();
    // 4-a, 4-b, bad-module, big, deep, no-header, then u000 to u249
    EXPECT_FALSE (manager->paramNamesFor (4, "unit 249").isEmpty());
    EXPECT_TRUE (manager->paramNamesFor (4, "unit 250").isEmpty());
}

// ---- slot read --------------------------------------------------------------------------------------------------------

TEST_F (UnitManager, ASlotReadPassesTheCheckAndWritesBothDumpFiles)
{
    sim.putUnit (Sim::oscillator, 2, "Saw", { { "Bright", 0, 100, 0 } });
    sim.setChannel (3);  // answers carry another channel byte than the request
    sim.acceptAnyChannel = true;
    startRead (4, 2);
    deliver();

    // A confirmed read leaves the manager idle, stops its timer and gives SysEx back.
    EXPECT_EQ (manager->mode, UserUnitManager::idle);
    EXPECT_FALSE (manager->isTimerRunning());
    EXPECT_EQ (midi->sysExOwner, nullptr);
    const auto& unit = sim.userSlot (Sim::oscillator, 2);
    // Slot index 2 is shown as slot 3, together with the slot's size in bytes.
    EXPECT_EQ (statuses, (juce::StringArray { "Oscillator slot 3: layout confirmed (size " + juce::String ((int) unit.size())
                                              + " bytes, CRC32 matches)." }));

    juce::MemoryBlock sysex;
    ASSERT_TRUE (dump (".sysex.bin").loadFileAsData (sysex));
    const Bytes body ((const uint8_t*) sysex.getData(), (const uint8_t*) sysex.getData() + sysex.getSize());
    EXPECT_EQ (body[0], 0x42);
    // The saved answer's second byte carries the simulated channel 3 added to 0x30, so the dump
    // keeps the reply as received.
    EXPECT_EQ (body[1], 0x33);
    EXPECT_EQ (body[5], 0x4A);
    juce::MemoryBlock unpacked;
    ASSERT_TRUE (dump (".unpacked.bin").loadFileAsData (unpacked));
    // The unpacked file holds 8 bytes before the slot content, which must match the simulator's
    // slot byte for byte.
    ASSERT_EQ (unpacked.getSize(), unit.size() + 8);
    EXPECT_EQ (0, std::memcmp ((const uint8_t*) unpacked.getData() + 8, unit.data(), unit.size()));
}

TEST_F (UnitManager, ASlotReadFromTheSecondByteIsConfirmedAndSavedFromThere)
{
    sim.putUnit (Sim::oscillator, 2, "Saw");
    // The rule cuts one byte from the reply's arguments; the check still confirms the layout, and
    // the saved file keeps the full size.
    sim.addRule (Sim::userSlotDataRequest).argumentsCut = 1;
    startRead (4, 2);
    deliver();
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_TRUE (statuses[0].contains ("layout confirmed")) << statuses[0];
    EXPECT_EQ (dump (".unpacked.bin").getSize(), (juce::int64) sim.userSlot (Sim::oscillator, 2).size() + 8);
}

TEST_F (UnitManager, ASlotReadThatFailsTheCheckStillSavesWhatCame)
{
    sim.putUnit (Sim::oscillator, 2, "Saw");
    sim.addRule (Sim::userSlotDataRequest).sizeChange = -100;  // cut short, as the synth does
    startRead (4, 2);
    deliver();
    ASSERT_EQ (statuses.size(), 1);
    // The status names the dump path and lists the first bytes as hex pairs.
    EXPECT_TRUE (statuses[0].startsWith (
        "Got the slot data; its layout was not the short form this check expects (a slot read is cut short at about "
        "1.9 KB, which is normal). Install does not depend on this. Saved to "
        "Documents/minilogue-xd-editor/user-slot-dump-4-3.sysex.bin (first bytes: 04 02 00 "))
        << statuses[0];
    EXPECT_TRUE (statuses[0].endsWith (").")) << statuses[0];
    const auto firstBytes = statuses[0].fromFirstOccurrenceOf ("(first bytes: ", false, false).upToLastOccurrenceOf (").", false, false);
    // Exactly 24 bytes are listed.
    EXPECT_EQ (juce::StringArray::fromTokens (firstBytes, " ", "").size(), 24);

    // The unpacked file holds the block from the third byte.
    juce::MemoryBlock sysex, unpacked;
    ASSERT_TRUE (dump (".sysex.bin").loadFileAsData (sysex));
    ASSERT_TRUE (dump (".unpacked.bin").loadFileAsData (unpacked));
    const Bytes body ((const uint8_t*) sysex.getData(), (const uint8_t*) sysex.getData() + sysex.getSize());
    // The expected bytes come from the saved dump itself: everything after its six header bytes,
    // passed to unpackFrom with 3.
    EXPECT_EQ (Bytes ((const uint8_t*) unpacked.getData(), (const uint8_t*) unpacked.getData() + unpacked.getSize()),
               UnitUpload::unpackFrom (Bytes (body.begin() + 6, body.end()), 3));
}

TEST_F (UnitManager, AHostileLengthFailsTheCheckWithoutReadingPastTheData)
{
    // An 8-byte slot block whose first little-endian word claims 0xFFFFFFFF bytes, far more than
    // follow.
    auto slotBlock = Bytes (8, 0);
    SimSysEx::putLe32 (slotBlock, 0, 0xFFFFFFFFu);
    startRead (4, 2);
    // Fed straight to takeAnswer with arguments 4, 2, 0, bypassing the simulator.
    manager->takeAnswer (SimSysEx::makeBody (0x30, Sim::userSlotData, { 4, 2, 0 }, slotBlock));
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_TRUE (statuses[0].startsWith ("Got the slot data;"));
}

TEST_F (UnitManager, ASlotHoldingTheLoadedUnitSaysSoAndAfterARestartNothingIsCompared)
{
    sim.putUnit (Sim::oscillator, 2, "Saw");
    manager->loadedPayload = sim.userSlot (Sim::oscillator, 2);  // as "Learn Unit..." of that very unit would leave it
    startRead (4, 2);
    deliver();
    // An exact payload match adds a closing sentence to the confirmation.
    EXPECT_TRUE (statuses[0].endsWith (" The slot holds exactly the unit file you loaded.")) << statuses[0];

    // Flipping one bit of byte 5 leaves a plain confirmation without the match sentence.
    manager->loadedPayload[5] ^= 1;
    startRead (4, 2);
    deliver();
    EXPECT_TRUE (statuses[1].endsWith ("CRC32 matches).")) << statuses[1];

    // A new manager starts with no loaded payload, so no comparison sentence appears.
    makeManager();
    startRead (4, 2);
    deliver();
    EXPECT_TRUE (statuses[2].endsWith ("CRC32 matches).")) << statuses[2];
}

TEST_F (UnitManager, ASlotReadTimesOutOnTheFortyFirstTick)
{
    // The simulated synth never answers the request.
    sim.addRule (Sim::userSlotDataRequest).silent = true;
    startRead (4, 2);
    deliver();
    // The timeout counts ticks alone and never advances the clock: 40 callbacks after the send
    // still leave the manager reading.
    for (int i = 0; i < 40; ++i)
        manager->timerCallback();
    EXPECT_EQ (manager->mode, UserUnitManager::reading);
    // The 41st tick ends the read, releases SysEx, stops the timer and reports that no reply came.
    manager->timerCallback();
    EXPECT_EQ (manager->mode, UserUnitManager::idle);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_FALSE (manager->isTimerRunning());
    EXPECT_EQ (statuses[statuses.size() - 1],
               "No reply: that slot is empty, or the synth's answers are not reaching this instance.");
}

TEST_F (UnitManager, RepliesOfTheOtherExchangeAreIgnored)
{
    sim.addRule (Sim::userSlotDataRequest).silent = true;
    startRead (4, 2);
    // In reading mode, a reply of another function, a reply that ends before its function byte,
    // and one with a different first byte all change nothing.
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x23 });
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51 });
    manager->takeAnswer ({ 0x43, 0x30, 0x00, 0x01, 0x51, 0x4A, 4, 2, 0 });
    EXPECT_EQ (manager->mode, UserUnitManager::reading);

    // In installing mode the slot-data reply and two other function bytes are ignored too, and no
    // status is sent.
    manager->mode = UserUnitManager::installing;
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x4A, 4, 2, 0 });
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x20 });
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x30 });
    EXPECT_EQ (manager->mode, UserUnitManager::installing);
    EXPECT_TRUE (statuses.isEmpty());

    // When idle, a reply is ignored and SysEx stays claimed, because nothing has released it.
    manager->mode = UserUnitManager::idle;
    manager->takeAnswer ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x23 });
    EXPECT_TRUE (statuses.isEmpty());
    EXPECT_EQ (midi->sysExOwner, manager.get());
    manager->timerCallback();  // idle: the timer stops
    EXPECT_FALSE (manager->isTimerRunning());
}

// ---- install replies ----------------------------------------------------------------------------------------------------

TEST_F (UnitManager, AnAcceptedInstallSaysSoAndCallsOnInstalled)
{
    startInstall (saw(), 6);
    deliver();
    // Slot index 6 is reported as slot 7; onInstalled fires once and loadedName survives the
    // install.
    EXPECT_EQ (Sim::unitName (sim.userSlot (Sim::oscillator, 6)), "Saw");
    EXPECT_EQ (manager->lastMessage, "INSTALLED \"Saw\" into Oscillator slot 7 - the synth accepted it.");
    EXPECT_EQ (statuses, (juce::StringArray { manager->lastMessage }));
    EXPECT_EQ (installed, 1);
    EXPECT_EQ (manager->mode, UserUnitManager::idle);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_EQ (manager->loadedName, "Saw");
}

// One refusal row: the status the simulated synth replies with, and the reason text expected in
// the message.
struct ReplyCase
{
    const char* what;
    int fn;
    const char* reason;
};

// Derives from the UnitManager fixture, so each row gets its own simulator and manager.
class InstallReply : public UnitManager,
                     public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P (InstallReply, EveryRefusalNamesItsReasonAndReleasesTheConnection)
{
    // The rule makes the simulator answer the install with the row's status.
    sim.addRule (Sim::userSlotData).status = GetParam().fn;
    startInstall (saw(), 0);
    deliver();
    EXPECT_EQ (manager->lastMessage,
               "REFUSED \"Saw\" for Oscillator slot 1: " + juce::String (GetParam().reason) + ".");
    EXPECT_EQ (statuses, (juce::StringArray { manager->lastMessage }));
    EXPECT_EQ (installed, 0);
    EXPECT_EQ (manager->mode, UserUnitManager::idle);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_FALSE (manager->isTimerRunning());
}

// Statuses without a known meaning are quoted as status 0xNN; each other status has its own reason
// text.
INSTANTIATE_TEST_SUITE_P (
    Table, InstallReply,
    ::testing::Values (ReplyCase { "0x21", 0x21, "status 0x21" }, ReplyCase { "0x22", 0x22, "status 0x22" },
                       ReplyCase { "0x24", 0x24, "data load error" }, ReplyCase { "0x25", 0x25, "status 0x25" },
                       ReplyCase { "0x26", 0x26, "data format error" }, ReplyCase { "0x27", 0x27, "user data size error" },
                       ReplyCase { "0x28", 0x28, "user data CRC error" },
                       ReplyCase { "0x29", 0x29, "target error (wrong synth model or module)" },
                       ReplyCase { "0x2A", 0x2A, "API version not supported by this synth's firmware" },
                       ReplyCase { "0x2B", 0x2B, "unit too large for this module" },
                       ReplyCase { "0x2C", 0x2C, "module error" }, ReplyCase { "0x2D", 0x2D, "slot error" },
                       ReplyCase { "0x2E", 0x2E, "unit format error" }, ReplyCase { "0x2F", 0x2F, "internal error" }),
    CaseNameFromWhat());

// With its parameters cleared, a Mod FX spec installs at slot index 15, which is reported as slot
// 16.
TEST_F (UnitManager, AModFxInstallsIntoItsLastSlot)
{
    auto spec = saw();
    spec.module = UnitUpload::modFx;
    spec.params.clear();
    startInstall (spec, 15);
    deliver();
    EXPECT_EQ (manager->lastMessage, "INSTALLED \"Saw\" into Mod FX slot 16 - the synth accepted it.");
}

TEST_F (UnitManager, AnInstallTimesOutOnTheTwoHundredAndFirstTick)
{
    sim.addRule (Sim::userSlotData).silent = true;
    manager->lastMessage = "kept";
    auto largest = saw();
    largest.payload = Bytes (UnitUpload::maxInstallPayload, 0x33); // about 12.4 s on the wire
    startInstall (largest, 0);
    deliver();
    // The clock moves one timer period per tick; after 200 ticks the install is still waiting, and
    // the 201st tick times out.
    for (int i = 0; i < 200; ++i)
    {
        clock.advance (UserUnitManager::timerMs);
        manager->timerCallback();
    }
    EXPECT_EQ (manager->mode, UserUnitManager::installing);
    clock.advance (UserUnitManager::timerMs);
    manager->timerCallback();
    EXPECT_EQ (manager->mode, UserUnitManager::idle);
    EXPECT_EQ (midi->sysExOwner, nullptr);
    // The timeout status is sent, while lastMessage is left as it was.
    EXPECT_EQ (statuses, (juce::StringArray { "The synth did not answer the install within 20 seconds. Check the slot "
                                              "with Scan User Slots before trying again." }));
    EXPECT_EQ (manager->lastMessage, "kept");
    // The message left long before: only the store could still delay a late answer.
    EXPECT_NEAR (midi->gate.settlingLeftMs(), SysExGate::storeMs, 0.01);
}

TEST_F (UnitManager, DestructionFreesTheConnectionAndCallsNothing)
{
    sim.addRule (Sim::userSlotData).silent = true;
    startInstall (saw(), 0);
    // Destroying the manager mid-install releases SysEx without sending any status.
    manager.reset();
    EXPECT_EQ (midi->sysExOwner, nullptr);
    EXPECT_TRUE (statuses.isEmpty());
}
} // namespace
