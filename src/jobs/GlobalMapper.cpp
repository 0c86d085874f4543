/*
 * Adds a write-back test to BlockCapture's global data capture. The test is tracked by pending ==
 * writeBackTest together with echoSent: false means the fresh read is awaited, true means the
 * synthesizer's status reply to the echoed dump is awaited. takeAnswer stores the read in lastDump
 * or the reply text in writeBackResult and sets dumpReceived. handleDump then echoes after the
 * read and finishes after the reply, and timedOut finishes a test whose echo met silence. Outside
 * the test every override hands over to BlockCapture.
 */
#include "jobs/GlobalMapper.h"

#include "device/SysExCodec.h"

GlobalMapper::GlobalMapper (MidiIOManager& m)
    : BlockCapture (m,
                    { MinilogueXD::globalDataDumpRequest,
                      MinilogueXD::globalDataDump,
                      0,
                      "a Global capture",
                      "global-map.txt",
                      false,
                      "Global baseline captured (%n bytes). Now change ONE thing in GLOBAL 2-6 on the synth.",
                      "Global baseline captured: %n bytes.\n"
                      "Change exactly one GLOBAL 2-6 setting on the instrument, then describe it and capture again.\n",
                      "Global dump",
                      "Diff appended. Change ONE more GLOBAL setting, then capture again.",
                      { "NO BYTES CHANGED.",
                        "Either the edit was not made, or GLOBAL settings changes need a",
                        "fresh dump request to be reflected - try capturing again." } })
{
}

bool GlobalMapper::isAwaitedDump (uint8_t function) const
{
    // Only the global data dump counts as the dump a capture waits for.
    return function == MinilogueXD::globalDataDump;
}

void GlobalMapper::startWriteBackTest (const GlobalWriter& writer)
{
    // Pushing global data is what the write-back switch guards.
    if (! writer.allowWrite)
    {
        status ("Write-back is off - turn on GLOBAL write-back first.");
        return;
    }
    if (baseline.empty())
    {
        status ("No baseline yet - capture one first, then test write-back.");
        return;
    }
    // A capture or test already pending makes this return without any status.
    if (pending != none)
        return;
    // The test holds the SysEx connection from its read to the answer of its echo.
    if (! claimConnection())
        return;

    // The earlier test's label, result and echo flag are cleared, so nothing from it leaks into
    // this one.
    pending = writeBackTest;
    label = {};
    dumpReceived = false;
    tick = 0;
    writeBackResult = {};
    echoSent = false;
    // The first exchange is a plain read, and the gate expects a global data dump in answer.
    openExchange (MinilogueXD::buildRequest (midi.midiChannel.load(), MinilogueXD::globalDataDumpRequest),
                  SysExGate::dumpAnswer (MinilogueXD::globalDataDump));
    startTimer (intervalMs);
    status ("Reading the synth's Global data to echo it back...");
}

void GlobalMapper::echo()
{
    // What goes back is what the synthesizer holds now, unchanged; it is the baseline from here on.
    baseline = lastDump;
    echoSent = true;
    // The received flag and tick count are reset, so the reply and the timeout are counted from
    // the echo and not from the read.
    dumpReceived = false;
    tick = 0;
    // This time the gate expects a status answer rather than a dump.
    openExchange (MinilogueXD::buildGlobalDataDump (midi.midiChannel.load(), baseline), SysExGate::statusAnswer());
    startTimer (intervalMs);
    status ("Echoing baseline Global dump back to the synth - watching for a reply...");
}

juce::String GlobalMapper::replyText (uint8_t function)
{
    // Maps each status reply to its outcome text, for example writeCompleted to the ACK text.
    // Every other function gives an empty string.
    switch (function)
    {
        case MinilogueXD::writeCompleted: return "writeCompleted (0x21) - the synth ACKed the write.";
        case MinilogueXD::writeError: return "writeError (0x22) - the synth NAKed the write.";
        case MinilogueXD::dataLoadCompleted: return "dataLoadCompleted (0x23) - the synth ACKed the load.";
        case MinilogueXD::dataLoadError: return "dataLoadError (0x24) - the synth NAKed the load.";
        case MinilogueXD::dataFormatError: return "dataFormatError (0x26) - the synth rejected the format.";
        default: return {};
    }
}

void GlobalMapper::takeAnswer (const std::vector<uint8_t>& body)
{
    // Outside the test, the answer is handled exactly as a capture's.
    if (pending != writeBackTest)
    {
        BlockCapture::takeAnswer (body);
        return;
    }

    const auto message = MinilogueXD::parse (body);
    if (! message.valid)
        return;
    if (! echoSent)
    {
        // Before the echo, only the global dump is stored; anything else is dropped while the read
        // is still awaited.
        if (message.function == MinilogueXD::globalDataDump)
        {
            lastDump = SysExCodec::unpackFrom7Bit (message.payload);
            dumpReceived = true;
        }
        return;
    }
    // Every other answer, 0x25 included, is not the outcome.
    const auto text = replyText (message.function);
    // A function without outcome text leaves the wait running, so it ends with a listed reply or
    // with the timeout.
    if (text.isEmpty())
        return;
    writeBackResult = text;
    // Setting the flag lets handleDump finish the test with the stored text.
    dumpReceived = true;
}

void GlobalMapper::timedOut()
{
    // Silence after the echo is an outcome of the write-back test too; without the fresh data nothing was sent.
    if (pending == writeBackTest && echoSent)
        finishWriteBackTest();
    else
        BlockCapture::timedOut();
}

void GlobalMapper::handleDump()
{
    // This routes the dump: outside the test it goes to BlockCapture, after the read it triggers
    // the echo, and after the reply it ends the test.
    if (pending != writeBackTest)
        BlockCapture::handleDump();
    else if (! echoSent)
        echo();
    else
        finishWriteBackTest();
}

void GlobalMapper::finishWriteBackTest()
{
    // The test state is cleared first, so a new test or capture can start.
    pending = none;
    echoSent = false;
    // An empty result means no status reply came, so the fixed no-reply text is used.
    const auto result = writeBackResult.isNotEmpty()
                            ? writeBackResult
                            : juce::String ("no reply at all (timed out after ~3s) - the synth appears to silently "
                                            "ignore a pushed Global dump.");
    // append reports whether the lines reached the file. If not, notWrittenText is added to both
    // the status and the log.
    const bool written = append ({ "", "--- write-back test (baseline echoed back unmodified)   " + timeStamp() + " ---",
                                   "  " + result });
    const juce::String notWritten = written ? juce::String() : " " + notWrittenText();
    status ("Write-back test: " + result + notWritten);
    log ("Write-back test result:\n" + result + "\n" + (written ? juce::String() : notWrittenText() + "\n"));
}
