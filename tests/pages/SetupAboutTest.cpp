// The setup page's About box, its update check against a loopback server of the tests' own, and the manual from
// the XDG data folders.
#include "pages/SetupToolsFixture.h"
#include "pages/VersionDocument.h"
#include "support/CaseNameFromWhat.h"
#include "support/LoopbackHttpServer.h"

#include <chrono>
#include <cstdlib>
#include <regex>

namespace
{
using Steady = std::chrono::steady_clock;

// The status line the page shows while a check runs: waitForOutcome polls for a change from it,
// and the parametrised check expects it right after startUpdateCheck returns.
const juce::String checking { "Checking for updates..." };

// Fixture for the About box, the update check and the manual, on top of SetupToolsFixture, with
// per-test cleanup of the XDG variables and of the manual folders under HOME.
class SetupAbout : public SetupToolsFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that processor() and page are ready before the exchange
        // below is driven.
        SetupToolsFixture::SetUp();
        // The global read the page asked for at construction is answered and announced before the tests watch the
        // status line.
        for (int i = 0; i < 8; ++i)
        {
            // Each round ticks the global writer's timer and then delivers what it sent; the fixed
            // eight rounds bound the exchange instead of waiting on a condition.
            processor().globalWriter.timerCallback();
            deliver();
        }
        // Messages posted while the answers came in are run here, so no late status update lands
        // in the middle of a test.
        UiTestSupport::deliverPostedMessages();
    }

    void TearDown() override
    {
        // The variables are cleared after the base teardown, so the next test's manualFolders sees
        // neither variable set and falls back to its defaults.
        SetupToolsFixture::TearDown();
        ::unsetenv ("XDG_DATA_HOME");
        ::unsetenv ("XDG_DATA_DIRS");
        // The test process shares one HOME: no manual a test put there is found by the next one.
        home().getChildFile (".local/share/PiOmega+").deleteRecursively();
        // The folder that the manual test points XDG_DATA_DIRS at.
        home().getChildFile ("system-share").deleteRecursively();
    }

    // Runs the message loop until the status line leaves "Checking for updates..." or limitMs have passed.
    void waitForOutcome (int limitMs = 8000)
    {
        // The steady clock cannot jump, so a change to the wall clock cannot stretch or cut the
        // wait.
        const auto start = Steady::now();
        // Each pass runs the message loop for 10 ms, which lets the result posted by the check
        // reach the page; with the 8000 ms default that is about 800 passes at most, after which
        // the caller's EXPECT reports the status that never changed.
        while (status() == checking
               && std::chrono::duration_cast<std::chrono::milliseconds> (Steady::now() - start).count() < limitMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Searches only the box's direct children for a TextButton with exactly this label, and
    // returns nullptr when none matches.
    static juce::TextButton* buttonOf (juce::Component& box, const juce::String& text)
    {
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    // juce::File expands "~" to the process's home folder, the same one that TearDown cleans.
    juce::File home() const { return juce::File ("~"); }
};

// One update-check case: what names the test through CaseNameFromWhat, route picks the loopback
// server's path, served is the version it answers with, and status is the line expected
// afterwards.
struct CheckCase
{
    const char* what;
    const char* route;
    const char* served;
    const char* status;
};

class SetupUpdateCheck : public SetupAbout, public ::testing::WithParamInterface<CheckCase>
{
};
} // namespace

// aboutText is seven lines with a blank line after the description and after the date; the
// build-date line has a three-letter month, a day padded to two characters with a space, and a
// four-digit year, the same layout as the C __DATE__ macro.
TEST_F (SetupAbout, AboutTextNamesTheProgramVersionAndBuildDate)
{
    const auto lines = juce::StringArray::fromLines (SetupComponent::aboutText());
    ASSERT_EQ (lines.size(), 7);
    EXPECT_EQ (lines[0], "PiOmega+");
    EXPECT_EQ (lines[1], "Editor and librarian for the Korg minilogue xd");
    EXPECT_EQ (lines[2], "");
    EXPECT_EQ (lines[3], "Version 1.1.3");
    EXPECT_TRUE (std::regex_match (lines[4].toStdString(), std::regex ("Built [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}")))
        << lines[4];
    EXPECT_EQ (lines[5], "");
    EXPECT_EQ (lines[6], "by Brantholm Ostervane");
}

// No line of the About box wraps: the box is wide enough for the longest, and the lines stand centred.
TEST_F (SetupAbout, AboutBoxHoldsEveryLineOnOneLine)
{
    click (page->aboutButton);
    ASSERT_NE (page->aboutWindow, nullptr);
    auto& box = *page->aboutWindow;
    juce::Component* lines = nullptr;
    for (auto* child : box.getChildren())
        if (child->getComponentID() == "aboutLines")
            lines = child;
    ASSERT_NE (lines, nullptr);
    // The width check uses the look-and-feel's alert message font; for example, seven lines at a
    // font height of 15 need a lines component at least 105 pixels tall.
    const auto font = box.getLookAndFeel().getAlertWindowMessageFont();
    const auto texts = juce::StringArray::fromLines (SetupComponent::aboutText());
    for (const auto& line : texts)
        EXPECT_LE (font.getStringWidthFloat (line), (float) lines->getWidth()) << line;
    EXPECT_GE (lines->getHeight(), (int) (font.getHeight() * (float) texts.size()));
    // A tolerance of one pixel allows for integer rounding when the box width is odd.
    EXPECT_NEAR (lines->getBounds().getCentreX(), box.getWidth() / 2, 1);
    EXPECT_LE (lines->getRight(), box.getWidth());
    // The modal box is dismissed and its posted messages are run, so it does not outlive the test.
    box.exitModalState (0);
    UiTestSupport::deliverPostedMessages();
}

TEST_F (SetupAbout, AboutBoxOffersTheCheckAndClosesWithoutOne)
{
    const auto before = status();
    click (page->aboutButton);
    ASSERT_NE (page->aboutWindow, nullptr);
    EXPECT_EQ (page->aboutWindow->getName(), "About PiOmega+");
    EXPECT_EQ (page->aboutWindow->getNumButtons(), 2);
    EXPECT_NE (buttonOf (*page->aboutWindow, "Check for Updates"), nullptr);
    EXPECT_NE (buttonOf (*page->aboutWindow, "Close"), nullptr);

    // Return code 0 is the Close path: no update thread is started and the status line keeps its
    // earlier text.
    page->aboutWindow->exitModalState (0);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->aboutWindow, nullptr); // deleted with its dismissal
    EXPECT_EQ (status(), before);
    EXPECT_EQ (page->updateThread, nullptr);
}

