/*
 * Decides which addresses the update check may fetch and turns redirect Locations into absolute
 * addresses, all by inspecting the address text. allows checks characters, scheme, authority, port
 * and host in that order. redirectTarget resolves absolute, scheme-relative, root-relative and
 * folder-relative Locations, then passes the result back through schemeOf and allows, so a
 * followed redirect stays on the scheme of the address that answered. ofThisBuild reads the two
 * build macros, which fall back to the defaults below when the build does not define them.
 */
#include "pages/UpdateSettings.h"

#include <cstring>

#ifndef PIOMEGA_UPDATE_BASE_URL
 #define PIOMEGA_UPDATE_BASE_URL "https://piomega.example"
#endif
#ifndef PIOMEGA_UPDATE_LOOPBACK_HTTP
 #define PIOMEGA_UPDATE_LOOPBACK_HTTP 0
#endif

namespace
{
constexpr const char* schemeSeparator = "://";
constexpr const char* loopbackHost = "127.0.0.1";
constexpr int maxPort = 65535;
constexpr int maxPortDigits = 5;

// The authority of an absolute address (between "://" and the path, query or fragment).
juce::String authorityOf (const juce::String& url)
{
    // Finds the first "://" anywhere in the text; without one there is no authority, and allows
    // then refuses the address.
    const int start = url.indexOf (schemeSeparator);
    if (start < 0)
        return {};
    const auto rest = url.substring (start + (int) std::strlen (schemeSeparator));
    const int end = rest.indexOfAnyOf ("/?#");
    return end < 0 ? rest : rest.substring (0, end);
}

bool isPort (const juce::String& text)
{
    // The digit-count limit runs before getIntValue, so a long digit string never reaches the
    // conversion; "0" and "65536" fail the range.
    return text.isNotEmpty() && text.length() <= maxPortDigits && text.containsOnly ("0123456789")
           && text.getIntValue() >= 1 && text.getIntValue() <= maxPort;
}
} // namespace

UpdateSettings UpdateSettings::ofThisBuild()
{
    return { PIOMEGA_UPDATE_BASE_URL, PIOMEGA_UPDATE_LOOPBACK_HTTP != 0 };
}

juce::String UpdateSettings::documentUrl() const
{
    return baseUrl.trimCharactersAtEnd ("/") + documentPath;
}

juce::String UpdateSettings::schemeOf (const juce::String& url)
{
    // A letter, then letters, digits, "+", "-" or "."; then ":" ("file:/x" has a scheme too).
    const int colon = url.indexOfChar (':');
    // A colon at index 0 leaves an empty scheme and a missing colon gives -1; both mean no scheme.
    if (colon <= 0)
        return {};
    const auto scheme = url.substring (0, colon);
    if (! juce::CharacterFunctions::isLetter (scheme[0])
        || ! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return {};
    return scheme.toLowerCase();
}

bool UpdateSettings::allows (const juce::String& url) const
{
    // Nothing that could hide another host or break the request line.
    for (auto p = url.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Space, control characters, anything above '~' and backslash are refused before any
        // parsing, so the later checks only ever see printable ASCII.
        if (c <= ' ' || c > '~' || c == '\\')
            return false;
    }

    const auto scheme = schemeOf (url);
    const auto authority = authorityOf (url);
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    // The first colon splits host from port; a trailing colon leaves an empty port, which isPort
    // refuses.
    const int colon = authority.indexOfChar (':');
    const auto host = colon < 0 ? authority : authority.substring (0, colon);
    if (colon >= 0 && ! isPort (authority.substring (colon + 1)))
        return false;

    if (scheme == "https")
        return host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
               && ! host.startsWithChar ('.') && ! host.startsWithChar ('-');
    // Every scheme other than https, including none, ends here; http also needs the build flag and
    // exactly the loopback host.
    return scheme == "http" && loopbackHttp && host == loopbackHost;
}

juce::String UpdateSettings::redirectTarget (const juce::String& from, const juce::String& location) const
{
    const auto trimmed = location.trim();
    if (trimmed.isEmpty())
        return {};
    juce::String target;
    // A Location with its own scheme is taken whole; the same-scheme check at the end still
    // applies to it.
    if (schemeOf (trimmed).isNotEmpty())
        target = trimmed;
    else if (trimmed.startsWith ("//"))
        target = schemeOf (from) + ":" + trimmed;
    else
    {
        const auto origin = schemeOf (from) + schemeSeparator + authorityOf (from);
        if (trimmed.startsWithChar ('/'))
            target = origin + trimmed;
        else
        {
            // Relative to the folder of the address that answered.
            auto path = from.fromFirstOccurrenceOf (origin, false, false).upToFirstOccurrenceOf ("?", false, false);
            path = path.upToFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf ("/", true, false);
            target = origin + (path.isEmpty() ? juce::String ("/") : path) + trimmed;
        }
    }

    // Every form of target, absolute or relative, passes through this same check.
    if (schemeOf (target) != schemeOf (from) || ! allows (target))
        return {};
    return target;
}
