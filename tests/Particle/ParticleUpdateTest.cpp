// A system's step with a fixed seed: lives and deaths, spawning, streams, ranges, the colour
// and alpha ramps, motion, and which systems the frame's update touches.
#include <cmath>

#include "runner/Graphics/Colour.h"
#include "runner/Code/ScriptError.h"
#include "tests/Particle/ParticleTestUtil.h"

using particletest::ParticleTest;

namespace {

// Steps one particle system by hand and checks what each update does to its particles. The base
// fixture empties the tables and sets a fixed seed, then SetUp makes one system and one type; a
// test sets the type's fields, creates or emits particles, runs Updates and reads them back by
// index. Settings have to be in place before particles are created where they decide values fixed
// at birth, such as life and speed. Because the seed is fixed, the tests that count random spawns
// give the same result on each run.
class ParticleUpdateTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        system = ParticleSystem_Create(-1, true);
        type = ParticleType_Create();
    }
    void Updates(int n)
    {
        // Updates the system directly, which also works when its automatic update is off.
        for (int k = 0; k < n; ++k) ParticleSystem_Update(system);
    }

    int32_t system = -1, type = -1;
};

TEST_F(ParticleUpdateTest, AParticleLivesItsStepsAndLeavesItsDeathParticlesWhereItWas)
{
    const int32_t death = ParticleType_Create();
    ParticleType_SetLife(type, 5, 5);
    ParticleType_SetSpeed(type, 2, 2, 0, 0);
    ParticleType_SetDeath(type, 3, death);
    ParticleType_SetLife(death, 50, 50);
    ParticleSystem_CreateParticles(system, 10, 20, type, 1);
    Updates(4);
    ASSERT_EQ(ParticleSystem_CountParticles(system), 1) << "alive after life - 1 updates";
    // Four moves of 2 from x = 10 give 18.
    EXPECT_FLOAT_EQ(ParticleAt(system, 0).x, 18);
    // The fifth update brings the age to the life of 5. The particle dies without moving again, so
    // its death particles start at 18 and not at 20.
    Updates(1);
    ASSERT_EQ(ParticleSystem_CountParticles(system), 3) << "gone, its three death particles made";
    for (int k = 0; k < 3; ++k) {
        const Particle& p = ParticleAt(system, k);
        EXPECT_EQ(p.type, death);
        // The new particles join the list while the pass is still running and are reached by it,
        // so they are already one step old.
        EXPECT_EQ(p.age, 1) << "aged in the same pass";
        EXPECT_FLOAT_EQ(p.x, 18) << "at the last position";
        EXPECT_FLOAT_EQ(p.y, 20);
    }
}

TEST_F(ParticleUpdateTest, ParticlesOfADestroyedTypeAgeAndDieButNeitherMoveNorSpawn)
{
    const int32_t child = ParticleType_Create();
    ParticleType_SetLife(type, 3, 3);
    ParticleType_SetSpeed(type, 5, 5, 0, 0);
    ParticleType_SetStep(type, 1, child);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    // Destroyed after the particle is born: its life of 3 was fixed at creation and still counts,
    // but speed and step spawning are looked up in the type and stop.
    ParticleType_Destroy(type);
    Updates(2);
    ASSERT_EQ(ParticleSystem_CountParticles(system), 1);
    EXPECT_EQ(ParticleAt(system, 0).x, 0);
    EXPECT_EQ(ParticleAt(system, 0).age, 2);
    Updates(1);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
}

TEST_F(ParticleUpdateTest, AParticleSpawningItsOwnTypeRaisesAfterThePassAndSpawnsNothing)
{
    ParticleType_SetStep(type, 2, type);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    std::string message;
    try {
        // If nothing is thrown, the message stays empty and the search below fails the test.
        ParticleSystem_Update(system);
    } catch (const QBKSLException& e) {
        message = QBKSLException_Message(e);
    }
    EXPECT_NE(message.find("a particle cannot spawn another of the same type"), std::string::npos) << message;
    EXPECT_EQ(ParticleSystem_CountParticles(system), 1);
    // The age of 1 shows that the pass was finished before the error was raised.
    EXPECT_EQ(ParticleAt(system, 0).age, 1);
}

