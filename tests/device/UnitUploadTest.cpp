// User units as bytes: unit headers, the shapes that may be installed, the install message (checked by the
// simulated synthesizer's own code) and the layout of a user slot read.

#include "device/UnitUpload.h"
#include "support/SimSysEx.h"
#include "support/SimulatedMinilogueXD.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim = SimulatedMinilogueXD;
using UnitUpload::Param;
using UnitUpload::Spec;

// The tests cut unit headers to 1024 bytes: name, parameter count and all parameter records lie
// inside them.
constexpr size_t headerSize = 1024;
constexpr size_t installArguments = 2;  // module, slot

// Builds unit data with the simulator and cuts or pads it to the header size, so only header bytes
// reach the parser.
Bytes header (const std::string& name, const std::vector<Sim::UnitParam>& params)
{
    auto data = Sim::makeUnitData (Sim::oscillator, name, params, {});
    data.resize (headerSize);
    return data;
}

// name and params are outputs, filled only for the parser to return true.
bool parse (const Bytes& data, std::string& name, std::vector<Param>& params)
{
    return UnitUpload::parseInfoBlock (data.data(), data.size(), name, params);
}

// ---- unit headers ---------------------------------------------------------------------------------------------------

TEST (UnitHeader, ReadsNameAndParameterRecordsWithSignAndUnit)
{
    // Types 0 and 1 both read as percent and type 2 as a plain number with no unit; -100 survives
    // as a signed minimum.
    const auto data = header ("Wave", { { "Shape", 0, 100, 0 }, { "Drive", -100, 100, 1 }, { "Mode", 0, 3, 2 } });
    std::string name;
    std::vector<Param> params;
    ASSERT_TRUE (parse (data, name, params));
    EXPECT_EQ (name, "Wave");
    ASSERT_EQ (params.size(), 3u);
    EXPECT_EQ (params[0].name, "Shape");
    EXPECT_EQ (params[0].unit, "%");
    EXPECT_EQ (params[1].min, -100);
    EXPECT_EQ (params[1].max, 100);
    EXPECT_EQ (params[1].unit, "%");
    EXPECT_EQ (params[2].name, "Mode");
    EXPECT_EQ (params[2].max, 3);
    EXPECT_EQ (params[2].unit, "");
}

TEST (UnitHeader, MaximumIsUnsignedAndNamesUseEveryByteOfTheirField)
{
    auto data = header ("ThirteenChars", { { "Thirteen-Char", 0, 100, 2 } });
    // The first parameter record starts at byte 36 and its second byte is the maximum; 200 read as
    // a signed byte would be -56.
    data[36 + 1] = 200;        // maximum above 127
    // The unit name starts at byte 18; the simulator writes "ThirteenChars" and a zero, and
    // overwriting that zero shows the parser reads all 14 name bytes.
    data[18 + 13] = 'X';       // fourteenth name byte
    std::string name;
    std::vector<Param> params;
    ASSERT_TRUE (parse (data, name, params));
    EXPECT_EQ (name, "ThirteenCharsX");
    EXPECT_EQ (params[0].name, "Thirteen-Char");
    EXPECT_EQ (params[0].max, 200);
}

// One header shape: the size the data is cut to, the count written at byte 32, whether parsing
// must succeed, and an optional edit.
struct HeaderCase
{
    const char* what;
    size_t size;
    int count;
    bool ok;
    std::function<void (Bytes&)> change;
};

class UnitHeaderShape : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P (UnitHeaderShape, AcceptsOnlyCompleteWellFormedHeaders)
{
    const auto& c = GetParam();
    std::vector<Sim::UnitParam> params;
    // At most 24 records are built, but the count byte is written afterwards, so the 25-parameter
    // row claims one record more than exists.
    for (int i = 0; i < std::min (c.count, 24); ++i)
        params.push_back ({ "P" + std::to_string (i), 0, 100, 2 });
    auto data = header ("Unit", params);
    data[32] = (uint8_t) c.count;
    // Edits apply before the resize, so they can reach any byte of the full 1024-byte header.
    if (c.change)
        c.change (data);
    data.resize (c.size);

