// Arbitrary bytes as the content of a .syx file: either a clear failure, or exactly one program record that, written
// as a program dump, reads back unchanged.
#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto read = PatchLibrary::programFromSyx (data, size, "fuzz.syx");
    if (read.result.failed())
    {
        if (read.result.getErrorMessage().isEmpty())
            std::abort();
        return 0;
    }
    if (read.program.bytes.size() != PatchData::programSize)
        std::abort();

    auto message = MinilogueXD::buildProgramDump (0, 1, read.program.bytes);
    message.insert (message.begin(), 0xF0);
    message.push_back (0xF7);
    const auto again = PatchLibrary::programFromSyx (message.data(), message.size(), "again.syx");
    if (again.result.failed() || again.program.bytes != read.program.bytes)
        std::abort();
    return 0;
}
