// The panel's layout: columns, stacks and the controls that move with the LFO page and the MOD user menu.
#include "ui/PanelFixture.h"

namespace
{
struct SectionBounds
{
    const char* title;
    juce::Rectangle<int> bounds;
};

// A control's bounds in its section's coordinates, wherever inside the section it sits.
juce::Rectangle<int> inSection (juce::Component& control, XdSection& section)
{
    return section.getLocalArea (&control, control.getLocalBounds());
}

TEST_F (PanelFixture, SectionsFollowTheColumnTableAt1400By600)
{
    const std::vector<SectionBounds> expected {
        { "GLOBAL", { 8, 8, 86, 496 } },         { "JOYSTICK", { 101, 8, 186, 496 } },
        { "VOICE", { 294, 8, 106, 496 } },        { "VCO 1", { 407, 8, 380, 130 } },
        { "VCO 2", { 407, 145, 380, 130 } },      { "MULTI ENGINE", { 407, 282, 380, 222 } },
        { "MIXER", { 794, 8, 66, 496 } },         { "FILTER", { 867, 8, 80, 496 } },
        { "AMP EG", { 954, 8, 287, 130 } },       { "EG", { 954, 145, 287, 130 } },
        { "LFO", { 954, 282, 287, 222 } },        { "EFFECTS", { 1248, 8, 144, 496 } },
    };
    ASSERT_EQ (page->sections.size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (page->sections[(int) i]->title, juce::String (expected[i].title));
        EXPECT_EQ (page->sections[(int) i]->getBounds(), expected[i].bounds) << expected[i].title;
    }
    EXPECT_EQ (page->stepStrip.getBounds(), juce::Rectangle<int> (8, 512, 1384, 80));
}

TEST_F (PanelFixture, ShapeKnobsLineUpAcrossTheOscillatorSections)
{
    EXPECT_EQ (page->vco1Shape->getX(), 177);
    EXPECT_EQ (page->vco2Shape->getX(), 177);
    EXPECT_EQ (page->multiShapeKnob->getX(), 177);
    EXPECT_EQ (page->crossModKnob->getX() - page->vco2Shape->getX(), 59);
    EXPECT_EQ (page->vco1Wave->getBounds(), juce::Rectangle<int> (7, 27, 46, 84));
    EXPECT_EQ (page->vco1Octave->getBounds(), juce::Rectangle<int> (63, 27, 46, 92));
    EXPECT_EQ (inSection (page->joyPad, *page->joystickSection), juce::Rectangle<int> (9, 29, 168, 116));
}

TEST_F (PanelFixture, LfoPagesShowOnlyTheirControls)
{
    clickOn (page->lfoPageSwitch, 3);
    EXPECT_TRUE (page->logicPanel->isVisible());
    EXPECT_FALSE (page->lfo2Panel->isVisible());
    EXPECT_FALSE (page->lfoRateKnob->isVisible());
    EXPECT_FALSE (page->keySyncToggle->isVisible());
    EXPECT_TRUE (page->lfoPageSwitch.isVisible());

    const auto rateBounds = page->lfoRateKnob->getBounds();
    clickOn (page->lfoPageSwitch, 0);
    EXPECT_FALSE (page->logicPanel->isVisible());
    EXPECT_TRUE (page->lfoRateKnob->isVisible());
    EXPECT_TRUE (page->keySyncToggle->isVisible());
    EXPECT_EQ (page->lfoRateKnob->getBounds(), rateBounds);
    EXPECT_TRUE (sent().empty());
}

TEST_F (PanelFixture, ModUserMenuMovesOnlyTheModKnobs)
{
    const auto modTime = page->modTimeKnob->getY();
    const auto delayTime = page->delayTimeKnob->getY();
    page->modTypeBox->setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_TRUE (page->modUserBox->isVisible());
    EXPECT_EQ (page->modUserBox->getText(), "(run Scan User Slots in Setup)");
    EXPECT_EQ (page->modTimeKnob->getY(), modTime + 28);
    EXPECT_EQ (page->delayTimeKnob->getY(), delayTime);
    page->modTypeBox->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FALSE (page->modUserBox->isVisible());
    EXPECT_EQ (page->modTimeKnob->getY(), modTime);
}

TEST_F (PanelFixture, IncomingModUserTypeShowsTheUserMenuAtOnce)
{
    page->controlChangeReceived (88, 127);
    EXPECT_TRUE (page->modUserBox->isVisible());
    page->controlChangeReceived (88, 0);
    EXPECT_FALSE (page->modUserBox->isVisible());
}

TEST_F (PanelFixture, TinyPagesShrinkToNothing)
{
    for (const auto size : { juce::Point<int> (104, 104), juce::Point<int> (20, 20), juce::Point<int> (0, 0) })
    {
        page->setSize (size.x, size.y);
        for (auto* s : page->sections)
        {
            EXPECT_GE (s->getWidth(), 0);
            EXPECT_EQ (s->getHeight(), 0);
        }
    }
}
} // namespace

