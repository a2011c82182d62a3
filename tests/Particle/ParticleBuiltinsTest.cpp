// The "Particle.." group: its names in order, the rows only newer-format games get, and what the
// built-ins answer.
#include <string>
#include <vector>

#include "runner/Function/Function_Particle.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/Run_Events.h"
#include "tests/Particle/ParticleTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

using particletest::ParticleTest;

namespace {

// Starts each test with the group registered for the newer format. The registry and its format
// setting are global, so TearDown empties the one and puts the other back before the base fixture
// cleans up.
class ParticleBuiltinsTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        Register(true);
    }
    void TearDown() override
    {
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        ParticleTest::TearDown();
    }
    // The registry is emptied first so that Names lists this group alone. The format must be set
    // before InitParticleFunctions, because it decides which rows are registered.
    static void Register(bool newFormat)
    {
        Function_Clear();
        Function_SetRegistrationFormat(newFormat, true);
        InitParticleFunctions();
    }
    // Joins name and argument count, as in "part_type_shape/2", so that one comparison covers
    // order, spelling and arity.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Function_Count(); ++i)
            out.push_back(std::string(Function_Entries()[i].Name()) + "/" + std::to_string(Function_Entries()[i].argc));
        return out;
    }
    // Covers built-ins that take numbers alone, with no self or other instance. The result starts
    // as undefined, so a routine that leaves it unset fails a check on its kind.
    static RValue Call(const char* name, std::vector<double> numbers)
    {
        std::vector<RValue> args;
        for (double x : numbers) args.push_back(RValue_Real(x));
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
};

TEST_F(ParticleBuiltinsTest, TheGroupRegistersItsNamesInTheirFixedOrder)
{
    const std::vector<std::string> golden = {
        "part_type_create/0", "part_type_destroy/1", "part_type_exists/1", "part_type_clear/1", "part_type_shape/2",
        "part_type_sprite/5", "part_type_size/5", "part_type_scale/3", "part_type_life/3", "part_type_step/3",
        "part_type_death/3", "part_type_speed/5", "part_type_direction/5", "part_type_orientation/6",
        "part_type_gravity/3", "part_type_color_mix/3", "part_type_color_rgb/7", "part_type_color_hsv/7",
        "part_type_color1/2", "part_type_color2/3", "part_type_color3/4", "part_type_colour_mix/3",
        "part_type_colour_rgb/7", "part_type_colour_hsv/7", "part_type_colour1/2", "part_type_colour2/3",
        "part_type_colour3/4", "part_type_alpha1/2", "part_type_alpha2/3", "part_type_alpha3/4", "part_type_blend/2",
        "part_system_create/0", "part_system_destroy/1", "part_system_exists/1", "part_system_clear/1",
        "part_system_draw_order/2", "part_system_depth/2", "part_system_position/3",
        "part_system_automatic_update/2", "part_system_automatic_draw/2", "part_system_update/1",
        "part_system_drawit/1", "part_system_create_layer/2", "part_system_get_layer/1", "part_system_layer/2",
        "part_particles_create/5", "part_particles_create_color/6", "part_particles_create_colour/6",
        "part_particles_clear/1", "part_particles_count/1", "part_emitter_create/1", "part_emitter_destroy/2",
        "part_emitter_destroy_all/1", "part_emitter_exists/2", "part_emitter_clear/2", "part_emitter_region/8",
        "part_emitter_burst/4", "part_emitter_stream/4", "effect_create_below/5", "effect_create_above/5",
        "effect_clear/0"};
    EXPECT_EQ(Names(), golden);
    ASSERT_EQ(golden.size(), 61u);

    Register(false);
    std::vector<std::string> older = golden;
    // Removes indices 42 to 44, the three layer functions part_system_create_layer,
    // part_system_get_layer and part_system_layer, which leaves 58 names. The rows after them move
    // up by three, so part_particles_create goes from index 45 to 42.
    older.erase(older.begin() + 42, older.begin() + 45);
    EXPECT_EQ(Names(), older);
    EXPECT_EQ(older[42], "part_particles_create/5") << "the 43rd name without layers";
}

TEST_F(ParticleBuiltinsTest, QueriesAnswerNumbers)
{
    const double type = Call("part_type_create", {}).val;
    const double system = Call("part_system_create", {}).val;
    const double emitter = Call("part_emitter_create", {system}).val;
    // Missing ids are made by stepping past the handles just created. The existence checks answer
    // 0 for them, while creating an emitter on a missing system answers -1, which cannot be
    // mistaken for a handle.
    struct Case {
        const char* name;
        std::vector<double> args;
        double answer;
    } cases[] = {
        {"part_type_exists", {type}, 1},
        {"part_type_exists", {type + 1}, 0},
        {"part_system_exists", {system}, 1},
        {"part_system_exists", {-1}, 0},
        {"part_emitter_exists", {system, emitter}, 1},
        {"part_emitter_exists", {system, emitter + 1}, 0},
        {"part_emitter_create", {system + 9}, -1},
        {"part_particles_count", {system}, 0},
    };
    for (const Case& c : cases) {
        const RValue r = Call(c.name, c.args);
        // The kind is checked as well as the value, since a boolean or undefined result could
        // carry a matching number.
        EXPECT_EQ(r.kind, uint32_t(KIND_NUMBER)) << c.name;
        EXPECT_EQ(r.val, c.answer) << c.name;
    }
}

TEST_F(ParticleBuiltinsTest, ADestroyedSystemCountsNoParticlesAndAMissingOneIsLogged)
{
    const double type = Call("part_type_create", {}).val;
    const double system = Call("part_system_create", {}).val;
    // The arguments are system, x, y, type and number, so this makes four particles.
    Call("part_particles_create", {system, 5, 5, type, 4});
    EXPECT_EQ(Call("part_particles_count", {system}).val, 4);
    Call("part_system_destroy", {system});
    // Destroying marks the system and leaves it findable; UpdateActiveLists does the removal. Code
    // that runs between the two still sees the id as existing.
    EXPECT_EQ(Call("part_system_exists", {system}).val, 1) << "until the phase ends";
    UpdateActiveLists();
    EXPECT_EQ(Call("part_system_exists", {system}).val, 0);
    EXPECT_EQ(Call("part_particles_count", {system}).val, 0);
    Call("part_particles_create", {system, 5, 5, type, 1});
    // The whole log is compared, so this also shows that counting particles in the missing system,
    // done just before, answered 0 without logging. Creating particles in it does log.
    EXPECT_EQ(log.text, "part_particles_create :: particle system does not exist!\n");
}

TEST_F(ParticleBuiltinsTest, ColourSpellingsShareTheirRoutines)
{
    const double type = Call("part_type_create", {}).val;
    // The British spelling is used here and the American one below. Both are judged by the type's
    // own fields, so a spelling bound to the wrong routine would show.
    Call("part_type_colour2", {type, 0x10, 0x20});
    EXPECT_EQ(ParticleType_Get(int32_t(type))->colours[1], 0x20);
    Call("part_type_color_mix", {type, 0x30, 0x40});
    EXPECT_EQ(ParticleType_Get(int32_t(type))->colourMode, PT_COLOUR_MIX);
    const double system = Call("part_system_create", {}).val;
    Call("part_particles_create_color", {system, 0, 0, type, 0xABCDEF, 2});
    // The second of the two particles is inspected, to show that the colour argument reaches more
    // than the first one made.
    EXPECT_EQ(ParticleSystem_Get(int32_t(system))->particles[1]->colour, 0xABCDEFu);
}

}  // namespace
