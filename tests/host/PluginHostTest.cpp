// Loads the built "PiOmega+ Inst" through JUCE's own plug-in hosting, as a DAW would, and checks what a host sees:
// the name, the buses, the 68 host parameters, the 500 programs, block processing with MIDI in and out, program
// changes, and the state.
//
// Usage: piomega_plugin_host VST3 <path of the .vst3 bundle>
//        piomega_plugin_host LV2 <folder holding the .lv2 bundle or the bundle itself> [--other-lv2-plugin]
//        (--other-lv2-plugin: another maker's plug-in is put into the private HOME's ~/.lv2 first)
// Exit status 0 when every check passed.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int programCount = 500;
constexpr const char* lv2Uri = "https://piomega.example/plugins/inst";
// A plug-in of another maker whose URI sorts before ours, as the search lists them.
constexpr const char* otherLv2Uri = "http://another.example/plugins/synth";
constexpr int programChangeGuardMs = 1500; // the plug-in sends no program change this soon after it was built
constexpr int guardMarginMs = 200;
constexpr int waitLimitMs = 3000;
constexpr int pollIntervalMs = 10;
constexpr int editorRounds = 3;        // opened and closed repeatedly, as a user does
constexpr int editorShowMs = 300;      // long enough for the startup fetch's timer to be pending, not due
constexpr int editorWidth = 1408;      // the default logical size at 100 %
constexpr int editorHeight = 676;

constexpr int cutoffCc = 43;          // a 10-bit parameter: coarse value << 3
constexpr int cutoffCoarse = 16;
constexpr int cutoffValue = cutoffCoarse << 3;
constexpr int cutoffMax = 1023;
constexpr int pitchBendTop = 16383;
constexpr int joystickXMin = -500;    // "Joystick X (Bend)" runs -500..500
constexpr int joystickXMax = 500;
constexpr int bankSelectCc = 32;
constexpr int hostProgram = 123;      // bank 1, program 23

int failures = 0;
bool expectOtherLv2Plugin = false; // a second LV2 bundle was put into ~/.lv2

void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (! ok)
        ++failures;
}

juce::String describe (const juce::MidiBuffer& buffer)
{
    juce::StringArray parts;
    for (const auto event : buffer)
        parts.add (event.getMessage().getDescription() + " @" + juce::String (event.samplePosition));
    return parts.isEmpty() ? juce::String ("(nothing)") : parts.joinIntoString (", ");
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // LV2 orders parameters differently from VST3: look them up by id.
    // VST3 gives the hash of the id (JUCE's wrapper may clear its top bit), LV2 a URI ending in ":" + id.
    const auto hash = (juce::uint32) id.hashCode();
    const juce::StringArray accepted { id, juce::String (hash), juce::String (hash & 0x7fffffffu) };
    for (auto* parameter : plugin.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto hostId = withId->getParameterID();
            if (accepted.contains (hostId) || hostId.endsWith (":" + id))
                return parameter;
        }
    }
    return nullptr;
}

class Host final
{
public:
    explicit Host (juce::AudioPluginInstance& p) : plugin (p)
    {
        audio.setSize (juce::jmax (1, plugin.getTotalNumOutputChannels()), blockSize);
    }

    juce::MidiBuffer run (const juce::MidiBuffer& in = {})
    {
        juce::MidiBuffer midi (in);
        audio.clear();
        plugin.processBlock (audio, midi);
        return midi;
    }

