#include "pages/SequencerComponent.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

namespace
{
constexpr int pageInset = 10;
constexpr int resyncBandHeight = 24;
constexpr int resyncWidth = 160;
constexpr int stripGap = 6;
constexpr int stripHeight = 80;
constexpr int statusHeight = 20;
constexpr float statusFontHeight = 13.0f;
} // namespace

SequencerComponent::SequencerComponent (MinilogueXDAudioProcessor& p)
    : processor (p), seqSession (p.seqSession), strip (p.seqSession)
{
    addAndMakeVisible (strip);

    resyncButton.onClick = [this] {
        if (onResync)
            onResync();
    };
    addAndMakeVisible (resyncButton);

    statusLabel.setFont (XdUI::sansFont (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, LookAndFeelMinilogue::silkscreenWhite);
    addAndMakeVisible (statusLabel);

    seqSession.addChangeListener (this);
    refresh();
}

SequencerComponent::~SequencerComponent()
{
    seqSession.removeChangeListener (this);
}

void SequencerComponent::refresh()
{
    const auto wasRefreshing = refreshing;
    refreshing = true;
    statusLabel.setText (seqSession.status, juce::dontSendNotification);
    repaint();
    refreshing = wasRefreshing;
}

void SequencerComponent::paint (juce::Graphics& g)
{
    g.fillAll (LookAndFeelMinilogue::panelBg);
}

void SequencerComponent::resized()
{
    const auto inner = getLocalBounds().reduced (pageInset);
    auto area = inner;

    // Every piece is clipped to what is left, so a small page shrinks later pieces to zero.
    resyncButton.setBounds (area.removeFromTop (resyncBandHeight).removeFromRight (resyncWidth));
    area.removeFromTop (stripGap);
    strip.setBounds (area.removeFromTop (stripHeight));

    // Placed from the page's bounds alone, not from the bands above.
    statusLabel.setBounds (inner.withTop (inner.getBottom() - juce::jmin (statusHeight, inner.getHeight())));
}

void SequencerComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}