    std::string name;
    std::vector<Param> out;
    EXPECT_EQ (parse (data, name, out), c.ok);
    if (c.ok)
        EXPECT_EQ ((int) out.size(), c.count);
}

// Records are 16 bytes from byte 36, so 24 of them end at 36 + 384 = 420 and one byte less cuts
// the last record; 36 + 16 + 2 is the type byte of the second record, 18 the first name byte, and
// 36 + 3 the first byte of the first parameter's name.
INSTANTIATE_TEST_SUITE_P (
    Table, UnitHeaderShape,
    ::testing::Values (HeaderCase { "24 parameters exactly filling the data", 36 + 384, 24, true, {} },
                       HeaderCase { "24 parameters one byte short", 36 + 383, 24, false, {} },
                       HeaderCase { "25 parameters", headerSize, 25, false, {} },
                       HeaderCase { "no parameters", 36, 0, true, {} },
                       HeaderCase { "35 bytes", 35, 0, false, {} },
                       HeaderCase { "parameter of type 3", headerSize, 2, false, [] (Bytes& d) { d[36 + 16 + 2] = 3; } },
                       HeaderCase { "empty unit name", headerSize, 1, false, [] (Bytes& d) { d[18] = 0; } },
                       HeaderCase { "control byte in unit name", headerSize, 1, false, [] (Bytes& d) { d[19] = 0x01; } },
                       HeaderCase { "high byte in parameter name", headerSize, 1, false,
                                    [] (Bytes& d) { d[36 + 3] = 0xC3; } },
                       HeaderCase { "empty parameter name", headerSize, 1, false, [] (Bytes& d) { d[36 + 3] = 0; } }),
    CaseNameFromWhat());

// ---- shapes that may be installed ---------------------------------------------------------------------------------

Spec oscillator()
{
    // The baseline that passes: one oscillator with a percent parameter from 0 to 100 and a
    // 100-byte payload; each shape row changes one thing in it.
    Spec s;
    s.module = UnitUpload::oscillator;
    s.name = "Wave";
    s.params = { { "Shape", 0, 100, "%" } };
    s.payload = Bytes (100, 0x11);
    return s;
}

struct ShapeCase
{
    const char* what;
    std::function<void (Spec&)> change;
    bool ok;
};

class VerifiedShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (VerifiedShape, AcceptsOnlyTheCheckedShapes)
{
    auto spec = oscillator();
    // Each row edits its own copy of the baseline, so rows cannot affect each other.
    GetParam().change (spec);
    EXPECT_EQ (UnitUpload::isVerifiedShape (spec), GetParam().ok);
}

// One-letter parameters that differ only in range and unit, for the shape rows and install tests.
Param plain (int min, int max) { return { "P", min, max, "" }; }
Param percent (int min, int max) { return { "P", min, max, "%" }; }

