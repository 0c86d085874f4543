// Throughput of the 7-bit codec on one program, beside a plain copy of the same bytes.
#include "device/PatchData.h"
#include "device/SysExCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> benchProgram()
{
    auto program = PatchData::makeInit().bytes;
    // Sequence area with every top-bit pattern, so the leading bytes are not all zero.
    constexpr size_t seqStart = 170;
    constexpr unsigned int mix = 151;
    for (size_t i = seqStart; i < program.size(); ++i)
        program[i] = static_cast<uint8_t> (i * mix);
    return program;
}

void packProgram (benchmark::State& state)
{
    const auto program = benchProgram();
    for (auto _ : state)
    {
        auto packed = SysExCodec::packTo7Bit (program);
        benchmark::DoNotOptimize (packed.data());
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (program.size()));
}

void unpackProgram (benchmark::State& state)
{
    const auto program = benchProgram();
    const auto packed = SysExCodec::packTo7Bit (program);
    for (auto _ : state)
    {
        auto unpacked = SysExCodec::unpackFrom7Bit (packed);
        benchmark::DoNotOptimize (unpacked.data());
    }
    // Counted in program bytes, as the pack benchmark is.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (program.size()));
}

// The bare copy into a buffer that already exists.
void memcpyProgram (benchmark::State& state)
{
    const auto program = benchProgram();
    std::vector<uint8_t> copy (program.size());
    for (auto _ : state)
    {
        std::memcpy (copy.data(), program.data(), program.size());
        benchmark::DoNotOptimize (copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (program.size()));
}

// The copy with the allocation of its result, as pack and unpack allocate theirs.
void copyProgram (benchmark::State& state)
{
    const auto program = benchProgram();
    for (auto _ : state)
    {
        std::vector<uint8_t> copy (program.size());
        std::memcpy (copy.data(), program.data(), program.size());
        benchmark::DoNotOptimize (copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (program.size()));
}
} // namespace

BENCHMARK (packProgram);
BENCHMARK (unpackProgram);
BENCHMARK (memcpyProgram);
BENCHMARK (copyProgram);
