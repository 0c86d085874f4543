// The setup page's user units: the installed-unit list, the scan and its cancel, the slot read, the unit install and
// "Learn Unit...". The exchanges' replies and time-outs are the jobs'; the page starts them and shows their texts.
#include "pages/SetupComponent.h"

#include "device/MinilogueXD.h"
#include "pages/UserUnitTexts.h"

#include <array>

namespace
{
// The scan button's idle text; startScan puts it back when the scanner refuses to start, and the
// scanner's onFinished restores it.
const char* const scanText = "Scan User Slots";
// Shown on the scan button while a scan runs; scanClicked decides by the scanner's running flag,
// never by this text.
const char* const cancelText = "Cancel";
// The file filter that openUnitChooser gives to both the install chooser and the learn chooser.
const char* const unitPattern = "*.mnlgxdunit";

// The read dialog's module items, in order, and the module each stands for.
constexpr std::array<int, 4> typeMap { UnitUpload::oscillator, UnitUpload::modFx, UnitUpload::delayFx,
                                       UnitUpload::reverbFx };
// Item order must match typeMap: the combo box item at index i picks typeMap[i], so "Delay FX" at
// index 2 stands for UnitUpload::delayFx.
juce::StringArray moduleItems() { return { "Oscillator", "Mod FX", "Delay FX", "Reverb FX" }; }


// Clamps the item index into 0..3 before indexing, so -1 (a combo box with nothing selected) gives
// the oscillator and 9 gives the reverb, and the array is never read past its end.
int moduleOfItem (int index) { return typeMap[(size_t) juce::jlimit (0, (int) typeMap.size() - 1, index)]; }

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
} // namespace

// ---- callbacks ---------------------------------------------------------------------------------------------------

void SetupComponent::buildUserUnitCallbacks()
{
    auto& scanner = processor.userSlotScanner;
    auto& manager = processor.userUnitManager;

    // While an install result stands, the scan's texts follow it in brackets.
    scanner.onStatus = [this] (const juce::String& text) {
        // lastMessage is read on every status call, so once scanClicked or askInstallSlot clears
        // it, scan texts show bare again; while it stands, a text shows as the result followed by
        // the scan text in brackets.
        const auto& result = processor.userUnitManager.lastMessage;
        setStatus (result.isEmpty() ? text : result + "   [" + text + "]");
    };
    // Runs when the scan ends: it restores the button text and redraws the list, and if an install
    // result stands it shows that result again with a rescan note.
    scanner.onFinished = [this] {
        scanButton.setButtonText (scanText);
        refreshUserSlotList();
        const auto& result = processor.userUnitManager.lastMessage;
        if (result.isNotEmpty())
            setStatus (result + "   User slots rescanned.");
    };

    // The manager's read and install texts go straight to the page's status line.
    manager.onStatus = [this] (const juce::String& text) { setStatus (text); };
    manager.onUnitsChanged = [this] { refreshUserSlotList(); };
    // A rescan after an accepted install; the install result stays, so the rescan's texts carry it.
    manager.onInstalled = [this] { startScan(); };
}

// Undoes all five callbacks that buildUserUnitCallbacks sets; the scanner and the manager belong
// to the processor, and their callbacks capture this page's pointer.
void SetupComponent::clearUserUnitCallbacks()
{
    auto& scanner = processor.userSlotScanner;
    auto& manager = processor.userUnitManager;
    scanner.onStatus = nullptr;
    scanner.onFinished = nullptr;
    manager.onStatus = nullptr;
    manager.onUnitsChanged = nullptr;
    manager.onInstalled = nullptr;
}

// Routes through the manager's own status callback, so nothing is shown once
// clearUserUnitCallbacks has run.
void SetupComponent::unitStatus (const juce::String& text)
{
    if (processor.userUnitManager.onStatus)
        processor.userUnitManager.onStatus (text);
}

// ---- the list and the scan -----------------------------------------------------------------------------------------

void SetupComponent::refreshUserSlotList()
{
    // The list text is built from both the scanner's slot names and the manager's known units, so
    // a change to either calls this again.
    userSlotList.setText (UserUnitTexts::slotList (processor.userSlotScanner, processor.userUnitManager), false);
}

