// Menus that follow the engine type and the user units the synthesizer holds.
#include "ui/PanelFixture.h"

#include "device/ParamLayout.h"

namespace
{
// Scans the delay type table for a band whose name matches exactly and returns its index, or -1
// when no band has that name.
int delayItemOf (const char* name)
{
    for (int i = 0; i < EffectTypes::delay.count; ++i)
        if (juce::String (EffectTypes::delay.bands[i].name) == name)
            return i;
    return -1;
}

// Each engine type keeps its own remembered subtype. VPM gets index 5 without notification and
// NOISE index 3 with it, and switching back to either restores its text and its Shape knob label.
TEST_F (PanelFixture, EachEngineTypeGetsBackTheSubtypeLastShown)
{
    clickOn (*page->multiTypeSwitch, 1); // VPM
    page->multiSubtypeBox->setSelectedItemIndex (5, juce::dontSendNotification); // "Saw2"
    clickOn (*page->multiTypeSwitch, 2); // NOISE
    // NOISE has four subtypes, so index 3 is its last.
    EXPECT_EQ (page->multiSubtypeBox->getNumItems(), 4);
    page->multiSubtypeBox->setSelectedItemIndex (3, juce::sendNotificationSync); // "Decim"
    EXPECT_EQ (page->multiShapeKnob->label, "Rate");
    clickOn (*page->multiTypeSwitch, 1);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "Saw2");
    EXPECT_EQ (page->multiShapeKnob->label, "Mod Depth");
    clickOn (*page->multiTypeSwitch, 2);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "Decim");
}

TEST_F (PanelFixture, FirstSwitchToUserTakesTheProgramsOscillator)
{
    // Menu items show the slot plus one: slot 2, "waves", becomes "3 - waves".
    processor().userSlotScanner.names[4] = { { 0, "a" }, { 2, "waves" } };
    processor().editBuffer.bytes[ParamLayout::multiType] = 0; // a NOISE program
    processor().editBuffer.bytes[ParamLayout::userOscillator] = 9; // beyond the list: the last item
    // The page is built again so that it reads the edit buffer and scan set just above rather than
    // what it saw in the fixture.
    page = std::make_unique<PanelV2Component> (processor());
    clickOn (*page->multiTypeSwitch, 0);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "3 - waves");
    EXPECT_EQ (page->multiShapeKnob->label, "Shape");
}

// Unit rows take each parameter's name and range. With "%" as its unit text, Depth spans every
// byte value. Steps (0 to 9) is shown as 1 to 10. Wide (0 to 300) overflows a byte and is also
// capped at 256. Only the first six of the seven names get rows.
TEST_F (PanelFixture, UserRowsTakeTheNamesAndRangesOfTheUnit)
{
    auto& scanner = processor().userSlotScanner;
    scanner.names[4] = { { 1, "myosc" } };
    scanner.params[4][1] = { { "Depth", 0, 100, "%" }, { "Steps", 0, 9, "" }, { "Wide", 0, 300, "" },
                             { "Four", 0, 1, "" },     { "Five", 0, 1, "" },  { "Six", 0, 1, "" },
                             { "Seven", 0, 1, "" } };
    // Row 1's byte is 0, which the Steps row shows as 1.
    processor().editBuffer.bytes[ParamLayout::userParams + 1] = 0;
    // Leaving USER and coming back makes the page take up the scanned unit.
    clickOn (*page->multiTypeSwitch, 1);
    clickOn (*page->multiTypeSwitch, 0);
    ASSERT_EQ (page->multiSubtypeBox->getText(), "2 - myosc");

    const auto& rows = page->multiParamFaders;
    EXPECT_EQ (rows[0]->label, "Depth");
    EXPECT_EQ (rows[0]->slider.getMaximum(), 256.0); // a unit text gives every byte
    EXPECT_EQ (rows[1]->slider.getMinimum(), 1.0);
    EXPECT_EQ (rows[1]->slider.getMaximum(), 10.0);
    EXPECT_EQ (rows[1]->valueText(), "1");            // byte 0 shows 1
    EXPECT_EQ (rows[2]->slider.getMaximum(), 256.0);  // beyond a byte
    EXPECT_EQ (rows[5]->label, "Six");                // seven names, six rows
    for (auto* f : rows)
        EXPECT_TRUE (f->isVisible());
}

// With nothing scanned, the menu holds only the hint and the rows keep their generic names.
TEST_F (PanelFixture, NoScanShowsTheHintAndTheGenericRows)
{
    clickOn (*page->multiTypeSwitch, 1);
    clickOn (*page->multiTypeSwitch, 0);
    EXPECT_EQ (page->multiSubtypeBox->getText(), "(run Scan User Slots in Setup)");
    EXPECT_EQ (page->multiParamFaders[0]->label, "User Param 1");
}

TEST_F (PanelFixture, DelayUserItemsCarryTheScannedNames)
{
    // The delay band named "USER 3" takes the scanned name of slot 2. Clearing the scan and hiding
    // then showing the page brings the plain name back, and none of this sends MIDI.
    const auto item = delayItemOf ("USER 3");
    processor().userSlotScanner.names[2] = { { 2, "echo" } };
    page->refreshFxUserSlotNames();
    EXPECT_EQ (page->delayTypeBox->getItemText (item), "USER 3 - echo");
    processor().userSlotScanner.names.clear();
    page->setVisible (false);
    page->setVisible (true); // becoming visible takes the new scan up
    EXPECT_EQ (page->delayTypeBox->getItemText (item), "USER 3");
    EXPECT_TRUE (sent().empty());
}
} // namespace
