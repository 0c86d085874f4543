// Menus and readouts that follow the program and the user units the synthesizer holds.
#include "ui/PanelV2Component.h"

#include "device/ParamLayout.h"
#include "ui/PanelReadouts.h"

#include <cmath>

namespace
{
// Segment indices of multiTypeSwitch. followMultiType and rebuildMultiSubtypes ignore any
// selection outside 0..2, and rebuildMultiParamRows hides every row for any segment other than
// user or VPM.
constexpr int userSegment = 0;
constexpr int vpmSegment = 1;
constexpr int noiseSegment = 2;
// Module numbers passed to userSlotScanner and userUnitManager to choose which kind of user unit
// to look up.
constexpr int modModule = 1;
constexpr int delayModule = 2;
constexpr int reverbModule = 3;
constexpr int oscillatorModule = 4;
constexpr int modUserItem = 4;       // "USER" among the MOD types
// Slots 0..15 become items with ids 1..16, so the placeholder id 17 can never collide with a slot
// item.
constexpr int modSlotCount = 16;
constexpr int modPlaceholderId = 17;
// Indices of "Peak" and "Decim" in noiseSubtypes; updateMultiShapeLabel compares the noise box's
// selected index against them.
constexpr int peakItem = 2;
constexpr int decimItem = 3;
constexpr int largestKnownMax = 254; // a unit range above this cannot be stored as max + 1 in one byte
// Rows that are neither stepped nor percent, which includes every VPM row, span -100..100.
constexpr int vpmRange = 100;
constexpr int percentMax = 100;
constexpr const char* scanHint = "(run Scan User Slots in Setup)";

const juce::StringArray noiseSubtypes { "High", "Low", "Peak", "Decim" };
const juce::StringArray vpmSubtypes { "Sin1", "Sin2", "Sin3", "Sin4",   "Saw1",   "Saw2",  "Squ1", "Squ2",
                                      "Fat1", "Fat2", "Air1", "Air2",   "Decay1", "Decay2", "Creep", "Throat" };

using ParamDef = MultiEngineUserParams::ParamDef;

// Built once on first call and reused. The 1,1 bounds are never read, because
// rebuildMultiParamRows gives the vpm kind the fixed range of ±vpmRange.
const std::vector<ParamDef>& vpmTable()
{
    static const std::vector<ParamDef> table = [] {
        std::vector<ParamDef> rows;
        for (const auto* name :
             { "Feedback", "Noise Depth", "Shape Mod Int", "Mod Attack", "Mod Decay", "Mod Key Track" })
            rows.push_back ({ name, ParamDef::vpm, 1, 1 });
        return rows;
    }();
    return table;
}

// Six stepped rows over every byte: shown 1..256, stored 0..255.
const std::vector<ParamDef>& genericFallback()
{
    static const std::vector<ParamDef> table = [] {
        std::vector<ParamDef> rows;
        // Named "User Param 1" up to the row count. It is used only when no name source knows the
        // unit.
        for (int i = 1; i <= ParamLayout::paramRowCount; ++i)
            rows.push_back ({ "User Param " + juce::String (i), ParamDef::stepped, 1, ParamLayout::byteMax + 1 });
        return rows;
    }();
    return table;
}

// The trailing number of a band name such as "USER 3" (negative when a "-" stands before the digits).
int trailingNumber (const juce::String& text)
{
    // Walks back over the trailing digits. For "USER 3", start ends at 5 and the result is 3. Text
    // with no trailing digit, such as "USER", gives 0.
    int end = text.length();
    int start = end;
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;
    if (start == end)
        return 0;
    const auto n = text.substring (start, end).getIntValue();
    return start > 0 && text[start - 1] == '-' ? -n : n;
}
} // namespace

