// Matrix helpers and the matrix set.
#include "tests/Graphics/GraphicsDeviceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using gfxtest::GraphicsDeviceTest;

// Checks the float matrix helpers by sending points through their results, then the shared matrix
// set by reading it back. Points are row vectors, so in a product the left matrix acts first and
// translations sit in elements 12 to 14. The helpers are pure functions and need no device. The
// matrix set stores only while a device exists, so its tests use the device fixture, except the
// one that proves this rule.
Matrix4 Identity()
{
    Matrix4 m;
    Matrix_SetIdentity(m.data());
    return m;
}

// (x, y, z, 1) x m
void Transform(const Matrix4& m, float x, float y, float z, float out[4])
{
    // Adding m[12 + c] unscaled is the point's w of 1. out[3] is the resulting w, which
    // perspective tests must divide by.
    for (int c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
}

void ExpectNear(const Matrix4& got, const Matrix4& want, const std::string& what)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " element " << i;
}

TEST(Matrix, DegenerateProjectionsAreTheIdentity)
{
    struct Case {
        const char* name;
        void (*build)(float*);
    };
    const Case cases[] = {
        {"ortho near = far", [](float* m) { Matrix_BuildOrtho(m, 640, 480, 5, 5); }},
        {"ortho width 0", [](float* m) { Matrix_BuildOrtho(m, 0, 480, 1, 100); }},
        {"ortho height 0", [](float* m) { Matrix_BuildOrtho(m, 640, 0, 1, 100); }},
        {"perspective near = far", [](float* m) { Matrix_BuildPerspective(m, 640, 480, 7, 7); }},
        {"perspective width 0", [](float* m) { Matrix_BuildPerspective(m, 0, 480, 1, 100); }},
        {"fov 0", [](float* m) { Matrix_BuildPerspectiveFov(m, 0, 1.5f, 1, 100); }},
        {"aspect 0", [](float* m) { Matrix_BuildPerspectiveFov(m, 1, 0, 1, 100); }},
        {"fov near = far", [](float* m) { Matrix_BuildPerspectiveFov(m, 1, 1.5f, 3, 3); }},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        // Filling with 42 first means a builder that returns without writing anything fails too.
        m.fill(42.0f);
        c.build(m.data());
        ExpectNear(m, Identity(), c.name);
    }
}

TEST(Matrix, ProjectionsMapTheirVolumeToClipSpace)
{
    float clip[4];
    Matrix4 ortho;
    Matrix_BuildOrtho(ortho.data(), 200, 100, 1, 101);
    Transform(ortho, 100, 50, 1, clip);  // right-top corner on the near plane
    EXPECT_NEAR(clip[0], 1.0f, 1e-6f);
    EXPECT_NEAR(clip[1], 1.0f, 1e-6f);
    EXPECT_NEAR(clip[2], 0.0f, 1e-6f);
    // The opposite corner, left and bottom on the far plane, so that both ends of each axis are
    // checked.
    Transform(ortho, -100, -50, 101, clip);
    EXPECT_NEAR(clip[0], -1.0f, 1e-6f);
    EXPECT_NEAR(clip[1], -1.0f, 1e-6f);
    EXPECT_NEAR(clip[2], 1.0f, 1e-6f);

    // After the divide by w the near plane has depth 0 and the far plane 1.
    for (bool byFov : {false, true}) {
        Matrix4 p;
        // Both builders describe the same volume: half of a π/2 angle has tangent 1, so at near 1
        // the half height is 1 and, with aspect 2, the half width is 2, just as for a 4 × 2 near
        // plane. The point (2, 1, 1) is therefore a near corner in both. The angle here is in
        // radians, while the built-in takes degrees.
        if (byFov)
            Matrix_BuildPerspectiveFov(p.data(), float(M_PI / 2), 2.0f, 1, 10);
        else
            Matrix_BuildPerspective(p.data(), 4, 2, 1, 10);
        Transform(p, 2, 1, 1, clip);
        EXPECT_NEAR(clip[0] / clip[3], 1.0f, 1e-5f) << byFov;
        EXPECT_NEAR(clip[1] / clip[3], 1.0f, 1e-5f) << byFov;
        EXPECT_NEAR(clip[2] / clip[3], 0.0f, 1e-5f) << byFov;
        Transform(p, 0, 0, 10, clip);
        EXPECT_NEAR(clip[2] / clip[3], 1.0f, 1e-5f) << byFov;
    }
}

TEST(Matrix, LookAtPutsTheTargetStraightAhead)
{
    // The up vector has length 5 on purpose: it must only give a direction, or the offsets of 3
    // and 4 checked below would come out scaled.
    const float eye[3] = {10, 20, -30}, at[3] = {10, 20, 0}, up[3] = {0, 5, 0};
    Matrix4 view;
    Matrix_BuildLookAt(view.data(), eye, at, up);
    float p[4];
    Transform(view, 10, 20, 0, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-4f);
    EXPECT_NEAR(p[1], 0.0f, 1e-4f);
    EXPECT_NEAR(p[2], 30.0f, 1e-4f);  // ahead is +z
    Transform(view, 13, 24, 0, p);    // right and up stay right and up
    EXPECT_NEAR(p[0], 3.0f, 1e-4f);
    EXPECT_NEAR(p[1], 4.0f, 1e-4f);
}