TEST_F (SetupAbout, CheckForUpdatesFromTheBoxAsksTheServer)
{
    LoopbackHttpServer server ("1.1.4");
    page->updateSettings = { juce::String (server.base ("json")), true };
    click (page->aboutButton);
    ASSERT_NE (page->aboutWindow, nullptr);
    // Return code 1 takes the "Check for Updates" path; the server answers 1.1.4, which is newer
    // than 1.1.3, and exactly one request reaches it.
    page->aboutWindow->exitModalState (1);
    UiTestSupport::deliverPostedMessages();
    EXPECT_EQ (page->aboutWindow, nullptr);
    waitForOutcome();
    EXPECT_EQ (status(), "Version 1.1.4 is available - you have 1.1.3. Download it from the PiOmega site.");
    EXPECT_EQ (server.requestsRead(), 1);
}

TEST_P (SetupUpdateCheck, StatusLineGivesTheOutcome)
{
    const auto& c = GetParam();
    LoopbackHttpServer server (c.served);
    page->updateSettings = { juce::String (server.base (c.route)), true };
    page->startUpdateCheck();
    // The checking status is set synchronously, before any answer can arrive.
    EXPECT_EQ (status(), checking);
    waitForOutcome();
    EXPECT_EQ (status(), c.status);
}

// The versions are compared number by number, so 1.1.10 is newer than 1.1.3 because 10 > 3.
// Everything after the first hyphen is dropped from the comparison, so "1.1-rc.9-1" counts as 1.1,
// which is older. A newer pre-release is still shown in full. An error page reads as unreadable,
// and a redirect to a file reads as unreachable.
INSTANTIATE_TEST_SUITE_P (
    Outcomes, SetupUpdateCheck,
    ::testing::Values (
        CheckCase { "same version", "json", "1.1.3", "You are up to date (version 1.1.3)." },
        CheckCase { "older version", "text", "1.0.9", "You are up to date (version 1.1.3)." },
        CheckCase { "two digit patch is newer", "json", "1.1.10", "Version 1.1.10 is available - you have 1.1.3. Download it from the PiOmega site." },
        CheckCase { "pre release named whole", "json", "2.0.0-beta", "Version 2.0.0-beta is available - you have 1.1.3. Download it from the PiOmega site." },
        CheckCase { "suffix after the hyphen is no part of the number", "json", "1.1-rc.9-1", "You are up to date (version 1.1.3)." },
        CheckCase { "text first line", "text", "1.2", "Version 1.2 is available - you have 1.1.3. Download it from the PiOmega site." },
        CheckCase { "error page", "missing", "9.9.9", UpdateFetcher::unreadableText },
        CheckCase { "redirect to file", "to-file", "9.9.9", UpdateFetcher::unreachableText }),
    CaseNameFromWhat());

