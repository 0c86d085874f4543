/*
 * A rotary slider (0..1023, steps of 1) sits in a dialSize square at the top. Around it this
 * component paints the track arc, the value arc, an optional centre tick, the knob body and the
 * pointer, and below them a caption row and a readout row. Every notifying value change repaints
 * and calls onChange. A double-click reaching this component opens a modal AlertWindow owned by
 * valueDialog. Its completion goes through a SafePointer and a serial number to dialogFinished,
 * which passes Set's text to applyText.
 */
#include "ui/XdKnob.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
constexpr double defaultMaximum = 1023.0;
constexpr double bipolarReturn = 512.0;

constexpr float arcRadius = 17.6f;
constexpr float sweepStart = -2.3561945f; // -135 degrees from twelve o'clock
constexpr float sweep = 4.712389f;        // 270 degrees
constexpr float minimumArc = 0.001f;
constexpr std::uint32_t trackArgb = 0xa6000000;
constexpr std::uint32_t centreTickArgb = 0xff6a6e76;
constexpr float centreTickAbove = 1.5f;
constexpr float centreTickBelow = 3.0f;
constexpr float centreTickThickness = 1.4f;
constexpr float bodyRadius = 13.024f;
constexpr std::uint32_t pointerArgb = 0xffe8e8ea;
constexpr float pointerLength = 0.62f; // a share of the arc radius
constexpr float pointerThickness = 2.0f;
constexpr int textRowHeight = 14;
} // namespace

XdKnob::XdKnob (const juce::String& labelText, bool isBipolar)
    : label (labelText), bipolar (isBipolar)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setRange (0.0, defaultMaximum, 1.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setDoubleClickReturnValue (true, bipolar ? bipolarReturn : 0.0, juce::ModifierKeys::altModifier);
    slider.onValueChange = [this] {
        repaint();
        if (onChange)
            onChange();
    };
    addAndMakeVisible (slider);
}

XdKnob::~XdKnob() = default;

void XdKnob::resized()
{
    const auto k = juce::jmin (getHeight(), dialSize);
    // Centres the dial horizontally. When the component is shorter than dialSize, the dial moves
    // up by half the shortfall: height 30 puts it at y -7.
    slider.setBounds ((getWidth() - dialSize) / 2, (k - dialSize) / 2, dialSize, dialSize);
}

juce::String XdKnob::valueText() const
{
    const auto value = slider.getValue();
    return valueToText ? valueToText (value) : juce::String ((juce::int64) value);
}

void XdKnob::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto k = juce::jmin (h, dialSize);
    // cx and cy repeat resized's arithmetic so the painting lands on the slider's centre: height
    // 30 gives cy 22 - 7 = 15, the same as the slider's -7 + 22.
    const auto cx = (float) ((w - dialSize) / 2 + dialSize / 2);
    const auto cy = (float) (dialSize / 2 - (dialSize - k) / 2);

    // The track covers the whole 270-degree sweep, from sweepStart to its mirror on the other
    // side.
    LookAndFeelMinilogue::strokeArc (g, cx, cy, arcRadius, sweepStart, -sweepStart, juce::Colour (trackArgb));

    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    // Angles run clockwise from twelve o'clock: proportion 0 gives -135 degrees, 0.5 gives 0 and 1
    // gives +135.
    const auto a = p * sweep + sweepStart;
    // A bipolar knob fills the accent from twelve o'clock to the value, a unipolar one from the
    // sweep's start; jmin and jmax put the two ends in order on either side.
    const auto s = bipolar ? 0.0f : sweepStart;
    // Skips an arc shorter than minimumArc radians, as at the bottom of a unipolar knob.
    if (std::abs (a - s) > minimumArc)
        LookAndFeelMinilogue::strokeArc (g, cx, cy, arcRadius, juce::jmin (a, s), juce::jmax (a, s),
                                         LookAndFeelMinilogue::accentOrange);

    if (bipolar)
    {
        g.setColour (juce::Colour (centreTickArgb));
        g.drawLine (cx, cy - arcRadius - centreTickAbove, cx, cy - arcRadius + centreTickBelow, centreTickThickness);
    }

    const juce::Rectangle<float> body (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (LookAndFeelMinilogue::knobBody);
    g.fillEllipse (body);
    g.setColour (juce::Colours::black);
    g.drawEllipse (body, 1.0f);

    g.setColour (juce::Colour (pointerArgb));
    // sin and minus cos turn the clockwise-from-top angle into screen coordinates, where y grows
    // downwards.
    g.drawLine (cx, cy, cx + std::sin (a) * arcRadius * pointerLength, cy - std::cos (a) * arcRadius * pointerLength,
                pointerThickness);

    // The caption row starts right under the dial area. When the component is no taller than
    // dialSize, both text rows get zero height.
    const auto c = juce::jmin (h - k, textRowHeight);
    const auto caption = label.toUpperCase();
    g.setFont (XdUI::narrowedToFit (XdUI::labelFont(), caption, (float) w));
    g.setColour (XdUI::dimText);
    g.drawText (caption, 0, k, w, c, juce::Justification::centred, false);

    g.setFont (XdUI::valueFont());
    g.setColour (LookAndFeelMinilogue::silkscreenWhite);
    g.drawText (valueText(), 0, k + c, w, juce::jmin (h - k - c, textRowHeight), juce::Justification::centred, false);
}

void XdKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // Without textToValue a double-click does nothing, so owners enable the dialog by assigning
    // it.
    if (! textToValue)
        return;

    const auto value = slider.getValue();
    const auto text = valueToEditText ? valueToEditText (value) : juce::String (value);

    // The new dialog replaces, and so destroys, any dialog still open.
    valueDialog = std::make_unique<juce::AlertWindow> (label.toUpperCase() + " VALUE", juce::String(),
                                                       juce::MessageBoxIconType::NoIcon, nullptr);
    // The editor is named "value" so dialogFinished and the focus code below can find it again.
    valueDialog->addTextEditor ("value", text, "Value:", false);
    // Button results 1 and 0 are what dialogFinished tests: only 1 applies the text.
    valueDialog->addButton ("Set", 1, juce::KeyPress (juce::KeyPress::returnKey));
    valueDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Each dialog gets a new serial, and its callback carries its own copy to compare with
    // dialogSerial.
    const auto serial = ++dialogSerial;
    // The SafePointer becomes null if the knob is deleted before the dialog completes, so the
    // callback then does nothing.
    juce::Component::SafePointer<XdKnob> self (this);
    // The final false stops the modal manager from deleting the window, because valueDialog owns
    // it.
    valueDialog->enterModalState (true, juce::ModalCallbackFunction::create ([self, serial] (int result) {
                                      if (self != nullptr)
                                          self->dialogFinished (result, serial);
                                  }),
                                  false);
    // Typing goes into the field, its text selected so it is replaced. The window asks to be made active; until
    // the window manager has done so the field cannot take the focus, so it is the only child that wants it and
    // the window hands it the focus when it arrives.
    if (auto* field = valueDialog->getTextEditor ("value"); field != nullptr && field->isShowing())
    {
        for (auto* child : valueDialog->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setWantsKeyboardFocus (false); // Return and Escape still work: they are the window's
        field->selectAll();
        valueDialog->toFront (true);
        field->grabKeyboardFocus();
    }
}

void XdKnob::dialogFinished (int result, int serial)
{
    // A replaced dialog reports its dismissal late; the newer dialog stays open.
    if (serial != dialogSerial || valueDialog == nullptr)
        return;

    // Result 1 comes from Set or Return; any other result only closes the dialog.
    if (result == 1)
    {
        auto* editor = valueDialog->getTextEditor ("value");
        // The text is read before the reset below destroys the editor along with the window. A
        // missing editor applies an empty string, and textToValue decides what that means.
        applyText (editor != nullptr ? editor->getText() : juce::String());
    }
    valueDialog.reset();
}

void XdKnob::applyText (const juce::String& text)
{
    if (! textToValue)
        return;
    // Non-finite results such as NaN change nothing. A finite result is clamped to the range, so
    // 2000 becomes 1023 and -5 becomes 0.
    const auto typed = textToValue (text);
    if (std::isfinite (typed))
        slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), typed), juce::sendNotificationSync);
}
