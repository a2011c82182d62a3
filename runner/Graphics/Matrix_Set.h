#pragma once
// The five transformation matrices the shaders read. Every write first submits the open batch,
// because vertices already written were meant for the old matrices.
enum MatrixType : int {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,             // derived
    MATRIX_WORLD_VIEW_PROJECTION = 4,  // derived
    MATRIX_COUNT = 5,
};

// Type 0..2; without a device nothing is stored.
void Matrix_Set(int type, const float* m);
// Matrix_Set, then the visible bounds go stale (also without a device).
void Matrix_SetAndInvalidate(int type, const float* m);
// A null matrix keeps the one there.
void Matrix_SetAll(const float* world, const float* view, const float* projection);
// Type 0..4; other types read nothing.
void Matrix_Get(int type, float* out);
