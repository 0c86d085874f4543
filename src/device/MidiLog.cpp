#include "device/MidiLog.h"

#include "device/EditorFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const MidiLog::truncationLine = "=== log truncated (exceeded 4MB) ===";

namespace
{
constexpr int twoDigits = 2;
constexpr mode_t newFileMode = 0644;

// Every append in this process, and the size check with its truncation.
juce::CriticalSection& processLock()
{
    static juce::CriticalSection lock;
    return lock;
}

int openAppending (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newFileMode);
}

// Opens the file for appending, creating it. The folder is not looked at on every line: only an open that finds it
// missing (never made, or removed since the last line) makes it and tries once more. Another process may make the
// folder at the same moment, so only a second failure drops the line. Returns -1 on failure.
int openMakingFolder (const juce::File& file)
{
    const int fd = openAppending (file);
    if (fd >= 0 || errno != ENOENT)
        return fd;

    file.getParentDirectory().createDirectory();
    return openAppending (file);
}

// Writes the whole block with one write() where the system allows, retrying only what an interrupted or partial
// write left over. O_APPEND puts every write at the current end, whoever else appends.
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// Size of the open file, measured through its descriptor: another process may have grown or cut it since our last
// line. -1 when unknown.
juce::int64 sizeOf (int fd)
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

// Replaces the file with the one line, written beside it and moved over it, so a failed write leaves the file as it
// was. True when the file now holds the line. Under processLock.
bool replaceWithLine (const juce::File& file, const juce::String& text)
{
    juce::TemporaryFile temp (file);
    const juce::String line = text + "\r\n";
    const int fd = openAppending (temp.getFile());
    if (fd < 0)
        return false;
    const bool written = writeAll (fd, line.toRawUTF8(), line.getNumBytesAsUTF8());
    const bool closed = ::close (fd) == 0;
    return written && closed && temp.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File MidiLog::defaultFile()
{
    return EditorFolder::documents().getChildFile ("midi-log.txt");
}

juce::String MidiLog::timeOfDay (const juce::Time& time)
{
    return juce::String (time.getHours()) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', twoDigits) + ":"
           + juce::String (time.getSeconds()).paddedLeft ('0', twoDigits);
}

juce::String MidiLog::withCrLf (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

void MidiLog::append (const juce::File& file, const juce::String& tag, const juce::String& text, bool cutWhenTooLarge)
{
    const juce::ScopedLock lock (processLock());

    int fd = openMakingFolder (file);
    if (fd < 0)
        return;

    if (cutWhenTooLarge && sizeOf (fd) > maxBytes)
    {
        // The descriptor still points at the old file once the cut one has been moved over it.
        ::close (fd);
        replaceWithLine (file, truncationLine);
        fd = openMakingFolder (file);
        if (fd < 0)
            return;
    }

    juce::String line ("[");
    line << timeOfDay (juce::Time::getCurrentTime()) << "] ";
    if (tag.isNotEmpty())
        line << "[" << tag << "] ";
    line << withCrLf (text) << "\r\n";

    writeAll (fd, line.toRawUTF8(), line.getNumBytesAsUTF8());
    ::close (fd);
}

bool MidiLog::reset (const juce::File& file, const juce::String& line)
{
    const juce::ScopedLock lock (processLock());
    if (! file.getParentDirectory().createDirectory())
        return false;
    return replaceWithLine (file, line);
}
