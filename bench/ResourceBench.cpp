// script_execute of a trivial compiled script against the direct script call, as game code
// makes both, in the same run: the same script, argument and outer call on each side (the game
// runs its state script this way every step; goal: at most 2x); and asset_get_index among 2000
// assets, for a name in the first table searched, one in the last filled table, and a name no
// table has.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/BenchResourceGame.h"
#include "game/ksl/ksl.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Room/Room_Main.h"
#include "runner/Script/Script_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sprite/Sprite.h"

using ksl::Value;

KSL_SCRIPT(kslexec_trivial) { return c.arg(0); }
KSL_SCRIPT(kslexec_direct) { return kslexec_trivial(c, c.arg(1)); }
KSL_SCRIPT(kslexec_by_id) { return ksl::CallNamed<"script_execute">(c, c.arg(0), c.arg(1)); }
// The same through the built-in's registry row, as calls by index (script_execute_alt) make it.
KSL_SCRIPT(kslexec_by_row)
{
    return ksl::CallBuiltin(c, ksl::BuiltinSlotFor<"script_execute">::slot, c.arg(0), c.arg(1));
}

namespace {

bool Ours(const char* name) { return std::strstr(name, "kslexec_") || std::strcmp(name, "script_execute") == 0; }

void RunScript(benchmark::State& state, ScriptRoutine routine)
{
    BenchResourceGame game(Ours);
    Value id = Script_FindIdByName("kslexec_trivial"), x, result;
    RValue* args[] = {&id.v, &x.v};
    int i = 0;
    for (auto _ : state) {
        x = double(i++ & 255);
        routine(nullptr, nullptr, &result.v, 2, args);
        benchmark::DoNotOptimize(result.v);
    }
    if (result.real() != double((i - 1) & 255)) state.SkipWithError("wrong result");
    state.counters["load"] = LoadAverage();
}

void BM_ScriptCall_Direct(benchmark::State& state) { RunScript(state, ksl_Script_kslexec_direct); }
void BM_ScriptCall_ScriptExecute(benchmark::State& state) { RunScript(state, ksl_Script_kslexec_by_id); }
void BM_ScriptCall_ScriptExecuteRow(benchmark::State& state) { RunScript(state, ksl_Script_kslexec_by_row); }

// 500 each of objects, sprites, sounds and rooms: the first, second, third and ninth tables
// searched, so a room name passes every table before it.
struct Assets {
    Assets()
    {
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        InitResourceFunctions();
        Function_FindByName("asset_get_index", &m_index);
        for (int i = 0; i < 500; ++i) {
            m_objects.push_back(Object_AddInternal());
            Object_Get(m_objects.back())->SetName(("obj_" + std::to_string(i)).c_str());
            m_sprites.push_back(Sprite_CreateEmpty());
            g_Sounds.push_back(std::make_unique<CSound>());
            g_SoundNames.push_back("snd_" + std::to_string(i));
            lastRoom = Room_Add();
        }
        firstObject = m_objects.front();
    }
    ~Assets()
    {
        for (int32_t o : m_objects) Object_Delete(o);
        for (int32_t s : m_sprites) Sprite_Delete(s);
        g_Sounds.resize(g_Sounds.size() - 500);
        g_SoundNames.resize(g_SoundNames.size() - 500);
        Room_FreeAll();
        Function_Clear();
    }
    double Find(const Value& name)
    {
        RValue result = RValue_Undefined();
        CurrentBuiltinNameScope current("asset_get_index");
        Function_Entries()[m_index].routine(&result, nullptr, nullptr, 1, const_cast<RValue*>(&name.v));
        return result.val;
    }
    int32_t firstObject = -1, lastRoom = -1;

private:
    int32_t m_index = -1;
    std::vector<int32_t> m_objects, m_sprites;
};

void BM_AssetGetIndex_2000(benchmark::State& state)
{
    Assets assets;
    const std::string names[] = {"obj_0", "__newroom" + std::to_string(assets.lastRoom), "no_such_asset"};
    const double want[] = {double(assets.firstObject), double(assets.lastRoom), -1};
    const size_t which = size_t(state.range(0));
    const Value name(names[which].c_str());
    double found = 0;
    for (auto _ : state) found = assets.Find(name);
    if (found != want[which]) state.SkipWithError("wrong index");
    state.SetLabel(names[which]);
    state.counters["load"] = LoadAverage();
}

}  // namespace

BENCHMARK(BM_ScriptCall_Direct);
BENCHMARK(BM_ScriptCall_ScriptExecute);
BENCHMARK(BM_ScriptCall_ScriptExecuteRow);
BENCHMARK(BM_AssetGetIndex_2000)->Arg(0)->Arg(1)->Arg(2);
