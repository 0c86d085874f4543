/*
 * Extracts and validates the version from a downloaded body, and turns version text into a number
 * for comparison. versionIn decodes the body as UTF-8 and, when the trimmed text opens a JSON
 * object with a "version" property, takes that value; otherwise it takes the first line. Either
 * way the result must pass isVersionText. versionToNumber packs major, minor and patch into one
 * integer, and the free function forwards to it.
 */
#include "pages/VersionDocument.h"

#include "device/JsonGuard.h"
#include "device/TextFiles.h"

namespace
{
constexpr int partLimit = 99;
constexpr unsigned majorWeight = 10000;
constexpr unsigned minorWeight = 100;
constexpr int versionParts = 3; // major, minor, patch; later parts are ignored
constexpr juce::juce_wchar firstPrintable = 0x20;
constexpr juce::juce_wchar lastPrintable = 0x7E;
} // namespace

unsigned VersionDocument::versionToNumber (const juce::String& text)
{
    const auto trimmed = TextFiles::trimBlanks (text);
    // A suffix after '-' is dropped: "2.1-beta" gives 20100, the same as "2.1".
    const int hyphen = trimmed.indexOfChar ('-');
    const auto numeric = hyphen < 0 ? trimmed : trimmed.substring (0, hyphen);
    if (numeric.isEmpty())
        return 0;

    const auto tokens = TextFiles::split (numeric, '.');
    unsigned parts[versionParts] = {};
    // Each part is clamped to 0..99 so it never spills into the next weight: "1.2.3" gives 10203,
    // "1.150" gives 10099; missing parts stay 0.
    for (int i = 0; i < versionParts && i < tokens.size(); ++i)
        parts[i] = (unsigned) juce::jlimit (0, partLimit, TextFiles::leadingInt (tokens[i]));
    return parts[0] * majorWeight + parts[1] * minorWeight + parts[2];
}

bool VersionDocument::isVersionText (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxVersionLength)
        return false;

    const int hyphen = text.indexOfChar ('-');
    const auto numeric = hyphen < 0 ? text : text.substring (0, hyphen);
    // At least one digit is required: "." alone is refused, though "1..2" passes.
    if (! numeric.containsOnly ("0123456789.") || ! numeric.containsAnyOf ("0123456789"))
        return false;
    if (hyphen < 0)
        return true;

    const auto suffix = text.substring (hyphen + 1);
    if (suffix.isEmpty())
        return false;
    for (auto p = suffix.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < firstPrintable || c > lastPrintable)
            return false;
    }
    return true;
}

juce::String VersionDocument::versionIn (const void* body, size_t size)
{
    const auto text = TextFiles::fromUtf8 (body, size);
    // A body that is not valid UTF-8 gives no version.
    if (! text)
        return {};

    juce::String version;
    // Blanks as every locale has them: JUCE's trim follows the locale, which its message thread switches.
    const auto trimmed = TextFiles::trimBlanks (*text);
    if (trimmed.startsWithChar ('{'))
    {
        // A first line that opens an object is no version line either.
        if (! JsonGuard::admits (trimmed, maxJsonNesting))
            return {};

        const auto parsed = juce::JSON::parse (trimmed);
        if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty ("version"))
        {
            const auto& value = object->getProperty ("version");
            // A number is taken as its text (2 reads "2"); an object, array or nothing is no version.
            if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
                version = TextFiles::trimBlanks (value.toString());
            // Once the object has a "version" property, the first-line fallback is skipped, so a
            // bad value gives an empty result.
            return isVersionText (version) ? version : juce::String();
        }
    }

    // An object without a "version" property also ends up here; its first line starts with '{' and
    // fails isVersionText.
    const int lineFeed = trimmed.indexOfChar ('\n');
    version = TextFiles::trimBlanks (lineFeed < 0 ? trimmed : trimmed.substring (0, lineFeed));
    return isVersionText (version) ? version : juce::String();
}

unsigned versionToNumber (const juce::String& text)
{
    return VersionDocument::versionToNumber (text);
}
