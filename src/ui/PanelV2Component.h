#pragma once

#include "core/PluginProcessor.h"
#include "device/EffectTypes.h"
#include "device/MidiIOManager.h"
#include "device/MultiEngineUserParams.h"
#include "ui/SectionScroller.h"
#include "ui/SequencerStrip.h"
#include "ui/SoftwareLfoLogicPanel.h"
#include "ui/SoftwareLfoPanel.h"
#include "ui/XdHFader.h"
#include "ui/XdKnob.h"
#include "ui/XdSection.h"
#include "ui/XdSegmented.h"
#include "ui/XdVFader.h"
#include "ui/XdWaveSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The Panel page: an on-screen copy of the synthesizer's front panel in twelve sections, with the software-LFO
// editors and the step strip. Every control sends its change at once (CC, 10-bit CC, NRPN, pitch bend) or queues a
// one-byte edit of the program or the global data; every control that can also change on the synthesizer's side
// registers a setter (by control-change or NRPN number) that shows a value without sending it.
//
// The class is split by concern: construction (PanelV2Component.cpp), builders and send paths
// (PanelV2ComponentBuilders.cpp), layout (PanelV2ComponentLayout.cpp), menus and readouts (PanelV2ComponentMenus.cpp),
// refresh and incoming changes (PanelV2ComponentRefresh.cpp) and the joystick pad (PanelV2ComponentJoyPad.cpp).
// Message thread only; no locks.
class PanelV2Component final : public juce::Component,
                               public juce::ChangeListener,
                               public MidiIOManager::Listener
{
public:
    using Setter = std::function<void (int value)>;
    using ValueText = std::function<juce::String (double)>;
    using TextToValue = std::function<double (const juce::String&)>;

    // Stands in for the synthesizer's joystick: x from -1 (left) to 1 (right), y from -1 (bottom) to 1 (top); a
    // release springs the dot back to the centre.
    class JoyPad final : public juce::Component
    {
    public:
        JoyPad() = default;
        ~JoyPad() override = default;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        // The dot for a position in the pad, each axis limited to -1..1; an axis without size gives 0.
        juce::Point<float> positionAt (juce::Point<int> p) const;

        std::function<void (float x, float y)> onMove; // after every change made by the mouse
        juce::Point<float> dot;

    private:
        void moveTo (juce::Point<float> p);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoyPad)
    };

    // The page's status line: its text wraps at word boundaries over as many lines as it needs, never squeezed or
    // shortened to "...".
    class StatusLine final : public juce::Label
    {
    public:
        static constexpr int minimumLines = 2;
        static constexpr float lineSpacing = 3.0f; // between the lines of a wrapped text

        StatusLine() = default;
        ~StatusLine() override = default;

        // The height that shows the whole text at a width, with room for two lines at least.
        int heightFor (int width) const;
        void paint (juce::Graphics& g) override;

        std::function<void()> onTextChange; // after every change of the text, with or without notification

    private:
        juce::TextLayout layoutFor (float textWidth) const;
        void textWasChanged() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLine)
    };

    // Builds every section and control, joins the MIDI listeners and both writers' change listeners, asks for the
    // global data, shows the edit buffer and installs the host-parameter hooks.
    explicit PanelV2Component (MinilogueXDAudioProcessor& processor);
    // Empties the host-parameter hooks and leaves every registration before the controls go.
    ~PanelV2Component() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void controlChangeReceived (int cc, int value) override;
    void nrpnReceived (int nrpn, int value) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // A writer's status on the page's status line, unless the other writer holds a result there.
    void showWriterStatus (const juce::String& text, const StatusReport& from, const StatusReport& other);

    // Creates a titled section owned by the page, visible and added as its child.
    XdSection* addSection (const juce::String& title);

    // Builders; each control is owned by the page and made visible inside its section.
    // A knob with a readout needs the parser that undoes it for its value dialog; without a readout the dialog
    // starts with the plain number and reads one.
    XdKnob* addKnob (XdSection& section, const juce::String& label, int cc, bool bipolar, ValueText valueToText,
                     int lfoTarget, TextToValue textToValue = {});
    XdHFader* addHFader (XdSection& section, const juce::String& label, bool bipolar);
    XdSegmented* addSegmented (XdSection& section, const juce::StringArray& labels, int cc, bool vertical,
                               const std::vector<int>& values);
    XdWaveSelector* addWaves (XdSection& section, int cc);
    juce::Label* addCaption (XdSection& section, const juce::String& text);
    XdKnob* addGlobalKnob (const juce::String& label, int globalByte, double maximum, double centre,
                           const juce::String& suffix);
    juce::ComboBox* addAssignCombo (juce::ComboBox*& box, const juce::String& name);
    void addEffectBlock (const juce::String& name, int onOffCc, int typeCc, juce::StringArray typeNames, int timeCc,
                         int depthCc, juce::ToggleButton*& toggle, juce::ComboBox*& typeBox, XdKnob*& timeKnob,
                         XdKnob*& depthKnob, int timeLfoTarget, int depthLfoTarget, const EffectTypes::Table* bands);
    void addEffectMix (XdHFader*& fader, int cc, int lfoTarget);
    // A switch without a CC that sends its segment's position value as NRPN and shows incoming equal values.
    XdSegmented* addNrpnSwitch (XdSection& section, const juce::StringArray& labels, bool vertical,
                                const std::vector<int>& values, int nrpn);
    // Shows "<name> is not mapped yet - see PANEL-CAPTURE.md." while the page exists; nothing afterwards.
    std::function<void()> unmappedReporter (const juce::String& name);

    // Puts the edit buffer on the panel without sending anything; isPatchLoad: a whole program was just loaded, so
    // every stored value is the truth (also for the parameters that the software LFOs drive).
    void refreshFromPatch (bool isPatchLoad);

    // Menus and readouts that follow the program and the user units.
    void rebuildMultiSubtypes();
    void updateMultiShapeLabel();
    void rebuildMultiParamRows();
    void rebuildModSubtypes();
    void refreshFxUserSlotNames();
    void updateLfoRateReadout();

    // Gives the synthesis controls random values through their own callbacks, then shows "Randomized.".
    void randomizePatch();

    MinilogueXDAudioProcessor& processor;
    SequencerStrip stepStrip;
    juce::OwnedArray<XdSection> sections;
    juce::OwnedArray<XdKnob> knobs;
    juce::OwnedArray<XdSegmented> switches;
    juce::OwnedArray<XdWaveSelector> waveSelectors;
    juce::OwnedArray<juce::Label> captions;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::ComboBox> combos;
    std::map<int, Setter> ccSetters;
    std::map<int, Setter> nrpnSetters;
    std::map<XdSegmented*, std::vector<int>> segmentValues; // one position value per segment

    XdSection* globalSection = nullptr;
    XdSection* joystickSection = nullptr;
    XdSection* voiceSection = nullptr;
    XdSection* vco1Section = nullptr;
    XdSection* vco2Section = nullptr;
    XdSection* multiSection = nullptr;
    XdSection* mixerSection = nullptr;
    XdSection* filterSection = nullptr;
    XdSection* ampEgSection = nullptr;
    XdSection* egSection = nullptr;
    XdSection* lfoSection = nullptr;
    XdSection* effectsSection = nullptr;

    // GLOBAL
    XdKnob* progLevelKnob = nullptr;
    XdKnob* masterTuneKnob = nullptr;
    XdKnob* transposeKnob = nullptr;
    // JOYSTICK
    juce::Label* joyCaption = nullptr;
    juce::Label* bendCaption = nullptr;
    XdHFader* bendPlusFader = nullptr;
    XdHFader* bendMinusFader = nullptr;
    juce::Label* yPlusCaption = nullptr;
    juce::ComboBox* yPlusAssign = nullptr;
    XdHFader* yPlusFader = nullptr;
    juce::Label* yMinusCaption = nullptr;
    juce::ComboBox* yMinusAssign = nullptr;
    XdHFader* yMinusFader = nullptr;
    juce::Label* aftertouchCaption = nullptr;
    juce::ComboBox* aftertouchAssign = nullptr;
    juce::Label* cvModeCaption = nullptr;
    XdSegmented* cvModeSwitch = nullptr;
    juce::Label* cv1Caption = nullptr;
    juce::ComboBox* cv1Assign = nullptr;
    XdHFader* cv1Fader = nullptr;
    juce::Label* cv2Caption = nullptr;
    juce::ComboBox* cv2Assign = nullptr;
    XdHFader* cv2Fader = nullptr;
    // VOICE
    XdSegmented* nrpn61Switch = nullptr;
    XdSegmented* nrpn62Switch = nullptr;
    juce::Label* voiceModeCaption = nullptr;
    XdSegmented* voiceModeSwitch = nullptr;
    XdKnob* portamentoKnob = nullptr;
    XdKnob* voiceDepthKnob = nullptr;
    juce::Label* arpRateCaption = nullptr;
    juce::ComboBox* arpRateBox = nullptr;
    XdHFader* gateTimeFader = nullptr;
    // VCO 1 and VCO 2
    XdWaveSelector* vco1Wave = nullptr;
    XdSegmented* vco1Octave = nullptr;
    XdKnob* vco1Pitch = nullptr;
    XdKnob* vco1Shape = nullptr;
    XdWaveSelector* vco2Wave = nullptr;
    XdSegmented* vco2Octave = nullptr;
    XdKnob* vco2Pitch = nullptr;
    XdKnob* vco2Shape = nullptr;
    XdKnob* crossModKnob = nullptr;
    XdSegmented* syncRingSwitch = nullptr;

    juce::OwnedArray<XdVFader> vFaders;
    juce::OwnedArray<XdHFader> hFaders;
    bool updatingFromSynth = false; // while set, the guarded send callbacks return at once
    int lastMultiType = -1;
    std::array<int, 3> multiSubtypeMemory { -1, -1, -1 }; // item index per engine type (USER, VPM, NOISE)

    // MULTI ENGINE
    XdSegmented* multiTypeSwitch = nullptr;
    XdKnob* multiShapeKnob = nullptr;
    juce::ComboBox* multiSubtypeBox = nullptr;
    XdSegmented* multiRoutingSwitch = nullptr;
    XdSegmented* multiOctaveSwitch = nullptr;
    XdHFader* multiShiftFader = nullptr;
    std::array<XdHFader*, 6> multiParamFaders {};
    juce::Label* routingCaption = nullptr;
    // MIXER and FILTER
    XdKnob* mixerVco1Knob = nullptr;
    XdKnob* mixerVco2Knob = nullptr;
    XdKnob* mixerMultiKnob = nullptr;
    XdKnob* cutoffKnob = nullptr;
    XdKnob* resonanceKnob = nullptr;
    juce::Label* driveCaption = nullptr;
    XdSegmented* driveSwitch = nullptr;
    juce::Label* keyTrackCaption = nullptr;
    XdSegmented* keyTrackSwitch = nullptr;

    StatusLine statusLabel; // below the JOYSTICK section's scrolling part, always in view
    XdSegmented lfoPageSwitch { { "LFO 1", "LFO 2", "LFO 3", "LOGIC" }, false };
    std::unique_ptr<SoftwareLfoPanel> lfo2Panel;
    std::unique_ptr<SoftwareLfoPanel> lfo3Panel;
    std::unique_ptr<SoftwareLfoLogicPanel> logicPanel;

    // AMP EG and EG
    std::array<XdKnob*, 4> ampEgKnobs {}; // Attack, Decay, Sustain, Release
    XdVFader* ampEgVelFader = nullptr;
    std::array<XdKnob*, 3> egKnobs {};    // Attack, Decay, Int
    XdVFader* egVelFader = nullptr;
    juce::Label* egTargetCaption = nullptr;
    XdSegmented* egTargetSwitch = nullptr;
    juce::Label* legatoCaption = nullptr;
    XdSegmented* legatoSwitch = nullptr;
    // LFO
    XdSegmented* lfoOscTargetSwitch = nullptr;
    XdKnob* lfoRateKnob = nullptr;
    XdKnob* lfoIntKnob = nullptr;
    juce::Label* lfoWaveCaption = nullptr;
    XdSegmented* lfoWaveSwitch = nullptr;
    juce::Label* lfoModeCaption = nullptr;
    XdSegmented* lfoModeSwitch = nullptr;
    juce::Label* lfoTargetCaption = nullptr;
    XdSegmented* lfoTargetSwitch = nullptr;
    juce::Label* lfoRateReadout = nullptr;
    juce::ToggleButton* keySyncToggle = nullptr;
    juce::ToggleButton* voiceSyncToggle = nullptr;
    // EFFECTS
    juce::ToggleButton* modToggle = nullptr;
    juce::ComboBox* modTypeBox = nullptr;
    XdKnob* modTimeKnob = nullptr;
    XdKnob* modDepthKnob = nullptr;
    juce::ComboBox* modUserBox = nullptr;
    juce::ToggleButton* delayToggle = nullptr;
    juce::ComboBox* delayTypeBox = nullptr;
    XdKnob* delayTimeKnob = nullptr;
    XdKnob* delayDepthKnob = nullptr;
    XdHFader* delayMixFader = nullptr;
    juce::ToggleButton* reverbToggle = nullptr;
    juce::ComboBox* reverbTypeBox = nullptr;
    XdKnob* reverbTimeKnob = nullptr;
    XdKnob* reverbDepthKnob = nullptr;
    XdHFader* reverbMixFader = nullptr;

    bool arpLatched = false;
    int lastVoiceModeSegment = -1;
    std::array<MultiEngineUserParams::ParamDef, 6> paramRowDefs {};
    JoyPad joyPad;
    int lastJoystickYSign = 0; // 1 CC 1 in use, -1 CC 2 in use, 0 centre

    // The tall stacks scroll inside their sections when the page is too short to show them whole.
    SectionScroller joystickScroller;
    SectionScroller voiceScroller;
    SectionScroller multiScroller;
    SectionScroller egScroller;
    SectionScroller ampEgScroller;
    SectionScroller lfoScroller;
    SectionScroller effectsScroller;

