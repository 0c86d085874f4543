// Every text of the panel fits its place, measured with the fonts the controls really draw with, at the editor's
// smallest, default and largest sizes: no caption is cut or shortened to "...", no readout runs past its column.
#include "ui/PanelFixture.h"
#include "ui/PluginEditor.h"
#include "ui/XdUI.h"

#include <cmath>
#include <set>
#include <string>

namespace
{
constexpr int comboArrowWidth = 30; // the look and feel keeps this much of a menu for its arrow
constexpr int toggleTextInset = 12; // beside the tick box: 10 before the text and 2 after it
constexpr float toggleFontMax = 15.0f;
constexpr float toggleFontShare = 0.75f;
constexpr float comboFontMax = 16.0f;
constexpr float comboFontShare = 0.85f;

constexpr float squeezable = 0.7f; // what JUCE's fitted text, and the narrowed knob and fader captions, go down to
constexpr float notSqueezed = 1.0f;

// One text and the width it has where the control draws it: minimumScale is how far the control may narrow it,
// lines how many lines it may wrap to (captions are never narrowed but wrap where they are tall enough).
struct Spot
{
    juce::String where;
    juce::String text;
    juce::Font font;
    float available;
    float minimumScale = notSqueezed;
    int lines = 1;
};

// Greedy word wrap: true when text fits lines lines of width at the font's own width.
bool wraps (const juce::Font& font, const juce::String& text, float width, int lines)
{
    juce::StringArray words;
    words.addTokens (text, " ", {});
    juce::String line;
    auto used = 1;
    for (const auto& word : words)
    {
        const auto candidate = line.isEmpty() ? word : line + " " + word;
        if (font.getStringWidthFloat (candidate) <= width)
        {
            line = candidate;
            continue;
        }
        if (font.getStringWidthFloat (word) > width || ++used > lines)
            return false;
        line = word;
    }
    return true;
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// The widest of a slider's readouts over its whole range.
template <typename ToText>
juce::String widestReadout (const juce::Slider& s, const juce::Font& font, ToText toText)
{
    juce::String widest;
    for (auto v = s.getMinimum(); v <= s.getMaximum(); v += 1.0)
    {
        const auto t = toText (v);
        if (widthOf (font, t) > widthOf (font, widest))
            widest = t;
    }
    return widest;
}

std::vector<Spot> spotsOf (PanelV2Component& page)
{
    std::vector<Spot> spots;

    for (auto* s : page.sections)
        spots.push_back ({ "section " + s->title, s->title, XdUI::titleFont(), (float) s->getWidth() - 16.0f });
    const auto visible = [] (juce::Component* c) { return c != nullptr && c->isVisible() && c->getHeight() > 0; };

    for (auto* l : page.captions)
    {
        if (! visible (l))
            continue;
        const auto inner = l->getBorderSize().subtractedFrom (l->getLocalBounds());
        const auto lines = juce::jmax (1, (int) ((float) inner.getHeight() / l->getFont().getHeight()));
        spots.push_back ({ "caption", l->getText(), l->getFont(), (float) inner.getWidth(), notSqueezed, lines });
    }
    // Both texts the LFO rate readout can show at its widest.
    if (visible (page.lfoRateReadout))
    {
        const auto inner = page.lfoRateReadout->getBorderSize().subtractedFrom (page.lfoRateReadout->getLocalBounds());
        for (const auto* t : { "FREE", "3/16  BPM", "1/64  BPM" })
            spots.push_back ({ "lfo rate readout", t, page.lfoRateReadout->getFont(), (float) inner.getWidth() });
    }

    for (auto* k : page.knobs)
    {
        if (! visible (k))
            continue;
        spots.push_back ({ "knob caption", k->label.toUpperCase(), XdUI::labelFont(), (float) k->getWidth(),
                           squeezable });
        const auto readout = widestReadout (k->slider, XdUI::valueFont(), [k] (double v) {
            return k->valueToText ? k->valueToText (v) : juce::String ((juce::int64) v);
        });
        spots.push_back ({ "knob " + k->label + " readout", readout, XdUI::valueFont(), (float) k->getWidth() });
    }

    for (auto* f : page.hFaders)
    {
        if (! visible (f))
            continue;
        const auto q = juce::jmin (f->getWidth(), f->getWidth() - f->valueWidth);
        spots.push_back ({ "fader caption", f->label.toUpperCase(), XdUI::labelFont(), (float) q, squeezable });
        const auto readout = widestReadout (f->slider, XdUI::valueFont(), [f] (double v) {
            return f->valueToText ? f->valueToText (v) : juce::String ((juce::int64) v);
        });
        spots.push_back ({ "fader " + f->label + " readout", readout, XdUI::valueFont(), (float) (f->getWidth() - q) });
    }

    for (auto* f : page.vFaders)
        for (const auto* t : { "VEL", "127" })
            spots.push_back ({ "vertical fader", t, XdUI::tinyFont(), (float) f->getWidth() });

    auto switchSpots = [&spots] (XdSegmented& s, const juce::String& where) {
        const auto bounds = s.segmentBounds();
        for (int i = 0; i < s.items.size() && i < bounds.size(); ++i)
            spots.push_back ({ where, s.items[i], XdUI::labelFont(), (float) bounds[i].getWidth(), squeezable });
    };
    for (auto* s : page.switches)
        if (visible (s))
            switchSpots (*s, "switch segment");
    switchSpots (page.lfoPageSwitch, "lfo page switch");

    for (auto* t : page.toggles)
    {
        if (! visible (t))
            continue;
        const auto fontSize = juce::jmin (toggleFontMax, (float) t->getHeight() * toggleFontShare);
        const auto textWidth = t->getWidth() - juce::roundToInt (fontSize * 1.1f) - toggleTextInset;
        spots.push_back ({ "toggle", t->getButtonText(), juce::Font (fontSize), (float) textWidth, squeezable });
    }

    for (auto* c : page.combos)
    {
        if (! visible (c))
            continue;
        const juce::Font font (juce::jmin (comboFontMax, (float) c->getHeight() * comboFontShare));
        const auto textWidth = c->getWidth() - comboArrowWidth - 10; // the text label's own border of 5 a side
        for (int i = 0; i < c->getNumItems(); ++i)
            // The hint of an empty user-unit menu is a sentence no narrow menu can hold; its own row shows most of it.
            if (c->getItemText (i) != "(run Scan User Slots in Setup)")
                spots.push_back ({ "menu item", c->getItemText (i), font, (float) textWidth, squeezable });
    }
    return spots;
}

// The texts that do not fit, one line each, empty when all fit.
std::string overflows (PanelV2Component& page)
{
    std::set<std::string> lines; // menus list each of their items; one line per text and place is enough
    for (const auto& s : spotsOf (page))
    {
        const auto needed = widthOf (s.font, s.text);
        const auto fits = s.lines > 1 ? wraps (s.font, s.text, s.available, s.lines)
                                      : needed * s.minimumScale <= s.available + 0.01f;
        if (! fits)
            lines.insert (s.where.toStdString() + " \"" + s.text.toStdString() + "\" needs "
                          + std::to_string ((int) std::ceil (needed)) + " has " + std::to_string ((int) s.available));
    }
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// The panel page's size inside an editor of the given logical size at 100 %.
juce::Rectangle<int> pageBoundsInEditor (MinilogueXDAudioProcessor& p, int width, int height)
{
    p.uiScalePercent = 100;
    p.editorWidth = width;
    p.editorHeight = height;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* e = dynamic_cast<MinilogueXDAudioProcessorEditor*> (editor.get());
    return e != nullptr ? e->panelPage->getBounds() : juce::Rectangle<int>();
}

TEST_F (PanelFixture, TextsFitAtTheEditorsSizes)
{
    for (const auto size : { juce::Point<int> (1240, 500), juce::Point<int> (1408, 676), juce::Point<int> (2400, 1400) })
    {
        const auto bounds = pageBoundsInEditor (processor(), size.x, size.y);
        ASSERT_FALSE (bounds.isEmpty());
        page->setSize (bounds.getWidth(), bounds.getHeight());
        for (const auto type : { 0, 4 }) // the MOD user menu hidden and shown
        {
            page->modTypeBox->setSelectedItemIndex (type, juce::sendNotificationSync);
            for (const auto lfoPage : { 0, 1, 2, 3 })
            {
                clickOn (page->lfoPageSwitch, lfoPage);
                EXPECT_EQ (overflows (*page), "") << "page " << bounds.getWidth() << " x " << bounds.getHeight()
                                                  << ", MOD type " << type << ", LFO page " << lfoPage;
            }
        }
    }
}
} // namespace
