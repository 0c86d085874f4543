/*
 * Lists and opens the system's MIDI ports through JUCE's MidiInput and MidiOutput, and wraps the
 * opened devices in the backend's own Input and Output types. On Linux and BSD, each call puts a
 * do-nothing ALSA error handler in place on the calling thread for its duration, then puts the
 * previous one back.
 */
#include "device/JuceMidiPortBackend.h"

#if JUCE_LINUX || JUCE_BSD
// alsa-lib 1.2.8 declares snd_lib_error_set_local outside its C linkage block.
extern "C"
{
 #include <alsa/asoundlib.h>
}
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
// Discards every ALSA error message passed to it.
void silentAlsaError (const char*, int, const char*, int, const char*, va_list) {}

// Without the ALSA sequencer (no /dev/snd/seq), every scan makes alsa-lib print its failed open on the error output,
// the host's too, about twice a second. The handler is this thread's own, so errors of other threads still show.
class QuietAlsa final
{
public:
    // Installs the silent handler for this thread and keeps the one it replaces.
    QuietAlsa() : previous (snd_lib_error_set_local (silentAlsaError)) {}
    // Restores the previous handler when the scope ends, so the silence lasts only for one backend
    // call.
    ~QuietAlsa() { snd_lib_error_set_local (previous); }

private:
    snd_local_error_handler_t previous;
    JUCE_DECLARE_NON_COPYABLE (QuietAlsa)
};
#else
// Empty on other platforms, so every backend method can declare the same scoped object.
struct QuietAlsa final
{
};
#endif

// Copies each JUCE device's name and identifier, in the order JUCE lists them.
std::vector<MidiPortBackend::Device> toDevices (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<MidiPortBackend::Device> devices;
    devices.reserve ((size_t) infos.size());
    for (const auto& info : infos)
        devices.push_back ({ info.name, info.identifier });
    return devices;
}

// Owns the JUCE input, so destroying the wrapper destroys the device.
class JuceInput final : public MidiPortBackend::Input
{
public:
    explicit JuceInput (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

// Owns the JUCE output; messages go out at once with no buffering of its own.
class JuceOutput final : public MidiPortBackend::Output
{
public:
    explicit JuceOutput (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

std::vector<MidiPortBackend::Device> JuceMidiPortBackend::inputDevices()
{
    const QuietAlsa quiet;
    return toDevices (juce::MidiInput::getAvailableDevices());
}

std::vector<MidiPortBackend::Device> JuceMidiPortBackend::outputDevices()
{
    const QuietAlsa quiet;
    return toDevices (juce::MidiOutput::getAvailableDevices());
}

// Returns null when JUCE cannot open the port; JUCE keeps a pointer to callback, so callback must
// outlive the returned input.
std::unique_ptr<MidiPortBackend::Input> JuceMidiPortBackend::openInput (const juce::String& identifier,
                                                                        juce::MidiInputCallback& callback)
{
    const QuietAlsa quiet;
    if (auto input = juce::MidiInput::openDevice (identifier, &callback))
        return std::make_unique<JuceInput> (std::move (input));
    return nullptr;
}

std::unique_ptr<MidiPortBackend::Output> JuceMidiPortBackend::openOutput (const juce::String& identifier)
{
    const QuietAlsa quiet;
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutput> (std::move (output));
    return nullptr;
}
