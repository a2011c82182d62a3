#include "runner/Function/Function_Resource.h"

#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Background/Background.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Asset_Lookup.h"
#include "runner/Function/Function_Call.h"
#include "runner/Function/Function_AnimCurve.h"
#include "runner/Function/Function_Fx.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Function/Function_ObjectRoom.h"
#include "runner/Function/Function_Path.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Sequence.h"
#include "runner/Function/Function_Tags.h"
#include "runner/Function/Function_TimeLine.h"
#include "runner/Function/Function_Texture.h"
#include "runner/Font/Font.h"
#include "runner/Font/Font_Functions.h"
#include "runner/Graphics/Shader.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Path/Path.h"
#include "runner/Room/Room_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Script/Script_RunCompiled.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Builtins.h"
#include "runner/Sprite/Sprite_NineSliceBuiltins.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

bool IsBuiltinId(int32_t id) { return id >= 0 && id < FUNCTION_SCRIPT_BASE && id < g_FunctionCount; }

// Runs script `id` over copies of the values, each holding its own reference: an interpreted
// script takes its arguments as its own and releases them, and whatever a script does to them
// leaves the caller's values as they were (compiled callers only lend theirs).
void RunScriptOnCopies(int32_t id, RValue* result, CInstance* self, CInstance* other, int argc, const RValue* values)
{
    std::vector<RValue> copies(size_t(argc), RValue_Undefined());
    for (int i = 0; i < argc; ++i) {
        copies[size_t(i)] = values[i];
        RValue_CopyRef(&copies[size_t(i)], &values[i]);
    }
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) RValue_Free(&v);
        }
    } release{copies};
    if (!Script_RunInPlace(id, self, other, argc, result, copies.data()))
        VM_Error("Trying to execute non-existing script.");
}

// Runs built-in or script `id` with the values as its arguments; the result replaces the old one.
// Inline: the game runs its state script through script_execute every step.
[[gnu::always_inline]] inline void Execute(int32_t id, RValue* result, CInstance* self, CInstance* other, int argc,
                                           RValue* args)
{
    if (IsBuiltinId(id)) {
        Function_CallEntry(id, result, self, other, argc, args);
        return;
    }
    // A compiled script only borrows its arguments; others run over copies.
    if (argc > 0 && !Script_CompiledRoutine(id)) return RunScriptOnCopies(id, result, self, other, argc, args);
    // Ids from the script base up name scripts; anything else names nothing. The script writes
    // its result in place: a temporary moved in afterwards costs a stalled copy of each result.
    if (!Script_RunInPlace(id, self, other, argc, result, args)) VM_Error("Trying to execute non-existing script.");
}

BUILTIN(F_AssetGetIndex) { RValue_SetReal(result, Asset_FindByName(Arg_GetString(args, 0), nullptr)); }

BUILTIN(F_AssetGetType)
{
    int32_t kind = ASSET_UNKNOWN;
    Asset_FindByName(Arg_GetString(args, 0), &kind);
    RValue_SetReal(result, kind);
}

BUILTIN(F_ScriptExists) { RValue_SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }

BUILTIN(F_ScriptGetName)
{
    if (argc >= 1 && RValue_GetKind(&args[0]) == KIND_OBJECT && args[0].pObj &&
        args[0].pObj->kind == OBJECT_KIND_SCRIPTREF) {
        const auto* method = static_cast<const CScriptRef*>(args[0].pObj);
        const CScript* script = method->script ? method->script
                                : method->compiledRoutine ? Script_FindByCompiledRoutine(method->compiledRoutine)
                                                          : nullptr;
        if (script) RValue_SetString(result, Script_NameOf(script));
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (id >= FUNCTION_SCRIPT_BASE) return RValue_SetString(result, Script_GetName(id));
    if (IsBuiltinId(id)) return RValue_SetString(result, Function_Entries()[id].Name());
    RValue_SetString(result, "<unknown>");
}

BUILTIN(F_ScriptExecute)
{
    if (argc < 1) return VM_Error("script_execute() - wrong number of arguments");
    Execute(Arg_GetInt32(args, 0), result, self, other, argc - 1, args + 1);
}

}  // namespace

