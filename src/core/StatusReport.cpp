/*
 * Sends status texts to an optional log callback and an optional display callback, keeping a held
 * text that later results carry along. refusal and heldResult set the held text, while action and
 * release clear it; while isHeld() is true, background texts go only to the log. Each displayed
 * text is stored in shown first.
 */
#include "core/StatusReport.h"

namespace
{
// Joins a newer result with the held ones it must not hide.
juce::String withEarlier (const juce::String& newer, const juce::String& earlier)
{
    // For example, newer "Saved" with earlier "Busy" gives "Saved  Earlier: Busy".
    return earlier.isEmpty() ? newer : newer + "  Earlier: " + earlier;
}
} // namespace

StatusReport::StatusReport (Log logLine, Show showText) : log (std::move (logLine)), show (std::move (showText))
{
}

void StatusReport::action (const juce::String& text)
{
    held.clear();
    backgroundLast = false;
    put (text);
}

void StatusReport::refusal (const juce::String& text)
{
    held = text;
    backgroundLast = false;
    put (text);
}

void StatusReport::result (const juce::String& text)
{
    backgroundLast = false;
    put (withEarlier (text, held));
}

void StatusReport::heldResult (const juce::String& text)
{
    held = withEarlier (text, held);
    backgroundLast = false;
    put (held);
}

void StatusReport::background (const juce::String& text)
{
    backgroundLast = true;
    if (isHeld())
    {
        if (log)
            log ("STATUS NOT SHOWN (a result is held): " + text);
        return;
    }
    put (text);
}

void StatusReport::release() noexcept
{
    held.clear();
}

void StatusReport::put (const juce::String& text)
{
    shown = text;
    if (show)
        show (text);
}