TEST_F(ParticleUpdateTest, NegativeNumbersAreAChanceOfOneIn)
{
    // Longer than the 10000 updates below, so no particle dies and each rise in the count is a
    // birth.
    ParticleType_SetLife(type, 1000000, 1000000);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, 10, 0, 10, PS_SHAPE_RECTANGLE, PS_DIST_LINEAR);
    ParticleEmitter_SetStream(system, emitter, type, -4);
    int32_t maxPerStep = 0;
    for (int k = 0; k < 10000; ++k) {
        const int32_t before = ParticleSystem_CountParticles(system);
        ParticleSystem_Update(system);
        maxPerStep = std::max(maxPerStep, ParticleSystem_CountParticles(system) - before);
    }
    const int32_t made = ParticleSystem_CountParticles(system);
    // One chance in four over 10000 steps gives about 2500. The standard deviation is about 43, so
    // a margin of 200 is more than four of them.
    EXPECT_GT(made, 2300);
    EXPECT_LT(made, 2700);
    // A negative number gives one particle or none in a step, not a group of four.
    EXPECT_EQ(maxPerStep, 1);
    ParticleEmitter_SetStream(system, emitter, type, 0);
    Updates(10);
    EXPECT_EQ(ParticleSystem_CountParticles(system), made) << "a stream of 0 stops";

    ParticleSystem_ClearParticles(system);
    for (int k = 0; k < 4000; ++k) ParticleEmitter_Burst(system, emitter, type, -4);
    // The same chance for bursts: 4000 / 4 = 1000, with a margin of 150.
    EXPECT_GT(ParticleSystem_CountParticles(system), 850);
    EXPECT_LT(ParticleSystem_CountParticles(system), 1150);
}

TEST_F(ParticleUpdateTest, EmittedParticlesLieInTheRegionShape)
{
    struct Case {
        int32_t shape, distribution;
    } cases[] = {{PS_SHAPE_RECTANGLE, PS_DIST_GAUSSIAN}, {PS_SHAPE_ELLIPSE, PS_DIST_LINEAR},
                 {PS_SHAPE_DIAMOND, PS_DIST_INVGAUSSIAN}, {PS_SHAPE_LINE, PS_DIST_LINEAR}};
    const int32_t emitter = ParticleEmitter_Create(system);
    for (const Case& c : cases) {
        ParticleSystem_ClearParticles(system);
        ParticleEmitter_SetRegion(system, emitter, 100, 200, 0, 100, c.shape, c.distribution);
        ParticleEmitter_Burst(system, emitter, type, 200);
        ASSERT_EQ(ParticleSystem_CountParticles(system), 200);
        for (int k = 0; k < 200; ++k) {
            // No update has run, so these are birth positions. They are scaled to 0..1 across the
            // region: x = 150 gives u = 0.5 and y = 25 gives v = 0.25.
            const float u = (ParticleAt(system, k).x - 100) / 100, v = ParticleAt(system, k).y / 100;
            ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << c.shape << ": " << u << "," << v;
            if (c.shape == PS_SHAPE_ELLIPSE) {
                // In scaled coordinates the ellipse is a circle of radius 0.5 round the centre,
                // and 0.25 is that radius squared.
                ASSERT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.25f);
            } else if (c.shape == PS_SHAPE_DIAMOND) {
                // The diamond's corners are the middles of the region's sides, where the two
                // distances from the centre add up to 0.5.
                ASSERT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5f);
            } else if (c.shape == PS_SHAPE_LINE) {
                // The line runs from the minimum corner to the maximum corner, so both coordinates
                // have gone equally far.
                ASSERT_NEAR(u, v, 1e-5f);
            }
        }
    }
}

TEST_F(ParticleUpdateTest, AnEmptyRangeAnswersItsMinimumWithoutDrawing)
{
    for (int32_t distribution : {PS_DIST_LINEAR, PS_DIST_GAUSSIAN, PS_DIST_INVGAUSSIAN}) {
        // Seeding twice with the same value gives the number that must come next. Had a range call
        // drawn one, Random_Next below would answer the second number instead.
        Random_SetSeed(99);
        const uint32_t first = Random_Next();
        Random_SetSeed(99);
        // A reversed range counts as empty and answers its first argument, even though that is the
        // larger one.
        EXPECT_EQ(Particle_RandomRange(5, 2, distribution), 5);
        EXPECT_EQ(Particle_RandomRange(3, 3, distribution), 3);
        EXPECT_EQ(Random_Next(), first) << "no number drawn, distribution " << distribution;
    }
    for (int k = 0; k < 100; ++k) {
        const float g = Particle_RandomRange(10, 20, PS_DIST_GAUSSIAN);
        const float i = Particle_RandomRange(10, 20, PS_DIST_INVGAUSSIAN);
        // The maximum itself is left out for both of the curved distributions.
        EXPECT_TRUE(g >= 10 && g < 20) << g;
        EXPECT_TRUE(i >= 10 && i < 20) << i;
    }
}