    // Runs blocks until the test accepts what came out, or the time limit passes. Returns everything that came out.
    template <typename Accept>
    juce::MidiBuffer runUntil (Accept accept)
    {
        juce::MidiBuffer collected;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimitMs;
        while (juce::Time::getMillisecondCounter() < until)
        {
            collected.addEvents (run(), 0, -1, 0);
            if (accept (collected))
                break;
            juce::Thread::sleep (pollIntervalMs);
        }
        return collected;
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> audio;
};

bool isControlChange (const juce::MidiMessage& m, int cc, int value)
{
    return m.isController() && m.getControllerNumber() == cc && m.getControllerValue() == value;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& where,
                                                 const juce::String& formatName)
{
    juce::String identifier = where;

    if (formatName == "LV2")
    {
        // LV2 finds plug-ins by URI in the bundles of a search path.
        auto folder = juce::File (where);
        if (folder.getFileExtension() == ".lv2")
            folder = folder.getParentDirectory();
        // The search returns every plug-in the system knows (~/.lv2, /usr/lib/lv2, ...), not only the given folder's.
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
        check (uris.contains (lv2Uri), "the search finds " + juce::String (lv2Uri) + " (" + uris.joinIntoString (" ")
                                           + ")");
        if (expectOtherLv2Plugin)
            check (uris.contains (otherLv2Uri), "the search also finds the other plug-in (" + uris.joinIntoString (" ")
                                                    + ")");
        if (! uris.contains (lv2Uri))
            return nullptr;
        identifier = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    check (types.size() == 1, "one plug-in type found in " + identifier);
    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    check (instance != nullptr, "instance created " + error);
    return instance;
}

void checkIdentity (juce::AudioPluginInstance& plugin)
{
    check (plugin.getName() == "PiOmega+ Inst", "name is \"PiOmega+ Inst\" (" + plugin.getName() + ")");
    check (plugin.acceptsMidi() && plugin.producesMidi(), "takes and gives MIDI");
    check (! plugin.isMidiEffect(), "is an instrument, not a MIDI effect");

    check (plugin.getBusCount (true) == 0, "no input bus (" + juce::String (plugin.getBusCount (true)) + ")");
    check (plugin.getBusCount (false) == 1, "one output bus (" + juce::String (plugin.getBusCount (false)) + ")");
    if (auto* out = plugin.getBus (false, 0))
    {
        check (out->getName() == "Output", "the output bus is named \"Output\" (" + out->getName() + ")");
        check (out->getCurrentLayout() == juce::AudioChannelSet::stereo(), "the output bus is stereo");
        check (out->isEnabled(), "the output bus is enabled");
    }
}

// Returns the index under which the host lists the program named label, or -1.
int checkPrograms (juce::AudioPluginInstance& plugin, const juce::String& label)
{
    check (plugin.getNumPrograms() == programCount,
           "500 programs (" + juce::String (plugin.getNumPrograms()) + ")");

    std::set<juce::String> names;
    int found = -1;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
    {
        const auto name = plugin.getProgramName (i);
        names.insert (name);
        if (name == label)
            found = i;
    }

    bool everyLabel = names.size() == (size_t) programCount;
    for (int i = 1; i <= programCount; ++i)
        everyLabel = everyLabel && names.count (juce::String::formatted ("%03d", i)) == 1;
    check (everyLabel, "the programs are named 001 to 500");
    return found;
}

void checkFirstBlock (Host& host)
{
    // The host's MIDI goes in; what comes out is only what the plug-in queued for the synthesizer: the two
    // joystick resets of its construction, never the host's own messages.
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    in.addEvent (juce::MidiMessage::controllerEvent (1, cutoffCc, cutoffCoarse), 8);
    in.addEvent (juce::MidiMessage::pitchWheel (1, pitchBendTop), 16);
    in.addEvent (juce::MidiMessage::noteOff (1, 60), 32);

    const auto out = host.runUntil ([] (const juce::MidiBuffer& b) { return b.getNumEvents() >= 2; });

    std::vector<juce::MidiMessage> messages;
    for (const auto event : out)
        messages.push_back (event.getMessage());

    const bool exact = messages.size() == 2 && isControlChange (messages[0], 1, 0) && isControlChange (messages[1], 2, 0);
    check (exact, "the first blocks give exactly CC 1 = 0, then CC 2 = 0 (" + describe (out) + ")");

    const auto echo = host.run (in);
    check (echo.isEmpty(), "the host's MIDI is not passed through (" + describe (echo) + ")");
}

// The 68 host parameters: every one under its stable id, with its name and range, and no others besides the
// format's own (VST3: Bypass, Program and the hidden MIDI CC parameters; LV2: the bypass port).
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* min;
    const char* max;
    const char* defaultValue;
};

constexpr int hostParameterCount = 68;

// clang-format off
const char* const hostParameterIds[hostParameterCount] = {
    "vco1Pitch", "vco1Shape", "vco2Pitch", "vco2Shape", "crossMod", "multiShape", "multiShift", "vco1Level",
    "vco2Level", "multiLevel", "cutoff", "resonance", "ampEgA", "ampEgD", "ampEgS", "ampEgR", "egA", "egD", "egInt",
    "lfoRate", "lfoInt", "voiceDepth", "portamento", "modTime", "modDepth", "delayTime", "delayDepth", "delayMix",
    "reverbTime", "reverbDepth", "reverbMix", "joyX", "joyY", "modFxOn", "modFxType", "delayOn", "delayType",
    "reverbOn", "reverbType", "progLevel", "bendPlus", "bendMinus", "multiOct", "lfoKeySync", "lfoVoiceSy",
    "arpLatch", "portaMode", "portaBpm", "egLegato", "lfoTgtOsc", "lfo2Rate", "lfo2Int", "lfo2Wave", "lfo2Mode",
    "lfo2Phase", "lfo2Slew", "lfo2Key", "lfo3Rate", "lfo3Int", "lfo3Wave", "lfo3Mode", "lfo3Phase", "lfo3Slew",
    "lfo3Key", "logicInt", "logicFn", "xfadeInt", "xfadeMix"
};

const ExpectedParameter sampleParameters[] = {
    { "vco1Pitch",  "VCO 1 Pitch",       "0",    "1023", "512" },
    { "cutoff",     "Cutoff",            "0",    "1023", "1023" },
    { "reverbTime", "Reverb Time",       "0",    "1023", "594" },
    { "delayMix",   "Delay Mix",         "0",    "127",  "64" },
    { "joyX",       "Joystick X (Bend)", "-500", "500",  "0" },
    { "joyY",       "Joystick Y (Mod)",  "-127", "127",  "0" },
    { "delayType",  "Delay Type",        "0",    "19",   "0" },
    { "progLevel",  "Prog Level",        "0",    "120",  "89" },
    { "lfo2Int",    "LFO 2 Int",         "-127", "127",  "0" },
    { "lfo3Phase",  "LFO 3 Phase",       "0",    "360",  "0" },
    { "xfadeMix",   "XFADER Mix",        "0",    "127",  "64" },
};
// clang-format on

bool isFormatsOwnParameter (const juce::String& formatName, juce::AudioProcessorParameter& parameter)
{
    if (formatName == "LV2")
    {
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
        return withId != nullptr && withId->getParameterID().startsWith ("sym:");
    }

    const auto name = parameter.getName (100);
    return name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC ");
}

void checkHostParameters (juce::AudioPluginInstance& plugin, const juce::String& formatName)
{
    int own = 0;
    for (auto* parameter : plugin.getParameters())
        own += isFormatsOwnParameter (formatName, *parameter) ? 0 : 1;
    check (own == hostParameterCount, "68 host parameters besides the format's own (" + juce::String (own) + ")");

    juce::StringArray missing;
    std::set<juce::AudioProcessorParameter*> distinct;
    for (const auto* id : hostParameterIds)
    {
        auto* parameter = findParameter (plugin, id);
        if (parameter == nullptr)
            missing.add (id);
        else
            distinct.insert (parameter);
    }
    check (missing.isEmpty() && distinct.size() == (size_t) hostParameterCount,
           "every host parameter is found under its stable id (missing: " + missing.joinIntoString (" ") + ")");

    if (formatName == "VST3")
    {
        // VST3 lists them in the plug-in's own order.
        bool inOrder = plugin.getParameters().size() >= hostParameterCount;
        for (int i = 0; inOrder && i < hostParameterCount; ++i)
            inOrder = findParameter (plugin, hostParameterIds[i]) == plugin.getParameters()[i];
        check (inOrder, "VST3 lists the host parameters in their own order");
    }

    for (const auto& e : sampleParameters)
    {
        auto* p = findParameter (plugin, e.id);
        if (p == nullptr)
            continue;

        const auto name = p->getName (100);
        const auto low = p->getText (0.0f, 16);
        const auto high = p->getText (1.0f, 16);
        const auto initial = p->getText (p->getDefaultValue(), 16);
        check (name == e.name && low == e.min && high == e.max && initial == e.defaultValue && p->isAutomatable(),
               juce::String (e.id) + " is \"" + e.name + "\" " + e.min + ".." + e.max + ", default " + e.defaultValue
                   + " (\"" + name + "\" " + low + ".." + high + ", default " + initial + ")");
    }
}

void checkControlChangesArrive (Host& host)
{
    // With no direct port, control changes and pitch bend from the host are how the synthesizer's moves arrive;
    // they show up as host parameter moves. (VST3 hosts deliver them as emulated MIDI-controller parameters.)
    auto* cutoff = findParameter (host.plugin, "cutoff");
    auto* joyX = findParameter (host.plugin, "joyX");
    check (cutoff != nullptr && joyX != nullptr, "the parameters cutoff and joyX exist");
    if (cutoff == nullptr || joyX == nullptr)
        return;

    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (1, cutoffCc, cutoffCoarse), 0);
    in.addEvent (juce::MidiMessage::pitchWheel (1, pitchBendTop), 1);
    host.run (in);

