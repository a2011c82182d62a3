/*
 * Lets scripts test, prefetch and flush texture pages and list what a texture group holds. The
 * page built-ins take a page id or a group name; one shared reader tells them apart, and the work
 * is then done for the one page or for each page of the group. They store a default result before
 * reading the argument, so a group that is not found leaves it standing. The list built-ins share
 * one routine that is told which of the group's vectors to answer.
 */
#include "runner/Function/Function_Texture.h"

#include <vector>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/Texture_Log.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"

namespace {

// A missing page, or one without a texture, counts as not ready.
bool PageReady(int32_t id)
{
    const GPUTexture* texture = TexturePage_GetGPUTexture(id);
    return texture && (texture->flags & kTexture_Reported);
}

// The argument names a group when it is a string, else a page. A group that is not there is
// logged under the built-in's name and answers null with *isGroup set.
const TextureGroup* GroupOrPage(const char* builtin, int argc, RValue* args, bool* isGroup, int32_t* page)
{
    CountedArgs counted(argc, args);
    *isGroup = RValue_GetKind(counted.Value(0)) == KIND_STRING;
    // Only this path writes *page; for a group it keeps what the caller put there, which is why
    // callers start it at -1.
    if (!*isGroup) {
        *page = counted.Int32(0);
        return nullptr;
    }
    const char* name = counted.String(0);
    const TextureGroup* group = TextureGroup_Find(name);
    if (!group) g_ReleaseLog->Output("%s(): Texture group %s not found\n", builtin, name);
    return group;
}

// Calls apply once for a page id, once per page for a group, and not at all for a group that is
// not found. The texture pointer is passed on untested, so apply has to cope with null for a page
// without a texture.
void ForEachPage(const char* builtin, int argc, RValue* args, void (*apply)(GPUTexture*))
{
    bool isGroup;
    int32_t page = -1;
    const TextureGroup* group = GroupOrPage(builtin, argc, args, &isGroup, &page);
    if (!isGroup) return apply(TexturePage_GetGPUTexture(page));
    if (group)
        for (int32_t id : group->textures) apply(TexturePage_GetGPUTexture(id));
}

BUILTIN(F_TextureIsReady)
{
    // Both early returns below rely on this 0: a missing group, and the first page of a group that
    // is not ready.
    RValue_SetReal(result, 0.0);
    bool isGroup;
    int32_t page = -1;
    const TextureGroup* group = GroupOrPage("texture_is_ready", argc, args, &isGroup, &page);
    if (!isGroup) return RValue_SetReal(result, PageReady(page) ? 1.0 : 0.0);
    if (!group) return;
    // One page that is not ready settles the answer, so the rest are not asked. A group without
    // pages passes the loop and answers 1.
    for (int32_t id : group->textures)
        if (!PageReady(id)) return;
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_TexturePrefetch)
{
    // The answer is -1 whether or not a page or group was found, as nothing later writes the
    // result.
    RValue_SetReal(result, -1.0);
    ForEachPage("texture_prefetch", argc, args, PrefetchD3DTexture);
}

BUILTIN(F_TextureFlush)
{
    RValue_SetReal(result, -1.0);
    ForEachPage("texture_flush", argc, args, FlushD3DTexture);
}

BUILTIN(F_TextureDebugMessages)
{
    RValue_SetReal(result, -1.0);
    Texture_SetDebugLevel(CountedArgs(argc, args).Int32(0));
}

// A group name that matches nothing answers an empty array.
void AnswerGroupList(RValue* result, const char* builtin, int argc, RValue* args,
                     std::vector<int32_t> TextureGroup::*list)
{
    if (argc != 1) return VM_Error("%s() - needs the name of the texture group", builtin);
    // Looks the group up directly instead of through GroupOrPage, so a missing one is not logged.
    const TextureGroup* group = TextureGroup_Find(CountedArgs(argc, args).String(0));
    // The array maker takes doubles; a 32-bit id fits in one exactly.
    std::vector<double> numbers;
    if (group) numbers.assign((group->*list).begin(), (group->*list).end());
    RValue_MakeRealArrayFrom(result, int(numbers.size()), numbers.data());
}

BUILTIN(F_TexturegroupGetTextures)
{
    // The pointer to member picks the vector, so the four list built-ins differ only in this and
    // in the name used for errors.
    AnswerGroupList(result, "texturegroup_get_textures", argc, args, &TextureGroup::textures);
}

BUILTIN(F_TexturegroupGetSprites)
{
    AnswerGroupList(result, "texturegroup_get_sprites", argc, args, &TextureGroup::sprites);
}

BUILTIN(F_TexturegroupGetFonts)
{
    AnswerGroupList(result, "texturegroup_get_fonts", argc, args, &TextureGroup::fonts);
}

BUILTIN(F_TexturegroupGetTilesets)
{
    AnswerGroupList(result, "texturegroup_get_tilesets", argc, args, &TextureGroup::tilesets);
}

const BuiltinFunctionRow kTextureRows[] = {
    {"texture_is_ready", 1, F_TextureIsReady, BuiltinWhen::NewFormat},
    {"texture_prefetch", 1, F_TexturePrefetch, BuiltinWhen::NewFormat},
    {"texture_flush", 1, F_TextureFlush, BuiltinWhen::NewFormat},
    {"texturegroup_get_textures", 1, F_TexturegroupGetTextures, BuiltinWhen::NewFormat},
    {"texturegroup_get_sprites", 1, F_TexturegroupGetSprites, BuiltinWhen::NewFormat},
    {"texturegroup_get_fonts", 1, F_TexturegroupGetFonts, BuiltinWhen::NewFormat},
    {"texturegroup_get_tilesets", 1, F_TexturegroupGetTilesets, BuiltinWhen::NewFormat},
    {"texture_debug_messages", 1, F_TextureDebugMessages, BuiltinWhen::NewFormat},
};

}  // namespace

void Texture_AddRows() { Function_AddTable(kTextureRows); }
