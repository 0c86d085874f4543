// Every control of every page, and of every LFO-section page, can be used at the editor's default and smallest
// sizes, at 100 % and at the smallest scale: it has a usable size, lies inside its section (or scrolls into view) and
// overlaps no other visible control.
#include "core/ProcessorFixture.h"
#include "jobs/EditBufferWriter.h"
#include "jobs/GlobalWriter.h"
#include "ui/PluginEditor.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
constexpr int dialSize = 44;          // a knob's dial
constexpr int knobCaption = 14;       // and its caption row below
constexpr int controlMinHeight = 20;  // buttons, toggles, menus and faders
constexpr int switchMinHeight = 11;   // segmented switches: the EG's Legato switch is the smallest
constexpr int textBoxLines = 3;
constexpr float squeezable = 0.7f;    // how far JUCE narrows a fitted text before it gives up
constexpr int comboArrowWidth = 30;   // the look and feel keeps this much of a menu for its arrow

juce::String nameOf (const juce::Component& c)
{
    if (auto* k = dynamic_cast<const XdKnob*> (&c))
        return "knob " + k->label;
    if (auto* f = dynamic_cast<const XdHFader*> (&c))
        return "fader " + f->label;
    if (auto* f = dynamic_cast<const XdVFader*> (&c))
        return "fader " + f->label;
    if (auto* s = dynamic_cast<const XdSegmented*> (&c))
        return "switch " + s->items.joinIntoString ("/");
    if (auto* b = dynamic_cast<const juce::Button*> (&c))
        return "button \"" + b->getButtonText() + "\"";
    if (auto* l = dynamic_cast<const juce::Label*> (&c))
        return "label \"" + l->getText().upToFirstOccurrenceOf ("\n", false, false) + "\"";
    if (auto* m = dynamic_cast<const juce::ComboBox*> (&c))
        return "menu \"" + m->getText() + "\"";
    if (auto* s = dynamic_cast<const XdSection*> (&c))
        return "section " + s->title;
    if (c.getName().isNotEmpty())
        return c.getName();
    return typeid (c).name();
}

bool isLeaf (const juce::Component& c)
{
    return dynamic_cast<const XdKnob*> (&c) != nullptr || dynamic_cast<const XdHFader*> (&c) != nullptr
           || dynamic_cast<const XdVFader*> (&c) != nullptr || dynamic_cast<const XdSegmented*> (&c) != nullptr
           || dynamic_cast<const XdWaveSelector*> (&c) != nullptr || dynamic_cast<const juce::Button*> (&c) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&c) != nullptr || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
           || dynamic_cast<const juce::Label*> (&c) != nullptr || dynamic_cast<const juce::ListBox*> (&c) != nullptr
           || c.getNumChildComponents() == 0;
}

bool isScrollMachinery (const juce::Component& c)
{
    return dynamic_cast<const juce::ScrollBar*> (&c) != nullptr;
}

// A component a viewport shows: it may be taller than the viewport, since it scrolls into view.
bool isScrolledContent (const juce::Component& c)
{
    auto* holder = c.getParentComponent();
    return holder != nullptr && dynamic_cast<const juce::Viewport*> (holder->getParentComponent()) != nullptr;
}

bool fitsOneLine (const juce::Font& font, const juce::String& text, int available)
{
    return font.getStringWidthFloat (text) * squeezable <= (float) available + 0.01f;
}

