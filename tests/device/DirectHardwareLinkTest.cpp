// The direct link to the synthesizer's own ports: choice by name, status texts, log lines, unplug, replug, a changed
// identifier, a refused open and the manual reconnect.

#include "device/MidiIOManager.h"
#include "support/FakeMidiPorts.h"
#include "support/ManualClock.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

namespace
{
// Expected status when neither direction opened, both without any ports and when every port
// refuses.
const juce::String notFound { "Direct hardware link: not found - using the host's own MIDI routing instead" };
const juce::String connectedUsual { "Direct hardware link: connected - in \"minilogue xd KBD/KNOB\", out \"minilogue xd SOUND\"" };
// Expected listing: inputs first, then outputs, each in the order they were added, with lines
// joined by "\n"; the "USB Keyboard" input added by usualPorts does not appear.
const juce::String usualListing { "DIRECT LINK: minilogue ports now visible:\n"
                                  "  IN  \"minilogue xd KBD/KNOB\"\n"
                                  "  IN  \"minilogue xd SOUND\"\n"
                                  "  OUT \"minilogue xd MIDI OUT\"\n"
                                  "  OUT \"minilogue xd SOUND\"" };

// One unrelated input plus two inputs and two outputs named for the synthesizer; the tests expect
// KBD/KNOB (in-1) and SOUND (out-2) to be chosen.
std::unique_ptr<FakeMidiPorts> usualPorts()
{
    auto ports = std::make_unique<FakeMidiPorts>();
    ports->addInput ("USB Keyboard", "in-0");
    ports->addInput ("minilogue xd KBD/KNOB", "in-1");
    ports->addInput ("minilogue xd SOUND", "in-2");
    ports->addOutput ("minilogue xd MIDI OUT", "out-1");
    ports->addOutput ("minilogue xd SOUND", "out-2");
    return ports;
}

class DirectLink : public ::testing::Test
{
protected:
    // Each test starts from an empty default log file.
    DirectLink() { MidiLog::defaultFile().deleteFile(); }

    // Keeps a raw pointer to the fake before giving ownership to the manager, so tests can change
    // the visible ports later; the pointer is only usable while midi lives. The tests read status
    // and log lines straight after this call.
    void build (std::unique_ptr<FakeMidiPorts> fake)
    {
        ports = fake.get();
        midi = std::make_unique<MidiIOManager> (std::move (fake), clock);
    }

    std::vector<juce::String> linkLines() const
    {
        // Only this manager's session and only lines tagged "DIRECT LINK" are counted.
        return MidiLogLines::textsStartingWith (midi->sessionId, "DIRECT LINK");
    }

    size_t linkLineCount() const { return linkLines().size(); }

    // Lines written since `from` lines.
    std::vector<juce::String> linkLinesSince (size_t from) const
    {
        auto lines = linkLines();
        return { lines.begin() + (std::ptrdiff_t) std::min (from, lines.size()), lines.end() };
    }

