/*
 * Holds the current transformation matrices in one static set and passes changes on to their
 * readers. A write flushes the vertex batch, stores the new matrices, rebuilds the two products,
 * uploads the set to the active shader and marks the state manager's matrices stale.
 * ScreenSpaceMatrices goes through the same get and set calls, so its swaps follow the same order.
 */
#include "runner/Graphics/Matrix_Set.h"

#include <cstring>

#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/VertexBuilder_Flush.h"

namespace {

struct MatrixSet {
    Matrix4 m[MATRIX_COUNT];
    MatrixSet()
    {
        for (Matrix4& each : m) Matrix_SetIdentity(each.data());
    }
};

MatrixSet& Matrices()
{
    // Built on first use with identities throughout, so a read before any write still gets valid
    // matrices.
    static MatrixSet set;
    return set;
}

void Copy(Matrix4& to, const float* from) { std::memcpy(to.data(), from, sizeof(Matrix4)); }

void DeriveWorldView(MatrixSet& s)
{
    Matrix_Multiply(s.m[MATRIX_WORLD_VIEW].data(), s.m[MATRIX_WORLD].data(), s.m[MATRIX_VIEW].data());
}

// Reads the world-view product, so DeriveWorldView must have run first whenever world or view
// changed.
void DeriveWorldViewProjection(MatrixSet& s)
{
    Matrix_Multiply(s.m[MATRIX_WORLD_VIEW_PROJECTION].data(), s.m[MATRIX_WORLD_VIEW].data(),
                    s.m[MATRIX_PROJECTION].data());
}

}  // namespace

void Matrix_Set(int type, const float* m)
{
    // The derived types are refused, since the products are rebuilt from the other three at every
    // write.
    if (!GR_D3D_Device || type < MATRIX_VIEW || type > MATRIX_WORLD) return;
    VertexBuilder_Flush();
    MatrixSet& s = Matrices();
    Copy(s.m[type], m);
    DeriveWorldView(s);
    DeriveWorldViewProjection(s);
    Shader_UploadMatrices();
    StateManager_MarkStale(STATE_STALE_MATRICES);
}

void Matrix_SetAndInvalidate(int type, const float* m)
{
    Matrix_Set(type, m);
    Graphics_InvalidateVisibleBounds();
}

void Matrix_SetAll(const float* world, const float* view, const float* projection)
{
    if (!GR_D3D_Device) return;
    VertexBuilder_Flush();
    MatrixSet& s = Matrices();
    if (world) Copy(s.m[MATRIX_WORLD], world);
    if (view) Copy(s.m[MATRIX_VIEW], view);
    if (projection) Copy(s.m[MATRIX_PROJECTION], projection);
    // A new projection alone leaves the world-view product valid.
    if (world || view) DeriveWorldView(s);
    DeriveWorldViewProjection(s);
    Shader_UploadMatrices();
    StateManager_MarkStale(STATE_STALE_MATRICES);
}

void Matrix_Get(int type, float* out)
{
    if (type < 0 || type >= MATRIX_COUNT) return;
    std::memcpy(out, Matrices().m[type].data(), sizeof(Matrix4));
}

ScreenSpaceMatrices::ScreenSpaceMatrices(const float* projection)
{
    // The old matrices must be read before Matrix_SetAll replaces them.
    Matrix_Get(MATRIX_WORLD, m_world);
    Matrix_Get(MATRIX_VIEW, m_view);
    Matrix_Get(MATRIX_PROJECTION, m_projection);
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetAll(identity, identity, projection ? projection : identity);
}

void ScreenSpaceMatrices::Restore()
{
    // After an explicit Restore the destructor does nothing, so it cannot overwrite matrices set
    // in between.
    if (m_restored) return;
    m_restored = true;
    Matrix_SetAll(m_world, m_view, m_projection);
}