const BuiltinRoutine g_ScriptExecuteRoutine = F_ScriptExecute;

namespace {

BUILTIN(F_ScriptExecuteExt)
{
    if (argc < 1) return VM_Error("script_execute_ext() - wrong number of arguments");
    RValue* slice = nullptr;
    int32_t length = 0;
    if (argc >= 2 && RValue_GetKind(&args[1]) == KIND_ARRAY && args[1].pArray && args[1].pArray->items) {
        slice = args[1].pArray->items;
        length = args[1].pArray->length;
    }
    if (argc >= 3) {
        const int32_t offset = Arg_GetInt32(args, 2);
        if (offset < 0 || offset > length) {
            VM_Error("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        if (slice) slice += offset;
        length -= offset;
    }
    if (argc >= 4) {
        const int32_t count = Arg_GetInt32(args, 3);
        if (count < 0) length = 0;
        else if (count < length) length = count;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (IsBuiltinId(id)) return Function_CallByIndex(id, result, self, other, length, slice);
    RunScriptOnCopies(id, result, self, other, length, slice);
}

}  // namespace

static const BuiltinFunctionRow kScriptRows[] = {
    {"script_exists", 1, F_ScriptExists},
    {"script_get_name", 1, F_ScriptGetName},
    {"script_execute", -1, F_ScriptExecute},
    {"script_execute_ext", -1, F_ScriptExecuteExt},
};

static const BuiltinFunctionRow kResourceRowsAfterRooms[] = {
    {"asset_get_index", 1, F_AssetGetIndex},
    {"asset_get_type", 1, F_AssetGetType},
};

namespace {
// asset_get_index, asset_get_type and the tag built-ins search these tables.
void InstallAssetTables()
{
    AssetTableHooks& tables = Asset_TableHooks();
    tables.sprite = {Sprite_Find, Sprite_Exists, Sprite_GetName};
    tables.sound = {Audio_FindSoundByName, nullptr, nullptr};
    tables.background = {Background_Find, Background_Exists, Background_GetName};
    tables.path = {Path_FindByName, Path_Exists, Path_GetName};
    tables.font = {Font_Find, Font_Exists, Font_GetName};
    tables.timeLine = {TimeLine_FindIndexByName, TimeLine_Exists, TimeLine_GetName};
    tables.room = {Room_FindByName, Room_Exists, Room_GetName};
    tables.shader = {Shader_FindByName, Shader_Exists, Shader_GetName};
    tables.sequence = {Sequence_FindIndexByName, Sequence_Exists, Sequence_GetName};
    tables.animCurve = {AnimCurve_FindByName, AnimCurve_Exists, AnimCurve_GetName};
}
}  // namespace

// The runs of sprites, fonts, nine-slices, textures, paths, time lines, objects and rooms,
// sequences, animation curves, fx, layer effects and tags come from the files that own their
// routines.
void InitResourceFunctions()
{
    InstallAssetTables();
    Sprite_AddInfoRows();
    Font_AddCacheRows();
    Sprite_AddChangeRows();
    Sprite_AddNineSliceRows();
    Texture_AddRows();
    Font_AddRows();
    Function_AddTable(kScriptRows);
    Path_AddRows();
    TimeLine_AddRows();
    ObjectRoom_AddRows();
    Function_AddTable(kResourceRowsAfterRooms);
    Sequence_AddReadRows();
    AnimCurve_AddReadRows();
    Sequence_AddMakeRows();
    AnimCurve_AddMakeRows();
    Sequence_AddConstructorRows();
    Fx_AddRows();
    Layer_AddFxRows();
    Tags_AddRows();
}
