#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Helpers for the control tests: synthetic mouse events, painting into images and pixel checks. Message thread.
namespace UiTestSupport
{
// A mouse event at (x, y) in component's coordinates, with the left button and the given extra modifiers.
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y, int extraModifiers = 0,
                                 int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | extraModifiers);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, { x, y }, now, clicks,
                             dragged);
}

// The component (and its children) painted into a fresh transparent image of its size.
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline std::uint32_t argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Pixels inside area drawn mostly opaque in colour (text on a transparent image keeps its colour, with the coverage
// as alpha).
inline int textPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    auto count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += (c.getAlpha() > 0x80 && std::abs (c.getRed() - colour.getRed()) <= 4
                      && std::abs (c.getGreen() - colour.getGreen()) <= 4
                      && std::abs (c.getBlue() - colour.getBlue()) <= 4)
                         ? 1
                         : 0;
        }
    return count;
}

// Delivers every message posted before the call (modal dismissals, change messages, asynchronous updates), then
// what those posted in turn, however long a loaded machine takes: a marker posted behind them is awaited by count of
// passes through the loop, never by the clock.
inline void deliverPostedMessages (int rounds = 3)
{
    constexpr int passLimit = 100000; // each idle pass sleeps 1 ms: reached only when the loop is broken
    for (int round = 0; round < rounds; ++round)
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });
        for (int pass = 0; pass < passLimit && ! *arrived; ++pass)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        EXPECT_TRUE (*arrived) << "the message loop delivers what was posted";
    }
}

// Delivers what was posted so far, then pumps the message loop for a moment more.
inline void pumpMessages (int milliseconds = 50)
{
    deliverPostedMessages();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// True when a display is open, which real windows and modal dialogs need.
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace UiTestSupport
