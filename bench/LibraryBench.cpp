// The librarian's bulk costs with all 500 slots filled, each beside a plain operation on the same bytes or files:
// saving and restoring the processor's state (beside memcpy of a blob's size), saving a library folder (beside copying
// the folder's files into an empty folder and over earlier copies), and loading one into a fresh library, as a user's
// first load is (beside only reading the same files, with the files in the page cache and evicted from it; and a
// 500-slot load beside a 50-slot one, to show that the cost grows with the slots and no faster). The load and its
// reference are timed in turn within each iteration, so a busy machine slows both alike; their ratio is the figure.
// Folder times are wall-clock: a replacement by rename makes the file system start writing the new file at once.
#include "core/PluginProcessor.h"
#include "support/LibraryContent.h"
#include "support/NoMidiPorts.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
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
        if (library.saveLibraryToFolder (folder).result.failed())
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
        if (library.saveLibraryToFolder (folder).result.failed())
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
        if (library.saveLibraryToFolder (folder).result.failed())
            state.SkipWithError ("save failed");
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

//==============================================================================
// A folder holding the first n slots of a filled library, as a save writes it.
juce::File savedFolder (const char* name, int n)
{
    PatchLibrary library;
    fill (library);
    for (int slot = n; slot < slots; ++slot)
        library.emptySlot (slot);
    const auto folder = emptyFolder (name);
    library.saveLibraryToFolder (folder);
    return folder;
}

juce::Array<juce::File> syxFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.syx");
}

// Drops the folder's files from the page cache, so the next read comes from the disk. Clean pages only: every file
// is flushed first. Needs no privileges.
void evict (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

// Seconds that f takes.
double secondsOf (const std::function<void()>& f)
{
    const auto began = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
}

// A load into a library built just before it (outside the time), as the user's first load into the processor's.
double timedFreshLoad (benchmark::State& state, const juce::File& folder, int expected, bool cold)
{
    auto library = std::make_unique<PatchLibrary>();
    if (cold)
        evict (folder);
    PatchLibrary::LoadResult loaded;
    const auto seconds = secondsOf ([&] { loaded = library->loadLibraryFromFolder (folder); });
    if (loaded.result.failed() || std::count (library->filled.begin(), library->filled.end(), true) != expected)
        state.SkipWithError ("load failed");
    return seconds;
}

// Only what a load cannot do without: list the folder's .syx files and read each whole into memory.
double timedRead (const juce::File& folder, bool cold)
{
    if (cold)
        evict (folder);
    return secondsOf ([&] {
        for (const auto& file : syxFilesIn (folder))
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            benchmark::DoNotOptimize (data.getData());
        }
    });
}

// A 500-slot load beside only reading its files; range(0) 1: both from a cold page cache.
void folderLoadVsRead (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool cold = state.range (0) != 0;
    const auto folder = savedFolder ("load", slots);
    double load = 0.0, read = 0.0;
    for (auto _ : state)
    {
        const auto once = timedFreshLoad (state, folder, slots, cold);
        load += once;
        read += timedRead (folder, cold);
        state.SetIterationTime (once);
    }
    const auto runs = (double) state.iterations();
    state.counters["load_ms"] = load * 1000.0 / runs;
    state.counters["read_ms"] = read * 1000.0 / runs;
    state.counters["x_read"] = load / read;
    state.SetItemsProcessed ((int64_t) state.iterations() * slots);
}

// Growth with the library's size: a 500-slot load beside a 50-slot load, each into a fresh library (goal: at most
// 12 times as long, for 10 times the slots).
void folderLoadGrowth (benchmark::State& state)
{
    constexpr int fewSlots = 50;
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto few = savedFolder ("load-50", fewSlots);
    const auto all = savedFolder ("load-500", slots);
    double small = 0.0, large = 0.0;
    for (auto _ : state)
    {
        small += timedFreshLoad (state, few, fewSlots, false);
        const auto once = timedFreshLoad (state, all, slots, false);
        large += once;
        state.SetIterationTime (once);
    }
    const auto runs = (double) state.iterations();
    state.counters["ms_50"] = small * 1000.0 / runs;
    state.counters["ms_500"] = large * 1000.0 / runs;
    state.counters["x_50"] = large / small;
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
BENCHMARK (folderLoadVsRead)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20);
BENCHMARK (folderLoadGrowth)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20);
BENCHMARK (folderCopyNew)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (folderCopyOver)->Unit (benchmark::kMillisecond)->UseRealTime();
