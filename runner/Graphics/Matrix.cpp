/*
 * Builds and combines the 4 x 4 matrices in plain float arrays, with no state kept between calls.
 * The projection and translation builders start from the identity and overwrite just the elements
 * that differ, which is also what makes the identity their fallback for bad arguments. Look-at
 * works from three perpendicular axes made with the small vector helpers, and both perspective
 * builders share one routine for the depth terms. Depth runs from 0 at the near plane to 1 at the
 * far plane.
 */
#include "runner/Graphics/Matrix.h"

#include <cmath>
#include <cstring>

void Matrix_SetIdentity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix_Multiply(float* out, const float* a, const float* b)
{
    // Each element is a row of a times a column of b: out[6] is row 1 of a with column 2 of b. The
    // inputs are still being read while out fills up.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] +
                             a[r * 4 + 3] * b[12 + c];
}

Matrix4 Matrix_Product(const float* a, const float* b)
{
    Matrix4 out;
    Matrix_Multiply(out.data(), a, b);
    return out;
}

bool Matrix_Invert(float* m)
{
    // The cofactors go to a local array because every one of them reads the original m. They are
    // stored already transposed, so inv[4] belongs to m[1].
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expansion along the first row reuses four finished cofactors. For a diagonal of 2, 2, 2, 1,
    // inv[0] is 4 and det is 8, so the result starts with 4 / 8 = 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is refused; a nearly singular matrix goes on with a very large scale.
    if (det == 0.0f) return false;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * scale;
    return true;
}

void Matrix_BuildTranslation(float* out, float x, float y, float z)
{
    Matrix_SetIdentity(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

// With row vectors, 90 degrees takes the point (1, 0, 0) to (0, -1, 0).
void Matrix_BuildRotationZ(float* out, float degrees)
{
    const float a = degrees * 3.14159265358979323846f / 180.0f;
    Matrix_SetIdentity(out);
    out[0] = std::cos(a);
    out[1] = -std::sin(a);
    out[4] = std::sin(a);
    out[5] = std::cos(a);
}

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Normalise(Vec3 v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction and comes back unchanged instead of being divided by zero.
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void Matrix_BuildLookAt(float* out, const float* eye, const float* at, const float* up)
{
    const Vec3 e{eye[0], eye[1], eye[2]};
    const Vec3 f = Normalise({at[0] - e.x, at[1] - e.y, at[2] - e.z});
    // The operand order sets the handedness: up (0, 1, 0) crossed with forward (0, 0, 1) gives
    // right (1, 0, 0). If up is parallel to the view direction the product is zero, and so are the
    // right and up axes of the result.
    const Vec3 r = Normalise(Cross(Normalise({up[0], up[1], up[2]}), f));
    const Vec3 s = Normalise(Cross(f, r));
    // The axes stand in columns, and the last row moves the eye to the origin. An eye at (0, 0,
    // -10) looking along +z gives 10 in element 14, so the world origin lands at depth 10.
    const float rows[16] = {r.x, s.x, f.x, 0.0f,  //
                            r.y, s.y, f.y, 0.0f,  //
                            r.z, s.z, f.z, 0.0f,  //
                            -Dot(r, e), -Dot(s, e), -Dot(f, e), 1.0f};
    std::memcpy(out, rows, sizeof rows);
}

void Matrix_BuildOrtho(float* out, float width, float height, float znear, float zfar)
{
    Matrix_SetIdentity(out);
    if (width == 0.0f || height == 0.0f || znear == zfar) return;
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    // With planes 1 and 101 the scale is 0.01 and the offset -0.01, so z = 1 gives 0 and z = 101
    // gives 1.
    out[10] = 1.0f / (zfar - znear);
    out[14] = znear / (znear - zfar);
}

namespace {

// Element 11 copies z into w, so the later divide by w shrinks distant points. With planes 1 and
// 101, z = 101 gives (102.01 - 1.01) / 101 = 1. The planes must differ, which both callers check
// first.
void PerspectiveDepth(float* out, float znear, float zfar)
{
    out[10] = zfar / (zfar - znear);
    out[11] = 1.0f;
    out[14] = -znear * zfar / (zfar - znear);
    out[15] = 0.0f;
}

}  // namespace

void Matrix_BuildPerspective(float* out, float width, float height, float znear, float zfar)
{
    Matrix_SetIdentity(out);
    if (width == 0.0f || height == 0.0f || znear == zfar) return;
    // Width and height are measured at the near plane: x = width / 2 at z = znear gives znear, and
    // dividing by w = znear makes 1.
    out[0] = 2.0f * znear / width;
    out[5] = 2.0f * znear / height;
    PerspectiveDepth(out, znear, zfar);
}

void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float znear, float zfar)
{
    Matrix_SetIdentity(out);
    if (fovRadians == 0.0f || aspect == 0.0f || znear == zfar) return;
    // The angle is the full vertical one and aspect is width over height. At 90 degrees y is 1,
    // and an aspect of 2 makes the x scale 0.5.
    const float y = 1.0f / std::tan(fovRadians / 2.0f);
    out[0] = y / aspect;
    out[5] = y;
    PerspectiveDepth(out, znear, zfar);
}
