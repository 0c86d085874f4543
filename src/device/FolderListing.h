#pragma once

#include <juce_core/juce_core.h>

// The files directly in a folder whose names end with a given extension, listed with the system's own directory
// calls (POSIX opendir and readdir, on Linux and macOS alike). JUCE's listing builds a juce::String from every name
// before anyone can look at it, and a name holding an overlong form corrupts the heap there; here each name is
// checked as text first and a file is made only from a name that passes. Any thread; blocks on the file system.
class FolderListing final
{
public:
    // Lists folder (subfolders are not searched). extension is plain ASCII with its point (".syx"); it is compared
    // with the end of each name's bytes, ignoring case where the file system does. A folder that cannot be listed
    // gives nothing.
    FolderListing (const juce::File& folder, const char* extension);

    juce::Array<juce::File> files; // regular files (or links to one) with that extension, in the order listed
    int namesNotText = 0;          // files with that extension whose names are not well-formed UTF-8: skipped
};
