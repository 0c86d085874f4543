#include "device/MidiLog.h"

#include <cerrno>
#include <fcntl.h>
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

// Writes the whole block with one write() where the system allows, retrying only what an interrupted or partial
// write left over. O_APPEND puts every write at the current end, whoever else appends.
bool appendBytes (const juce::File& file, const char* data, size_t size)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newFileMode);
    if (fd < 0)
        return false;

    bool ok = true;
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        size -= (size_t) written;
    }
    ::close (fd);
    return ok;
}

void cutIfTooLarge (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= MidiLog::maxBytes)
        return;

    // Written beside the log and moved over it, so a failed write leaves the log as it was.
    juce::TemporaryFile temp (file);
    const juce::String line = juce::String (MidiLog::truncationLine) + "\r\n";
    if (appendBytes (temp.getFile(), line.toRawUTF8(), line.getNumBytesAsUTF8()))
        temp.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File MidiLog::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("minilogue-xd-editor")
        .getChildFile ("midi-log.txt");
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

    // Another process may make the folder at the same moment; only a folder still missing afterwards drops the line.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk() && ! folder.isDirectory())
        return;

    if (cutWhenTooLarge)
        cutIfTooLarge (file);

    juce::String line ("[");
    line << timeOfDay (juce::Time::getCurrentTime()) << "] ";
    if (tag.isNotEmpty())
        line << "[" << tag << "] ";
    line << withCrLf (text) << "\r\n";

    appendBytes (file, line.toRawUTF8(), line.getNumBytesAsUTF8());
}
