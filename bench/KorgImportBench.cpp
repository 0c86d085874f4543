// Importing a Korg library archive of 500 programs beside reading the same archive's entries with juce::ZipFile
// alone: the import's own work (names, slot numbers, checks, the library) on top of the unzipping.
#include "core/KorgLibraryImport.h"
#include "support/LibraryContent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
juce::MemoryBlock archiveOf500()
{
    juce::ZipFile::Builder builder;
    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        // Each slot's program bytes become one entry compressed at level 9, named with a
        // three-digit slot number, e.g. slot 7 gives Library/Prog_007.prog_bin.
        const auto bytes = LibraryContent::program ("Korg " + std::to_string (slot), slot).bytes;
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), 9,
                          "Library/Prog_" + juce::String (slot).paddedLeft ('0', 3) + ".prog_bin", juce::Time());
    }
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    builder.writeToStream (out, nullptr);
    // The flush leaves the block at the written size before it is returned.
    out.flush();
    return block;
}

// Times the import of the same 500-entry archive on each iteration; the library lives outside the
// loop, so every import after the first goes into a library the previous one already filled.
void korgImport (benchmark::State& state)
{
    const auto archive = archiveOf500();
    PatchLibrary library;
    for (auto _ : state)
    {
        // A fresh stream per iteration, so each read starts at the archive's beginning without
        // copying it.
        juce::MemoryInputStream in (archive, false);
        const auto outcome = KorgLibraryImport::importKorgLibrary (library, in, "bench.mnlgxdlib");
        benchmark::DoNotOptimize (outcome.count);
    }
}

void zipEntriesOnly (benchmark::State& state)
{
    const auto archive = archiveOf500();
    for (auto _ : state)
    {
        juce::MemoryInputStream in (archive, false);
        juce::ZipFile zip (in);
        // Summing the entry sizes gives the loop a result that the optimizer cannot drop.
        size_t total = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (i));
            juce::MemoryBlock bytes;
            entry->readIntoMemoryBlock (bytes);
            total += bytes.getSize();
        }
        benchmark::DoNotOptimize (total);
    }
}
} // namespace

BENCHMARK (korgImport)->Unit (benchmark::kMillisecond);
BENCHMARK (zipEntriesOnly)->Unit (benchmark::kMillisecond);
