// Any 0 to 2048 bytes as a program record, through every reader and writer of a record: the name, the layout reads
// and writes of every software-LFO target, the sequence, the dump builder and parser, the library's slot file, the
// host parameters' seeding, the software LFOs' baselines and the processor's dump correction.
#include "FuzzSupport.h"

#include "core/PatchLibrary.h"
#include "core/SeqSession.h"
#include "device/MinilogueXD.h"
#include "device/ParamLayout.h"
#include "device/SeqData.h"
#include "device/SysExCodec.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using FuzzSupport::check;

namespace
{
constexpr size_t maxRecordBytes = 2048;

struct Harness
{
    Harness()
    {
        FuzzSupport::startProcess();
        processor = FuzzSupport::makeProcessor (clock);
        processor->midi.loggingEnabled = false;
        folder = TemporaryHome::use().getChildFile ("fuzz-records");
        folder.createDirectory();
    }

    // The software LFOs drive two targets picked from the record's size, so the corrections have work to do.
    void driveTargetsFor (size_t size)
    {
        SoftwareLfoEngine::Snapshot setup;
        setup.lfo2.target = ParamLayout::firstDirectTarget + (int) (size % ParamLayout::directTargetCount);
        setup.lfo2.depth = 100;
        setup.lfo3.target = ParamLayout::firstDirectTarget + (int) ((size / 7) % ParamLayout::directTargetCount);
        setup.lfo3.depth = -50;
        processor->lfoEngine.applySnapshot (setup);
    }

    ManualClock clock;
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
    juce::File folder;
    PatchLibrary library;
};

void checkName (const PatchData& program)
{
    const auto name = program.getName();
    check (name.size() <= PatchData::nameLength);
    program.getDisplayName();
    PatchData renamed (program);
    renamed.setName (name);
    check (renamed.bytes.size() >= PatchData::programSize);
    check (renamed.getName() == name || name.find ('\0') != std::string::npos);
}

void checkLayout (const PatchData& program)
{
    check (ParamLayout::engineType (program) >= 0);
    for (int target = ParamLayout::firstDirectTarget - 1; target <= ParamLayout::lastDirectTarget + 1; ++target)
    {
        const auto* row = ParamLayout::findTarget (target);
        const auto value = ParamLayout::readTarget (program, target);
        check ((row != nullptr) == value.has_value());
        if (row == nullptr)
            continue;
        const int offset = ParamLayout::targetOffset (*row, program);
        check (offset >= 0 && offset + 1 < (int) PatchData::programSize);
        check (*value >= 0 && *value <= ParamLayout::wideMax);
        const int byte = ParamLayout::readByte (program, offset);
        check (byte >= 0 && byte <= ParamLayout::byteMax);

        PatchData written (program);
        const double baseline = (target % 3 == 0) ? row->maxValue + 5.0 : (target % 3 == 1 ? -1.0 : row->maxValue / 2.0);
        if (ParamLayout::writeTargetBaseline (written, target, baseline))
        {
            check (written.bytes.size() == std::max (program.bytes.size(), PatchData::programSize));
            const auto back = ParamLayout::readTarget (written, target);
            check (back && *back >= 0 && *back <= row->maxValue);
        }
        else
        {
            check (written.bytes == program.bytes);
        }
    }
}

void checkSequence (const PatchData& program)
{
    MinilogueXD::SeqData sequence {};
    sequence.readFrom (program.bytes);
    PatchData written (program);
    SeqSession::writeBack (sequence, written);
    check (written.bytes.size() == program.bytes.size());
    MinilogueXD::SeqData again {};
    again.readFrom (written.bytes);
    PatchData twice (written);
    SeqSession::writeBack (again, twice);
    check (twice.bytes == written.bytes); // what was written reads back as itself
}

void checkDump (const PatchData& program)
{
    const auto body = MinilogueXD::buildProgramDump (0, 7, program.bytes);
    for (const auto b : body)
        check (b < 0x80);
    const auto parsed = MinilogueXD::parse (body);
    check (SysExCodec::unpackFrom7Bit (parsed.payload) == program.bytes);

    std::vector<uint8_t> framed { 0xF0 };
    framed.insert (framed.end(), body.begin(), body.end());
    framed.push_back (0xF7);
    const auto read = PatchLibrary::programFromSyx (framed.data(), framed.size(), "fuzz.syx");
    // A .syx file gives one program: the record's first 1024 bytes, and only when it has them all.
    check (read.result.wasOk() == (program.bytes.size() >= PatchData::programSize));
    if (read.result.wasOk())
        check (std::equal (read.program.bytes.begin(), read.program.bytes.end(), program.bytes.begin())
               && read.program.bytes.size() == PatchData::programSize);
}

// The folder then holds the slot's file, named with the slot's prefix, and the library's debug log (appended to by
// every save), nothing else; the file reads back as the slot's program. Both are removed again, or the log would
// grow with every input.
void checkSlotFile (const PatchData& program, PatchLibrary& library, const juce::File& folder)
{
    library.setPatch (0, program, false, false);
    check (library.writeSlotFile (0, folder).wasOk());
    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    check (files.size() == 2);
    int slotFiles = 0;
    for (const auto& file : files)
    {
        check (file.existsAsFile());
        if (file.getFileName() == PatchLibrary::debugLogName)
            continue;
        check (file.getFileName().startsWith ("000_001_") && file.hasFileExtension ("syx"));
        juce::MemoryBlock written;
        check (file.loadFileAsData (written));
        const auto read = PatchLibrary::programFromSyx (written.getData(), written.getSize(), file.getFullPathName());
        check (read.result.wasOk() && read.program.bytes == library.slots[0].bytes);
        ++slotFiles;
    }
    check (slotFiles == 1);
    for (const auto& file : files)
        file.deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Harness harness;
    if (size > maxRecordBytes)
        return 0;

    const PatchData program (std::vector<uint8_t> (data, data + size));
    check (program.bytes.size() == std::max (size, PatchData::programSize));
    // Also the record exactly as it came, shorter than a program: the readers must stay inside it.
    PatchData raw;
    raw.bytes.assign (data, data + size);

    for (const PatchData* record : { &program, static_cast<const PatchData*> (&raw) })
    {
        checkName (*record);
        checkLayout (*record);
        checkSequence (*record);
        checkDump (*record);
    }
    checkSlotFile (program, harness.library, harness.folder);

    auto& processor = *harness.processor;
    harness.driveTargetsFor (size);
    processor.hostParams.seedFromPatch (raw);
    FuzzSupport::checkProcessor (processor);
    processor.lfoEngine.seedBaselinesFromPatch (raw);
    PatchData withBaselines (raw);
    const int written = processor.lfoEngine.applyBaselinesToPatch (withBaselines);
    check (written >= 0 && written <= SoftwareLfoEngine::directCcTargetCount);
    check (written == 0 || withBaselines.bytes.size() >= PatchData::programSize);

    PatchData corrected (raw);
    processor.correctDumpForModulation (corrected, "fuzz");
    check (corrected.bytes.size() >= raw.bytes.size());
    FuzzSupport::deliverPostedMessages();
    return 0;
}
