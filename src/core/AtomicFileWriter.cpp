#include "core/AtomicFileWriter.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
// JUCE's smallest buffer: every write of our files is larger, so it goes to the system at once and reports failure.
constexpr size_t unbuffered = 16;

// True when file is a file of exactly these bytes. Reading it costs far less than replacing it: on journaling file
// systems a replacement by rename starts the new file's write-out at once.
bool holds (const juce::File& file, const void* data, size_t size)
{
    if (file.getSize() != (juce::int64) size || ! file.existsAsFile())
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    juce::HeapBlock<char> present (size);
    return in.read (present.get(), (int) size) == (int) size && std::memcmp (present.get(), data, size) == 0;
}
} // namespace

bool AtomicFileWriter::replace (const juce::File& target, const void* data, size_t size)
{
    if (holds (target, data, size))
        return true;

    // ".syx" and ".txt" never match the temporary, so a leftover one is neither loaded nor taken for the sidecar.
    const auto temporary = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-new",
                                                                                ".tmp", false);
    const auto written = [&] {
        juce::FileOutputStream out (temporary, unbuffered);
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write (data, size))
            return false;
        if (size < unbuffered)
            out.flush(); // only data this short waits in the buffer; flushing it here lets the status report it
        return out.getStatus().wasOk();
    }();

    // One rename, which replaces the target in a single step (juce::File::moveFileTo would delete it first).
    std::error_code error;
    if (written)
        std::filesystem::rename (std::filesystem::u8path (temporary.getFullPathName().toStdString()),
                                 std::filesystem::u8path (target.getFullPathName().toStdString()), error);
    if (! written || error)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

bool AtomicFileWriter::replace (const juce::File& target, const juce::MemoryBlock& data)
{
    return replace (target, data.getData(), data.getSize());
}
