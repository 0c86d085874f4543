// The page's layout: eight columns of sections in fixed proportions, controls stacked inside each section in fixed
// pixel sizes. Every take is limited by what the area still has, so small pages shrink to nothing, never below.
#include "ui/PanelV2Component.h"

#include <array>

namespace
{
constexpr int pageInset = 8;
constexpr int stripHeight = 80;
constexpr int stripGap = 8;
constexpr int columnGap = 7;
constexpr int columnCount = 8;
constexpr std::array<double, columnCount - 1> columnFractions { 0.065, 0.14, 0.08, 0.285, 0.05, 0.06, 0.215 };
constexpr double vcoShare = 0.3;
constexpr double ampEgShare = 0.28;
constexpr int stackedMax = 130;
constexpr int sectionInsetX = 7;
constexpr int sectionInsetY = 6;
constexpr int titleStrip = 21;
constexpr int knobWidth = 52;
constexpr int knobHeight = 72;
constexpr int rowGap = 7;
constexpr int faderHeight = 30;
constexpr int captionHeight = 16;
constexpr int menuHeight = 24;
constexpr int switchHeight = 24;

constexpr int narrowestKnob = 44;   // the dial itself
constexpr int vcoRowWidth = 346;    // VCO 2's row at full size: block, three knobs and the sync switch
constexpr int ampEgRowWidth = 256;  // four knobs and the VEL fader
constexpr int egRowWidth = 248;     // three knobs, the VEL fader and a Target switch of 44
constexpr int comboTextInset = 40;  // a menu's arrow and its text's margins
constexpr int statusGap = 5;        // between the JOYSTICK section's scrolling part and the status line
constexpr int unbounded = 1 << 20;  // the height of the measuring pass
constexpr int lfoPageSwitchHeight = 16;
constexpr int lfoPageGap = 4;       // below the LFO page switch
constexpr int effectRowMinimum = 118;
// The Wave, Mode and Target captions with their switches: short enough that the first LFO's page fits the section
// whole at the default window.
constexpr int lfoSwitchBlock = 73;

using Rect = juce::Rectangle<int>;

// Knob width in a row that holds count knobs and is natural pixels wide at full size: the knobs give up what the
// row lacks, down to the width of the dial, so the rest of the row keeps its controls.
int knobWidthFor (int rowWidth, int natural, int count)
{
    const auto lacking = juce::jmax (0, natural - rowWidth);
    return juce::jlimit (narrowestKnob, knobWidth, knobWidth - (lacking + count - 1) / count);
}

// A caption takes two lines where one would cut its text (captions are never narrowed).
int captionHeightFor (const juce::Label* caption, int width)
{
    if (caption == nullptr)
        return 16;
    const auto needed = caption->getFont().getStringWidthFloat (caption->getText());
    return needed <= (float) caption->getBorderSize().subtractedFrom (Rect (0, 0, width, 16)).getWidth() ? 16 : 28;
}

// True when the menu's widest item fits width beside its arrow.
bool menuFits (const juce::ComboBox& box, int width)
{
    const auto font = box.getLookAndFeel().getComboBoxFont (const_cast<juce::ComboBox&> (box));
    for (int i = 0; i < box.getNumItems(); ++i)
        if (font.getStringWidthFloat (box.getItemText (i)) > (float) (width - comboTextInset))
            return false;
    return true;
}

Rect takeTop (Rect& area, int n)
{
    return area.removeFromTop (juce::jmax (0, n));
}

Rect takeLeft (Rect& area, int n)
{
    return area.removeFromLeft (juce::jmax (0, n));
}

Rect takeRight (Rect& area, int n)
{
    return area.removeFromRight (juce::jmax (0, n));
}

// The area of a section below its title strip, in the section's coordinates.
Rect contentBelowTitle (const XdSection& section)
{
    Rect content (sectionInsetX, sectionInsetY, juce::jmax (section.getWidth() - 2 * sectionInsetX, 0),
                  juce::jmax (section.getHeight() - 2 * sectionInsetY, 0));
    takeTop (content, titleStrip);
    return content;
}

template <typename C>
void place (C* component, Rect bounds)
{
    if (component != nullptr)
        component->setBounds (bounds);
}
} // namespace

