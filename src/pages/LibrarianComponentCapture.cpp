// "Capture Live -> Slot": the synthesizer's current program, without the software LFOs' modulation, into the
// selected slot with the live software-LFO setup; then the naming dialog and where the program goes.
#include "pages/LibrarianComponent.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"

#include <utility>

namespace
{
// Return codes of the naming dialog's buttons, which completeNaming compares the dialog result
// with; cancel is 0, the code of the Cancel button and its Escape key.
enum NamingResult
{
    cancel = 0,
    everywhere = 1,
    computerOnly = 2,
    synthOnly = 3,
    librarianOnly = 4
};
} // namespace

// Names the first holder found in a fixed order: the SysEx gate's current owner, then the offset
// mapper, then a running writer. Anything else that makes sysExConnectionBusy true, such as a
// running loader, falls through to "a Librarian load". The text is meant to be shown only after
// sysExConnectionBusy has returned true.
juce::String LibrarianComponent::busyText() const
{
    const auto& midi = processor.midi;
    const auto holder = midi.sysExOwner != nullptr      ? midi.sysExHolderName()
                        : processor.offsetMapper.running ? juce::String ("Auto-Map Offsets")
                        : writer != nullptr && writer->running ? juce::String ("Library -> Synth")
                                                               : juce::String ("a Librarian load");
    return "Can't start - " + holder + " is using the SysEx connection. Try again once it finishes.";
}

// True while any of four jobs could take a SysEx reply meant for the page: the gate's owner, the
// offset mapper, the loader or the writer. The null checks let it run before the loader or writer
// exists.
bool LibrarianComponent::sysExConnectionBusy() const
{
    return processor.midi.sysExOwner != nullptr || processor.offsetMapper.running
           || (loader != nullptr && loader->running) || (writer != nullptr && writer->running);
}

void LibrarianComponent::captureToSelectedSlot()
{
    // A negative slot means nothing is selected in the table.
    const int slot = selectedSlot();
    if (slot < 0)
    {
        report.refusal ("Select a destination slot first.");
        return;
    }
    // The reply would be taken by the job, or missed while the page ignores the synthesizer.
    if (sysExConnectionBusy())
    {
        report.refusal (busyText());
        return;
    }
    const auto label = PatchLibrary::slotLabel (slot);
    report.action ("Capturing the synth's live sound into " + label + "...");
    // Asks for the current program dump on the live MIDI channel and waits for the matching dump
    // answer. The destination slot is bound into the answer handler now, so changing the selection
    // while the request waits does not move the capture. It is not a background exchange, so a
    // queued wait is reported as the user's action.
    openExchange (MinilogueXD::buildRequest (processor.midi.midiChannel.load(),
                                             MinilogueXD::currentProgramDataDumpRequest),
                  SysExGate::dumpAnswer (MinilogueXD::currentProgramDataDump), "capturing into " + label, false, {},
                  [this, slot] (const std::vector<uint8_t>& body) { takeCaptureAnswer (body, slot); },
                  [this] {
                      report.heldResult ("No reply from the synth - nothing was read. Check the MIDI output is "
                                      "\"minilogue xd SOUND\".");
                  });
}

void LibrarianComponent::takeCaptureAnswer (const std::vector<uint8_t>& body, int slot)
{
    std::vector<uint8_t> bytes;
    // programIn fills bytes and returns a non-empty text when the synth refused or sent a short
    // dump; nothing is stored in that case.
    const auto failure = programIn (body, bytes);
    if (failure.isNotEmpty())
    {
        report.heldResult (failure);
        return;
    }

    PatchData program (std::move (bytes));
    // The synth's name is read before the program is moved into the library; the report uses it.
    const auto name = program.getDisplayName();
    // Puts the software LFOs' baselines into the program, so the slot keeps the sound without
    // their modulation.
    processor.lfoEngine.applyBaselinesToPatch (program);
    processor.library.setPatch (slot, std::move (program), false, false);
    // The per-slot LFO arrays are indexed only for a valid slot.
    if (isSlot (slot))
    {
        // The live software-LFO setup is stored beside the program. hasLfo marks it, so
        // finishNaming and a later recall (applySlotRouting) use this snapshot.
        processor.library.lfoSnapshots[(size_t) slot] = processor.lfoEngine.captureSnapshot();
        processor.library.hasLfo[(size_t) slot] = true;
    }
    report.result ("Captured " + quoted (name) + " into " + PatchLibrary::slotLabel (slot) + " - name it...");
    refreshTable();
    // The naming dialog follows straight away; the capture stays in the slot even if it is
    // cancelled.
    promptRenameThenWriteToSynth (slot);
}

