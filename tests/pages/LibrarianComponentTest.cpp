// The librarian page's own exchanges with the simulated synthesizer: the current-program fetch, its reply, error
// replies and messages it does not know.
#include "core/ProcessorFixture.h"
#include "pages/LibrarianComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Fixture with a processor wired to the simulated synth and a page built on it. Loads records each
// onPatchLoaded flag in order, so tests can check both that a load happened and which kind it was.
class LibrarianComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.build (true);
        page = std::make_unique<LibrarianComponent> (*fixture.processor);
        page->onPatchLoaded = [this] (bool isPatchLoad) { loads.push_back (isPatchLoad); };
    }

    // Runs the MIDI handler's timer callback once by hand, which is how replies the synth has sent
    // reach the page in these tests.
    void deliver() { fixture.processor->midi.timerCallback(); }
    // The page has an exchange open at the SysEx gate.
    bool asking() const { return fixture.processor->midi.gate.isOpenFor (page.get()); }

    ProcessorFixture fixture;
    std::unique_ptr<LibrarianComponent> page;
    std::vector<bool> loads;
};

// Building the page registers it as a MIDI listener without sending any SysEx or opening an
// exchange.
TEST_F (LibrarianComponentTest, StartsReadyAndAsksNothingAtOnce)
{
    EXPECT_EQ (page->statusLabel.getText(), "Ready.");
    EXPECT_FALSE (asking());
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());
    EXPECT_TRUE (fixture.processor->midi.listeners.contains (page.get()));
}

// With processor and synth both on channel 5 and the synth refusing other channels, the request is
// answered only if it went out on channel 5. One delivery brings the dump, copies the synth's edit
// buffer into the processor, closes the exchange and reports one load with flag false, marking it
// as not a patch load.
TEST_F (LibrarianComponentTest, FetchAsksOnTheChannelAndTakesTheAnswer)
{
    fixture.processor->midi.setMidiChannel (5);
    fixture.synth.setChannel (5);
    fixture.synth.acceptAnyChannel = false;

    page->fetchCurrentPatch ("Resyncing from synth...", 0);
    ASSERT_EQ (fixture.synth.receivedSysEx.size(), 1u);
    EXPECT_EQ (fixture.synth.receivedSysEx[0], (std::vector<uint8_t> { 0x42, 0x35, 0x00, 0x01, 0x51, 0x10 }));
    EXPECT_TRUE (asking());
    EXPECT_EQ (page->statusLabel.getText(), "Resyncing from synth...");

    deliver();
    EXPECT_EQ (fixture.processor->editBuffer.bytes, fixture.synth.editBuffer);
    EXPECT_FALSE (asking());
    EXPECT_EQ (loads, std::vector<bool> { false });
    EXPECT_EQ (page->statusLabel.getText(),
               "Received current patch: \"" + fixture.processor->editBuffer.getDisplayName() + "\"");
}

TEST_F (LibrarianComponentTest, EmptyStatusLeavesTheStatusLine)
{
    // An empty status text leaves the status line unchanged, but the request still goes out.
    page->fetchCurrentPatch ({}, 0);
    EXPECT_EQ (page->statusLabel.getText(), "Ready.");
    EXPECT_EQ (fixture.synth.receivedSysEx.size(), 1u);
}

// The synth alters a byte and sends its current program unasked; with no fetch open, the page
// neither loads it nor changes its status.
TEST_F (LibrarianComponentTest, DumpWithNothingPendingDoesNotTouchThePage)
{
    const auto before = fixture.processor->editBuffer.bytes;
    fixture.synth.editBuffer[20] ^= 0x55;
    fixture.synth.sendCurrentProgramDump();
    deliver();
    EXPECT_TRUE (loads.empty());
    EXPECT_EQ (page->statusLabel.getText(), "Ready.");
}

// Sets each of the three running flags in turn: the page's loader, the offset mapper and the user
// slot scanner. While one is set, the page ignores both a dump and an unrecognised message, which
// would otherwise change the status line.
TEST_F (LibrarianComponentTest, RepliesOfARunningBulkJobAreNotThePages)
{
    bool* const flags[] = { &page->loader->running, &fixture.processor->offsetMapper.running,
                            &fixture.processor->userSlotScanner.running };
    for (auto* running : flags)
    {
        page->statusLabel.setText ("before", juce::dontSendNotification);
        *running = true;
        fixture.synth.sendCurrentProgramDump();
        page->sysExReceived ({ 0x42, 0x30, 0x00, 0x01, 0x51, 0x7F });
        deliver();
        *running = false;
        EXPECT_TRUE (loads.empty());
        EXPECT_EQ (page->statusLabel.getText(), "before");
    }
}

// The loader's and the writer's onStatus callbacks both write straight to the page's status line,
// and the latest call wins.
TEST_F (LibrarianComponentTest, OwnsItsLoaderAndWriterWhoseStatusItShows)
{
    ASSERT_NE (page->loader, nullptr);
    ASSERT_NE (page->writer, nullptr);
    page->loader->onStatus ("loader text");
    EXPECT_EQ (page->statusLabel.getText(), "loader text");
    page->writer->onStatus ("writer text");
    EXPECT_EQ (page->statusLabel.getText(), "writer text");
}

