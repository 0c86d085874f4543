#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>

// The window manager that the window benchmarks need: a JUCE window mapped on a display without one meets X errors
// (BadAtom) and never gets its first paint. ensureRunning() uses the one already running on $DISPLAY, or starts
// openbox for the rest of the process and waits for it. Main thread.
namespace WindowManager
{
namespace detail
{
constexpr int waitMs = 10000;
constexpr int pollMs = 100;

// True when a window manager has named itself on the display's root window.
inline bool isRunning()
{
    juce::ChildProcess xprop;
    if (! xprop.start (juce::StringArray { "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }))
        return false;
    return xprop.readAllProcessOutput().contains ("window id");
}

// openbox, stopped when the process ends.
struct Started
{
    ~Started() { process.kill(); }
    juce::ChildProcess process;
};
} // namespace detail

// Empty when a window manager runs on $DISPLAY (found or started); else why the window benchmarks cannot run.
inline juce::String ensureRunning()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display: run under Xvfb with a window manager, e.g. xvfb-run -a -s \"-screen 0 1280x800x24\"";
    if (detail::isRunning())
        return {};

    static std::unique_ptr<detail::Started> started;
    if (started == nullptr)
    {
        started = std::make_unique<detail::Started>();
        if (! started->process.start ("openbox", 0))
            return "needs a window manager: none runs on $DISPLAY and openbox could not be started";
    }
    for (int waited = 0; waited < detail::waitMs; waited += detail::pollMs)
    {
        if (detail::isRunning())
            return {};
        juce::Thread::sleep (detail::pollMs);
    }
    return "needs a window manager: none runs on $DISPLAY, and openbox did not start within 10 s";
}
} // namespace WindowManager
