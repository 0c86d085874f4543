/*
 * Defines the editor's palette and a LookAndFeel_V4 subclass that installs it as the default
 * colours of labels, sliders, combo boxes, buttons, lists, tabs and table headers. Buttons are
 * drawn as flat rounded rectangles shaded by their state. A rotary slider is drawn as a dark track
 * arc, an orange value arc from the start angle to the current one, a gradient-filled body and a
 * white pointer turned to that same angle. strokeArc is public and static, so code outside the
 * look and feel can draw arcs that match the knobs.
 */
#include "ui/LookAndFeelMinilogue.h"

const juce::Colour LookAndFeelMinilogue::panelBg { 0xff17181c };
const juce::Colour LookAndFeelMinilogue::sectionBg { 0xff1f2126 };
const juce::Colour LookAndFeelMinilogue::silkscreenWhite { 0xffe8e8ea };
const juce::Colour LookAndFeelMinilogue::accentOrange { 0xffe8722c };
const juce::Colour LookAndFeelMinilogue::knobBody { 0xff3a3c42 };

namespace
{
constexpr float buttonCorner = 3.0f;
constexpr float buttonInset = 0.5f;
constexpr float pressedDarken = 0.2f;
constexpr float hoverBrighten = 0.1f;

constexpr float knobInset = 4.0f;
constexpr float arcThickness = 3.0f;
const juce::Colour trackColour { 0x99000000 };
constexpr float bodyRadiusOfArc = 0.72f;
constexpr float bodyTopBrighten = 0.15f;
constexpr float bodyBottomDarken = 0.3f;
constexpr float pointerWidth = 2.8f;
constexpr float pointerReach = 0.82f;  // outer end of the pointer, a share of the body radius
constexpr float pointerLength = 0.6f;  // a share of the reach
} // namespace

// These are defaults that a component using this look and feel finds through findColour, unless it
// sets its own colour, as FaderLook does for the faders.
LookAndFeelMinilogue::LookAndFeelMinilogue()
{
    setColour (juce::ResizableWindow::backgroundColourId, panelBg);
    setColour (juce::Slider::textBoxTextColourId, silkscreenWhite);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, silkscreenWhite);
    setColour (juce::ComboBox::backgroundColourId, sectionBg);
    setColour (juce::ComboBox::textColourId, silkscreenWhite);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonColourId, sectionBg);
    setColour (juce::TextButton::textColourOffId, silkscreenWhite);
    setColour (juce::TextButton::buttonOnColourId, accentOrange);
    setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    setColour (juce::ListBox::backgroundColourId, sectionBg);
    setColour (juce::ListBox::textColourId, silkscreenWhite);
    setColour (juce::TabbedComponent::backgroundColourId, panelBg);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::black);
    // Table headers (the librarian's slot table) sit on the dark page like the sections do.
    setColour (juce::TableHeaderComponent::backgroundColourId, sectionBg);
    setColour (juce::TableHeaderComponent::textColourId, silkscreenWhite);
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::black);
    // Alpha 0x4c gives the highlighted header a faint orange tint rather than the full accent.
    setColour (juce::TableHeaderComponent::highlightColourId, accentOrange.withAlpha ((juce::uint8) 0x4c));
}

void LookAndFeelMinilogue::strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromRadians,
                                      float toRadians, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromRadians, toRadians, true);
    g.setColour (colour);
    // The stroke is centred on the radius, so it reaches 1.5 pixels beyond it on each side;
    // knobInset leaves room for that.
    g.strokePath (arc, juce::PathStrokeType (arcThickness, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

void LookAndFeelMinilogue::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = backgroundColour;
    // Pressed takes precedence over hover: a button held down while the mouse is over it is
    // darkened by 0.2, not brightened.
    if (shouldDrawButtonAsDown)
        colour = colour.darker (pressedDarken);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (hoverBrighten);

    // reduced() never goes below an empty rectangle
    const auto r = button.getLocalBounds().toFloat().reduced (buttonInset);
    // The half-pixel inset keeps the 1-pixel outline, which is centred on the rectangle's edge,
    // inside the button's bounds.
    g.setColour (colour);
    g.fillRoundedRectangle (r, buttonCorner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (r, buttonCorner, 1.0f);
}

void LookAndFeelMinilogue::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto b = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (knobInset);
    // The shorter side sets the radius, so the knob stays round in a non-square area: 60 x 40
    // bounds become 52 x 32 after the 4-pixel inset, which gives radius 16.
    const auto radius = juce::jmin (b.getWidth(), b.getHeight()) / 2.0f;
    const auto cx = b.getCentreX();
    const auto cy = b.getCentreY();

    // The whole track is drawn first, so the value arc drawn next covers its start.
    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle, trackColour);
    // sliderPos is the 0..1 proportion of the range: with start -2.5, end 2.5 and position 0.5 the
    // angle is 0, twelve o'clock.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    strokeArc (g, cx, cy, radius, rotaryStartAngle, angle, accentOrange);

    // The body sits inside the arcs with a gap between them: a radius of 16 gives a body radius of
    // 11.52.
    const auto bodyRadius = bodyRadiusOfArc * radius;
    const juce::Rectangle<float> body (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    // The vertical gradient runs from a brightened top to a darkened bottom of the same body
    // colour.
    g.setGradientFill (juce::ColourGradient (knobBody.brighter (bodyTopBrighten), cx, cy - bodyRadius,
                                             knobBody.darker (bodyBottomDarken), cx, cy + bodyRadius, false));
    g.fillEllipse (body);
    g.setColour (juce::Colours::black);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    const auto reach = pointerReach * bodyRadius;
    // The pointer is built pointing up from the origin: it starts reach above the centre and is
    // 0.6 of reach long, so it stops 0.4 of reach short of the centre. A body of 11.52 gives reach
    // 9.45 and length 5.67.
    pointer.addRectangle (-pointerWidth / 2.0f, -reach, pointerWidth, pointerLength * reach);
    // Rotation comes before translation, so the pointer turns about the knob's centre to the angle
    // where the value arc ends.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (silkscreenWhite);
    g.fillPath (pointer);
}
