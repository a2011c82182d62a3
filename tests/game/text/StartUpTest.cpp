// The text library's start-up: what it makes, that it runs once, what earlier code left in its
// shared maps, and its place in the runner's preparation before the first room's objects.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/text/system/system.h"
#include "game/scripts/util/controller.h"
#include "runner/Object/Instance.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;

// Names the field through which the Create event below reads the text of a caught error.
KSL_VAR(message)

namespace {

using LetteringStartUp = texttest::TextGame;

// Global names that must each hold a method bound to the global object once the start-up has run.
const char* const kUtilities[] = {
    "__lettering_trace",          "__lettering_error",
    "__lettering_get_font_data",  "__lettering_process_colour",
    "__lettering_random",         "__lettering_array_find_index",
    "__lettering_buffer_read_unicode", "__lettering_buffer_peek_unicode",
    "__lettering_buffer_write_unicode", "__lettering_matrix_inverse",
};

// The generator's tables in the order they are made, with their heights.
const std::pair<const char*, int> kGrids[] = {
    {"__lettering_glyph_grid", 22}, {"__lettering_control_grid", 2}, {"__lettering_word_grid", 6},
    {"__lettering_line_grid", 7},   {"__lettering_stretch_grid", 3}, {"__lettering_temp_grid", 6},
    {"__lettering_vbuff_pos_grid", 4}, {"__lettering_temp2_grid", 22},
};

// A global as it stands: containers by identity, everything else by its text.
std::string Identity(const Value& value)
{
    // Comparing containers by address shows up a rebuild even when the new contents are equal.
    // Maps, grids and buffers are plain indices here, so their text is enough to tell one from
    // another.
    if (value.isArray()) return std::to_string(reinterpret_cast<uintptr_t>(value.v.pArray));
    if (value.isObject()) return std::to_string(reinterpret_cast<uintptr_t>(value.object()));
    return value.str();
}

TEST_F(LetteringStartUp, MakesTheGeneratorTablesAndScratchBufferAndBindsTheUtilities)
{
    // Starts below zero so that a first grid with index 0 passes. Each later index must be
    // strictly higher, which ties the order of kGrids to the order of creation.
    double previous = -1;
    for (const auto& [name, height] : kGrids) {
        const Value grid = Global(name);
        EXPECT_GT(grid.real(), previous) << name << ": indices rise in creation order";
        previous = grid.real();
        EXPECT_EQ(Builtin("ds_grid_width", {grid}).i32(), 1000) << name;
        EXPECT_EQ(Builtin("ds_grid_height", {grid}).i32(), height) << name;
    }
    const Value buffer = Global("__lettering_buffer");
    EXPECT_EQ(Builtin("buffer_get_type", {buffer}).i32(), BUFFER_GROW);
    // The buffer can grow, so 1024 is only the size it starts with.
    EXPECT_EQ(Builtin("buffer_get_size", {buffer}).i32(), 1024);
    EXPECT_EQ(Builtin("buffer_get_alignment", {buffer}).i32(), 1);

    for (const char* name : kUtilities) {
        const Value function = Global(name);
        EXPECT_TRUE(bool(Builtin("is_method", {function}))) << name;
        // With the global object as their self, the utilities run in the same scope whichever
        // instance calls them.
        EXPECT_EQ(Builtin("method_get_self", {function}).object(), global) << name;
    }

    struct Row {
        const char* name;
        const char* text;
    };
    // Arrays and numbers are compared in their text form, where fractions show two decimals and
    // whole numbers none: 0.2 reads as 0.20 and 4 as 4.
    const Row rows[] = {
        {"__lettering_font_directory", ""},
        {"__lettering_default_font", "lettering_fallback_font"},
        {"__lettering_anim_properties",
         "[ 4,50,0.20,2,0.40,0.50,0.01,40,0.15,0.40,0.10,1,0.50,0.20,0.50,180,255,0.70,1.20,0.40,0.25 ]"},
        {"__lettering_bezier_null_array", "[ 0,0,0,0,0,0 ]"},
        {"__lettering_anim_shader_msdf_default", "0"},
        {"__lettering_ecache_array", "[  ]"},
        {"__lettering_gc_vbuff_index", "0"},
    };
    for (const Row& row : rows) EXPECT_EQ(Global(row.name).str(), row.text) << row.name;
}

TEST_F(LetteringStartUp, ASecondCallFromAnyScopeChangesAndLogsNothing)
{
    // A sample of each kind of state: the random generator's value, maps, the buffer, the first
    // and last grid, a method and an array. A second full start-up would make new ones and so
    // change their identity.
    const std::vector<const char*> names = {"__lettering_lcg",          "__lettering_font_data",
                                            "__lettering_buffer",       "__lettering_glyph_grid",
                                            "__lettering_temp2_grid",   "__lettering_glyph_data",
                                            "__lettering_mcache_dict",  "__lettering_command_tag_lookup_accelerator",
                                            "__lettering_trace",        "__lettering_anim_properties"};
    std::vector<std::string> before;
    for (const char* name : names) before.push_back(Identity(Global(name)));
    // The second call runs with an instance as self, the first with none, since the guard must
    // work from either scope.
    const std::unique_ptr<CInstance> instance(new CInstance(0, 0, 0, -1, false));
    Run(ksl_Script___lettering_system, nullptr);
    Run(ksl_Script___lettering_system, instance.get());
    std::vector<std::string> after;
    for (const char* name : names) after.push_back(Identity(Global(name)));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(LetteringStartUp, KeepsTheSharedMapsEarlierCodeMadeButReclaimsTheReservedEvents)
{
    // Stands for a map that other code filled before the library started: "pause" clashes with a
    // reserved event name, "ding" does not.
    const Value events = Builtin("ds_map_create", {});
    Builtin("ds_map_set", {events, "pause", 1});
    Builtin("ds_map_set", {events, "ding", 2});
    const Value colours = Builtin("ds_map_create", {});
    Builtin("ds_map_set", {colours, "c_mine", 7});
    Builtin("variable_global_set", {"__lettering_typewriter_events", events});
    Builtin("variable_global_set", {"__lettering_colours", colours});
    // As if nothing had started the library yet.
    Builtin("variable_struct_remove", {Value::Object(global), "__lettering_lcg"});

    Run(ksl_Script___lettering_system, nullptr);
    // Two lines are the banner alone. Without this check the test could pass because the start-up
    // had returned early and touched nothing.
    EXPECT_EQ(g_logged.size(), 2u) << "the banner again: the start-up ran";
    // The same map index means that the existing map was added to, not replaced by a new one.
    EXPECT_EQ(Global("__lettering_typewriter_events").real(), events.real());
    EXPECT_EQ(Global("__lettering_colours").real(), colours.real());
    // Looking up a missing key also gives undefined, so the key's presence is checked separately.
    // Together the two lines show that "pause" is still there and its old value 1 was overwritten.
    EXPECT_TRUE(bool(Builtin("ds_map_exists", {events, "pause"})));
    EXPECT_TRUE(Builtin("ds_map_find_value", {events, "pause"}).isUndefined());
    EXPECT_EQ(Builtin("ds_map_find_value", {events, "ding"}).real(), 2);
    for (const char* reserved : {"delay", "speed", "/speed"})
        EXPECT_TRUE(bool(Builtin("ds_map_exists", {events, reserved}))) << reserved;
    EXPECT_EQ(Builtin("ds_map_find_value", {colours, "c_mine"}).real(), 7);
}

// The start-up again with the directory and platform given, as if nothing had started it yet;
// the error it raised, if any.
std::string StartUpWith(const Value& directory, const Value& platform)
{
    // The start-up takes the presence of this global as the sign that it has already run, so
    // removing it is enough to make the next call do the full work.
    ksltest::CallBuiltin("variable_struct_remove", {Value::Object(g_GlobalObject), "__lettering_lcg"});
    g_logged.clear();
    // An empty string means that the start-up finished without an error.
    return ksltest::ErrorOf([&] { texttest::InFrame([&](ksl::Frame& c) { lettering::StartUp(c, directory, platform); }); });
}

TEST_F(LetteringStartUp, AFontDirectoryEndsInASeparatorAndIsLookedFor)
{
    // The warning names the save directory, which depends on the machine, so it is read from the
    // runner.
    std::string saveId;
    texttest::InFrame([&](ksl::Frame& c) { saveId = game::BuiltinVariable(c, "game_save_id").str(); });
    const std::string missing = "Lettering: Warning! Font directory \"fonts\\\" could not be found in \"" + saveId + "\"!";
    struct Case {
        const char* given;
        const char* stored;
        std::vector<std::string> logged;  // after the banner
    };
    // A directory without a separator gets a backslash added, "fonts/" keeps its slash, and an
    // empty one is stored as it is and logs nothing after the banner.
    const Case cases[] = {
        {"fonts", "fonts\\", {"Lettering: Using font directory \"fonts\\\"", missing}},
        {"fonts/", "fonts/",
         {"Lettering: Using font directory \"fonts/\"",
          "Lettering: Warning! Font directory \"fonts/\" could not be found in \"" + saveId + "\"!"}},
        {"", "", {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(StartUpWith(test.given, 0), "") << test.given;
        // The comparison below skips the two banner lines, and stepping past them is only valid if
        // the log holds at least two, so a shorter log ends the test here.
        ASSERT_GE(g_logged.size(), 2u) << test.given;
        EXPECT_EQ(std::vector<std::string>(g_logged.begin() + 2, g_logged.end()), test.logged) << test.given;
        EXPECT_EQ(Global("__lettering_font_directory").str(), test.stored) << test.given;
    }
}

TEST_F(LetteringStartUp, MobilePlatformsRefuseAFontDirectoryAndLeaveTheLibraryUnstarted)
{
    // Each platform is tried twice: first with a directory, which must be refused, then with an
    // empty one, which must start the library.
    for (const int platform : {3, 4, 20}) {
        EXPECT_EQ(StartUpWith("fonts", platform),
                  "Lettering:\nCraftloom's Included Files work a bit strangely on iOS and Android.\n"
                  "Please use an empty string for the font directory and place fonts in the root of Included Files\n ")
            << platform;
        // The error has to come before the marker global is set. Otherwise the next call would
        // take the library as started and return at once, leaving it half built.
        EXPECT_FALSE(bool(Builtin("variable_global_exists", {"__lettering_lcg"}))) << platform;
        EXPECT_EQ(StartUpWith("", platform), "") << "the empty directory is fine on " << platform;
        EXPECT_TRUE(bool(Builtin("variable_global_exists", {"__lettering_lcg"}))) << "a later call starts again";
    }
    EXPECT_EQ(StartUpWith("fonts", 0), "") << "a desktop takes a directory";
}

TEST_F(LetteringStartUp, SeedsTheRandomGeneratorFromTheDateAtStartUp)
{
    // The replacement is a lambda without captures, so the date reaches it through a static
    // variable.
    static double s_date = 0;
    const ScopedBuiltinReplace date("date_current_datetime", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
        RValue_SetReal(result, s_date);
    });
    // Two dates show that the seed follows the clock and is not a constant: 45000.25 gives 4500025
    // and 46000.5 gives 4600050. StartUpWith removes the marker each time, so the second date is
    // really read.
    for (const double when : {45000.25, 46000.5}) {
        s_date = when;
        StartUpWith("", 0);
        EXPECT_EQ(Global("__lettering_lcg").real(), when * 100);
    }
}

// What the first room's object saw in its Create event.
struct Seen {
    bool started = false;
    int colourCount = 0;
    Value colour;
    std::string caught;
};
// Kept outside the fixture because the object's event writes it while the game runs and the test
// reads it once the run is over.
Seen s_seen;

}  // namespace

// Uses the library as a room's object would, through the methods stored in globals. It records
// what it finds without checking it here; the test compares the results after the run.
KSL_OBJECT_EVENT(letteringtest_obj, Create, 0)
{
    s_seen.started = bool(ksl::variable_global_exists(c, "__lettering_lcg"));
    s_seen.colourCount = ksl::ds_map_size(c, c.global()[v::__lettering_colours]).i32();
    // Takes mixed arguments and joins them into one line; the number comes out with four decimals,
    // giving "a1.0000b".
    ksl::call(c, c.global()[v::__lettering_trace], "a", 1, "b");
    s_seen.colour = ksl::call(c, c.global()[v::__lettering_process_colour], "c_coquelicot");
    // An unknown font raises an error. Catching it inside the event keeps its text for the test
    // and lets the run end normally with 0.
    ksl::Try(
        c, [&] { ksl::call(c, c.global()[v::__lettering_get_font_data], "nope"); },
        [&](const Value& error) { s_seen.caught = Value(ksl::at(error, v::message)).str(); });
}

namespace {

using LetteringInTheGame = gametest::GameHarness;

TEST_F(LetteringInTheGame, StartsDuringPreparationBeforeTheFirstRoomsObjects)
{
    // Clears what an earlier run in the same process may have left, so a Create event that never
    // ran cannot pass on old values.
    s_seen = {};
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    Place(AddObject("letteringtest_obj"));
    EXPECT_EQ(Run(1), 0);
    EXPECT_TRUE(s_seen.started);
    EXPECT_EQ(s_seen.colourCount, 26) << "the colour configuration ran too";
    EXPECT_EQ(RValue_GetKind(&s_seen.colour.v), KIND_INT64);
    // Red is in the lowest byte: 255 + 56 * 256 + 0 * 65536 = 14591. The kind is checked as well,
    // since a real of the same value would compare equal as a number.
    EXPECT_EQ(s_seen.colour.i64(), 14591);
    EXPECT_EQ(s_seen.caught, "Lettering:\nFont \"nope\" not recognised\n ");
    std::vector<std::string> lines;
    for (const gametest::RecordedCall& call : log.calls) lines.push_back(call.args.at(0));
    ASSERT_GE(lines.size(), 2u);
    // Only the last two lines are compared, so anything logged before the event does not matter.
    // The second one shows that the error's text is also logged, without the heading and line
    // breaks that the raised message has.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Lettering: a1.0000b", "Lettering: Font \"nope\" not recognised"}));
    // Lets go of the values held from this run, so nothing from it outlives the test in static
    // storage.
    s_seen = {};
}

}  // namespace
