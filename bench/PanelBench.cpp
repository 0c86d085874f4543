// The panel page: a full refresh from a program (goal: 2 ms or less), with the MIDI log off and on, and opening the
// editor from its construction to its first paint in a shown window (goal: 250 ms or less). The last needs a display
// (run under Xvfb).
#include "core/PluginProcessor.h"
#include "device/Clock.h"
#include "device/ParamLayout.h"
#include "support/NoMidiPorts.h"
#include "ui/PanelV2Component.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
// The MIDI log and the settings of this run go to a temporary home, not the user's folders.
void useTemporaryHome()
{
    static const auto home = juce::File::createTempFile ("piomega-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

std::unique_ptr<MinilogueXDAudioProcessor> quietProcessor()
{
    auto processor = std::make_unique<MinilogueXDAudioProcessor> (MinilogueXDAudioProcessor::Deliverable::plugin,
                                                                  std::make_unique<NoMidiPorts>(), Clock::system());
    processor->midi.loggingEnabled = false;
    processor->lfoEngine.stopTimer();
    processor->hostParams.stopTimer();
    // A program with something in every parameter: a VPM engine, the latch off, effects on.
    auto& program = processor->editBuffer;
    for (int offset = 16; offset < 160; ++offset)
        ParamLayout::writeByte (program, offset, (offset * 37) % 128);
    ParamLayout::writeByte (program, ParamLayout::multiType, ParamLayout::multiTypeVpm);
    return processor;
}

void panelRefresh (benchmark::State& state)
{
    useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = quietProcessor();
    PanelV2Component page (*processor);
    page.setSize (1400, 600);
    const auto isPatchLoad = state.range (0) != 0;
    for (auto _ : state)
        page.refreshFromPatch (isPatchLoad);
}
BENCHMARK (panelRefresh)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The same with the MIDI log on: each refresh appends its lines to the log file in the temporary home.
void panelRefreshWithLog (benchmark::State& state)
{
    useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = quietProcessor();
    PanelV2Component page (*processor);
    page.setSize (1400, 600);
    processor->midi.loggingEnabled = true;
    const auto isPatchLoad = state.range (0) != 0;
    for (auto _ : state)
        page.refreshFromPatch (isPatchLoad);
    processor->midi.getLogFile().deleteFile();
}
BENCHMARK (panelRefreshWithLog)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void editorOpenToFirstPaint (benchmark::State& state)
{
    useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }
    auto processor = quietProcessor();
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();
        state.PauseTiming();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        state.ResumeTiming();
    }
}
BENCHMARK (editorOpenToFirstPaint)->Iterations (10)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
