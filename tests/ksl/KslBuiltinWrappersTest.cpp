// Game code calls any registered built-in through its generated wrapper: rows built elsewhere run,
// rows not built yet raise their placeholder error, and a test may stand a recording routine in.
#include <string>
#include <utility>

#include "runner/Base/OptionsBlock.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Particle/Particle.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Steam/Steam_Bridge.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

namespace {

// One "name/argument count" entry per call, in call order. It is a global because the routine's
// signature has no place for a test's own data.
std::vector<std::string> g_reached;

void Recording(RValue* result, CInstance*, CInstance*, int argc, RValue*)
{
    g_reached.push_back(std::string(g_CurrentBuiltinName) + "/" + std::to_string(argc));
    *result = RValue_Real(7);
}

}  // namespace

// One wrapper of every group, called with its registered argument count.
KSL_SCRIPT(ksltest_call_every_group)
{
    // The case numbers are the ones the tests pass to Call, so renumbering a case means changing
    // the tests as well. The arguments matter too: sprite 99 has to be missing, and 32 is the
    // space key.
    const int which = c.arg(0).i32();
    switch (which) {
    case 0: return ksl::camera_create(c);
    case 1: return ksl::instance_exists(c, 0);
    case 2: return ksl::sqrt(c, 16);
    case 3: return ksl::draw_sprite(c, 99, 0, 1, 2);
    case 4: return ksl::file_exists(c, "x");
    case 5: return ksl::sprite_get_name(c, 0);
    case 6: return ksl::keyboard_check(c, 32);
    case 7: return ksl::matrix_get(c, 0);
    case 8: return ksl::part_system_create(c);
    case 9: return ksl::alarm_get(c, 0);
    case 10: return ksl::ds_list_create(c);
    case 11: return ksl::audio_play_sound(c, 0, 1, false);
    case 12: return ksl::physics_world_gravity(c, 0, 10);
    case 13: return ksl::gamepad_is_connected(c, 0);
    case 14: return ksl::buffer_create(c, 1, 1, 1);
    case 15: return ksl::vertex_begin(c, 0, 0);
    case 16: return ksl::network_create_socket(c, 0);
    case 17: return ksl::shader_is_compiled(c, 0);
    case 18: return ksl::vertex_format_begin(c);
    case 19: return ksl::steam_initialised(c);
    case 20: return ksl::push_get_application_badge_number(c);
    case 21: return ksl::url_open(c, "x");
    case 22: return ksl::win8_search_disable(c);
    case 23: return ksl::layer_get_id(c, "x");
    case 24: return ksl::tile_get_index(c, 0);
    }
    return {};
}

// Every kind of argument a wrapper takes, in order: a value the script keeps, a number, a text and
// a bool.
KSL_SCRIPT(ksltest_pass_each_kind)
{
    // Held across the call and read again afterwards: the 1 added to the answer shows that the
    // text still begins with 'k' once the wrapper has returned.
    const Value kept = c.arg(0);
    Value answer = ksl::draw_sprite(c, kept, 2.5, "lit", true);
    return answer + Value(kept.text()[0] == 'k' ? 1 : 0);
}

