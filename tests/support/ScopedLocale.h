#pragma once

// The process locale set for a scope, for checks that text from outside reads the same whatever the locale says of
// blanks and letter case (JUCE switches the locale on its message thread while other threads parse). Header-only.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// Sets every category of the process locale and puts the previous locale back at the end of the scope.
class ScopedLocale final
{
public:
    explicit ScopedLocale (const std::string& name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        ok = std::setlocale (LC_ALL, name.c_str()) != nullptr;
    }
    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool ok = false;

private:
    const std::string previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLocale)
};

// A UTF-8 locale this machine has ("C.UTF-8" on Debian, "en_US.UTF-8" on macOS); empty when it has none.
inline std::string utf8LocaleName()
{
    for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
        if (ScopedLocale probe (name); probe.ok)
            return name;
    return {};
}

// Runs check once in the C locale and once in a UTF-8 one, where U+3000 is a blank in the one and not in the other.
template <typename Check>
void inCAndUtf8Locales (Check&& check)
{
    const auto utf8 = utf8LocaleName();
    ASSERT_FALSE (utf8.empty()) << "this machine has no UTF-8 locale";
    for (const auto& name : { std::string ("C"), utf8 })
    {
        SCOPED_TRACE ("locale " + name);
        ScopedLocale locale (name);
        ASSERT_TRUE (locale.ok);
        const bool blank = juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) 0x3000);
        ASSERT_EQ (blank, name != "C") << "the locale did not take effect";
        check();
    }
}
