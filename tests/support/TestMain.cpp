#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace
{
// No test may touch a real user's files: HOME is a fresh folder per test process, removed at exit.
class PrivateHome final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/piomega-test-home-XXXXXX";
        if (const char* made = ::mkdtemp (pattern))
        {
            folder = made;
            ::setenv ("HOME", made, 1);
        }
    }

    void TearDown() override
    {
        // By the system's own calls: JUCE's listing cannot take the names that are not text which some tests make.
        if (! folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

private:
    std::string folder;
};

// JUCE sets a forgiving X error handler only inside a JUCEApplication; without one, Xlib's default handler ends the
// whole test process on any asynchronous error, such as a query about another client's window that has just closed.
int ignoreXError (void*, void*) { return 0; }

void forgiveXErrors()
{
    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = ::dlsym (xlib, "XSetErrorHandler"))
            reinterpret_cast<void* (*) (int (*) (void*, void*))> (setHandler) (ignoreXError);
}

bool isListingOnly (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]).rfind ("--gtest_list_tests", 0) == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Test discovery runs right after linking, where no display and no message loop are needed.
    if (isListingOnly (argc, argv))
        return RUN_ALL_TESTS();

    ::testing::AddGlobalTestEnvironment (new PrivateHome());
    juce::ScopedJuceInitialiser_GUI juce;
    forgiveXErrors();
    return RUN_ALL_TESTS();
}
