// The setup page's About box with the update check, and the manual.
#include "pages/SetupComponent.h"

#include "device/TextFiles.h"
#include "pages/VersionDocument.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* productFolder = "PiOmega+";
constexpr int checkForUpdatesResult = 1;
constexpr int closeResult = 0;

#if ! JUCE_MAC
// An environment variable's value; empty when unset.
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr)
        return {};
    return TextFiles::fromUtf8 (value, std::strlen (value)).value_or (juce::String());
}
#endif

// The About box's lines, each on one line of its own, centred. The alert window's own message wraps lines at a width
// it guesses from the text's length, which put "xd" of the long line on a line of its own.
class AboutLines final : public juce::Component
{
public:
    static constexpr int margin = 24;

    AboutLines (const juce::String& text, const juce::Font& f) : lines (juce::StringArray::fromLines (text)), font (f)
    {
        setComponentID (aboutLinesName); // not a name: the box would print a name above it
        auto widest = 0.0f;
        for (const auto& line : lines)
            widest = juce::jmax (widest, font.getStringWidthFloat (line));
        setSize ((int) std::ceil (widest) + 2 * margin, (int) std::ceil (font.getHeight() * (float) lines.size()));
    }

    void paint (juce::Graphics& g) override
    {
        g.setFont (font);
        g.setColour (findColour (juce::AlertWindow::textColourId));
        const auto lineHeight = font.getHeight();
        for (int i = 0; i < lines.size(); ++i)
            g.drawText (lines[i], juce::Rectangle<float> (0.0f, lineHeight * (float) i, (float) getWidth(), lineHeight),
                        juce::Justification::centred, false);
    }

    static constexpr const char* aboutLinesName = "aboutLines";

private:
    juce::StringArray lines;
    juce::Font font;
};

// The About box owns its lines, so they go with it whenever the modal manager deletes it.
class AboutBox final : public juce::AlertWindow
{
public:
    AboutBox() : juce::AlertWindow ("About PiOmega+", {}, juce::MessageBoxIconType::NoIcon)
    {
        addButton ("Check for Updates", checkForUpdatesResult);
        addButton ("Close", closeResult, juce::KeyPress (juce::KeyPress::escapeKey));
        addCustomComponent (&lines);
        lines.setSize (proportionOfWidth (0.8f), lines.getHeight()); // centred: the box is 1.25 times as wide
    }

private:
    AboutLines lines { SetupComponent::aboutText(), getLookAndFeel().getAlertWindowMessageFont() };
};
} // namespace

void SetupComponent::buildAboutTools()
{
    aboutButton.onClick = [this] { showAbout(); };
    manualButton.onClick = [this] { openManual(); };
}

juce::String SetupComponent::aboutText()
{
    return juce::StringArray { "PiOmega+",
                               "Editor and librarian for the Korg minilogue xd",
                               "",
                               juce::String ("Version ") + productVersion,
                               juce::String ("Built ") + __DATE__,
                               "",
                               "by Brantholm Ostervane" }
        .joinIntoString ("\n");
}

void SetupComponent::showAbout()
{
    auto* box = new AboutBox();
    aboutWindow = box;
    // Deleted by the modal manager when dismissed; the page goes on running meanwhile.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<SetupComponent> (this)] (int result) {
                              if (safe != nullptr)
                                  safe->aboutClosed (result);
                          }),
                          true);
}

void SetupComponent::aboutClosed (int result)
{
    aboutWindow = nullptr;
    if (result == checkForUpdatesResult)
        startUpdateCheck();
}

void SetupComponent::startUpdateCheck()
{
    if (updateThread != nullptr && updateThread->isRunning())
    {
        setStatus ("Already checking for updates...");
        return;
    }
    setStatus ("Checking for updates...");

    // Called on the check's thread (or at its deadline): the outcome travels to the message thread with a weak
    // reference to the page, and is dropped when the page is gone.
    auto onResult = [safe = juce::Component::SafePointer<SetupComponent> (this)] (const juce::String& version,
                                                                                  const juce::String& error) {
        juce::MessageManager::callAsync ([safe, version, error] {
            if (safe != nullptr)
                safe->showUpdateResult (version, error);
        });
    };
    updateThread.reset(); // the previous check has ended
    updateThread = std::make_unique<UpdateCheckThread> (updateSettings, std::move (onResult));
    if (! updateThread->start())
        setStatus (UpdateFetcher::unreachableText);
}

void SetupComponent::showUpdateResult (const juce::String& version, const juce::String& error)
{
    if (error.isNotEmpty())
        setStatus (error);
    else if (versionToNumber (version) > versionToNumber (productVersion))
        setStatus ("Version " + version + " is available - you have " + productVersion
                   + ". Download it from the PiOmega site.");
    else
        setStatus (juce::String ("You are up to date (version ") + productVersion + ").");
}

juce::Array<juce::File> SetupComponent::manualFolders()
{
#if JUCE_MAC
    return { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                 .getChildFile ("Application Support")
                 .getChildFile (productFolder),
             juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                 .getChildFile ("Application Support")
                 .getChildFile (productFolder) };
#else
    // The XDG data folders: $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share
    // and /usr/share). Relative entries are ignored, as the XDG rules say.
    juce::Array<juce::File> folders;
    const auto dataHome = environment ("XDG_DATA_HOME");
    folders.add ((juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome)
                                                        : juce::File ("~").getChildFile (".local/share"))
                     .getChildFile (productFolder));
    auto dataDirs = juce::StringArray::fromTokens (environment ("XDG_DATA_DIRS"), ":", {});
    dataDirs.removeEmptyStrings();
    if (dataDirs.isEmpty())
        dataDirs = { "/usr/local/share", "/usr/share" };
    for (const auto& dir : dataDirs)
        if (juce::File::isAbsolutePath (dir))
            folders.add (juce::File (dir).getChildFile (productFolder));
    return folders;
#endif
}

void SetupComponent::openManual()
{
    const auto folders = manualFolders();
    for (const auto& folder : folders)
    {
        const auto manual = folder.getChildFile (manualFileName);
        if (! manual.existsAsFile())
            continue;
        // Handed to the system's opener as a document; it is never run.
        const auto problem = FileOpener::problemText (opener.open (manual), manual);
        if (problem.isNotEmpty())
            setStatus (problem);
        return;
    }
#if JUCE_MAC
    setStatus ("Manual not found. Reinstalling PiOmega+ puts it back in Library/Application Support/PiOmega+.");
#else
    setStatus ("Manual not found. Reinstalling PiOmega+ puts it back in " + folders.getFirst().getFullPathName() + ".");
#endif
}