TEST(Matrix, ProductAppliesTheLeftMatrixFirst)
{
    Matrix4 translate, rotate;
    Matrix_BuildTranslation(translate.data(), 10, 0, 0);
    Matrix_BuildRotationZ(rotate.data(), 90);
    EXPECT_NEAR(rotate[1], -1.0f, 1e-6f);
    EXPECT_NEAR(rotate[4], 1.0f, 1e-6f);
    float p[4];
    Transform(Matrix_Product(translate.data(), rotate.data()), 0, 0, 0, p);  // (10, 0) turned
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], -10.0f, 1e-5f);
    Transform(Matrix_Product(rotate.data(), translate.data()), 0, 0, 0, p);  // origin moved only
    EXPECT_NEAR(p[0], 10.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
}

// The inverse is made in place, and a matrix that has none must be left exactly as it was, with
// false as the answer.
TEST(Matrix, InvertUndoesAndRefusesSingularMatrices)
{
    Matrix4 a, b;
    Matrix_BuildRotationZ(a.data(), 30);
    Matrix_BuildTranslation(b.data(), 3, -4, 5);
    Matrix4 m = Matrix_Product(a.data(), b.data());
    // Doubling one element makes the matrix more than a rotation and a move, so transposing the
    // rotation part would not be enough to invert it.
    m[0] *= 2.0f;
    Matrix4 inverse = m;
    ASSERT_TRUE(Matrix_Invert(inverse.data()));
    ExpectNear(Matrix_Product(m.data(), inverse.data()), Identity(), "m x inverse");

    for (int row = 0; row < 4; ++row) {
        Matrix4 singular = m;
        // A row of zeros makes the determinant zero; each row is tried in turn.
        for (int c = 0; c < 4; ++c) singular[row * 4 + c] = 0.0f;
        const Matrix4 before = singular;
        EXPECT_FALSE(Matrix_Invert(singular.data())) << "zero row " << row;
        EXPECT_EQ(singular, before) << "zero row " << row;
    }
}

TEST(MatrixSet, WithoutADeviceNothingIsStored)
{
    // A device left behind by an earlier test would make the writes below succeed, so the test
    // stops here if there is one.
    ASSERT_FALSE(GR_D3D_Device);
    Matrix4 before, t, after;
    Matrix_Get(MATRIX_WORLD, before.data());
    Matrix_BuildTranslation(t.data(), 1, 2, 3);
    Matrix_Set(MATRIX_WORLD, t.data());
    Matrix_SetAll(t.data(), t.data(), t.data());
    Matrix_Get(MATRIX_WORLD, after.data());
    EXPECT_EQ(after, before);
}

TEST_F(GraphicsDeviceTest, MatrixSetKeepsTheDerivedMatrices)
{
    Matrix4 world, view, projection, got;
    Matrix_BuildTranslation(world.data(), 5, 6, 7);
    Matrix_BuildRotationZ(view.data(), 45);
    Matrix_BuildOrtho(projection.data(), 100, 50, 1, 10);

    Matrix_Set(MATRIX_WORLD, world.data());
    Matrix_Set(MATRIX_VIEW, view.data());
    // Read before a projection is set: the product with the initial identity is just world × view.
    Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, got.data());
    ExpectNear(got, Matrix_Product(world.data(), view.data()), "identity projection");
    Matrix_Set(MATRIX_PROJECTION, projection.data());
    Matrix_Get(MATRIX_WORLD_VIEW, got.data());
    ExpectNear(got, Matrix_Product(world.data(), view.data()), "world x view");
    // Kept as the expected world × view for the later checks, because got is reused for every
    // read.
    const Matrix4 wv = got;
    Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, got.data());
    ExpectNear(got, Matrix_Product(wv.data(), projection.data()), "world x view x projection");

    // Absent matrices are kept; the derived ones follow the new projection.
    Matrix4 projection2;
    Matrix_BuildOrtho(projection2.data(), 10, 10, 1, 10);
    Matrix_SetAll(nullptr, nullptr, projection2.data());
    Matrix_Get(MATRIX_WORLD, got.data());
    EXPECT_EQ(got, world);
    Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, got.data());
    ExpectNear(got, Matrix_Product(wv.data(), projection2.data()), "after SetAll");

    // Scripts and derived types cannot be written; unknown types read nothing.
    Matrix_Set(MATRIX_WORLD_VIEW, projection.data());
    Matrix_Get(MATRIX_WORLD_VIEW, got.data());
    ExpectNear(got, wv, "derived type written");
    Matrix4 untouched;
    untouched.fill(9.0f);
    // Types 5 and -1 do not exist, so the marker value 9 must still be in the buffer.
    Matrix_Get(5, untouched.data());
    Matrix_Get(-1, untouched.data());
    EXPECT_EQ(untouched[0], 9.0f);
}

TEST_F(GraphicsDeviceTest, MatrixWritesMarkTheMatrixConstantsStale)
{
    const Matrix4 identity = Identity();
    // Applying the state clears the stale flag. It is done again before SetAll, otherwise the flag
    // left by Matrix_Set would satisfy the last check.
    StateManager_Apply(true);
    ASSERT_EQ(StateManager_StaleFlags() & STATE_STALE_MATRICES, 0u);
    Matrix_Set(MATRIX_VIEW, identity.data());
    EXPECT_NE(StateManager_StaleFlags() & STATE_STALE_MATRICES, 0u);
    StateManager_Apply(true);
    Matrix_SetAll(nullptr, nullptr, identity.data());
    EXPECT_NE(StateManager_StaleFlags() & STATE_STALE_MATRICES, 0u);
}

}  // namespace