// What keeps a control from being used, or empty.
juce::String unusable (juce::Component& c)
{
    const auto w = c.getWidth();
    const auto h = c.getHeight();
    if (auto* knob = dynamic_cast<XdKnob*> (&c))
        return w >= dialSize && h >= dialSize + knobCaption ? juce::String() : "no room for its dial and caption";
    if (dynamic_cast<XdHFader*> (&c) != nullptr || dynamic_cast<XdVFader*> (&c) != nullptr)
        return h >= controlMinHeight && w >= controlMinHeight ? juce::String() : "too small";
    if (dynamic_cast<XdSegmented*> (&c) != nullptr)
        return h >= switchMinHeight ? juce::String() : "too short";
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
    {
        if (h < controlMinHeight)
            return "too short";
        const auto fontSize = juce::jmin (15.0f, (float) h * 0.75f);
        const auto textWidth = w - juce::roundToInt (fontSize * 1.1f) - 12;
        return fitsOneLine (juce::Font (fontSize), toggle->getButtonText(), textWidth) ? juce::String()
                                                                                       : "too narrow for its text";
    }
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
    {
        if (h < controlMinHeight)
            return "too short";
        const auto font = button->getLookAndFeel().getTextButtonFont (*button, h);
        const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        const auto indent = juce::jmin (fontHeight, 2 + juce::jmin (w, h) / 4);
        return fitsOneLine (font, button->getButtonText(), w - 2 * indent) ? juce::String() : "too narrow for its text";
    }
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        return h >= controlMinHeight ? juce::String() : "too short";
    if (auto* menu = dynamic_cast<juce::ComboBox*> (&c))
    {
        if (h < controlMinHeight)
            return "too short";
        const juce::Font font (juce::jmin (16.0f, (float) h * 0.85f));
        return fitsOneLine (font, menu->getText(), w - comboArrowWidth - 10) ? juce::String()
                                                                             : "too narrow for its text";
    }
    if (auto* box = dynamic_cast<juce::TextEditor*> (&c))
    {
        const auto lines = box->isMultiLine() ? textBoxLines : 1;
        const auto needed = juce::jmax (controlMinHeight, (int) std::ceil (lines * box->getFont().getHeight()));
        return h >= needed ? juce::String() : "shorter than " + juce::String (lines) + " lines";
    }
    if (auto* list = dynamic_cast<juce::ListBox*> (&c))
        return h >= 3 * list->getRowHeight() ? juce::String() : "shorter than three rows";
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText().isEmpty() || h >= 10 ? juce::String() : "too short to read";
    return w > 0 && h > 0 ? juce::String() : "has no size";
}

// The step strip's length markers are a thin bar under the steps by design; they are left out of the size rule
// (but not of the others).
bool isLengthMarker (const juce::Component& c)
{
    auto* strip = dynamic_cast<const SequencerStrip*> (c.getParentComponent());
    return strip != nullptr && strip->lengthButtons.contains (dynamic_cast<const juce::TextButton*> (&c));
}

// Every problem of the visible controls under parent, one line each.
void check (juce::Component& parent, const juce::String& path, juce::StringArray& problems)
{
    std::vector<juce::Component*> shown;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && ! isScrollMachinery (*child))
            shown.push_back (child);

    // Scrolled content may be taller than its viewport, but its controls must lie within the width it shows.
    auto inside = parent.getLocalBounds();
    if (isScrolledContent (parent))
        inside.setWidth (juce::jmin (inside.getWidth(), parent.getParentComponent()->getWidth()));
    for (size_t i = 0; i < shown.size(); ++i)
    {
        auto& c = *shown[i];
        const auto where = path + " > " + nameOf (c);
        if (! isScrolledContent (c) && ! inside.contains (c.getBounds()))
            problems.add (where + " " + c.getBounds().toString() + " reaches out of " + inside.toString());
        for (size_t j = 0; j < i; ++j)
            if (c.getBounds().intersects (shown[j]->getBounds()))
                problems.add (where + " " + c.getBounds().toString() + " overlaps " + nameOf (*shown[j]) + " "
                              + shown[j]->getBounds().toString());
        if (isLeaf (c))
        {
            const auto why = isLengthMarker (c) ? juce::String() : unusable (c);
            if (why.isNotEmpty())
                problems.add (where + " " + c.getBounds().toString() + " " + why);
        }
        else
        {
            check (c, where, problems);
        }
    }
}

struct WindowCase
{
    const char* name;
    int width, height, percent;
};

