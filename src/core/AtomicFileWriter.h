#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Replaces a file's whole content so that readers only ever see the old file or the complete new one: the data goes
// to a hidden temporary file in the same folder, every write is checked (a full disk fails here), and only then is
// the temporary renamed over the target. On failure the target is left as it was and the temporary is removed.
class AtomicFileWriter final
{
public:
    AtomicFileWriter() = delete;

    // True when target now holds exactly the data. The folder must exist. Any thread; blocks on file I/O.
    static bool replace (const juce::File& target, const void* data, size_t size);
    static bool replace (const juce::File& target, const juce::MemoryBlock& data);
};
