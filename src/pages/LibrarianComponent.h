#pragma once

#include "core/PluginProcessor.h"
#include "device/MidiIOManager.h"
#include "jobs/LibraryLoader.h"
#include "jobs/LibraryWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The Librarian page. So far it reads the synthesizer's current program: 600 ms after the page is built, and
// whenever the editor asks ("Resync from Synth"); the answer replaces the processor's edit buffer and is announced
// through onPatchLoaded. Single requests of the page take no SysEx connection and have no time-out. Message thread
// only; no locks.
class LibrarianComponent final : public juce::Component,
                                 public MidiIOManager::Listener
{
public:
    // The reply the page waits for.
    enum Pending
    {
        none = 0,
        fetchCurrent,  // a current program dump answering a fetch
        captureLive,   // a current program dump answering Capture Live
        awaitWriteAck  // the acknowledgement of one program dump written to a program memory
    };

    static constexpr int startupFetchDelayMs = 600;

    // Creates the page's loader and writer, joins the processor's MIDI listeners and schedules the startup fetch.
    explicit LibrarianComponent (MinilogueXDAudioProcessor& processor);
    // Leaves the MIDI listeners and ends the loader and writer (a running one gives the SysEx connection back); a
    // startup fetch still due then does nothing.
    ~LibrarianComponent() override;

    // Asks the synthesizer for its current program; a non-empty status goes to the status line. The int is unused.
    void fetchCurrentPatch (const juce::String& status, int);

    void sysExReceived (const std::vector<uint8_t>& body) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called after the edit buffer was replaced in answer to a fetch: true when the library's own version of a slot
    // was sent to the synthesizer, false when the synthesizer's program was taken. Set by the editor.
    std::function<void (bool isPatchLoad)> onPatchLoaded;
    MinilogueXDAudioProcessor& processor;
    std::unique_ptr<LibraryLoader> loader; // bulk read from the synth; exists only with the page
    std::unique_ptr<LibraryWriter> writer; // bulk write to the synth
    juce::Label statusLabel;
    int pending = Pending::none;
    int pendingSlot = -1; // the slot whose write is awaited
    int followSlot = -1;  // the library slot a fetch reply is compared with; -1 none

private:
    void sendCurrentProgramRequest();
    void showStatus (const juce::String& text);
    void takeFetchReply (const std::vector<uint8_t>& packed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibrarianComponent)
};
