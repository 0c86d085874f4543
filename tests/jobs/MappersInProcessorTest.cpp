// The capture and mapping tools as members of the processor: a run through the processor's endpoint, and listener
// calls that reach them while the processor's destructor carries out a queued host program change.

#include "core/ProcessorFixture.h"
#include "jobs/MapperFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class MappersInProcessor : public ::testing::Test, public ProcessorFixture
{
};
} // namespace

TEST_F (MappersInProcessor, AutoMapRunsThroughTheProcessorsEndpoint)
{
    build (true);
    auto& mapper = processor->offsetMapper;
    mapper.start();
    for (int i = 0; i < 1000 && mapper.running; ++i)
    {
        mapper.timerCallback();
        processor->midi.timerCallback();
    }

    ASSERT_FALSE (mapper.running);
    const auto lines = crLfLines (mapper.getReportFile().loadFileAsString());
    ASSERT_EQ (lines.size(), 35);
    EXPECT_EQ (lines[5], "VCO1 pitch             CC  34  ->  bytes 24-25 u16: 0 -> 1016");
    // The edit-buffer writer adopted the dumps the run asked for.
    EXPECT_EQ (processor->editBuffer.bytes, synth.editBuffer);
}

TEST_F (MappersInProcessor, ToolsTakeListenerCallsWhileTheDestructorCarriesOutAHostProgramChange)
{
    build (true);
    clock.advance (2000.0);
    auto& p = *processor;
    p.offsetMapper.start();
    p.offsetMapper.timerCallback();
    p.seqMapper.requestDump (SeqMapper::baselineCapture, {});
    p.globalMapper.requestDump (GlobalMapper::baselineCapture, {});

    std::thread host ([this] { processor->setCurrentProgram (142); });
    host.join();
    processor.reset();

    EXPECT_EQ (recorder.changes, (std::vector<ProgramChangeRecorder::Change> { { 1, 42 } }));
}
