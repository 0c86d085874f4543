#include "core/PluginProcessor.h"

#include "core/StateBlob.h"
#include "device/JuceMidiPortBackend.h"
#include "device/ParamLayout.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr int lastProgram = MinilogueXDAudioProcessor::numPrograms - 1;
constexpr int programNumberMax = 127; // a MIDI program change carries 0..127
constexpr int bankNumberMax = 127;    // so does a bank select
constexpr double msPerSecond = 1000.0;

constexpr int noteOnStatus = 0x90;
constexpr int noteOffStatus = 0x80;
constexpr int statusKindMask = 0xF0;
constexpr int noteCount = 128;

// A note of the host's MIDI, any channel. Audio thread; real-time safe.
void handNoteToLfos (const juce::MidiMessageMetadata& event, SoftwareLfoEngine& engine, double now, double msPerSample)
{
    if (event.numBytes < 3)
        return;
    const int kind = event.data[0] & statusKindMask;
    const int note = event.data[1];
    const int velocity = event.data[2];
    if (note >= noteCount)
        return;
    if (kind == noteOnStatus && velocity != 0)
        engine.handNoteOn (note, now + event.samplePosition * msPerSample, true);
    else if (kind == noteOffStatus || kind == noteOnStatus)
        engine.handNoteOff (note);
}
} // namespace

//==============================================================================
MinilogueXDAudioProcessor::Deliverable MinilogueXDAudioProcessor::deliverableOfThisProcess()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone
               ? Deliverable::application
               : Deliverable::plugin;
}

