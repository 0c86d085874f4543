// Which addresses the update check may fetch from: https only in a release build, http to 127.0.0.1 as well in
// the test build, and redirects only to an accepted address of the same scheme.
#include "pages/UpdateSettings.h"
#include "support/CaseNameFromWhat.h"

#include <gtest/gtest.h>

namespace
{
// One row of the address table: a URL and whether each build's rules accept it. The same URL is
// tried under both rule sets, so every row states two expectations.
struct AddressCase
{
    const char* what;
    const char* url;
    bool release;   // accepted with https only
    bool testBuild; // accepted with http to 127.0.0.1 as well
};

// Each AddressCase row becomes its own test, named from its `what` text through CaseNameFromWhat.
class UpdateAddress : public ::testing::TestWithParam<AddressCase>
{
};

// One redirect step: the address that answered, the Location value it sent back, and the address
// the check should fetch next.
struct RedirectCase
{
    const char* what;
    const char* from;
    const char* location;
    const char* target; // "" when not followed
};

// Each RedirectCase row becomes its own test, named from its `what` text.
class UpdateRedirect : public ::testing::TestWithParam<RedirectCase>
{
};
} // namespace

// A URL may be accepted in both builds, only in the test build, or in neither. The table has no
// row that the release rules accept and the test-build rules refuse.
TEST_P (UpdateAddress, AcceptsOnlyTheBuildsSchemes)
{
    const auto& c = GetParam();
    // The base address is left empty and only the flag differs: false gives the release rules,
    // true the test-build rules.
    EXPECT_EQ ((UpdateSettings { {}, false }.allows (c.url)), c.release);
    EXPECT_EQ ((UpdateSettings { {}, true }.allows (c.url)), c.testBuild);
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, UpdateAddress,
    ::testing::Values (AddressCase { "https host", "https://piomega.example/version.json", true, true },
                       AddressCase { "https upper case scheme", "HTTPS://piomega.example/version.json", true, true },
                       AddressCase { "https with port", "https://piomega.example:8443/version.json", true, true },
                       AddressCase { "https bad port", "https://piomega.example:99999/version.json", false, false },
                       AddressCase { "https empty port", "https://piomega.example:/version.json", false, false },
                       AddressCase { "https user name", "https://user@piomega.example/version.json", false, false },
                       AddressCase { "https no host", "https:///version.json", false, false },
                       AddressCase { "https blank in address", "https://piomega.example/version .json", false, false },
                       AddressCase { "https odd host character", "https://pio_mega.example/v", false, false },
                       AddressCase { "http loopback", "http://127.0.0.1:8080/version.json", false, true },
                       AddressCase { "http loopback no port", "http://127.0.0.1/version.json", false, true },
                       AddressCase { "http other host", "http://piomega.example/version.json", false, false },
                       AddressCase { "http localhost name", "http://localhost:8080/version.json", false, false },
                       AddressCase { "http loopback user trick", "http://127.0.0.1@evil.example/x", false, false },
                       AddressCase { "http other loopback", "http://127.0.0.2/version.json", false, false },
                       AddressCase { "file", "file:///etc/passwd", false, false },
                       AddressCase { "ftp", "ftp://piomega.example/version.json", false, false },
                       AddressCase { "no scheme", "piomega.example/version.json", false, false }),
    CaseNameFromWhat());

// redirectTarget resolves the Location value against the address that answered and returns "" when
// the redirect must not be followed. The test-build rules are used so the loopback http rows can
// be accepted.
TEST_P (UpdateRedirect, FollowsOnlyToAnAcceptedAddressOfTheSameScheme)
{
    const auto& c = GetParam();
    EXPECT_EQ ((UpdateSettings { {}, true }.redirectTarget (c.from, c.location)), juce::String (c.target));
}

INSTANTIATE_TEST_SUITE_P (
    Redirects, UpdateRedirect,
    ::testing::Values (
        RedirectCase { "absolute same scheme", "https://a.example/version.json", "https://b.example/v.json", "https://b.example/v.json" },
        RedirectCase { "rooted path", "https://a.example/x/version.json", "/new/version.json", "https://a.example/new/version.json" },
        RedirectCase { "relative path", "https://a.example/x/version.json", "v2.json", "https://a.example/x/v2.json" },
        RedirectCase { "scheme relative", "https://a.example/version.json", "//b.example/v.json", "https://b.example/v.json" },
        RedirectCase { "loopback rooted path", "http://127.0.0.1:5000/moved/version.json", "/json/version.json", "http://127.0.0.1:5000/json/version.json" },
        RedirectCase { "to file", "http://127.0.0.1:5000/version.json", "file:///etc/passwd", "" },
        RedirectCase { "to file without slashes", "http://127.0.0.1:5000/version.json", "file:/etc/passwd", "" },
        RedirectCase { "https down to http", "https://a.example/version.json", "http://127.0.0.1/version.json", "" },
        RedirectCase { "http up to https", "http://127.0.0.1/version.json", "https://a.example/version.json", "" },
        RedirectCase { "loopback to other http host", "http://127.0.0.1/version.json", "http://evil.example/v", "" },
        RedirectCase { "no location", "https://a.example/x/version.json", "", "" },
        RedirectCase { "other scheme", "https://a.example/version.json", "javascript:alert(1)", "" }),
    CaseNameFromWhat());

TEST (UpdateSettings, DocumentLiesAtVersionJsonOnTheBuildsHttpsSite)
{
    // With or without a trailing slash on the base, exactly one slash comes before version.json.
    EXPECT_EQ ((UpdateSettings { "https://piomega.example", false }.documentUrl()), "https://piomega.example/version.json");
    EXPECT_EQ ((UpdateSettings { "https://piomega.example/", false }.documentUrl()), "https://piomega.example/version.json");
    // The build's own settings must name a document its own rules accept, with the scheme https,
    // so a shipped build never points the check at plain http.
    const auto built = UpdateSettings::ofThisBuild();
    EXPECT_TRUE (built.allows (built.documentUrl())) << built.baseUrl;
    EXPECT_EQ (UpdateSettings::schemeOf (built.baseUrl), "https");
}
