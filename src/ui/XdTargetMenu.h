#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// The modulation-target combo boxes of the software LFOs, the logic and the crossfader: one fixed table of targets
// under section headings. Item id = SoftwareLfoEngine::TargetId + 2, so item 1 "OFF" is no target (-1). The engine's
// joystick-assign targets 0..28 are never offered.
namespace XdTargetMenu
{
// One row of the table.
struct Entry
{
    const char* label;  // item text; "@" first marks a section heading; nullptr: the other LFO's name + suffix
    int id;             // target id; -1 for a heading
    const char* suffix; // appended to the other LFO's name when label is nullptr; may be nullptr
};

constexpr int offItemId = 1;
constexpr int itemIdOffset = 2; // item id = target + 2

// The 51 rows (13 headings, 38 targets) in menu order, built once on first use. Any thread.
const std::vector<Entry>& order();

// Refills box with "OFF" and every target not in excluded, each heading only when a target under it is left;
// selects "OFF". Nothing is notified. otherLfoName names the other software LFO in the four rows that refer to it
// (empty: those rows read " RATE" and so on). Message thread.
void populate (juce::ComboBox& box, const juce::String& otherLfoName, const std::vector<int>& excluded = {});

// The target a box's selection means, or nothing for a box with no selection (item id 0). Message thread.
std::optional<int> selectedTarget (const juce::ComboBox& box);

// Shows target in box without notification; a target the box does not offer leaves it showing no item.
// Message thread.
void showTarget (juce::ComboBox& box, int target);
} // namespace XdTargetMenu
