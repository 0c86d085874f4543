#pragma once

#include "core/ProcessorFixture.h"
#include "device/PatchData.h"
#include "ui/PanelV2Component.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A panel page on a processor wired to the simulated synthesizer, laid out at 1400 x 600. The processor's timers are
// stopped, so nothing but the page's own callbacks sends; no user unit is known unless a test names one.
class PanelFixture : public ::testing::Test
{
protected:
    static constexpr int pageWidth = 1400;
    static constexpr int pageHeight = 600;

    void SetUp() override
    {
        fixture.build (true);
        auto& p = processor();
        p.stopTicking();
        p.userSlotScanner.names.clear();
        p.userSlotScanner.params.clear();
        fixture.clock.advance (2000.0);
        page = std::make_unique<PanelV2Component> (p);
        page->setSize (pageWidth, pageHeight);
        forgetTraffic();
    }

    MinilogueXDAudioProcessor& processor() { return *fixture.processor; }

    // Drops what was sent and queued so far.
    void forgetTraffic()
    {
        fixture.synth.receivedOther.clear();
        processor().editBufferWriter.edits.clear();
        processor().globalWriter.edits.clear();
    }

    // Every channel message the synthesizer received since the last forgetTraffic, as "cc N V" or "bend L H".
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const auto& m : fixture.synth.receivedOther)
        {
            if (m.isController())
                out.push_back ("cc " + std::to_string (m.getControllerNumber()) + " "
                               + std::to_string (m.getControllerValue()));
            else if (m.isPitchWheel())
                out.push_back ("bend " + std::to_string (m.getRawData()[1]) + " " + std::to_string (m.getRawData()[2]));
            else
                out.push_back ("other");
        }
        return out;
    }

    // The queued program edits applied to an empty record: the bytes they write.
    PatchData editedProgram()
    {
        PatchData program;
        program.bytes.clear();
        for (const auto& edit : processor().editBufferWriter.edits)
            edit (program);
        return program;
    }

    std::vector<uint8_t> editedGlobals()
    {
        std::vector<uint8_t> data (16, 0xEE);
        for (const auto& edit : processor().globalWriter.edits)
            edit (data);
        return data;
    }

    ProcessorFixture fixture;
    std::unique_ptr<PanelV2Component> page;
};

// A click in the middle of a switch's segment, as the user makes it.
inline void clickOn (XdSegmented& s, int segment)
{
    const auto r = s.segmentBounds()[segment];
    s.mouseDown (UiTestSupport::mouseAt (s, (float) r.getCentreX(), (float) r.getCentreY()));
}

inline std::vector<std::string> nrpn (int number, int value)
{
    return { "cc 99 0", "cc 98 " + std::to_string (number), "cc 6 " + std::to_string (value) };
}

inline std::vector<std::string> concat (std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}
