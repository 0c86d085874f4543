#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

#include <sys/types.h>

// Shows the user a file the program wrote: reveals it (its folder in the file manager) or opens it in its default
// application. On Linux through xdg-open, started directly with its arguments and never through a shell; on macOS
// through JUCE's own calls. The file itself is never started as a program. Pages hold one and tests replace `run`.
// Message thread.
class FileOpener final
{
public:
    enum class Action
    {
        reveal, // the file's folder, with the file selected where the system can
        open    // the file in its default application
    };

    enum class Outcome
    {
        started,  // handed to the system; whether it shows up is the system's business
        noOpener, // nothing is installed that could show it
        failed    // the opener could not be started
    };

    static constexpr const char* linuxOpener = "xdg-open";

    // Carries out an action; set to the system's way when built.
    std::function<Outcome (Action, const juce::File&)> run;

    FileOpener();
    ~FileOpener(); // collects the openers that have ended

    Outcome reveal (const juce::File& file) { return run ? run (Action::reveal, file) : Outcome::failed; }
    Outcome open (const juce::File& file) { return run ? run (Action::open, file) : Outcome::failed; }

    // One sentence for the status line when an action did not start, naming the file so that the user can find it
    // by hand; empty when it started.
    static juce::String problemText (Outcome outcome, const juce::File& file);

    // ---- the Linux way, public for tests ----------------------------------------------------------------------
    // The first executable file called name in the folders of searchPath (separated by ':'; relative and empty
    // entries are skipped); a default File when there is none.
    static juce::File findProgram (const juce::String& name, const juce::String& searchPath);
    // The search path from the PATH variable's value (null when unset): the value when it is UTF-8 text, else the
    // system's usual folders.
    static juce::String searchPathFrom (const char* pathVariable);
    // The opener's argument list: the program, then the folder to reveal or the file to open, as full paths.
    static juce::StringArray argumentsFor (Action action, const juce::File& file, const juce::File& program);

private:
    Outcome runOnThisSystem (Action action, const juce::File& file);
#if JUCE_LINUX
    Outcome spawn (const juce::StringArray& arguments);
    void collectEnded();
    std::vector<pid_t> children; // openers not yet collected
#endif

    JUCE_DECLARE_NON_COPYABLE (FileOpener)
};
