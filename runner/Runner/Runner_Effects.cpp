// FEDS: the effect descriptions. Every count and offset is checked against the data image
// before it is followed.
#include <cstring>
#include <memory>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Base/DataText.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Effects.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Shader/EffectInfo.h"

using DataFormat::ReadU32;

// Follows the chunk's table of file offsets to the records and stores each description that
// parses. A bad offset fails the load but does not take back the entries stored before it.
bool FEDS_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    using namespace DataFormat;
    if (bodySize < EFFECT_TABLE + 4) return LoadGame_Fail("FEDS chunk: too short for its header\n");
    const uint8_t* table = body + EFFECT_TABLE;
    const uint32_t count = ReadU32(table);
    // Bounds the table by division, so every offset read in the loop lies inside the body.
    if (count > (bodySize - EFFECT_TABLE - 4) / 4)
        return LoadGame_Fail("FEDS chunk: %u entries do not fit in the chunk\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(table + 4 + 4 * uint64_t(i));
        if (at == 0) continue;
        // Added in 64 bits: an offset near the 32-bit limit would otherwise wrap to a small sum
        // and pass.
        if (uint64_t(at) + EFFECT_RECORD_BYTES > fileSize)
            return LoadGame_Fail("FEDS chunk: entry %u lies outside the data file\n", i);
        const char* name = nullptr;
        const char* text = nullptr;
        if (!DataText_At(file, fileSize, ReadU32(file + at + EFFECT_NAME), &name) ||
            !DataText_At(file, fileSize, ReadU32(file + at + EFFECT_TEXT), &text))
            return LoadGame_Fail("FEDS chunk: a text of entry %u lies outside the data file\n", i);
        // The text lookup can succeed and still leave no name; such an entry has no key to be
        // stored under.
        if (!name) continue;
        auto info = std::make_shared<EffectInfo>();
        info->name = name;
        // No script runs during the load to catch a raised error: a bad text is logged instead.
        if (!EffectInfo_ParseText(info.get(), text)) {
            g_ReleaseLog->Output("JSON parse error in the description of filter/effect %s\n", name);
            // Only this entry is lost: its partly filled description is released with the shared
            // pointer, and the load goes on.
            continue;
        }
        EffectInfo_Store(name, std::move(info));
    }
    return true;
}