// Called when the type switch changes. It writes the new engine byte into the edit buffer, then
// reloads the Shape knob and Shift fader from that engine's own offsets.
void PanelV2Component::followMultiType()
{
    if (multiTypeSwitch == nullptr)
        return;
    const auto t = multiTypeSwitch->selected;
    if (t < userSegment || t > noiseSegment)
        return;
    // The synthesizer switched with the control change; until its next dump the edit buffer would still name the old
    // engine, and every reader of the engine's Shape and Shift pair would take the old one.
    auto& program = processor.editBuffer;
    if ((int) program.bytes.size() <= ParamLayout::multiType)
        return; // no program known yet: no pair to show
    const auto type = t == userSegment ? ParamLayout::multiTypeUser
                                       : (t == vpmSegment ? ParamLayout::multiTypeVpm : ParamLayout::multiTypeNoise);
    ParamLayout::writeByte (program, ParamLayout::multiType, type);

    // The pair is a two-byte wide value, so the record must hold offset and offset + 1.
    const auto showPair = [&program] (auto* control, int offset) {
        if (control == nullptr || (int) program.bytes.size() < offset + 2)
            return;
        control->slider.setValue (ParamLayout::readWide (program, offset), juce::dontSendNotification);
        control->repaint();
    };
    showPair (multiShapeKnob, ParamLayout::multiShapeOffset (type));
    showPair (multiShiftFader, ParamLayout::multiShiftOffset (type));
}

// Rebuilds the subtype items for the selected segment. The old segment's index is saved first, so
// switching away and back restores it.
void PanelV2Component::rebuildMultiSubtypes()
{
    auto* box = multiSubtypeBox;
    if (box == nullptr || multiTypeSwitch == nullptr)
        return;

    const auto t = multiTypeSwitch->selected;
    const auto p = box->getSelectedItemIndex();
    if (lastMultiType >= userSegment && lastMultiType <= noiseSegment)
        multiSubtypeMemory[(size_t) lastMultiType] = p;

    // On the same segment, the current index is kept. On a new segment, the remembered index is
    // used, or the program's stored subtype byte if nothing is remembered yet (-1).
    auto wanted = p;
    if (t >= userSegment && t <= noiseSegment && t != lastMultiType)
    {
        wanted = multiSubtypeMemory[(size_t) t];
        if (wanted < 0)
        {
            const auto offset = t == userSegment ? ParamLayout::userOscillator
                                                 : (t == vpmSegment ? ParamLayout::vpmSubtype : ParamLayout::noiseSubtype);
            wanted = ParamLayout::readByte (processor.editBuffer, offset);
        }
    }
    lastMultiType = t;
    box->clear (juce::dontSendNotification);

    if (t == noiseSegment)
    {
        for (int i = 0; i < noiseSubtypes.size(); ++i)
            box->addItem (noiseSubtypes[i], i + 1);
    }
    else if (t == userSegment)
    {
        int id = 1;
        // Items read "slot+1 - name" with ids counting from 1, so an item's id follows list order,
        // not its slot number.
        for (const auto& [slot, name] : processor.userSlotScanner.namesOf (oscillatorModule))
            box->addItem (juce::String (slot + 1) + " - " + name, id++);
        if (box->getNumItems() == 0)
        {
            // No scan yet: the hint, and the generic rows rather than those of the type shown before.
            box->addItem (scanHint, 1);
            box->setSelectedId (1, juce::dontSendNotification);
            updateMultiShapeLabel();
            rebuildMultiParamRows();
            return;
        }
    }
    else
    {
        for (int i = 0; i < vpmSubtypes.size(); ++i)
            box->addItem (vpmSubtypes[i], i + 1);
    }

    const auto n = box->getNumItems();
    // Clamps a remembered or stored index into the list. For example, 20 with 16 VPM items becomes
    // 15.
    wanted = juce::jlimit (0, juce::jmax (n - 1, 0), wanted);
    box->setSelectedId (n > 0 ? box->getItemId (wanted) : 0, juce::dontSendNotification);
    // Both of the following read the box selection, so they must run after setSelectedId.
    updateMultiShapeLabel();
    rebuildMultiParamRows();
}

