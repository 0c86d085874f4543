/*
 * Sets up a block capture of program dumps. The constructor passes BlockCapture its settings: the
 * request and dump functions, the file "seq-map.txt", and the prompt and no-change texts.
 * isAwaitedDump tells which incoming dump function the capture takes.
 */
#include "jobs/SeqMapper.h"

// The settings are handed over whole at construction, so the request sent, the output file and
// every prompt are fixed for this job's lifetime.
SeqMapper::SeqMapper (MidiIOManager& m)
    : BlockCapture (m,
                    { MinilogueXD::currentProgramDataDumpRequest,
                      MinilogueXD::currentProgramDataDump,
                      MinilogueXD::programDataDump,
                      "a capture",
                      "seq-map.txt",
                      true,
                      "Baseline captured (%n bytes). Now change ONE thing on the synth.",
                      "Baseline captured: %n bytes.\n"
                      "Change exactly one thing on the instrument, then describe it and capture again.\n",
                      "dump",
                      "Diff appended. Change ONE more thing, then capture again.",
                      { "NO BYTES CHANGED.",
                        "Either the edit was not made, or it lives outside the program dump",
                        "(global settings and some sequencer state may be stored separately)." } })
{
}

bool SeqMapper::isAwaitedDump (uint8_t function) const
{
    // Either dump kind counts, so a numbered program dump is taken as well as the current-program
    // dump.
    return function == MinilogueXD::currentProgramDataDump || function == MinilogueXD::programDataDump;
}
