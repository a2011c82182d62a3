#pragma once
// The asset tag built-ins; their rows sit in the resource group's table.
#include "runner/Code/RValue.h"

class CInstance;

#define TAG_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
TAG_BUILTIN(F_TagGetAssetIds);
TAG_BUILTIN(F_TagGetAssets);
TAG_BUILTIN(F_AssetGetTags);
TAG_BUILTIN(F_AssetAddTags);
TAG_BUILTIN(F_AssetRemoveTags);
TAG_BUILTIN(F_AssetHasTags);
TAG_BUILTIN(F_AssetHasAnyTag);
TAG_BUILTIN(F_AssetClearTags);
#undef TAG_BUILTIN