    ManualClock clock;
    FakeMidiPorts* ports = nullptr;
    std::unique_ptr<MidiIOManager> midi;
};

// Uses the default constructor rather than fake ports and expects nothing to be found; a sent CC
// then waits in the host-bound queue until flushHostBound hands it over.
TEST (DirectLinkOnThisMachine, WithoutPortsTheHostsRoutingServesAndSendsQueueForTheHost)
{
    MidiLog::defaultFile().deleteFile();
    MidiIOManager midi;
    EXPECT_EQ (midi.linkStatus, notFound);
    EXPECT_FALSE (midi.hasDirectInput());
    EXPECT_FALSE (midi.hasDirectOutput());
    // When no port is seen, not even the listing is written.
    EXPECT_TRUE (MidiLogLines::textsStartingWith (midi.sessionId, "DIRECT LINK").empty());

    midi.sendCC (7, 100);
    EXPECT_EQ (midi.hostBoundCount(), 1);
    juce::MidiBuffer buffer;
    EXPECT_EQ (midi.flushHostBound (buffer), 1);
}

TEST_F (DirectLink, UsualPortsOpenKbdKnobInAndSoundOut)
{
    build (usualPorts());
    EXPECT_EQ (midi->linkStatus, connectedUsual);
    EXPECT_EQ (midi->directInputName, "minilogue xd KBD/KNOB");
    EXPECT_EQ (midi->directInputId, "in-1");
    EXPECT_EQ (midi->directOutputName, "minilogue xd SOUND");
    EXPECT_EQ (midi->directOutputId, "out-2");
    EXPECT_TRUE (midi->hasDirectInput());
    EXPECT_TRUE (midi->hasDirectOutput());
    EXPECT_EQ (linkLines(), (std::vector<juce::String> { usualListing, "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"",
                                                         "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" }));
}

// Reads the raw file to check CR LF endings: the "] [" before the session id closes the time field
// of the first line, while the following port lines start with only their indent.
TEST_F (DirectLink, ListingIsWrittenWithCrLfAndOnlyItsFirstLineCarriesTimeAndTag)
{
    build (usualPorts());
    const auto raw = MidiLog::defaultFile().loadFileAsString();
    EXPECT_TRUE (raw.contains ("] [" + midi->sessionId + "] DIRECT LINK: minilogue ports now visible:\r\n"
                               "  IN  \"minilogue xd KBD/KNOB\"\r\n  IN  \"minilogue xd SOUND\"\r\n"));
}

struct PreferenceCase
{
    const char* name;
    std::vector<const char*> inputs;
    std::vector<const char*> outputs;
    juce::String openedIn;  // empty: none
    juce::String openedOut; // empty: none
};

class PortPreference : public DirectLink, public ::testing::WithParamInterface<PreferenceCase>
{
};

// Inputs and outputs share the counter, so identifiers never repeat: two inputs get in-0 and in-1,
// and the outputs that follow get out-2 and out-3.
TEST_P (PortPreference, OpensTheBestNamedPort)
{
    auto fake = std::make_unique<FakeMidiPorts>();
    int n = 0;
    for (auto* name : GetParam().inputs)
        fake->addInput (name, "in-" + juce::String (n++));
    for (auto* name : GetParam().outputs)
        fake->addOutput (name, "out-" + juce::String (n++));
    build (std::move (fake));
    EXPECT_EQ (midi->directInputName, GetParam().openedIn);
    EXPECT_EQ (midi->directOutputName, GetParam().openedOut);
}

// The order these cases fix: KBD/KNOB wins for input and SOUND for output; a name carrying MIDI IN
// or MIDI OUT loses even to an unknown suffix such as "2" or "X", and is opened only when it is
// alone; the first of two equal names wins; case is ignored; names without "minilogue xd" are
// never opened.
const PreferenceCase preferenceCases[] = {
    { "KbdKnobBeatsSoundForInput", { "minilogue xd SOUND", "minilogue xd KBD/KNOB" }, {}, "minilogue xd KBD/KNOB", "" },
    { "SoundBeatsKbdKnobForOutput", {}, { "minilogue xd KBD/KNOB", "minilogue xd SOUND" }, "", "minilogue xd SOUND" },
    { "PlainMidiPortsComeLast", { "minilogue xd MIDI OUT", "minilogue xd 2" }, { "minilogue xd MIDI IN", "minilogue xd X" },
      "minilogue xd 2", "minilogue xd X" },
    { "CapitalMidiInOutputIsOpenedWhenNothingBetterExists", {}, { "MINILOGUE XD MIDI IN" }, "", "MINILOGUE XD MIDI IN" },
    { "FirstOfTwoSoundOutputsWins", {}, { "minilogue xd SOUND", "Minilogue XD Sound 2" }, "", "minilogue xd SOUND" },
    { "OtherDevicesNeverTakePart", { "KBD/KNOB controller" }, { "SOUND module" }, "", "" },
    { "NameIsMatchedInAnyCase", { "MiniLogue Xd kbd/knob" }, { "minilogue XD sound" }, "MiniLogue Xd kbd/knob", "minilogue XD sound" },
};

INSTANTIATE_TEST_SUITE_P (Cases, PortPreference, ::testing::ValuesIn (preferenceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct StatusCase
{
    const char* name;
    bool refuseInput;
    bool refuseOutput;
    juce::String status;
};

class LinkStatus : public DirectLink, public ::testing::WithParamInterface<StatusCase>
{
};

// The refuse flag is set on every port of a direction, so that direction has nothing it can open.
TEST_P (LinkStatus, DescribesEachDirection)
{
    auto fake = usualPorts();
    for (auto& port : fake->inputs)
        port.refuse = GetParam().refuseInput;
    for (auto& port : fake->outputs)
        port.refuse = GetParam().refuseOutput;
    build (std::move (fake));
    EXPECT_EQ (midi->linkStatus, GetParam().status);
}

// Each row gives the status text for one mix of refused directions; a half-open link says which
// side falls back to the host.
const StatusCase statusCases[] = {
    { "Both", false, false, connectedUsual },
    { "InputOnly", false, true,
      "Direct hardware link: INPUT ONLY - in \"minilogue xd KBD/KNOB\" - writes fall back to the host's own MIDI routing" },
    { "OutputOnly", true, false,
      "Direct hardware link: OUTPUT ONLY - out \"minilogue xd SOUND\" - incoming uses the host's own MIDI routing" },
    { "Neither", true, true, notFound },
};

INSTANTIATE_TEST_SUITE_P (Cases, LinkStatus, ::testing::ValuesIn (statusCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// With KBD/KNOB refused, the SOUND input is not opened in its place, and the refusal is counted by
// the wire but not logged. After the refusal is lifted, the next scan writes only the opened line,
// because the port list itself did not change.
TEST_F (DirectLink, RefusedOpenIsNotLoggedAndTheNextScanTriesAgain)
{
    auto fake = usualPorts();
    fake->inputs[1].refuse = true;
    build (std::move (fake));
    EXPECT_FALSE (midi->hasDirectInput());
    EXPECT_EQ (ports->wire->opensRefused, 1);
    EXPECT_EQ (linkLines(), (std::vector<juce::String> { usualListing, "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" }));

    ports->inputs[1].refuse = false;
    const auto before = linkLineCount();
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"" }));
    EXPECT_EQ (midi->linkStatus, connectedUsual);
}

// linkStatus is set to a marker first so any rewrite would show; the live counts staying at 1 show
// nothing was closed or reopened.
TEST_F (DirectLink, UnchangedScanWritesNothingAndLeavesTheStatus)
{
    build (usualPorts());
    const auto before = linkLineCount();
    midi->linkStatus = "untouched";
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLineCount(), before);
    EXPECT_EQ (midi->linkStatus, "untouched");
    EXPECT_EQ (ports->wire->liveInputs, 1);
    EXPECT_EQ (ports->wire->liveOutputs, 1);
}

// The scan logs an empty listing and then the forced reconnect, closes both ports, clears every id
// and name, and sends go back to the host-bound queue.
TEST_F (DirectLink, UnplugClosesBothAndFallsBackToTheHost)
{
    build (usualPorts());
    const auto before = linkLineCount();
    ports->inputs.clear();
    ports->outputs.clear();
    midi->tryConnectDirectHardwareLink();

    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { "DIRECT LINK: minilogue ports now visible:\n  (none)",
                                                                     "DIRECT LINK: port list changed - forcing a full reconnect" }));
    EXPECT_EQ (midi->linkStatus, notFound);
    EXPECT_EQ (ports->wire->liveInputs, 0);
    EXPECT_EQ (ports->wire->liveOutputs, 0);
    EXPECT_FALSE (midi->hasDirectInput());
    EXPECT_FALSE (midi->hasDirectOutput());
    EXPECT_TRUE (midi->directInputId.isEmpty() && midi->directInputName.isEmpty());
    EXPECT_TRUE (midi->directOutputId.isEmpty() && midi->directOutputName.isEmpty());

    midi->sendCC (7, 1);
    EXPECT_EQ (midi->hostBoundCount(), 1);
}

