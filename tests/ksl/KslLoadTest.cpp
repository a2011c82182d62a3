#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/GC.h"
#include "runner/Code/MethodCall.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Script/Script_Main.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(ksltest_twice)

KSL_SCRIPT(ksltest_twice) { return c.arg(0) * 2; }
KSL_SCRIPT(ksltest_probe) { return ksl::CallNamed<"ksl_test_probe">(c, 1, 2, 3); }

// The file's global body binds its function to the global variable of the same name.
KSL_GLOBAL_SCRIPT(ksltest_file)
{
    c.global()[v::ksltest_twice] = c.method(ksl_Script_ksltest_twice);
    return {};
}

namespace {
RValue* First(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    *result = RValue_Real(1);
    return result;
}
RValue* Second(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    *result = RValue_Real(2);
    return result;
}

using ksltest::ListProvider;

using KslLoad = ksltest::KslGame;

bool Sorted(const std::vector<const char*>& names)
{
    for (size_t i = 1; i < names.size(); ++i)
        if (std::strcmp(names[i - 1], names[i]) > 0) return false;
    return true;
}

TEST_F(KslLoad, TablesAreSortedByName)
{
    const ksl::CompiledGame* game = ksl::LoadedGame();
    ASSERT_NE(game, nullptr);
    std::vector<const char*> code, variables, builtins;
    for (const CodeTableEntry& e : game->codeTable) code.push_back(e.name);
    for (VariableNameEntry* const* v = game->descriptor.variables; *v; ++v) variables.push_back((*v)->name);
    for (BuiltinSlotEntry* const* b = game->descriptor.builtins; *b; ++b) builtins.push_back((*b)->name);
    EXPECT_TRUE(Sorted(code));
    EXPECT_TRUE(Sorted(variables));
    EXPECT_TRUE(Sorted(builtins));
    EXPECT_EQ(game->descriptor.codeCount, static_cast<int32_t>(code.size()));
    EXPECT_EQ(game->descriptor.frameHead, &g_ScriptFrameHead);

    // A script's code index is its place in the sorted table.
    const int32_t id = ksl_code_ksltest_twice.functionId();
    ASSERT_GE(id, FUNCTION_SCRIPT_BASE);
    const CScript* script = Script_Get(id - FUNCTION_SCRIPT_BASE);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(game->codeTable[script->codeIndex].name, "ksl_Script_ksltest_twice");
    EXPECT_STREQ(Script_GetName(id), "ksltest_twice");
    EXPECT_EQ(VM_GetStatics(id), VM_GetStatics(id));
}

TEST_F(KslLoad, GlobalScriptBindsFunctionsAsMethods)
{
    const RValue* bound = global->FindMemberByName("ksltest_twice");
    ASSERT_TRUE(bound && JS_IsCallable(bound));
    Value three(3), result;
    RValue* args[] = {&three.v};
    CInstance* self = reinterpret_cast<CInstance*>(global);
    VM_CallMethod(self, self, &result.v, 1, bound, args);
    EXPECT_EQ(result.real(), 6.0);
    // The function id of the script calls it too.
    Value id(ksl_code_ksltest_twice.functionId());
    VM_CallMethod(self, self, &result.v, 1, &id.v, args);
    EXPECT_EQ(result.real(), 6.0);
}

// The global object made for an in-process game is a root, as the runner's is: a young
// collection and a full one keep it and the methods its global scripts stored in it.
TEST_F(KslLoad, CollectionsKeepTheGlobalObjectAndWhatItHolds)
{
    for (int generation : {0, -2}) {
        if (generation < 0) GC_CollectAll();
        else GC_Collect(generation);
        ASSERT_EQ(g_GlobalObject, global);
        const RValue* bound = global->FindMemberByName("ksltest_twice");
        ASSERT_TRUE(bound && JS_IsCallable(bound)) << "after collecting generation " << generation;
        Value three(3), result;
        RValue* args[] = {&three.v};
        CInstance* self = reinterpret_cast<CInstance*>(global);
        VM_CallMethod(self, self, &result.v, 1, bound, args);
        EXPECT_EQ(result.real(), 6.0);
    }
}

bool InTable(const QBObjectBase* object)
{
    return object && std::find(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity, object) !=
                         g_ObjectTable.slots + g_ObjectTable.capacity;
}

// What the engine keeps for an in-process game outside its values (a data structure's proxy, the
// plain structs' shared prototype) lives as long as the game and ends with it: a full collection
// keeps them while it runs, and the next game in the process starts without them, so that its
// collections and its end never reach them through freed memory.
TEST_F(KslLoad, WhatTheEngineKeepsForTheGameLivesAndEndsWithIt)
{
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        const Value map = ksltest::CallBuiltin("ds_map_create", {});
        ksltest::CallBuiltin("ds_map_set", {map, "held", Value::Object(NewStruct())});
        // A weak reference is a plain struct: it is given the shared prototype, and then dropped.
        ksltest::CallBuiltin("weak_ref_create", {Value::Object(NewStruct())});
        const QBObjectBase* prototype = g_ObjectPrototype;
        ASSERT_NE(prototype, nullptr);
        GC_CollectAll();
        const CDS_Map* kept = g_DsMaps.Get(map.i32());
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(InTable(reinterpret_cast<const QBObjectBase*>(kept->proxy))) << "the map's proxy";
        EXPECT_TRUE(InTable(ksltest::CallBuiltin("ds_map_find_value", {map, "held"}).object())) << "what the map holds";
        EXPECT_TRUE(InTable(prototype)) << "the shared prototype";

        ksl::UnloadGame();
        EXPECT_EQ(g_DsMaps.Get(map.i32()), nullptr) << "the game's map outlived it";
        EXPECT_EQ(g_ObjectPrototype, nullptr) << "the next game would take the shared prototype";
        Load();
    }
}

