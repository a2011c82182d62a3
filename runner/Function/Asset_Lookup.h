#pragma once
// Assets by name and names by asset, across every asset table, for asset_get_index,
// asset_get_type and the tag built-ins.
#include <cstdint>

enum AssetKind : int32_t {
    ASSET_UNKNOWN = -1,
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND = 4,
    ASSET_PATH = 5,
    ASSET_SCRIPT = 6,
    ASSET_FONT = 7,
    ASSET_TIMELINE = 8,
    ASSET_TILESET = 9,
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMCURVE = 12,
};

// The index of the first table in search order that knows the exact name, its kind written to
// *kind; -1 (kind untouched) when none does. A script answers its id (base + index).
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The asset's name (a script's without its "ksl_Script_" prefix); null for a missing asset,
// a sound and an unknown kind.
const char* Asset_GetName(int32_t index, int32_t kind);

// The subsystems' tables, reached through routines the resource built-ins install with their
// rows (tests put fakes here); a table without them answers -1 to a lookup and null to a name.
// Objects and scripts are read directly.
struct AssetTable {
    int32_t (*find)(const char* name) = nullptr;
    bool (*exists)(int32_t index) = nullptr;
    const char* (*name)(int32_t index) = nullptr;
};
struct AssetTableHooks {
    AssetTable sprite;
    AssetTable sound;  // found by name only: sounds have no name here
    AssetTable background;  // backgrounds and tilesets: one table
    AssetTable path;
    AssetTable font;
    AssetTable timeLine;
    AssetTable room;
    AssetTable shader;
    AssetTable sequence;
    AssetTable animCurve;
};
AssetTableHooks& Asset_TableHooks();
