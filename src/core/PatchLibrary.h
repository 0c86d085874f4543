#pragma once

#include <juce_core/juce_core.h>

// The librarian's 500 program slots. So far only the slot labels that the host sees as program names.
class PatchLibrary final
{
public:
    static constexpr int slotCount = 500;

    PatchLibrary() = default;

    // slot + 1 with at least three digits: 0 gives "001", 499 gives "500". No range check. Any thread.
    static juce::String slotLabel (int slot);

private:
    JUCE_DECLARE_NON_COPYABLE (PatchLibrary)
};
