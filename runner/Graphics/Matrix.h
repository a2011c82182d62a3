#pragma once
// 4 x 4 float matrices, row-major (element [r * 4 + c]). Points are row vectors multiplied on
// the left, so a translation sits in elements 12..14 and a x b applies a first. Builders are
// left-handed: the camera looks along +z.
#include <array>

using Matrix4 = std::array<float, 16>;

void Matrix_SetIdentity(float* m);
// out must not alias a or b.
void Matrix_Multiply(float* out, const float* a, const float* b);
Matrix4 Matrix_Product(const float* a, const float* b);
// In place, by cofactors; a zero determinant answers false and leaves m as it was.
bool Matrix_Invert(float* m);

void Matrix_BuildTranslation(float* out, float x, float y, float z);
void Matrix_BuildRotationZ(float* out, float degrees);
void Matrix_BuildLookAt(float* out, const float* eye, const float* at, const float* up);
// Degenerate sizes or planes give the identity.
void Matrix_BuildOrtho(float* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(float* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float znear, float zfar);
