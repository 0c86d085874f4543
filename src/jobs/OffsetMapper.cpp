/*
 * Maps which bytes of the unpacked program each listed control moves. A 120 ms timer steps each
 * parameter through four phases: send CC 0, wait for a program dump, send CC 127, wait again.
 * resultLine then diffs the two dumps into one report line. Dumps reach keepDump either unasked
 * through the listener or as the answer to the request awaitDump opens on the SysEx gate; both set
 * lastDump and dumpReceived, which move clears. The run holds the SysEx connection claimed in
 * start; finish and cancel free it and the gate, and only finish writes the report.
 */
#include "jobs/OffsetMapper.h"

#include "device/EditorFolder.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "device/TextFiles.h"

#include <algorithm>

namespace
{
constexpr int bytesPerWide = 2;
constexpr int highByteWeight = 256; // little-endian 16-bit values

// Reads at and at + 1 as one little-endian value, so bytes 4 and 1 give 4 + 256 × 1 = 260.
// resultLine only passes positions whose next byte also differs, so at + 1 lies within both dumps.
int wideAt (const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] + highByteWeight * bytes[at + 1];
}
} // namespace

OffsetMapper::OffsetMapper (MidiIOManager& m)
    : midi (m), reportFile (EditorFolder::documents().getChildFile ("offset-map.txt"))
{
    midi.listeners.add (this);
}

// The timer stops first so that no tick reaches the gate or the connection after they are let go.
// Forgetting and releasing here also covers a run that is still going when the mapper is
// destroyed.
OffsetMapper::~OffsetMapper()
{
    stopTimer();
    midi.listeners.remove (this);
    midi.gate.forget (this);
    midi.releaseSysEx (this);
}

std::vector<OffsetMapper::CcParam> OffsetMapper::autoMapRows()
{
    // Listed in run order. Each row gets exactly one report line in the same order, whether its
    // dumps came or not.
    return { { "VCO1 pitch", 34 },    { "VCO1 shape", 36 },     { "VCO1 level", 39 },    { "VCO2 pitch", 35 },
             { "VCO2 shape", 37 },    { "VCO2 level", 40 },     { "Cross mod", 41 },     { "Multi shape", 54 },
             { "Multi level", 33 },   { "Multi subtype", 103 }, { "Cutoff", 43 },        { "Resonance", 44 },
             { "Amp EG A", 16 },      { "Amp EG D", 17 },       { "Amp EG S", 18 },      { "Amp EG R", 19 },
             { "EG A", 20 },          { "EG D", 21 },           { "EG int", 22 },        { "LFO rate", 24 },
             { "LFO int", 26 },       { "Mod FX time", 28 },    { "Mod FX depth", 29 },  { "Mod FX subtype", 96 },
             { "Delay time", 105 },   { "Delay depth", 106 },   { "Delay dry/wet", 107 }, { "Reverb time", 108 },
             { "Reverb depth", 109 }, { "Reverb dry/wet", 110 } };
}

juce::StringArray OffsetMapper::reportHeader()
{
    return { "=== minilogue xd automatic offset map ===",
             "Derived by moving each parameter via CC and diffing the",
             "resulting program dumps. Offsets are into the UNPACKED",
             "1024-byte patch. u16 values are little-endian.",
             "" };
}

bool OffsetMapper::start()
{
    // A second start during a run would reset index and the report mid-run, so it is refused
    // without a status.
    if (running)
        return false;
    // The run asks for the synth's program after every move: nothing else may talk SysEx meanwhile.
    if (! midi.claimSysEx (this, "Auto-Map Offsets"))
    {
        status ("Can't start - " + midi.sysExHolderName()
                + " is using the SysEx connection. Try again once it finishes.");
        return false;
    }

    // Every run restarts from the first row with a fresh header, so no lines carry over from an
    // earlier run.
    params = autoMapRows();
    phase = moveLow;
    index = 0;
    tick = 0;
    running = true;
    reportLines = reportHeader();
    status ("Auto-mapping " + juce::String ((int) params.size()) + " parameters...");
    startTimer (intervalMs);
    return true;
}

void OffsetMapper::cancel()
{
    if (! running)
        return;

    stopTimer();
    running = false;
    midi.gate.forget (this);
    midi.releaseSysEx (this);
    status ("Auto-map cancelled.");
}

void OffsetMapper::sysExReceived (const std::vector<uint8_t>& body)
{
    keepDump (body);
}

void OffsetMapper::keepDump (const std::vector<uint8_t>& body)
{
    // Dumps outside a run are ignored, so lastDump only ever holds programs read during a run.
    if (! running)
        return;

    const auto message = MinilogueXD::parse (body);
    // Only the two program dump functions are kept. Any other valid message leaves lastDump and
    // dumpReceived untouched.
    if (! message.valid
        || (message.function != MinilogueXD::currentProgramDataDump && message.function != MinilogueXD::programDataDump))
        return;

    lastDump = SysExCodec::unpackFrom7Bit (message.payload);
    dumpReceived = true;
}

