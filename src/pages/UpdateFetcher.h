#pragma once

#include "pages/UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

// One fetch of the version document: GET over the accepted schemes, redirects followed by hand (at most 5, each
// checked against the settings), only status 200 taken, the body read in chunks and refused beyond 64 KiB, the
// version text validated. fetch blocks its thread; cancel, from any thread, makes a running fetch return at once
// (the socket is closed under it) and a later one return without connecting.
class UpdateFetcher final
{
public:
    struct Result
    {
        juce::String version; // the newest version, trimmed; empty on failure
        juce::String error;   // one of the two texts below; empty on success
        bool cancelled = false;
    };

    static constexpr const char* unreachableText
        = "Could not reach the update server. Check your internet connection, or look on the PiOmega site.";
    static constexpr const char* unreadableText = "The update file was reached but could not be read.";

    static constexpr int connectionTimeoutMs = 6000;
    static constexpr int maxRedirects = 5;
    static constexpr int maxBodyBytes = 64 * 1024;
    static constexpr int chunkBytes = 4096;
    static constexpr int httpOk = 200;

    explicit UpdateFetcher (UpdateSettings settings);

    // Blocking; on the update check's thread.
    Result fetch();
    // Any thread.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }

private:
    static bool isRedirect (int status);

    // Opens and connects the stream for one address; null when cancelled.
    std::unique_ptr<juce::WebInputStream> connect (const juce::String& address);
    // The stream no longer reachable by cancel; destroyed by the caller.
    void forget();
    Result readBody (juce::WebInputStream& stream);

    const UpdateSettings settings;
    std::atomic<bool> cancelled { false };
    std::mutex streamLock;                     // guards current between the fetching thread and cancel
    juce::WebInputStream* current = nullptr;   // the stream being read, for cancel

    JUCE_DECLARE_NON_COPYABLE (UpdateFetcher)
};
