// Decodes arbitrary bytes, of any length, as a program record's sequence data.
#include "device/SeqData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    MinilogueXD::SeqData sequence {};
    sequence.readFrom (data, size);

    // The decoder's own limits hold for any input.
    constexpr int maxStepLength = 16;
    constexpr int maxStepResolution = 4;
    constexpr int maxDefaultGate = 72;
    constexpr int maxMotionValue = 1023;
    if (sequence.stepLength < 1 || sequence.stepLength > maxStepLength || sequence.stepResolution > maxStepResolution
        || sequence.defaultGate > maxDefaultGate)
        std::abort();

    for (int s = 0; s < MinilogueXD::SeqData::numSteps; ++s)
    {
        for (const auto& lane : sequence.steps[s].motion)
            for (const int value : lane)
                if (value < 0 || value > maxMotionValue)
                    std::abort();
        sequence.stepHasData (s);
    }
    return 0;
}