namespace {

// The entries hold references to the arguments after the call has ended, so the list has to be
// emptied before a reference count is checked.
std::vector<Value> g_seen;

void Seeing(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    for (int i = 0; i < argc; ++i) g_seen.push_back(Value::Copy(args[i]));
    *result = RValue_Real(10);
}

// Call runs the script without a calling instance and hands back what the chosen wrapper answered.
class KslBuiltinWrappers : public ksltest::KslGame {
protected:
    Value Call(int which) { return Run(ksl_Script_ksltest_call_every_group, nullptr, which); }
};

TEST_F(KslBuiltinWrappers, EveryGroupIsReachableAndPlaceholdersSayWhatIsMissing)
{
    // Rows built today answer; rows of areas still to come raise their own name.
    EXPECT_EQ(Call(2).real(), 4.0);
    EXPECT_EQ(Call(20).real(), -1.0) << "push notifications answer -1 on this platform";
    EXPECT_EQ(Call(22).real(), 0.0) << "Windows 8 rows answer 0";
    // Sixteen elements make one 4 by 4 matrix.
    EXPECT_EQ(Call(7).length(), 16) << "matrix_get answers a matrix";
    // A game run earlier in the process may have left the bridge on, as the runner keeps it.
    Steam_ResetForTests();
    EXPECT_EQ(Call(19).real(), 0.0) << "steam_initialised answers 0 while Steam is off";
    EXPECT_GE(Call(0).real(), 0.0) << "camera_create answers the new camera's id";
    EXPECT_EQ(Call(6).real(), 0.0) << "keyboard_check answers the key state: space is up";
    {
        // A game run earlier in the process may have left its audio switch on.
        const uint64_t flags = std::exchange(g_Options.flags, g_Options.flags & ~OPTION_AUDIO);
        // Just the audio bit is cleared, and the earlier flags are put back after the check so
        // that later tests find them as they were.
        EXPECT_EQ(Call(11).real(), -1.0) << "audio_play_sound answers -1 in a game without audio";
        g_Options.flags = flags;
    }
    // The id is only checked for not being negative, as its exact value may depend on sockets made
    // earlier in the process. The socket is freed so that it does not outlive the check.
    const double socket = Call(16).real();
    EXPECT_GE(socket, 0.0) << "network_create_socket answers the new socket's id";
    Network_FreeSocket(static_cast<int32_t>(socket));
    const double system = Call(8).real();
    EXPECT_GE(system, 0.0) << "part_system_create answers the new system's index";
    ParticleSystem_Destroy(static_cast<int32_t>(system));
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(21); }),
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
              "file.")
        << "url_open takes a text without \":\" for a file name";
    EXPECT_EQ(Call(13).real(), 0.0) << "gamepad_is_connected answers false without a pad";
    EXPECT_STREQ(Call(5).text(), Sprite_GetName(0)) << "sprite_get_name answers the sprite table's name";
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(12); }), "No room is available to create a physics world for")
        << "physics_world_gravity acts on the current room's world";
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(15); }), "Illegal vertex buffer specified") << "vertex_begin on no buffer";
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(17); }), "Illegal shader handle") << "shader_is_compiled with no shaders";
    EXPECT_EQ(Call(18).real(), -1.0) << "vertex_format_begin answers -1";
    VertexFormat_FreeAll();
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(3); }), "Trying to draw non-existing sprite.") << "draw_sprite of no sprite";
    EXPECT_EQ(Call(23).real(), -1.0) << "layer_get_id answers -1 for a layer that does not exist";
    EXPECT_EQ(Call(24).real(), 0.0) << "tile_get_index answers the empty word's index";
    // Every row is built now: a row without its routine is stood in to show the placeholder.
    ScopedBuiltinReplace unbuilt("tile_get_index", nullptr);
    // Each number must select the case that calls the named row. Call(24) answered 0 a moment ago,
    // so the error now comes from the null routine put in its place.
    const std::pair<int, const char*> placeholders[] = {
        {24, "tile_get_index"},
    };
    for (const auto& [which, name] : placeholders)
        EXPECT_EQ(ksltest::ErrorOf([&] { Call(which); }), std::string("not implemented: ") + name) << which;
}

TEST_F(KslBuiltinWrappers, ATestCanStandARoutineInBehindAnyRowAndPutTheOldOneBack)
{
    g_reached.clear();
    {
        // Both replacements last until the end of this block, where their destructors put the
        // earlier routines back; the draw_sprite call after it relies on that.
        ScopedBuiltinReplace sprite("draw_sprite", Recording);
        ScopedBuiltinReplace sound("audio_play_sound", Recording);
        EXPECT_EQ(Call(3).real(), 7.0);
        EXPECT_EQ(Call(11).real(), 7.0);
        // The counts cover the script arguments alone: draw_sprite is called with c and four
        // values, and four are recorded.
        EXPECT_EQ(g_reached, (std::vector<std::string>{"draw_sprite/4", "audio_play_sound/3"}));
    }
    EXPECT_EQ(ksltest::ErrorOf([&] { Call(3); }), "Trying to draw non-existing sprite.") << "the routine is back";
    // The null answer for an unknown name does not by itself show that the table was left alone,
    // so the row count is compared as well.
    const int before = Function_Count();
    EXPECT_EQ(Function_Replace("no_such_builtin", Recording), nullptr);
    EXPECT_EQ(Function_Count(), before) << "replacing never adds a row";
}

TEST_F(KslBuiltinWrappers, ArgumentsReachTheBuiltInInOrderAndTheCallerKeepsItsValues)
{
    g_seen.clear();
    const Value kept("kept");
    {
        ScopedBuiltinReplace sprite("draw_sprite", Seeing);
        // Seeing answers 10 and the script adds 1 for the leading 'k' of the kept text, which
        // makes 11.
        EXPECT_EQ(Run(ksl_Script_ksltest_pass_each_kind, nullptr, kept).real(), 11.0) << "the result, then the text";
    }
    // Stops the test on a wrong count, since the checks below index up to element 3.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_STREQ(g_seen[0].text(), "kept");
    EXPECT_EQ(g_seen[0].v.pString, kept.v.pString) << "the value is passed, not copied into a new text";
    EXPECT_EQ(g_seen[1].real(), 2.5);
    EXPECT_STREQ(g_seen[2].text(), "lit");
    // The bool has to arrive as a bool and not as the number 1.
    EXPECT_EQ(g_seen[3].kind(), uint32_t(KIND_BOOL));
    EXPECT_TRUE(static_cast<bool>(g_seen[3]));
    // The first entry shares the kept string and holds a reference to it, so the count below could
    // not be 1 before this.
    g_seen.clear();
    EXPECT_EQ(kept.v.pString->refCount.load(), 1) << "no reference taken or dropped on the way";
}

}  // namespace
