#pragma once

#include "core/ProcessorFixture.h"
#include "jobs/MapperFixture.h"
#include "pages/SetupComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// The setup page on a processor wired to the simulated synthesizer, with the files it would show recorded instead
// of opened; every test starts without capture reports.
class SetupToolsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        auto& p = processor();
        for (const auto& file : { p.seqMapper.getReportFile(), p.globalMapper.getReportFile(),
                                  p.offsetMapper.getReportFile() })
            file.deleteFile();
        buildPage();
    }

    void TearDown() override { page.reset(); }

    void buildPage()
    {
        page.reset();
        page = std::make_unique<SetupComponent> (processor());
        page->opener.run = [this] (FileOpener::Action action, const juce::File& file) {
            shown.emplace_back (action, file);
            return FileOpener::Outcome::started;
        };
        deliver(); // the page's global read at construction
        // Nothing runs on the clock behind the tests' backs; the read's texts reach the page now.
        processor().stopTicking();
        UiTestSupport::deliverPostedMessages();
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    // What the synthesizer sent reaches the listeners; the writers and mappers take one tick each.
    void deliver()
    {
        processor().midi.timerCallback();
    }

    void tickMappers()
    {
        deliver();
        processor().seqMapper.timerCallback();
        processor().globalMapper.timerCallback();
    }

    static void chooseId (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::dontSendNotification);
        box.onChange();
    }

    static void click (juce::Button& button) { button.onClick(); }

    juce::String status() const { return page->statusLabel.getText(); }

    ProcessorFixture fixture;
    std::unique_ptr<SetupComponent> page;
    std::vector<std::pair<FileOpener::Action, juce::File>> shown;
};