    const float cutoffTarget = (float) cutoffValue / (float) cutoffMax;
    host.runUntil ([&] (const juce::MidiBuffer&) {
        return std::abs (cutoff->getValue() - cutoffTarget) < 0.001f && joyX->getValue() > 0.999f;
    });

    check (std::abs (cutoff->getValue() - cutoffTarget) < 0.001f,
           "CC 43 = 16 from the host moves cutoff to 128 (" + juce::String (cutoff->getValue() * cutoffMax) + ")");
    check (joyX->getValue() > 0.999f,
           "pitch bend 16383 from the host moves joyX to 500 ("
               + juce::String (joystickXMin + joyX->getValue() * (joystickXMax - joystickXMin)) + ")");
}

void checkProgramChange (Host& host, int index, juce::uint32 preparedAt)
{
    check (index >= 0, "the host lists a program named 124");
    if (index < 0)
        return;

    // The plug-in holds its program changes back for a moment after it was built (an LV2 host builds it again when
    // it prepares it).
    const auto due = preparedAt + (juce::uint32) (programChangeGuardMs + guardMarginMs);
    while (juce::Time::getMillisecondCounter() < due)
    {
        host.run();
        juce::Thread::sleep (pollIntervalMs);
    }

    host.plugin.setCurrentProgram (index);
    const auto out = host.runUntil ([] (const juce::MidiBuffer& b) {
        for (const auto event : b)
            if (event.getMessage().isProgramChange())
                return true;
        return false;
    });

    std::vector<juce::MidiMessage> messages;
    for (const auto event : out)
        messages.push_back (event.getMessage());

    bool sent = false;
    for (size_t i = 0; i + 1 < messages.size(); ++i)
        sent = sent
               || (isControlChange (messages[i], bankSelectCc, hostProgram / 100) && messages[i + 1].isProgramChange()
                   && messages[i + 1].getProgramChangeNumber() == hostProgram % 100);
    check (sent, "program 124 sends bank select 1, then program change 23 (" + describe (out) + ")");
    check (host.plugin.getCurrentProgram() == index, "the host reads back the program it chose");
}

