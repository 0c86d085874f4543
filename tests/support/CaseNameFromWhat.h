#pragma once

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
