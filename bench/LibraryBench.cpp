// The librarian's bulk costs with all 500 slots filled, each beside a plain copy of the same bytes or files:
// saving and restoring the processor's state (beside memcpy of a blob's size), and saving and loading a library folder
// (beside copying the folder's files).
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
juce::File benchFolder (const char* name)
{
    auto folder = TemporaryHome::use().getChildFile (name);
    folder.createDirectory();
    return folder;
}

void folderSave (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    const auto folder = benchFolder ("save");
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
    const auto folder = benchFolder ("load");
    library.saveLibraryToFolder (folder);
    for (auto _ : state)
        if (library.loadLibraryFromFolder (folder).result.failed())
            state.SkipWithError ("load failed");
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Every file that a folder save writes (500 program files and the sidecar), copied over the previous copies.
void folderCopy (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PatchLibrary library;
    fill (library);
    const auto folder = benchFolder ("source");
    library.saveLibraryToFolder (folder);
    folder.getChildFile (PatchLibrary::debugLogName).deleteFile();
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    const auto target = benchFolder ("copy");
    for (auto _ : state)
        for (const auto& file : files)
            if (! file.copyFileTo (target.getChildFile (file.getFileName())))
                state.SkipWithError ("copy failed");
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}
} // namespace

BENCHMARK (stateSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateSaveAndRestore)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateMemcpy)->Unit (benchmark::kMicrosecond);
BENCHMARK (folderSave)->Unit (benchmark::kMillisecond);
BENCHMARK (folderLoad)->Unit (benchmark::kMillisecond);
BENCHMARK (folderCopy)->Unit (benchmark::kMillisecond);