void LibrarianComponent::promptRenameThenWriteToSynth (int slot)
{
    // The slot may have been emptied between the capture and this call.
    if (! isLoaded (slot))
    {
        report.heldResult ("Nothing was captured into " + PatchLibrary::slotLabel (slot) + ".");
        return;
    }

    auto dialog = std::make_unique<juce::AlertWindow> (
        "Name " + PatchLibrary::slotLabel (slot),
        "The minilogue xd stores names as 12 characters. Longer names are truncated.\n\nThen choose where it goes. "
        "The name is applied in the librarian either way.",
        juce::MessageBoxIconType::NoIcon);
    // The field starts with the slot's current name, so pressing Return keeps it.
    dialog->addTextEditor ("name", processor.library.slots[(size_t) slot].getDisplayName(), "Name:");
    // Return chooses Save Everywhere; Escape, below, chooses Cancel.
    dialog->addButton ("Save Everywhere", everywhere, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Computer only", computerOnly);
    dialog->addButton ("Synth only", synthOnly);
    dialog->addButton ("Librarian only", librarianOnly);
    dialog->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));
    // The pointer is taken before the dialog is moved into showAlert and is used after it.
    auto* field = dialog->getTextEditor ("name");
    // The name is read from the shown window when a button closes it, so it is whatever the field
    // held at that moment.
    showAlert (std::move (dialog), [this, slot] (int result, juce::AlertWindow& shown) {
        completeNaming (slot, result, shown.getTextEditorContents ("name"));
    });
    // Everything is selected so typing replaces the old name. Focus is taken only once the field
    // is on screen.
    field->selectAll();
    if (field->isShowing())
        field->grabKeyboardFocus();
}

void LibrarianComponent::completeNaming (int slot, int result, const juce::String& typed)
{
    // Cancel leaves the capture as the synthesizer named it; a slot emptied meanwhile (a state restore, a load)
    // is not filled again.
    if (result == cancel || ! isLoaded (slot))
        return;

    NamedProgram named;
    named.slot = slot;
    named.name = nameFromTyped (typed);
    // A copy of the stored program is renamed and then put back with setPatch.
    auto program = processor.library.slots[(size_t) slot];
    program.setName (named.name.toStdString());
    // The renamed bytes are kept for the synth write, so the synth receives the new name too.
    named.program = program.bytes;
    // Only Save Everywhere and Synth only send the program to the synth.
    named.toSynth = result == everywhere || result == synthOnly;

    processor.library.setPatch (slot, std::move (program), false, true);
    refreshTable();

    const auto label = PatchLibrary::slotLabel (slot);
    // Cases: Librarian only stops here with the rename only; Synth only skips the computer. The
    // default case covers Save Everywhere and Computer only, which both save to the computer
    // first.
    switch (result)
    {
        case librarianOnly:
            report.action (label + " named " + quoted (named.name)
                        + " in the librarian only - held in MEMORY. Save Library -> Disk to keep it; closing the "
                          "plugin loses it.");
            return;
        case synthOnly:
            finishNaming (named, "Not saved to the computer (Synth only).");
            return;
        default:
            keepCaptureOnComputer (std::move (named));
            return;
    }
}

// Takes named by value so it can be moved into the folder chooser's callback and outlive this
// call. The chooser is kept in a member while it is open.
void LibrarianComponent::keepCaptureOnComputer (NamedProgram named)
{
    const auto folder = rememberedFolder();
    // A remembered folder that still exists is used without asking.
    if (folder.isDirectory())
    {
        bool ok = false;
        const auto text = saveSlotToComputerIn (named.slot, folder, ok);
        finishNaming (named, text, ok);
        return;
    }

    fileChooser = std::make_unique<juce::FileChooser> ("Choose the folder to keep your patches in", juce::File(),
                                                       juce::String(), true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [this, named = std::move (named)] (const juce::FileChooser& chooser) {
                                  const auto chosen = chooser.getResult();
                                  // An empty result means the chooser closed without a folder; the
                                  // synth step still runs through finishNaming if toSynth is set.
                                  if (chosen == juce::File())
                                  {
                                      finishNaming (named, "NOT saved to the computer: no folder chosen.", false);
                                      return;
                                  }
                                  bool ok = false;
                                  const auto text = saveSlotToComputerIn (named.slot, chosen, ok);
                                  finishNaming (named, text, ok);
                              });
}

void LibrarianComponent::finishNaming (const NamedProgram& named, const juce::String& computerText, bool computerOk)
{
    const auto label = PatchLibrary::slotLabel (named.slot);
    // Without a synth write, the computer outcome alone decides between an action report and a
    // refusal.
    if (! named.toSynth)
    {
        const auto text = label + " " + quoted (named.name) + "  -  " + computerText + "  The synth is unchanged.";
        if (computerOk)
            report.action (text);
        else
            report.refusal (text);
        return;
    }
    // A bulk job may have started while the dialogs were open: its replies would answer this write.
    if (sysExConnectionBusy())
    {
        report.refusal (busyText() + "  -  " + computerText);
        return;
    }

    // Writes the renamed bytes to the same program number on the synth.
    sendWrite (programWrite (named.slot, named.program, processor.midi.midiChannel.load()));
    // The note is added only when the slot has an LFO snapshot with at least one active routing,
    // because a program dump carries none of it.
    const bool routed = isSlot (named.slot) && processor.library.hasLfo[(size_t) named.slot]
                        && hasActiveRouting (processor.library.lfoSnapshots[(size_t) named.slot]);
    const juce::String note = routed ? "  -  NOTE: the synth's own copy plays WITHOUT LFO 2/3/LOGIC/CROSSFADER. Only "
                                       "the computer copy has those, and only this editor can play them back."
                                     : "";
    const auto text = "Writing " + quoted (named.name) + " to " + label + " on the synth  -  " + computerText + note;
    if (computerOk)
        report.action (text);
    else
        report.refusal (text);
}