TEST_F(KslLoad, BuiltinSlotsCallByIndex)
{
    EXPECT_EQ(Run(ksl_Script_ksltest_probe, nullptr).real(), 3.0);
    EXPECT_EQ(ksltest::g_probeCalls, 1);
}

TEST_F(KslLoad, ATestGameOfItsOwn)
{
    ksl::CodeDef second("ksl_Script_zz_second", reinterpret_cast<void (*)()>(&Second));
    ksl::CodeDef first("ksl_Script_aa_first", reinterpret_cast<void (*)()>(&First));
    ListProvider provider;
    provider.code = {&second, &first};
    ksl::SetProvider(&provider);
    Load();
    ASSERT_EQ(Script_Count(), 2);
    EXPECT_STREQ(Script_GetName(0), "aa_first");
    EXPECT_STREQ(Script_GetName(1), "zz_second");
    EXPECT_EQ(first.functionId(), FUNCTION_SCRIPT_BASE);
    Value result, callee(second.functionId());
    VM_CallMethod(nullptr, nullptr, &result.v, 0, &callee.v, nullptr);
    EXPECT_EQ(result.real(), 2.0);
    // The entries go with this test; so must the game made of them.
    ksl::UnloadGame();
}

TEST_F(KslLoad, BuildingAGameAttachesTheConstructorsMethods)
{
    // The runner loads a built descriptor without LoadGame: the methods come with the build.
    ksl::ConstructorDef maker("ksl_Script_ksltest_Maker", &First, nullptr);
    ksl::MethodDef late(maker, "zz_late", "ksl_Script_anon_ksltest_Maker_zz_late", &Second);
    ksl::MethodDef early(maker, "aa_early", "ksl_Script_anon_ksltest_Maker_aa_early", &First);
    ListProvider provider;
    provider.code = {&maker.code};
    provider.methods = {&late, &early};
    maker.preparedTable = 7;
    for (int build = 0; build < 2; ++build) {
        ksl::CompiledGame game;
        std::string error;
        ASSERT_TRUE(ksl::BuildCompiledGame(provider, &game, &error)) << error;
        EXPECT_EQ(maker.preparedTable, 0u) << "build " << build;
        ASSERT_EQ(maker.methods.size(), 2u) << "build " << build;
        EXPECT_EQ(maker.methods[0], &early);
        EXPECT_EQ(maker.methods[1], &late);
        maker.preparedTable = 7;
    }
}

TEST_F(KslLoad, EveryLibraryReachesTheLayersOwnSlots)
{
    // `new` calls through the layer's own slot, whichever library's code asks for it.
    const ksl::LibraryProvider provider({"no_such_library"});
    ksl::SetProvider(&provider);
    Load();
    bool bound = false;
    for (BuiltinSlotEntry* const* b = ksl::LoadedGame()->descriptor.builtins; *b; ++b)
        if (std::strcmp((*b)->name, "@@NewKSLObject@@") == 0) bound = (*b)->id >= 0;
    EXPECT_TRUE(bound);
}

TEST_F(KslLoad, UnresolvedNamesFailTheLoad)
{
    ksl::BuiltinSlot missing("no_such_builtin_anywhere");
    ListProvider provider;
    provider.builtins = {&missing};
    ksl::SetProvider(&provider);
    std::string error;
    EXPECT_FALSE(ksl::LoadGame(&error));
    EXPECT_EQ(error, "the built-in no_such_builtin_anywhere does not resolve");
    EXPECT_EQ(missing.entry.id, -1);
    EXPECT_EQ(ksl::LoadedGame(), nullptr);

    ksl::CodeDef one("ksl_Script_same", reinterpret_cast<void (*)()>(&First));
    ksl::CodeDef two("ksl_Script_same", reinterpret_cast<void (*)()>(&Second));
    provider.builtins.clear();
    provider.code = {&one, &two};
    EXPECT_FALSE(ksl::LoadGame(&error));
    EXPECT_EQ(error, "two code entries are named ksl_Script_same");
}

// Every built-in registered under an identifier has a wrapper with its argument count.
struct Generated {
    const char* name;
    int argc;
};
#define KSL_BUILTIN_FIXED(identifier, name, count) {name, count},
#define KSL_BUILTIN_ANY(identifier, name) {name, -1},
const Generated kGenerated[] = {
#include "game/ksl/KslBuiltins.inc"
};
#undef KSL_BUILTIN_FIXED
#undef KSL_BUILTIN_ANY

TEST_F(KslLoad, WrappersCoverTheRegisteredBuiltins)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    int checked = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = entries[i].Name();
        bool identifier = (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        for (const char* p = name; *p && identifier; ++p)
            identifier = std::isalnum(static_cast<unsigned char>(*p)) || *p == '_';
        if (!identifier || std::strncmp(name, "ksl_test_", 9) == 0) continue;
        const Generated* found = nullptr;
        for (const Generated& g : kGenerated)
            if (std::strcmp(g.name, name) == 0) found = &g;
        ASSERT_NE(found, nullptr) << name;
        // A name registered twice keeps the count of its first registration.
        bool first = true;
        for (int32_t j = 0; j < i; ++j)
            if (std::strcmp(entries[j].Name(), name) == 0) first = false;
        if (first) {
            EXPECT_EQ(found->argc, entries[i].argc) << name;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}
}  // namespace
