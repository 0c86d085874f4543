// Arbitrary bytes as a unit header and as the data of a user slot reply. A header that reads is written back by the
// install message and must read the same again; a confirmed slot block must pass the layout test.
#include "device/SysExCodec.h"
#include "device/UnitUpload.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

bool sameParams (const std::vector<UnitUpload::Param>& a, const std::vector<UnitUpload::Param>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].min != b[i].min || a[i].max != b[i].max || a[i].unit != b[i].unit)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string name;
    std::vector<UnitUpload::Param> params;
    if (UnitUpload::parseInfoBlock (data, size, name, params))
    {
        if (name.empty() || name.size() > 14 || params.size() > 24)
            std::abort();

        UnitUpload::Spec spec;
        spec.module = UnitUpload::oscillator;
        spec.name = name;
        spec.params = params;
        spec.payload = { 1 };
        const auto body = UnitUpload::buildInstallMessage (0, 0, spec);
        if (! body)
            std::abort();
        for (const auto byte : *body)
            if (byte > 0x7F)
                std::abort();

        const auto unitData = SysExCodec::unpackFrom7Bit (std::vector<uint8_t> (body->begin() + 8, body->end()));
        std::string again;
        std::vector<UnitUpload::Param> paramsAgain;
        if (unitData.size() < 4
            || ! UnitUpload::parseInfoBlock (unitData.data() + 4, unitData.size() - 4, again, paramsAgain)
            || again != name || ! sameParams (params, paramsAgain))
            std::abort();
    }

    const std::vector<uint8_t> reply (data, data + size);
    const auto chosen = UnitUpload::chooseSlotBlock (reply);
    if (chosen.confirmed && ! UnitUpload::passesSlotLayout (chosen.block))
        std::abort();
    if (chosen.confirmed && (size_t) chosen.length + 8 > chosen.block.size())
        std::abort();
    return 0;
}
