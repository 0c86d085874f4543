#pragma once

#include "device/MidiLog.h"

#include <juce_core/juce_core.h>

#include <regex>
#include <string>
#include <vector>

// Reading the MIDI log back in tests.
namespace MidiLogLines
{
struct Line
{
    std::string tag;  // instance tag, empty for untagged lines
    juce::String text; // continuation lines joined with "\n"
};

// Every entry of the log file: lines that start with "[H:MM:SS] ", their continuation lines joined to them.
inline std::vector<Line> read (const juce::File& file = MidiLog::defaultFile())
{
    static const std::regex tagged (R"(^\[\d{1,2}:\d\d:\d\d\] \[([0-9a-f]{3})\] (.*)$)");
    static const std::regex untagged (R"(^\[\d{1,2}:\d\d:\d\d\] (.*)$)");

    std::vector<Line> entries;
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", "");
    for (auto line : lines)
    {
        line = line.trimCharactersAtEnd ("\r");
        const auto text = line.toStdString();
        std::smatch match;
        if (std::regex_match (text, match, tagged))
            entries.push_back ({ match[1].str(), juce::String (match[2].str()) });
        else if (std::regex_match (text, match, untagged))
            entries.push_back ({ "", juce::String (match[1].str()) });
        else if (! entries.empty() && line.isNotEmpty())
            entries.back().text << "\n" << line;
    }
    return entries;
}

// The texts of the lines written under one instance tag.
inline std::vector<juce::String> textsOf (const juce::String& tag, const juce::File& file = MidiLog::defaultFile())
{
    std::vector<juce::String> texts;
    for (const auto& entry : read (file))
        if (entry.tag == tag.toStdString())
            texts.push_back (entry.text);
    return texts;
}

// Texts of one tag that start with a prefix.
inline std::vector<juce::String> textsStartingWith (const juce::String& tag, const juce::String& prefix,
                                                    const juce::File& file = MidiLog::defaultFile())
{
    std::vector<juce::String> texts;
    for (const auto& text : textsOf (tag, file))
        if (text.startsWith (prefix))
            texts.push_back (text);
    return texts;
}
} // namespace MidiLogLines