TEST_F (SetupAbout, SecondCheckWhileTheFirstRunsIsRefused)
{
    LoopbackHttpServer server;
    // The stalled route holds the first request open, so the first check is still running when the
    // second one starts.
    page->updateSettings = { juce::String (server.base ("stalled")), true };
    page->startUpdateCheck();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    page->startUpdateCheck();
    EXPECT_EQ (status(), "Already checking for updates...");
    // The refusal sends nothing: no second request reaches the server within 200 ms.
    EXPECT_FALSE (server.waitForRequests (2, 200));
}

TEST_F (SetupAbout, ClosingThePageDuringACheckEndsItPromptlyAndShowsNothing)
{
    LoopbackHttpServer server;
    page->updateSettings = { juce::String (server.base ("stalled")), true };
    page->startUpdateCheck();
    ASSERT_TRUE (server.waitForRequests (1, 5000));

    const auto start = Steady::now();
    // Destroying the page while its request hangs must finish within 6 s.
    page.reset();
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (Steady::now() - start).count(), 6000);
    UiTestSupport::pumpMessages (100); // nothing posted reaches the page that is gone
}

TEST_F (SetupAbout, ManualFoldersFollowTheXdgDataFolders)
{
    auto folders = SetupComponent::manualFolders();
    // With neither variable set, the folders are the user's ~/.local/share copy followed by
    // /usr/local/share and /usr/share.
    ASSERT_EQ (folders.size(), 3);
    EXPECT_EQ (folders[0], home().getChildFile (".local/share/PiOmega+"));
    EXPECT_EQ (folders[1], juce::File ("/usr/local/share/PiOmega+"));
    EXPECT_EQ (folders[2], juce::File ("/usr/share/PiOmega+"));

    ::setenv ("XDG_DATA_HOME", "/data/home", 1);
    ::setenv ("XDG_DATA_DIRS", "relative/dir::/opt/share", 1);
    folders = SetupComponent::manualFolders();
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (folders[0], juce::File ("/data/home/PiOmega+"));
    EXPECT_EQ (folders[1], juce::File ("/opt/share/PiOmega+"));

    ::setenv ("XDG_DATA_HOME", "not/absolute", 1);
    // A non-absolute XDG_DATA_HOME is ignored and the default user folder is used instead.
    EXPECT_EQ (SetupComponent::manualFolders()[0], home().getChildFile (".local/share/PiOmega+"));
}

TEST_F (SetupAbout, OpenManualOpensTheUsersCopyFirstThenTheSystemsAndNamesTheUserFolderWhenThereIsNone)
{
    const auto system = home().getChildFile ("system-share");
    ::setenv ("XDG_DATA_DIRS", system.getFullPathName().toRawUTF8(), 1);
    const auto userManual = home().getChildFile (".local/share/PiOmega+/PiOmega+ Manual.txt");
    const auto systemManual = system.getChildFile ("PiOmega+/PiOmega+ Manual.txt");

    // With no manual in any folder, nothing is opened and the status names the user folder as the
    // place to restore it.
    click (page->manualButton);
    EXPECT_EQ (status(), "Manual not found. Reinstalling PiOmega+ puts it back in "
                             + home().getChildFile (".local/share/PiOmega+").getFullPathName() + ".");
    EXPECT_TRUE (shown.empty());

    ASSERT_TRUE (systemManual.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (systemManual.replaceWithText ("manual"));
    // A folder of the manual's name is no manual.
    ASSERT_TRUE (userManual.createDirectory().wasOk());
    // The status is cleared so that the successful open below can be seen to leave it empty.
    page->statusLabel.setText ({}, juce::dontSendNotification);
    click (page->manualButton);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].first, FileOpener::Action::open);
    EXPECT_EQ (shown[0].second, systemManual);
    EXPECT_TRUE (status().isEmpty());

    // The directory is replaced by a real file, and from then on the user's copy is preferred over
    // the system's.
    ASSERT_TRUE (userManual.deleteRecursively());
    ASSERT_TRUE (userManual.replaceWithText ("manual"));
    click (page->manualButton);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].second, userManual);
}

TEST_F (SetupAbout, ManualThatCannotBeShownSaysWhereItIs)
{
    const auto userManual = home().getChildFile (".local/share/PiOmega+/PiOmega+ Manual.txt");
    ASSERT_TRUE (userManual.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (userManual.replaceWithText ("manual"));
    // The opener now reports that no program can open the file, so the status must give the
    // manual's full path instead.
    page->opener.run = [] (FileOpener::Action, const juce::File&) { return FileOpener::Outcome::noOpener; };
    click (page->manualButton);
    EXPECT_TRUE (status().contains (userManual.getFullPathName())) << status();
}
