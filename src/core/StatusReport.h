#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What one status line says, for every page and job that reports to the user. Each action the user starts shows its
// own text and ends with its result; a refusal, failure or warning among the results stays until the user's next
// action, and while one is held the texts of the background (following the synth, fetches, progress, dumps nobody
// on the page asked for) go to the log only. A result of the user's never hides another: one that lands while a
// result is held is said with it, the newer first, and both stay until the next action.
// Message thread only; no locks.
class StatusReport final
{
public:
    using Show = std::function<void (const juce::String& text)>;
    using Log = std::function<void (const juce::String& line)>;

    // log: where background texts go while a result is held (may be empty); show: called with every text the line
    // takes (may be empty; text() is there too).
    explicit StatusReport (Log log = {}, Show show = {});

    // The user's new action: its text, what it does or what it did at once. A held result ends.
    void action (const juce::String& text);
    // The user's new action ends at once with a refusal, failure, warning or hint: it takes the place of a held
    // result and is held itself.
    void refusal (const juce::String& text);
    // A later result of an action the user started: said with what is held.
    void result (const juce::String& text);
    // A later refusal, failure or warning of an action the user started: held, with what is held already.
    void heldResult (const juce::String& text);
    // A text of the background, or an action's progress: shown unless a result is held, logged otherwise.
    void background (const juce::String& text);
    // The user acted without a text of their own (an edit queued): a held result no longer holds the line.
    void release() noexcept;

    const juce::String& text() const noexcept { return shown; }
    bool isHeld() const noexcept { return held.isNotEmpty(); }
    // The last text given was of the background (shown or logged).
    bool lastWasBackground() const noexcept { return backgroundLast; }
    // Whether a background text of another report on the same line may take the line from this one.
    bool yieldsTo (const StatusReport& other) const noexcept { return ! isHeld() || ! other.lastWasBackground(); }

    Log log;
    Show show;

private:
    void put (const juce::String& text);

    juce::String shown;
    juce::String held; // the held results, newest first; empty when none
    bool backgroundLast = false;
};
