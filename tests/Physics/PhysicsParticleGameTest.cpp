// A written game in the runner without a display: the first room has a physics world, a static
// floor with two walls, and a box of particles poured from above in the controller's Create
// event. After 120 frames every particle lies above the floor and inside the room.
#include <algorithm>

#include "runner/Physics/PhysicsWorld_Class.h"
#include "tests/Run/MainTestGame.h"

namespace {

using namespace maingame;

class PhysicsParticleGame : public MainGameTest {};

TEST_F(PhysicsParticleGame, APouredBoxSettlesOnTheFloorInsideTheRoom)
{
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        rooms[0].width = 320;
        rooms[0].height = 240;
        rooms[0].speed = 60;
        rooms[0].physicsWorld = true;
        // The mover carries the floor (its top at y = 212) and the walls.
        rooms[0].instances[1].x = 160;
        rooms[0].instances[1].y = 220;
    };
    const std::string path = WriteGame("game.win");
    struct Seen {
        int32_t particles = 0, belowFloor = 0, outside = 0;
        float lowest = 0.0f;
    };
    static Seen seen;
    seen = {};
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") {
            const double fixture = Do(c, "physics_fixture_create").real();
            Do(c, "physics_fixture_set_density", fixture, 0);
            Do(c, "physics_fixture_set_box_shape", fixture, 160, 8);
            Do(c, "physics_fixture_bind", fixture, kFirstMoverId);
            Do(c, "physics_fixture_set_box_shape", fixture, 8, 110);
            for (int side : {-1, 1}) Do(c, "physics_fixture_bind_ext", fixture, kFirstMoverId, side * 152, -110);
            Do(c, "physics_fixture_delete", fixture);
            Do(c, "physics_particle_group_begin", 0, 0, 160, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
            Do(c, "physics_particle_group_box", 60, 40);
            Do(c, "physics_particle_group_end");
        }
        if (event == "Step" && g_game->frame == 120) {
            const PhysicsParticleSystem& system = *g_CurrentRoom->physicsWorld->particles;
            seen.particles = system.GetParticleCount();
            const float inv = 1.0f / g_CurrentRoom->physicsWorld->scale;
            for (const b2Vec2& p : system.positions) {
                const float x = p.x * inv, y = p.y * inv;
                seen.belowFloor += y >= 212.0f ? 1 : 0;
                seen.lowest = std::max(seen.lowest, y);
                seen.outside += x < 0.0f || x > 320.0f || y < 0.0f ? 1 : 0;
            }
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(seen.particles, 45) << "9 columns of 5";
    EXPECT_EQ(seen.belowFloor, 0);
    EXPECT_EQ(seen.outside, 0);
    EXPECT_GT(seen.lowest, 212.0f - 15.0f) << "the lowest lie on the floor: they fell from y = 140";
}

}  // namespace