// In these rows an oscillator passes with 1 to 6 parameters, a name of 1 to 13 bytes, a payload of
// 1 to 32768 bytes and a unit of "%" or none; percent ranges pass as -100 to 100 or 0 to n for n
// from 1 to 100, plain ones as 0 <= min <= max <= 100. Module 1 passes only without parameters or
// a program id; modules 0, 2 and 3 fail.
INSTANTIATE_TEST_SUITE_P (
    Table, VerifiedShape,
    ::testing::Values (
        ShapeCase { "oscillator", [] (Spec&) {}, true },
        ShapeCase { "six parameters", [] (Spec& s) { s.params.assign (6, plain (0, 10)); }, true },
        ShapeCase { "seven parameters", [] (Spec& s) { s.params.assign (7, plain (0, 10)); }, false },
        ShapeCase { "oscillator without parameters", [] (Spec& s) { s.params.clear(); }, false },
        ShapeCase { "developer id 1", [] (Spec& s) { s.devId = 1; }, false },
        ShapeCase { "program id -1", [] (Spec& s) { s.prgId = -1; }, false },
        ShapeCase { "13 byte name", [] (Spec& s) { s.name = "ThirteenChars"; }, true },
        ShapeCase { "14 byte name", [] (Spec& s) { s.name = "FourteenChars!"; }, false },
        ShapeCase { "empty name", [] (Spec& s) { s.name.clear(); }, false },
        ShapeCase { "payload of 32768", [] (Spec& s) { s.payload.assign (32768, 1); }, true },
        ShapeCase { "payload of 32769", [] (Spec& s) { s.payload.assign (32769, 1); }, false },
        ShapeCase { "empty payload", [] (Spec& s) { s.payload.clear(); }, false },
        ShapeCase { "percent -100 to 100", [] (Spec& s) { s.params = { percent (-100, 100) }; }, true },
        ShapeCase { "percent -100 to 50", [] (Spec& s) { s.params = { percent (-100, 50) }; }, false },
        ShapeCase { "percent 0 to 0", [] (Spec& s) { s.params = { percent (0, 0) }; }, false },
        ShapeCase { "percent 0 to 1", [] (Spec& s) { s.params = { percent (0, 1) }; }, true },
        ShapeCase { "percent 0 to 101", [] (Spec& s) { s.params = { percent (0, 101) }; }, false },
        ShapeCase { "percent 1 to 100", [] (Spec& s) { s.params = { percent (1, 100) }; }, false },
        ShapeCase { "plain 0 to 100", [] (Spec& s) { s.params = { plain (0, 100) }; }, true },
        ShapeCase { "plain 0 to 0", [] (Spec& s) { s.params = { plain (0, 0) }; }, true },
        ShapeCase { "plain 5 to 4", [] (Spec& s) { s.params = { plain (5, 4) }; }, false },
        ShapeCase { "plain -1 to 10", [] (Spec& s) { s.params = { plain (-1, 10) }; }, false },
        ShapeCase { "plain 0 to 101", [] (Spec& s) { s.params = { plain (0, 101) }; }, false },
        ShapeCase { "unit dB", [] (Spec& s) { s.params = { { "P", 0, 10, "dB" } }; }, false },
        ShapeCase { "unit of one other character", [] (Spec& s) { s.params = { { "P", 0, 10, "x" } }; }, false },
        ShapeCase { "mod fx without parameters", [] (Spec& s) { s.module = 1; s.params.clear(); }, true },
        ShapeCase { "mod fx with one parameter", [] (Spec& s) { s.module = 1; }, false },
        ShapeCase { "mod fx with a program id", [] (Spec& s) { s.module = 1; s.params.clear(); s.prgId = 3; }, false },
        ShapeCase { "delay fx", [] (Spec& s) { s.module = 2; s.params.clear(); }, false },
        ShapeCase { "reverb fx", [] (Spec& s) { s.module = 3; }, false },
        ShapeCase { "module 0", [] (Spec& s) { s.module = 0; }, false }),
    CaseNameFromWhat());

TEST (ModuleDisplayName, NamesTheFourModulesAndNothingElse)
{
    // Modules 1 to 4 have names, and 0 and 5 both give "?".
    EXPECT_STREQ (UnitUpload::moduleDisplayName (1), "Mod FX");
    EXPECT_STREQ (UnitUpload::moduleDisplayName (2), "Delay FX");
    EXPECT_STREQ (UnitUpload::moduleDisplayName (3), "Reverb FX");
    EXPECT_STREQ (UnitUpload::moduleDisplayName (4), "Oscillator");
    EXPECT_STREQ (UnitUpload::moduleDisplayName (0), "?");
    EXPECT_STREQ (UnitUpload::moduleDisplayName (5), "?");
}

// ---- the install message --------------------------------------------------------------------------------------------

// The unit data of an install, unpacked with the simulator's own codec.
Bytes unitDataOf (const Bytes& body)
{
    // The first two bytes of the frame's rest are module and slot; the packed unit data follows
    // them.
    const auto frame = SimSysEx::readFrame (body);
    EXPECT_TRUE (frame.has_value());
    // On a bad frame the expectation above records the failure, and the empty result makes the
    // caller fail on size instead of reading out of range.
    if (! frame || frame->rest.size() < installArguments)
        return {};
    return SimSysEx::unpack (Bytes (frame->rest.begin() + installArguments, frame->rest.end()));
}

