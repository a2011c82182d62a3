// FEDS: the effect descriptions. Every count and offset is checked against the data image
// before it is followed.
#include <cstring>
#include <memory>

#include "runner/Base/DataReader.h"
#include "runner/Base/DataText.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Effects.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Shader/EffectInfo.h"

using DataFormat::ReadU32;

bool FEDS_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    if (bodySize < 8) return LoadGame_Fail("FEDS chunk: too short for its header\n");
    const uint32_t count = ReadU32(body + 4);
    if (count > (bodySize - 8) / 4) return LoadGame_Fail("FEDS chunk: %u entries do not fit in the chunk\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 8 + 4 * uint64_t(i));
        if (at == 0) continue;
        if (uint64_t(at) + 8 > fileSize) return LoadGame_Fail("FEDS chunk: entry %u lies outside the data file\n", i);
        const char* name = nullptr;
        const char* text = nullptr;
        if (!DataText_At(file, fileSize, ReadU32(file + at), &name) ||
            !DataText_At(file, fileSize, ReadU32(file + at + 4), &text))
            return LoadGame_Fail("FEDS chunk: a text of entry %u lies outside the data file\n", i);
        if (!name) continue;
        auto info = std::make_shared<EffectInfo>();
        info->name = name;
        // No script runs during the load to catch a raised error: a bad text is logged instead.
        if (!EffectInfo_ParseText(info.get(), text)) {
            g_ReleaseLog->Output("JSON parse error in the description of filter/effect %s\n", name);
            continue;
        }
        EffectInfo_Store(name, std::move(info));
    }
    return true;
}
