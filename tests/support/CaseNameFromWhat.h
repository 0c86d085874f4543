#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// GoogleTest allows only letters, digits and '_' in case names: every other character becomes '_'.
inline std::string caseName (std::string text)
{
    for (auto& c : text)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    return text;
}

// Names a parameterised test case after its `what` text.
struct CaseNameFromWhat final
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        return caseName (info.param.what);
    }
};

// Names a parameterised test case after its `name` text.
struct CaseNameFromName final
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        return caseName (info.param.name);
    }
};

// A number in a case name: "minus" for its sign and "_" for its decimal point.
inline std::string numberName (double value)
{
    auto text = std::to_string (value);
    text.erase (text.find_last_not_of ('0') + 1);
    if (! text.empty() && text.back() == '.')
        text.pop_back();
    std::string name;
    for (const char c : text)
        name += c == '-' ? std::string ("minus") : std::string (1, c == '.' ? '_' : c);
    return name;
}

// Names a parameterised test case after what GoogleTest prints for it (the case's PrintTo).
struct CaseNameFromPrint final
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        return caseName (::testing::PrintToString (info.param));
    }
};
