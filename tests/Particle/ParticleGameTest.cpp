// Particles through the runner: a writer-built newer-format game whose controller makes a type,
// a system on its "Effects" layer, an emitter and a burst, and counts the particles each frame
// and in the resource report.
#include <string>
#include <vector>

#include "runner/Particle/Particle.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace maingame {
namespace {

// Calls a built-in by name with numbers or a text; answers the result's number.
double Call(ksl::Frame& c, const char* name, std::vector<RValue> args)
{
    RValue result = RValue_Undefined();
    CallBuiltinByName(name, &result, c.selfInstance(), c.otherInstance(), int(args.size()), args.data());
    const double value = result.val;
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return value;
}

RValue Text(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

class ParticleGame : public MainGameTest {};

TEST_F(ParticleGame, ABurstOnALayerDiesDownByTheLifeRules)
{
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        for (datawriter::RoomDesc& room : rooms) room.format = 2;
        datawriter::RoomLayerDesc effects;
        effects.name = "Effects";
        effects.id = 7;
        effects.depth = -100;
        rooms[0].layers = {effects};
    };
    const std::string path = WriteGame("particles.win", "Particles", 2);

    double system = -2, layer = -2, missing = -2;
    std::string report;
    // Lives drawn at the burst, and the count seen at each frame's Step.
    std::vector<int32_t> lives;
    std::vector<int32_t> counts;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") {
            Call(c, "random_set_seed", {RValue_Real(77)});
            const double type = Call(c, "part_type_create", {});
            Call(c, "part_type_shape", {RValue_Real(type), RValue_Real(PT_SHAPE_DISK)});
            Call(c, "part_type_life", {RValue_Real(type), RValue_Real(2), RValue_Real(7)});
            missing = Call(c, "part_system_create_layer", {Text("NoSuchLayer")});
            system = Call(c, "part_system_create_layer", {Text("effects")});
            layer = Call(c, "part_system_get_layer", {RValue_Real(system)});
            const double emitter = Call(c, "part_emitter_create", {RValue_Real(system)});
            Call(c, "part_emitter_region", {RValue_Real(system), RValue_Real(emitter), RValue_Real(10), RValue_Real(50),
                                            RValue_Real(10), RValue_Real(50), RValue_Real(PS_SHAPE_ELLIPSE),
                                            RValue_Real(PS_DIST_LINEAR)});
            Call(c, "part_emitter_burst", {RValue_Real(system), RValue_Real(emitter), RValue_Real(type), RValue_Real(20)});
            const ParticleSystem* s = ParticleSystem_Get(int32_t(system));
            for (int32_t k = 0; s && k < s->particleCount; ++k) lives.push_back(s->particles[size_t(k)]->life);
        } else if (event == "Step") {
            counts.push_back(int32_t(Call(c, "part_particles_count", {RValue_Real(system)})));
            if (g_game->frame == 1) {
                CaptureConsole capture;
                tagIConsole* saved = g_ReleaseLog;
                g_ReleaseLog = &capture;
                Call(c, "debug_event", {Text("ResourceCounts")});
                g_ReleaseLog = saved;
                report = capture.text;
            }
            if (g_game->frame == 9) GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_EQ(missing, -1);
    EXPECT_EQ(system, 0);
    EXPECT_EQ(layer, 7);
    ASSERT_EQ(lives.size(), 20u);
    ASSERT_EQ(counts.size(), 9u);
    // Frame f's Step comes after f - 1 updates: a particle of life L is there while f - 1 < L.
    for (int f = 1; f <= 9; ++f) {
        int32_t expected = 0;
        for (int32_t life : lives) expected += f - 1 < life ? 1 : 0;
        EXPECT_EQ(counts[size_t(f - 1)], expected) << "frame " << f;
    }
    EXPECT_EQ(counts.back(), 0);
    EXPECT_EQ(ParticleSystem_Count(), 0) << "the room's system went with the game";
    EXPECT_NE(report.find("Particle Systems: 1\nParticle Types: 1\nParticle Emitters: 1\n"), std::string::npos)
        << report;
}

}  // namespace
}  // namespace maingame
