// Debug drawing of a world through the drawing primitives, captured on the null device: solid
// shapes as filled triangles and ellipses, edges as lines, everything in pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsFixture_Class.h"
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

}  // namespace
