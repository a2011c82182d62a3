// Debug drawing of a world through the drawing primitives, captured on the null device: solid
// shapes as filled triangles and ellipses, edges as lines, everything in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsJoint.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "tests/Graphics/DrawCapture.h"

namespace {

class PhysicsDebugDrawTest : public gfxtest::DrawCaptureTest {
protected:
    void TearDown() override
    {
        world.reset();
        for (CInstance* i : instances) delete i;
        PhysicsFixture_ReleaseTable();
        gfxtest::DrawCaptureTest::TearDown();
    }
    void Bind(float x, float y, void (*shape)(CPhysicsFixture*), float density)
    {
        CPhysicsFixture* f = PhysicsFixture_Create();
        shape(f);
        f->definition.density = density;
        instances.push_back(new CInstance(x, y, 100001 + int32_t(instances.size()), -1, false));
        ASSERT_EQ(world->BindFixture(f, instances.back(), 0.0f, 0.0f, false), 0);
    }

    std::unique_ptr<CPhysicsWorld> world = std::make_unique<CPhysicsWorld>(0.1f, 60);
    std::vector<CInstance*> instances;
};

TEST_F(PhysicsDebugDrawTest, SolidShapesAreFilledAndEdgesAreLines)
{
    Bind(100, 100, [](CPhysicsFixture* f) { f->SetBoxShape(1.0f, 1.0f); }, 0.0f);
    Bind(200, 100, [](CPhysicsFixture* f) { f->SetCircleShape(0.5f); }, 1.0f);
    Bind(300, 100, [](CPhysicsFixture* f) { f->SetEdgeShape(0.0f, 0.0f, 2.0f, 0.0f); }, 0.0f);
    Drawn();
    PhysicsWorld_DrawDebug(world.get(), 0x01);

    std::vector<gfxtest::DrawnVertex> lines, filled;
    for (const gfxtest::DrawnCall& call : Drawn())
        for (const gfxtest::DrawnVertex& v : call.vertices) (call.topology == 2 ? lines : filled).push_back(v);
    ASSERT_EQ(lines.size(), 2u) << "only the edge is drawn as a line";
    EXPECT_NEAR(std::fmax(lines[0].x, lines[1].x) - std::fmin(lines[0].x, lines[1].x), 20.0f, 0.01f);
    EXPECT_NEAR(std::fmin(lines[0].x, lines[1].x), 300.0f, 1.01f);

    // Pixels: the box is 20 wide about (100, 100), the ball of radius 5 about (200, 100); the
    // primitives may add their own offset of a pixel.
    int32_t boxCorners = 0, ballPoints = 0;
    for (const gfxtest::DrawnVertex& v : filled) {
        if (std::fabs(v.x - 100.5f) <= 11.0f && std::fabs(v.y - 100.5f) <= 11.0f) ++boxCorners;
        if (std::hypot(v.x - 200.5f, v.y - 100.5f) <= 6.5f) ++ballPoints;
    }
    EXPECT_EQ(boxCorners, 6) << "two filled triangles";
    EXPECT_GT(ballPoints, 8) << "a filled ellipse of radius 5";
    EXPECT_EQ(boxCorners + ballPoints, int32_t(filled.size()));

    Drawn();
    PhysicsWorld_DrawDebug(world.get(), 0);
    EXPECT_TRUE(Drawn().empty()) << "the flags are cleared after each draw";
}

// An instance's debug drawing adds its joints' lines: a revolute joint a 2-pixel cross on its
// anchor, a distance joint the line between its anchors, a prismatic joint a line to the body, a
// pulley the line to its ground anchor and the one between the ground anchors; a rope nothing.
TEST_F(PhysicsDebugDrawTest, JointsAddTheirLinesToTheBodysDrawing)
{
    auto box = [](CPhysicsFixture* f) { f->SetBoxShape(1.0f, 1.0f); };
    Bind(100, 100, box, 0.0f);
    Bind(200, 100, box, 1.0f);
    PhysicsBody* a = instances[0]->physicsObject;
    PhysicsBody* b = instances[1]->physicsObject;
    CPhysicsWorld* w = world.get();
    struct Segment {
        float x1, y1, x2, y2;
    };
    struct Case {
        const char* name;
        std::function<int32_t()> make;
        std::vector<Segment> lines;
    };
    const std::vector<Case> cases = {
        {"revolute",
         [&] { return PhysicsWorld_CreateRevoluteJoint(w, a, b, 150, 100, 0, 0, false, 0, 0, false, false); },
         {{148, 98, 152, 102}, {148, 102, 152, 98}}},
        {"distance", [&] { return PhysicsWorld_CreateDistanceJoint(w, a, b, 100, 100, 200, 100, false); },
         {{100, 100, 200, 100}}},
        {"prismatic",
         [&] { return PhysicsWorld_CreatePrismaticJoint(w, a, b, 150, 100, 1, 0, 0, 0, false, 0, 0, false, false); },
         {{150, 100, 100, 100}}},
        {"pulley", [&] { return PhysicsWorld_CreatePulleyJoint(w, a, b, 100, 50, 200, 50, 0, 0, 0, 0, 1, false); },
         {{100, 100, 100, 50}, {100, 50, 200, 50}}},
        {"rope", [&] { return PhysicsWorld_CreateRopeJoint(w, a, b, 100, 100, 200, 100, 150, false); }, {}},
    };
    // The line primitive moves both ends by a pixel.
    auto near = [](float x, float y, float ex, float ey) { return std::fabs(x - ex - 1.0f) < 0.01f && std::fabs(y - ey - 1.0f) < 0.01f; };
    auto corner = [&](float x, float y) {
        return near(x, y, 90, 90) || near(x, y, 110, 90) || near(x, y, 110, 110) || near(x, y, 90, 110);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = c.make();
        ASSERT_GT(id, 0);
        Drawn();
        PhysicsObject_DrawDebug(a, 1.0f / world->scale);
        std::vector<Segment> lines;
        int32_t outline = 0;
        for (const gfxtest::DrawnCall& call : Drawn()) {
            ASSERT_EQ(call.topology, 2u) << "a box and joints: lines only";
            for (size_t k = 0; k + 1 < call.vertices.size(); k += 2) {
                const gfxtest::DrawnVertex& p = call.vertices[k];
                const gfxtest::DrawnVertex& q = call.vertices[k + 1];
                if (corner(p.x, p.y) && corner(q.x, q.y)) ++outline;
                else lines.push_back({p.x, p.y, q.x, q.y});
            }
        }
        EXPECT_EQ(outline, 4);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_TRUE(near(lines[k].x1, lines[k].y1, c.lines[k].x1, c.lines[k].y1)) << k << ": " << lines[k].x1 << ", " << lines[k].y1;
            EXPECT_TRUE(near(lines[k].x2, lines[k].y2, c.lines[k].x2, c.lines[k].y2)) << k << ": " << lines[k].x2 << ", " << lines[k].y2;
        }
        EXPECT_TRUE(PhysicsJoint_Delete(w, id));
    }
}

}  // namespace