private:
    // Send paths shared by the callbacks.
    void sendNrpn (int number, int value);
    void sendWideNrpn (int number, double faderValue); // the joystick and CV ranges, 0..200 with 100 at the centre
    void sendTenBitCc (int cc, int value);
    void writeProgramByte (int offset, int value);
    void writeGlobalByte (int index, int value);

    // Construction by section.
    void buildGlobal();
    void buildJoystick();
    void buildVoice();
    void buildVcos();
    void buildMultiEngine();
    void buildMixerAndFilter();
    void buildEnvelopes();
    void buildLfo();
    void buildEffects();
    void installHostHooks();

    // Control callbacks that need more than a builder's generic path.
    void voiceModeClicked (int segment);
    void showLatch (bool latched);
    void joystickMoved (float x, float y);
    void paramRowMoved (int row);
    void multiSubtypeChosen();
    // The edit buffer takes the engine type the switch shows, and the Shape knob and Shift fader that engine's pair.
    void followMultiType();
    void showMultiSubtype (int value);
    void syncMultiSubtype(); // brings the subtype menu to the program's stored subtype
    void refreshLfoPanels();
    void selectByValue (XdSegmented* s, int stored);

    // Layout parts.
    void layoutSections (juce::Rectangle<int> band);
    void layoutVcoRow (XdSection& section, XdWaveSelector* wave, XdSegmented* octave, XdKnob* first, XdKnob* second,
                       XdKnob* third, XdSegmented* sync);
    void layoutGlobal();
    // The scrolled sections lay out in two passes: once on a tall area to learn what they need, then on the
    // scroller's area. extra is what a control that takes the rest should at least get.
    using SectionLayout = void (PanelV2Component::*) (juce::Rectangle<int>);
    void layoutScrolled (SectionScroller& scroller, XdSection* section, SectionLayout place,
                         const juce::Component* takesTheRest, int extra);
    // The JOYSTICK section: its controls scroll above the status line, which keeps the lines its text needs.
    void layoutJoystickSection();
    void layoutJoystick (juce::Rectangle<int> c);
    void layoutVoice (juce::Rectangle<int> c);
    void layoutMultiEngine (juce::Rectangle<int> c);
    void layoutMixerAndFilter();
    void layoutAmpEg (juce::Rectangle<int> c);
    void layoutEg (juce::Rectangle<int> c);
    void layoutLfo (juce::Rectangle<int> c);
    void layoutEffects (juce::Rectangle<int> c);

    void renameFxUserItems (juce::ComboBox* box, const EffectTypes::Table& table, int module);
    void setBaselines (bool isPatchLoad);
    // True when LFO 2, LFO 3, the logic or the crossfader drives the target (its target with a depth other than 0).
    bool isModulated (int target) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelV2Component)
};
