// The status line's rule on its own: which text a line shows after a run of reports, whether a result is held, and
// which texts went to the log instead.
#include "core/StatusReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One value per StatusReport call the test can make; release takes no text, so a release row's
// text is never read.
enum class Kind
{
    action,
    refusal,
    result,
    heldResult,
    background,
    release
};

struct Report
{
    Kind kind;
    const char* text;
};

// One run of reports and what should follow it; shown is checked against both text() and the last
// text given to the label callback.
struct StatusCase
{
    const char* name;
    std::vector<Report> reports;
    const char* shown;
    bool held;
    int logged; // background texts that went to the log
};

// Prints only the case name, so a failing case is reported by name rather than as raw struct
// bytes.
void PrintTo (const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusReportRule : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P (StatusReportRule, ShowsHoldsAndLogs)
{
    const auto& c = GetParam();
    int logged = 0;
    juce::String label;
    // The first callback counts texts sent to the log and the second keeps the latest label text,
    // so the test can check both outputs without a real log or label.
    StatusReport report ([&logged] (const juce::String&) { ++logged; }, [&label] (const juce::String& t) { label = t; });
    for (const auto& r : c.reports)
    {
        switch (r.kind)
        {
            case Kind::action: report.action (r.text); break;
            case Kind::refusal: report.refusal (r.text); break;
            case Kind::result: report.result (r.text); break;
            case Kind::heldResult: report.heldResult (r.text); break;
            case Kind::background: report.background (r.text); break;
            case Kind::release: report.release(); break;
        }
    }
    EXPECT_EQ (report.text(), juce::String (c.shown));
    // Because label must match text(), every change of the shown text has to reach the label
    // callback, with the last call winning.
    EXPECT_EQ (label, juce::String (c.shown));
    EXPECT_EQ (report.isHeld(), c.held);
    EXPECT_EQ (logged, c.logged);
}

// Trace of ALaterSuccessIsSaidWithTheHeldRefusal: heldResult "006 refused." is shown and held;
// result "007 stored." becomes "007 stored.  Earlier: 006 refused." and the hold stays; background
// "x" then goes to the log, giving one logged text. Release ends the hold but leaves the text in
// place.
INSTANTIATE_TEST_SUITE_P (
    Runs, StatusReportRule,
    ::testing::Values (
        StatusCase { "BackgroundReplacesAResult", { { Kind::result, "Stored." }, { Kind::background, "Fetched." } },
                     "Fetched.", false, 0 },
        StatusCase { "BackgroundIsLoggedWhileAFailureIsHeld",
                     { { Kind::heldResult, "Refused." }, { Kind::background, "Fetched." }, { Kind::background, "Again." } },
                     "Refused.", true, 2 },
        StatusCase { "AHintIsHeld", { { Kind::refusal, "Select a slot." }, { Kind::background, "Fetched." } },
                     "Select a slot.", true, 1 },
        StatusCase { "TheNextActionEndsTheHold",
                     { { Kind::heldResult, "Refused." }, { Kind::action, "Writing..." }, { Kind::background, "Fetched." } },
                     "Fetched.", false, 0 },
        StatusCase { "ANewHintTakesThePlaceOfAHeldOne",
                     { { Kind::refusal, "First hint." }, { Kind::refusal, "Second hint." } }, "Second hint.", true, 0 },
        StatusCase { "ALaterSuccessIsSaidWithTheHeldRefusal",
                     { { Kind::heldResult, "006 refused." }, { Kind::result, "007 stored." }, { Kind::background, "x" } },
                     "007 stored.  Earlier: 006 refused.", true, 1 },
        StatusCase { "TwoFailuresAreBothSaidNewestFirst",
                     { { Kind::heldResult, "006 refused." }, { Kind::heldResult, "007 refused." } },
                     "007 refused.  Earlier: 006 refused.", true, 0 },
        StatusCase { "ASuccessReplacesAnEarlierSuccess",
                     { { Kind::heldResult, "006 refused." }, { Kind::result, "007 stored." }, { Kind::result, "008 stored." } },
                     "008 stored.  Earlier: 006 refused.", true, 0 },
        StatusCase { "AReleaseLetsTheNextBackgroundTextIn",
                     { { Kind::heldResult, "Refused." }, { Kind::release, "" }, { Kind::background, "Reading..." } },
                     "Reading...", false, 0 },
        StatusCase { "AReleaseAloneKeepsTheText", { { Kind::heldResult, "Refused." }, { Kind::release, "" } },
                     "Refused.", false, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The holder yields while it holds nothing, stops yielding once it has a held result, and yields
// again once the other line reports a result.
TEST (StatusReport, TellsWhetherAnotherLinesBackgroundMayTakeTheLine)
{
    StatusReport holder;
    StatusReport other;
    other.background ("Read.");
    EXPECT_TRUE (holder.yieldsTo (other));
    holder.heldResult ("Refused.");
    EXPECT_FALSE (holder.yieldsTo (other));
    other.result ("Sent.");
    EXPECT_TRUE (holder.yieldsTo (other));
}
} // namespace