juce::AudioProcessor::BusesProperties MinilogueXDAudioProcessor::busesFor (Deliverable deliverable)
{
    // The application carries MIDI only; the plug-in has one stereo output bus of silence.
    if (deliverable == Deliverable::application)
        return {};
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

MinilogueXDAudioProcessor::MinilogueXDAudioProcessor()
    : MinilogueXDAudioProcessor (deliverableOfThisProcess(), std::make_unique<JuceMidiPortBackend>(), Clock::system())
{
}

MinilogueXDAudioProcessor::MinilogueXDAudioProcessor (Deliverable kind, std::unique_ptr<MidiPortBackend> ports,
                                                      Clock& time)
    : juce::AudioProcessor (busesFor (kind)),
      midi (std::move (ports), time),
      offsetMapper (midi),
      userSlotScanner (midi),
      userUnitManager (midi),
      seqMapper (midi),
      globalMapper (midi),
      editBufferWriter (midi, editBuffer, time),
      globalWriter (midi),
      seqSession (midi, editBufferWriter, editBuffer),
      librarianWrites (midi, library),
      lfoEngine (hostBpm, hostPlaying, hostPpq, hostPpqTimeMs, midi, time),
      hostParams (*this, midi, lfoEngine, time),
      constructedAtMs (time.hiResMs()),
      clock (time),
      deliverable (kind),
      hostPrograms ([this] (const HostProgramQueue::Request& r) { applyHostProgramChange (r.program, r.send); },
                    [this] { takePendingBlockLead(); }),
      nextTickMs (time.hiResMs() + tickIntervalMs),
      ticker (stepIntervalMs, [this] { step(); })
{
    // The members' periodic work rides on the processor's one timer (see step()).
    midi.stopTimer();
    lfoEngine.stopTimer();
    hostParams.stopTimer();

    // Last of the listeners, so the processor hears every message after the members.
    midi.listeners.add (this);

    // The only MIDI that construction sends: both joystick directions at rest.
    constexpr int joystickUpCc = 1;
    constexpr int joystickDownCc = 2;
    midi.sendCC (joystickUpCc, 0);
    midi.sendCC (joystickDownCc, 0);

    // After SeqSession: the writer calls its change listeners in the order they registered.
    editBufferWriter.addChangeListener (this);
    installHooks();

    // The parameters start at what this instance's own edit buffer says, as they would after a save and restore.
    lastSeededPatch = editBuffer.bytes;
    hostParams.seedFromPatch (editBuffer);

    buildLock.unlock();
}

void MinilogueXDAudioProcessor::installHooks()
{
    editBufferWriter.fixup = [this] (PatchData& program) { correctDumpForModulation (program, "EditBufferWriter"); };

    // The input filter may already be delivering on the MIDI input thread: the hook's assignment is guarded.
    midi.onNoteOn = [this] (int note) { lfoEngine.handNoteOn (note, clock.hiResMs(), false); };

    hostParams.onProgramValue = [this] (int target, int value, bool moved) {
        keepHostValueInProgram (target, value, moved);
    };
}

void MinilogueXDAudioProcessor::keepHostValueInProgram (int target, int value, bool moved)
{
    const auto row = (size_t) (target - SoftwareLfoEngine::TargetId::firstDirectCc);
    if (row >= lfoEngine.baselines.size())
        return;

    // The program keeps what the parameter sounds like unmodulated.
    const double baseline = lfoEngine.baselines[row];
    const int stored = lfoEngine.isDriven (target) && std::isfinite (baseline) ? (int) std::lround (baseline) : value;

    // Not a change of program: no change message, so nothing is seeded and no hold starts. The seed's reference
    // copy follows, so the next broadcast of the same program stays quiet.
    ParamLayout::writeTarget (editBuffer, target, stored);
    PatchData reference (std::move (lastSeededPatch));
    ParamLayout::writeTarget (reference, target, stored);
    lastSeededPatch = std::move (reference.bytes);

    // A reply to the read already asked for may predate the move: the write-back must not drop it.
    if (moved && editBufferWriter.awaiting)
        editBufferWriter.requestWrite ([target, stored] (PatchData& program) {
            ParamLayout::writeTarget (program, target, stored);
        });
}

MinilogueXDAudioProcessor::~MinilogueXDAudioProcessor()
{
    // Kept until the last member is gone (buildLock is the first member).
    buildLock.lock();
    ticker.stop();

    // The host's last program choices still reach the synthesizer and the members: this thread is the message
    // thread or holds its lock.
    hostPrograms.drain();

    hostParams.onProgramValue = nullptr;
    midi.listeners.remove (this);
    editBufferWriter.removeChangeListener (this);
    // The writer outlives the engine that its fixup calls into.
    editBufferWriter.fixup = nullptr;
    // Waits until no input thread is inside the hook, so no note reaches the engine, which dies before midi.
    midi.onNoteOn = nullptr;
}

void MinilogueXDAudioProcessor::step()
{
    lfoEngine.timerCallback();

    const double now = clock.hiResMs();
    if (now < nextTickMs)
        return;
    // A 16 ms average while the steps keep up; after a stall the count starts afresh instead of catching up.
    nextTickMs = now - nextTickMs < tickIntervalMs ? nextTickMs + tickIntervalMs : now + tickIntervalMs;
    tick();
}

void MinilogueXDAudioProcessor::tick()
{
    midi.timerCallback();
    hostParams.timerCallback();
    deliverHostProgramChanges();
}

//==============================================================================
const juce::String MinilogueXDAudioProcessor::getName() const
{
    return deliverable == Deliverable::application ? "PiOmega+" : "PiOmega+ Inst";
}

bool MinilogueXDAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (deliverable == Deliverable::application)
        return true;
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

const juce::String MinilogueXDAudioProcessor::getProgramName (int index)
{
    return PatchLibrary::slotLabel (juce::jlimit (0, lastProgram, index));
}

//==============================================================================
void MinilogueXDAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (! (sampleRate > 0.0) || samplesPerBlock <= 0)
        return;

    const double blockMs = juce::jlimit (0.0, maxBlockLeadMs, samplesPerBlock / sampleRate * msPerSecond);

    // The engine's fields belong to the message thread. Another thread must not wait for it here (the host may hold
    // its audio-callback lock), so the value is left for the queue's next tick.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        pendingBlockLeadMs.store (-1.0); // an older hand-over must not overwrite this one
        applyBlockLead (blockMs);
    }
    else
    {
        pendingBlockLeadMs.store (blockMs);
    }
}

void MinilogueXDAudioProcessor::applyBlockLead (double blockMs)
{
    lfoEngine.audioBlockLeadMs = blockMs;
    for (auto& lfo : lfoEngine.lfos)
        lfo.leadMs = lfoEngine.midiTrimMs + blockMs;
}

void MinilogueXDAudioProcessor::takePendingBlockLead()
{
    const double blockMs = pendingBlockLeadMs.exchange (-1.0);
    if (blockMs >= 0.0)
        applyBlockLead (blockMs);
}

void MinilogueXDAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! buffer.hasBeenCleared())
        buffer.clear();

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                hostBpm.store (*bpm, std::memory_order_relaxed);
            hostPlaying.store (position->getIsPlaying(), std::memory_order_relaxed);
            if (const auto ppq = position->getPpqPosition())
            {
                hostPpq.store (*ppq, std::memory_order_relaxed);
                hostPpqTimeMs.store (clock.hiResMs(), std::memory_order_relaxed);
            }
        }
    }

    const double now = clock.hiResMs();
    const double rate = getSampleRate();
    const double msPerSample = rate > 0.0 ? msPerSecond / rate : 0.0;

    // With the synthesizer's own input open, its messages arrive there; the host's copy would double them.
    // Without it, a note on the synthesizer's channel is the synthesizer's own key played through the host, so the
    // filter's note-on hook hands it over again as the synthesizer's note. One message at a time, so that a note's
    // on and off reach the software LFOs in the order they came.
    const bool feedInputFilter = ! midi.hasDirectInput();
    for (const auto event : midiMessages)
    {
        handNoteToLfos (event, lfoEngine, now, msPerSample);
        if (feedInputFilter)
            midi.queueIfWanted (event.data, event.numBytes, (double) event.samplePosition);
    }

    // The host's incoming MIDI is never passed through.
    midiMessages.clear();
    midi.flushHostBound (midiMessages);
}

void MinilogueXDAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    midiMessages.clear();
}

//==============================================================================
void MinilogueXDAudioProcessor::setCurrentProgram (int index)
{
    const int program = juce::jlimit (0, lastProgram, index);
    const int previous = currentProgram.exchange (program);
    const bool send = program != previous && clock.hiResMs() - constructedAtMs > programChangeGuardMs;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Changes the host made earlier on other threads come first, so the newest choice wins.
        hostPrograms.drain();
        applyHostProgramChange (program, send);
    }
    else
    {
        hostPrograms.push ({ program, send });
    }
}

void MinilogueXDAudioProcessor::applyHostProgramChange (int program, bool send)
{
    const int bank = program / programsPerBank;
    const int number = program % programsPerBank;

    if (send)
        midi.sendProgramChange (bank, number);

    midi.logLine ("HOST PROGRAM CHANGE  bank=" + juce::String (bank) + "  program=" + juce::String (number));

    // Exactly as if the synthesizer had reported the change; the processor's own override is among the listeners.
    midi.notifyProgramChange (bank, number);
}

//==============================================================================
void MinilogueXDAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const MessageThreadLock lock;

    // Host values the tick has not taken yet are saved too (the tick still sends them).
    PatchData program (editBuffer);
    auto live = lfoEngine.captureSnapshot();
    hostParams.takePendingInto (program, live);

    StateBlob::Contents state;
    state.channel = midi.midiChannel.load();
    state.program = std::move (program.bytes);
    state.libraryFolder = library.libraryFolder;
    state.liveLfos = std::array<StateBlob::LfoState, 2> { live.lfo2, live.lfo3 };
    state.logic = StateBlob::LogicAndXfade { live.logicFunction, live.logicTarget, live.logicDepth,
                                             live.xfadeMix,      live.xfadeTarget, live.xfadeDepth };
    state.editorSize = std::pair<int, int> { editorWidth, editorHeight };
    state.librarianRow = librarianRow;
    state.librarianScroll = librarianScroll;
    state.uiScalePercent = uiScalePercent;
    state.hints = hintsEnabled;
    state.currentProgram = currentProgram.load();
    state.hostValues = hostParams.keptApartValues();

    StateBlob::write (state, library, destData);
}

void MinilogueXDAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const MessageThreadLock lock;

    auto state = StateBlob::read (data, (size_t) sizeInBytes);
    if (! state)
        return;

    // The restore is the host's newest command and its state names the program: choices the host made before it
    // and that still wait are never carried out, so nothing is sent; fetches of the synthesizer's program that began
    // before it (a follow of a choice already carried out, say) are dropped, so nobody fetches over the restored
    // program. A choice queued from now on is newer and goes out as usual.
    for (const auto& dropped : hostPrograms.discard())
        midi.logLine ("HOST PROGRAM CHANGE DROPPED  bank=" + juce::String (dropped.program / programsPerBank)
                      + "  program=" + juce::String (dropped.program % programsPerBank)
                      + " (a state restore came after it)");
    if (onStateRestored)
        onStateRestored();

    // onChannelChanged runs at once on the message thread, else from the endpoint's next tick.
    midi.setMidiChannel (state->channel);

    // No change message; the copy keeps the next broadcast of the same program quiet. The parameters follow below,
    // once the engine holds its restored settings.
    editBuffer.bytes = std::move (state->program);
    lastSeededPatch = editBuffer.bytes;

    // The folder is loaded only into an empty library, and only from a full path. One that is missing now is still
    // remembered, so the next save of the state keeps it.
    const auto& folder = state->libraryFolder;
    const bool libraryEmpty = std::none_of (library.filled.begin(), library.filled.end(), [] (bool f) { return f; });
    if (libraryEmpty && folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
    {
        if (juce::File (folder).isDirectory())
            library.loadLibraryFromFolder (juce::File (folder));
        else
            library.libraryFolder = folder;
    }

    if (state->liveLfos)
        lfoEngine.applyLfoStates ((*state->liveLfos)[0], (*state->liveLfos)[1]);
    if (const auto& l = state->logic)
        lfoEngine.applyLogicAndXfade (l->function, l->target, l->depth, l->mix, l->xfadeTarget, l->xfadeDepth);

    if (state->editorSize)
        std::tie (editorWidth, editorHeight) = *state->editorSize;
    librarianRow = state->librarianRow.value_or (librarianRow);
    librarianScroll = state->librarianScroll.value_or (librarianScroll);
    uiScalePercent = state->uiScalePercent.value_or (uiScalePercent);
    hintsEnabled = state->hints.value_or (hintsEnabled);

    // Every parameter as saved, before the host reads them back; no MIDI, as for a seeding.
    hostParams.restore (editBuffer, state->hostValues.value_or (std::vector<int> {}));

    // Only the index: no MIDI and no program-change notification, whose follow fetch would replace the restored
    // edit buffer.
    if (state->currentProgram)
        currentProgram = juce::jlimit (0, lastProgram, *state->currentProgram);

    // Slots the blob does not name keep what they hold.
    for (auto& record : state->slots)
    {
        library.setPatch (record.slot, PatchData (std::move (record.program)), record.onSynth, false);
        if (record.hasLfo)
        {
            library.lfoSnapshots[(size_t) record.slot] = record.snapshot;
            library.hasLfo[(size_t) record.slot] = true;
        }
    }
}

//==============================================================================
void MinilogueXDAudioProcessor::controlChangeReceived (int cc, int value)
{
    if (lfoEngine.shouldIgnoreIncomingCc (cc))
        return;
    hostParams.valueChangedOnHardware (cc, value);
}

void MinilogueXDAudioProcessor::pitchBendReceived (int value14)
{
    hostParams.pitchBendOnHardware (value14);
}

void MinilogueXDAudioProcessor::nrpnReceived (int nrpn, int value)
{
    hostParams.nrpnObserved (nrpn, value);
}

void MinilogueXDAudioProcessor::programChangeReceived (int bank, int program)
{
    if (program < 0 || program > programNumberMax)
        return;

    // No bank select seen yet (-1): the change stays in the current program's bank.
    const int usedBank = bank < 0 ? currentProgram.load() / programsPerBank : std::min (bank, bankNumberMax);
    currentProgram = juce::jlimit (0, lastProgram, usedBank * programsPerBank + program);
}

void MinilogueXDAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &editBufferWriter)
        return;
    if (editBuffer.bytes == lastSeededPatch)
        return;

    lastSeededPatch = editBuffer.bytes;
    hostParams.seedFromPatch (editBuffer);
}

void MinilogueXDAudioProcessor::correctDumpForModulation (PatchData& program, const char* via)
{
    const int vco1Before = ParamLayout::readWide (program, ParamLayout::vco1Pitch);
    const int vco2Before = ParamLayout::readWide (program, ParamLayout::vco2Pitch);

    const int corrected = lfoEngine.applyBaselinesToPatch (program);
    if (corrected < 1)
        return;

    const int vco1After = ParamLayout::readWide (program, ParamLayout::vco1Pitch);
    const int vco2After = ParamLayout::readWide (program, ParamLayout::vco2Pitch);
    midi.logLine ("LFODIAG DUMP-CORRECTED via=" + juce::String (via != nullptr ? via : "") + " n="
                  + juce::String (corrected) + " VCO1 " + juce::String (vco1Before) + "->" + juce::String (vco1After)
                  + " VCO2 " + juce::String (vco2Before) + "->" + juce::String (vco2After));
}

//==============================================================================
juce::AudioProcessorEditor* MinilogueXDAudioProcessor::createEditor()
{
    return createMinilogueXDEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MinilogueXDAudioProcessor();
}
