/*
 * Tests the processor's saved state, its blob. The fixture's build, stateOf, restore and another
 * make a processor, read its blob, feed a blob back and make a second processor to restore into.
 * changeEverything moves each member that changeEverything's own comment says the blob keeps off
 * its start value, and newFolder gives an empty folder for libraries saved to disk. The checks
 * cover the byte layout of a fresh blob, byte-identical round trips and what restoring does to the
 * channel, host parameters, LFO routing and library. They also cover how restoring meets a folder
 * on disk and a restore run on another thread while the message thread runs timers.
 */
#include "core/ProcessorFixture.h"

#include "core/LfoSidecar.h"
#include "core/StateBlob.h"
#include "device/ParamLayout.h"
#include "support/CaseNameFromWhat.h"
#include "support/LibraryContent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
using Deliverable = MinilogueXDAudioProcessor::Deliverable;

// Reads four bytes at at as a little-endian int32. The caller must keep at + 4 within b, because
// operator[] does no range check.
int int32At (const std::vector<uint8_t>& b, size_t at)
{
    // The first byte lands in the lowest eight bits, so the bytes 0xFF 0xFF 0xFF 0xFF build
    // 0xFFFFFFFF.
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= (uint32_t) b[at + i] << (8 * i);
    // memcpy reinterprets the unsigned bits as signed without a narrowing conversion, so
    // 0xFFFFFFFF reads back as -1, the value the tests expect for "no target".
    int32_t s;
    std::memcpy (&s, &v, 4);
    return s;
}

// Same as int32At for eight bytes read as a double, so eight zero bytes give 0.0.
double float64At (const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= (uint64_t) b[at + i] << (8 * i);
    double d;
    std::memcpy (&d, &v, 8);
    return d;
}

using LibraryContent::program;
using LibraryContent::snapshot;

// Lets a test build a blob from just the Contents fields it sets, via StateBlob::write, and hand
// the bytes to restore.
std::vector<uint8_t> blobOf (const StateBlob::Contents& c)
{
    juce::MemoryBlock block;
    StateBlob::write (c, block);
    return bytesOf (block);
}

class ProcessorState : public ::testing::Test, public ProcessorFixture
{
protected:
    // Everything the blob keeps, away from its start values.
    void changeEverything (MinilogueXDAudioProcessor& p)
    {
        p.midi.midiChannel = 5;
        p.editBuffer = program ("Edited", 1);
        auto& engine = p.lfoEngine;
        engine.lfos[0].waveform = 2;
        engine.lfos[0].rate = 33;
        engine.lfos[0].keySync = true;
        engine.lfos[0].phaseDeg = 45.5;
        engine.lfos[1].slew = 9;
        engine.lfos[1].keyTrackNote = 40;
        engine.setTarget (0, 50);
        engine.setDepth (0, 60);
        engine.setTarget (1, 12); // a joystick target: its NRPNs are sent again on restore
        engine.setDepth (1, -30);
        engine.logicFunction = 2;
        engine.setLogicTarget (44);
        engine.setLogicDepth (20);
        engine.xfadeMix = 90;
        p.editorWidth = 1600;
        p.editorHeight = 900;
        p.uiScalePercent = 125;
        p.hintsEnabled = false;
        p.librarianRow = 77;
        p.librarianScroll = 0.375;
        p.library.setPatch (0, program ("First", 2), true, false);
        p.library.setPatch (123, program ("Middle", 3), false, false);
        p.library.lfoSnapshots[123] = snapshot (40);
        p.library.hasLfo[123] = true;
        p.library.setPatch (499, program ("Last", 4), true, false);
        p.library.lfoSnapshots[7] = snapshot (20); // a snapshot of an empty slot is not part of the blob
        p.library.hasLfo[7] = true;
    }

    // getNonexistentChildFile picks a name not yet in use under the home folder, so each test
    // saving a library starts from an empty folder of its own.
    juce::File newFolder()
    {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("lib", "");
        f.createDirectory();
        return f;
    }
};
} // namespace

