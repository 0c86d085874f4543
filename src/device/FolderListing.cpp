/*
 * Lists the files in one folder whose names end with an extension, using POSIX directory calls.
 * Each entry's bytes are first matched against the extension, then checked as a regular file, and
 * only then converted to text. A file is made only from a name that passes the UTF-8 check; the
 * rest are counted.
 */
#include "device/FolderListing.h"

#include "device/TextFiles.h"

#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace
{
// Lowercases ASCII letters only, so the result does not depend on the locale.
char asciiLower (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

// Compares the last strlen(extension) bytes of the name; a name shorter than the extension never
// matches, so "." and ".." drop out for ".syx".
bool hasExtension (const char* name, size_t length, const char* extension, bool ignoreCase)
{
    const auto wanted = std::strlen (extension);
    if (length < wanted)
        return false;
    const char* end = name + length - wanted;
    for (size_t i = 0; i < wanted; ++i)
        if (ignoreCase ? asciiLower (end[i]) != asciiLower (extension[i]) : end[i] != extension[i])
            return false;
    return true;
}

// Lets the unique_ptr close the directory stream on every return path.
struct DirCloser
{
    void operator() (DIR* dir) const { ::closedir (dir); }
};
} // namespace

FolderListing::FolderListing (const juce::File& folder, const char* extension)
{
    const auto path = folder.getFullPathName();
    // An empty path gives an empty listing rather than opening the current directory.
    if (path.isEmpty())
        return;
    const std::unique_ptr<DIR, DirCloser> dir (::opendir (path.toRawUTF8()));
    if (dir == nullptr)
        return;

    // The extension is matched without case only on file systems whose names ignore case.
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    while (const auto* entry = ::readdir (dir.get()))
    {
        const char* name = entry->d_name;
        const auto length = std::strlen (name);
        if (! hasExtension (name, length, extension, ignoreCase))
            continue;

        // Files only, as their targets are for links; the bytes of the name go to the system as they stand.
        struct stat info;
        if (::fstatat (::dirfd (dir.get()), name, &info, 0) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // A name that is not well-formed UTF-8 is counted in namesNotText and never becomes a
        // juce::File.
        const auto text = TextFiles::fromUtf8 (name, length);
        if (! text)
        {
            ++namesNotText;
            continue;
        }
        files.add (folder.getChildFile (*text));
    }
}
