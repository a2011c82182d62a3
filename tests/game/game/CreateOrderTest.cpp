// The order of the controller's Create: every built-in and neighbour it calls, noted as it is
// called, in one sequence (the neighbours still run, so Create goes on as in a game). The
// screen area's constructor is called directly, not through a global: its `new` is noted where
// it passes through the built-in that builds script structs.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "runner/Function/Function_Registry.h"
#include "game/scripts/game/game.h"
#include "tests/game/game/ControllerGame.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

// The test runs the controller's Create a second time, by hand, with its built-ins and neighbours
// replaced by wrappers that write "name(arguments)" into one sequence. Neighbours reached through
// globals are rebound to scripts that note the call and mostly forward it, built-ins are swapped
// in the engine's function table and answer undefined, and the screen area is recognised where its
// struct is built. The expected sequence is put together inside the frame, where ids and script
// indices can be asked for, and compared after the Run.
KSL_DECLARE_CONSTRUCTOR(ScreenArea)

namespace {
std::vector<std::string> g_calls;
// The global functions as they were before rebinding, by name; NoteAndForward looks up here what
// it has to call. Emptied inside the frame, while the game that owns the values is still running.
std::map<std::string, Value> g_originals;

// Gives the text the expected list is written in, such as "draw_set_font(2)" or, without
// arguments, "load_players()". The arguments are copied before they are printed, so the call that
// follows gets them unchanged.
std::string Noted(const char* name, int argc, RValue* const* args)
{
    std::string text = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) text += (i ? ", " : "") + Value::Copy(*args[i]).str();
    return text + ")";
}

// The neighbours, noted and then run.
Value NoteAndForward(ksl::Frame& c, const char* name)
{
    // Noted before the call is passed on, so a neighbour that calls another noted one stands ahead
    // of it in the sequence. The self and arguments are handed on as they came, and the result
    // goes back to the caller.
    g_calls.push_back(Noted(name, c.argc(), c.args()));
    return ksl::CallValue(c, g_originals[name], c.self().get(), c.argc(), c.args());
}

// The built-ins, noted only.
constexpr const char* kBuiltins[] = {"randomize",        "show_debug_overlay",    "window_get_width",
                                     "window_get_height", "application_surface_draw_enable", "draw_set_font",
                                     "window_set_fullscreen", "audio_set_master_gain", "part_system_create_layer",
                                     "instance_create_layer"};
// The engine takes a plain function pointer, which cannot carry a name along. The template makes
// one routine per index, and N finds the name in kBuiltins.
template <size_t N>
void NoteBuiltin(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A built-in receives its arguments as one array of values, while Noted wants an array of
    // pointers as scripts get them.
    std::vector<RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    g_calls.push_back(Noted(kBuiltins[N], argc, pointers.data()));
    // The result slot may already own a value, so it is released before undefined is written over
    // it.
    RValue_Free(result);
    *result = RValue_Undefined();
}
template <size_t... N>
constexpr std::array<BuiltinRoutine, sizeof...(N)> NoteBuiltins(std::index_sequence<N...>)
{
    return {&NoteBuiltin<N>...};
}
// Entry i notes kBuiltins[i], and the sequence takes its length from that array, so a name added
// there gets its routine without further changes.
constexpr auto kNoteBuiltins = NoteBuiltins(std::make_index_sequence<std::size(kBuiltins)>());

// `new ScreenArea()` noted, every `new` still built.
constexpr const char* kNewObject = "@@NewKSLObject@@";
// The routine that really builds structs, kept for two uses: each noted construction is passed on
// to it, and the test puts it back at the end.
BuiltinRoutine g_newObject = nullptr;
void NoteNewScreenArea(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The first argument of the struct builder is the function id of the constructor, which is
    // compared with that of ScreenArea. Other constructions pass through without a note.
    if (argc > 0 && Value::Copy(args[0]).i32() == ksl_ctor_ScreenArea.code.functionId())
        g_calls.push_back("ScreenArea()");
    g_newObject(result, self, other, argc, args);
}
}  // namespace

// One list drives three expansions: the variable slots, the wrapper scripts and the rebinding
// inside the test. A neighbour added here is declared, wrapped and rebound together.
#define ORDERTEST_NEIGHBOURS(X)                                                                                   \
    X(init_nintendo) X(load_players) X(load_settings) X(save_settings) X(init_localization)                       \
    X(get_localized_struct) X(load_palettes) X(swap_palette) X(apply_palette) X(__lettering_font_add_sprite)       \
    X(__lettering_font_add_sprite_ext) X(lettering_super_create) X(lettering_super_glyph_copy_all)                 \
    X(lettering_font_set_default) X(add_listener)