TEST_F (ProcessorState, ANewProcessorsBlobHasTheLayoutAndSize)
{
    build (false);
    const auto b = stateOf (*processor);
    // 1160 is the fixed part up to the host-program field, worked out at the offsets below. It is
    // followed by the host program, the row count and 17 four-byte rows.
    ASSERT_EQ (b.size(), 1160u + 4u + 4u + 17u * 4u);
    EXPECT_EQ (int32At (b, 0), 0);    // channel
    EXPECT_EQ (int32At (b, 4), 1024); // program length
    // The 1024 program bytes follow the channel and the length, at offsets 8 to 1031.
    EXPECT_TRUE (std::equal (b.begin() + 8, b.begin() + 1032, processor->editBuffer.bytes.begin()));
    // With no folder the folder text takes one byte. The round-trip test adds the folder's UTF-8
    // length to the size.
    EXPECT_EQ (b[1032], 0); // empty folder text

    // Offsets are chained. lfo2 = 4 + 4 + 1024 + 1 = 1033, each LFO record is 37 bytes, so lfo3 =
    // 1070 and logic = 1107, and the 24-byte logic block puts size at 1131. The 29 bytes from
    // there bring it to 1160, the constant in the size check.
    constexpr size_t lfo2 = 1033, lfo3 = lfo2 + 37, logic = lfo3 + 37, size = logic + 24;
    EXPECT_EQ (int32At (b, lfo2 + 8), processor->lfoEngine.lfos[0].rate);
    EXPECT_EQ (int32At (b, lfo2 + 13), 69);  // key-track note after the key-sync byte
    EXPECT_EQ (int32At (b, lfo2 + 29), -1);  // target
    EXPECT_EQ (int32At (b, lfo3 + 29), -1);
    EXPECT_EQ (int32At (b, logic + 12), 64); // crossfader position
    EXPECT_EQ (int32At (b, logic + 16), -1);
    EXPECT_EQ (int32At (b, size), 1408);
    EXPECT_EQ (int32At (b, size + 4), 676);
    EXPECT_EQ (int32At (b, size + 8), -1);      // librarian row
    EXPECT_EQ (float64At (b, size + 12), 0.0);  // scroll
    EXPECT_EQ (int32At (b, size + 20), 100);    // scale
    EXPECT_EQ (b[size + 24], 1);                // hints
    EXPECT_EQ (int32At (b, size + 25), 0);      // no slot

    // The host's program, then the 17 rows that neither a program nor the software LFO engine holds, at their
    // defaults: Mod FX On to LFO Target Osc.
    EXPECT_EQ (int32At (b, size + 29), 0);
    EXPECT_EQ (int32At (b, size + 33), 17);
    const int defaults[17] = { 0, 0, 0, 0, 0, 0, 89, 2, 2, 1, 0, 0, 0, 1, 0, 1, 0 };
    // The index is printed on failure so a wrong row is named.
    for (size_t k = 0; k < 17; ++k)
        EXPECT_EQ (int32At (b, size + 37 + 4 * k), defaults[k]) << k;
}

namespace
{
struct FolderCase
{
    const char* what;
    const char* folder;
};

class ProcessorStateRoundTrip : public ProcessorState, public ::testing::WithParamInterface<FolderCase>
{
};
} // namespace

