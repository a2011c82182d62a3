#include "runner/Function/Asset_Lookup.h"

#include "runner/Background/Background.h"
#include "runner/Font/Font.h"
#include "runner/Graphics/Shader.h"
#include "runner/Object/Object_Main.h"
#include "runner/Path/Path.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Main.h"
#include "runner/Script/Script_Main.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sprite/Sprite.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

// Tests put fakes here.
AssetTableHooks s_hooks{{Background_Find, Background_Exists, Background_GetName},
                        {Path_FindByName, Path_Exists, Path_GetName},
                        {Shader_FindByName, Shader_Exists, Shader_GetName}};

int32_t FindIn(const AssetTable& table, const char* name) { return table.find ? table.find(name) : -1; }

const char* NameIn(const AssetTable& table, int32_t index)
{
    return table.exists && table.name && table.exists(index) ? table.name(index) : nullptr;
}

int32_t BackgroundKind() { return Game_IsNewFormat() ? ASSET_TILESET : ASSET_BACKGROUND; }

}  // namespace

AssetTableHooks& Asset_TableHooks() { return s_hooks; }

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (!name) return -1;
    struct Step {
        int32_t (*find)(const char*);
        int32_t kind;
    };
    // Fixed order: a name in two tables is reported for the earlier one.
    const Step steps[] = {
        {Object_FindByName, ASSET_OBJECT},
        {Sprite_Find, ASSET_SPRITE},
        {Audio_FindSoundByName, ASSET_SOUND},
        {[](const char* n) { return FindIn(s_hooks.background, n); }, BackgroundKind()},
        {[](const char* n) { return FindIn(s_hooks.path, n); }, ASSET_PATH},
        {Font_Find, ASSET_FONT},
        {TimeLine_FindIndexByName, ASSET_TIMELINE},
        {Script_FindIdByName, ASSET_SCRIPT},
        {Room_FindByName, ASSET_ROOM},
        {[](const char* n) { return FindIn(s_hooks.shader, n); }, ASSET_SHADER},
        {Sequence_FindIndexByName, ASSET_SEQUENCE},
        {AnimCurve_FindByName, ASSET_ANIMCURVE},
    };
    for (const Step& step : steps) {
        const int32_t index = step.find(name);
        if (index >= 0) {
            if (kind) *kind = step.kind;
            return index;
        }
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t kind)
{
    switch (kind) {
    case ASSET_OBJECT: return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_SPRITE: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_ROOM: return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_BACKGROUND:
    case ASSET_TILESET: return NameIn(s_hooks.background, index);
    case ASSET_PATH: return NameIn(s_hooks.path, index);
    case ASSET_SCRIPT: return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case ASSET_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_TIMELINE: return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case ASSET_SHADER: return NameIn(s_hooks.shader, index);
    case ASSET_SEQUENCE: return Sequence_Exists(index) ? Sequence_GetName(index) : nullptr;
    case ASSET_ANIMCURVE: return AnimCurve_Exists(index) ? AnimCurve_GetName(index) : nullptr;
    default: return nullptr;  // sounds included
    }
}
