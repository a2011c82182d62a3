// The game's particle types as the game's preparation leaves them, and the two emitter objects:
// what their Create sets up, UpdateColor's colouring and Destroy's emitter.
#include <string>
#include <vector>

#include "runner/Particle/Particle.h"
#include "tests/game/board/ParticleGame.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

namespace gametest {
namespace {

// The type a global of the game holds, as the engine keeps it.
const ParticleType& TypeOf(ksl::Frame& c, const char* global)
{
    return *ParticleType_Get(ksl::variable_global_get(c, global).i32());
}

std::string Joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

using ParticleTypesTest = GameHarness;

TEST_F(ParticleTypesTest, TheSevenTypesCarryTheirSettingsInOrder)
{
    const char* setters[] = {"part_type_shape", "part_type_speed", "part_type_colour1", "part_type_alpha3",
                             "part_type_direction", "part_type_life", "part_type_blend", "part_type_gravity",
                             "part_type_death"};
    std::vector<std::pair<std::string, Recorder*>> recorders;
    std::vector<std::string> calls;
    std::vector<std::string> types;
    Run(1, [&](ksl::Frame& c, int) {
        // The game's preparation ran before the harness could record it: run it again.
        for (const char* name : setters) recorders.emplace_back(name, &ReplaceBuiltin(name));
        Value ignored;
        ksl_GlobalScript_particle_type_globals(c.selfInstance(), c.otherInstance(), &ignored.v, 0, nullptr);
        for (const char* global : {"block_clear_part1", "block_clear_part2", "tutorial_part", "background_part2",
                                   "background_part3", "background_part4", "background_part5"})
            types.push_back(ksl::variable_global_get(c, global).str());
    });
    // Each type's calls, setter by setter: one call of each, with the type's settings.
    ASSERT_EQ(types.size(), 7u);
    std::vector<std::string> got;
    for (const std::string& type : types) {
        for (auto& [name, recorder] : recorders) {
            for (const RecordedCall& call : recorder->calls)
                if (call.args[0] == type && name != "part_type_death") got.push_back(name + " " + Joined(call.args));
        }
    }
    // Each type's settings in the order they are made; numbers as script printing shows them.
    struct Setting {
        const char* setter;
        std::vector<double> numbers;
    };
    auto row = [&](int t, const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            std::string call = std::string(s.setter) + " " + types[t];
            for (double n : s.numbers) call += " " + Value(n).str();
            calls.push_back(call);
        }
    };
    // Speed and direction: minimum, maximum, change per step, wiggle; alpha: start, middle, end.
    auto common = [](std::vector<double> speed, std::vector<double> alpha, std::vector<double> direction,
                     std::vector<double> life) {
        return std::vector<Setting>{{"part_type_shape", {0}},          {"part_type_speed", speed},
                                    {"part_type_colour1", {0}},        {"part_type_alpha3", alpha},
                                    {"part_type_direction", direction}, {"part_type_life", life},
                                    {"part_type_blend", {0}}};
    };
    auto withGravity = [](std::vector<Setting> settings, double amount) {
        settings.push_back({"part_type_gravity", {amount, 270}});
        return settings;
    };
    row(0, withGravity(common({0, 0.5, -0.01, 0}, {2, 9, 0.1}, {0, 359, 0, 0}, {10, 60}), 0.05));
    row(1, withGravity(common({1, 3, -0.1, 0}, {2, 0.9, 0.1}, {0, 359, -0.5, 0}, {40, 60}), 0.1));
    row(2, common({0.5, 0.75, -0.01, 0}, {2, 0.9, 0.1}, {0, 0, 0, 0.1}, {20, 70}));
    row(3, common({1, 2, 0, 0}, {1, 0.9, 0.1}, {0, 359, 1, 0}, {60, 120}));
    row(4, common({1, 2, 0, 0}, {1, 0.9, 0.1}, {0, 359, 1.2, 0}, {80, 240}));
    row(5, common({3, 5, -0.05, 0}, {1, 0.9, 0.8}, {0, 359, 0, 0}, {30, 60}));
    row(6, common({0.1, 1, 0, 0}, {0.8, 0.5, 0.1}, {0, 359, -1, 3}, {60, 240}));
    EXPECT_EQ(got, calls);
    const Recorder& death = *recorders.back().second;
    ASSERT_EQ(death.calls.size(), 1u);
    EXPECT_EQ(death.calls[0].args, (std::vector<std::string>{types[5], "2", types[6]}))
        << "background_part4 dies into two background_part5";
}

using ParticleObjectsTest = ParticleGame;

// The colours of the seven types, in the order of their globals.
std::vector<int> Colours(ksl::Frame& c)
{
    std::vector<int> out;
    for (const char* global : {"block_clear_part1", "block_clear_part2", "tutorial_part", "background_part2",
                               "background_part3", "background_part4", "background_part5"})
        out.push_back(TypeOf(c, global).colours[0]);
    return out;
}

TEST_F(ParticleObjectsTest, CreateSetsUpTheEmitterAndColoursTheObjectsTypes)
{
    Run(1, [&](ksl::Frame& c, int) {
        // No emitter object yet: whatever the palette, every type is still black.
        EXPECT_EQ(Colours(c), (std::vector<int>(7, 0)));

        const struct {
            int32_t object;
            const char* system;
            std::vector<int> colours;  // of the seven types after its Create
        } objects[] = {
            {obj::block_clear_particle_obj, "foreground_partsys", {0x333333, 0, 0, 0, 0, 0, 0}},
            {obj::background_particle_obj, "background_partsys", {0x333333, 0, 0, 0x333333, 0x333333, 0x333333, 0x333333}},
        };
        for (const auto& o : objects) {
            SCOPED_TRACE(o.system);
            const Value id = ksl::instance_create_layer(c, 0, 0, "Instances", o.object);
            const Value system = Get(Value(game), o.system);
            ASSERT_GE(system.real(), 0);
            EXPECT_EQ(Get(id, "sys").real(), system.real());
            EXPECT_EQ(Get(id, "part_color").real(), 0x333333);
            EXPECT_TRUE(ParticleEmitter_Exists(system.i32(), Get(id, "part_emit").i32()));
            EXPECT_EQ(ksl::is_method(c, Get(id, "UpdateColor")).real(), 1);
            EXPECT_EQ(Colours(c), o.colours);
        }
        // The palette code calls UpdateColor of each object: its own types take colour 2.
        Palette(c, 0x020202);
        for (const int32_t object : {obj::block_clear_particle_obj, obj::background_particle_obj})
            ksl::call(c, Get(Value(object), "UpdateColor"));
        EXPECT_EQ(Colours(c), (std::vector<int>{0x060606, 0, 0, 0x060606, 0x060606, 0x060606, 0x060606}));
        EXPECT_EQ(Get(Value(obj::background_particle_obj), "part_color").real(), 0x060606);
    });
}

TEST_F(ParticleObjectsTest, DestroyFreesTheEmitterOnlyWhileItExists)
{
    Recorder* destroyed = nullptr;
    Run(1, [&](ksl::Frame& c, int) {
        destroyed = &ReplaceBuiltin("part_emitter_destroy");
        const struct {
            bool dropFirst;  // the engine dropped the emitter before the object goes
            size_t frees;
        } cases[] = {{false, 1}, {true, 0}};
        for (const auto& k : cases) {
            destroyed->calls.clear();
            const Value id = ksl::instance_create_layer(c, 0, 0, "Instances", obj::background_particle_obj);
            const Value system = Get(id, "sys"), emitter = Get(id, "part_emit");
            if (k.dropFirst) ksl::part_emitter_destroy_all(c, system);
            for (auto _ : ksl::With(c, id)) ksl::instance_destroy(c);
            ASSERT_EQ(destroyed->calls.size(), k.frees) << "dropped first: " << k.dropFirst;
            if (k.frees) {
                EXPECT_EQ(destroyed->calls[0].args, (std::vector<std::string>{system.str(), emitter.str()}));
            }
        }
    });
}

}  // namespace
}  // namespace gametest
