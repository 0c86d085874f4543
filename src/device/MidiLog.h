#pragma once

#include <juce_core/juce_core.h>

// The MIDI log file shared by every writer in every process: "midi-log.txt" in "minilogue-xd-editor" in the user's
// Documents. Each line is one write to the file opened for appending, so lines of several processes land one after
// another; within a process one lock serialises every append and the size check. The size is measured on every
// checked line through the descriptor opened for the write, as other processes grow and cut the file too.
// Used by MidiIOManager (tagged lines) and by the software LFO engine (untagged lines).
class MidiLog final
{
public:
    static constexpr juce::int64 maxBytes = 0x400000; // 4 MB; a larger file is cut at the next checked append

    // The log file; neither creates nor checks anything. Any thread. Costly on Linux (JUCE reads the user's folder
    // settings each time): work it out once per writer.
    static juce::File defaultFile();

    // "[" + time of day + "] " + ("[" + tag + "] " unless tag is empty) + text + CR LF, every line feed in text
    // written as CR LF. Creates the folder; with cutWhenTooLarge, first replaces a file above maxBytes with
    // truncationLine. Never fails loudly: a line that cannot be written is lost. Any thread; blocks on file I/O.
    static void append (const juce::File& file, const juce::String& tag, const juce::String& text, bool cutWhenTooLarge);

    // Replaces the whole file with line + CR LF, under the lock of every append; creates the folder. The line is
    // written beside the file and moved over it, so a failed write leaves the file as it was. True when the file now
    // holds the line. Any thread; blocks on file I/O.
    static bool reset (const juce::File& file, const juce::String& line);

    // Local time of day as H:MM:SS on the 24-hour clock, hours without a leading zero. Any thread.
    static juce::String timeOfDay (const juce::Time& time);

    // text with every bare line feed turned into CR LF. Any thread.
    static juce::String withCrLf (const juce::String& text);

    static const char* const truncationLine; // "=== log truncated (exceeded 4MB) ==="
};