// The knob's label depends on the engine: "Mod Depth" for VPM, a noise-subtype word for noise,
// otherwise "Shape". It repaints only when the text actually changes.
void PanelV2Component::updateMultiShapeLabel()
{
    if (multiShapeKnob == nullptr || multiTypeSwitch == nullptr)
        return;
    juce::String text ("Shape");
    if (multiTypeSwitch->selected == vpmSegment)
    {
        text = "Mod Depth";
    }
    else if (multiTypeSwitch->selected == noiseSegment)
    {
        const auto item = multiSubtypeBox != nullptr ? multiSubtypeBox->getSelectedItemIndex() : -1;
        text = item == peakItem ? "Bandwidth" : (item == decimItem ? "Rate" : "Cutoff");
    }
    if (multiShapeKnob->label != text)
    {
        multiShapeKnob->label = text;
        multiShapeKnob->repaint();
    }
}

// Sets range, label, default and value for each parameter fader. updatingFromSynth is held true
// throughout and restored on both return paths.
void PanelV2Component::rebuildMultiParamRows()
{
    if (multiTypeSwitch == nullptr)
        return;
    const auto type = multiTypeSwitch->selected;
    const auto wasUpdating = updatingFromSynth;
    updatingFromSynth = true;

    if (type != userSegment && type != vpmSegment)
    {
        for (auto* f : multiParamFaders)
            if (f != nullptr)
                f->setVisible (false);
        updatingFromSynth = wasUpdating;
        return;
    }

    std::vector<ParamDef> defs;
    if (type == vpmSegment)
    {
        defs = vpmTable();
    }
    else
    {
        juce::String unitName;
        if (multiSubtypeBox != nullptr)
        {
            const auto text = multiSubtypeBox->getText();
            // The unit name is the text after "slot - ". Text without that separator is used
            // whole, such as the scan hint.
            unitName = text.contains (" - ") ? text.fromFirstOccurrenceOf (" - ", false, false) : text;
        }
        // Sources are tried in order: the built-in table, then the scanner's names, then
        // userUnitManager's names, then the generic rows.
        defs = MultiEngineUserParams::userParamsFor (unitName);
        if (defs.empty())
        {
            const auto& scanner = processor.userSlotScanner;
            auto names = scanner.paramNamesFor (oscillatorModule, unitName);
            std::vector<UnitUpload::Param> params;
            if (! names.isEmpty())
            {
                // Ranges come from the first scanned slot whose name matches, ignoring case and
                // surrounding spaces, and that has parameters.
                for (const auto& [slot, name] : scanner.namesOf (oscillatorModule))
                    if (name.trim().equalsIgnoreCase (unitName.trim()) && ! scanner.paramsOf (oscillatorModule, slot).empty())
                    {
                        params = scanner.paramsOf (oscillatorModule, slot);
                        break;
                    }
            }
            else
            {
                names = processor.userUnitManager.paramNamesFor (oscillatorModule, unitName);
                if (! names.isEmpty())
                    params = processor.userUnitManager.paramsFor (oscillatorModule, unitName);
            }

            if (names.isEmpty())
            {
                defs = genericFallback();
            }
            else
            {
                for (int j = 0; j < juce::jmin (names.size(), ParamLayout::paramRowCount); ++j)
                {
                    ParamDef row { names[j], ParamDef::stepped, 1, ParamLayout::byteMax + 1 };
                    if ((size_t) j < params.size())
                    {
                        const auto& u = params[(size_t) j];
                        // A unit's own range is used only if it has no unit text, is non-negative,
                        // and is non-empty and at most 254. It is shown shifted by one, so 0..9
                        // displays as 1..10.
                        if (u.unit.empty() && u.min >= 0 && u.max > u.min && u.max <= largestKnownMax)
                        {
                            row.min = u.min + 1;
                            row.max = u.max + 1;
                        }
                    }
                    defs.push_back (row);
                }
            }
        }
    }

    // Row r's stored byte is at base + r.
    const auto base = type == userSegment ? ParamLayout::userParams : ParamLayout::vpmParams;
    for (int r = 0; r < ParamLayout::paramRowCount; ++r)
    {
        auto* f = multiParamFaders[(size_t) r];
        if (f == nullptr)
            continue;
        // Rows beyond the known names stay hidden.
        if ((size_t) r >= defs.size())
        {
            f->setVisible (false);
            continue;
        }
        const auto& def = defs[(size_t) r];
        // The definition is stored per row so it can be read again after the rebuild.
        paramRowDefs[(size_t) r] = def;
        f->label = def.name;
        const auto low = def.kind == ParamDef::stepped ? def.min : (def.kind == ParamDef::percent ? 0 : -vpmRange);
        const auto high = def.kind == ParamDef::stepped ? def.max : (def.kind == ParamDef::percent ? percentMax : vpmRange);
        f->slider.setRange (low, high, 1.0);
        // Double-click returns a stepped row to its minimum and any other kind to 0.
        f->slider.setDoubleClickReturnValue (true, def.kind == ParamDef::stepped ? def.min : 0.0);
        const auto suffix = def.kind == ParamDef::stepped ? juce::String() : juce::String ("%");
        f->valueToText = [suffix] (double v) { return juce::String ((juce::int64) std::lround (v)) + suffix; };
        const auto stored = ParamLayout::readByte (processor.editBuffer, base + r);
        // paramRowFromByte maps the stored byte into the row's displayed scale for its kind.
        f->slider.setValue (ParamLayout::paramRowFromByte (def.kind, stored), juce::dontSendNotification);
        f->setVisible (true);
        f->repaint();
    }
    updatingFromSynth = wasUpdating;
}

