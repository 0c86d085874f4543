#include "core/KorgLibraryImport.h"

#include "device/ZipEntryNames.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace
{
constexpr const char* programSuffix = ".prog_bin";

juce::String notALibrary (const juce::String& name)
{
    return "That does not look like a Korg library file - nothing readable inside " + name;
}
} // namespace

int KorgLibraryImport::slotOfEntry (const juce::String& entryName)
{
    const auto fileName = entryName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (! fileName.containsChar ('_'))
        return 0; // no number at all reads as 0
    const auto text = fileName.fromFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (".", false, false);

    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // Counted up only while in range, so a long run of digits can never wrap.
    int value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        value = value * 10 + (int) (*p - '0');
        if (value >= PatchLibrary::numSlots)
            return -1;
    }
    return (negative && value != 0) ? -1 : value;
}

KorgLibraryImport::Outcome KorgLibraryImport::importKorgLibrary (PatchLibrary& library, const juce::File& file)
{
    if (! file.existsAsFile())
        return { juce::Result::fail ("Not a file: " + file.getFullPathName()), 0 };
    if (file.getSize() > maxFileBytes)
        return { juce::Result::fail (notALibrary (file.getFileName())), 0 };

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return { juce::Result::fail (notALibrary (file.getFileName())), 0 };
    return importKorgLibrary (library, in, file.getFileName());
}

KorgLibraryImport::Outcome KorgLibraryImport::importKorgLibrary (PatchLibrary& library, juce::InputStream& in,
                                                                 const juce::String& name)
{
    // Names are looked at only once all of them passed as text, on the bytes the archive holds.
    const auto names = ZipEntryNames::read (in);
    if (! names)
        return { juce::Result::fail ("The name of an entry inside " + name
                                     + " is not valid UTF-8 text - nothing was loaded from it."),
                 0 };

    juce::ZipFile zip (in);
    const int entries = zip.getNumEntries();
    if (entries == 0 || entries != names->size())
        return { juce::Result::fail (notALibrary (name)), 0 };

    // Everything is read first: the library changes only when at least one program was found.
    std::array<std::optional<PatchData>, PatchLibrary::numSlots> found;
    int count = 0;
    for (int i = 0; i < entries; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || entry->uncompressedSize != (juce::int64) PatchData::programSize)
            continue;
        const auto& entryName = (*names)[i];
        if (! entryName.endsWithIgnoreCase (programSuffix))
            continue;
        const int slot = slotOfEntry (entryName);
        if (slot < 0)
            continue;

        const std::unique_ptr<juce::InputStream> content (zip.createStreamForEntry (i));
        // The declared size is not trusted: one read asks for a byte more than a program, so a longer entry shows
        // itself without being inflated further. JUCE's entry streams fill a read while data remains.
        std::vector<uint8_t> bytes (PatchData::programSize + 1);
        if (content == nullptr || content->read (bytes.data(), (int) bytes.size()) != (int) PatchData::programSize)
            continue;
        bytes.resize (PatchData::programSize);

        found[(size_t) slot] = PatchData (std::move (bytes));
        ++count;
    }

    if (count == 0)
        return { juce::Result::fail ("No programs found inside " + name), 0 };

    for (int slot = 0; slot < PatchLibrary::numSlots; ++slot)
    {
        if (found[(size_t) slot])
            library.setPatch (slot, std::move (*found[(size_t) slot]), false, false);
        else
            library.emptySlot (slot);
    }
    // The folder's files are no longer this library: a save must not rewrite them without asking.
    library.detachFromFolder();
    return { juce::Result::ok(), count };
}