namespace
{
// The smallest editor (1240 x 500) leaves the page 1238 x 467 below its header.
TEST_F (PanelFixture, SectionsAndTightRowsAtTheEditorsMinimumSize)
{
    page->setSize (1238, 467);
    const std::vector<SectionBounds> expected {
        { "GLOBAL", { 8, 8, 76, 363 } },          { "JOYSTICK", { 91, 8, 164, 363 } },
        { "VOICE", { 262, 8, 93, 363 } },         { "VCO 1", { 362, 8, 334, 104 } },
        { "VCO 2", { 362, 119, 334, 104 } },      { "MULTI ENGINE", { 362, 230, 334, 141 } },
        { "MIXER", { 703, 8, 58, 363 } },         { "FILTER", { 768, 8, 70, 363 } },
        { "AMP EG", { 845, 8, 252, 97 } },        { "EG", { 845, 112, 252, 104 } },
        { "LFO", { 845, 223, 252, 148 } },        { "EFFECTS", { 1104, 8, 126, 363 } },
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (page->sections[(int) i]->getBounds(), expected[i].bounds) << expected[i].title;
    EXPECT_EQ (page->stepStrip.getBounds(), juce::Rectangle<int> (8, 379, 1222, 80));

    // Rows short of their full width narrow their knobs (not below the dial) so the last control keeps its place;
    // the Shape knobs stay in line.
    EXPECT_EQ (page->vco2Shape->getBounds(), juce::Rectangle<int> (169, 27, 44, 72));
    EXPECT_EQ (page->vco1Shape->getX(), 169);
    EXPECT_EQ (page->multiShapeKnob->getX(), 169);
    EXPECT_EQ (page->syncRingSwitch->getBounds(), juce::Rectangle<int> (271, 27, 56, 72));
    EXPECT_EQ (inSection (*page->ampEgKnobs[3], *page->ampEgSection), juce::Rectangle<int> (169, 27, 47, 72));
    EXPECT_EQ (inSection (*page->ampEgVelFader, *page->ampEgSection), juce::Rectangle<int> (223, 27, 20, 72));
    // A type menu that cannot show its names beside its toggle gets a row of its own.
    EXPECT_EQ (inSection (*page->modToggle, *page->effectsSection), juce::Rectangle<int> (7, 27, 74, 22));
    EXPECT_EQ (inSection (*page->modTypeBox, *page->effectsSection), juce::Rectangle<int> (7, 53, 112, 22));
    // A caption too long for one line takes two.
    EXPECT_EQ (page->bendCaption->getHeight(), 28);
}
} // namespace

namespace
{
// The tall stacks scroll where the page is too short for them, so every control keeps its full size and can be
// reached; where the page is tall enough nothing scrolls.
TEST_F (PanelFixture, ShortPagesScrollTheTallStacksInsteadOfCuttingThem)
{
    clickOn (*page->multiTypeSwitch, 1); // VPM: all six parameter rows
    struct Case
    {
        int width, height;
        bool joystickScrolls, multiScrolls;
    };
    for (const auto c : { Case { 1238, 467, true, true }, Case { 1406, 643, true, true },
                          Case { 1400, 900, false, false } })
    {
        page->setSize (c.width, c.height);
        const auto where = std::to_string (c.width) + " x " + std::to_string (c.height);
        EXPECT_EQ (page->joystickScroller.viewport.getVerticalScrollBar().isVisible(), c.joystickScrolls) << where;
        EXPECT_EQ (page->multiScroller.viewport.getVerticalScrollBar().isVisible(), c.multiScrolls) << where;
        for (auto* f : { page->cv2Fader, page->multiParamFaders[5], page->reverbMixFader, page->gateTimeFader })
        {
            EXPECT_EQ (f->getHeight(), f == page->multiParamFaders[5] ? 28 : 30) << where << " " << f->label;
            EXPECT_LE (f->getBottom(), f->getParentComponent()->getHeight()) << where << " " << f->label;
        }
        EXPECT_GE (page->statusLabel.getHeight(), 28) << where;
        EXPECT_EQ (page->keySyncToggle->getHeight(), 24) << where;
        EXPECT_EQ (page->egKnobs[2]->getHeight(), 72) << where;
        // Scrolling brings the last control into view.
        page->joystickScroller.viewport.setViewPosition (0, 1 << 20);
        const auto shown = page->joystickScroller.viewport.getViewArea();
        EXPECT_TRUE (shown.contains (page->cv2Fader->getBounds())) << where;
        page->joystickScroller.viewport.setViewPosition (0, 0);
    }
}
} // namespace