// The plug-in's own state blob inside what the host keeps. VST3: base64 in the "IComponent" element of an XML
// document, followed by JUCE's private data. LV2: a base64 string literal of the "StateString" property in Turtle.
struct InnerBlob
{
    juce::MemoryBlock blob;
    int textStart = -1; // LV2: where the literal's text starts and ends in the Turtle
    int textEnd = -1;
};

constexpr const char* jucePrivateDataTag = "JUCEPrivateData";

// The plug-in's blob without a library folder: the slot count at 1156, and at its end the host's current program and
// the count and values of the 17 host values that no program holds.
constexpr int slotCountAt = 1156;
constexpr int keptApartCount = 17;
constexpr int hostSectionsBytes = 4 * (2 + keptApartCount);

std::optional<InnerBlob> innerBlob (const juce::String& formatName, const juce::MemoryBlock& hostState)
{
    InnerBlob inner;
    if (formatName == "VST3")
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        if (component == nullptr || ! inner.blob.fromBase64Encoding (component->getAllSubText()))
            return std::nullopt;

        // Blob, int64 0, private data, its int64 size, the tag.
        const auto tagLength = std::strlen (jucePrivateDataTag);
        auto size = inner.blob.getSize();
        const auto* bytes = static_cast<const char*> (inner.blob.getData());
        if (size >= tagLength + 2 * sizeof (juce::int64)
            && std::memcmp (bytes + size - tagLength, jucePrivateDataTag, tagLength) == 0)
        {
            juce::int64 privateSize = 0;
            std::memcpy (&privateSize, bytes + size - tagLength - sizeof (juce::int64), sizeof privateSize);
            size -= (size_t) privateSize + tagLength + 2 * sizeof (juce::int64);
            inner.blob.setSize (size);
        }
        return inner;
    }

    const auto turtle = hostState.toString();
    const auto property = turtle.indexOf ("StateString");
    inner.textStart = property < 0 ? -1 : turtle.indexOfChar (property, '"') + 1;
    inner.textEnd = inner.textStart <= 0 ? -1 : turtle.indexOfChar (inner.textStart, '"');
    if (inner.textEnd < 0 || ! inner.blob.fromBase64Encoding (turtle.substring (inner.textStart, inner.textEnd)))
        return std::nullopt;
    return inner;
}