// Which exchange, if any, the page has open when the synth's status reply arrives.
enum Asked
{
    nothingAsked,
    fetchAsked,
    captureAsked
};

// Turns the value into the suffix of a generated test name; the default branch covers
// nothingAsked.
std::string askedName (Asked asked)
{
    switch (asked)
    {
        case fetchAsked: return "FetchAsked";
        case captureAsked: return "CaptureAsked";
        default: return "NothingAsked";
    }
}

// function is the value the synth puts in its status reply. status is the expected text, null
// where nothing was asked, since that branch never reads it.
struct ErrorCase
{
    int function;
    Asked asked;
    const char* status;
};

class LibrarianErrorReply : public LibrarianComponentTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (LibrarianErrorReply, EndsWhateverWasPending)
{
    const auto& c = GetParam();
    if (c.asked == nothingAsked)
    {
        // A status nobody asked for ends nothing and is not shown.
        page->statusLabel.setText ("before", juce::dontSendNotification);
        fixture.synth.sendStatus (c.function);
        deliver();
        EXPECT_EQ (page->statusLabel.getText(), "before");
        return;
    }

    // The rule makes the synth answer the next current-program request, once, with a status reply
    // instead of a dump. The fetch and the capture to slot index 41 both wait on that request, so
    // one delivery ends either exchange with the refusal text.
    auto& refuse = fixture.synth.addRule (SimulatedMinilogueXD::currentProgramRequest);
    refuse.status = c.function;
    refuse.times = 1;
    if (c.asked == captureAsked)
    {
        page->selectSlot (41);
        page->captureToSelectedSlot();
    }
    else
    {
        page->fetchCurrentPatch ("Resyncing from synth...", 0);
    }
    ASSERT_TRUE (asking());
    deliver();
    EXPECT_EQ (page->statusLabel.getText(), c.status);
    EXPECT_FALSE (asking());

    // A fetch ended this way takes no later dump.
    fixture.synth.sendCurrentProgramDump();
    deliver();
    EXPECT_TRUE (loads.empty());
}

const char* const refused = "The synth refused the request (it may be busy) - nothing was read.";
INSTANTIATE_TEST_SUITE_P (
    Functions, LibrarianErrorReply,
    ::testing::Values (ErrorCase { 0x22, nothingAsked, nullptr }, ErrorCase { 0x24, fetchAsked, refused },
                       ErrorCase { 0x24, captureAsked, refused }),
    [] (const auto& info) { return "Function" + std::to_string (info.param.function) + askedName (info.param.asked); });

struct UnknownCase
{
    const char* name;
    std::vector<uint8_t> body;
    const char* status;
};

class LibrarianUnknownSysEx : public LibrarianComponentTest, public ::testing::WithParamInterface<UnknownCase>
{
};

// A fetch is open when an unrecognised body arrives. The page reports the byte it read and keeps
// the exchange open, so the real answer can still land.
TEST_P (LibrarianUnknownSysEx, OnlyTheStatusLineChanges)
{
    const auto& c = GetParam();
    page->fetchCurrentPatch ({}, 0);
    page->sysExReceived (c.body);
    EXPECT_EQ (page->statusLabel.getText(), c.status);
    EXPECT_TRUE (asking());
}

// The reported byte is the body's sixth byte when there is one: 0x7F for UnknownFunction and 0x40
// for OtherMaker. The three-byte ShortBody has none and reports 0x00.
INSTANTIATE_TEST_SUITE_P (
    Bodies, LibrarianUnknownSysEx,
    ::testing::Values (UnknownCase { "ShortBody", { 0x42, 0x30, 0x00 }, "Received unrecognized SysEx (status byte 0x00)" },
                       UnknownCase { "UnknownFunction", { 0x42, 0x30, 0x00, 0x01, 0x51, 0x7F },
                                     "Received unrecognized SysEx (status byte 0x7F)" },
                       UnknownCase { "OtherMaker", { 0x43, 0x30, 0x00, 0x01, 0x51, 0x40, 0x00 },
                                     "Received unrecognized SysEx (status byte 0x40)" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The silent rule leaves the fetch unanswered. A global dump and a status reply for another
// function then arrive, and neither is taken as its answer.
TEST_F (LibrarianComponentTest, KnownRepliesItDoesNotAwaitAreIgnored)
{
    fixture.synth.addRule (0x10).silent = true;
    page->fetchCurrentPatch ("waiting", 0);
    fixture.synth.sendGlobalDump();
    fixture.synth.sendStatus (0x23);
    deliver();
    EXPECT_EQ (page->statusLabel.getText(), "waiting");
    EXPECT_TRUE (asking());
}

// The destroyed page must have left the listener list. Pumping messages for 700 ms runs past the
// startup fetch's delay, so an empty SysEx log shows that fetch never fired without its page.
TEST_F (LibrarianComponentTest, LeavesTheListenersWhenDestroyed)
{
    auto* raw = page.get();
    page.reset();
    EXPECT_FALSE (fixture.processor->midi.listeners.contains (raw));
    UiTestSupport::pumpMessages (700); // the startup fetch falls due after the page is gone
    EXPECT_TRUE (fixture.synth.receivedSysEx.empty());
}
} // namespace
