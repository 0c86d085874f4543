// The panel page: a full refresh from a program (goal: 2 ms or less), with the MIDI log off and on, and opening the
// editor from its construction to its first paint in a shown window: again and again in one process (goal: 250 ms or
// less), and the first open of a process, in fresh processes in turn with the least JUCE window that draws with the
// same fonts (goal: at most 1.5 times that window). The window benchmarks need a display (run under Xvfb); they use
// the window manager running there or start openbox.
#include "WindowManager.h"
#include "core/PluginProcessor.h"
#include "device/Clock.h"
#include "device/ParamLayout.h"
#include "support/NoMidiPorts.h"
#include "ui/PanelV2Component.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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
    if (const auto missing = WindowManager::ensureRunning(); missing.isNotEmpty())
    {
        state.SkipWithError (missing.toRawUTF8());
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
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

//==============================================================================
// One run of the first-open probe in a fresh process: milliseconds from creating what it opens to its first paint,
// or a negative number when the run failed.
double firstOpenMs (const char* what)
{
    constexpr int giveUpMs = 60000; // a probe that never gets its window painted
    juce::ChildProcess probe;
    if (! probe.start (juce::StringArray { PIOMEGA_FIRST_OPEN_PROBE, what }))
        return -1.0;
    if (! probe.waitForProcessToFinish (giveUpMs))
    {
        probe.kill();
        return -1.0;
    }
    const auto output = probe.readAllProcessOutput();
    if (probe.getExitCode() != 0 || ! output.contains ("first_paint_ms="))
        return -1.0;
    return output.fromFirstOccurrenceOf ("first_paint_ms=", false, false).getDoubleValue();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// What a user waits for the first time the window opens in a run of the program: the editor's first open in each of
// ten fresh processes, each followed by a fresh process opening the least JUCE window with the same fonts, so that a
// machine that speeds up or slows down affects both alike. Reports the medians and their ratio.
void editorFirstOpenInFreshProcess (benchmark::State& state)
{
    constexpr int processes = 10;
    useTemporaryHome(); // inherited by the probes: their settings and logs land there
    if (const auto missing = WindowManager::ensureRunning(); missing.isNotEmpty())
    {
        state.SkipWithError (missing.toRawUTF8());
        return;
    }
    std::vector<double> editor, window;
    for (auto _ : state)
    {
        for (int run = 0; run < processes; ++run)
        {
            editor.push_back (firstOpenMs ("editor"));
            window.push_back (firstOpenMs ("window"));
            if (editor.back() < 0.0 || window.back() < 0.0)
            {
                state.SkipWithError ("a first-open probe failed");
                return;
            }
        }
        state.SetIterationTime (median (editor) / 1000.0);
    }
    state.counters["editor_ms"] = median (editor);
    state.counters["window_ms"] = median (window);
    state.counters["x_window"] = median (editor) / median (window);
}
BENCHMARK (editorFirstOpenInFreshProcess)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
