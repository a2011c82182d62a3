// A camera's matrices: the 2-D flag, what marks a camera dirty, inverses of singular matrices,
// and what applying a camera hands to the graphics layer.
#include "runner/Graphics/Graphics_View.h"
#include "tests/Camera/CameraTestUtil.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"

namespace cameratest {
namespace {

// Creates cameras through a built-in and checks that rectangle, matrices and inverses agree, or
// differ where they should. Setting the rectangle, setting a matrix and building a perspective
// view are separate routes into the same camera, so the stored fields can run ahead of the
// matrices until a rebuild. Apply is the last step: it passes the matrices to the graphics layer
// and fills the global GR_ViewArea, which the next Apply overwrites.
class CameraMatrix : public CameraGame {
protected:
    CCamera* CreateView(float x, float y, float w, float h, float angle = 0)
    {
        return Camera_FindById(int32_t(Real("camera_create_view", {N(x), N(y), N(w), N(h), N(angle)})));
    }
};

TEST_F(CameraMatrix, TheTwoDFlagHoldsForOrthographicSetUpsOnly)
{
    Start();
    // Turning about the depth axis keeps the view flat, so these angles leave the flag set.
    for (float angle : {0.0f, 30.0f, 90.0f, 200.0f}) EXPECT_TRUE(CreateView(0, 0, 320, 240, angle)->Is2D()) << angle;
    CCamera* c = CreateView(0, 0, 320, 240);
    c->BuildPerspectiveView(160, 120);
    EXPECT_FALSE(c->Is2D());
    c = CreateView(0, 0, 320, 240);
    float tilted[16];
    c->GetViewMat(tilted);
    // Element 2 is the depth part of the first row, so a step in x now changes depth as well.
    tilted[2] = 0.5f;
    EXPECT_FALSE(c->SetViewMat(tilted)) << "a view that tilts the depth axis";
}

TEST_F(CameraMatrix, TheProjectionIsReadBackFlippedInY)
{
    Start();
    CCamera* c = CreateView(10, 20, 320, 240);
    EXPECT_FLOAT_EQ(c->projection[5], 2.0f / 240.0f);
    RValue m = Call("camera_get_proj_mat", {N(c->GetId())});
    ASSERT_EQ(RValue_GetKind(&m), uint32_t(KIND_ARRAY));
    ASSERT_EQ(m.pArray->length, 16);
    EXPECT_FLOAT_EQ(float(m.pArray->items[5].val), -2.0f / 240.0f);
    EXPECT_FLOAT_EQ(float(m.pArray->items[0].val), 2.0f / 320.0f);
}

TEST_F(CameraMatrix, OnlyTheScriptSettersOfRectangleAndAngleMarkDirty)
{
    Start();
    CCamera* c = CreateView(0, 0, 320, 240);
    const double id = c->GetId();
    float before[16];
    c->GetViewMat(before);
    // The direct setters store a field and leave both the flag and the matrices alone, so a caller
    // that wants the new view in the matrices has to rebuild it.
    c->SetViewX(100);
    c->SetViewY(50);
    c->SetViewWidth(10);
    c->SetAngle(45);
    EXPECT_FALSE(c->IsDirty());
    EXPECT_FLOAT_EQ(c->view[12], before[12]) << "the matrices keep the old view";
    struct Case {
        const char* name;
        std::vector<RValue> args;
        bool dirty;
    } cases[] = {
        {"camera_set_view_pos", {N(id), N(7), N(8)}, true},
        {"camera_set_view_size", {N(id), N(64), N(48)}, true},
        {"camera_set_view_angle", {N(id), N(10)}, true},
        {"camera_set_view_speed", {N(id), N(1), N(2)}, false},
        {"camera_set_view_border", {N(id), N(3), N(4)}, false},
        {"camera_set_view_target", {N(id), N(100001)}, false},
    };
    for (Case& c2 : cases) {
        // Clears the flag left by the case before; otherwise the speed case would still see the
        // angle case's dirty camera.
        c->RebuildView();
        Call(c2.name, c2.args);
        EXPECT_EQ(c->IsDirty(), c2.dirty) << c2.name;
    }
    Call("camera_set_view_pos", {N(id), N(33), N(44)});
    EXPECT_EQ(Real("camera_get_view_x", {N(id)}), 33.0) << "answered at once";
    EXPECT_EQ(Real("camera_get_view_y", {N(id)}), 44.0);
    RValue view = Call("camera_get_view_mat", {N(id)});
    EXPECT_FALSE(c->IsDirty()) << "a matrix read rebuilds first";
    // The width is the 64 set in the loop, so the centre lies at 33 + 64 / 2 = 65.
    EXPECT_FLOAT_EQ(c->invView[12], 33.0f + 32.0f);
    (void)view;
}

TEST_F(CameraMatrix, ASingularMatrixLeavesItsInverseEqualToIt)
{
    Start();
    CCamera* c = CreateView(0, 0, 320, 240);
    float zero[16] = {};
    // One nonzero element keeps the matrix singular, yet tells a copy apart from an all-zero or
    // identity result.
    zero[0] = 3.0f;
    c->SetViewMat(zero);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c->invView[k], zero[k]) << k;
    c->SetProjMat(zero);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c->invProjection[k], zero[k]) << k;
}