void PanelV2Component::resized()
{
    Rect area (pageInset, pageInset, juce::jmax (getWidth() - 2 * pageInset, 0),
               juce::jmax (getHeight() - 2 * pageInset, 0));
    stepStrip.setBounds (area.removeFromBottom (juce::jmin (stripHeight, area.getHeight())));
    area.removeFromBottom (juce::jmin (stripGap, area.getHeight()));
    layoutSections (area);

    layoutGlobal();
    layoutJoystickSection();
    layoutScrolled (voiceScroller, voiceSection, &PanelV2Component::layoutVoice, nullptr, 0);
    if (vco1Section != nullptr)
        layoutVcoRow (*vco1Section, vco1Wave, vco1Octave, vco1Pitch, vco1Shape, nullptr, nullptr);
    if (vco2Section != nullptr)
        layoutVcoRow (*vco2Section, vco2Wave, vco2Octave, vco2Pitch, vco2Shape, crossModKnob, syncRingSwitch);
    layoutScrolled (multiScroller, multiSection, &PanelV2Component::layoutMultiEngine, nullptr, 0);
    layoutMixerAndFilter();
    // At the smallest window the row is a few pixels taller than the section: it scrolls rather than being cut.
    layoutScrolled (ampEgScroller, ampEgSection, &PanelV2Component::layoutAmpEg, nullptr, 0);
    layoutScrolled (egScroller, egSection, &PanelV2Component::layoutEg, nullptr, 0);
    // An LFO editor takes what is left of the section, and the section scrolls where that is less than the editor
    // needs, as it does for the first LFO's own controls.
    const std::array<const juce::Component*, 4> lfoPages { nullptr, lfo2Panel.get(), lfo3Panel.get(),
                                                           logicPanel.get() };
    const std::array<int, 4> lfoPageNeeds { 0, SoftwareLfoPanel::neededHeight(), SoftwareLfoPanel::neededHeight(),
                                            SoftwareLfoLogicPanel::neededHeight() };
    const auto lfoPage = (size_t) juce::jlimit (0, 3, lfoPageSwitch.selected);
    layoutScrolled (lfoScroller, lfoSection, &PanelV2Component::layoutLfo, lfoPages[lfoPage],
                    lfoPages[lfoPage] != nullptr ? lfoPageGap + lfoPageNeeds[lfoPage] : 0);
    layoutScrolled (effectsScroller, effectsSection, &PanelV2Component::layoutEffects, nullptr, 0);
}

void PanelV2Component::layoutScrolled (SectionScroller& scroller, XdSection* section, SectionLayout place,
                                       const juce::Component* takesTheRest, int extra)
{
    if (section == nullptr)
        return;
    // A first pass on an area with no end tells what the controls need; the second places them for real.
    (this->*place) (Rect (sectionInsetX, 0, juce::jmax (section->getWidth() - 2 * sectionInsetX, 0), unbounded));
    (this->*place) (scroller.layout (*section, scroller.usedHeight (takesTheRest) + extra));
}

void PanelV2Component::layoutJoystickSection()
{
    if (joystickSection == nullptr)
        return;
    auto& section = *joystickSection;
    const auto width = juce::jmax (section.getWidth() - 2 * sectionInsetX, 0);
    layoutJoystick (Rect (sectionInsetX, 0, width, unbounded));
    const auto needed = joystickScroller.usedHeight();
    const auto visible = SectionScroller::visibleHeight (section);
    // The status line keeps the lines its text needs whatever the controls need; where the controls need less than
    // the rest, it gets all that is left below them.
    const auto keptForStatus = juce::jmax (juce::jmin (visible, statusGap + statusLabel.heightFor (width)),
                                           visible - needed);
    layoutJoystick (joystickScroller.layout (section, needed, keptForStatus));
    const auto& shown = joystickScroller.viewport.getBounds();
    statusLabel.setBounds (sectionInsetX, shown.getBottom() + statusGap, width,
                           juce::jmax (0, keptForStatus - statusGap));
}

void PanelV2Component::layoutSections (Rect band)
{
    const auto e = (double) band.getWidth() - columnGap * (columnCount - 1);
    auto rest = band;
    std::array<Rect, columnCount> columns;
    for (size_t c = 0; c < columnFractions.size(); ++c)
    {
        columns[c] = takeLeft (rest, juce::jmin (rest.getWidth(), (int) (columnFractions[c] * e)));
        takeLeft (rest, juce::jmin (rest.getWidth(), columnGap));
    }
    columns.back() = rest;

    place (globalSection, columns[0]);
    place (joystickSection, columns[1]);
    place (voiceSection, columns[2]);
    place (mixerSection, columns[4]);
    place (filterSection, columns[5]);
    place (effectsSection, columns[7]);

    const auto stackable = band.getHeight() - 2 * columnGap;
    const auto v = (int) (vcoShare * stackable);
    const auto a = (int) (ampEgShare * stackable);

    auto vcoColumn = columns[3];
    place (vco1Section, takeTop (vcoColumn, juce::jmin (v, stackedMax)));
    takeTop (vcoColumn, columnGap);
    place (vco2Section, takeTop (vcoColumn, juce::jmin (v, stackedMax)));
    takeTop (vcoColumn, columnGap);
    place (multiSection, vcoColumn);

    auto egColumn = columns[6];
    place (ampEgSection, takeTop (egColumn, juce::jmin (a, stackedMax)));
    takeTop (egColumn, columnGap);
    place (egSection, takeTop (egColumn, juce::jmin (v, stackedMax)));
    takeTop (egColumn, columnGap);
    place (lfoSection, egColumn);
}

