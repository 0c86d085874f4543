// The librarian page's own exchanges with the synthesizer: the current-program fetch, following the synthesizer's
// program changes, recalling a slot, the page's SysEx handler, and the answers of the page's exchanges, each taken by
// the handlers of the exchange that asked.
#include "pages/LibrarianComponent.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"

#include <utility>

namespace
{
constexpr int programsPerBank = 100;
constexpr size_t functionIndex = 5; // the function byte of a well-formed body

// The name as stored, white space trimmed at both ends: names are compared byte for byte.
std::string trimmedName (const PatchData& program)
{
    const auto name = program.getName();
    const auto isSpace = [] (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && isSpace (name[begin]))
        ++begin;
    while (end > begin && isSpace (name[end - 1]))
        --end;
    return name.substr (begin, end - begin);
}
} // namespace

void LibrarianComponent::fetchCurrentPatch (const juce::String& status, int)
{
    if (status.isNotEmpty())
        report.action (status);
    else
        report.release();
    // A requested fetch is never compared with a slot, and no newer fetch takes its place: its answer is the
    // user's result.
    requestCurrentProgram (-1, true, "reading the synth's current sound");
}

void LibrarianComponent::openExchange (std::vector<uint8_t> message, SysExGate::Expect expect,
                                       const juce::String& waitingFor, bool background, const juce::String& readOf,
                                       std::function<void (const std::vector<uint8_t>&)> onAnswer,
                                       std::function<void()> onTimeout, int kind)
{
    auto& midi = processor.midi;
    SysExGate::Exchange exchange;
    exchange.holder = this;
    exchange.name = "the Librarian";
    exchange.message = std::move (message);
    exchange.expect = std::move (expect);
    exchange.readOf = readOf;
    exchange.timeoutMs = replyTimeoutMs;
    exchange.onAnswer = std::move (onAnswer);
    exchange.onTimeout = std::move (onTimeout);
    exchange.kind = kind;
    const auto busy = midi.busyName();
    if (midi.gate.open (std::move (exchange)) == SysExGate::Opened::queued)
    {
        const auto text = "Waiting for " + busy + " to finish before " + waitingFor + "...";
        if (background)
            report.background (text);
        else
            report.action (text);
    }
}

void LibrarianComponent::requestCurrentProgram (int compareSlot, bool userAsked, const juce::String& waitingFor)
{
    // Only a fetch of the background gives way to a newer one: the newest program wins. A recall's fetch may send the
    // slot's program, and the user's own fetch owes the user its result, so neither is dropped.
    openExchange (MinilogueXD::buildRequest (processor.midi.midiChannel.load(),
                                             MinilogueXD::currentProgramDataDumpRequest),
                  SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), waitingFor, true,
                  userAsked ? juce::String() : juce::String ("the synth's current program"),
                  [this, compareSlot, userAsked] (const std::vector<uint8_t>& body) {
                      takeFetchAnswer (body, compareSlot, userAsked);
                  },
                  [this, userAsked] {
                      reportOutcome ("No reply from the synth - nothing was read. Check the MIDI output is "
                                     "\"minilogue xd SOUND\".",
                                     true, userAsked);
                  },
                  fetchExchange);
}

void LibrarianComponent::dropFetchesForRestore()
{
    // The restored program stays until the user or the synthesizer changes program.
    const auto log = [this] (const juce::String& which) {
        processor.midi.logLine ("LIBRARIAN FETCH DROPPED  " + which + " (a state restore came after it)");
    };
    bool dropped = false;
    if (startupFetch.isScheduled())
    {
        startupFetch.cancel();
        log ("startup");
        dropped = true;
    }
    if (delayedFetch.isScheduled())
    {
        delayedFetch.cancel();
        ++followGeneration;
        log ("program=" + delayedFetch.request.label);
        dropped = true;
    }
    // Its answer, should one still come, goes to nobody: nor to the edit-buffer writer, which would adopt it.
    if (const int sent = processor.midi.gate.withdraw (this, fetchExchange); sent > 0)
    {
        log ("requests=" + juce::String (sent));
        dropped = true;
    }
    if (dropped)
        report.background ("The host restored its project - the synth's program was not fetched over it.");
}

// ---- follow and recall --------------------------------------------------------------------------------------------

void LibrarianComponent::programChangeReceived (int bank, int program)
{
    if (! followToggle.getToggleState() || processor.offsetMapper.running || processor.userSlotScanner.running)
        return;

    const auto label = bank >= 0 ? PatchLibrary::slotLabel (bank * programsPerBank + program)
                                 : "?" + juce::String (program + 1).paddedLeft ('0', 2);
    report.background ("Synth switched to " + label + " - fetching...");
    // Only a program the library has a slot for is compared with that slot.
    const int slot = bank * programsPerBank + program;
    const bool known = bank >= 0 && juce::isPositiveAndBelow (program, programsPerBank) && isSlot (slot);
    delayedFetch.schedule ({ label, ++followGeneration, known ? slot : -1, false });
}

void LibrarianComponent::runDelayedFetch (const DelayedFetch::Request& request)
{
    // A later program change or recall has taken over.
    if (request.generation != followGeneration)
        return;
    report.background ("Loading " + request.label + " from synth...");
    requestCurrentProgram (request.slot, request.recall, "loading " + request.label);
}

void LibrarianComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    recallSlot (row);
}

void LibrarianComponent::recallSlot (int row)
{
    if (! isSlot (row))
        return;
    selectSlot (row);
    processor.midi.sendProgramChange (row / programsPerBank, row % programsPerBank);
    applySlotRouting (row);
    const auto label = PatchLibrary::slotLabel (row);
    report.action ("Told the synth to load " + label + " - fetching...");
    delayedFetch.schedule ({ label, ++followGeneration, row, true });
}

