// Drawing a path as line strips sampled about every four pixels.
#include <algorithm>
#include <cmath>

#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Path/Path.h"

void CPath::Draw(float x, float y, bool absolute) const
{
    const long steps = std::lrint(m_length / 4.0f);
    if (steps <= 0) return;
    const int total = int(std::min<long>(steps, 0x7FFFFFFE)) + (m_closed ? 1 : 0);
    if (!absolute && !m_computed.empty()) x -= m_computed.front().x, y -= m_computed.front().y;
    const uint32_t colour = Draw_GetColour();
    const float dt = 1.0f / float(total);
    // One strip cannot pass the batch limit; longer paths go as consecutive strips, each
    // beginning with the vertex the one before ended on.
    const int perStrip = VertexBuilder_MaxBatchVerts();
    float t = 0.0f;
    int done = 0;
    Vertex16 last{};
    while (done < total) {
        const bool joined = done > 0;
        const int fresh = std::min(total - done, perStrip - (joined ? 1 : 0));
        const int count = fresh + (joined ? 1 : 0);
        auto* v = static_cast<Vertex16*>(
            VertexBuilder_Alloc(PRIM_LINESTRIP, TexturePage_WhiteTexture(), 16, count));
        if (!v) return;
        int k = 0;
        if (joined) v[k++] = last;
        for (int i = 0; i < fresh; ++i, t += dt) {
            float px, py, speed;
            GetPosition(t, &px, &py, &speed);
            v[k++] = {px + x, py + y, GR_Depth, colour};
        }
        last = v[count - 1];
        done += fresh;
    }
}