void PanelV2Component::layoutGlobal()
{
    if (globalSection == nullptr)
        return;
    auto c = contentBelowTitle (*globalSection);
    place (progLevelKnob, takeTop (c, knobHeight));
    takeTop (c, 4);
    place (masterTuneKnob, takeTop (c, knobHeight));
    takeTop (c, 4);
    place (transposeKnob, takeTop (c, knobHeight));
}

void PanelV2Component::layoutJoystick (Rect c)
{
    const auto padStrip = takeTop (c, juce::jmin (c.getHeight() / 3, 120));
    joyPad.setBounds (padStrip.getX() + 2, padStrip.getY() + 2, juce::jmax (padStrip.getWidth() - 4, 0),
                      juce::jmax (padStrip.getHeight() - 4, 0));
    takeTop (c, 4);
    place (joyCaption, takeTop (c, captionHeightFor (joyCaption, c.getWidth())));
    takeTop (c, 4);
    place (bendCaption, takeTop (c, captionHeightFor (bendCaption, c.getWidth())));
    place (bendPlusFader, takeTop (c, faderHeight));
    place (bendMinusFader, takeTop (c, faderHeight));

    const auto group = [&c] (juce::Label* caption, juce::Component* menu, juce::Component* fader) {
        takeTop (c, 5);
        place (caption, takeTop (c, captionHeightFor (caption, c.getWidth())));
        place (menu, takeTop (c, menuHeight));
        if (fader != nullptr)
            place (fader, takeTop (c, faderHeight));
    };
    group (yPlusCaption, yPlusAssign, yPlusFader);
    group (yMinusCaption, yMinusAssign, yMinusFader);
    group (aftertouchCaption, aftertouchAssign, nullptr);
    group (cvModeCaption, cvModeSwitch, nullptr);
    group (cv1Caption, cv1Assign, cv1Fader);
    group (cv2Caption, cv2Assign, cv2Fader);
}

void PanelV2Component::layoutVoice (Rect c)
{
    place (nrpn61Switch, takeTop (c, switchHeight));
    takeTop (c, 4);
    place (nrpn62Switch, takeTop (c, switchHeight));
    takeTop (c, 4);
    place (portamentoKnob, takeTop (c, knobHeight));
    takeTop (c, 4);
    place (voiceDepthKnob, takeTop (c, knobHeight));
    takeTop (c, 6);
    place (voiceModeCaption, takeTop (c, captionHeight));
    place (voiceModeSwitch, takeTop (c, 88));
    takeTop (c, 6);
    place (arpRateCaption, takeTop (c, captionHeight));
    place (arpRateBox, takeTop (c, menuHeight));
    place (gateTimeFader, takeTop (c, faderHeight));
}

void PanelV2Component::layoutVcoRow (XdSection& section, XdWaveSelector* wave, XdSegmented* octave, XdKnob* first,
                                     XdKnob* second, XdKnob* third, XdSegmented* sync)
{
    auto c = contentBelowTitle (section);
    const auto r = c.getHeight();
    auto row = c;
    auto block = takeLeft (row, juce::jmin (row.getWidth(), 104));
    place (wave, takeLeft (block, 46).withHeight (juce::jmin (r, 84)));
    takeLeft (block, 10);
    place (octave, takeLeft (block, 46).withHeight (juce::jmin (r, 92)));

    // Both rows narrow their knobs alike, so the Shape knobs stay in line.
    const auto kw = knobWidthFor (c.getWidth(), vcoRowWidth, 3);
    takeLeft (row, rowGap);
    place (first, takeLeft (row, kw).withHeight (knobHeight));
    takeLeft (row, rowGap);
    place (second, takeLeft (row, kw).withHeight (knobHeight));
    if (third != nullptr)
    {
        takeLeft (row, rowGap);
        place (third, takeLeft (row, kw).withHeight (knobHeight));
    }
    if (sync != nullptr)
    {
        takeLeft (row, rowGap);
        place (sync, takeLeft (row, 58).withHeight (knobHeight));
    }
}