void LibrarianComponent::applySlotRouting (int slot)
{
    auto& engine = processor.lfoEngine;
    if (! processor.library.hasLfo[(size_t) slot])
    {
        // As a program change does: every routing off.
        engine.programChangeReceived (slot / programsPerBank, slot % programsPerBank);
        return;
    }

    // Each depth goes in before its target, so that a new joystick route sends the slot's range.
    const auto s = SoftwareLfoEngine::keptInRange (processor.library.lfoSnapshots[(size_t) slot]);
    engine.setLfoSettings (0, s.lfo2);
    engine.setDepth (0, s.lfo2.depth);
    engine.setTarget (0, s.lfo2.target);
    engine.setLfoSettings (1, s.lfo3);
    engine.setDepth (1, s.lfo3.depth);
    engine.setTarget (1, s.lfo3.target);
    engine.setLogicFunction (s.logicFunction);
    engine.setLogicDepth (s.logicDepth);
    engine.setLogicTarget (s.logicTarget);
    engine.setXfadeDepth (s.xfadeDepth);
    engine.setXfadeTarget (s.xfadeTarget);
    engine.setXfadeMix (s.xfadeMix);
}

// ---- replies ------------------------------------------------------------------------------------------------------

void LibrarianComponent::sysExReceived (const std::vector<uint8_t>& body)
{
    // The page's own exchanges are answered through the SysEx gate; what arrives here nobody asked for.
    if (processor.userSlotScanner.running || (loader != nullptr && loader->running) || processor.offsetMapper.running)
        return;

    const auto parsed = MinilogueXD::parse (body);
    if (! parsed.valid)
    {
        const int function = body.size() > functionIndex ? body[functionIndex] : 0;
        report.background (juce::String::formatted ("Received unrecognized SysEx (status byte 0x%02X)", function));
    }
}

juce::String LibrarianComponent::programIn (const std::vector<uint8_t>& body, std::vector<uint8_t>& program)
{
    const auto parsed = MinilogueXD::parse (body);
    if (parsed.function != MinilogueXD::currentProgramDataDump)
        return "The synth refused the request (it may be busy) - nothing was read.";
    program = SysExCodec::unpackFrom7Bit (parsed.payload);
    // Never adopted, so never written back to the synthesizer either.
    if (program.size() < PatchData::programSize)
        return "The synth's dump was incomplete (" + juce::String ((int) program.size()) + " of "
               + juce::String ((int) PatchData::programSize) + " bytes) - nothing was taken.";
    return {};
}

void LibrarianComponent::takeFetchAnswer (const std::vector<uint8_t>& body, int compareSlot, bool userAsked)
{
    std::vector<uint8_t> program;
    const auto failure = programIn (body, program);
    if (failure.isNotEmpty())
        reportOutcome (failure, true, userAsked);
    else
        takeFetchReply (std::move (program), compareSlot, userAsked);
}

void LibrarianComponent::adoptSynthProgram (PatchData program)
{
    processor.editBuffer = std::move (program);
    processor.correctDumpForModulation (processor.editBuffer, "Librarian");
}

void LibrarianComponent::takeFetchReply (std::vector<uint8_t> bytes, int compareSlot, bool userAsked)
{
    PatchData synthProgram (std::move (bytes));
    const int slot = compareSlot;
    // While a bulk job holds the connection nothing is sent: the synth's acknowledgement would answer the job.
    if (isLoaded (slot) && ! sysExConnectionBusy())
    {
        const auto slotName = trimmedName (processor.library.slots[(size_t) slot]);
        if (! slotName.empty() && slotName != trimmedName (synthProgram))
        {
            // The synthesizer holds something else under that number: the library's version is played instead.
            // Until the synthesizer confirms it, the editor holds what the synthesizer plays.
            // (The edit-buffer writer has taken the same answer and told the pages.)
            const auto synthName = synthProgram.getDisplayName().trim();
            adoptSynthProgram (std::move (synthProgram));
            sendLibraryVersion (slot, synthName, userAsked);
            return;
        }
    }

    adoptSynthProgram (std::move (synthProgram));
    reportOutcome ("Received current patch: " + quoted (processor.editBuffer.getDisplayName()), false, userAsked);
    if (onPatchLoaded)
        onPatchLoaded (false);
}

void LibrarianComponent::sendLibraryVersion (int slot, const juce::String& synthName, bool userAsked)
{
    const auto label = PatchLibrary::slotLabel (slot);
    const auto own = processor.library.slots[(size_t) slot];
    openExchange (MinilogueXD::buildCurrentProgramDump (processor.midi.midiChannel.load(), own.bytes),
                  SysExGate::statusAnswer(), "sending " + label, ! userAsked, {},
                  [this, label, own, synthName, userAsked] (const std::vector<uint8_t>& answer) {
                      const auto f = answer[functionIndex];
                      if (f != MinilogueXD::dataLoadCompleted && f != MinilogueXD::writeCompleted)
                      {
                          reportOutcome ("The synth REFUSED " + label + " for its edit buffer - it still plays its "
                                         "own program there.",
                                         true, userAsked);
                          return;
                      }
                      processor.editBuffer = own;
                      if (onPatchLoaded)
                          onPatchLoaded (true);
                      reportOutcome (label + " " + quoted (own.getDisplayName().trim())
                                         + " sent to the edit buffer (the synth's own program there is "
                                         + quoted (synthName) + ") - play it, then Write on the synth to keep it.",
                                     false, userAsked);
                  },
                  [this, label, userAsked] {
                      reportOutcome ("The synth did not confirm " + label + " in its edit buffer. Check the MIDI "
                                     "input is \"minilogue xd KBD/KNOB\".",
                                     true, userAsked);
                  },
                  fetchExchange);
}
