/*
 * Turns an asset name into an index and kind, and an index with its kind back into a name. Objects
 * and scripts are asked directly, while the other kinds go through routines held in one shared
 * hook table, which starts empty and is filled through the reference that Asset_TableHooks
 * returns. A name search passes over a table that has no hooks yet, and a name request to it gives
 * null, so both lookups can run before anything is installed.
 */
#include "runner/Function/Asset_Lookup.h"

#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Script/Script_Main.h"

namespace {

AssetTableHooks s_hooks;

int32_t FindIn(const AssetTable& table, const char* name) { return table.find ? table.find(name) : -1; }

const char* NameIn(const AssetTable& table, int32_t index)
{
    // The table must confirm the index before its name routine runs, so that routine is not asked
    // for an entry its own table denies.
    return table.exists && table.name && table.exists(index) ? table.name(index) : nullptr;
}

// The format of the running game alone decides which of the two kinds a name found in the shared
// table reports.
int32_t BackgroundKind() { return Game_IsNewFormat() ? ASSET_TILESET : ASSET_BACKGROUND; }

}  // namespace

AssetTableHooks& Asset_TableHooks() { return s_hooks; }

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (!name) return -1;
    // Objects and scripts have their own lookups; the other kinds stand in their tables.
    struct Step {
        int32_t (*find)(const char*);
        // Consulted only when find is null, so each row sets exactly one of the two.
        AssetTable AssetTableHooks::*table;
        int32_t kind;
    };
    // Fixed order: a name in two tables is reported for the earlier one.
    const Step steps[] = {
        {Object_FindByName, nullptr, ASSET_OBJECT},
        {nullptr, &AssetTableHooks::sprite, ASSET_SPRITE},
        {nullptr, &AssetTableHooks::sound, ASSET_SOUND},
        {nullptr, &AssetTableHooks::background, BackgroundKind()},
        {nullptr, &AssetTableHooks::path, ASSET_PATH},
        {nullptr, &AssetTableHooks::font, ASSET_FONT},
        {nullptr, &AssetTableHooks::timeLine, ASSET_TIMELINE},
        {Script_FindIdByName, nullptr, ASSET_SCRIPT},
        {nullptr, &AssetTableHooks::room, ASSET_ROOM},
        {nullptr, &AssetTableHooks::shader, ASSET_SHADER},
        {nullptr, &AssetTableHooks::sequence, ASSET_SEQUENCE},
        {nullptr, &AssetTableHooks::animCurve, ASSET_ANIMCURVE},
    };
    // Index 0 is a hit: a sprite lookup that answers 0 ends the search with kind 1. Only a
    // negative answer moves on to the next row.
    for (const Step& step : steps) {
        const int32_t index = step.find ? step.find(name) : FindIn(s_hooks.*step.table, name);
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
    case ASSET_SPRITE: return NameIn(s_hooks.sprite, index);
    case ASSET_ROOM: return NameIn(s_hooks.room, index);
    // The game format is not consulted here, so either kind names the same entry.
    case ASSET_BACKGROUND:
    case ASSET_TILESET: return NameIn(s_hooks.background, index);
    case ASSET_PATH: return NameIn(s_hooks.path, index);
    case ASSET_SCRIPT: return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case ASSET_FONT: return NameIn(s_hooks.font, index);
    case ASSET_TIMELINE: return NameIn(s_hooks.timeLine, index);
    case ASSET_SHADER: return NameIn(s_hooks.shader, index);
    case ASSET_SEQUENCE: return NameIn(s_hooks.sequence, index);
    case ASSET_ANIMCURVE: return NameIn(s_hooks.animCurve, index);
    default: return nullptr;  // sounds included
    }
}
