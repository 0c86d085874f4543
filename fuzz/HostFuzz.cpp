// A processor driven by a sequence of host calls decoded from the input: audio blocks with any MIDI and any play-head
// values (infinities and NaNs too), preparation with odd rates and sizes, program changes in and out of range,
// automation of every host parameter, timer ticks, and state saves and restores with mutated blobs. Nothing may
// crash, every MIDI byte the processor emits must be well formed and every value it sends within range.
// A fresh processor per input; every library folder a blob names is pointed into the harness's own folder.
#include "FuzzSupport.h"

#include "core/StateBlob.h"

#include <cstdint>
#include <vector>

using FuzzSupport::check;
using FuzzSupport::Reader;

namespace
{
constexpr int maxCalls = 64;
constexpr int maxBlockSamples = 2048;
constexpr int maxEventsPerBlock = 32;
constexpr size_t maxBlobBytes = 8192;

class FuzzedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        return info;
    }

    bool present = false;
    PositionInfo info;
};

// The folder that stands in for every library folder a restored blob names.
juce::File libraryFolder()
{
    static const auto folder = [] {
        auto f = TemporaryHome::use().getChildFile ("fuzz-library");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// A blob that names a library folder names the harness's own folder instead; what cannot be read is passed as it is
// (the processor reads nothing from it).
juce::MemoryBlock confined (const void* data, size_t size)
{
    auto contents = StateBlob::read (data, size);
    if (! contents || contents->libraryFolder.isEmpty())
        return { data, size };
    contents->libraryFolder = libraryFolder().getFullPathName();
    juce::MemoryBlock block;
    StateBlob::write (*contents, block);
    return block;
}

struct Host
{
    explicit Host (Reader& r) : in (r)
    {
        processor = FuzzSupport::makeProcessor (clock);
        processor->midi.loggingEnabled = (in.byte() & 1) != 0;
        processor->setPlayHead (&playHead);
    }

    ~Host() { processor->setPlayHead (nullptr); }

    void block()
    {
        playHead.present = (in.byte() & 1) != 0;
        juce::AudioPlayHead::PositionInfo info;
        const auto flags = in.byte();
        if (flags & 1)
            info.setBpm (in.anyDouble());
        if (flags & 2)
            info.setPpqPosition (in.anyDouble());
        info.setIsPlaying ((flags & 4) != 0);
        if (flags & 8)
            info.setTimeInSeconds (in.anyDouble());
        playHead.info = info;

        const int samples = in.word() % (maxBlockSamples + 1);
        const int channels = in.byte() % 3;
        juce::AudioBuffer<float> audio (channels, samples);
        juce::MidiBuffer midi;
        const int events = in.byte() % (maxEventsPerBlock + 1);
        for (int e = 0; e < events && ! in.empty(); ++e)
        {
            const int position = in.word() % (samples + 1);
            size_t length = in.byte() % 8;
            if (length == 7)
                length = in.byte();
            size_t got = 0;
            const auto* bytes = in.take (length, got);
            if (got > 0)
                midi.addEvent (bytes, (int) got, position);
        }
        processor->processBlock (audio, midi);
        FuzzSupport::checkHostBound (midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            check (audio.getMagnitude (c, 0, audio.getNumSamples()) == 0.0f); // silence only
    }

    void prepare()
    {
        static const double rates[] = { 44100.0, 48000.0, 1.0, 0.0, -48000.0, 8000.0, 384000.0, 1.0e-9 };
        const auto pick = in.byte();
        const double rate = pick < 8 ? rates[pick] : in.anyDouble();
        const int samples = (int) in.quad();
        processor->setRateAndBufferSizeDetails (rate, samples);
        processor->prepareToPlay (rate, samples);
    }

    void programChange() { processor->setCurrentProgram ((int) in.quad()); }

    void automate()
    {
        const auto& parameters = processor->getParameters();
        auto* parameter = parameters[in.byte() % parameters.size()];
        const auto kind = in.byte() % 4;
        // Any finite value, also outside 0..1 (hosts do send them); JUCE keeps NaN as it is, so none is sent here.
        float value = kind == 0 ? in.anyFloat() : in.byte() / 255.0f;
        if (! std::isfinite (value))
            value = 0.5f;
        if (kind == 1)
            parameter->beginChangeGesture();
        if (kind == 2)
            parameter->setValue (value); // as a host's automation sets it, without telling anyone
        else
            parameter->setValueNotifyingHost (value);
        if (kind == 1)
            parameter->endChangeGesture();
    }

    void tick()
    {
        clock.advance (in.byte());
        processor->step(); // the LFO engine's step, and the 16 ms work once the clock has moved far enough
    }

    void saveAndRestore()
    {
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        auto* bytes = static_cast<uint8_t*> (saved.getData());
        const int flips = in.byte() % 8;
        for (int i = 0; i < flips && saved.getSize() > 0; ++i)
        {
            const auto at = in.quad() % saved.getSize();
            bytes[at] ^= in.byte();
        }
        if (in.byte() & 1)
            saved.setSize (in.quad() % (saved.getSize() + 1));
        const auto blob = confined (saved.getData(), saved.getSize());
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    void restoreRaw()
    {
        size_t got = 0;
        const auto* bytes = in.take (in.word() % (maxBlobBytes + 1), got);
        const auto blob = confined (bytes, got);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    void answers()
    {
        check (processor->getProgramName ((int) in.quad()).isNotEmpty());
        processor->isBusesLayoutSupported (processor->getBusesLayout());
        processor->releaseResources();
    }

    Reader& in;
    ManualClock clock;
    FuzzedPlayHead playHead;
    std::unique_ptr<MinilogueXDAudioProcessor> processor;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::startProcess();
    Reader in (data, size);
    Host host (in);
    for (int call = 0; call < maxCalls && ! in.empty(); ++call)
    {
        switch (in.byte() % 8)
        {
            case 0: host.block(); break;
            case 1: host.prepare(); break;
            case 2: host.programChange(); break;
            case 3: host.automate(); break;
            case 4: host.tick(); break;
            case 5: host.saveAndRestore(); break;
            case 6: host.restoreRaw(); break;
            default: host.answers(); break;
        }
        FuzzSupport::checkProcessor (*host.processor);
    }
    // Whatever is still queued reaches the host well formed.
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    host.processor->processBlock (audio, midi);
    FuzzSupport::checkHostBound (midi);
    FuzzSupport::deliverPostedMessages();
    return 0;
}