class EditorLayout : public ::testing::TestWithParam<WindowCase>
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        auto& p = *fixture.processor;
        p.stopTicking();
        const auto& c = GetParam();
        p.uiScalePercent = c.percent;
        p.editorWidth = c.width;
        p.editorHeight = c.height;
        editor.reset (dynamic_cast<MinilogueXDAudioProcessorEditor*> (p.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override { editor.reset(); }

    juce::StringArray problemsOf (juce::Component& page, int tab, const juce::String& what)
    {
        editor->pageSelector.onChange (tab);
        const auto& c = GetParam();
        // The page fills the editor below its header, inside the tabs' outline.
        EXPECT_GE (page.getWidth(), c.width - 2) << what;
        EXPECT_GE (page.getHeight(), c.height - MinilogueXDAudioProcessorEditor::headerHeight - 2) << what;
        juce::StringArray problems;
        check (page, what + " at " + c.name + " (page " + juce::String (page.getWidth()) + " x "
                         + juce::String (page.getHeight()) + ")",
               problems);
        return problems;
    }

    ProcessorFixture fixture;
    std::unique_ptr<MinilogueXDAudioProcessorEditor> editor;
};

TEST_P (EditorLayout, PanelAndEveryLfoPage)
{
    auto& panel = *editor->panelPage;
    const char* pages[] = { "LFO 1", "LFO 2", "LFO 3", "LOGIC" };
    for (int lfoPage = 0; lfoPage < 4; ++lfoPage)
    {
        const auto r = panel.lfoPageSwitch.segmentBounds()[lfoPage];
        panel.lfoPageSwitch.mouseDown (
            UiTestSupport::mouseAt (panel.lfoPageSwitch, (float) r.getCentreX(), (float) r.getCentreY()));
        ASSERT_EQ (panel.lfoPageSwitch.selected, lfoPage);
        const auto problems = problemsOf (panel, 0, juce::String ("Panel, ") + pages[lfoPage]);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    }
}

TEST_P (EditorLayout, StepsAndMotion)
{
    const auto problems = problemsOf (*editor->sequencerPage, 1, "Steps + Motion");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_P (EditorLayout, Librarian)
{
    const auto problems = problemsOf (*editor->librarianPage, 2, "Librarian");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_P (EditorLayout, SetupWithEveryCombinationOfItsSections)
{
    auto& setup = *editor->setupPage;
    const auto set = [] (juce::ToggleButton& toggle, bool on) {
        if (toggle.getToggleState() != on)
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.onClick();
        }
    };
    // Showing and hiding GLOBAL with the tools on leaves nothing behind, in either order.
    for (const auto& [maintenance, global] : { std::pair { false, false }, std::pair { true, true },
                                              std::pair { true, false }, std::pair { false, true },
                                              std::pair { true, true }, std::pair { false, false } })
    {
        set (setup.maintenanceToggle, maintenance);
        set (setup.showGlobalToggle, global);
        const auto what = juce::String ("Setup, maintenance ") + (maintenance ? "on" : "off") + ", GLOBAL "
                          + (global ? "shown" : "hidden");
        const auto problems = problemsOf (setup, 3, what);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        EXPECT_EQ (setup.allowWriteToggle.isVisible(), maintenance && global) << what;
    }
}

// The part of c that its ancestors up to page leave in view, in page's coordinates: a viewport shows only what lies
// within its own bounds.
juce::Rectangle<int> inViewOn (juce::Component& page, juce::Component& c)
{
    auto shown = page.getLocalArea (&c, c.getLocalBounds());
    for (auto* holder = c.getParentComponent(); holder != nullptr && holder != &page;
         holder = holder->getParentComponent())
        shown = shown.getIntersection (page.getLocalArea (holder, holder->getLocalBounds()));
    return shown.getIntersection (page.getLocalBounds());
}

void selectLfoPage (PanelV2Component& panel, int lfoPage)
{
    const auto r = panel.lfoPageSwitch.segmentBounds()[lfoPage];
    panel.lfoPageSwitch.mouseDown (
        UiTestSupport::mouseAt (panel.lfoPageSwitch, (float) r.getCentreX(), (float) r.getCentreY()));
}

struct StatusCase
{
    const char* name;
    juce::String text;
};

// What the status line reports must be in view at once, its whole text in its lines: from the shortest report to the
// longest MIDI warning and the longest text the page shows.
TEST_P (EditorLayout, StatusLineInViewWithItsWholeText)
{
    auto& panel = *editor->panelPage;
    auto& status = panel.statusLabel;
    const StatusCase cases[] = {
        { "Randomized", "Randomized." },
        { "NoReplyMidiOutputWarning", EditBufferWriter::noReplyText() },
        { "NotConfirmedMidiInputWarning", EditBufferWriter::notConfirmedText() },
        { "GlobalSettingsReadOnly", GlobalWriter::readOnlyText() },
    };
    for (const auto& c : cases)
    {
        status.setText (c.text, juce::dontSendNotification);
        const auto where = juce::String (c.name) + " at " + GetParam().name;

        const auto bounds = panel.getLocalArea (&status, status.getLocalBounds());
        EXPECT_TRUE (status.isVisible()) << where;
        EXPECT_EQ (inViewOn (panel, status), bounds) << where << ": the status line is cut or out of view";
        EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (&panel, panel.getLocalBounds())))
            << where << ": the page reaches out of the window";

        // Laid out by words over the line width, every line fits across and all lines fit down.
        const auto inner = status.getBorderSize().subtractedFrom (status.getLocalBounds());
        juce::AttributedString text;
        text.append (c.text, status.getFont());
        text.setWordWrap (juce::AttributedString::byWord);
        text.setLineSpacing (PanelV2Component::StatusLine::lineSpacing);
        juce::TextLayout lines;
        lines.createLayout (text, (float) inner.getWidth());
        EXPECT_LE (lines.getHeight(), (float) inner.getHeight() + 0.01f)
            << where << ": " << lines.getNumLines() << " lines in " << inner.getHeight() << " pixels";
        for (int i = 0; i < lines.getNumLines(); ++i)
            EXPECT_LE (lines.getLine (i).getLineBounds().getRight(), (float) inner.getWidth() + 0.01f)
                << where << ", line " << i;
        EXPECT_GE (status.getHeight(), status.heightFor (status.getWidth())) << where;

        // The controls above it give up the room and scroll; nothing overlaps.
        juce::StringArray problems;
        check (panel, "Panel, status " + where, problems);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    }
}