TEST (InstallMessage, HasTheBodyHeaderAndSizesOfAFourKilobytePayload)
{
    auto spec = oscillator();
    // 0xA5 has its top bit set, so every payload byte needs the seven-bit packing.
    spec.payload = Bytes (4096, 0xA5);
    const auto body = UnitUpload::buildInstallMessage (0, 5, spec);
    ASSERT_TRUE (body.has_value());
    // 6015 is 8 bytes before the data plus 6007 for the 5256 data bytes packed seven to eight: 750
    // groups of eight and a last group of seven.
    EXPECT_EQ (body->size(), 6015u);
    // The last two of these bytes are the arguments, module 4 and slot 5.
    EXPECT_EQ (Bytes (body->begin(), body->begin() + 8), (Bytes { 0x42, 0x30, 0x00, 0x01, 0x51, 0x4A, 4, 5 }));

    const auto data = unitDataOf (*body);
    ASSERT_EQ (data.size(), 5256u);
    // These four bytes read little-endian as 0x1484 = 5252, the number of data bytes after them.
    EXPECT_EQ (Bytes (data.begin(), data.begin() + 4), (Bytes { 0x84, 0x14, 0x00, 0x00 }));
    // The header's last four bytes, at its offset 1020, hold the payload length.
    EXPECT_EQ (SimSysEx::getLe32 (data, 4 + 1020), 4096u);
    EXPECT_EQ (Bytes (data.begin() + 1028, data.begin() + 1028 + 4096), spec.payload);
    // The payload is followed by 132 zero bytes, which brings the total to 4 + 1024 + 4096 + 132 =
    // 5256.
    EXPECT_EQ (Bytes (data.begin() + 1028 + 4096, data.end()), Bytes (132, 0));
    // Every body byte must stay below 0x80, as MIDI requires of bytes inside a system exclusive
    // message.
    for (size_t i = 0; i < body->size(); ++i)
        ASSERT_LT ((*body)[i], 0x80) << "byte " << i;
}

TEST (InstallMessage, WritesVersionsNameAndParameterRecords)
{
    auto spec = oscillator();
    spec.api = "1.2-3";
    spec.version = "1.2";
    spec.name = "ThirteenChars";
    spec.params = { percent (-100, 100), percent (0, 100), plain (0, 10), { "FourteenChars!", 0, 1, "" } };
    const auto data = unitDataOf (*UnitUpload::buildInstallMessage (15, 0, spec));
    ASSERT_GE (data.size(), 1028u);
    // h is the 1024-byte header that follows the 4-byte length.
    const Bytes h (data.begin() + 4, data.begin() + 1028);

    EXPECT_EQ (h[0], 4);
    EXPECT_EQ (h[1], 2);
    // Version parts are stored lowest first with a zero fourth byte: "1.2-3" gives 3, 2, 1, 0 and
    // "1.2" gives 0, 2, 1, 0.
    EXPECT_EQ (Bytes (h.begin() + 2, h.begin() + 6), (Bytes { 3, 2, 1, 0 }));
    EXPECT_EQ (Bytes (h.begin() + 14, h.begin() + 18), (Bytes { 0, 2, 1, 0 }));
    // The name fills 13 bytes and byte 31 ends it with a zero; byte 32 holds the parameter count,
    // 4.
    EXPECT_EQ (std::string (h.begin() + 18, h.begin() + 31), "ThirteenChars");
    EXPECT_EQ (h[31], 0);
    EXPECT_EQ (h[32], 4);
    // Records start at 36, 52, 68 and 84 with minimum as a signed byte (0x9C is -100), maximum,
    // then type 1 for percent from -100, 0 for percent from 0 and 2 for plain.
    EXPECT_EQ (Bytes (h.begin() + 36, h.begin() + 39), (Bytes { 0x9C, 0x64, 1 }));
    EXPECT_EQ (Bytes (h.begin() + 52, h.begin() + 55), (Bytes { 0x00, 0x64, 0 }));
    EXPECT_EQ (Bytes (h.begin() + 68, h.begin() + 71), (Bytes { 0x00, 0x0A, 2 }));
    EXPECT_EQ (std::string (h.begin() + 84 + 3, h.begin() + 100), "FourteenChars");  // cut to 13, no zero
    EXPECT_EQ (h[100], 0);                                                              // next record untouched
}

