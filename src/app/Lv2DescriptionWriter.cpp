// Writes the description files (manifest.ttl, dsp.ttl, ui.ttl) of a built LV2 plug-in, as JUCE's own helper does,
// but with HOME pointed at a fresh temporary folder that is removed afterwards. Writing the description builds a
// processor once, and nothing of that build-time run (its MIDI log, caches, settings) may land in the user's folders.
//
// Usage: juce_lv2_helper <path of the plug-in's shared library>

#include <dlfcn.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C"
{
// The first members of LV2's plug-in descriptor; only extension_data is used.
struct LV2_Descriptor
{
    const void* uri;
    const void* instantiate;
    const void* connectPort;
    const void* activate;
    const void* run;
    const void* deactivate;
    const void* cleanup;
    const void* (*extension_data) (const char* uri);
};
}

namespace
{
// JUCE's plug-in client answers this extension with the function that writes the description files.
constexpr const char* recallExtension = "https://lv2-extensions.juce.com/turtle_recall";
constexpr int maxOpenFolders = 16;

struct RecallFeature
{
    int (*doRecall) (const char* libraryPath);
};

int removeEntry (const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove (path);
}

int writeDescription (const char* libraryPath)
{
    void* handle = ::dlopen (libraryPath, RTLD_LAZY);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "%s\n", ::dlerror());
        return 1;
    }

    using GetDescriptor = const LV2_Descriptor* (*) (std::uint32_t);
    auto getDescriptor = reinterpret_cast<GetDescriptor> (::dlsym (handle, "lv2_descriptor"));
    const auto* descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;
    const auto* recall = descriptor != nullptr && descriptor->extension_data != nullptr
                             ? static_cast<const RecallFeature*> (descriptor->extension_data (recallExtension))
                             : nullptr;
    if (recall == nullptr || recall->doRecall == nullptr)
    {
        std::fprintf (stderr, "%s is not a JUCE LV2 plug-in\n", libraryPath);
        return 1;
    }
    return recall->doRecall (libraryPath);
}
} // namespace

int main (int argc, const char** argv)
{
    if (argc != 2)
        return 1;

    char pattern[] = "/tmp/piomega-lv2-description-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr || ::setenv ("HOME", home, 1) != 0)
    {
        std::perror ("temporary HOME");
        return 1;
    }
    // Settings folders that would otherwise win over HOME.
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_CACHE_HOME");

    const int result = writeDescription (argv[1]);

    ::nftw (home, removeEntry, maxOpenFolders, FTW_DEPTH | FTW_PHYS);
    return result;
}