// Every segmented switch's label, measured with the font it is drawn in, lies inside its segment and a pixel clear of
// the outlines at its sides, on every page and every LFO-section page.
TEST_P (EditorLayout, SwitchLabelsLieInsideTheirSegments)
{
    juce::StringArray problems;
    const std::function<void (juce::Component&, const juce::String&)> visit = [&] (juce::Component& parent,
                                                                                  const juce::String& where) {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* s = dynamic_cast<XdSegmented*> (child))
            {
                const auto segments = s->segmentBounds();
                for (int i = 0; i < s->items.size(); ++i)
                {
                    const auto font = XdSegmented::labelFontFor (s->items[i], segments[i]);
                    const auto label = juce::Rectangle<float> (font.getStringWidthFloat (s->items[i]), font.getHeight())
                                           .withCentre (segments[i].toFloat().getCentre());
                    const auto room = segments[i].toFloat().reduced (2.0f, 0.0f).expanded (0.01f);
                    if (! room.contains (label))
                        problems.add (where + " > switch " + s->items.joinIntoString ("/") + ": \"" + s->items[i]
                                      + "\" " + label.toString() + " outside " + segments[i].toString());
                }
            }
            visit (*child, where);
        }
    };
    const char* pages[] = { "Panel", "Steps + Motion", "Librarian", "Setup" };
    for (int page = 0; page < 4; ++page)
    {
        editor->pageSelector.onChange (page);
        for (int lfoPage = 0; lfoPage < (page == 0 ? 4 : 1); ++lfoPage)
        {
            selectLfoPage (*editor->panelPage, lfoPage);
            visit (editor->content, juce::String (pages[page]) + ", LFO page " + juce::String (lfoPage) + " at "
                                        + GetParam().name);
        }
    }
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Windows, EditorLayout,
                          ::testing::Values (WindowCase { "Default100", 1408, 676, 100 },
                                             WindowCase { "Smallest100", 1240, 500, 100 },
                                             WindowCase { "Default25", 1408, 676, 25 },
                                             WindowCase { "Smallest25", 1240, 500, 25 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// At the default window the first LFO's page shows whole in its section, at rest: no control lies below the part in
// view and nothing scrolls.
class DefaultWindowLayout : public EditorLayout
{
};

TEST_P (DefaultWindowLayout, FirstLfoPageFitsItsSectionWithoutScrolling)
{
    auto& panel = *editor->panelPage;
    selectLfoPage (panel, 0);
    ASSERT_NE (panel.lfoSection, nullptr);
    auto& section = *panel.lfoSection;
    auto& scroller = panel.lfoScroller;
    EXPECT_FALSE (scroller.viewport.getVerticalScrollBar().isVisible());
    EXPECT_LE (scroller.content.getHeight(), scroller.viewport.getHeight());
    const auto inView = scroller.viewport.getBounds();
    for (auto* c : std::initializer_list<juce::Component*> {
             &panel.lfoPageSwitch, panel.lfoOscTargetSwitch, panel.lfoRateKnob, panel.lfoIntKnob, panel.lfoRateReadout,
             panel.lfoWaveCaption, panel.lfoWaveSwitch, panel.lfoModeCaption, panel.lfoModeSwitch,
             panel.lfoTargetCaption, panel.lfoTargetSwitch, panel.keySyncToggle, panel.voiceSyncToggle })
    {
        ASSERT_NE (c, nullptr);
        const auto bounds = section.getLocalArea (c, c->getLocalBounds());
        EXPECT_TRUE (c->isVisible()) << nameOf (*c);
        EXPECT_TRUE (inView.contains (bounds)) << nameOf (*c) << " " << bounds.toString() << " outside "
                                               << inView.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, DefaultWindowLayout,
                          ::testing::Values (WindowCase { "Default100", 1408, 676, 100 },
                                             WindowCase { "Default25", 1408, 676, 25 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
