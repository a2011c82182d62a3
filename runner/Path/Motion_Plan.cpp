// Straight and potential-field planning for one instance.
#include <algorithm>
#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Object/Instance_Commands.h"

namespace {

// Moves one instance towards a goal, either straight or by trying directions to each side of the
// goal's, one step per call or as a whole path. The step functions move the instance for good. The
// path functions run the same moves on the real instance in a loop, record each position in a path
// and put the instance back when they return. Every move first passes Motion_FreeAt, and the
// turning limits come from one set of settings shared by all instances.
constexpr float kPi = 3.1415927f;
MotionSettings s_settings;

float DistanceTo(const CInstance* i, float x, float y)
{
    const float dx = x - i->x, dy = y - i->y;
    return std::sqrt(dx * dx + dy * dy);
}

// Exact equality is enough, because the last move sets the goal's own coordinates and not a
// computed point.
bool AtGoal(const CInstance* i, float xg, float yg) { return i->x == xg && i->y == yg; }

// Faces the point and moves there.
void MoveTo(CInstance* i, float x, float y)
{
    // The direction must be taken before the move; afterwards both points would be the same.
    i->SetDirection(Motion_PointDirection(i->x, i->y, x, y));
    i->SetPosition(x, y);
}

// The linear step after the at-goal test: true when the goal was within the step.
bool LinearMove(CInstance* i, float xg, float yg, float step, int32_t target, bool checkAll)
{
    const float d = DistanceTo(i, xg, yg);
    const bool within = step >= d;
    // From (0, 0) to (30, 40) the distance is 50, so a step of 10 lands on (6, 8). The division is
    // reached only when the step is shorter than the distance.
    const float x = within ? xg : i->x + (xg - i->x) * step / d;
    const float y = within ? yg : i->y + (yg - i->y) * step / d;
    if (Motion_FreeAt(i, x, y, target, checkAll)) MoveTo(i, x, y);
    return within;
}

// Tries directions ever further either side of the goal's; turns on the spot when none works.
void TurnSearch(CInstance* i, float xg, float yg, float step, int32_t target, bool checkAll)
{
    const float dir = Motion_PointDirection(i->x, i->y, xg, yg);
    // With the default step of 10 this tries 0, then 10 either side, up to 170. The first
    // direction that TryDirection accepts has already moved the instance, so the search ends
    // there.
    for (float offset = 0.0f; offset < 180.0f; offset += s_settings.rotationStep)
        if (Motion_TryDirection(dir - offset, i, step, target, checkAll) ||
            Motion_TryDirection(dir + offset, i, step, target, checkAll))
            return;
    // Turning brings other directions within the rotation limit for the next call.
    if (s_settings.rotateOnSpot) i->SetDirection(i->direction + s_settings.maxRotation);
}

// Puts the instance back where a path search found it.
struct Restore {
    CInstance* i;
    float x, y, direction;
    // Reads the state before the first trial move; the destructor then covers every return,
    // failures included.
    explicit Restore(CInstance* i) : i(i), x(i->x), y(i->y), direction(i->direction) {}
    ~Restore()
    {
        i->SetPosition(x, y);
        i->SetDirection(direction);
    }
};

void StartPath(CPath* path, const CInstance* i)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    // The path begins at the instance's own position, so this has to run before it is moved.
    path->AddPoint(i->x, i->y, 100.0f);
}

}  // namespace

const MotionSettings& Motion_Settings() { return s_settings; }

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot)
{
    // The floor of 1 matters most for the rotation step: at 0 the loop in TurnSearch would never
    // end.
    s_settings = {std::max(1.0f, maxRotation), std::max(1.0f, rotationStep), std::max(1.0f, ahead), rotateOnSpot};
}

