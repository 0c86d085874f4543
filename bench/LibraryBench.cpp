// The librarian's bulk costs with all 500 slots filled, each beside a plain copy of the same bytes or files:
// saving and restoring the processor's state (beside memcpy of a blob's size), and saving and loading a library folder
// (beside copying the folder's files into an empty folder and over earlier copies). Folder times are wall-clock: a
// replacement by rename makes the file system start writing the new file at once.
#include "core/PluginProcessor.h"
#include "support/LibraryContent.h"
#include "support/NoMidiPorts.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int slots = PatchLibrary::numSlots;

void fill (PatchLibrary& library)
{
    for (int slot = 0; slot < slots; ++slot)
    {
        library.setPatch (slot, LibraryContent::program ("Bench " + std::to_string (slot), slot), slot % 2 == 0, false);
        library.lfoSnapshots[(size_t) slot] = LibraryContent::snapshot (slot % 128);
        library.hasLfo[(size_t) slot] = true;
    }
}

// A processor with a filled library, built once per benchmark.
struct FilledProcessor
{
    FilledProcessor()
    {
        TemporaryHome::use();
        processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::plugin,
                                                                 std::make_unique<NoMidiPorts>(), Clock::system());
        fill (processor->library);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
};

void stateSave (benchmark::State& state)
{
    FilledProcessor f;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        f.processor->getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

void stateRestore (benchmark::State& state)
{
    FilledProcessor f;
    juce::MemoryBlock blob;
    f.processor->getStateInformation (blob);
    for (auto _ : state)
        f.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

void stateSaveAndRestore (benchmark::State& state)
{
    FilledProcessor f;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        f.processor->getStateInformation (blob);
        f.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

// The same number of bytes copied between buffers that already exist.
void stateMemcpy (benchmark::State& state)
{
    FilledProcessor f;
    juce::MemoryBlock blob;
    f.processor->getStateInformation (blob);
    std::vector<char> copy (blob.getSize());
    for (auto _ : state)
    {
        std::memcpy (copy.data(), blob.getData(), blob.getSize());
        benchmark::DoNotOptimize (copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

//==============================================================================
// A fresh, empty folder of that name (outside the timed part).
juce::File emptyFolder (const char* name)
{
    auto folder = TemporaryHome::use().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Saved into an empty folder: every file is new.
void folderSaveNew (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto folder = emptyFolder ("save-new");
        state.ResumeTiming();
        if (library.saveLibraryToFolder (folder).failed())
            state.SkipWithError ("save failed");
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Saved again with every program changed: every file is replaced through its temporary.
void folderSaveChanged (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    const auto folder = emptyFolder ("save-changed");
    library.saveLibraryToFolder (folder);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto& program : library.slots)
            ++program.bytes.back();
        state.ResumeTiming();
        if (library.saveLibraryToFolder (folder).failed())
            state.SkipWithError ("save failed");
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Saved again unchanged: every file is compared and left as it is.
void folderSaveUnchanged (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    const auto folder = emptyFolder ("save-unchanged");
    library.saveLibraryToFolder (folder);
    for (auto _ : state)
        if (library.saveLibraryToFolder (folder).failed())
            state.SkipWithError ("save failed");
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

void folderLoad (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    const auto folder = emptyFolder ("load");
    library.saveLibraryToFolder (folder);
    for (auto _ : state)
        if (library.loadLibraryFromFolder (folder).result.failed())
            state.SkipWithError ("load failed");
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Every file that a folder save writes (500 program files and the sidecar), copied with juce::File::copyFileTo.
juce::Array<juce::File> savedFiles()
{
    PatchLibrary library;
    fill (library);
    const auto folder = emptyFolder ("source");
    library.saveLibraryToFolder (folder);
    folder.getChildFile (PatchLibrary::debugLogName).deleteFile();
    return folder.findChildFiles (juce::File::findFiles, false);
}

void copyAll (benchmark::State& state, const juce::Array<juce::File>& files, const juce::File& target)
{
    for (const auto& file : files)
        if (! file.copyFileTo (target.getChildFile (file.getFileName())))
            state.SkipWithError ("copy failed");
}

// Into an empty folder.
void folderCopyNew (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = savedFiles();
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = emptyFolder ("copy-new");
        state.ResumeTiming();
        copyAll (state, files, target);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Over the previous copies (each is deleted, then written anew).
void folderCopyOver (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = savedFiles();
    const auto target = emptyFolder ("copy-over");
    for (auto _ : state)
        copyAll (state, files, target);
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}
} // namespace

BENCHMARK (stateSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateSaveAndRestore)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateMemcpy)->Unit (benchmark::kMicrosecond);
BENCHMARK (folderSaveNew)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderSaveChanged)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderSaveUnchanged)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderCopyNew)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderCopyOver)->Unit (benchmark::kMillisecond)->UseRealTime();