TEST_P (ProcessorStateRoundTrip, IsByteIdentical)
{
    build (false);
    changeEverything (*processor);
    // A path that does not exist is still written back as text, since the second processor must
    // give the same bytes.
    processor->library.libraryFolder = GetParam().folder;
    const auto first = stateOf (*processor);
    // Against a fresh blob, this adds the folder's UTF-8 bytes and the 2 * 1034 and 1132 terms for
    // the three filled slots, of which only slot 123 has a snapshot. Slot 7 adds nothing.
    EXPECT_EQ (first.size(),
               1160u + juce::String (GetParam().folder).getNumBytesAsUTF8() + 2 * 1034u + 1132u + 8u + 17u * 4u);

    // Restoring into a second processor and reading its blob again shows that each saved byte
    // survives restore and save. The checks after it name a few of the restored members.
    auto restored = another();
    restore (*restored, first);
    EXPECT_EQ (stateOf (*restored), first);

    EXPECT_EQ (restored->midi.midiChannel.load(), 5);
    EXPECT_EQ (restored->editBuffer.getName(), "Edited");
    EXPECT_EQ (restored->lfoEngine.lfoTargets[1], 12);
    EXPECT_EQ (restored->library.slots[123].getName(), "Middle");
    EXPECT_TRUE (restored->library.onSynth[499]);
    // Slot 7's snapshot was not saved, because the slot is empty.
    EXPECT_FALSE (restored->library.hasLfo[7]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Folders, ProcessorStateRoundTrip, ::testing::Values (
    FolderCase { "no_library_folder", "" },
    FolderCase { "a_folder_that_does_not_exist", "/nowhere/piomega-library" }),
    CaseNameFromWhat());
// clang-format on

TEST_F (ProcessorState, RestoreTellsTheChannelAndSeedsTheHostParametersWithoutMidi)
{
    build (false);
    runBlock(); // construction's own two messages
    int channelCalls = 0;
    processor->midi.onChannelChanged = [&] { ++channelCalls; };

    StateBlob::Contents c;
    // Channel 20 is above the range, and restore ends it at 15 with one onChannelChanged call.
    c.channel = 20;
    auto p = program ("Seeded", 5);
    // The two bytes are read low byte first, so 0x34 and 0x01 make the host value 0x134 (308).
    p.bytes[ParamLayout::vco1Pitch] = 0x34;
    p.bytes[ParamLayout::vco1Pitch + 1] = 0x01;
    c.program = p.bytes;
    // Default LFO and logic blocks route no target through the joystick. That is why the block
    // after restore must be empty.
    c.liveLfos = std::array<StateBlob::LfoState, 2> {};
    c.logic = StateBlob::LogicAndXfade {};
    restore (*processor, blobOf (c));

    EXPECT_EQ (processor->midi.midiChannel.load(), 15);
    EXPECT_EQ (channelCalls, 1);
    EXPECT_EQ (processor->editBuffer.bytes, p.bytes);
    EXPECT_EQ (processor->lastSeededPatch, p.bytes);
    EXPECT_EQ (hostValue (*processor, "vco1Pitch"), 0x134);
    EXPECT_TRUE (runBlock().isEmpty()) << "no target was routed through the joystick, so nothing is sent";
}

TEST_F (ProcessorState, ARefusedBlobChangesNothing)
{
    build (false);
    int channelCalls = 0;
    processor->midi.onChannelChanged = [&] { ++channelCalls; };
    const auto before = stateOf (*processor);

    // A seven-byte blob and a nine-byte one are both far shorter than any blob written. With the
    // null pointer after them, each must leave the blob and the channel callback as they were.
    for (const auto& blob : { std::vector<uint8_t> (7, 1), std::vector<uint8_t> { 3, 0, 0, 0, 0, 0, 0, 0, 0 } })
        restore (*processor, blob);
    processor->setStateInformation (nullptr, 100);

    EXPECT_EQ (stateOf (*processor), before);
    EXPECT_EQ (channelCalls, 0);
}

TEST_F (ProcessorState, AnExistingFolderIsLoadedFirstAndTheBlobsSlotsReplaceThoseTheyName)
{
    build (false);
    const auto folder = newFolder();
    {
        // The disk library lives in its own scope, so it is gone before restore reads the folder.
        PatchLibrary onDisk;
        onDisk.setPatch (1, program ("Disk1", 1), false, false);
        onDisk.setPatch (2, program ("Disk2", 2), false, false);
        onDisk.lfoSnapshots[2] = snapshot (10);
        onDisk.hasLfo[2] = true;
        ASSERT_TRUE (onDisk.saveLibraryToFolder (folder).result.wasOk());
    }

    StateBlob::Contents c;
    c.program = std::vector<uint8_t> (1024, 0);
    c.libraryFolder = folder.getFullPathName();
    // The record for slot 2 carries no snapshot. The disk's snapshot for slot 2 must therefore not
    // survive, even though the rest of the disk library loads.
    c.slots = { StateBlob::SlotRecord { 2, true, program ("Blob2", 9).bytes, false, {} } };
    restore (*processor, blobOf (c));

    const auto& library = processor->library;
    EXPECT_EQ (library.libraryFolder, folder.getFullPathName());
    EXPECT_EQ (library.slots[1].getName(), "Disk1");
    EXPECT_EQ (library.slots[2].getName(), "Blob2");
    EXPECT_TRUE (library.onSynth[2]);
    EXPECT_FALSE (library.hasLfo[2]) << "the blob's record replaces the slot with its own snapshot";
}

TEST_F (ProcessorState, AFilledLibraryIsNotReplacedByTheFolderAndKeepsTheSlotsTheBlobDoesNotName)
{
    build (false);
    const auto folder = newFolder();
    {
        PatchLibrary onDisk;
        onDisk.setPatch (1, program ("Disk1", 1), false, false);
        ASSERT_TRUE (onDisk.saveLibraryToFolder (folder).result.wasOk());
    }
    // A library with any slot filled is kept. The blob's folder is then not loaded, and the folder
    // name is not kept.
    processor->library.setPatch (8, program ("Mine", 8), false, false);

    StateBlob::Contents c;
    c.program = std::vector<uint8_t> (1024, 0);
    c.libraryFolder = folder.getFullPathName();
    c.slots = { StateBlob::SlotRecord { 9, false, program ("Nine", 9).bytes, false, {} } };
    restore (*processor, blobOf (c));

    const auto& library = processor->library;
    // Slot 1 exists only on disk, so it stays empty.
    EXPECT_FALSE (library.filled[1]);
    EXPECT_EQ (library.slots[8].getName(), "Mine");
    EXPECT_EQ (library.slots[9].getName(), "Nine");
    EXPECT_TRUE (library.libraryFolder.isEmpty());
}

TEST_F (ProcessorState, ARelativeFolderIsNeitherLoadedNorKept)
{
    build (false);
    const auto folder = newFolder();
    {
        PatchLibrary onDisk;
        onDisk.setPatch (1, program ("Disk1", 1), false, false);
        ASSERT_TRUE (onDisk.saveLibraryToFolder (folder).result.wasOk());
    }
    // The same folder named relative to the working folder.
    const auto saved = juce::File::getCurrentWorkingDirectory();
    // The folder's bare name now resolves to the real folder. The refusal below therefore comes
    // from the name being relative, not from the folder being missing.
    folder.getParentDirectory().setAsCurrentWorkingDirectory();
    StateBlob::Contents c;
    c.program = std::vector<uint8_t> (1024, 0);
    c.libraryFolder = folder.getFileName();
    restore (*processor, blobOf (c));
    // The working folder is put back before the checks, so a failing check does not leave it
    // changed for later tests.
    saved.setAsCurrentWorkingDirectory();

    EXPECT_FALSE (processor->library.filled[1]);
    EXPECT_TRUE (processor->library.libraryFolder.isEmpty());
}

TEST_F (ProcessorState, RestoredLfoRoutingGoesThroughTheEnginesSetters)
{
    build (false);
    runBlock();
    StateBlob::Contents c;
    c.program = std::vector<uint8_t> (1024, 0);
    // Out-of-range values show that restore goes through the engine's setters. Phase 400.0 ends at
    // 360.0 and depth 300 at 127, while logic function 7 ends at 2 and crossfader 500 at 127 in
    // the block below.
    c.liveLfos = std::array<StateBlob::LfoState, 2> { StateBlob::LfoState { 1, 1, 64, 69, 3, true, 400.0, 5, 300 },
                                                       StateBlob::LfoState {} };
    c.logic = StateBlob::LogicAndXfade { 7, -1, 0, 500, -1, 0 };
    restore (*processor, blobOf (c));

    const auto& engine = processor->lfoEngine;
    EXPECT_EQ (engine.lfoTargets[0], 5);
    EXPECT_EQ (engine.lfoDepths[0], 127);
    EXPECT_EQ (engine.lfos[0].phaseDeg, 360.0);
    EXPECT_EQ (engine.logicFunction, 2);
    EXPECT_EQ (engine.xfadeMix, 127);

    // The joystick assign of LFO 2 (NRPN 34 = 5) reaches the synthesizer.
    bool assign = false;
    const auto sent = messagesOf (runBlock());
    // Looks for three messages in a row: controller 99, then a message with value 34, then
    // controller 6 with value 5. The i + 2 < size bound keeps all three indices in range.
    for (size_t i = 0; i + 2 < sent.size(); ++i)
        assign = assign
                 || (sent[i].isController() && sent[i].getControllerNumber() == 99 && sent[i + 1].getControllerValue() == 34
                     && sent[i + 2].getControllerNumber() == 6 && sent[i + 2].getControllerValue() == 5);
    EXPECT_TRUE (assign);
}

TEST_F (ProcessorState, RestoredSlotsGetOneProgramRecordAndSnapshotsInRange)
{
    build (false);
    StateBlob::Contents c;
    // A 500-byte program and slot records of 300 and 3000 bytes are each brought to 1024 bytes on
    // restore.
    c.program = std::vector<uint8_t> (500, 1);
    // The wild snapshot ends with lfo2 depth 127 and lfo3 target -1, the same "no target" value a
    // fresh blob holds.
    auto wild = snapshot (900);
    wild.lfo3.target = 300;
    c.slots = { StateBlob::SlotRecord { 4, false, std::vector<uint8_t> (300, 2), true, wild },
                StateBlob::SlotRecord { 5, false, std::vector<uint8_t> (3000, 3), false, {} } };
    restore (*processor, blobOf (c));

    const auto& library = processor->library;
    EXPECT_EQ (processor->editBuffer.bytes.size(), 1024u);
    EXPECT_EQ (library.slots[4].bytes.size(), 1024u);
    EXPECT_EQ (library.slots[5].bytes.size(), 1024u);
    EXPECT_TRUE (library.hasLfo[4]);
    EXPECT_EQ (library.lfoSnapshots[4].lfo2.depth, 127);
    EXPECT_EQ (library.lfoSnapshots[4].lfo3.target, -1);
}

TEST_F (ProcessorState, HostThreadRestoresAFilledLibraryWhileTheTimersRun)
{
    // A host restores and saves on its own thread while the message thread runs the timers that read the same
    // members; each call holds the message manager's lock while it works.
    build (false);
    changeEverything (*processor);
    const auto blob = stateOf (*processor);

    std::atomic<bool> done { false };
    std::vector<uint8_t> last;
    // The host thread makes its own processor and restores and saves it 20 times. It destroys that
    // processor before setting done, so the main thread only joins once all of that work has
    // finished.
    std::thread host ([&] {
        auto p = another();
        for (int i = 0; i < 20; ++i)
        {
            restore (*p, blob);
            last = stateOf (*p);
        }
        p.reset();
        done = true;
    });

    // Pumps the message thread until done, so its timers run against the host's work and the lock
    // each host call holds can be granted. It gives up after 20000.
    ASSERT_TRUE (runMessagesUntil (done, 20000)) << "the host thread is stuck";
    host.join();
    // last is written only on the host thread. join orders that write before this read.
    EXPECT_EQ (last, blob);
}
