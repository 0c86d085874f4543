#pragma once

#include "device/MidiIOManager.h"
#include "device/PatchData.h"
#include "jobs/EditBufferWriter.h"

#include <juce_events/juce_events.h>

// The sequence of the current program, kept in step with the edit buffer and the synthesizer's transport.
// So far its place among the endpoint's listeners and among the edit-buffer writer's change listeners.
class SeqSession final : public juce::ChangeBroadcaster,
                         public juce::ChangeListener,
                         public MidiIOManager::Listener
{
public:
    // Listens to writer, then joins midi's listeners. Message thread.
    SeqSession (MidiIOManager& midi, EditBufferWriter& writer, PatchData& editBuffer);
    // Leaves midi's listeners and stops listening to the writer. Message thread.
    ~SeqSession() override;

    // The writer replaced the edit buffer. Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MidiIOManager& midi;
    EditBufferWriter& writer;
    PatchData& editBuffer;

private:
    JUCE_DECLARE_NON_COPYABLE (SeqSession)
};
