#pragma once

#include "device/Clock.h"
#include "pages/UpdateFetcher.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// One update check of the setup page: fetches the version document on a thread of its own, named "PiOmega update
// check", and hands the outcome (version, error; exactly one is not empty) to onResult exactly once: from that
// thread when the fetch ends, or from the message thread with the "could not reach" text when no outcome has come
// 5500 ms after the start, so that the user has an answer within 6000 ms whatever the network does.
// Destroying it cancels the fetch and waits up to 6000 ms for the thread to end. The thread is never killed: one
// that has still not ended finishes on its own, touching only what it shares with this object, and reports nothing.
// Created, started, ticked and destroyed on the message thread.
class UpdateCheckThread final : private juce::Timer
{
public:
    using ResultFunction = std::function<void (const juce::String& version, const juce::String& error)>;

    static constexpr const char* threadName = "PiOmega update check";
    static constexpr int answerDeadlineMs = 5500;
    static constexpr int stopWaitMs = 6000;
    static constexpr int tickMs = 100;

    // onResult is called on the fetching thread or, at the deadline, on the message thread; it must only hand the
    // texts on (the setup page posts them to the message thread).
    UpdateCheckThread (UpdateSettings settings, ResultFunction onResult, Clock& clock = Clock::system());
    ~UpdateCheckThread() override;

    // Starts the fetch at normal priority; false when no thread could be started (onResult is then not called).
    bool start();
    // Started and no outcome handed over yet.
    bool isRunning() const;
    // The deadline check; the timer's callback, public so that tests drive it.
    void tick();
    // Whether the fetching thread has ended, waiting up to timeoutMs (tests).
    bool waitForThreadToEnd (int timeoutMs) const;

private:
    struct Shared;
    void timerCallback() override { tick(); }

    std::shared_ptr<Shared> shared;
    Clock& clock;
    double startedMs = 0.0;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckThread)
};
