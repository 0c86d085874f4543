// The setup page's capture and mapping tools: block captures of the program and of the global data with their
// report headers, the write-back test and the automatic offset map.
#include "pages/SetupComponent.h"

namespace
{
constexpr int ruleWidth = 56; // the "=" lines around a session header
const char* const autoMapIdleText = "Re-run Auto-Map Offsets";
const char* const autoMapCancelText = "Cancel";

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

// A mapper's text for the page, through the mapper's own status callback; nothing when it has none.
void reportThrough (BlockCapture& mapper, const juce::String& text)
{
    if (mapper.onStatus)
        mapper.onStatus (text);
}
} // namespace

void SetupComponent::buildCaptureTools()
{
    captureTargetBox.onChange = [this] { captureTargetChanged(); };
    captureNoteEditor.onReturnKey = [this] { captureChangeButton.triggerClick(); }; // runs after the key handler

    const auto statusToPage = [this] (const juce::String& text) { setStatus (text); };
    const auto logToPage = [this] (const juce::String& text) { addToCaptureLog (text); };
    processor.seqMapper.onStatus = statusToPage;
    processor.seqMapper.onLog = logToPage;
    processor.globalMapper.onStatus = statusToPage;
    processor.globalMapper.onLog = logToPage;

    newSessionButton.onClick = [this] { newSessionClicked(); };
    captureBaselineButton.onClick = [this] { captureBaselineClicked(); };
    captureChangeButton.onClick = [this] { captureChangeClicked(); };
    saveFullDumpButton.onClick = [this] { saveFullDumpClicked(); };
    showReportButton.onClick = [this] { showReportClicked(); };
    testWriteBackButton.onClick = [this] { testWriteBackClicked(); };

    auto& offsetMapper = processor.offsetMapper;
    offsetMapper.onStatus = [this] (const juce::String& text) {
        setStatus (text);
        // A run that ended without its report (it could not be written) must not leave "Cancel" on the button.
        if (! processor.offsetMapper.running)
            setTextIfChanged (autoMapButton, autoMapIdleText);
    };
    offsetMapper.onComplete = [this] (const juce::File& report) { autoMapCompleted (report); };
    autoMapButton.onClick = [this] { autoMapClicked(); };
    // A run started from an earlier page may still be going: the button offers to cancel it.
    setTextIfChanged (autoMapButton, offsetMapper.running ? autoMapCancelText : autoMapIdleText);
}

void SetupComponent::clearCaptureCallbacks()
{
    processor.offsetMapper.onStatus = nullptr;
    processor.offsetMapper.onComplete = nullptr;
    processor.seqMapper.onStatus = nullptr;
    processor.seqMapper.onLog = nullptr;
    processor.globalMapper.onStatus = nullptr;
    processor.globalMapper.onLog = nullptr;
}

BlockCapture& SetupComponent::chosenMapper()
{
    if (captureTargetBox.getSelectedId() == sequencerTarget)
        return processor.seqMapper;
    return processor.globalMapper;
}

void SetupComponent::captureTargetChanged()
{
    testWriteBackButton.setEnabled (captureTargetBox.getSelectedId() == globalTarget);
}

juce::StringArray SetupComponent::sessionHeader (const juce::String& title, bool global, const juce::String& when)
{
    const auto rule = juce::String::repeatedString ("=", ruleWidth);
    return { "",
             rule,
             "  " + (title.isEmpty() ? juce::String ("capture session") : title),
             "  " + when,
             global ? "  Offsets are into the UNPACKED Global dump (globalDataDump, 0x51)."
                    : "  Offsets are into the UNPACKED 1024-byte patch.",
             global ? "  Nothing in this dump is mapped yet - every byte is fair game."
                    : "  Bytes " + juce::String (4) + "-" + juce::String (109) + " are the already-mapped synth parameters.",
             rule };
}

void SetupComponent::newSessionClicked()
{
    auto& mapper = chosenMapper();
    const bool global = &mapper == &processor.globalMapper;
    const auto lines = sessionHeader (captureNoteEditor.getText(), global, BlockCapture::timeStamp());
    if (mapper.append (lines))
        reportThrough (mapper, "Session started in " + mapper.getReportFile().getFileName());
    else
        reportThrough (mapper, mapper.notWrittenText());
    captureNoteEditor.clear();
}

void SetupComponent::captureBaselineClicked()
{
    auto& mapper = chosenMapper();
    mapper.requestDump (BlockCapture::baselineCapture, {});
    reportThrough (mapper, &mapper == &processor.globalMapper ? "Requesting Global baseline dump..."
                                                              : "Requesting baseline dump...");
}

void SetupComponent::captureChangeClicked()
{
    auto& mapper = chosenMapper();
    const auto note = captureNoteEditor.getText();
    if (mapper.baseline.empty())
        reportThrough (mapper, "No baseline yet - capture one first.");
    else
    {
        mapper.requestDump (BlockCapture::changeCapture, note);
        reportThrough (mapper, &mapper == &processor.globalMapper ? "Requesting Global dump to compare..."
                                                                  : "Requesting dump to compare...");
    }
    captureNoteEditor.clear();
}

void SetupComponent::saveFullDumpClicked()
{
    auto& mapper = chosenMapper();
    mapper.requestDump (BlockCapture::fullDumpCapture, captureNoteEditor.getText());
    reportThrough (mapper, &mapper == &processor.globalMapper ? "Requesting full Global dump..."
                                                              : "Requesting full dump...");
    captureNoteEditor.clear();
}

void SetupComponent::showReportClicked()
{
    const auto file = chosenMapper().getReportFile();
    if (! file.existsAsFile())
    {
        setStatus ("No capture report yet.");
        return;
    }
    const auto problem = FileOpener::problemText (opener.reveal (file), file);
    if (problem.isNotEmpty())
        setStatus (problem);
}

void SetupComponent::testWriteBackClicked()
{
    if (captureTargetBox.getSelectedId() == sequencerTarget)
    {
        setStatus ("Write-back test only applies to Target: Global.");
        return;
    }
    // The mapper refuses while write-back is off or no baseline exists, and ignores the click while it is busy.
    processor.globalMapper.startWriteBackTest (processor.globalWriter);
}

void SetupComponent::addToCaptureLog (const juce::String& text)
{
    captureLog.setText (text + "\n\n" + captureLog.getText(), juce::dontSendNotification);
}

void SetupComponent::autoMapClicked()
{
    auto& mapper = processor.offsetMapper;
    if (mapper.running)
    {
        mapper.cancel(); // reports "Auto-map cancelled."; no report is written
        setTextIfChanged (autoMapButton, autoMapIdleText);
        return;
    }

    setTextIfChanged (autoMapButton, autoMapCancelText);
    setStatus ("Auto-mapping - this moves the synth's controls and overwrites the edit buffer.");
    // The rows, the report header, "Auto-mapping 30 parameters..." and the 120 ms timer; refused while another job
    // holds the SysEx connection.
    if (! mapper.start())
        setTextIfChanged (autoMapButton, autoMapIdleText);
}

void SetupComponent::autoMapCompleted (const juce::File& report)
{
    setTextIfChanged (autoMapButton, autoMapIdleText);
    const auto problem = FileOpener::problemText (opener.reveal (report), report);
    if (problem.isNotEmpty())
        setStatus (problem);
}
