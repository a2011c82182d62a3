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

// Identity world and view, and the projection given (identity when null), for a quad drawn in
// screen or clip space; the old three come back at Restore or when it goes.
class ScreenSpaceMatrices {
public:
    explicit ScreenSpaceMatrices(const float* projection = nullptr);
    ~ScreenSpaceMatrices() { Restore(); }
    ScreenSpaceMatrices(const ScreenSpaceMatrices&) = delete;
    ScreenSpaceMatrices& operator=(const ScreenSpaceMatrices&) = delete;
    void Restore();

private:
    float m_world[16], m_view[16], m_projection[16];
    bool m_restored = false;
};
