// Fixture definitions and binding through the built-ins: body types, ids, polygon points,
// offsets, chains, and the checks between script values and the library.
#include <cmath>

#include "runner/Run/Run_Commands.h"
#include "tests/Physics/PhysicsTestGame.h"

using namespace phystest;
using roomtest::At;

namespace {

// Each test builds fixture definitions through the script built-ins, binds them to plain
// instances, then inspects the resulting Box2D bodies and the raised error texts. SetUp starts a
// room with two instances that have no body yet; the first bind gives an instance its body, so
// later checks in a test depend on the order of the binds before them. A definition acts as a
// template: one can be bound to several instances, and an offset given at one bind does not carry
// over to the next. Sizes and positions go in as pixels and appear in the library at 0.1 metres
// each.
class PhysicsFixtureTest : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        Start({At(kPlain, 100001, 100, 100), At(kPlain, 100002, 200, 100)});
        a = Find(100001);
        b = Find(100002);
    }
    void TearDown() override
    {
        // Comes before the base TearDown, so the handler is gone before the game and its world are
        // taken apart.
        Physics_RemoveAssertHandler();
        PhysicsGame::TearDown();
    }

    // Half sizes are in pixels: Box(8, 8, d) is 16 by 16 pixels, which is 1.6 by 1.6 metres in the
    // library. The definition is left undeleted, so a test can bind the returned id more than
    // once.
    static double Box(double halfWidth, double halfHeight, double density)
    {
        const double f = Number("physics_fixture_create", {});
        Call("physics_fixture_set_box_shape", {N(f), N(halfWidth), N(halfHeight)});
        Call("physics_fixture_set_density", {N(f), N(density)});
        return f;
    }
    // Returns the new fixture's id within the target's body, counted from 0, or -1 when nothing
    // was bound. The calling instance is a even when the target is another, so the target must
    // come from the argument.
    double Bind(double fixture, CInstance* target) { return Number("physics_fixture_bind", {N(fixture), N(target->id)}, a); }

    CInstance* a = nullptr;
    CInstance* b = nullptr;
};

// Zero density gives a static body and positive density a dynamic one. The choice is made when the
// body has no fixtures, so the dense second box on a leaves it static.
TEST_F(PhysicsFixtureTest, DensityDecidesTheTypeOfTheBodyTheFirstBindMakes)
{
    EXPECT_EQ(Bind(Box(8, 8, 0), a), 0);
    EXPECT_EQ(Body(a)->GetType(), b2_staticBody);
    EXPECT_EQ(Bind(Box(8, 8, 0.5), b), 0);
    EXPECT_EQ(Body(b)->GetType(), b2_dynamicBody);

    EXPECT_EQ(Bind(Box(4, 4, 0.5), a), 1) << "a second fixture on the same body";
    EXPECT_EQ(Body(a)->GetType(), b2_staticBody);
    // The result is the number of fixtures removed. Both go here, yet the body survives with its
    // id counter at 2, which is why the next bind returns 2 and may choose the type afresh.
    EXPECT_EQ(Number("physics_remove_fixture", {N(a->id), N(0)}), 1);
    EXPECT_EQ(Number("physics_remove_fixture", {N(a->id), N(1)}), 1);
    EXPECT_EQ(Number("physics_remove_fixture", {N(a->id), N(1)}), 0) << "already gone";
    EXPECT_EQ(Bind(Box(4, 4, 0.5), a), 2) << "ids are not reused";
    EXPECT_EQ(Body(a)->GetType(), b2_dynamicBody) << "a body without fixtures takes the next bind's type";

    const double kinematic = Box(8, 8, 0);
    Call("physics_fixture_set_kinematic", {N(kinematic)});
    // A fresh instance is needed because a and b already have bodies whose types are settled.
    CInstance* c = Command_CreateInstanceDepth(kPlain, 0, 0, 0, nullptr);
    Bind(kinematic, c);
    EXPECT_EQ(Body(c)->GetType(), b2_kinematicBody);
}