// Noted only: the screen adaptation asks the window, which the noted built-ins do not answer.
#define ORDERTEST_NOTED_ONLY(X) X(update_screen_ratio) X(update_screen_rotation)
#define ORDERTEST_VAR(name) KSL_VAR(name)
ORDERTEST_NEIGHBOURS(ORDERTEST_VAR)
ORDERTEST_NOTED_ONLY(ORDERTEST_VAR)
#undef ORDERTEST_VAR
#define ORDERTEST_SCRIPT(name) \
    KSL_SCRIPT(ordertest_##name) { return NoteAndForward(c, #name); }
ORDERTEST_NEIGHBOURS(ORDERTEST_SCRIPT)
#undef ORDERTEST_SCRIPT
#define ORDERTEST_NOTE(name)                                     \
    KSL_SCRIPT(ordertest_##name)                                 \
    {                                                            \
        g_calls.push_back(Noted(#name, c.argc(), c.args()));     \
        return {};                                               \
    }
ORDERTEST_NOTED_ONLY(ORDERTEST_NOTE)
#undef ORDERTEST_NOTE

namespace gametest {
namespace {

class CreateOrderTest : public ControllerGame {
protected:
    // The script index behind a global function, as the bus stores listeners.
    std::string Index(ksl::Frame& c, const char* global)
    {
        return ksl::method_get_index(c, ksl::variable_global_get(c, global)).str();
    }
};

TEST_F(CreateOrderTest, CreateCallsItsNeighboursInOrder)
{
    const std::string id = std::to_string(PlaceController());
    // Filled inside the Run and read after it, since the listener indices, the language and the
    // debug flag can only be read while the game is up.
    std::vector<std::string> expected;
    Run(1, [&](ksl::Frame& c, int) {
        g_calls.clear();
        std::vector<BuiltinRoutine> saved;
        // Function_Replace hands back the routine it displaced. These are partly the fixture's own
        // recorders, so they are kept in the order of kBuiltins and put back by the same index.
        for (size_t i = 0; i < std::size(kBuiltins); ++i) saved.push_back(Function_Replace(kBuiltins[i], kNoteBuiltins[i]));
        g_newObject = Function_Replace(kNewObject, NoteNewScreenArea);
// The original is stored before the global is overwritten. The other way round, the wrapper would
// find itself in g_originals and call itself without end.
#define ORDERTEST_REBIND(name)                                   \
    g_originals[#name] = c.global()[v::name];     \
    c.global()[v::name] = c.method(ksl_Script_ordertest_##name);
        ORDERTEST_NEIGHBOURS(ORDERTEST_REBIND)
        ORDERTEST_NOTED_ONLY(ORDERTEST_REBIND)
#undef ORDERTEST_REBIND
        for (auto _ : ksl::With(c, Value(obj::game_obj))) ksl_Object_game_obj_Create_0(c.selfInstance(), c.otherInstance());
        // Put back as soon as Create returns, so that the rest of the frame runs on the usual
        // routines and adds nothing to the sequence.
        for (size_t i = 0; i < std::size(kBuiltins); ++i) Function_Replace(kBuiltins[i], saved[i]);
        Function_Replace(kNewObject, g_newObject);
        g_originals.clear();
        const Value game = obj::game_obj;
        // Both values depend on the setup, so they are read from the game and written into the
        // expected text, not fixed there.
        const std::string debug = game::BuiltinVariable(c, "debug_mode").str(),
                          language = Value(Get(game, "user_settings")[19]).str();
        // No settings file is written, so full screen and gain appear with their defaults,
        // window_set_fullscreen(1) and audio_set_master_gain(0, 1).
        expected = {
            "randomize()", "show_debug_overlay(" + debug + ")", "init_nintendo()", "ScreenArea()", "window_get_width()",
            "window_get_height()", "application_surface_draw_enable(0)", "load_players()", "load_settings()",
            "save_settings()", "init_localization(" + language + ")", "get_localized_struct()", "load_palettes()",
            "swap_palette()", "apply_palette()",
            // The sprite fonts, then the two super-fonts: the first source overwrites, the rest fill in.
            "__lettering_font_add_sprite_ext(0, 0123456789,:., 1, 1)", "__lettering_font_add_sprite(1, 12353, 0, 1)",
            "__lettering_font_add_sprite_ext(2, 痫昵暱桿, 0, 1)", "lettering_super_create(superfont_0)",
            "lettering_super_glyph_copy_all(superfont_0, font0, 1)",
            "lettering_super_glyph_copy_all(superfont_0, zelvokana_spr, 0)",
            "lettering_super_glyph_copy_all(superfont_0, special_kanji_spr, 0)",
            "lettering_super_glyph_copy_all(superfont_0, lanapixel, 0)", "lettering_super_create(superfont_small)",
            "lettering_super_glyph_copy_all(superfont_small, font1, 1)",
            "lettering_super_glyph_copy_all(superfont_small, zelvokana_spr, 0)",
            "lettering_super_glyph_copy_all(superfont_small, special_kanji_spr, 0)",
            "lettering_super_glyph_copy_all(superfont_small, lanapixel, 0)", "lettering_font_set_default(superfont_0)",
            "draw_set_font(2)", "window_set_fullscreen(1)", "update_screen_ratio()", "update_screen_rotation()",
            "audio_set_master_gain(0, 1)", "part_system_create_layer(ForegroundParticles, 1)",
            "part_system_create_layer(BackgroundParticles, 1)",
            // event_manager_obj, input_obj, audio_obj, bloom_obj, steam_obj.
            "instance_create_layer(0, 0, Instances, 0)", "instance_create_layer(0, 0, Instances, 8)",
            "instance_create_layer(0, 0, Instances, 12)", "instance_create_layer(0, 0, Instances, 17)",
            "instance_create_layer(0, 0, Instances, 3)",
            "add_listener(notification_new, " + id + ", " + Index(c, "handle_new_notification") + ")",
            "add_listener(notification_complete, " + id + ", " + Index(c, "handle_complete_notification") + ")",
            "add_listener(game_end, " + id + ", " + Index(c, "check_mode_unlocks") + ")",
        };
    });
    // An expectation, not an assertion: with a call missing or added, the loop still runs over the
    // shorter length and shows where the sequences part. One missing call shifts those after it,
    // so the first reported index is the one to look at.
    EXPECT_EQ(g_calls.size(), expected.size());
    for (size_t i = 0; i < std::min(g_calls.size(), expected.size()); ++i) EXPECT_EQ(g_calls[i], expected[i]) << "call " << i;
}

}  // namespace
}  // namespace gametest