// The host's state with another blob of the plug-in in it.
juce::MemoryBlock withInnerBlob (const juce::String& formatName, const juce::MemoryBlock& hostState,
                                 const InnerBlob& where, const juce::MemoryBlock& blob)
{
    juce::MemoryBlock result;
    if (formatName == "VST3")
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (blob.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    const auto turtle = hostState.toString();
    const auto replaced = turtle.substring (0, where.textStart) + blob.toBase64Encoding() + turtle.substring (where.textEnd);
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

// A slot record of the plug-in's state: slot, on-synth flag, a 1024-byte program, and a software-LFO snapshot when
// withLfo (every value within the engine's ranges, so that it reads back unchanged).
void appendSlotRecord (juce::MemoryOutputStream& out, int slot, bool withLfo)
{
    constexpr int programBytes = 1024;
    out.writeInt (slot);
    out.writeByte (1);
    out.writeInt (programBytes);
    for (int i = 0; i < programBytes; ++i)
        out.writeByte ((char) ((i * 7 + slot) & 0x7F));
    out.writeByte (withLfo ? 1 : 0);
    if (! withLfo)
        return;

    for (const int target : { 50, -1 })
    {
        for (const int v : { 1, 1, 64, 69, 3 })
            out.writeInt (v);            // waveform, rate mode, rate, key-track note, slew
        out.writeByte (1);               // key sync
        out.writeDouble (90.0);          // phase
        out.writeInt (target);
        out.writeInt (target < 0 ? 0 : 40); // depth
    }
    for (const int v : { 1, 40, 7, 100, -1, -3 }) // logic and crossfader
        out.writeInt (v);
}

void checkStateRoundTrip (juce::AudioPluginInstance& plugin, const juce::String& formatName)
{
    juce::MemoryBlock first;
    plugin.getStateInformation (first);
    plugin.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    plugin.getStateInformation (second);
    check (first == second, "the state reads back as it was saved (" + juce::String ((int) first.getSize())
                                + " and " + juce::String ((int) second.getSize()) + " bytes)");

    // A state whose library holds two programs, one with a software-LFO snapshot. Without programs the blob has its
    // slot count at 1156, followed by the host's program and the host values that no program holds.
    const auto inner = innerBlob (formatName, second);
    check (inner.has_value() && inner->blob.getSize() == (size_t) (slotCountAt + 4 + hostSectionsBytes),
           "the host's state holds the plug-in's blob of a library without programs ("
               + juce::String (inner ? (int) inner->blob.getSize() : -1) + " bytes)");
    if (! inner || inner->blob.getSize() < (size_t) (slotCountAt + 4))
        return;

    juce::MemoryBlock filled;
    {
        const auto* bytes = static_cast<const char*> (inner->blob.getData());
        juce::MemoryOutputStream out (filled, false);
        out.write (bytes, slotCountAt);
        out.writeInt (2);
        appendSlotRecord (out, 3, true);
        appendSlotRecord (out, 499, false);
        out.write (bytes + slotCountAt + 4, inner->blob.getSize() - (size_t) slotCountAt - 4);
    }
    const auto restoredState = withInnerBlob (formatName, second, *inner, filled);
    plugin.setStateInformation (restoredState.getData(), (int) restoredState.getSize());

    juce::MemoryBlock third;
    plugin.getStateInformation (third);
    const auto back = innerBlob (formatName, third);
    check (back.has_value() && back->blob == filled,
           "a state holding a filled library reads back as it was restored (" + juce::String ((int) filled.getSize())
               + " and " + juce::String (back ? (int) back->blob.getSize() : -1) + " bytes)");
}

//==============================================================================
// What a host project reopens with.

constexpr int settleMs = 150; // several of the plug-in's 16 ms ticks

// Runs blocks for about ms while the host's message loop runs, as it does between a host's calls; returns every MIDI
// message the plug-in gave.
juce::MidiBuffer settle (Host& host, int ms)
{
    juce::MidiBuffer collected;
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < until)
    {
        collected.addEvents (host.run(), 0, -1, 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pollIntervalMs);
    }
    return collected;
}

// A host parameter's value in its own integer units, as the host shows it.
juce::String integerText (juce::AudioProcessorParameter& p)
{
    return p.getText (p.getValue(), 16);
}

void setInteger (juce::AudioProcessorParameter& p, int value)
{
    const int low = p.getText (0.0f, 16).getIntValue();
    const int high = p.getText (1.0f, 16).getIntValue();
    p.setValue (high > low ? (float) (value - low) / (float) (high - low) : 0.0f);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

// The host's current program as the plug-in keeps it in its own blob; -1 when the blob cannot be read.
int programInBlob (const juce::String& formatName, const juce::MemoryBlock& hostState)
{
    const auto inner = innerBlob (formatName, hostState);
    if (! inner || inner->blob.getSize() < (size_t) hostSectionsBytes)
        return -1;
    const auto* end = static_cast<const char*> (inner->blob.getData()) + inner->blob.getSize();
    return (int) juce::ByteOrder::littleEndianInt (end - hostSectionsBytes);
}

struct HostValueRow
{
    const char* kind;
    const char* id;
    int saved;
    int other;
};

// clang-format off
const HostValueRow hostValueRows[] = {
    { "10-bit CC",                 "cutoff",    700, 200 },
    { "7-bit CC",                  "delayMix",  100, 3 },
    { "NRPN",                      "progLevel", 100, 20 },
    { "switch",                    "delayOn",   1,   0 },
    { "software-LFO setting",      "lfo2Rate",  10,  100 },
    { "row without program bytes", "bendPlus",  7,   12 },
};
// clang-format on

// For each kind of row: set a value, save, set another, restore: the saved value is back, and the restore sent no
// MIDI to the synthesizer.
void checkHostValuesComeBack (Host& host, const juce::String& formatName)
{
    for (const auto& row : hostValueRows)
    {
        auto* p = findParameter (host.plugin, row.id);
        check (p != nullptr, juce::String ("the parameter ") + row.id + " exists");
        if (p == nullptr)
            continue;

        setInteger (*p, row.saved);
        settle (host, settleMs);
        const auto saved = stateOf (host.plugin);
        setInteger (*p, row.other);
        settle (host, settleMs);

        restoreState (host.plugin, saved);
        const auto atOnce = integerText (*p);
        const auto out = settle (host, settleMs);
        const auto later = integerText (*p);
        const auto what = juce::String (row.kind) + " \"" + row.id + "\": " + juce::String (row.saved) + " saved, "
                          + juce::String (row.other) + " set, ";
        if (formatName == "VST3")
            check (atOnce == juce::String (row.saved), what + "the restore gives it back before it returns (" + atOnce + ")");
        check (later == juce::String (row.saved), what + "the restore gives it back (" + later + ")");
        check (out.isEmpty(), what + "the restore sends no MIDI (" + describe (out) + ")");
    }
}

// The parameters besides the format's own, and on VST3 its program parameter, by position.
std::vector<juce::AudioProcessorParameter*> parametersToCompare (juce::AudioPluginInstance& plugin,
                                                                 const juce::String& formatName)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (! isFormatsOwnParameter (formatName, *p) || p->getName (100) == "Program")
            result.push_back (p);
    return result;
}

juce::StringArray valuesOf (const std::vector<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray values;
    for (auto* p : parameters)
        values.add (p->getName (100) + "=" + (p->getName (100) == "Program" ? juce::String (p->getValue(), 4)
                                                                            : integerText (*p)));
    return values;
}

juce::String differences (const juce::StringArray& expected, const juce::StringArray& actual)
{
    juce::StringArray wrong;
    for (int i = 0; i < juce::jmax (expected.size(), actual.size()); ++i)
        if (expected[i] != actual[i])
            wrong.add ("expected " + expected[i] + ", got " + actual[i]);
    return wrong.isEmpty() ? juce::String ("all equal") : wrong.joinIntoString ("; ");
}

// A fresh instance reads the same after a save and restore of itself.
void checkFreshInstanceRestoresToItself (juce::AudioPluginFormat& format, const juce::String& where,
                                         const juce::String& formatName)
{
    auto fresh = load (format, where, formatName);
    if (fresh == nullptr)
        return;
    fresh->enableAllBuses();
    fresh->prepareToPlay (sampleRate, blockSize);
    Host host (*fresh);
    settle (host, settleMs);

    const auto parameters = parametersToCompare (*fresh, formatName);
    const auto before = valuesOf (parameters);
    check (before.contains ("VCO 1 Pitch=0"), "a fresh instance's VCO 1 Pitch is its edit buffer's 0 ("
                                                   + before.joinIntoString (" ").upToFirstOccurrenceOf (" VCO 1 Shape", false, false) + ")");
    restoreState (*fresh, stateOf (*fresh));
    settle (host, settleMs);
    const auto after = valuesOf (parameters);
    check (before == after, "a fresh instance reads the same after a save and restore of itself ("
                                + differences (before, after) + ")");

    fresh->releaseResources();
}

// The check that hosts' validators run: from a saved state, every parameter set to a random value (half of them
// from another thread), then the state restored: every parameter and the current program read as saved. The
// joystick axes restart at centre.
void checkRandomValuesComeBack (Host& host, const juce::String& formatName)
{
    const auto parameters = parametersToCompare (host.plugin, formatName);
    for (const int seed : { 11, 22, 33, 44 })
    {
        const auto saved = stateOf (host.plugin);
        auto expected = valuesOf (parameters);
        for (auto& value : expected)
            if (value.startsWith ("Joystick"))
                value = value.upToFirstOccurrenceOf ("=", true, false) + "0";
        const int savedProgram = programInBlob (formatName, saved);

        juce::Random random (seed);
        std::vector<float> values;
        for (size_t i = 0; i < parameters.size(); ++i)
            values.push_back (random.nextFloat());
        std::thread other ([&] {
            for (size_t i = 1; i < parameters.size(); i += 2)
                parameters[i]->setValue (values[i]);
        });
        for (size_t i = 0; i < parameters.size(); i += 2)
            parameters[i]->setValue (values[i]);
        other.join();
        settle (host, settleMs);

        restoreState (host.plugin, saved);
        const auto atOnce = valuesOf (parameters);
        settle (host, settleMs);
        const auto later = valuesOf (parameters);
        const auto what = "seed " + juce::String (seed) + ": ";
        if (formatName == "VST3")
            check (atOnce == expected, what + "every parameter reads as saved when the restore returns ("
                                           + differences (expected, atOnce) + ")");
        check (later == expected, what + "every parameter reads as saved (" + differences (expected, later) + ")");
        const int program = programInBlob (formatName, stateOf (host.plugin));
        check (savedProgram >= 0 && program == savedProgram, what + "the current program is restored ("
                                                                  + juce::String (savedProgram) + ", "
                                                                  + juce::String (program) + ")");
    }
}

// The factory's vendor email that VST3 hosts show: a plain address. The first members of the VST3 factory interface
// and its information record, as the VST3 ABI lays them out.
struct Vst3FactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    juce::int32 flags;
};