TEST_F(PhysicsFixtureTest, BindingAnswersMinusOneWhenNothingQualifies)
{
    // SetUp places only kPlain instances, so the object index kBall matches nothing and the bind
    // returns -1 without raising an error.
    EXPECT_EQ(Number("physics_fixture_bind", {N(Box(8, 8, 0)), N(kBall)}, a), -1) << "no instance of the object";
    EXPECT_EQ(ErrorOf([&] { Call("physics_fixture_bind", {N(9999), N(a->id)}, a); }), "The physics fixture does not exist");
    const double empty = Number("physics_fixture_create", {});
    // A created definition has no shape until a setter gives it one. The comparison is exact,
    // including the newline at the end of the message.
    EXPECT_EQ(ErrorOf([&] { Bind(empty, a); }), "No fixture shape data present for obj_plain\n");
}

struct PointCase {
    std::vector<std::pair<double, double>> points;
    int32_t refusedAt;  // -1: every point accepted
    // A printf format that may take the fixture id; null goes with refusedAt -1 and is then never
    // read.
    const char* error;
};

// With y pointing down, a clockwise turn has a positive cross product. In the second case the
// edges (0, 10) and (10, -10) give 0 * -10 - 10 * 10 = -100, so the third point is refused. In the
// third case the turn into (5, 2) is fine, but closing back to (0, 0) gives -5 * -2 - -8 * -5 =
// -30, so the closing edge has to be checked too.
TEST_F(PhysicsFixtureTest, PolygonPointsMustRunClockwiseOnScreenAndStayConvex)
{
    const char* concave = "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise";
    const char* tooMany = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    const PointCase cases[] = {
        {{{0, 0}, {10, 0}, {0, 10}}, -1, nullptr},
        {{{0, 0}, {0, 10}, {10, 0}}, 2, concave},
        {{{0, 0}, {10, 0}, {10, 10}, {5, 2}}, 3, concave},
        {{{0, 0}, {4, -2}, {8, -2}, {12, 0}, {12, 4}, {8, 6}, {4, 6}, {0, 4}, {0, 2}}, 8, tooMany},
    };
    for (const PointCase& c : cases) {
        const double f = Number("physics_fixture_create", {});
        Call("physics_fixture_set_polygon_shape", {N(f)});
        for (size_t i = 0; i < c.points.size(); ++i) {
            const std::string error =
                ErrorOf([&] { Call("physics_fixture_add_point", {N(f), N(c.points[i].first), N(c.points[i].second)}); });
            if (int32_t(i) != c.refusedAt) {
                EXPECT_EQ(error, "") << i;
                continue;
            }
            char expected[256];
            // The format for too many points has no %d; printf functions ignore the surplus
            // argument, so one call serves both messages.
            std::snprintf(expected, sizeof expected, c.error, int32_t(f));
            EXPECT_EQ(error, expected);
        }
    }
    const double circle = Number("physics_fixture_create", {});
    Call("physics_fixture_set_circle_shape", {N(circle), N(4)});
    EXPECT_EQ(ErrorOf([&] { Call("physics_fixture_add_point", {N(circle), N(0), N(0)}); }), tooMany);
    const double bare = Number("physics_fixture_create", {});
    EXPECT_EQ(ErrorOf([&] { Call("physics_fixture_add_point", {N(bare), N(0), N(0)}); }),
              "physics_fixture_add_point called without shape having been set");
    // Two points form no turn, so adding them succeeds and the shortage shows up only at the bind.
    const double two = Number("physics_fixture_create", {});
    Call("physics_fixture_set_polygon_shape", {N(two)});
    Call("physics_fixture_add_point", {N(two), N(0), N(0)});
    Call("physics_fixture_add_point", {N(two), N(10), N(0)});
    EXPECT_EQ(ErrorOf([&] { Bind(two, a); }), "Too few vertices in polygon shape fixture for obj_plain");
}

TEST_F(PhysicsFixtureTest, OffsetBindMovesOnlyThatFixture)
{
    const double f = Box(4, 4, 0.5);
    // The offset of 20 pixels becomes 2 metres in body coordinates, which is the centroid expected
    // below.
    EXPECT_EQ(Number("physics_fixture_bind_ext", {N(f), N(a->id), N(20), N(0)}, a), 0);
    Bind(f, b);
    const auto* moved = static_cast<const b2PolygonShape*>(Body(a)->GetFixtureList()->GetShape());
    const auto* plain = static_cast<const b2PolygonShape*>(Body(b)->GetFixtureList()->GetShape());
    EXPECT_NEAR(moved->m_centroid.x, 2.0f, 1e-5f);
    EXPECT_NEAR(plain->m_centroid.x, 0.0f, 1e-5f) << "the definition is unchanged";
    EXPECT_EQ(Body(a)->GetPosition(), b2Vec2(10.0f, 10.0f)) << "the body stays at the instance";
}

