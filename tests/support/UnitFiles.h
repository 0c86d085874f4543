#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// User unit files (.mnlgxdunit: a ZIP archive of a manifest and a payload) built by the tests themselves.
// Header-only. Any thread.
namespace UnitFiles
{
struct Entry
{
    juce::String name;
    juce::MemoryBlock data;
    int compression = 9;
};

inline juce::MemoryBlock textBlock (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

inline juce::MemoryBlock bytesBlock (size_t size, uint8_t value)
{
    juce::MemoryBlock block (size);
    block.fillWith (value);
    return block;
}

inline juce::MemoryBlock zipOf (const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.data, true), e.compression, e.name, juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// A unit archive of the manifest and the payload, as the SDK's packer lays it out.
inline juce::MemoryBlock unitOf (const juce::String& manifest, const juce::MemoryBlock& payload)
{
    return zipOf ({ { "unit/manifest.json", textBlock (manifest) }, { "unit/payload.bin", payload } });
}

// Writes a unit archive into file, replacing it; the file.
inline juce::File write (const juce::File& file, const juce::String& manifest, const juce::MemoryBlock& payload)
{
    file.getParentDirectory().createDirectory();
    const auto archive = unitOf (manifest, payload);
    file.replaceWithData (archive.getData(), archive.getSize());
    return file;
}

// A manifest for the minilogue xd: module word, name, the "params" list as JSON and any further header fields
// (each with its leading comma).
inline juce::String manifest (const juce::String& module, const juce::String& name, const juce::String& params = "[]",
                              const juce::String& extra = {})
{
    return "{ \"header\": { \"platform\": \"minilogue-xd\", \"module\": \"" + module + "\", \"name\": \"" + name
           + "\", \"params\": " + params + extra + " } }";
}
} // namespace UnitFiles