class Vst3Factory
{
public:
    virtual juce::int32 queryInterface (const char* iid, void** object) = 0;
    virtual juce::uint32 addRef() = 0;
    virtual juce::uint32 release() = 0;
    virtual juce::int32 getFactoryInfo (Vst3FactoryInfo* info) = 0;

protected:
    ~Vst3Factory() = default;
};

void checkVst3VendorEmail (const juce::String& bundle)
{
    const auto libraries = juce::File (bundle).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    check (libraries.size() == 1, "the VST3 bundle holds one library");
    if (libraries.isEmpty())
        return;

    // The host has loaded it already: this finds the same module.
    void* module = ::dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    using GetFactory = Vst3Factory* (*) ();
    auto getFactory = module != nullptr ? reinterpret_cast<GetFactory> (::dlsym (module, "GetPluginFactory")) : nullptr;
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    Vst3FactoryInfo info {};
    const bool read = factory != nullptr && factory->getFactoryInfo (&info) == 0;
    if (factory != nullptr)
        factory->release();
    if (module != nullptr)
        ::dlclose (module);

    const auto email = juce::String (juce::CharPointer_UTF8 (info.email));
    check (read && email == "support@piomega.example",
           "the VST3 factory gives the vendor email as a plain address (" + email + ")");
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Runs the messages posted so far: a message posted now runs after all of them.
bool runPostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimitMs;
    while (! *done && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pollIntervalMs);
    return *done;
}

