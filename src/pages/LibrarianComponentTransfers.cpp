// The buttons that move stored programs between the librarian and the synthesizer: one slot into the edit buffer or
// into its program memory, a bank or all five read by the loader, and a range written by the writer.
#include "pages/LibrarianComponent.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"

namespace
{
// Program numbers per bank; a slot index divided by this gives the bank.
constexpr int slotsPerBank = 100;
// Index of the last library slot, the end of an all-banks range.
constexpr int lastSlot = PatchLibrary::numSlots - 1;

// Return codes of the range dialog in libraryToSynth.
enum RangeChoice
{
    cancelRange = 0,
    allBanks = 1,
    thisBank = 2
};

// Return codes of the empty-slot dialog; Skip them is the Return default.
enum WipeChoice
{
    cancelWrite = 0,
    skipEmpty = 1,
    wipeEmpty = 2
};
} // namespace

// Returns the selected slot, or -1 after reporting why; callers stop on a negative result. No
// selection fails the same loaded-slot test.
int LibrarianComponent::selectedSlotToSend()
{
    const int slot = selectedSlot();
    if (! isLoaded (slot))
    {
        report.refusal ("Select a loaded slot first.");
        return -1;
    }
    // The synth's acknowledgement would be taken by a running bulk write as the answer for its slot.
    if (sysExConnectionBusy())
    {
        report.refusal (busyText());
        return -1;
    }
    return slot;
}

// Sends the slot as a current program dump, which goes to the edit buffer. Unlike programWrite, no
// storedSlot is set here.
void LibrarianComponent::sendSlotToEditBuffer()
{
    const int slot = selectedSlotToSend();
    if (slot < 0)
        return;
    const auto label = PatchLibrary::slotLabel (slot);
    report.action ("Sending " + label + " to the synth's edit buffer...");
    LibrarianWrites::Write write;
    write.message = MinilogueXD::buildCurrentProgramDump (processor.midi.midiChannel.load(),
                                                          processor.library.slots[(size_t) slot].bytes);
    write.waitingFor = "sending " + label;
    write.stored = "Sent " + label + " to synth's edit buffer (play it, then Write on the synth to keep it).";
    write.refused = "The synth REFUSED " + label + " for its edit buffer - nothing was changed.";
    write.unanswered = "The synth did not confirm " + label
                       + " in its edit buffer. Check the MIDI input is \"minilogue xd KBD/KNOB\".";
    sendWrite (std::move (write));
}

// The wait text is copied before the write is moved into send. A false return is reported as
// waiting behind the current holder, in the background so it does not replace a held result.
void LibrarianComponent::sendWrite (LibrarianWrites::Write write)
{
    const auto busy = processor.midi.busyName();
    const auto waitingFor = write.waitingFor;
    // Progress of the user's action: it does not take the place of a result still held.
    if (! processor.librarianWrites.send (std::move (write)))
        report.background ("Waiting for " + busy + " to finish before " + waitingFor + "...");
}

// Builds a program dump addressed to the slot's program number. storedSlot records which slot the
// write stores, and the three texts cover a confirmed, a refused and an unanswered write.
LibrarianWrites::Write LibrarianComponent::programWrite (int slot, const std::vector<uint8_t>& program, int channel)
{
    const auto label = PatchLibrary::slotLabel (slot);
    LibrarianWrites::Write write;
    write.message = MinilogueXD::buildProgramDump (channel, slot, program);
    write.waitingFor = "writing to " + label;
    write.storedSlot = slot;
    write.stored = "Stored on the synth: " + label + ". No need to press WRITE on the hardware.";
    write.refused = "The synth REFUSED the write to " + label + " - nothing was stored.";
    write.unanswered = "No answer from the synth for " + label
                       + " - it may not have been stored. Check the MIDI input is \"minilogue xd KBD/KNOB\".";
    return write;
}

// ---- Save Patch -> Synth ----------------------------------------------------------------------------------------

void LibrarianComponent::writeSelectedSlotToSynth()
{
    const int slot = selectedSlotToSend();
    if (slot < 0)
        return;

    const auto label = PatchLibrary::slotLabel (slot);
    auto dialog = std::make_unique<juce::AlertWindow> (
        "Overwrite " + label + " on the synth?",
        "This will PERMANENTLY REPLACE the patch stored in slot " + label + " on your minilogue xd with "
            + quoted (processor.library.slots[(size_t) slot].getDisplayName())
            + ".\n\nThe Program Write command has not yet been verified on this synth, so test it on a slot you do "
              "not care about first, and make sure you have backed up (Load All 5 Banks, then Save Library -> Disk) "
              "before using it on anything valuable.\n\nWatch the log for a write-completed or write-error reply.",
        juce::MessageBoxIconType::WarningIcon);
    // Result 1 overwrites; Escape gives 0, which does nothing.
    dialog->addButton ("Overwrite " + label, 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The slot is bound when the dialog opens; writeSlotToSynth checks it again when the user
    // confirms.
    showAlert (std::move (dialog), [this, slot] (int result, juce::AlertWindow&) {
        if (result == 1)
            writeSlotToSynth (slot);
    });
}

void LibrarianComponent::writeSlotToSynth (int slot)
{
    const auto label = PatchLibrary::slotLabel (slot);
    // The slot may have been emptied while the dialog was open: an empty slot is never written over a program.
    if (! isLoaded (slot))
    {
        report.refusal ("Nothing was written: " + label + " is empty now.");
        return;
    }
    if (sysExConnectionBusy())
    {
        report.refusal (busyText());
        return;
    }
    report.action ("Writing to " + label + " on the synth...");
    sendWrite (programWrite (slot, processor.library.slots[(size_t) slot].bytes, processor.midi.midiChannel.load()));
}

// ---- Load Bank, Load All ----------------------------------------------------------------------------------------

void LibrarianComponent::loadBank()
{
    // While the loader runs, the same button cancels it. jobCall reads cancel only during
    // loader->cancel() and is restored on return.
    if (loader->running)
    {
        const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::cancel);
        loader->cancel();
        return;
    }
    const int row = selectedSlot();
    if (row < 0)
    {
        report.refusal ("Select a slot in the bank you want first - this loads the 100 slots of whichever bank your "
                    "selection is in, overwriting them in the librarian with what is on the synth.");
        return;
    }
    retitle (loadBankButton, "Cancel");
    // Rounds down to the bank's first slot: row 234 gives 200, so slots 200 to 299 are loaded.
    const int bankStart = row / slotsPerBank * slotsPerBank;
    const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::start);
    // A refused start calls no finished callback: the button gets its text back here.
    if (! loader->start (bankStart, bankStart + slotsPerBank - 1))
        updateLoadBankLabel();
}