// Copies of the port lists are kept so they can be restored; before is taken after the unplug
// scan, so only the replug lines are compared.
TEST_F (DirectLink, ReplugReopensBoth)
{
    build (usualPorts());
    auto inputs = ports->inputs;
    auto outputs = ports->outputs;
    ports->inputs.clear();
    ports->outputs.clear();
    midi->tryConnectDirectHardwareLink();

    const auto before = linkLineCount();
    ports->inputs = inputs;
    ports->outputs = outputs;
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { usualListing, "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"",
                                                                     "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" }));
    EXPECT_EQ (midi->linkStatus, connectedUsual);
}

// A second SOUND output produces four new lines, the second being the forced reconnect; the
// first-listed SOUND (out-2) is reopened, and one live output shows the old port was closed before
// the new one opened.
TEST_F (DirectLink, ChangedListingWhileOpenForcesAFullReconnect)
{
    build (usualPorts());
    const auto before = linkLineCount();
    ports->addOutput ("minilogue xd SOUND", "out-3");
    midi->tryConnectDirectHardwareLink();
    const auto lines = linkLinesSince (before);
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[1], "DIRECT LINK: port list changed - forcing a full reconnect");
    EXPECT_EQ (midi->directOutputId, "out-2");
    EXPECT_EQ (ports->wire->liveOutputs, 1);
}