// Box2D ignores a velocity set on a static body, so the type has to change before the speed is
// stored. The last check fails if the two happen in the other order.
TEST_F(PhysicsFixtureTest, SpeedOnAStaticBodyMakesItKinematic)
{
    Bind(Box(8, 8, 0), a);
    ASSERT_TRUE(Set(a, "phy_speed_x", 2));
    EXPECT_EQ(Body(a)->GetType(), b2_kinematicBody);
    EXPECT_EQ(Get(a, "phy_kinematic"), 1.0);
    EXPECT_GT(Body(a)->GetLinearVelocity().x, 0.0f);
}

TEST_F(PhysicsFixtureTest, VariablesOfAnInstanceWithoutABody)
{
    EXPECT_EQ(Get(a, "phy_mass"), -999.0) << "undefined";
    EXPECT_EQ(ErrorOf([&] { Set(a, "phy_rotation", 1); }),
              "Can not set the physics property for object \"obj_plain\", as physics have not been enabled for this object.");
    // Room 1 has no physics world. The new instance lacks a body as well, yet the error names the
    // room, so the world is checked before the body.
    Run_GotoRoom(1);
    CInstance* c = Command_CreateInstanceDepth(kPlain, 0, 0, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { Set(c, "phy_position_x", 1); }),
              "Can not set any physics properties as physics has not been in this room.");
}

TEST_F(PhysicsFixtureTest, ChainCollidesOnBothSidesAndOverlapsPastItsFirstSegment)
{
    const double chain = Number("physics_fixture_create", {});
    Call("physics_fixture_set_chain_shape", {N(chain), N(0)});
    for (double x : {0.0, 100.0, 200.0, 300.0}) Call("physics_fixture_add_point", {N(chain), N(x), N(0)});
    EXPECT_EQ(Bind(chain, a), 0);
    EXPECT_EQ(Bind(chain, b), 0);
    // Vertices are kept in body coordinates, so the lists of a and b can be compared although the
    // instances stand 100 pixels apart.
    std::vector<b2Vec2> ends[2];
    for (int32_t k = 0; k < 2; ++k)
        for (const b2Fixture* f = Body(k ? b : a)->GetFixtureList(); f; f = f->GetNext()) {
            ASSERT_EQ(f->GetType(), b2Shape::e_edge);
            const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
            // Box2D's own chains collide on one side; separate edges with this flag off collide on
            // both.
            EXPECT_FALSE(edge->m_oneSided);
            ends[k].push_back(edge->m_vertex1);
            ends[k].push_back(edge->m_vertex2);
        }
    EXPECT_EQ(ends[1].size(), 6u) << "one edge per segment";
    EXPECT_EQ(ends[0], ends[1]) << "the same edges for each instance bound";

    // The overlap test places this instance's 8 by 8 box at the given point: at (350, 102) it
    // spans y 98 to 106 and crosses the chain at 100, while at y 150 it starts at 146 and misses.
    CInstance* box = Command_CreateInstanceDepth(kPlain, 0, 0, 0, nullptr);
    Bind(Box(4, 4, 0), box);
    // a's chain runs from (100, 100) to (400, 100); (350, 102) touches only its third segment.
    EXPECT_EQ(Number("physics_test_overlap", {N(350), N(102), N(0), N(a->id)}, box), 1);
    EXPECT_EQ(Number("physics_test_overlap", {N(350), N(150), N(0), N(a->id)}, box), 0);
}

TEST_F(PhysicsFixtureTest, MaterialSettersAndGettersOnBoundFixtures)
{
    const double f = Box(8, 8, 0.5);
    Call("physics_fixture_set_friction", {N(f), N(-1)});
    Bind(f, a);
    EXPECT_EQ(Number("physics_get_friction", {N(0)}, a), 0.0) << "negative friction is stored as 0";
    // A new density must also refresh the body's mass: 2 * 1.6 * 1.6 = 5.12.
    Call("physics_set_density", {N(0), N(2)}, a);
    EXPECT_NEAR(Number("physics_get_density", {N(0)}, a), 2.0, 1e-6);
    EXPECT_NEAR(Get(a, "phy_mass"), 2.0 * 1.6 * 1.6, 1e-4);
    EXPECT_EQ(Number("physics_get_restitution", {N(7)}, a), 0.0) << "an id the body lacks";
}

