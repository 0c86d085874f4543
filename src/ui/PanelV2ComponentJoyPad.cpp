// The joystick pad and what a move of it sends.
#include "ui/PanelV2Component.h"

#include "ui/LookAndFeelMinilogue.h"
#include "ui/XdUI.h"

#include <cmath>

namespace
{
constexpr float cornerSize = 5.0f;
constexpr float dotDiameter = 13.0f;
constexpr juce::uint32 crossArgb = 0xff2a2d33;
// Joystick X moves its host parameter over -500..500, and Y over -127..127, before each is clamped
// to the parameter's range.
constexpr double hostXScale = 500.0;
constexpr double hostYScale = 127.0;
// Pitch bend is centred on 8192, so x = -1 gives 1, x = 0 gives 8192 and x = 1 gives 16383.
constexpr double bendScale = 8191.0;
constexpr int bendCentre = 8192;
// Pushing up drives CC 1 and pulling down drives CC 2, each as 0..127.
constexpr int modUpCc = 1;
constexpr int modDownCc = 2;
constexpr int pitchBendStatus = 0xE0;

// Moves a joystick host parameter inside a change gesture that the host parameters' timer ends later.
void moveHostParameter (HostParameters& host, HostParameters::Slot* slot, long value)
{
    // A slot that lacks a parameter or spec is ignored.
    if (slot == nullptr || slot->param == nullptr || slot->spec == nullptr)
        return;
    const auto b = (int) juce::jlimit ((long) slot->spec->min, (long) slot->spec->max, value);
    // An unchanged value outside a gesture sends nothing, so resting at centre does not keep
    // opening gestures.
    if (b == slot->lastValue && ! slot->gestureOpen)
        return;
    if (! slot->gestureOpen)
    {
        slot->param->beginChangeGesture();
        slot->gestureOpen = true;
    }
    slot->lastLocalChangeMs = host.clock.hiResMs();
    slot->param->setValueNotifyingHost (slot->param->convertTo0to1 ((float) b));
    // The value read back from the parameter is kept, so the next comparison uses what the host
    // holds.
    slot->lastValue = (int) std::lround ((double) slot->param->get());
}
} // namespace

juce::Point<float> PanelV2Component::JoyPad::positionAt (juce::Point<int> p) const
{
    // A pad without width or height has no position along that axis.
    const auto halfW = getWidth() / 2.0;
    const auto halfH = getHeight() / 2.0;
    // Y is flipped so up is positive: on a 100-pixel pad, y = 25 gives 0.5 and x = 75 gives 0.5.
    const auto x = halfW > 0.0 ? (p.x - halfW) / halfW : 0.0;
    const auto y = halfH > 0.0 ? (halfH - p.y) / halfH : 0.0;
    return { (float) juce::jlimit (-1.0, 1.0, x), (float) juce::jlimit (-1.0, 1.0, y) };
}

void PanelV2Component::JoyPad::moveTo (juce::Point<float> p)
{
    dot = p;
    repaint();
    if (onMove)
        onMove (p.x, p.y);
}

void PanelV2Component::JoyPad::mouseDown (const juce::MouseEvent& e)
{
    moveTo (positionAt (e.getPosition()));
}

void PanelV2Component::JoyPad::mouseDrag (const juce::MouseEvent& e)
{
    moveTo (positionAt (e.getPosition()));
}

void PanelV2Component::JoyPad::mouseUp (const juce::MouseEvent&)
{
    // Letting go returns the dot to centre, which sends the centre values through onMove.
    moveTo ({ 0.0f, 0.0f });
}

void PanelV2Component::JoyPad::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (XdUI::sunken);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), cornerSize, 1.0f);
    g.setColour (juce::Colour (crossArgb));
    if (w > 0)
        g.fillRect (0, h / 2, w, 1);
    if (h > 0)
        g.fillRect (w / 2, 0, 1, h);
    g.setColour (LookAndFeelMinilogue::accentOrange);
    // Maps -1..1 onto 0..width and 1..-1 onto 0..height.
    const auto cx = (dot.x * 0.5f + 0.5f) * (float) w;
    const auto cy = (-dot.y * 0.5f + 0.5f) * (float) h;
    g.fillEllipse (cx - dotDiameter / 2, cy - dotDiameter / 2, dotDiameter, dotDiameter);
}

void PanelV2Component::joystickMoved (float x, float y)
{
    auto& host = processor.hostParams;
    moveHostParameter (host, host.joyXSlot, std::lround (hostXScale * x));
    moveHostParameter (host, host.joyYSlot, std::lround (hostYScale * y));

    auto& midi = processor.midi;
    const auto sign = y > 0.0f ? 1 : (y < 0.0f ? -1 : 0);
    // When Y changes side or returns to 0, the CC for the side just left is set to 0 so it is not
    // left raised.
    if (sign != lastJoystickYSign)
    {
        if (lastJoystickYSign == 1)
            midi.sendCC (modUpCc, 0);
        else if (lastJoystickYSign == -1)
            midi.sendCC (modDownCc, 0);
        lastJoystickYSign = sign;
    }
    if (y > 0.0f)
        midi.sendCC (modUpCc, (int) juce::jlimit (0L, 127L, std::lround (hostYScale * y)));
    else if (y < 0.0f)
        midi.sendCC (modDownCc, (int) juce::jlimit (0L, 127L, std::lround (-hostYScale * y)));

    // Example: x = 0.5 gives m = 4096 and bend = 12288, sent as LSB 0 and MSB 96.
    const auto m = (int) std::lround (bendScale * x);
    const auto bend = m + bendCentre;
    // The channel is clamped to 0..15 before it is added to the pitch-bend status byte.
    const auto channel = juce::jlimit (0, 15, midi.midiChannel.load());
    midi.sendMidiMessage (juce::MidiMessage ((uint8_t) (pitchBendStatus | channel), (uint8_t) (bend & 0x7F),
                                             (uint8_t) ((bend >> 7) & 0x7F)));
}
