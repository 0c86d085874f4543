// The Steps + Motion page's frame: the resync button, the status line that follows the sequencer session, layout.
#include "core/ProcessorFixture.h"
#include "pages/SequencerComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class SequencerComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        page = std::make_unique<SequencerComponent> (*fixture.processor);
    }

    ProcessorFixture fixture;
    std::unique_ptr<SequencerComponent> page;
};

TEST_F (SequencerComponentTest, ResyncCallsOnlyWhatTheEditorSet)
{
    page->resyncButton.triggerClick();
    UiTestSupport::pumpMessages (20); // nothing set: nothing happens
    int calls = 0;
    page->onResync = [&] { ++calls; };
    page->resyncButton.triggerClick();
    UiTestSupport::pumpMessages (20);
    EXPECT_EQ (calls, 1);
}

TEST_F (SequencerComponentTest, StatusLineFollowsTheSession)
{
    auto& session = fixture.processor->seqSession;
    session.status = "Hardware confirmed Start.";
    session.sendChangeMessage();
    UiTestSupport::pumpMessages (20);
    EXPECT_EQ (page->statusLabel.getText(), "Hardware confirmed Start.");
}

TEST_F (SequencerComponentTest, LayoutOfTheFrame)
{
    page->setSize (1400, 640);
    EXPECT_EQ (page->resyncButton.getBounds(), juce::Rectangle<int> (1230, 10, 160, 24));
    EXPECT_EQ (page->strip.getBounds(), juce::Rectangle<int> (10, 40, 1380, 80));
    EXPECT_EQ (page->statusLabel.getBounds(), juce::Rectangle<int> (10, 610, 1380, 20));

    page->setSize (15, 15); // everything clipped, nothing negative
    EXPECT_EQ (page->resyncButton.getWidth(), 0);
    EXPECT_EQ (page->statusLabel.getHeight(), 0);
}
} // namespace
