#include "game/ksl/Loader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "game/ksl/Frame.h"
#include "runner/Code/GC.h"
#include "runner/Code/Statics.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Run/StartUp.h"
#include "runner/Script/Script_Main.h"
#include "runner/Support/DS_Tables.h"

namespace ksl {
namespace {
constexpr char kScriptPrefix[] = "ksl_Script_";
constexpr char kGlobalScriptPrefix[] = "ksl_GlobalScript_";

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

struct Loaded {
    CompiledGame game;
    // The script chunk as a data file would hold it: records {name offset, code index} and names.
    std::vector<uint8_t> file;
    std::vector<uint8_t> body;
    bool madeGlobal = false;
    bool madePrototype = false;
};
std::unique_ptr<Loaded> s_loaded;

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Every "ksl_Script_" and "ksl_GlobalScript_" entry becomes a script; its code index is its
// place in the sorted code table, with bit 31 set for a constructor.
void BuildScriptChunk(Loaded& loaded)
{
    std::vector<int32_t> scripts;
    for (size_t i = 0; i < loaded.game.code.size(); ++i) {
        const char* name = loaded.game.code[i]->name;
        if (StartsWith(name, kScriptPrefix) || StartsWith(name, kGlobalScriptPrefix)) scripts.push_back(int32_t(i));
    }
    // Offset 0 stands for "no record", so the image starts with four unused bytes.
    size_t size = 4 + scripts.size() * 8;
    for (int32_t i : scripts) size += std::strlen(loaded.game.code[size_t(i)]->name) + 1;
    loaded.file.assign(size, 0);
    loaded.body.assign(4 + scripts.size() * 4, 0);
    PutU32(loaded.body, 0, uint32_t(scripts.size()));
    size_t names = 4 + scripts.size() * 8;
    for (size_t n = 0; n < scripts.size(); ++n) {
        const CodeDef* code = loaded.game.code[size_t(scripts[n])];
        const size_t record = 4 + n * 8;
        uint32_t codeIndex = uint32_t(scripts[n]);
        if (code->constructor) codeIndex |= SCRIPT_CONSTRUCTOR_BIT;
        PutU32(loaded.file, record, uint32_t(names));
        PutU32(loaded.file, record + 4, codeIndex);
        PutU32(loaded.body, 4 + n * 4, uint32_t(record));
        const size_t length = std::strlen(code->name) + 1;
        std::memcpy(loaded.file.data() + names, code->name, length);
        names += length;
    }
}

bool Fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

void Unbind(CompiledGame& game)
{
    for (BuiltinSlotEntry** b = game.descriptor.builtins; b && *b; ++b) (*b)->id = -1;
    for (VariableNameEntry** v = game.descriptor.variables; v && *v; ++v) (*v)->id = -1;
    for (CodeDef* code : game.code) code->pair.id = -1;
}
}  // namespace

bool LoadGame(std::string* error)
{
    UnloadGame();
    auto loaded = std::make_unique<Loaded>();
    CompiledGame& game = loaded->game;
    if (!BuildCompiledGame(CurrentProvider(), &game, error)) return false;

    BuildScriptChunk(*loaded);
    Code_SetCompiled(game.codeTable.data(), int32_t(game.codeTable.size()));
    if (!Script_Load(loaded->body.data(), loaded->body.size(), loaded->file.data(), loaded->file.size())) {
        Code_SetCompiled(nullptr, 0);
        return Fail(error, "the script table of the compiled game does not load");
    }
    // The runner's global initialisation scripts belong to whatever data file it holds, not to
    // this table; the compiled game's own run below once their ids are bound.
    Script_PrepareTable();

    std::vector<int32_t> builtinIds;
    for (BuiltinSlotEntry** b = game.descriptor.builtins; *b; ++b) {
        int32_t id = -1;
        Function_FindByName((*b)->name, &id);
        if (id < 0 || id >= Function_Count()) {
            Script_Free();
            Code_SetCompiled(nullptr, 0);
            return Fail(error, std::string("the built-in ") + (*b)->name + " does not resolve");
        }
        builtinIds.push_back(id);
    }
    for (size_t i = 0; i < builtinIds.size(); ++i) game.descriptor.builtins[i]->id = builtinIds[i];
    for (VariableNameEntry** v = game.descriptor.variables; *v; ++v) (*v)->id = Variable_GetSlotForName((*v)->name);
    for (CodeTableEntry& entry : game.codeTable) {
        int32_t id = -1;
        if (Function_FindByName(entry.name, &id) && id >= 1) entry.pair->id = id;
    }

    if (!g_GlobalObject) {
        RValue global = RValue_Undefined();
        // Made old and a root, as the runner's own global object is: nothing else holds it, and
        // the first collection would free it with every global of the game.
        const bool loading = GC_GetNewObjectGeneration() == GC_GENERATIONS - 1;
        GC_SetLoadingGameData(true);
        g_GlobalObject = VM_NewStruct(&global);
        // What the engine keeps for the game outside any value (data-structure proxies, shared
        // prototypes) is held by the container under it, as in a game the runner loads: without
        // it a collection frees them under their holders. Prototypes cached before are not.
        g_ObjectContainer = new GCObjectContainer();
        Struct_SetObject(g_GlobalObject, "ObjectContainer", g_ObjectContainer, 0);
        Runner_ForgetCachedPrototypes();
        GC_SetLoadingGameData(loading);
        loaded->madeGlobal = true;
        GCObjectSet_Add(GC_GetGeneration(GC_GENERATIONS - 1), g_GlobalObject);
    }
    if (!g_FunctionPrototype) {
        g_FunctionPrototype = Statics_Create();
        loaded->madePrototype = true;
    }
    s_loaded = std::move(loaded);

    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    for (const CodeTableEntry& entry : s_loaded->game.codeTable) {
        if (!StartsWith(entry.name, kGlobalScriptPrefix)) continue;
        Value ignored;
        reinterpret_cast<ScriptRoutine>(entry.routine)(global, global, &ignored.v, 0, nullptr);
    }
    return true;
}

void UnloadGame()
{
    if (!s_loaded) return;
    Script_Free();
    Code_SetCompiled(nullptr, 0);
    Unbind(s_loaded->game);
    if (s_loaded->madeGlobal) {
        // The game's data structures end with it, as at the runner's shutdown: their proxies
        // leave the container, and no later game's end reaches them through freed memory.
        DS_FreeAll();
        // No longer a root: the next collection of its generation frees it with what only it held.
        GC_UnrootObject(g_GlobalObject);
        g_GlobalObject = nullptr;
        g_ObjectContainer = nullptr;
        // The shared prototypes go with it too: the next game must not take them from the caches.
        Runner_ForgetCachedPrototypes();
    }
    if (s_loaded->madePrototype) g_FunctionPrototype = nullptr;
    s_loaded.reset();
}

const CompiledGame* LoadedGame() { return s_loaded ? &s_loaded->game : nullptr; }

}  // namespace ksl