TEST (InstallMessage, ChannelTakesTheLowFourBits)
{
    // The channel is the low nibble of the second byte: 15 gives 0x30 | 15 = 0x3F, and 17 & 0x0F =
    // 1 gives 0x31.
    EXPECT_EQ ((*UnitUpload::buildInstallMessage (15, 0, oscillator()))[1], 0x3F);
    EXPECT_EQ ((*UnitUpload::buildInstallMessage (17, 0, oscillator()))[1], 0x31);
}

TEST (InstallMessage, VersionTextsReadLikeScanf)
{
    auto spec = oscillator();
    const auto apiBytes = [&spec] (const std::string& text)
    {
        spec.api = text;
        const auto data = unitDataOf (*UnitUpload::buildInstallMessage (0, 0, spec));
        // Header bytes 2 to 4, the three version parts lowest first.
        return Bytes (data.begin() + 4 + 2, data.begin() + 4 + 5);
    };
    EXPECT_EQ (apiBytes ("1.2-3"), (Bytes { 3, 2, 1 }));
    EXPECT_EQ (apiBytes ("1.2"), (Bytes { 0, 2, 1 }));
    // Reading stops at the first part that does not fit, leaving the later ones 0: "2" sets only
    // the major part, "x.2-3" none, and "1-2.3" only the major because a dot must follow it.
    EXPECT_EQ (apiBytes ("2"), (Bytes { 0, 0, 2 }));
    EXPECT_EQ (apiBytes ("x.2-3"), (Bytes { 0, 0, 0 }));
    EXPECT_EQ (apiBytes ("1-2.3"), (Bytes { 0, 0, 1 }));
    // 258 is 0x102, whose low eight bits are 2.
    EXPECT_EQ (apiBytes ("258.0-0"), (Bytes { 0, 0, 2 }));             // low 8 bits
    EXPECT_EQ (apiBytes ("99999999999999999999.1-1"), (Bytes { 1, 1, 0xFF })); // saturates, no overflow
}

TEST (InstallMessage, CannotBeBuiltForUnknownUnitsModulesOrSlots)
{
    auto spec = oscillator();
    // A "dB" unit fails the shape check, so no message is built; slots outside 0 to 127 and module
    // 5 are refused as well.
    spec.params = { { "P", 0, 10, "dB" } };
    EXPECT_FALSE (UnitUpload::buildInstallMessage (0, 0, spec).has_value());
    EXPECT_FALSE (UnitUpload::buildInstallMessage (0, -1, oscillator()).has_value());
    EXPECT_FALSE (UnitUpload::buildInstallMessage (0, 128, oscillator()).has_value());
    spec = oscillator();
    spec.module = 5;
    EXPECT_FALSE (UnitUpload::buildInstallMessage (0, 0, spec).has_value());
}

TEST (InstallMessage, TheSimulatedSynthStoresWhatItCarries)
{
    Sim sim;
    std::vector<Bytes> answers;
    // Each reply the simulator sends is kept as its body.
    sim.connect ([&answers] (const juce::MidiMessage& m) { answers.push_back (SimSysEx::bodyOf (m)); });

    auto spec = oscillator();
    spec.params = { percent (-100, 100), plain (0, 3) };
    // The built message goes through the simulator's own parsing, so the install format is checked
    // against code separate from the builder.
    sim.receive (SimSysEx::toMessage (*UnitUpload::buildInstallMessage (0, 6, spec)));

    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0][5], 0x23);
    const auto& stored = sim.userSlot (Sim::oscillator, 6);
    EXPECT_EQ (Sim::unitName (stored), "Wave");
    // The stored slot must equal unit data built directly: percent from -100 becomes type 1, plain
    // becomes type 2, and the payload is kept as given.
    EXPECT_EQ (stored, Sim::makeUnitData (Sim::oscillator, "Wave", { { "P", -100, 100, 1 }, { "P", 0, 3, 2 } },
                                          spec.payload));
}

// ---- user slot data -------------------------------------------------------------------------------------------------

// The bytes after the function byte of a 0x4A reply: arguments, then the packed block.
Bytes slotReply (const Bytes& block, bool withThirdByte = true)
{
    // The third argument byte is optional, so chooseSlotBlock can be tried on replies of both
    // shapes.
    Bytes data { 4, 2 };
    if (withThirdByte)
        data.push_back (0);
    const auto packed = SimSysEx::pack (block);
    data.insert (data.end(), packed.begin(), packed.end());
    return data;
}