TEST_F(CameraMatrix, ApplyGivesBackTheRectangleAndAngle)
{
    Start(640, 480);
    struct Case {
        float x, y, w, h, angle;
    } cases[] = {
        {0, 0, 640, 480, 0},    {100, 50, 320, 240, 30}, {-40, 10, 200, 100, 90},
        {12, 34, 300, 200, 200}, {5, 6, 64, 48, 359},
    };
    // The angle comes back as it was given, 359 and not -1, and a rectangle that starts left of
    // the room, at x = -40, is not moved inside.
    for (const Case& c : cases) {
        CreateView(c.x, c.y, c.w, c.h, c.angle)->Apply();
        const ViewArea& a = GR_ViewArea;
        EXPECT_NEAR(a.x, c.x, 0.01) << c.angle;
        EXPECT_NEAR(a.y, c.y, 0.01) << c.angle;
        EXPECT_NEAR(a.width, c.w, 0.01) << c.angle;
        EXPECT_NEAR(a.height, c.h, 0.01) << c.angle;
        EXPECT_NEAR(a.angle, c.angle, 0.05) << c.angle;
    }
    // For a perspective camera the area is the whole 640 x 480 room at angle 0, not the camera's
    // own 320 x 240 at 30.
    CCamera* perspective = CreateView(100, 100, 320, 240, 30);
    perspective->BuildPerspectiveView(260, 220);
    perspective->Apply();
    EXPECT_EQ(GR_ViewArea.x, 0.0f);
    EXPECT_EQ(GR_ViewArea.y, 0.0f);
    EXPECT_EQ(GR_ViewArea.width, 640.0f);
    EXPECT_EQ(GR_ViewArea.height, 480.0f);
    EXPECT_EQ(GR_ViewArea.angle, 0.0f);
}

TEST_F(CameraMatrix, ApplyHandsOnTheProjectionWithItsSecondColumnNegated)
{
    Start();
    gfxtest::InstallDevice(GfxBackend::Null);
    CCamera* c = CreateView(10, 20, 320, 240, 30);
    c->BuildPerspectiveView(170, 140);
    c->Apply();
    float projection[16], view[16];
    Matrix_Get(MATRIX_PROJECTION, projection);
    Matrix_Get(MATRIX_VIEW, view);
    // Both matrices are already copied, so the graphics state can be reset before the checks.
    gfxtest::ResetGraphicsState();
    for (int k = 0; k < 16; ++k) {
        // k % 4 == 1 picks elements 1, 5, 9 and 13. Where one is 0 its negation is -0, which
        // compares equal.
        EXPECT_FLOAT_EQ(projection[k], k % 4 == 1 ? -c->projection[k] : c->projection[k]) << k;
        EXPECT_FLOAT_EQ(view[k], c->view[k]) << k;
    }
}

}  // namespace
}  // namespace cameratest
