#include "pages/LibrarianComponent.h"

#include "core/PatchLibrary.h"
#include "device/MinilogueXD.h"
#include "device/SysExCodec.h"
#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr int pageInset = 10;
constexpr int statusHeight = 22;
constexpr float statusFontHeight = 12.0f;
constexpr size_t functionIndex = 5; // the function byte of a well-formed body

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

LibrarianComponent::LibrarianComponent (MinilogueXDAudioProcessor& p) : processor (p)
{
    loader = std::make_unique<LibraryLoader> (processor.midi, processor.library);
    writer = std::make_unique<LibraryWriter> (processor.midi, processor.library);
    loader->onStatus = [this] (const juce::String& text) { showStatus (text); };
    writer->onStatus = [this] (const juce::String& text) { showStatus (text); };

    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setText ("Ready.", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    processor.midi.listeners.add (this);

    juce::Timer::callAfterDelay (startupFetchDelayMs, [safe = juce::Component::SafePointer<LibrarianComponent> (this)] {
        if (safe != nullptr)
            safe->fetchCurrentPatch ("Reading the synth's current sound...", 0);
    });
}

LibrarianComponent::~LibrarianComponent()
{
    processor.midi.listeners.remove (this);
}

void LibrarianComponent::fetchCurrentPatch (const juce::String& status, int)
{
    followSlot = -1; // a requested fetch is never compared with a slot
    pending = Pending::fetchCurrent;
    sendCurrentProgramRequest();
    if (status.isNotEmpty())
        showStatus (status);
}

void LibrarianComponent::sysExReceived (const std::vector<uint8_t>& body)
{
    // Replies to the bulk jobs' requests are theirs, not answers to the page's own.
    if ((loader != nullptr && loader->running) || processor.offsetMapper.running || processor.userSlotScanner.running)
        return;

    const auto parsed = MinilogueXD::parse (body);
    if (! parsed.valid)
    {
        const int function = body.size() > functionIndex ? body[functionIndex] : 0;
        showStatus (juce::String::formatted ("Received unrecognized SysEx (status byte 0x%02X)", function));
        return;
    }

    switch (parsed.function)
    {
        case MinilogueXD::currentProgramDataDump:
            if (pending == Pending::fetchCurrent)
                takeFetchReply (parsed.payload);
            break;

        case MinilogueXD::writeError:
        case MinilogueXD::dataLoadError:
        case MinilogueXD::dataFormatError:
            showStatus (pending == Pending::awaitWriteAck
                            ? "The synth REFUSED the write to " + PatchLibrary::slotLabel (pendingSlot)
                                  + " - nothing was stored."
                            : juce::String ("Synth reported an error for that request."));
            pending = Pending::none;
            pendingSlot = -1;
            break;

        default:
            break;
    }
}

void LibrarianComponent::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void LibrarianComponent::resized()
{
    auto area = getLocalBounds().reduced (pageInset);
    statusLabel.setBounds (area.removeFromBottom (juce::jmin (statusHeight, area.getHeight())));
}

void LibrarianComponent::sendCurrentProgramRequest()
{
    processor.midi.sendSysEx (
        MinilogueXD::buildRequest (processor.midi.midiChannel.load(), MinilogueXD::currentProgramDataDumpRequest));
}

void LibrarianComponent::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void LibrarianComponent::takeFetchReply (const std::vector<uint8_t>& packed)
{
    followSlot = -1;
    processor.editBuffer = PatchData (SysExCodec::unpackFrom7Bit (packed));
    processor.correctDumpForModulation (processor.editBuffer, "Librarian");
    pending = Pending::none;
    showStatus ("Received current patch: " + quoted (processor.editBuffer.getDisplayName()));
    if (onPatchLoaded)
        onPatchLoaded (false);
}