void SetupComponent::scanClicked()
{
    // Follows the scanner, not the button: a page built during a scan still cancels it.
    if (processor.userSlotScanner.running)
    {
        // Cancelling leaves lastMessage as it is.
        processor.userSlotScanner.cancel();
        return;
    }
    // A scan the user asks for drops any earlier install result, so its texts show without the
    // bracketed prefix.
    processor.userUnitManager.lastMessage = {};
    startScan();
}

void SetupComponent::startScan()
{
    auto& scanner = processor.userSlotScanner;
    // Set before start so a scan that starts shows "Cancel" at once; the check below reverts it
    // when the start is refused.
    scanButton.setButtonText (cancelText);
    scanner.start();
    // Refused (another job holds the connection): nothing runs that "Cancel" could stop.
    if (! scanner.running)
        scanButton.setButtonText (scanText);
}

// ---- the slot read -----------------------------------------------------------------------------------------------

void SetupComponent::askReadSlot()
{
    // A click while a read or an install is going does nothing.
    if (processor.userUnitManager.mode != UserUnitManager::idle)
        return;

    // unitDialog owns the window, so a new dialog deletes any earlier one; the callback's pointer
    // checks cover that case.
    unitDialog = std::make_unique<juce::AlertWindow> (
        "Read a user slot",
        "Reads one slot back from the synth (read-only). The first successful read confirms the data layout and "
        "unlocks Install Unit.\n\nPick one that has something installed.",
        juce::MessageBoxIconType::QuestionIcon);
    auto* dialog = unitDialog.get();
    dialog->addComboBox ("type", moduleItems(), "Module");
    dialog->addComboBox ("slot", {}, "Slot");
    auto* typeBox = dialog->getComboBoxComponent ("type");
    auto* slotBox = dialog->getComboBoxComponent ("slot");
    // Id 1 is the first item, Oscillator.
    typeBox->setSelectedId (1, juce::dontSendNotification);

    // The slot box offers the chosen module's slots; a slot past them falls back to the module's last.
    const auto fillSlots = [typeBox, slotBox] {
        // On the first fill previous is 0, so jlimit selects slot 1; when a module change leaves
        // previous above count, the module's last slot is selected.
        const int count = UserUnitTexts::slotCount (moduleOfItem (typeBox->getSelectedItemIndex()));
        const int previous = slotBox->getSelectedId();
        slotBox->clear (juce::dontSendNotification);
        for (int id = 1; id <= count; ++id)
            slotBox->addItem (juce::String (id), id);
        slotBox->setSelectedId (juce::jlimit (1, count, previous), juce::dontSendNotification);
    };
    fillSlots();
    // Refills the slots on each module change; the captured box pointers belong to the dialog,
    // which owns this handler too.
    typeBox->onChange = fillSlots;

    dialog->addButton ("Read", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // false: the modal manager does not delete the window; unitDialog owns it and the callback
    // resets it.
    dialog->enterModalState (
        true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<SetupComponent> (this),
                                                    window = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (
                                                       int result) {
            // A dialog replaced by a newer one is gone; its late callback must not touch the newer.
            auto* dialog = window.getComponent();
            if (safe == nullptr || dialog == nullptr || safe->unitDialog.get() != dialog)
                return;
            // The choices are read before the reset below, since the reset deletes the combo
            // boxes.
            const int index = dialog->getComboBoxComponent ("type")->getSelectedItemIndex();
            const int id = dialog->getComboBoxComponent ("slot")->getSelectedId();
            safe->unitDialog.reset();
            // Only "Read" (result 1) goes on; "Cancel" or Escape return 0.
            if (result == 1)
                safe->readSlot (index, id);
        }),
        false);
}