// A slot block is a 32-bit little-endian length, the CRC-32 of the unit, then the unit bytes.
Bytes slotBlock (const Bytes& unit)
{
    Bytes block;
    SimSysEx::putLe32 (block, 0, (uint32_t) unit.size());
    SimSysEx::putLe32 (block, 4, SimSysEx::crc32 (unit.data(), unit.size()));
    block.insert (block.end(), unit.begin(), unit.end());
    return block;
}

TEST (SlotLayout, Crc32IsTheStandardOne)
{
    const char* check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789", and empty input gives 0.
    EXPECT_EQ (UnitUpload::crc32 (reinterpret_cast<const uint8_t*> (check), std::strlen (check)), 0xCBF43926u);
    EXPECT_EQ (UnitUpload::crc32 (nullptr, 0), 0u);
}

TEST (SlotLayout, TestsLengthAndChecksumWithoutReadingPastTheData)
{
    const Bytes unit (300, 0x42);
    auto block = slotBlock (unit);
    EXPECT_TRUE (UnitUpload::passesSlotLayout (block));

    auto withTail = block;
    withTail.push_back (9);
    // Bytes past the declared length are allowed and ignored.
    EXPECT_TRUE (UnitUpload::passesSlotLayout (withTail));

    auto badCrc = block;
    badCrc[4] ^= 1;
    EXPECT_FALSE (UnitUpload::passesSlotLayout (badCrc));

    // 301 is one more than the 300 unit bytes present, 0xFFFFFFF8 and 0xFFFFFFF9 would wrap to 0
    // and 1 if the 8 header bytes were added in 32 bits, and 0xFFFFFFFF is the largest length;
    // each must be refused.
    for (const uint32_t hostile : { 301u, 0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF9u })
    {
        auto b = block;
        SimSysEx::putLe32 (b, 0, hostile);
        EXPECT_FALSE (UnitUpload::passesSlotLayout (b)) << hostile;
    }

    const Bytes zeroLength (16, 0);  // n = 0 and checksum field 0
    // The CRC-32 of nothing is 0, so this block's checksum matches and it is refused for its zero
    // length alone.
    EXPECT_FALSE (UnitUpload::passesSlotLayout (zeroLength));
    // Seven bytes cannot hold the 8-byte length and checksum.
    EXPECT_FALSE (UnitUpload::passesSlotLayout (Bytes (7, 0)));
}

TEST (SlotLayout, ChoosesTheBlockThatPassesFromEitherOffset)
{
    const auto block = slotBlock (Bytes (50, 0x99));

    // With the third byte the block is unpacked from offset 3, without it from offset 2; both must
    // find the passing block and report its length field, 50.
    const auto fromThird = UnitUpload::chooseSlotBlock (slotReply (block, true));
    EXPECT_TRUE (fromThird.confirmed);
    EXPECT_EQ (fromThird.block, block);
    EXPECT_EQ (fromThird.length, 50u);

    const auto fromSecond = UnitUpload::chooseSlotBlock (slotReply (block, false));
    EXPECT_TRUE (fromSecond.confirmed);
    EXPECT_EQ (fromSecond.block, block);
}

TEST (SlotLayout, WithoutAPassingBlockKeepsTheOneFromTheThirdByte)
{
    auto broken = slotBlock (Bytes (50, 0x99));
    // Flipping a checksum byte makes the block fail from either offset.
    broken[5] ^= 0xFF;
    const auto reply = slotReply (broken, true);
    const auto chosen = UnitUpload::chooseSlotBlock (reply);
    EXPECT_FALSE (chosen.confirmed);
    // With no passing block the result is the one unpacked from offset 3, marked unconfirmed.
    EXPECT_EQ (chosen.block, UnitUpload::unpackFrom (reply, 3));

    // Arguments without packed data, or no bytes at all, give an empty block rather than a
    // failure.
    EXPECT_TRUE (UnitUpload::chooseSlotBlock ({ 4, 2, 0 }).block.empty());
    EXPECT_TRUE (UnitUpload::chooseSlotBlock ({}).block.empty());
}
} // namespace
