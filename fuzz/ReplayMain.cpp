// Replays every file of the given corpus folders (or single files) through the fuzz entry point.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
// Reads the whole file in binary mode and hands its bytes to the entry point; a file that cannot
// be opened reaches it as zero bytes, and each call counts as one replayed input.
int replayFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    return 1;
}
} // namespace

// Each argument may be a folder, walked recursively for regular files, or a single file; anything
// else is skipped without a message.
int main (int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (path))
                if (entry.is_regular_file())
                    replayed += replayFile (entry.path());
        }
        else if (std::filesystem::is_regular_file (path))
        {
            replayed += replayFile (path);
        }
    }
    std::printf ("replayed %d inputs\n", replayed);
    // Nothing replayed gives exit status 1, so an empty or mistyped corpus path fails the run.
    return replayed > 0 ? 0 : 1;
}