void SetupComponent::readSlot (int moduleIndex, int slotId)
{
    auto& manager = processor.userUnitManager;
    auto& midi = processor.midi;

    // Both values are clamped: slot id 1 becomes slot 0, and an id past the module's count becomes
    // its last slot.
    const int module = moduleOfItem (moduleIndex);
    const int slot = juce::jlimit (0, UserUnitTexts::slotCount (module) - 1, slotId - 1);

    // Checked again here, because other jobs could start while the dialog was open.
    if (manager.mode != UserUnitManager::idle)
        return;
    // Another owner of the SysEx connection blocks the read; a claim already held by the manager
    // itself does not.
    if (midi.sysExOwner != nullptr && midi.sysExOwner != &manager)
    {
        unitStatus ("Can't read - " + midi.sysExHolderName() + " is using the SysEx connection. Try again in a moment.");
        return;
    }

    // Read before claimSysEx so it names the job that was busy before this claim, for the waiting
    // text below.
    const auto waitFor = midi.busyName();
    manager.mode = UserUnitManager::reading;
    midi.claimSysEx (&manager, manager.connectionName());
    // Module, slot and a zeroed tick count are set on the manager before the request goes out and
    // its timer starts.
    manager.moduleType = module;
    manager.slot = slot;
    manager.ticks = 0;
    // The request carries the module and the zero-based slot as two bytes.
    manager.openExchange (MinilogueXD::buildRequest (midi.midiChannel.load(), MinilogueXD::userSlotDataRequest,
                                                     { (uint8_t) module, (uint8_t) slot }));
    manager.startTimer (UserUnitManager::timerMs);
    const auto what = juce::String (UnitUpload::moduleDisplayName (module)) + " slot " + juce::String (slot + 1);
    // queued means the exchange waits behind another job, which the text names.
    if (manager.queued)
        unitStatus ("Waiting for " + waitFor + " to finish before reading " + what + "...");
    else
        unitStatus ("Reading " + what + " from the synth...");
}

// ---- the install -------------------------------------------------------------------------------------------------

void SetupComponent::openUnitChooser (const juce::String& title, int flags,
                                      std::function<void (const juce::Array<juce::File>&)> onChosen)
{
    // Held as a member so the asynchronous chooser lives past this call; a new chooser replaces
    // any earlier one.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), unitPattern);
    fileChooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser) {
        // A cancelled chooser gives an empty array; each caller handles that.
        onChosen (chooser.getResults());
    });
}

void SetupComponent::chooseUnitFile()
{
    // No chooser opens while a read or an install is going.
    if (processor.userUnitManager.mode != UserUnitManager::idle)
        return;
    openUnitChooser ("Choose a user oscillator / effect unit",
                     juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                     [this] (const juce::Array<juce::File>& files) {
                         // Only the first file is used.
                         if (! files.isEmpty())
                             unitFileChosen (files.getFirst());
                     });
}

void SetupComponent::unitFileChosen (const juce::File& file)
{
    // A default File or a file that has gone since it was chosen is ignored silently.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    auto& manager = processor.userUnitManager;
    // Kept as a member because askInstallSlot reads it after the dialog closes.
    pendingUnit = UserUnitManager::parseUnitFile (file);
    if (! pendingUnit.ok)
    {
        setStatus (pendingUnit.error);
        return;
    }
    // Known from now on, whether or not the user goes on to install it.
    manager.rememberUnit (pendingUnit);

    unitDialog = std::make_unique<juce::AlertWindow> ("Install " + quoted (pendingUnit.name),
                                                      UserUnitTexts::installQuestion (pendingUnit),
                                                      juce::MessageBoxIconType::QuestionIcon);
    auto* dialog = unitDialog.get();
    dialog->addComboBox ("slot", {}, "Slot");
    auto* slotBox = dialog->getComboBoxComponent ("slot");
    // Names are keyed by zero-based slot; a slot with no name gets an empty string.
    const auto& names = processor.userSlotScanner.namesOf (pendingUnit.module);
    for (int s = 0; s < UserUnitTexts::slotCount (pendingUnit.module); ++s)
    {
        const auto found = names.find (s);
        // Item ids are slot + 1, since a ComboBox id of 0 means no selection.
        slotBox->addItem (UserUnitTexts::slotItem (s, found != names.end() ? found->second : juce::String()), s + 1);
    }
    slotBox->setSelectedId (1, juce::dontSendNotification);
    // Shared by onChange and the modal callback; it starts at 0 to match the preselected id 1,
    // which the dontSendNotification selection above does not report.
    auto chosenSlot = std::make_shared<int> (0);
    slotBox->onChange = [slotBox, chosenSlot] { *chosenSlot = slotBox->getSelectedId() - 1; };

    dialog->addButton ("Install", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (
        true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<SetupComponent> (this),
                                                    window = juce::Component::SafePointer<juce::AlertWindow> (dialog),
                                                    chosenSlot] (int result) {
            // The same stale-dialog check as the read: a replaced dialog's late callback does
            // nothing.
            if (safe == nullptr || window == nullptr || safe->unitDialog.get() != window.getComponent())
                return;
            safe->unitDialog.reset();
            // Passed on even after "Cancel"; askInstallSlot returns at once unless result is 1.
            safe->askInstallSlot (result, *chosenSlot);
        }),
        false);
}