// Values the library would abort on: each is refused (or clamped) quietly, and raised as the
// check's text in debug mode.
TEST_F(PhysicsFixtureTest, HostileValuesNeverReachTheLibrary)
{
    auto polygon = [](std::vector<std::pair<double, double>> points) {
        const double f = Number("physics_fixture_create", {});
        Call("physics_fixture_set_polygon_shape", {N(f)});
        Call("physics_fixture_set_density", {N(f), N(1)});
        for (auto [x, y] : points) Call("physics_fixture_add_point", {N(f), N(x), N(y)});
        return f;
    };
    auto chain = [](std::vector<double> xs, bool loop) {
        const double f = Number("physics_fixture_create", {});
        Call("physics_fixture_set_chain_shape", {N(f), N(loop)});
        for (double x : xs) Call("physics_fixture_add_point", {N(f), N(x), N(x * x)});
        return f;
    };
    // The 0.01 pixel triangle has legs of 0.001 metres, short enough for Box2D to weld its corners
    // together. The lambdas refer to locals of this test and so must run before it returns.
    const std::vector<HostileCase> cases = {
        {"welded triangle", [&] { EXPECT_EQ(Bind(polygon({{0, 0}, {0.01, 0}, {0, 0.01}}), b), -1); }},
        {"collinear points", [&] { EXPECT_EQ(Bind(polygon({{0, 0}, {10, 0}, {20, 0}}), b), -1); }},
        {"box of half size 0", [&] { EXPECT_EQ(Bind(Box(0, 0, 0.5), b), -1); }},
        {"one-point chain", [&] { EXPECT_EQ(Bind(chain({0}, false), b), -1); }},
        {"two-point loop", [&] { EXPECT_EQ(Bind(chain({0, 10}, true), b), -1); }},
        {"NaN image angle",
         [&] {
             b->imageAngle = NAN;
             EXPECT_EQ(Bind(Box(4, 4, 1), b), -1);
         }},
        {"NaN position",
         [&] {
             Set(a, "phy_position_x", NAN);
             EXPECT_EQ(Body(a)->GetPosition().x, 10.0f);
         }},
        {"negative damping",
         [&] {
             Set(a, "phy_linear_damping", -1);
             EXPECT_EQ(Body(a)->GetLinearDamping(), 0.0f);
         }},
        {"inertia below the centre's share",
         [&] {
             // Box2D subtracts mass times the squared distance of the centre from the inertia and
             // needs a positive rest. Refusal keeps the old mass, 1.6 * 1.6 * 1 = 2.56.
             Call("physics_mass_properties", {N(1), N(10), N(0), N(1)}, a);
             EXPECT_NEAR(Body(a)->GetMass(), 2.56f, 1e-4f);
         }},
        {"negative density", [&] { Call("physics_set_density", {N(0), N(-1)}, a); }},
        {"NaN force", [&] { Call("physics_apply_force", {N(0), N(0), N(NAN), N(0)}, a); }},
        {"small box far away",
         [&] {
             // The box is 0.002 metres wide and lands about 1e6 metres out, where neighbouring
             // floats are 0.0625 apart, so its corners fall together.
             const double f = Box(0.01, 0.01, 1);
             Number("physics_fixture_bind_ext", {N(f), N(b->id), N(1e7), N(0)}, a);
         },
         false},
    };
    // Several cases change or read fixture 0 and the mass of a, so its body must exist before they
    // run.
    Bind(Box(8, 8, 1), a);
    ExpectRefusals(cases, [&] {
        // Undoes what the cases leave on b: a NaN angle would spoil later binds, and a leftover
        // body would keep its fixtures.
        b->imageAngle = 0;
        Physics_ReleaseInstanceBody(b);
    });
    // Stepping the library directly shows whether a bad value got into a body after all.
    World()->world->Step(1.0f / 60.0f, 10, 10);
}

}  // namespace
