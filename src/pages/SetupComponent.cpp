#include "pages/SetupComponent.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr int pageInset = 14;
constexpr int statusHeight = 22;
constexpr int diagnosticsHeight = 90;
constexpr int diagnosticsTitleHeight = 20;
constexpr int switchRowHeight = 28;
constexpr int linkRowHeight = 20;
constexpr float titleFontHeight = 13.0f;
constexpr float linkFontHeight = 11.0f;
constexpr float statusFontHeight = 12.0f;

void styleTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (XdUI::sansFont (titleFontHeight, true));
    label.setColour (juce::Label::textColourId, LookAndFeelMinilogue::accentOrange);
}
} // namespace

SetupComponent::SetupComponent (MinilogueXDAudioProcessor& p) : processor (p)
{
    styleTitle (diagnosticsTitle, "DIAGNOSTICS");
    addAndMakeVisible (diagnosticsTitle);

    linkStatusLabel.setFont (XdUI::sansFont (linkFontHeight));
    linkStatusLabel.setText (processor.midi.linkStatus, juce::dontSendNotification);
    addAndMakeVisible (linkStatusLabel);

    startTimer (timerPeriodMs);

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (statusLabel);

    processor.globalWriter.onWritten = [this] (const std::vector<uint8_t>& sent) { globalDataWritten (sent); };
    processor.globalWriter.addChangeListener (this);
    // Dropped when an earlier read is still awaited (the panel's, a moment ago): its reply reaches this page too.
    processor.globalWriter.requestRead();
}

SetupComponent::~SetupComponent()
{
    stopTimer();
    processor.globalWriter.removeChangeListener (this);
    processor.globalWriter.onWritten = nullptr;
}

void SetupComponent::globalDataWritten (const std::vector<uint8_t>& sent)
{
    // Only a dump that was sent moves the program's channel; one that was only read never does. The dump itself
    // went out on the old channel.
    if (sent.size() > midiChannelByte)
        processor.midi.setMidiChannel (sent[midiChannelByte]);
}

void SetupComponent::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void SetupComponent::resized()
{
    auto area = getLocalBounds().reduced (pageInset);
    statusLabel.setBounds (area.removeFromBottom (statusHeight));

    auto diagnostics = area.removeFromBottom (diagnosticsHeight);
    diagnosticsTitle.setBounds (diagnostics.removeFromTop (diagnosticsTitleHeight));
    diagnostics.removeFromTop (switchRowHeight);
    linkStatusLabel.setBounds (diagnostics.removeFromTop (linkRowHeight));
}

void SetupComponent::timerCallback()
{
    linkStatusLabel.setText (processor.midi.linkStatus, juce::dontSendNotification);
}

void SetupComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &processor.globalWriter)
        return;
    statusLabel.setText (processor.globalWriter.status, juce::dontSendNotification);
}
