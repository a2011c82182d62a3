// The menus' share of a frame: both passes of the standard list page (input, with the highlight
// moving every frame, then drawing) over nine entries with the drawers doing nothing; goal at
// most 20 us more than BM_EmptyGameFrame of the same run. And the menu object's creation with
// the page builders that exist: goal under 1 ms, since it runs inside the frame that pauses or
// ends a game.
#include <benchmark/benchmark.h>

#include "bench/GraphicsBenchDevice.h"
#include "bench/game/GameBench.h"
#include "game/scripts/util/localized_keys.h"
#include "runner/Room/Room_Class.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_VAR(localized)
KSL_VAR(scaffolding)
KSL_STRUCT(menubench_texts)
KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)

// Every text the builders read, each its own key; and an unlock manager without entries, so that
// every mode card is locked.
KSL_SCRIPT(menubench_localize)
{
    const Value texts = menubench_texts(c);
    for (const char* key : localization::kLocalizedKeys) ksl::variable_struct_set(c, texts, key, key);
    ksl::at(Value(c.self()), v::localized) = texts;
    ksl::at(Value(c.self()), v::scaffolding) = ScaffoldManager(c);
    return {};
}

namespace {

constexpr int kEntries = 9, kVerbs = 14, kDown = 1, kPage = 3;

void SetMember(CInstance* instance, const char* name, const Value& value)
{
    ksl::MemberRef(reinterpret_cast<QBObjectBase*>(instance), Variable_GetSlotForName(name)) = value;
}

template <class... A>
void CallScript(RValue* (*script)(CInstance*, CInstance*, RValue*, int, RValue**), CInstance* self, A... a)
{
    Value args[] = {Value(a)...}, result;
    RValue* pointers[sizeof...(A)];
    for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &args[i].v;
    script(self, self, &result.v, int(sizeof...(A)), pointers);
}

struct Menus {
    gamebench::ParkedSceneEnded parkedSceneEnded;
    benchdevice::Device device{GfxBackend::Null};
    gamebench::LoadedGame game{{"game", ksl::kProgramLibrary}};
    CInstance* self = reinterpret_cast<CInstance*>(game.room->Controller());
    CInstance* input = nullptr;
    CInstance* menu = nullptr;

    Menus()
    {
        Value ignored;
#define MENU_BENCH_RUN(name) ksl_GlobalScript_##name(self, self, &ignored.v, 0, nullptr);
        GAME_ENTRY_MENU_GLOBALS(MENU_BENCH_RUN)
        // The menu sounds are the audio object's, which this room leaves out; the drawers do
        // nothing, as the goal counts the page's own work.
        for (const char* name : {"play_menu_sfx", "draw_menu_diamond", "draw_menu_list", "draw_menu_btn_prompt"})
            ksl::MemberRef(g_GlobalObject, Variable_GetSlotForName(name)) = gamebench::Stub();
        SetMember(self, "width", 320);
        SetMember(self, "height", 180);
        Value settings = gamebench::EmptyArray();
        settings[22] = 0;
        SetMember(self, "user_settings", settings);
        SetMember(self, "palettes", gamebench::EmptyArray());
        SetMember(self, "palette_names", gamebench::EmptyArray());
        SetMember(self, "builtin_palette_count", 0);
        SetMember(self, "current_player", "P1");
        SetMember(self, "impossible", false);
        ksl_Script_menubench_localize(self, self, &ignored.v, 0, nullptr);
        input = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::input_obj);
        // The factory bindings, which the remapping pages copy.
        SetMember(input, "key", gamebench::EmptyArray());
        SetMember(input, "gp_button", gamebench::EmptyArray());
        ksl_Script_input_set_defaults(input, input, &ignored.v, 0, nullptr);
        Value pressed = gamebench::EmptyArray();
        for (int verb = 0; verb < kVerbs; ++verb) pressed[verb] = verb == kDown;
        SetMember(input, "pressed", pressed);
        menu = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::menu_obj);
        ksl_Object_menu_obj_Create_0(menu, menu);
    }
    // Page 3 as a list of nine script buttons, on show.
    void ListPage()
    {
        Value layout = ksl::MemberRef(g_GlobalObject, Variable_GetSlotForName("standard_list_page_layout"));
        CallScript(ksl_Script_create_menu_page, menu, kPage, layout, 9);
        for (int i = 0; i < kEntries; ++i) CallScript(ksl_Script_add_button_script, menu, kPage, "entry", 0, i);
        SetMember(menu, "page", kPage);
    }
    void Pass(bool input)
    {
        Value ignored;
        SetMember(menu, "input_step", input);
        ksl_Script_standard_list_page_layout(menu, menu, &ignored.v, 0, nullptr);
    }
};

void BM_MenuListPageFrame(benchmark::State& state)
{
    Menus m;
    if (!m.device.ok) return state.SkipWithError("no device");
    m.ListPage();
    for (auto _ : state) {
        m.Pass(true);
        m.Pass(false);
    }
}
BENCHMARK(BM_MenuListPageFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuObjectCreate(benchmark::State& state)
{
    Menus m;
    if (!m.device.ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        ksl_Object_menu_obj_CleanUp_0(m.menu, m.menu);
        ksl_Object_menu_obj_Create_0(m.menu, m.menu);
    }
}
BENCHMARK(BM_MenuObjectCreate)->Unit(benchmark::kMicrosecond);

}  // namespace
