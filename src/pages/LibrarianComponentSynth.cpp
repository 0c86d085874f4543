// The librarian page's own exchanges with the synthesizer: the current-program fetch, following the synthesizer's
// program changes, recalling a slot, and the page's SysEx handler with its awaited reply (`pending`).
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
    followSlot = -1; // a requested fetch is never compared with a slot
    pending = Pending::fetchCurrent;
    sendCurrentProgramRequest();
    if (status.isNotEmpty())
        showStatus (status);
}

void LibrarianComponent::sendCurrentProgramRequest()
{
    processor.midi.sendSysEx (
        MinilogueXD::buildRequest (processor.midi.midiChannel.load(), MinilogueXD::currentProgramDataDumpRequest));
}

// ---- follow and recall --------------------------------------------------------------------------------------------

void LibrarianComponent::programChangeReceived (int bank, int program)
{
    if (! followToggle.getToggleState() || processor.offsetMapper.running || processor.userSlotScanner.running)
        return;

    const auto label = bank >= 0 ? PatchLibrary::slotLabel (bank * programsPerBank + program)
                                 : "?" + juce::String (program + 1).paddedLeft ('0', 2);
    showStatus ("Synth switched to " + label + " - fetching...");
    // Only a program the library has a slot for is compared with that slot.
    const int slot = bank * programsPerBank + program;
    const bool known = bank >= 0 && juce::isPositiveAndBelow (program, programsPerBank) && isSlot (slot);
    delayedFetch.schedule ({ label, ++followGeneration, known ? slot : -1 });
}

void LibrarianComponent::runDelayedFetch (const DelayedFetch::Request& request)
{
    // A later program change or recall has taken over.
    if (request.generation != followGeneration)
        return;
    followSlot = request.slot;
    pending = Pending::fetchCurrent;
    sendCurrentProgramRequest();
    showStatus ("Loading " + request.label + " from synth...");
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
    showStatus ("Told the synth to load " + label + " - fetching...");
    delayedFetch.schedule ({ label, ++followGeneration, row });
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
    // Replies to the bulk jobs' requests are theirs, not answers to the page's own.
    if (processor.userSlotScanner.running || (loader != nullptr && loader->running) || processor.offsetMapper.running)
        return;

    const auto parsed = MinilogueXD::parse (body);
    if (! parsed.valid)
    {
        const int function = body.size() > functionIndex ? body[functionIndex] : 0;
        showStatus (juce::String::formatted ("Received unrecognized SysEx (status byte 0x%02X)", function));
        return;
    }

    // While the bulk writer runs, or a cancelled write waits for its last dump's answer, status replies answer its
    // slots; it reports them itself.
    const bool writerRunning = writer != nullptr && (writer->running || writer->draining);
    switch (parsed.function)
    {
        case MinilogueXD::currentProgramDataDump:
        {
            if (pending != Pending::fetchCurrent && pending != Pending::captureLive)
                break;
            auto program = SysExCodec::unpackFrom7Bit (parsed.payload);
            if (program.size() < PatchData::programSize)
            {
                // Never adopted, so never written back to the synthesizer either.
                showStatus ("The synth's dump was incomplete (" + juce::String ((int) program.size()) + " of "
                            + juce::String ((int) PatchData::programSize) + " bytes) - nothing was taken.");
                pending = Pending::none;
                followSlot = -1;
                captureSlot = -1;
            }
            else if (pending == Pending::fetchCurrent)
            {
                takeFetchReply (std::move (program));
            }
            else
            {
                takeCapture (std::move (program));
            }
            break;
        }

        case MinilogueXD::writeCompleted:
        case MinilogueXD::dataLoadCompleted:
            if (pending == Pending::awaitWriteAck && ! writerRunning)
                takeWriteAck();
            break;

        case MinilogueXD::writeError:
        case MinilogueXD::dataLoadError:
        case MinilogueXD::dataFormatError:
            if (! writerRunning)
                takeErrorReply();
            break;

        default:
            break;
    }
}

void LibrarianComponent::takeFetchReply (std::vector<uint8_t> bytes)
{
    PatchData synthProgram (std::move (bytes));
    const int slot = followSlot;
    // While a bulk job holds the connection nothing is sent: the synth's acknowledgement would answer the job.
    if (isLoaded (slot) && ! sysExConnectionBusy())
    {
        const auto& own = processor.library.slots[(size_t) slot];
        const auto slotName = trimmedName (own);
        if (! slotName.empty() && slotName != trimmedName (synthProgram))
        {
            // The synthesizer holds something else under that number: the library's version is played instead.
            followSlot = -1;
            pending = Pending::none;
            processor.midi.sendSysEx (MinilogueXD::buildCurrentProgramDump (processor.midi.midiChannel.load(), own.bytes));
            processor.editBuffer = own;
            if (onPatchLoaded)
                onPatchLoaded (true);
            showStatus (PatchLibrary::slotLabel (slot) + " " + quoted (own.getDisplayName().trim())
                        + " sent to the edit buffer (the synth's own program there is "
                        + quoted (synthProgram.getDisplayName().trim()) + ") - play it, then Write on the synth to keep it.");
            return;
        }
    }

    followSlot = -1;
    processor.editBuffer = std::move (synthProgram);
    processor.correctDumpForModulation (processor.editBuffer, "Librarian");
    pending = Pending::none;
    showStatus ("Received current patch: " + quoted (processor.editBuffer.getDisplayName()));
    if (onPatchLoaded)
        onPatchLoaded (false);
}

void LibrarianComponent::takeWriteAck()
{
    if (isSlot (pendingSlot))
        processor.library.onSynth[(size_t) pendingSlot] = true;
    showStatus ("Stored on the synth: " + PatchLibrary::slotLabel (pendingSlot)
                + ". No need to press WRITE on the hardware.");
    pending = Pending::none;
    pendingSlot = -1;
    refreshTable();
}

void LibrarianComponent::takeErrorReply()
{
    showStatus (pending == Pending::awaitWriteAck
                    ? "The synth REFUSED the write to " + PatchLibrary::slotLabel (pendingSlot) + " - nothing was stored."
                    : juce::String ("Synth reported an error for that request."));
    pending = Pending::none;
    pendingSlot = -1;
}
