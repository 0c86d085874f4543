#pragma once

#include "jobs/WriterFixture.h"

#include <juce_core/juce_core.h>

#include <regex>

// The lines of a report, each ended by CR LF; an unterminated tail is the last line. A bare LF stays in its line.
inline juce::StringArray crLfLines (const juce::String& text)
{
    juce::StringArray lines;
    int from = 0;
    for (int at; (at = text.indexOf (from, "\r\n")) >= 0; from = at + 2)
        lines.add (text.substring (from, at));
    if (from < text.length())
        lines.add (text.substring (from));
    return lines;
}

// The lines with the time stamp of each capture header ("--- ...   16 Dec 2026 9:05 ---") checked and replaced by
// "<time>".
inline juce::StringArray withoutTimes (const juce::StringArray& lines)
{
    static const std::regex stamp { "^(--- .*   )[0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{1,2}:[0-9]{2}( ---)$" };
    juce::StringArray out;
    for (const auto& line : lines)
        out.add (std::regex_replace (line.toStdString(), stamp, "$1<time>$2"));
    return out;
}

// A capture tool on the simulated synthesizer's link that records its status and log texts; every test starts
// without a report (tests may share one process).
template <typename Mapper>
class CaptureFixture : public SynthLink
{
public:
    CaptureFixture()
    {
        mapper.getReportFile().deleteFile();
        mapper.onStatus = [this] (const juce::String& text) { statuses.add (text); };
        mapper.onLog = [this] (const juce::String& text) { logs.add (text); };
    }

    // Requests a capture and lets the synthesizer's answer reach the mapper's next tick.
    void capture (typename Mapper::Pending kind, const juce::String& label = {})
    {
        mapper.requestDump (kind, label);
        deliver();
        mapper.timerCallback();
    }

    // The report's lines, time stamps replaced.
    juce::StringArray report() const { return withoutTimes (crLfLines (mapper.getReportFile().loadFileAsString())); }

    Mapper mapper { *midi };
    juce::StringArray statuses;
    juce::StringArray logs;
};