bool Motion_FreeAt(CInstance* instance, float x, float y, int32_t target, bool checkAll)
{
    // The two place tests answer whether the spot is free, while the meeting test answers whether
    // something is hit, hence the negation below.
    if (target == -3)
        return checkAll ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
    return !Command_PlaceMeeting(instance, target, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    // Degrees run counter-clockwise with y growing downwards: right is 0, up 90, left 180, down
    // 270. Two equal points give 0.
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float a = float(std::atan2(dy, dx) * 180.0f / kPi);
    // From (0, 0) to (10, 10) the arc tangent is 45 and the result 315; to (10, -10) it is -45 and
    // the result 45.
    return a <= 0.0f ? -a : 360.0f - a;
}

bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t target, bool checkAll)
{
    if (AtGoal(instance, xg, yg)) return true;
    return LinearMove(instance, xg, yg, step, target, checkAll);
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t target,
                       bool checkAll)
{
    if (!path || step <= 0.0f) return false;
    const Restore restore(instance);
    StartPath(path, instance);
    for (;;) {
        if (AtGoal(instance, xg, yg)) break;
        const float x = instance->x, y = instance->y;
        if (LinearMove(instance, xg, yg, step, target, checkAll)) break;
        // No movement means the way is blocked, or the step is too small to change the
        // coordinates; either way further rounds would repeat this one.
        if (instance->x == x && instance->y == y) return false;
        path->AddPoint(instance->x, instance->y, 100.0f);
    }
    // The final move leaves the loop before its point is added, so the goal is added here.
    path->AddPoint(xg, yg, 100.0f);
    return true;
}

bool Motion_TryDirection(float direction, CInstance* instance, float step, int32_t target, bool checkAll)
{
    float d = direction, c = instance->direction;
    while (d <= 0.0f) d += 360.0f;
    while (d >= 360.0f) d -= 360.0f;
    while (c < 0.0f) c += 360.0f;
    while (c >= 360.0f) c -= 360.0f;
    // The shorter way round counts: 350 and 10 differ by 340, which becomes a turn of 20.
    float turn = std::fabs(c - d);
    if (turn > 180.0f) turn = 360.0f - turn;
    if (turn > s_settings.maxRotation) return false;
    const float r = direction * kPi / 180.0f;
    // The sine is negated because y grows downwards.
    const float dx = std::cos(r) * step, dy = -std::sin(r) * step;
    const float ahead = s_settings.ahead;
    // Looks further along first: a step of 4 with an ahead of 3 tests 12 away, so the instance
    // turns off before it touches an obstacle. Nothing is changed until both tests pass.
    if (!Motion_FreeAt(instance, instance->x + dx * ahead, instance->y + dy * ahead, target, checkAll)) return false;
    const float x = instance->x + dx, y = instance->y + dy;
    if (!Motion_FreeAt(instance, x, y, target, checkAll)) return false;
    instance->SetDirection(direction);
    instance->SetPosition(x, y);
    return true;
}

bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t target, bool checkAll)
{
    if (AtGoal(instance, xg, yg)) return true;
    // The last move goes straight onto the goal, without the rotation limit.
    if (step >= DistanceTo(instance, xg, yg)) {
        if (Motion_FreeAt(instance, xg, yg, target, checkAll)) MoveTo(instance, xg, yg);
        return true;
    }
    TurnSearch(instance, xg, yg, step, target, checkAll);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t target, bool checkAll)
{
    if (!path || factor < 1.0f || step <= 0.0f) return false;
    const Restore restore(instance);
    // A factor of 4 and a distance of 100 give up once the path grows longer than 400.
    const float maxLength = DistanceTo(instance, xg, yg) * factor;
    StartPath(path, instance);
    float previous = 0.0f;
    int32_t repeats = 0;
    for (;;) {
        if (AtGoal(instance, xg, yg)) break;
        if (step >= DistanceTo(instance, xg, yg)) {
            if (Motion_FreeAt(instance, xg, yg, target, checkAll)) MoveTo(instance, xg, yg);
            break;
        }
        TurnSearch(instance, xg, yg, step, target, checkAll);
        path->AddPoint(instance->x, instance->y, 100.0f);
        const float length = path->GetLength();
        if (length > maxLength) return false;
        // A length that stays the same means the instance only turned. It gets 100 such rounds in
        // a row to find a way, and the next one ends the search.
        if (length != previous) {
            previous = length;
            repeats = 0;
        } else if (++repeats > 100) {
            return false;
        }
    }
    path->AddPoint(xg, yg, 100.0f);
    return true;
}