void PanelV2Component::layoutMultiEngine (Rect c)
{
    place (multiTypeSwitch, takeTop (c, switchHeight));
    takeTop (c, 4);
    place (multiSubtypeBox, takeTop (c, menuHeight));
    takeTop (c, 4);

    auto row = takeTop (c, juce::jmin (98, c.getHeight()));
    place (multiOctaveSwitch, Rect (row.getX(), row.getY(), juce::jmin (row.getWidth(), 46),
                                    juce::jmin (92, row.getHeight() + c.getHeight())));
    const auto kw = knobWidthFor (row.getWidth(), vcoRowWidth, 3);
    takeLeft (row, juce::jmin (row.getWidth(), 104));
    takeLeft (row, rowGap);
    takeLeft (row, kw + rowGap); // lines the Shape knob up with the VCO rows' Shape knobs
    place (multiShapeKnob, takeLeft (row, kw).withHeight (knobHeight));
    takeLeft (row, rowGap);
    auto column = takeLeft (row, 76);
    place (routingCaption, takeTop (column, captionHeight));
    place (multiRoutingSwitch, takeTop (column, juce::jmin (48, row.getHeight() - captionHeight)));
    takeTop (column, 4);
    place (multiShiftFader, takeTop (column, faderHeight));

    takeTop (c, 2);
    for (size_t r = 0; r < multiParamFaders.size(); ++r)
    {
        if (r > 0)
            takeTop (c, 1);
        place (multiParamFaders[r], takeTop (c, 28));
    }
}

void PanelV2Component::layoutMixerAndFilter()
{
    if (mixerSection != nullptr)
    {
        auto c = contentBelowTitle (*mixerSection);
        const auto k = juce::jmax (knobHeight, c.getHeight() / 3);
        place (mixerVco1Knob, takeTop (c, k));
        place (mixerVco2Knob, takeTop (c, k));
        place (mixerMultiKnob, takeTop (c, k));
    }
    if (filterSection != nullptr)
    {
        auto c = contentBelowTitle (*filterSection);
        place (cutoffKnob, takeTop (c, knobHeight));
        takeTop (c, 6);
        place (resonanceKnob, takeTop (c, knobHeight));
        takeTop (c, 8);
        place (driveCaption, takeTop (c, 15));
        place (driveSwitch, takeTop (c, switchHeight));
        takeTop (c, 8);
        place (keyTrackCaption, takeTop (c, 15));
        place (keyTrackSwitch, takeTop (c, switchHeight));
    }
}

void PanelV2Component::layoutAmpEg (Rect c)
{
    auto row = takeTop (c, knobHeight);
    const auto kw = knobWidthFor (row.getWidth(), ampEgRowWidth, (int) ampEgKnobs.size());
    for (size_t i = 0; i < ampEgKnobs.size(); ++i)
    {
        if (i > 0)
            takeLeft (row, rowGap);
        place (ampEgKnobs[i], takeLeft (row, kw).withHeight (knobHeight));
    }
    takeLeft (row, rowGap);
    place (ampEgVelFader, takeLeft (row, 20).withHeight (knobHeight));
}

void PanelV2Component::layoutEg (Rect c)
{
    auto strip = takeTop (c, 24);
    auto legatoBlock = takeRight (strip, juce::jmin (strip.getWidth(), 96));
    place (legatoCaption, takeTop (legatoBlock, 13));
    place (legatoSwitch, legatoBlock);
    takeTop (c, 1);
    auto row = takeTop (c, knobHeight);
    const auto kw = knobWidthFor (row.getWidth(), egRowWidth, (int) egKnobs.size());
    for (size_t i = 0; i < egKnobs.size(); ++i)
    {
        if (i > 0)
            takeLeft (row, rowGap);
        place (egKnobs[i], takeLeft (row, kw).withHeight (knobHeight));
    }
    takeLeft (row, rowGap);
    place (egVelFader, takeLeft (row, 20).withHeight (knobHeight));
    takeLeft (row, rowGap);
    place (egTargetCaption, row.withHeight (juce::jmin (15, row.getHeight() + c.getHeight())));
    place (egTargetSwitch, row.withTrimmedTop (15).withHeight (juce::jmax (0, juce::jmin (66, row.getHeight() - 15))));
}