void SetupComponent::askInstallSlot (int result, int chosenSlot)
{
    if (result != 1)
        return;

    auto& manager = processor.userUnitManager;
    auto& midi = processor.midi;
    // Cleared as soon as the user confirms, before any refusal below, so a refusal's text is not
    // bracketed by an old result.
    manager.lastMessage = {};

    if (manager.mode != UserUnitManager::idle)
    {
        unitStatus ("Busy - wait for the current operation to finish.");
        return;
    }
    if (! pendingUnit.ok)
    {
        unitStatus (pendingUnit.error.isNotEmpty() ? pendingUnit.error : juce::String ("That unit file could not be read."));
        return;
    }

    // All the checks from here on run before the connection is claimed or anything is sent.
    const auto spec = UserUnitTexts::candidateOf (pendingUnit);
    if (! UnitUpload::isVerifiedShape (spec))
    {
        // Refused before anything is sent or the connection is touched.
        unitStatus (UserUnitTexts::refusedIntro + UserUnitTexts::refusalReason (spec));
        return;
    }
    // A slot out of range, such as -1, is refused here.
    if (chosenSlot < 0 || chosenSlot >= UserUnitTexts::slotCount (spec.module))
    {
        unitStatus ("That slot does not exist for this module type.");
        return;
    }
    if (midi.sysExOwner != nullptr && midi.sysExOwner != &manager)
    {
        unitStatus ("Can't install - " + midi.sysExHolderName()
                    + " is using the SysEx connection. Try again in a moment.");
        return;
    }

    const auto waitFor = midi.busyName();
    // Claimed before the message is built; on a build failure it is released again so the
    // connection is not left held.
    midi.claimSysEx (&manager, "the unit install");
    const auto body = UnitUpload::buildInstallMessage (midi.midiChannel.load(), chosenSlot, spec);
    if (! body.has_value())
    {
        unitStatus ("Could not build the install message for this unit - nothing was sent.");
        midi.releaseSysEx (&manager);
        return;
    }

    manager.mode = UserUnitManager::installing;
    manager.moduleType = spec.module;
    manager.slot = chosenSlot;
    manager.ticks = 0;
    // The payload and name go to the manager for the exchange it runs.
    manager.loadedPayload = pendingUnit.payload;
    manager.loadedName = pendingUnit.name;
    manager.openExchange (*body);
    manager.startTimer (UserUnitManager::timerMs);
    if (manager.queued)
        unitStatus ("Waiting for " + waitFor + " to finish before sending " + quoted (pendingUnit.name) + "...");
    else
        unitStatus ("Sending " + quoted (pendingUnit.name) + " to " + UnitUpload::moduleDisplayName (spec.module)
                    + " slot " + juce::String (chosenSlot + 1) + " (" + juce::String ((juce::int64) body->size())
                    + " bytes). Keep the synth untouched until it answers...");
}

// ---- learn -------------------------------------------------------------------------------------------------------

void SetupComponent::addUnitFileOnly()
{
    // No chooser opens while the manager is busy.
    if (processor.userUnitManager.mode != UserUnitManager::idle)
        return;
    // Several files can be chosen at once here, unlike the install chooser.
    openUnitChooser ("Learn a unit's parameters from its .mnlgxdunit file",
                     juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::canSelectMultipleItems,
                     [this] (const juce::Array<juce::File>& files) { learnUnitFiles (files); });
}

void SetupComponent::learnUnitFiles (const juce::Array<juce::File>& files)
{
    // Names of units parsed and remembered, then the file names of those that failed to parse.
    juce::StringArray learned;
    juce::StringArray failed;
    for (const auto& file : files)
    {
        // Vanished files and folders are passed over without a word.
        if (file == juce::File() || ! file.existsAsFile())
            continue;
        const auto unit = UserUnitManager::parseUnitFile (file);
        if (unit.ok)
        {
            processor.userUnitManager.rememberUnit (unit);
            learned.add (unit.name);
        }
        else
        {
            failed.add (file.getFileName());
        }
    }

    // Nothing is reported when the chooser was cancelled or every chosen file had vanished.
    if (learned.isEmpty() && failed.isEmpty())
        return;
    setStatus (UserUnitTexts::learnResult (learned, failed));
    // Redrawn because the remembered units feed the slot list text.
    refreshUserSlotList();
}
