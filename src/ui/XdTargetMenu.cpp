/*
 * Holds the fixed list of modulation targets and turns it into ComboBox items. order builds the
 * table once. populate walks the table, drops excluded targets and any heading left with no
 * target, and gives each target the item id target + itemIdOffset. selectedTarget and showTarget
 * convert between item ids and targets in each direction, and neither notifies listeners.
 */
#include "ui/XdTargetMenu.h"

#include "core/SoftwareLfoEngine.h"

#include <algorithm>

namespace XdTargetMenu
{
namespace
{
constexpr char headingMark = '@';

bool isHeading (const Entry& e)
{
    // A row with a nullptr label is named after the other LFO and so is never a heading.
    return e.label != nullptr && e.label[0] == headingMark;
}

bool isExcluded (int id, const std::vector<int>& excluded)
{
    // Linear search over excluded; an empty list excludes nothing.
    return std::find (excluded.begin(), excluded.end(), id) != excluded.end();
}
} // namespace

// Rows with a nullptr label take the other LFO's name when populate runs, so the table itself
// holds no LFO name.
const std::vector<Entry>& order()
{
    // Built on first use; a function-local static is initialised once, also when threads race to it.
    static const std::vector<Entry> table {
        { "@VOICE", -1, nullptr },
        { "PORTAMENTO", 39, nullptr },
        { "VOICE MODE DEPTH", 40, nullptr },
        { "@VCO 1", -1, nullptr },
        { "VCO1 PITCH", 41, nullptr },
        { "VCO1 SHAPE", 42, nullptr },
        { "@VCO 2", -1, nullptr },
        { "VCO2 PITCH", 43, nullptr },
        { "VCO2 SHAPE", 44, nullptr },
        { "CROSS MOD", 45, nullptr },
        { "@MULTI ENGINE", -1, nullptr },
        { "MULTI SHAPE", 46, nullptr },        // the shape of the program's engine type
        { "MULTI SHIFT+SHAPE", 36, nullptr },  // the shift of the program's engine type
        { "@MIXER", -1, nullptr },
        { "VCO1 LEVEL", 47, nullptr },
        { "VCO2 LEVEL", 48, nullptr },
        { "MULTI LEVEL", 49, nullptr },
        { "@FILTER", -1, nullptr },
        { "CUTOFF", 50, nullptr },
        { "RESONANCE", 51, nullptr },
        { "@AMP EG", -1, nullptr },
        { "A.EG ATTACK", 52, nullptr },
        { "A.EG DECAY", 53, nullptr },
        { "A.EG SUSTAIN", 54, nullptr },
        { "A.EG RELEASE", 55, nullptr },
        { "@EG", -1, nullptr },
        { "EG ATTACK", 56, nullptr },
        { "EG DECAY", 57, nullptr },
        { "EG INT", 58, nullptr },
        { "@LFO 1", -1, nullptr },
        { "LFO1 RATE", 59, nullptr },
        { "LFO1 INT", 60, nullptr },
        { "@MOD FX", -1, nullptr },
        { "MOD FX TIME", 61, nullptr },
        { "MOD FX DEPTH", 62, nullptr },
        { "@DELAY", -1, nullptr },
        { "DELAY MIX", 37, nullptr },
        { "DELAY TIME", 65, nullptr },
        { "DELAY DEPTH", 66, nullptr },
        { "@REVERB", -1, nullptr },
        { "REVERB MIX", 38, nullptr },
        { "REVERB TIME", 63, nullptr },
        { "REVERB DEPTH", 64, nullptr },
        { "@SOFTWARE LFOs", -1, nullptr },
        { nullptr, 29, " RATE" },
        { nullptr, 30, " INT" },
        { nullptr, 31, " PHASE" },
        { nullptr, 32, " SLEW" },
        { "LOGIC INT", 33, nullptr },
        { "XFADER INT", 34, nullptr },
        { "CROSSFADER", 35, nullptr },
    };
    return table;
}

void populate (juce::ComboBox& box, const juce::String& otherLfoName, const std::vector<int>& excluded)
{
    const auto& rows = order();
    // The box is cleared without notification, so listeners do not see the refill.
    box.clear (juce::dontSendNotification);
    box.addItem ("OFF", offItemId);

    // Items appear in table order, each heading before its targets.
    for (auto row = rows.begin(); row != rows.end(); ++row)
    {
        if (isHeading (*row))
        {
            // A heading only when some target under it survives the exclusions.
            const auto end = std::find_if (row + 1, rows.end(), isHeading);
            // The block holds target rows only, because end stops at the next heading.
            const auto anyLeft = std::any_of (row + 1, end, [&] (const Entry& e) { return ! isExcluded (e.id, excluded); });
            // label + 1 skips the '@': "@VCO 1" gives "VCO 1".
            const juce::String heading (row->label + 1);
            if (anyLeft && heading.isNotEmpty())
                box.addSectionHeading (heading);
            continue;
        }

        if (isExcluded (row->id, excluded))
            continue;
        const auto text = row->label != nullptr ? juce::String (row->label)
                                                : otherLfoName + juce::String (row->suffix != nullptr ? row->suffix : "");
        // Empty text is skipped, so no blank item is added.
        if (text.isNotEmpty())
            box.addItem (text, row->id + itemIdOffset);
    }

    // Selecting OFF without notification leaves every refilled box on no target.
    box.setSelectedId (offItemId, juce::dontSendNotification);
}

std::optional<int> selectedTarget (const juce::ComboBox& box)
{
    const auto id = box.getSelectedId();
    // Id 0 means nothing is selected, as after showTarget with a target out of range. OFF (id 1)
    // yields -1, which is a value, not nullopt.
    if (id == 0)
        return std::nullopt;
    return id - itemIdOffset;
}

void showTarget (juce::ComboBox& box, int target)
{
    // No item has an id outside 1..68; keeping the sum in range also keeps it from overflowing.
    using Id = SoftwareLfoEngine::TargetId;
    const auto inRange = target >= Id::none && target <= Id::lastDirectCc;
    // No notification, so showing a target never calls back into the owner.
    box.setSelectedId (inRange ? target + itemIdOffset : 0, juce::dontSendNotification);
}
} // namespace XdTargetMenu
