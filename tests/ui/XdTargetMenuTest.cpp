// The modulation target menu: the table, the menus each caller gets, and filling without notification.
#include "ui/UiTestSupport.h"
#include "ui/XdTargetMenu.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace
{
// The box's menu as lines: "[HEADING]" for a section heading, "TEXT=id" for an item.
std::vector<std::string> menuLines (juce::ComboBox& box)
{
    std::vector<std::string> lines;
    // Walks the root menu in order, turning headings and items into comparable strings.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.push_back ("[" + item.text.toStdString() + "]");
        else
        {
            // Every item must be enabled and unticked, so a freshly filled box never shows a
            // ticked target.
            EXPECT_TRUE (item.isEnabled) << item.text;
            EXPECT_FALSE (item.isTicked) << item.text;
            lines.push_back (item.text.toStdString() + "=" + std::to_string (item.itemID));
        }
    }
    return lines;
}

// The synthesizer part that every menu shares, from the table of targets.
const std::vector<std::string> synthesizerTargets {
    "[VOICE]",      "PORTAMENTO=41",   "VOICE MODE DEPTH=42",
    "[VCO 1]",      "VCO1 PITCH=43",   "VCO1 SHAPE=44",
    "[VCO 2]",      "VCO2 PITCH=45",   "VCO2 SHAPE=46",     "CROSS MOD=47",
    "[MULTI ENGINE]", "MULTI SHAPE=48", "MULTI SHIFT+SHAPE=38",
    "[MIXER]",      "VCO1 LEVEL=49",   "VCO2 LEVEL=50",     "MULTI LEVEL=51",
    "[FILTER]",     "CUTOFF=52",       "RESONANCE=53",
    "[AMP EG]",     "A.EG ATTACK=54",  "A.EG DECAY=55",     "A.EG SUSTAIN=56", "A.EG RELEASE=57",
    "[EG]",         "EG ATTACK=58",    "EG DECAY=59",       "EG INT=60",
    "[LFO 1]",      "LFO1 RATE=61",    "LFO1 INT=62",
    "[MOD FX]",     "MOD FX TIME=63",  "MOD FX DEPTH=64",
    "[DELAY]",      "DELAY MIX=39",    "DELAY TIME=67",     "DELAY DEPTH=68",
    "[REVERB]",     "REVERB MIX=40",   "REVERB TIME=65",    "REVERB DEPTH=66",
};

// The expected menu is OFF with item id 1, then the shared synthesizer part, then the caller's
// software section; an empty list leaves the software heading out.
std::vector<std::string> menu (std::initializer_list<std::string> softwarePart)
{
    std::vector<std::string> lines { "OFF=1" };
    lines.insert (lines.end(), synthesizerTargets.begin(), synthesizerTargets.end());
    lines.insert (lines.end(), softwarePart);
    return lines;
}

struct MenuCase
{
    const char* what;
    const char* otherLfoName;
    // Excluded entries are target numbers, two below the item ids: excluding 33 removes LOGIC
    // INT=35, and 29 to 32 remove the four other-LFO items 31 to 34.
    std::vector<int> excluded;
    std::vector<std::string> expected;
};

