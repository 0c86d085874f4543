#pragma once

#include "core/SoftwareLfoEngine.h"
#include "device/PatchData.h"

#include <string>

// Programs and software-LFO snapshots for library, state and benchmark runs. Header-only, so benchmarks and fuzzers
// use it without the test support library.
namespace LibraryContent
{
// The init program with its sequence area patterned by seed and the given name.
inline PatchData program (const std::string& name, int seed)
{
    constexpr size_t seqStart = 170;
    constexpr size_t mix = 151;
    auto p = PatchData::makeInit();
    for (size_t i = seqStart; i < p.bytes.size(); ++i)
        p.bytes[i] = static_cast<uint8_t> (i * mix + (size_t) seed);
    p.setName (name);
    return p;
}

// A setup with every field away from its reset value and inside the engine's ranges; LFO 3's depth is -depth.
inline SoftwareLfoEngine::Snapshot snapshot (int depth)
{
    SoftwareLfoEngine::Snapshot s;
    s.lfo2 = { 1, 1, 64, 69, 3, true, 90.0, 50, depth };
    s.lfo3 = { 2, 0, 10, 60, 0, false, 12.5, 40, -depth };
    s.logicFunction = 1;
    s.logicTarget = 45;
    s.logicDepth = 7;
    s.xfadeMix = 100;
    s.xfadeTarget = -1;
    s.xfadeDepth = -3;
    return s;
}
} // namespace LibraryContent
