// The panel page's frame: the software-LFO baselines of a refresh, setters reached by incoming MIDI and host moves,
// the writers' status, and the hooks it clears.
#include "core/ProcessorFixture.h"
#include "ui/PanelV2Component.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int cutoffTarget = 50;

class PanelV2ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        page = std::make_unique<PanelV2Component> (processor());
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    ProcessorFixture fixture;
    std::unique_ptr<PanelV2Component> page;
};

TEST_F (PanelV2ComponentTest, ConstructionAsksForTheGlobalDataAndRegisters)
{
    EXPECT_EQ (fixture.synth.count (0x0E), 1);
    EXPECT_TRUE (processor().midi.listeners.contains (page.get()));
    EXPECT_TRUE (processor().hostParams.onCcFromHost != nullptr);
    EXPECT_TRUE (processor().hostParams.onNrpnFromHost != nullptr);
    EXPECT_TRUE (page->stepStrip.isVisible());
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG REFRESH isPatchLoad=0 baselinesWritten=31 "
                                                "skippedBecauseModulated=0"),
               1);
}

struct RefreshCase
{
    const char* name;
    bool isPatchLoad;
    int depth;
    const char* logLine;
};

class PanelRefresh : public PanelV2ComponentTest, public ::testing::WithParamInterface<RefreshCase>
{
};

TEST_P (PanelRefresh, BaselinesOfDrivenParametersAreKeptUnlessAProgramWasLoaded)
{
    const auto& c = GetParam();
    auto& engine = processor().lfoEngine;
    engine.setDepth (0, c.depth);
    engine.setTarget (0, cutoffTarget);
    engine.setDepth (1, c.depth);
    engine.setTarget (1, cutoffTarget); // a target driven twice counts once
    const auto before = fixture.countLogLinesContaining (c.logLine);
    page->refreshFromPatch (c.isPatchLoad);
    EXPECT_EQ (fixture.countLogLinesContaining (c.logLine), before + 1);
    EXPECT_FALSE (page->updatingFromSynth);
    EXPECT_FALSE (page->arpLatched);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PanelRefresh,
    ::testing::Values (
        RefreshCase { "FollowingModulated", false, 20, "isPatchLoad=0 baselinesWritten=30 skippedBecauseModulated=1" },
        RefreshCase { "FollowingDepthZero", false, 0, "isPatchLoad=0 baselinesWritten=31 skippedBecauseModulated=0" },
        RefreshCase { "PatchLoadModulated", true, 20, "isPatchLoad=1 baselinesWritten=31 skippedBecauseModulated=0" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PanelV2ComponentTest, IncomingAndHostValuesReachTheirSetters)
{
    std::vector<std::pair<int, int>> shown;
    page->ccSetters[43] = [&] (int v) { shown.push_back ({ 43, v }); };
    page->nrpnSetters[63] = [&] (int v) { shown.push_back ({ 63, v }); };

    page->controlChangeReceived (43, 700);
    page->controlChangeReceived (1, 5); // no setter
    page->nrpnReceived (63, 90);
    page->nrpnReceived (64, 1);         // no setter
    processor().hostParams.onCcFromHost (43, 12);
    processor().hostParams.onNrpnFromHost (63, 7);
    processor().hostParams.onCcFromHost (2, 7);

    EXPECT_EQ (shown, (std::vector<std::pair<int, int>> { { 43, 700 }, { 63, 90 }, { 43, 12 }, { 63, 7 } }));
}

TEST_F (PanelV2ComponentTest, RefreshShowsTheJoystickRoutingOfTheProgram)
{
    std::vector<std::pair<int, int>> shown;
    for (int nrpn = 34; nrpn <= 37; ++nrpn)
        page->nrpnSetters[nrpn] = [&shown, nrpn] (int v) { shown.push_back ({ nrpn, v }); };
    auto& bytes = processor().editBuffer.bytes;
    bytes[113] = 3;
    bytes[114] = 150;
    bytes[115] = 7;
    bytes[116] = 20;
    page->refreshFromPatch (false);
    EXPECT_EQ (shown, (std::vector<std::pair<int, int>> { { 34, 3 }, { 35, 150 }, { 36, 7 }, { 37, 20 } }));
}

TEST_F (PanelV2ComponentTest, EchoOfADrivenParameterIsOnlyLogged)
{
    int calls = 0;
    page->ccSetters[43] = [&] (int) { ++calls; };
    auto& engine = processor().lfoEngine;
    engine.setDepth (0, 30);
    engine.setTarget (0, cutoffTarget); // Cutoff, CC 43
    page->controlChangeReceived (43, 512);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (fixture.countLogLinesContaining ("LFODIAG RX-CC IGNORED-GUI cc=43 value=512"), 1);
}

TEST_F (PanelV2ComponentTest, WritersStatusReachesTheStatusLine)
{
    processor().globalWriter.status = "global text";
    page->changeListenerCallback (&processor().globalWriter);
    EXPECT_EQ (page->statusLabel.getText(), "global text");

    processor().editBufferWriter.status = "edit text";
    page->changeListenerCallback (&processor().editBufferWriter);
    EXPECT_EQ (page->statusLabel.getText(), "edit text");
    EXPECT_FALSE (page->updatingFromSynth);
}

TEST_F (PanelV2ComponentTest, RandomizeSaysSo)
{
    page->randomizePatch();
    EXPECT_EQ (page->statusLabel.getText(), "Randomized.");
}

TEST_F (PanelV2ComponentTest, DestroyedPageLeavesNoHookOrRegistration)
{
    auto* raw = page.get();
    page.reset();
    EXPECT_TRUE (processor().hostParams.onCcFromHost == nullptr);
    EXPECT_TRUE (processor().hostParams.onNrpnFromHost == nullptr);
    EXPECT_FALSE (processor().midi.listeners.contains (raw));
    processor().editBufferWriter.sendSynchronousChangeMessage(); // no listener left to reach
}
} // namespace