class XdTargetMenuContents : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P (XdTargetMenuContents, ListsTheTargetsUnderTheirHeadings)
{
    const auto& c = GetParam();
    juce::ComboBox box;
    XdTargetMenu::populate (box, c.otherLfoName, c.excluded);
    EXPECT_EQ (menuLines (box), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Callers, XdTargetMenuContents,
    ::testing::Values (
        MenuCase { "lfo2_panel", "LFO 3", {},
                   menu ({ "[SOFTWARE LFOs]", "LFO 3 RATE=31", "LFO 3 INT=32", "LFO 3 PHASE=33", "LFO 3 SLEW=34",
                           "LOGIC INT=35", "XFADER INT=36", "CROSSFADER=37" }) },
        MenuCase { "lfo3_panel", "LFO 2", {},
                   menu ({ "[SOFTWARE LFOs]", "LFO 2 RATE=31", "LFO 2 INT=32", "LFO 2 PHASE=33", "LFO 2 SLEW=34",
                           "LOGIC INT=35", "XFADER INT=36", "CROSSFADER=37" }) },
        MenuCase { "logic_target", "", { 33, 35, 29, 30, 31, 32 }, menu ({ "[SOFTWARE LFOs]", "XFADER INT=36" }) },
        MenuCase { "crossfader_target", "", { 34, 35, 29, 30, 31, 32 }, menu ({ "[SOFTWARE LFOs]", "LOGIC INT=35" }) },
        MenuCase { "no_name_keeps_the_leading_blank", "", {},
                   menu ({ "[SOFTWARE LFOs]", " RATE=31", " INT=32", " PHASE=33", " SLEW=34", "LOGIC INT=35",
                           "XFADER INT=36", "CROSSFADER=37" }) },
        MenuCase { "a_section_excluded_whole_loses_its_heading", "LFO 3", { 37, 65, 66, 29, 30, 31, 32, 33, 34, 35 },
                   [] {
                       // menu ({}) has no software heading because targets 29 to 35 are all
                       // excluded; erasing four lines drops DELAY and its three items, which are
                       // targets 37, 65 and 66.
                       auto lines = menu ({});
                       const auto delay = std::find (lines.begin(), lines.end(), "[DELAY]");
                       lines.erase (delay, delay + 4);
                       return lines;
                   }() },
        MenuCase { "everything_excluded_leaves_off", "LFO 3",
                   [] {
                       std::vector<int> all;
                       // Targets -1 to 66 cover OFF as well, yet the expected menu still holds
                       // OFF=1, so exclusion never removes it.
                       for (int id = -1; id <= 66; ++id)
                           all.push_back (id);
                       return all;
                   }(),
                   { "OFF=1" } },
        MenuCase { "ids_the_table_lacks_change_nothing", "LFO 3", { 0, 28, 67, 1000, INT_MIN },
                   menu ({ "[SOFTWARE LFOs]", "LFO 3 RATE=31", "LFO 3 INT=32", "LFO 3 PHASE=33", "LFO 3 SLEW=34",
                           "LOGIC INT=35", "XFADER INT=36", "CROSSFADER=37" }) }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (XdTargetMenu, TableHoldsThirteenHeadingsAndEveryTargetFrom29To66Once)
{
    // A row whose label starts with '@' is a heading and must carry id -1; every other row is a
    // target.
    const auto& rows = XdTargetMenu::order();
    // 51 rows are 13 headings plus 38 targets, 29 through 66, each appearing once.
    ASSERT_EQ (rows.size(), 51u);
    // Equal addresses mean order() hands back the same table on every call.
    EXPECT_EQ (&rows, &XdTargetMenu::order()); // built once

    int headings = 0;
    std::multiset<int> ids;
    for (const auto& r : rows)
    {
        // A row with a null label is counted as a target here.
        if (r.label != nullptr && r.label[0] == '@')
        {
            ++headings;
            EXPECT_EQ (r.id, -1) << r.label;
        }
        else
            ids.insert (r.id);
    }
    EXPECT_EQ (headings, 13);
    ASSERT_EQ (ids.size(), 38u);
    for (int id = 29; id <= 66; ++id)
        EXPECT_EQ (ids.count (id), 1u) << id;
}

TEST (XdTargetMenu, FillingSelectsOffWithoutNotifying)
{
    juce::ComboBox box;
    int changes = 0;
    box.onChange = [&] { ++changes; };

    XdTargetMenu::populate (box, "LFO 3");
    // Selecting CUTOFF (item 52) first shows that populating again resets the box to OFF rather
    // than keeping the old choice.
    box.setSelectedId (52, juce::dontSendNotification);
    XdTargetMenu::populate (box, "LFO 2"); // over a box that showed CUTOFF
    // Runs posted messages so that a change notification sent asynchronously would be counted
    // before changes is checked.
    UiTestSupport::deliverPostedMessages();

    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "OFF");
    // selectedTarget maps item id 1 back to target -1, two below the item id.
    EXPECT_EQ (XdTargetMenu::selectedTarget (box), std::optional<int> (-1));
    EXPECT_EQ (changes, 0);
}

TEST (XdTargetMenu, ShowingATargetSelectsItsItemOrNothing)
{
    struct Case
    {
        int target;
        const char* text;
        std::optional<int> selected;
    };
    juce::ComboBox box;
    int changes = 0;
    box.onChange = [&] { ++changes; };
    // The same exclusions as the logic target box: LOGIC INT, CROSSFADER and the four other-LFO
    // targets.
    XdTargetMenu::populate (box, "LFO 3", { 33, 35, 29, 30, 31, 32 });

    // showTarget takes target numbers: 50 shows CUTOFF (item 52) and 36 shows MULTI SHIFT+SHAPE
    // (item 38). Targets absent from this box, whether excluded, never offered or out of range,
    // leave the text empty and selectedTarget at nullopt.
    for (const auto& c : { Case { 50, "CUTOFF", 50 },
                           Case { -1, "OFF", -1 },
                           Case { 36, "MULTI SHIFT+SHAPE", 36 },
                           Case { 5, "", std::nullopt },   // a joystick-assign target, never offered
                           Case { 29, "", std::nullopt },  // excluded from this box
                           Case { 66, "DELAY DEPTH", 66 },
                           Case { 67, "", std::nullopt },
                           Case { -2, "", std::nullopt },
                           Case { INT_MAX, "", std::nullopt },
                           Case { INT_MIN, "", std::nullopt } })
    {
        XdTargetMenu::showTarget (box, c.target);
        EXPECT_EQ (box.getText(), c.text) << c.target;
        EXPECT_EQ (XdTargetMenu::selectedTarget (box), c.selected) << c.target;
    }
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (changes, 0);
}
} // namespace
