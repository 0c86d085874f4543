#pragma once

#include <juce_core/juce_core.h>

// Where the update check fetches its version document, and which addresses it may fetch from. Both are settings of
// the build: a release build accepts https only; the test build also accepts http to 127.0.0.1, for a loopback
// server in the tests. A redirect is followed only to an address of the same scheme that is accepted too. Any thread.
struct UpdateSettings
{
    static constexpr const char* documentPath = "/version.json";

    juce::String baseUrl;      // scheme and host (and port), without a trailing "/"
    bool loopbackHttp = false; // http://127.0.0.1 accepted as well

    // The settings this build was made with.
    static UpdateSettings ofThisBuild();

    // baseUrl + "/version.json".
    juce::String documentUrl() const;

    // Whether the address may be fetched: "https://" and a plain host name or address (letters, digits, points,
    // hyphens, an optional port), or with loopbackHttp "http://127.0.0.1" with an optional port. No user name,
    // no other scheme.
    bool allows (const juce::String& url) const;

    // The absolute address a redirect's Location names, read against the address that answered; empty when it names
    // another scheme or an address that is not allowed, and when there is no Location.
    juce::String redirectTarget (const juce::String& from, const juce::String& location) const;

    // The scheme in lower case, empty when the address has none.
    static juce::String schemeOf (const juce::String& url);
};