void OffsetMapper::timerCallback()
{
    if (! running)
        return;

    // Past the last row the run ends here, one tick after the last parameter's report line. An
    // empty params would finish on the first tick.
    if (index < 0 || index >= (int) params.size())
    {
        finish();
        return;
    }

    const auto& param = params[(size_t) index];
    switch (phase)
    {
        case moveLow:
            move (param, lowValue);
            phase = awaitLow;
            status ("Mapping " + param.name + "  (" + juce::String (index + 1) + "/" + juce::String ((int) params.size())
                    + ")");
            break;

        case awaitLow:
            if (const auto wait = awaitDump(); wait == Wait::arrived)
            {
                // The program after the move to 0 becomes the baseline. A timeout here skips the
                // parameter without ever sending 127.
                baseline = lastDump;
                phase = moveHigh;
            }
            else if (wait == Wait::timedOut)
            {
                skip (param);
            }
            break;

        case moveHigh:
            move (param, highValue);
            phase = awaitHigh;
            break;

        case awaitHigh:
            if (const auto wait = awaitDump(); wait == Wait::arrived)
            {
                after = lastDump;
                reportLines.add (resultLine (param, baseline, after));
                nextParam();
            }
            else if (wait == Wait::timedOut)
            {
                skip (param);
            }
            break;

        default:
            // Written from outside: start the parameter again.
            phase = moveLow;
            break;
    }
}

void OffsetMapper::move (const CcParam& param, int value)
{
    midi.sendCC (param.cc, value);
    // Cleared after the CC is sent, so only a dump that arrives after this move counts. tick
    // restarts the wait's count from zero.
    dumpReceived = false;
    tick = 0;
}

OffsetMapper::Wait OffsetMapper::awaitDump()
{
    ++tick;
    // With 120 ms ticks the request goes out on tick 2, about 240 ms after the move. The wait ends
    // on tick 26, about 3.1 s after the move.
    if (tick == requestTick)
    {
        SysExGate::Exchange exchange;
        exchange.holder = this;
        exchange.name = "Auto-Map Offsets";
        exchange.message = MinilogueXD::buildRequest (midi.midiChannel.load(), MinilogueXD::currentProgramDataDumpRequest);
        exchange.expect = SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump);
        exchange.onAnswer = [this] (const std::vector<uint8_t>& body) { keepDump (body); };
        midi.gate.open (std::move (exchange));
    }

    // A dump counts on any tick after the move, also before the request went out.
    if (dumpReceived)
    {
        midi.gate.forget (this); // asked for after a dump that came unasked: its answer is not needed
        return Wait::arrived;
    }
    if (tick < timeoutTicks)
        return Wait::waiting;
    midi.gate.giveUp (this);
    return Wait::timedOut;
}

void OffsetMapper::skip (const CcParam& param)
{
    // Not retried, and not moved to 127 when the first dump is missing.
    reportLines.add (noDumpLine (param));
    nextParam();
}

void OffsetMapper::nextParam()
{
    ++index;
    phase = moveLow;
}

void OffsetMapper::finish()
{
    stopTimer();
    running = false;
    midi.gate.forget (this);
    midi.releaseSysEx (this);

    // The timer and the connection were already freed above, so a failed write still ends the run.
    // Only the status tells the user, and onComplete is not called.
    if (! TextFiles::writeWithCrLf (reportFile, reportLines.joinIntoString ("\n") + "\n"))
    {
        status ("Auto-map report NOT written - could not write " + reportFile.getFullPathName()
                + ". Check that the folder can be written to, then run the auto-map again.");
        return;
    }

    status ("Auto-map complete -> " + reportFile.getFullPathName());
    if (onComplete)
        onComplete (reportFile);
}

void OffsetMapper::status (const juce::String& text) const
{
    if (onStatus)
        onStatus (text);
}

juce::String OffsetMapper::noDumpLine (const CcParam& param)
{
    return param.name + " (CC " + juce::String (param.cc) + "): NO DUMP RECEIVED";
}

juce::String OffsetMapper::resultLine (const CcParam& param, const std::vector<uint8_t>& low,
                                       const std::vector<uint8_t>& high)
{
    // Only the bytes both dumps hold are compared, so the extra bytes of a longer dump never
    // appear in the report.
    const size_t common = std::min (low.size(), high.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < common; ++i)
        if (low[i] != high[i])
            differing.push_back (i);

    // Neighbouring differing bytes are read as one little-endian 16-bit value, pairs taken from the run's start.
    juce::StringArray items;
    // Differing positions 10, 11, 12 and 20 give a u16 item for bytes 10-11, then u8 items for 12
    // and 20. k advances by two after a pair, so a run of three is split into a pair and then a
    // single.
    for (size_t k = 0; k < differing.size();)
    {
        const size_t at = differing[k];
        if (k + 1 < differing.size() && differing[k + 1] == at + 1)
        {
            items.add ("bytes " + juce::String ((int) at) + "-" + juce::String ((int) at + 1)
                       + " u16: " + juce::String (wideAt (low, at)) + " -> " + juce::String (wideAt (high, at)));
            k += bytesPerWide;
        }
        else
        {
            items.add ("byte " + juce::String ((int) at) + " u8: " + juce::String (low[at]) + " -> "
                       + juce::String (high[at]));
            ++k;
        }
    }
    // Identical dumps, or dumps with no bytes in common, give the single no-change item.
    if (items.isEmpty())
        items.add ("no change (parameter may not be CC-controllable)");

    // Names are padded to 22 characters and CC numbers to 3. For names up to 22 characters, this
    // starts the items in one column.
    return param.name.paddedRight (' ', nameWidth) + " CC " + juce::String (param.cc).paddedLeft (' ', ccWidth)
           + "  ->  " + items.joinIntoString ("; ");
}
