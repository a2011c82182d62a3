// Instances following a path: the start and the step of CInstance's path motion.
#include "runner/Path/Path_Follow.h"

#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Path/Path.h"

namespace {
constexpr float kPi = 3.1415927f;
}  // namespace

// Fills the path state the per-step function reads. The state's offset is where position 0 of the
// path lands, so a relative start puts the path's first point on the instance, while an absolute
// one keeps the path's own first point.
void Instance_StartPath(CInstance* inst, int32_t path, float pathSpeed, float pathScale, float orientation,
                        bool relative, int32_t endAction)
{
    PathFollowState* state = inst->GetPathState();
    state->pathIndex = path;
    if (path < 0) return;
    const CPath* stub = Path_Get(path);
    // Written as a negated comparison so a NaN length is refused along with zero; the step divides
    // by this length.
    if (!stub || !(stub->GetLength() > 0.0f)) {
        state->pathIndex = -1;
        return;
    }
    state->speed = pathSpeed;
    // Positions run from 0 to 1 along the path, so a backward speed begins at the far end.
    state->position = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    state->positionPrevious = state->position;
    state->scale = pathScale;
    if (pathScale < 0.0f) {
        state->pathIndex = -1;
        return;
    }
    state->orientation = orientation;
    state->endAction = endAction;
    if (relative) {
        state->xOffset = inst->x;
        state->yOffset = inst->y;
    } else {
        float px, py, factor;
        stub->GetPosition(pathSpeed < 0.0f ? 1.0f : 0.0f, &px, &py, &factor);
        inst->SetPosition(px, py);
        stub->GetPosition(0.0f, &state->xOffset, &state->yOffset, &factor);
    }
}

// Advances the position, applies the end action if an end was reached, then places the instance
// from the resulting position.
bool Path_StepInstance(CInstance* inst)
{
    PathFollowState* state = inst->pathState;
    if (!state) return false;
    const CPath* path = Path_Get(state->pathIndex);
    if (!path || !(path->GetLength() > 0.0f)) return false;
    const float a = state->orientation * kPi / 180.0f;
    float px, py, factor;
    path->GetPosition(state->position, &px, &py, &factor);
    // A zero scale would divide by zero; such a path does not move.
    const float step = state->scale != 0.0f ? factor / (state->scale * 100.0f) * state->speed : 0.0f;
    // Dividing by the scale keeps the distance covered equal to the speed. With factor 100, speed
    // 4, scale 2 and length 200 the step is 2, the position grows by 0.01, and the scaled path
    // moves 4 pixels.
    inst->SetPathPosition(state->position + step / path->GetLength());

    bool ended = false;
    float& pos = state->position;
    if ((pos <= 0.0f || pos >= 1.0f) && state->speed != 0.0f) {
        ended = true;
        const bool atStart = pos < 0.0f || (pos == 0.0f && state->speed < 0.0f);
        const bool atEnd = pos > 1.0f || (pos == 1.0f && state->speed > 0.0f);
        if (atStart || atEnd) {
            switch (state->endAction) {
            case 0:
                pos = atStart ? 0.0f : 1.0f;
                state->pathIndex = -1;
                break;
            // Wraps round keeping the overshoot: 1.03 becomes 0.03.
            case 1: pos = atStart ? pos + 1.0f : pos - 1.0f; break;
            case 2: {
                float x0, y0, x1, y1;
                path->GetPosition(0.0f, &x0, &y0, &factor);
                path->GetPosition(1.0f, &x1, &y1, &factor);
                // Each lap shifts the offset by the turned and scaled vector from start to end, so
                // the next lap begins where this one finished.
                const float dx = x1 - x0, dy = y1 - y0;
                const float cx = (std::cos(a) * dx + std::sin(a) * dy) * state->scale;
                const float cy = (std::cos(a) * dy - std::sin(a) * dx) * state->scale;
                if (atStart) {
                    pos += 1.0f;
                    state->xOffset -= cx;
                    state->yOffset -= cy;
                } else {
                    state->xOffset += cx;
                    state->yOffset += cy;
                    pos -= 1.0f;
                }
                break;
            }
            case 3:
                if (atStart) {
                    // Reflects the overshoot and reverses: -0.03 becomes 0.03, and at the far end
                    // 1.03 becomes 0.97.
                    pos = -pos;
                    state->speed = std::fabs(state->speed);
                } else {
                    state->speed = -std::fabs(state->speed);
                    pos = 2.0f - pos;
                }
                break;
            default:
                pos = 1.0f;
                state->pathIndex = -1;
                break;
            }
        }
    }
    float x0, y0;
    // An end action may just have taken the instance off the path, but the local pointer still
    // serves to place it at its final point.
    path->GetPosition(pos, &px, &py, &factor);
    path->GetPosition(0.0f, &x0, &y0, &factor);
    px -= x0;
    py -= y0;
    // Turns about the path's first point: at 90 degrees (10, 0) becomes (0, -10).
    const float tx = (std::cos(a) * px + std::sin(a) * py) * state->scale + state->xOffset;
    const float ty = (std::cos(a) * py - std::sin(a) * px) * state->scale + state->yOffset;
    // The displacement has to be read before SetPosition moves the instance.
    inst->SetHSpeed(tx - inst->x);
    inst->SetVSpeed(ty - inst->y);
    if (inst->speed != 0.0f) {
        inst->speed = 0.0f;
        inst->ComputeComponents();
    }
    inst->SetPosition(tx, ty);
    return ended;
}
