#include "core/AtomicFileWriter.h"

namespace
{
// JUCE's smallest buffer: every write of our files is larger, so it goes to the system at once and reports failure.
constexpr size_t unbuffered = 16;
} // namespace

bool AtomicFileWriter::replace (const juce::File& target, const void* data, size_t size)
{
    // ".syx" and ".txt" never match the temporary, so a leftover one is neither loaded nor taken for the sidecar.
    const auto temporary = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-new",
                                                                                ".tmp", false);
    const juce::TemporaryFile guard (target, temporary); // deletes the temporary when it is still there at the end

    {
        juce::FileOutputStream out (temporary, unbuffered);
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write (data, size))
            return false;
        if (size < unbuffered)
            out.flush(); // only data this short waits in the buffer; flushing it here lets the status report it
        if (out.getStatus().failed())
            return false;
    }

    return guard.overwriteTargetFileWithTemporary();
}

bool AtomicFileWriter::replace (const juce::File& target, const juce::MemoryBlock& data)
{
    return replace (target, data.getData(), data.getSize());
}
