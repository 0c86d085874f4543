#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The names of a ZIP archive's entries, taken from the raw bytes of its central directory and checked as text before
// any string is made of them. juce::ZipFile copies each name's raw bytes into a juce::String, and JUCE's string code
// writes past its buffer when such a string holds an overlong form, so its names may be used only once these passed.
// The directory is found and walked exactly as juce::ZipFile does, so name i belongs to juce::ZipFile's entry i.
// Any thread; blocks on the stream.
class ZipEntryNames final
{
public:
    // Every entry's name in juce::ZipFile's order; nothing when any name is not well-formed UTF-8 or holds a zero
    // byte (TextFiles::fromUtf8). An archive without entries gives an empty list.
    static std::optional<juce::StringArray> read (juce::InputStream& in);

    ZipEntryNames() = delete;
};
