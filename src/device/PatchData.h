#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One synthesizer program in the synthesizer's own unpacked layout: exactly the bytes of a program dump once its
// 7-bit packing is undone. A plain value; users read and write `bytes` directly.
// Any thread (a value type with no shared state); not real-time safe (constructors and setName may allocate).
class PatchData final
{
public:
    // Size of a program record in bytes.
    static constexpr size_t programSize = 1024;

    // 4-15: the program name, 12 bytes, padded with spaces.
    static constexpr size_t nameOffset = 4;
    static constexpr size_t nameLength = 12;

    // An empty library slot: 1024 zero bytes named "Init Patch".
    PatchData();

    // Takes the bytes over; shorter data is zero-filled up to 1024 bytes, longer data keeps its length.
    explicit PatchData (std::vector<uint8_t> bytes);

    // Stores the name's first 12 bytes as they are (no filtering), padded with spaces; grows a short record first.
    void setName (const std::string& name);

    // Bytes 4-15 up to the first zero byte (or the end of a short record), trailing spaces removed. The bytes are
    // returned as stored and need not be valid UTF-8: show them with getDisplayName.
    std::string getName() const;

    // The name for display: valid UTF-8 sequences as they are, every byte that is not part of one as U+FFFD.
    // Never asserts, whatever the stored bytes.
    juce::String getDisplayName() const;

    // The synthesizer's init program.
    static PatchData makeInit();

    // Grows a short record to 1024 zero-filled bytes; a longer one keeps its length.
    // Any thread on a program it owns; not real-time safe (may allocate).
    void growToProgramSize();

    std::vector<uint8_t> bytes;
};