void LibrarianComponent::loadAll()
{
    if (loader->running)
    {
        const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::cancel);
        loader->cancel();
        return;
    }
    retitle (loadAllButton, "Cancel");
    const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::start);
    // Loads every slot from 0 to lastSlot; a refused start puts the label back directly.
    if (! loader->start (0, lastSlot))
        retitle (loadAllButton, "Load All 5 Banks");
}

// ---- Library -> Synth -------------------------------------------------------------------------------------------

void LibrarianComponent::libraryToSynth()
{
    if (writer->running)
    {
        // The synth is left part-way updated: a warning that stays.
        const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::start);
        writer->cancel();
        return;
    }

    // With no selection (-1) the bank is the first one: 457 gives 400, -1 gives 0.
    const int bankStart = juce::jmax (selectedSlot(), 0) / slotsPerBank * slotsPerBank;
    auto dialog = std::make_unique<juce::AlertWindow> (
        "Write the librarian INTO the synth",
        "This REPLACES programs in your minilogue xd's own memory with what the librarian holds. It cannot be undone "
        "from here.\n\nBack the instrument up first if you have not already: Load All 5 Banks, then Save Library -> "
        "Disk.\n\nWhich range?",
        juce::MessageBoxIconType::WarningIcon);
    dialog->addButton ("All 5 banks (001-500)", allBanks);
    dialog->addButton ("This bank only (" + PatchLibrary::slotLabel (bankStart) + "-"
                           + PatchLibrary::slotLabel (bankStart + slotsPerBank - 1) + ")",
                       thisBank);
    dialog->addButton ("Cancel", cancelRange, juce::KeyPress (juce::KeyPress::escapeKey));
    // The bank computed when the dialog opened is used, whatever is selected when it closes.
    showAlert (std::move (dialog), [this, bankStart] (int result, juce::AlertWindow&) {
        if (result == allBanks)
            promptWipeThenWriteRange (0, lastSlot);
        else if (result == thisBank)
            promptWipeThenWriteRange (bankStart, bankStart + slotsPerBank - 1);
    });
}

void LibrarianComponent::promptWipeThenWriteRange (int first, int last)
{
    // Counts the range's slots: for 0 to 99 with 30 loaded, 30 are filled and 70 are empty.
    int filled = 0;
    int empty = 0;
    for (int slot = first; slot <= last; ++slot)
        ++(isLoaded (slot) ? filled : empty);

    const auto range = PatchLibrary::slotLabel (first) + " to " + PatchLibrary::slotLabel (last);
    // A reversed range runs no loop iteration, so it also ends with filled at 0; nothing is
    // written.
    if (last < first || filled == 0)
    {
        report.refusal ("Nothing to write - the librarian has no patches in " + range + ".");
        return;
    }

    auto dialog = std::make_unique<juce::AlertWindow> (
        "Slots the librarian has nothing in",
        range + ": " + juce::String (filled) + " patches to write, " + juce::String (empty)
            + " empty slots.\n\nA program slot cannot be made EMPTY on this instrument - it always holds something. "
              "So the choice is whether to overwrite those slots with an INIT patch, or leave whatever the synth "
              "already has in them.",
        juce::MessageBoxIconType::QuestionIcon);
    dialog->addButton ("Skip them", skipEmpty, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Wipe them to INIT", wipeEmpty);
    dialog->addButton ("Cancel", cancelWrite, juce::KeyPress (juce::KeyPress::escapeKey));
    showAlert (std::move (dialog), [this, first, last] (int result, juce::AlertWindow&) {
        // Only the two write choices start the writer; wipe is true only for Wipe them to INIT.
        if (result == skipEmpty || result == wipeEmpty)
            startWriter (first, last, result == wipeEmpty);
    });
}

void LibrarianComponent::startWriter (int first, int last, bool wipe)
{
    // The button says Cancel before the running check, so a writer that is already running keeps a
    // button that cancels it.
    retitle (libraryToSynthButton, "Cancel");
    if (writer->running)
        return;
    const juce::ScopedValueSetter<JobCall> call (jobCall, JobCall::start);
    // A refused start calls no finished callback: the button gets its text back here.
    if (! writer->start (first, last, wipe))
        retitle (libraryToSynthButton, "Library -> Synth");
}