// JUCE's LV2 host shows a plug-in's window inside an XEmbedComponent that answers each resize of its embedded
// window with a message holding a plain pointer to itself (juce_linux_XEmbedComponent.cpp, JUCE 7.0.5). A message
// still waiting when the editor is deleted runs on freed memory. So before deleting, the host lets go of the embedded
// windows, after which no such message is posted, and runs the messages already waiting.
#if JUCE_LINUX || JUCE_BSD
void releaseEmbeddedWindows (juce::Component& component)
{
    for (auto* child : component.getChildren())
        releaseEmbeddedWindows (*child);
    if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (&component))
        embedded->removeClient();
}
#else
void releaseEmbeddedWindows (juce::Component&) {}
#endif

// The editor opens at its default size and closes again, on a window when there is a display, several times.
void checkEditor (juce::AudioPluginInstance& plugin)
{
    check (plugin.hasEditor(), "has an editor");
    const bool onScreen = hasDisplay();
    for (int round = 1; round <= editorRounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        check (editor != nullptr, "editor " + juce::String (round) + " opens");
        if (editor == nullptr)
            return;
        check (editor->getWidth() == editorWidth && editor->getHeight() == editorHeight,
               "editor " + juce::String (round) + " is 1408 x 676 (" + juce::String (editor->getWidth()) + " x "
                   + juce::String (editor->getHeight()) + ")");
        if (onScreen)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (editorShowMs);
            check (editor->isShowing(), "editor " + juce::String (round) + " shows a window");
        }
        releaseEmbeddedWindows (*editor);
        check (runPostedMessages(), "editor " + juce::String (round) + " lets go of its window");
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pollIntervalMs);
        check (plugin.getActiveEditor() == nullptr, "editor " + juce::String (round) + " closes");
    }
}