// The user-slot box is shown only when the MOD type is USER. A change in visibility calls
// resized() so the layout is redone.
void PanelV2Component::rebuildModSubtypes()
{
    auto* box = modUserBox;
    if (box == nullptr || modTypeBox == nullptr)
        return;
    const auto wanted = modTypeBox->getSelectedItemIndex() == modUserItem;
    if (box->isVisible() != wanted)
    {
        box->setVisible (wanted);
        resized();
    }
    if (! wanted)
        return;

    const auto remembered = box->getSelectedId();
    box->clear (juce::dontSendNotification);
    // Item ids are slot + 1, so the remembered id picks the same slot again after a rescan. Slots
    // outside 0..15 are dropped.
    for (const auto& [slot, name] : processor.userSlotScanner.namesOf (modModule))
        if (slot >= 0 && slot < modSlotCount)
            box->addItem (juce::String (slot + 1) + " - " + name, slot + 1);
    if (box->getNumItems() == 0)
    {
        box->addItem (scanHint, modPlaceholderId);
        box->setSelectedId (modPlaceholderId, juce::dontSendNotification);
        return;
    }
    // If the remembered slot is gone, the first item is selected.
    box->setSelectedId (box->indexOfItemId (remembered) >= 0 ? remembered : box->getItemId (0),
                        juce::dontSendNotification);
}

void PanelV2Component::refreshFxUserSlotNames()
{
    renameFxUserItems (delayTypeBox, EffectTypes::delay, delayModule);
    renameFxUserItems (reverbTypeBox, EffectTypes::reverb, reverbModule);
}

// Appends the scanned unit name to each "USER n" band. For example, "USER 2" looks up slot 1 and
// becomes "USER 2 - name".
void PanelV2Component::renameFxUserItems (juce::ComboBox* box, const EffectTypes::Table& table, int module)
{
    if (box == nullptr || table.count <= 0)
        return;
    const auto& names = processor.userSlotScanner.namesOf (module);
    for (int j = 0; j < table.count; ++j)
    {
        juce::String text (table.bands[j].name);
        if (text.startsWith ("USER "))
        {
            const auto found = names.find (trailingNumber (text) - 1);
            if (found != names.end())
                text += " - " + found->second;
        }
        // Band j is assumed to be item j with id j + 1. Text is changed only where it differs.
        const auto current = j < box->getNumItems() ? box->getItemText (j) : juce::String();
        if (current != text)
            box->changeItemText (j + 1, text);
    }
}

void PanelV2Component::updateLfoRateReadout()
{
    if (lfoRateReadout == nullptr || lfoRateKnob == nullptr || lfoModeSwitch == nullptr)
        return;
    // Mode segment 0 is passed as the flag to the readout text.
    lfoRateReadout->setText (PanelReadouts::lfoRateText (lfoModeSwitch->selected == 0, lfoRateKnob->slider.getValue()),
                             juce::dontSendNotification);
}
