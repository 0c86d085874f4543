// Arbitrary bytes as a saved state: the reader hands out only checked values, and what it read writes back to a blob
// that reads the same again.
#include "core/LfoSidecar.h"
#include "core/StateBlob.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// A snapshot is in range when clamping it with keptInRange leaves its sidecar line unchanged; slot
// 0 is the same on both sides, so only the snapshot decides.
bool inRange (const SoftwareLfoEngine::Snapshot& s)
{
    return LfoSidecar::formatLine (0, s) == LfoSidecar::formatLine (0, SoftwareLfoEngine::keptInRange (s));
}

// Serialises the contents and copies the block into a vector, so that two writes can be compared
// byte for byte.
std::vector<uint8_t> written (const StateBlob::Contents& c)
{
    juce::MemoryBlock block;
    StateBlob::write (c, block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A blob the reader refuses ends the input with no further checks.
    const auto contents = StateBlob::read (data, size);
    if (! contents)
        return 0;

    const auto& c = *contents;
    if (c.channel < 0 || c.channel > 15 || c.program.size() < 1024 || c.program.size() > 4096 || c.slots.size() > 500)
        std::abort();
    if (c.liveLfos)
    {
        SoftwareLfoEngine::Snapshot s;
        // Index 0 holds LFO 2 and index 1 holds LFO 3, checked together as one snapshot.
        s.lfo2 = (*c.liveLfos)[0];
        s.lfo3 = (*c.liveLfos)[1];
        if (! inRange (s))
            std::abort();
    }
    if (c.logic && (c.logic->function < 0 || c.logic->function > 2 || c.logic->mix < 0 || c.logic->mix > 127))
        std::abort();
    if (c.librarianRow && (*c.librarianRow < -1 || *c.librarianRow > 499))
        std::abort();
    // The bounds sit inside a negation, so a NaN scroll also aborts.
    if (c.librarianScroll && ! (*c.librarianScroll >= 0.0 && *c.librarianScroll <= 1.0))
        std::abort();
    if (c.currentProgram && (*c.currentProgram < 0 || *c.currentProgram > 499))
        std::abort();
    if (c.hostValues && c.hostValues->size() > (size_t) StateBlob::maxHostValues)
        std::abort();
    for (const auto& record : c.slots)
        if (record.slot < 0 || record.slot > 499 || record.program.size() < 1024 || record.program.size() > 4096
            || ! inRange (record.snapshot))
            std::abort();

    // Written again, read again and written once more: the same bytes.
    const auto first = written (c);
    // The input bytes are never compared; only the first write is compared against the write of
    // what it reads back as.
    const auto again = StateBlob::read (first.data(), first.size());
    if (! again || written (*again) != first)
        std::abort();
    return 0;
}
