#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The version document of the update check: a JSON object whose "version" holds the newest version (as text or as
// a number), or plain text whose first line is the version. Pure functions; any thread.
class VersionDocument final
{
public:
    static constexpr int maxVersionLength = 32;
    static constexpr int maxJsonNesting = 16; // deeper documents are not parsed (the parser recurses)

    // The version the document names, trimmed; empty when the body is not UTF-8, names none, names one that is not a
    // version text, or is an object that JsonGuard::admits refuses (nested too deep, a number of over 17 digits).
    static juce::String versionIn (const void* body, size_t size);

    // Digits and points (at least one digit), then optionally "-" and printable text, at most 32 characters in all:
    // "1.1.3", "2", "2.0.0-beta".
    static bool isVersionText (const juce::String& text);

    // Version text to a number for comparison: major * 10000 + minor * 100 + patch, each part clamped to 0..99; the
    // part after the first "-" is ignored.
    static unsigned versionToNumber (const juce::String& text);
};

// The comparison number of a version text (VersionDocument::versionToNumber).
unsigned versionToNumber (const juce::String& text);
