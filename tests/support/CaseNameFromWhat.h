#pragma once

#include <cctype>
#include <string>

// Names a parameterised test case after its `what` text; GoogleTest allows only letters, digits and '_' in names,
// so every other character becomes '_'.
struct CaseNameFromWhat final
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        std::string name = info.param.what;
        for (auto& c : name)
            if (! std::isalnum (static_cast<unsigned char> (c)))
                c = '_';
        return name;
    }
};