void PanelV2Component::layoutLfo (Rect c)
{
    const auto lw = c.getWidth();
    lfoPageSwitch.setBounds (takeTop (c, lfoPageSwitchHeight));
    takeTop (c, lfoPageGap);

    const auto page = lfoPageSwitch.selected;
    for (juce::Component* first : std::initializer_list<juce::Component*> {
             lfoOscTargetSwitch, lfoRateKnob, lfoIntKnob, lfoRateReadout, lfoWaveCaption, lfoModeCaption,
             lfoTargetCaption, lfoWaveSwitch, lfoModeSwitch, lfoTargetSwitch, keySyncToggle, voiceSyncToggle })
        if (first != nullptr)
            first->setVisible (page == 0);
    const std::array<juce::Component*, 3> panels { lfo2Panel.get(), lfo3Panel.get(), logicPanel.get() };
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr)
        {
            panels[i]->setVisible (page == (int) i + 1);
            if (page == (int) i + 1)
                panels[i]->setBounds (c);
        }
    if (page != 0)
        return;

    place (lfoOscTargetSwitch, takeTop (c, switchHeight));
    takeTop (c, 5);
    auto row = takeTop (c, knobHeight);
    const auto rowTop = row.getY();
    const auto rowHeight = row.getHeight();
    place (lfoRateKnob, takeLeft (row, knobWidth));
    takeLeft (row, rowGap);
    place (lfoIntKnob, takeLeft (row, knobWidth));
    takeLeft (row, rowGap);
    place (lfoRateReadout, Rect (row.getX(), rowTop + 12, row.getWidth(), juce::jmax (rowHeight, 24) - 24));

    takeTop (c, 6);
    auto block = takeTop (c, lfoSwitchBlock);
    const auto columnWidth = juce::jmax (44, (lw - 14) / 3);
    const std::array<std::pair<juce::Label*, XdSegmented*>, 3> columns { { { lfoWaveCaption, lfoWaveSwitch },
                                                                             { lfoModeCaption, lfoModeSwitch },
                                                                             { lfoTargetCaption, lfoTargetSwitch } } };
    for (size_t i = 0; i < columns.size(); ++i)
    {
        if (i > 0)
            takeLeft (block, rowGap);
        auto column = takeLeft (block, juce::jmin (block.getWidth(), columnWidth));
        const auto h = column.getHeight();
        place (columns[i].first, takeTop (column, 15));
        place (columns[i].second, takeTop (column, juce::jmin (lfoSwitchBlock - 15, h - 15)));
    }
    takeTop (c, 5);
    auto toggleRow = takeTop (c, 24);
    place (keySyncToggle, takeLeft (toggleRow, juce::jmin (lw, lw / 2)));
    place (voiceSyncToggle, toggleRow);
}

void PanelV2Component::layoutEffects (Rect c)
{
    // Rows of a third of the visible height, as long as their items fit.
    const auto q = juce::jmax (effectRowMinimum, SectionScroller::visibleHeight (*effectsSection) / 3);

    struct EffectRow
    {
        juce::ToggleButton* toggle;
        juce::ComboBox* type;
        juce::ComboBox* user;
        XdKnob* time;
        XdKnob* depth;
        XdHFader* mix;
    };
    const std::array<EffectRow, 3> rows { { { modToggle, modTypeBox, modUserBox, modTimeKnob, modDepthKnob, nullptr },
                                            { delayToggle, delayTypeBox, nullptr, delayTimeKnob, delayDepthKnob,
                                              delayMixFader },
                                            { reverbToggle, reverbTypeBox, nullptr, reverbTimeKnob, reverbDepthKnob,
                                              reverbMixFader } } };
    for (const auto& r : rows)
    {
        // The row's items go from its top; the row then takes q, or what its items need where that is more, so no
        // row cuts its Mix fader (a short page scrolls instead).
        auto row = c;
        auto header = takeTop (row, 22);
        place (r.toggle, takeLeft (header, 74));
        // Beside the toggle a narrow column leaves the menu no room for its names: it gets a row of its own. The
        // menu's font follows its height, so it is measured where it stands.
        place (r.type, header);
        if (r.type != nullptr && ! menuFits (*r.type, header.getWidth()))
        {
            takeTop (row, 4);
            place (r.type, takeTop (row, 22));
        }
        takeTop (row, 4);
        if (r.user != nullptr && r.user->isVisible())
        {
            place (r.user, takeTop (row, menuHeight));
            takeTop (row, 4);
        }
        auto knobRow = takeTop (row, knobHeight);
        place (r.time, takeLeft (knobRow, knobWidth));
        takeLeft (knobRow, rowGap);
        place (r.depth, takeLeft (knobRow, knobWidth).withHeight (knobRow.getHeight()));
        if (r.mix != nullptr)
        {
            takeTop (row, 4);
            place (r.mix, takeTop (row, faderHeight));
        }
        takeTop (c, juce::jmax (q, row.getY() - c.getY()));
    }
}