// The names stay the same, so no listing or reconnect line is written; the changed identifier
// alone makes the input lost and reopened in the same scan.
TEST_F (DirectLink, NewInputIdentifierUnderTheSameListingIsLostAndReopenedInOneScan)
{
    build (usualPorts());
    const auto before = linkLineCount();
    ports->inputs[1].identifier = "in-1b";
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { "DIRECT LINK: lost INPUT  \"minilogue xd KBD/KNOB\"",
                                                                     "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"" }));
    EXPECT_EQ (midi->directInputId, "in-1b");
    EXPECT_EQ (midi->linkStatus, connectedUsual);
    EXPECT_EQ (ports->wire->liveInputs, 1);
}

TEST_F (DirectLink, NewOutputIdentifierUnderTheSameListingIsLostAndReopenedInOneScan)
{
    build (usualPorts());
    const auto before = linkLineCount();
    ports->outputs[1].identifier = "out-2b";
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { "DIRECT LINK: lost OUTPUT \"minilogue xd SOUND\"",
                                                                     "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" }));
    EXPECT_EQ (midi->directOutputId, "out-2b");
    midi->sendCC (1, 1);
    // The last send went out on the new identifier, so the old port is no longer used.
    EXPECT_EQ (ports->wire->sentOn.back(), "out-2b");
}

// closeDirectLink also clears visiblePorts, so the next scan treats the list as new and logs it
// again; since nothing was open, no forced-reconnect line follows.
TEST_F (DirectLink, ManualReconnectLogsTheListingAfreshWithoutForcingASecondTeardown)
{
    build (usualPorts());
    const auto before = linkLineCount();
    midi->closeDirectLink();
    EXPECT_FALSE (midi->hasDirectInput());
    EXPECT_FALSE (midi->hasDirectOutput());
    EXPECT_TRUE (midi->visiblePorts.isEmpty());
    midi->tryConnectDirectHardwareLink();
    EXPECT_EQ (linkLinesSince (before), (std::vector<juce::String> { usualListing, "DIRECT LINK: opened INPUT  \"minilogue xd KBD/KNOB\"",
                                                                     "DIRECT LINK: opened OUTPUT \"minilogue xd SOUND\"" }));
    EXPECT_EQ (ports->wire->liveInputs, 1);
    EXPECT_EQ (ports->wire->liveOutputs, 1);
}

// A message played on the open input is not handed to listeners right away; it reaches them only
// on the next timerCallback.
TEST_F (DirectLink, DirectInputDeliversToListenersOnTheNextTick)
{
    struct Ccs final : MidiIOManager::Listener
    {
        std::vector<int> values;
        void controlChangeReceived (int, int value) override { values.push_back (value); }
    } ccs;
    build (usualPorts());
    midi->listeners.add (&ccs);
    ASSERT_TRUE (ports->play (juce::MidiMessage::controllerEvent (1, 7, 42)));
    EXPECT_TRUE (ccs.values.empty());
    midi->timerCallback();
    EXPECT_EQ (ccs.values, (std::vector<int> { 42 }));
    midi->listeners.remove (&ccs);
}

// The wire is shared and outlives the manager, so after reset it still shows no live ports and no
// input callback left behind.
TEST_F (DirectLink, DestructionStopsTheInputAndClosesBothPorts)
{
    build (usualPorts());
    auto wire = ports->wire;
    midi.reset();
    EXPECT_EQ (wire->liveInputs, 0);
    EXPECT_EQ (wire->liveOutputs, 0);
    EXPECT_EQ (wire->callback, nullptr);
}
} // namespace