int runChecks (const juce::String& formatName, const juce::String& where)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (formatName == "VST3")
        format = std::make_unique<juce::VST3PluginFormat>();
    else if (formatName == "LV2")
        format = std::make_unique<juce::LV2PluginFormat>();
    else
    {
        std::cerr << "unknown format " << formatName << std::endl;
        return 2;
    }

    std::cout << formatName << " " << where << std::endl;
    auto plugin = load (*format, where, formatName);
    if (plugin == nullptr)
        return 1;

    checkIdentity (*plugin);
    check (plugin->getBusesLayout().getMainOutputChannelSet() == juce::AudioChannelSet::stereo(),
           "the host keeps the stereo layout");

    checkHostParameters (*plugin, formatName);
    const int index = checkPrograms (*plugin, "124");

    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto preparedAt = juce::Time::getMillisecondCounter();
    Host host (*plugin);

    checkFirstBlock (host);
    checkControlChangesArrive (host);
    checkProgramChange (host, index, preparedAt);
    checkStateRoundTrip (*plugin, formatName);
    checkHostValuesComeBack (host, formatName);
    checkRandomValuesComeBack (host, formatName);
    checkFreshInstanceRestoresToItself (*format, where, formatName);
    if (formatName == "VST3")
        checkVst3VendorEmail (where);
    checkEditor (*plugin);

    plugin->releaseResources();
    plugin.reset();

    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
} // namespace

// Another maker's instrument in ~/.lv2, as a machine made for audio has many: JUCE's LV2 host searches that folder
// whatever it is asked to search.
bool installOtherLv2Plugin (const juce::File& home)
{
    const auto bundle = home.getChildFile (".lv2/another-synth.lv2");
    const juce::String prefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    const auto subject = "<" + juce::String (otherLv2Uri) + ">";
    return bundle.createDirectory()
           && bundle.getChildFile ("manifest.ttl")
                  .replaceWithText (prefixes + subject + "\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
                                    + "    lv2:binary <another-synth.so> ;\n    rdfs:seeAlso <another-synth.ttl> .\n")
           && bundle.getChildFile ("another-synth.ttl")
                  .replaceWithText (prefixes + subject + "\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
                                    + "    doap:name \"Another Synth\" .\n");
}

int main (int argc, char** argv)
{
    const bool withOther = argc == 4 && std::strcmp (argv[3], "--other-lv2-plugin") == 0;
    if (argc != 3 && ! withOther)
    {
        std::cerr << "usage: piomega_plugin_host VST3|LV2 <plug-in path> [--other-lv2-plugin]" << std::endl;
        return 2;
    }

    // A private HOME: the plug-in writes its MIDI log and caches there, not into the user's folders.
    char pattern[] = "/tmp/piomega-host-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr || ::setenv ("HOME", home, 1) != 0)
        return 2;

    if (withOther)
    {
        if (! installOtherLv2Plugin (juce::File (home)))
            return 2;
        expectOtherLv2Plugin = true;
    }

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto where = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();
        result = runChecks (argv[1], where);

        if (result != 0)
        {
            const auto log = juce::File (home).getChildFile ("Documents/minilogue-xd-editor/midi-log.txt");
            std::cout << "the plug-in's MIDI log:\n" << log.loadFileAsString() << std::endl;
        }
        juce::File (home).deleteRecursively();
    }
    return result;
}
