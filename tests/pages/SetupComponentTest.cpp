// The setup page's frame: its first global read, the link status, the global writer's status, and the MIDI
// channel that follows a global dump only once it was sent.
#include "core/ProcessorFixture.h"
#include "pages/SetupComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class SetupComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        processor().midi.onChannelChanged = [this] { ++channelCalls; };
        page = std::make_unique<SetupComponent> (processor());
    }

    void TearDown() override
    {
        page.reset();
        processor().midi.onChannelChanged = nullptr;
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    // Runs the global writer until its exchange is done and delivers its change messages.
    void runWriter()
    {
        for (int i = 0; i < 8; ++i)
        {
            processor().globalWriter.timerCallback();
            processor().midi.timerCallback();
        }
        UiTestSupport::pumpMessages (20);
    }

    ProcessorFixture fixture;
    std::unique_ptr<SetupComponent> page;
    int channelCalls = 0;
};

TEST_F (SetupComponentTest, ReadsTheGlobalDataWithoutTakingItsChannel)
{
    EXPECT_EQ (fixture.synth.count (0x0E), 1); // the page's first read
    runWriter();
    fixture.synth.globalData[SetupComponent::midiChannelByte] = 9;
    fixture.synth.sendGlobalDump(); // adopted unasked: still only a read
    runWriter();
    EXPECT_EQ (processor().globalWriter.globalData, fixture.synth.globalData);
    EXPECT_EQ (processor().midi.midiChannel.load(), 0);
    EXPECT_EQ (channelCalls, 0);
    EXPECT_EQ (page->statusLabel.getText(), processor().globalWriter.status);
    EXPECT_FALSE (page->statusLabel.getText().isEmpty());
}

TEST_F (SetupComponentTest, ChannelFollowsADumpThatWasSent)
{
    runWriter();
    processor().globalWriter.requestWrite ([] (std::vector<uint8_t>& data) {
        data[SetupComponent::midiChannelByte] = 4;
    });
    runWriter();
    EXPECT_EQ (fixture.synth.globalData[SetupComponent::midiChannelByte], 4); // went out on the old channel
    EXPECT_EQ (processor().midi.midiChannel.load(), 4);
    EXPECT_EQ (channelCalls, 1);
}

TEST_F (SetupComponentTest, WrittenChannelIsLimitedToSixteen)
{
    page->globalDataWritten (std::vector<uint8_t> (64, 0x7F));
    EXPECT_EQ (processor().midi.midiChannel.load(), 15);
    page->globalDataWritten (std::vector<uint8_t> (16, 3)); // too short to hold the channel
    EXPECT_EQ (processor().midi.midiChannel.load(), 15);
}

TEST_F (SetupComponentTest, OtherBroadcastersChangeNothing)
{
    page->statusLabel.setText ("kept", juce::dontSendNotification);
    page->changeListenerCallback (&processor().editBufferWriter);
    EXPECT_EQ (page->statusLabel.getText(), "kept");
}

TEST_F (SetupComponentTest, LinkStatusFollowsEverySecond)
{
    EXPECT_EQ (page->linkStatusLabel.getText(), processor().midi.linkStatus);
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (page->getTimerInterval(), 1000);
    processor().midi.linkStatus = "Direct hardware link: something else";
    page->timerCallback();
    EXPECT_EQ (page->linkStatusLabel.getText(), "Direct hardware link: something else");
}

TEST_F (SetupComponentTest, DestroyedPageLeavesNoCallback)
{
    page.reset();
    EXPECT_TRUE (processor().globalWriter.onWritten == nullptr);
    processor().globalWriter.requestWrite ([] (std::vector<uint8_t>& data) { data[20] ^= 1; });
    runWriter(); // a dump sent now reaches no page
    EXPECT_EQ (channelCalls, 0);
}
} // namespace
