/*
 * Opens a file, or reveals its folder, with the desktop's own program. On Linux, runOnThisSystem
 * looks for linuxOpener on PATH (or on a default path), builds its arguments and starts it with
 * posix_spawn. Each child's pid is kept so that collectEnded can reap finished children at the
 * next spawn and at destruction. Elsewhere JUCE's reveal and openDocument do the work. run
 * defaults to runOnThisSystem and can be replaced, and problemText turns an outcome into a
 * sentence for the user.
 */
#include "pages/FileOpener.h"

#include "device/TextFiles.h"

#include <unistd.h>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Used when PATH is unset or is not UTF-8.
constexpr const char* defaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
} // namespace

FileOpener::FileOpener()
{
    // Replaceable, so callers can substitute their own runner for the system call.
    run = [this] (Action action, const juce::File& file) { return runOnThisSystem (action, file); };
}

FileOpener::~FileOpener()
{
#if JUCE_LINUX
    collectEnded();
#endif
}

juce::String FileOpener::problemText (Outcome outcome, const juce::File& file)
{
    const auto where = " The file is " + file.getFullPathName() + ".";
    switch (outcome)
    {
        case Outcome::started:
            return {};
        case Outcome::noOpener:
            return juce::String ("Can't show the file: no program to open files is installed (") + linuxOpener
                   + " was not found)." + where;
        case Outcome::failed:
            break;
    }
    return "Can't show the file: the program that opens files could not be started." + where;
}

juce::File FileOpener::findProgram (const juce::String& name, const juce::String& searchPath)
{
    // Relative entries, such as ".", are skipped, so the working directory is never searched; a
    // match must be a regular file this process may execute.
    for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

juce::String FileOpener::searchPathFrom (const char* pathVariable)
{
    if (pathVariable == nullptr)
        return defaultSearchPath;
    // PATH bytes that are not valid UTF-8 fall back to the default path.
    return TextFiles::fromUtf8 (pathVariable, std::strlen (pathVariable)).value_or (defaultSearchPath);
}

juce::StringArray FileOpener::argumentsFor (Action action, const juce::File& file, const juce::File& program)
{
    // The file managers xdg-open starts cannot select a file, so a reveal opens its folder.
    const auto& target = action == Action::reveal ? file.getParentDirectory() : file;
    return { program.getFullPathName(), target.getFullPathName() };
}

FileOpener::Outcome FileOpener::runOnThisSystem (Action action, const juce::File& file)
{
#if JUCE_LINUX
    // A missing opener gives noOpener, which problemText words differently from a start that
    // failed.
    const auto program = findProgram (linuxOpener, searchPathFrom (std::getenv ("PATH")));
    if (program == juce::File())
        return Outcome::noOpener;
    return spawn (argumentsFor (action, file, program));
#else
    if (action == Action::reveal)
    {
        file.revealToUser();
        return Outcome::started;
    }
    // The manual is a document: JUCE hands it to the default application, it does not run it.
    return juce::Process::openDocument (file.getFullPathName(), {}) ? Outcome::started : Outcome::failed;
#endif
}

#if JUCE_LINUX
FileOpener::Outcome FileOpener::spawn (const juce::StringArray& arguments)
{
    collectEnded();

    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    // Built before the spawn: between fork and exec nothing may allocate. The opener gets no input and keeps quiet.
    posix_spawn_file_actions_t actions;
    // If initialisation fails there is nothing to destroy, so the method returns at once.
    if (posix_spawn_file_actions_init (&actions) != 0)
        return Outcome::failed;
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child = 0;
    // argv[0] is a full path, so posix_spawn does no PATH search; the child inherits this
    // process's environment.
    const int error = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (error != 0)
        return Outcome::failed;

    // Kept until waitpid reports the child ended.
    children.push_back (child);
    return Outcome::started;
}

void FileOpener::collectEnded()
{
    // xdg-open hands the file on and ends at once; collecting it keeps it from lingering as a finished process.
    std::vector<pid_t> running;
    for (const auto child : children)
    {
        int status = 0;
        // With WNOHANG, 0 means the child still runs; an ended child, or an error such as a pid
        // already reaped, drops it from the list.
        if (waitpid (child, &status, WNOHANG) == 0)
            running.push_back (child);
    }
    children.swap (running);
}
#endif
