/*
 * Checks that a default-built processor offers 500 programs named one-based in three digits, with
 * an empty name past the end.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, NamesFiveHundredProgramsFromOne)
{
    MinilogueXDAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 500);
    EXPECT_EQ (processor.getProgramName (0), "001");
    EXPECT_EQ (processor.getProgramName (499), "500");
    EXPECT_EQ (processor.getProgramName (500), "");
}
