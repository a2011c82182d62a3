/*
 * Moves or steers one instance for the motion commands, either through SetPosition or through its
 * speed and direction setters. Headings are in degrees and y grows downward, so the sine is
 * subtracted: 90 points up the screen. Commands that look for obstacles go through FreeAt, whose
 * againstAll flag widens the test from solid instances to all, except random placing, which tests
 * solid ones only. The bounce commands change the heading and leave the travelling to later
 * movement, while the others that set a position do so at once.
 */
#include "runner/Run/Run_CommandsMotion.h"

#include <cmath>

#include "runner/Base/Common.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Object/Instance_Query.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr int32_t kDefaultSteps = 1000;

bool RequireInstance(const CInstance* self)
{
    if (self && self->kind == OBJECT_KIND_INSTANCE) return true;
    VM_Error("current self is not an instance");
    return false;
}

bool FreeAt(CInstance* self, float x, float y, bool againstAll)
{
    return againstAll ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

// Halves round away from zero: 2.5 gives 3 steps, while 0.4 gives 0 and so no movement.
int32_t StepCount(float maxDistance) { return maxDistance <= 0.0f ? kDefaultSteps : int32_t(std::lround(maxDistance)); }

// Nearest, ties to even.
float RoundEven(float v) { return std::nearbyint(v); }

// Looks one step of the present speed ahead from where the instance stands now, so a bounce must
// roll back a blocked position before it scans angles.
bool AngleFree(CInstance* self, float degrees, bool againstAll)
{
    const float a = degrees * kPi / 180.0f;
    return FreeAt(self, self->x + std::cos(a) * self->speed, self->y - std::sin(a) * self->speed, againstAll);
}
}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool againstAll)
{
    if (!RequireInstance(self)) return;
    const float a = direction * kPi / 180.0f;
    const float dx = std::cos(a), dy = -std::sin(a);
    const int32_t steps = StepCount(maxDistance);
    // An instance that starts in contact stays put. Past this test it stands on a free place
    // before each step, and the loop keeps that by testing the next place before taking it.
    if (!FreeAt(self, self->x, self->y, againstAll)) return;
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = self->x + dx, ny = self->y + dy;
        if (!FreeAt(self, nx, ny, againstAll)) break;
        self->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool againstAll)
{
    if (!RequireInstance(self)) return;
    const float a = direction * kPi / 180.0f;
    const float dx = std::cos(a), dy = -std::sin(a);
    const int32_t steps = StepCount(maxDistance);
    // The current place is tested before each step, so a free instance does not move; when the
    // steps run out it stays at the last place reached, free or not.
    for (int32_t i = 0; i < steps && !FreeAt(self, self->x, self->y, againstAll); ++i)
        self->SetPosition(self->x + dx, self->y + dy);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    if (!self || self->kind != OBJECT_KIND_INSTANCE) return;
    // The offset to the point supplies the heading, so the speed goes in last: an offset of (30,
    // 40) with speed 5 ends as (3, 4).
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    if (!RequireInstance(self)) return;
    float x = self->x, y = self->y;
    // With a snap of 16, 24 becomes 32 (1.5 rounds to 2) and 40 also becomes 32 (2.5 rounds to 2).
    // A snap of 0 or less leaves that coordinate alone.
    if (hsnap > 0.0f) x = RoundEven(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = RoundEven(y / vsnap) * vsnap;
    self->SetPosition(x, y);
}

void Command_MoveBounce(CInstance* self, bool advanced, bool againstAll)
{
    if (!RequireInstance(self)) return;
    bool blocked = false;
    if (!FreeAt(self, self->x, self->y, againstAll)) {
        self->SetPosition(self->xprevious, self->yprevious);
        blocked = true;
    }
    if (advanced) {
        const float c = RoundEven(self->direction / 10.0f) * 10.0f;
        // Without a free angle g stays c - 350 and h becomes c + 350, which cancel out below to c
        // + 180, straight back.
        float g = c - 350.0f;
        for (int32_t k = 1; k <= 35; ++k) {
            if (AngleFree(self, c - 10.0f * float(k), againstAll)) {
                g = c - 10.0f * float(k);
                break;
            }
            blocked = true;
        }
        float h = c + 350.0f;
        bool hFree = false;
        for (int32_t k = 1; k <= 35; ++k) {
            if (AngleFree(self, c + 10.0f * float(k), againstAll)) {
                h = c + 10.0f * float(k);
                hFree = true;
                break;
            }
            blocked = true;
        }
        if (hFree && !blocked) return;
        // Mirrors the heading about the surface lying between the two free angles. Falling at 270
        // onto a flat floor with g = 180 and h = 360 gives 450, the same heading as 90.
        self->SetDirection(h + g + 180.0f - c);
        return;
    }
    // Each axis is tried alone to find which one is blocked. When both are free but the combined
    // step is not, a corner was hit and both speeds reverse.
    const bool freeH = FreeAt(self, self->x + self->hspeed, self->y, againstAll);
    const bool freeV = FreeAt(self, self->x, self->y + self->vspeed, againstAll);
    if (freeH && freeV) {
        if (FreeAt(self, self->x + self->hspeed, self->y + self->vspeed, againstAll)) return;
        self->SetHSpeed(-self->hspeed);
        self->SetVSpeed(-self->vspeed);
    } else if (freeH) {
        self->SetVSpeed(-self->vspeed);
    } else if (freeV) {
        self->SetHSpeed(-self->hspeed);
    } else {
        self->SetHSpeed(-self->hspeed);
        self->SetVSpeed(-self->vspeed);
    }
}

void Command_MoveRandom(CInstance* self, float hsnap, float vsnap)
{
    if (!g_CurrentRoom || !self || self->kind != OBJECT_KIND_INSTANCE) return;
    float xlow = 0.0f, xhigh = float(g_CurrentRoom->width);
    float ylow = 0.0f, yhigh = float(g_CurrentRoom->height);
    if (Sprite_Exists(self->spriteIndex) || Sprite_Exists(self->maskIndex)) {
        // The bounds are read directly below, so a stale box has to be recomputed first.
        if (self->instanceFlags & INSTANCE_BBOX_DIRTY) self->Compute_BoundingBox(true);
        // The limits are for the origin, not the box: with a box 16 to either side of x in a room
        // 640 wide, x ranges from 16 to 624.
        xlow = std::round(self->x - self->bboxLeft);
        xhigh = std::round(float(g_CurrentRoom->width) + self->x - self->bboxRight);
        ylow = std::round(self->y - self->bboxTop);
        yhigh = std::round(float(g_CurrentRoom->height) + self->y - self->bboxBottom);
    }
    // A box as wide (high) as the room leaves one place for that coordinate: the low end.
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        float x = xlow + float(Random_Int(int(xhigh - xlow)));
        float y = ylow + float(Random_Int(int(yhigh - ylow)));
        // Snapping down comes before the test, so the place tested is the place taken.
        if (hsnap > 0.0f) x = hsnap * std::floor(x / hsnap);
        if (vsnap > 0.0f) y = vsnap * std::floor(y / vsnap);
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin)
{
    if (!g_CurrentRoom || !self || self->kind != OBJECT_KIND_INSTANCE) return;
    const float w = float(g_CurrentRoom->width), h = float(g_CurrentRoom->height);
    float x = self->x, y = self->y;
    if (horizontal) {
        // With a width of 640 and margin 16, x = -20 becomes 652. Exactly -16 or 656 stays, and
        // one call shifts by at most one span in a direction.
        if (x < -margin) x += w + 2.0f * margin;
        if (x > w + margin) x -= w + 2.0f * margin;
    }
    if (vertical) {
        if (y < -margin) y += h + 2.0f * margin;
        if (y > h + margin) y -= h + 2.0f * margin;
    }
    self->SetPosition(x, y);
}
