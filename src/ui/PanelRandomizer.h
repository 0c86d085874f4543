#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PanelV2Component;

// Moves the Panel page's synthesis controls to random positions. It sends nothing itself: every moved control goes
// through its own change callback, so the synthesizer, the host parameters and the software-LFO baselines follow as
// if the user had moved it. Switches and wave selectors report at once; sliders, menus and toggles report later,
// when their asynchronous notifications arrive. Never touched: the GLOBAL and CV IN controls, the joystick pad, the
// LFO page switch and the software LFO, logic and crossfader panels.
//
// All random numbers come from the one juce::Random it is given, so a fixed seed gives a repeatable result.
// Message thread only.
class PanelRandomizer final
{
public:
    // How one control takes its draw.
    enum class Kind
    {
        uniform,      // knob or fader: anywhere in its range
        upperHalf,    // knob: in the upper half of its range
        capped,       // knob: in the lowest 70 % of its range
        visibleFader, // as uniform, only while the fader is visible
        menu,         // one of the items that have an id
        visibleMenu,  // as menu, only while the menu is visible
        subtypeMenu,  // as menu, reporting at once, so the parameter rows follow it before they take their draws
        segmented,    // one of the switch's stored values
        wave,         // one of the three waves
        toggle        // on or off; clicked only when that changes the state
    };

    struct Step
    {
        Kind kind;
        juce::Component* control;      // never null
        juce::Slider* slider = nullptr; // the slider kinds' slider
    };

    // The page's controls in visiting order, each with its kind; controls the page lacks are left out.
    static std::vector<Step> plan (PanelV2Component& panel);

    PanelRandomizer (PanelV2Component& panel, juce::Random& random);

    // Visits every step of the plan, then shows "Randomized." on the page's status line.
    void run();

    // One control. A control that takes no draw now (an empty range, a menu without items, a switch without stored
    // values, a hidden control of a visible-only kind) is left alone and costs no draw.
    void randomize (const Step& step);

private:
    void randomizeSlider (juce::Slider& slider, double lowFraction, double highFraction);
    void randomizeMenu (juce::ComboBox& box, juce::NotificationType notification);
    void randomizeSwitch (juce::Component& control);
    void randomizeWave (juce::Component& control);
    void randomizeToggle (juce::Component& control);

    PanelV2Component& panel;
    juce::Random& random;

    JUCE_DECLARE_NON_COPYABLE (PanelRandomizer)
};