TEST_F(ParticleUpdateTest, ColoursAndAlphaFollowTheLife)
{
    ParticleType_SetLife(type, 10, 10);
    ParticleType_SetAlpha2(type, 1, 0);
    const int32_t three = ParticleType_Create();
    ParticleType_SetLife(three, 10, 10);
    ParticleType_SetColour3(three, 0x000000, 0x0000C8, 0x000000);
    // Red is in the low byte, so 0xC8 is a red of 200. Over a life of 10 the two-colour ramp gains
    // 20 a step, while the three-colour one climbs to 200 at half its life and falls back.
    ParticleType_SetColour2(type, 0x000000, 0x0000C8);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    ParticleSystem_CreateParticles(system, 0, 0, three, 1);
    EXPECT_EQ(ParticleAt(system, 0).colour, 0u) << "the first colour at birth";
    // Stops at age 9, because the tenth update would remove both particles and leave nothing to
    // index.
    for (int age = 1; age < 10; ++age) {
        Updates(1);
        const Particle& two = ParticleAt(system, 0);
        EXPECT_NEAR(Colour_GetRed(int32_t(two.colour)), 20 * age, 1) << "age " << age;
        EXPECT_NEAR(two.alpha, 1 - age / 10.0f, 1e-5f) << "age " << age;
        // 40 a step up to age 5, then down again: at age 7 it is 200 - 40 * 2 = 120.
        const int expectedRed = age <= 5 ? 40 * age : 200 - 40 * (age - 5);
        EXPECT_NEAR(Colour_GetRed(int32_t(ParticleAt(system, 1).colour)), expectedRed, 1) << "age " << age;
    }
}

TEST_F(ParticleUpdateTest, MotionFollowsSpeedDirectionAndGravity)
{
    struct Case {
        // Directions are in degrees counter-clockwise from the right and y grows downwards, so 90
        // moves a particle to a smaller y. Gravity is added to the velocity before the move: speed
        // 1 to the right with gravity 1 upwards gives (1, -1) and a direction of 45 in the first
        // update.
        float speed, direction, gravity, gravityDirection;
        float x, y;  // after one update
        float newDirection;
    } cases[] = {
        {2, 0, 0, 270, 2, 0, 0},
        {2, 90, 0, 270, 0, -2, 90},
        {0, 0, 1, 270, 0, 1, 270},
        {1, 0, 1, 90, 1, -1, 45},
    };
    for (const Case& c : cases) {
        // Empties the list so that index 0 is the particle of this case.
        ParticleSystem_ClearParticles(system);
        ParticleType_SetSpeed(type, c.speed, c.speed, 0, 0);
        ParticleType_SetDirection(type, c.direction, c.direction, 0, 0);
        ParticleType_SetGravity(type, c.gravity, c.gravityDirection);
        ParticleSystem_CreateParticles(system, 0, 0, type, 1);
        Updates(1);
        const Particle& p = ParticleAt(system, 0);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.speed << "@" << c.direction;
        EXPECT_NEAR(p.y, c.y, 1e-4f) << c.speed << "@" << c.direction;
        EXPECT_NEAR(p.direction, c.newDirection, 1e-3f) << c.speed << "@" << c.direction;
    }
}

TEST_F(ParticleUpdateTest, WithAutomaticUpdateOffOnlyAnExplicitUpdateChangesTheSystem)
{
    const int32_t other = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    ParticleSystem_CreateParticles(other, 0, 0, type, 1);
    ParticleSystem_SetAutomaticUpdate(system, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleAt(system, 0).age, 0);
    EXPECT_EQ(ParticleAt(other, 0).age, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleAt(system, 0).age, 1);
}

TEST_F(ParticleUpdateTest, CreationReportsMissingSystemsTypesAndEmitters)
{
    // These failures are reported as log lines and not raised, so all four calls run and the log
    // keeps their order.
    ParticleSystem_CreateParticles(system + 5, 0, 0, type, 1);
    ParticleSystem_CreateParticles(system, 0, 0, type + 5, 1);
    ParticleEmitter_SetStream(system + 5, 0, type, 1);
    ParticleEmitter_SetStream(system, 3, type, 1);
    EXPECT_EQ(log.text,
              "part_particles_create :: particle system does not exist!\n"
              "part_particles_create :: particle type does not exist!\n"
              "part_emitter_stream :: particle system does not exist!\n"
              "part_emitter_stream :: specified emitter does not exist\n");
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
}

TEST_F(ParticleUpdateTest, EmittersCountWhileAlive)
{
    const int32_t other = ParticleSystem_Create(-1, true);
    const int32_t a = ParticleEmitter_Create(system), b = ParticleEmitter_Create(system);
    ParticleEmitter_Create(other);
    // Counted over all systems: two here and one in the other system.
    EXPECT_EQ(ParticleEmitter_CountLive(), 3);
    ParticleEmitter_Destroy(system, a);
    ParticleEmitter_Destroy(system, a);
    EXPECT_EQ(ParticleEmitter_CountLive(), 2) << "destroyed once";
    // Taking the slot again brings the count back to three.
    EXPECT_EQ(ParticleEmitter_Create(system), a) << "a dead emitter's slot is taken again";
    EXPECT_FALSE(ParticleEmitter_Exists(system, 7));
    EXPECT_TRUE(ParticleEmitter_Exists(system, b));
    // Clearing removes both emitters of this system, which leaves the one in the other system.
    ParticleSystem_Clear(system, false);
    EXPECT_EQ(ParticleEmitter_CountLive(), 1);
    ParticleSystem_Destroy(other);
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);
}

}  // namespace
