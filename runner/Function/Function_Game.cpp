/*
 * Implements the game-level script built-ins: movement, path and grid planning, collision and
 * instance queries, instance creation and activation, rooms, saving, and point or rectangle tests.
 * A typical built-in converts its RValue arguments to plain values, hands them to a command
 * function and writes the answer into result. Self may be null or something other than an
 * instance, so code here that uses its position or box checks first. Queries by target walk an
 * InstanceIterator, and the list forms of the collision queries share one writer.
 * InitGameFunctions registers the whole table, while Instance_Exists and Instance_Number also
 * serve callers outside it.
 */
#include "runner/Function/Function_Game.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Path/Path_Follow.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "runner/Run/Run_CommandsMotion.h"
#include "runner/Object/Instance_Query.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Tables.h"

namespace {
// The id answered when no instance is found. F_PlaceMeeting also accepts it as a target that
// matches nothing.
constexpr int32_t kNone = -4;

// Narrows to single precision, which holds whole numbers exactly only up to 16777216; a script's
// 16777217 arrives as 16777216.
float F(RValue* args, int i) { return float(Arg_GetFloat(args, i)); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }
bool B(RValue* args, int i) { return Arg_GetBool(args, i); }

// Self is typed as CInstance* but can be null or another kind of object, so this test has to come
// before its instance fields are used.
bool IsInstance(const CInstance* i) { return i && i->kind == OBJECT_KIND_INSTANCE; }

// Turns a query's instance pointer into the script's answer: its id, or -4 for null.
double IdOf(const CInstance* found) { return found ? found->id : kNone; }

// Appends the ids to the user's list, nearest to the reference point first when ordered;
// answers through result the number found. A missing list leaves the result undefined.
void Collision_WriteList(RValue* result, InstanceList* found, int32_t listIndex, bool ordered, float rx, float ry)
{
    // The list is looked up after the query has run, so a bad index costs the search but changes
    // nothing.
    CDS_List* list = DsList_Get(listIndex);
    if (!list) return;
    std::vector<std::pair<float, int32_t>> items;
    items.reserve(size_t(found->count));
    for (int32_t k = 0; k < found->count; ++k) {
        const CInstance* i = found->items[k];
        const float dx = i->x - rx, dy = i->y - ry;
        // Squared distance gives the same order as true distance and saves a square root: an
        // offset of (3, 4) is stored as 25. The id is kept beside it, so sorting needs no further
        // look at the instances.
        items.emplace_back(dx * dx + dy * dy, i->id);
    }
    // The stable sort keeps instances at equal distance in the order the query found them.
    // Unordered calls keep that order throughout.
    if (ordered)
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& item : items) {
        const RValue id = RValue_Real(item.second);
        list->Add(&id);
    }
    // This is the number found by this query, not the size of the list. Two hits added to a list
    // of three leave five entries and answer 2.
    RValue_SetReal(result, found->count);
}

bool PathChecked(int32_t path)
{
    // Must come before Path_Get in the planners that write into a path. VM_Error returns here, so
    // callers have to stop on false.
    if (Path_Exists(path)) return true;
    VM_Error("Trying to assign to a non-existing path.");
    return false;
}

BUILTIN(F_MoveRandom) { Command_MoveRandom(self, F(args, 0), F(args, 1)); }

BUILTIN(F_PlaceFree) { RValue_SetReal(result, Command_PlaceFree(self, F(args, 0), F(args, 1)) ? 1 : 0); }

BUILTIN(F_PlaceEmpty)
{
    // The target is optional: without a third argument it is -3, the value this file also uses for
    // any instance.
    const int32_t target = argc > 2 ? I(args, 2) : -3;
    RValue_SetReal(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1), target) ? 1 : 0);
}

BUILTIN(F_PlaceMeeting)
{
    const float x = F(args, 0), y = F(args, 1);
    int32_t target = I(args, 2);
    // -1 and -2 stand for self and other and are replaced by concrete ids, because the command
    // receives no other. If the matching pointer is null, the number goes on unchanged.
    if (target == -1 && self) target = self->id;
    else if (target == -2 && other) target = other->id;
    // "No instance" can never be met, so the answer is 0 without a collision test. This comes
    // after the replacement above, so it judges the final target.
    if (target == kNone) {
        RValue_SetReal(result, 0);
        return;
    }
    RValue_SetReal(result, Command_PlaceMeeting(self, target, x, y) ? 1 : 0);
}

BUILTIN(F_PlaceSnapped)
{
    const float hsnap = F(args, 0), vsnap = F(args, 1);
    // Anything that is not an instance answers 0.
    bool snapped = IsInstance(self);
    // Compares the position with its nearest multiple of the step, from either side. With a step
    // of 16, x = 33 rounds to 32 and misses by 1, while x = 31.9995 misses by 0.0005 and passes. A
    // step of zero or less skips its axis, which also avoids dividing by zero; with both skipped,
    // any instance counts as snapped.
    if (snapped && hsnap > 0.0f) snapped = std::fabs(self->x - std::nearbyint(self->x / hsnap) * hsnap) < 0.001f;
    if (snapped && vsnap > 0.0f) snapped = std::fabs(self->y - std::nearbyint(self->y / vsnap) * vsnap) < 0.001f;
    RValue_SetReal(result, snapped ? 1 : 0);
}

BUILTIN(F_MoveSnap) { Command_MoveSnap(self, F(args, 0), F(args, 1)); }
BUILTIN(F_MoveTowardsPoint) { Command_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2)); }
// The solid and all variants of contact, outside and bounce share one command each and differ only
// in the final flag, false for solid and true for all.
BUILTIN(F_MoveContactSolid) { Command_MoveContact(self, F(args, 0), F(args, 1), false); }
BUILTIN(F_MoveContactAll) { Command_MoveContact(self, F(args, 0), F(args, 1), true); }
BUILTIN(F_MoveOutsideSolid) { Command_MoveOutside(self, F(args, 0), F(args, 1), false); }
BUILTIN(F_MoveOutsideAll) { Command_MoveOutside(self, F(args, 0), F(args, 1), true); }
BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, B(args, 0), false); }
BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, B(args, 0), true); }
BUILTIN(F_MoveWrap) { Command_MoveWrap(self, B(args, 0), B(args, 1), F(args, 2)); }

BUILTIN(F_MotionSet)
{
    // The arguments are converted before self is checked, so whatever the getters do with a bad
    // argument happens even when there is no instance to move.
    const float direction = F(args, 0), speed = F(args, 1);
    if (!IsInstance(self)) return;
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

BUILTIN(F_MotionAdd)
{
    const float direction = F(args, 0), speed = F(args, 1);
    if (IsInstance(self)) self->AddMotion(direction, speed);
}

BUILTIN(F_DistanceToPoint)
{
    const float x = F(args, 0), y = F(args, 1);
    // Without an instance there is no box to measure from, and result is left as the caller set
    // it.
    if (!IsInstance(self)) return;
    // The box is refreshed only when marked dirty; without this step the distance could be
    // measured from where the instance used to be.
    if (self->instanceFlags & INSTANCE_BBOX_DIRTY) self->Compute_BoundingBox(true);
    // Each axis stays 0 while the point lies between the two edges, so a point inside the box
    // answers 0. A point 3 right of the right edge and 4 below the bottom edge gives dx 3 and dy
    // 4, hence 5.
    double dx = 0.0, dy = 0.0;
    if (x < self->bboxLeft) dx = double(x) - self->bboxLeft;
    else if (x > self->bboxRight) dx = double(x) - self->bboxRight;
    if (y < self->bboxTop) dy = double(y) - self->bboxTop;
    else if (y > self->bboxBottom) dy = double(y) - self->bboxBottom;
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_DistanceToObject)
{
    const int32_t target = I(args, 0);
    // This start value is also the answer when self is no instance or no live target exists, and
    // it caps any larger distance.
    float best = 1000000.0f;
    if (IsInstance(self)) {
        InstanceIterator it;
        for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance()) {
            // The iterator can yield objects of other kinds, so the kind is checked before the
            // cast. Instances that are not live are passed over, but self is not excluded here.
            if (object->kind != OBJECT_KIND_INSTANCE) continue;
            CInstance* i = static_cast<CInstance*>(object);
            if (i->IsLive()) best = std::min(best, Instance_BboxDistance(self, i));
        }
    }
    RValue_SetReal(result, best);
}

BUILTIN(F_PathStart)
{
    const int32_t path = I(args, 0);
    const float speed = F(args, 1);
    const int32_t endAction = I(args, 2);
    const bool absolute = B(args, 3);
    // The script's flag means absolute and the callee's parameter is its opposite, hence the
    // negation. The path index is not put through PathChecked, unlike in the planners below.
    if (IsInstance(self)) Instance_StartPath(self, path, speed, 1.0f, 0.0f, !absolute, endAction);
}

BUILTIN(F_PathEnd)
{
    // Ending a path is done by starting path -1 at speed 0, so Instance_StartPath must go on
    // accepting -1.
    if (IsInstance(self)) Instance_StartPath(self, -1, 0.0f, 1.0f, 0.0f, false, 0);
}

// The plain planners avoid every instance (check all) or only solid ones; the object forms
// avoid the object's instances.
constexpr int32_t kAnyInstance = -3;

using StepPlanner = bool (*)(CInstance*, float, float, float, int32_t, bool);
// One body serves four built-ins. Argument 3 has two readings: the object forms take it as the
// target and always pass all as true, while the plain forms take it as the all flag and aim at any
// instance. Self that is not an instance leaves result untouched.
template <StepPlanner Plan, bool Object>
void MpStep(RValue* result, CInstance* self, RValue* args)
{
    const float xg = F(args, 0), yg = F(args, 1), step = F(args, 2);
    const int32_t target = Object ? I(args, 3) : kAnyInstance;
    const bool all = Object || B(args, 3);
    if (IsInstance(self)) RValue_SetReal(result, Plan(self, xg, yg, step, target, all) ? 1 : 0);
}
BUILTIN(F_MpLinearStep) { MpStep<Motion_LinearStep, false>(result, self, args); }
BUILTIN(F_MpLinearStepObject) { MpStep<Motion_LinearStep, true>(result, self, args); }
// Same scheme as MpStep, but the path comes first, so every later argument sits one place further
// on and the target or all flag is argument 4. A missing path raises its error before self is
// looked at.
template <bool Object>
void MpLinearPath(RValue* result, CInstance* self, RValue* args)
{
    const int32_t path = I(args, 0);
    if (!PathChecked(path)) return;
    const float xg = F(args, 1), yg = F(args, 2), step = F(args, 3);
    const int32_t target = Object ? I(args, 4) : kAnyInstance;
    const bool all = Object || B(args, 4);
    if (IsInstance(self))
        RValue_SetReal(result, Motion_LinearPath(self, Path_Get(path), xg, yg, step, target, all) ? 1 : 0);
}
BUILTIN(F_MpLinearPath) { MpLinearPath<false>(result, self, args); }
BUILTIN(F_MpLinearPathObject) { MpLinearPath<true>(result, self, args); }
BUILTIN(F_MpPotentialSettings) { Motion_PotentialSettings(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
BUILTIN(F_MpPotentialStep) { MpStep<Motion_PotentialStep, false>(result, self, args); }
BUILTIN(F_MpPotentialStepObject) { MpStep<Motion_PotentialStep, true>(result, self, args); }
// The extra factor takes argument 4 and pushes the target or all flag to argument 5. Otherwise the
// order of checks is that of MpLinearPath.
template <bool Object>
void MpPotentialPath(RValue* result, CInstance* self, RValue* args)
{
    const int32_t path = I(args, 0);
    if (!PathChecked(path)) return;
    const float xg = F(args, 1), yg = F(args, 2), step = F(args, 3), factor = F(args, 4);
    const int32_t target = Object ? I(args, 5) : kAnyInstance;
    const bool all = Object || B(args, 5);
    if (IsInstance(self))
        RValue_SetReal(result,
                       Motion_PotentialPath(self, Path_Get(path), xg, yg, step, factor, target, all) ? 1 : 0);
}
BUILTIN(F_MpPotentialPath) { MpPotentialPath<false>(result, self, args); }
BUILTIN(F_MpPotentialPathObject) { MpPotentialPath<true>(result, self, args); }

BUILTIN(F_MpGridCreate)
{
    // The grid built-ins work on a grid number and do not need a calling instance, so they have no
    // IsInstance check. Only F_MpGridAddInstances uses self and other, to resolve its target.
    RValue_SetReal(result, Grid_Create(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
BUILTIN(F_MpGridDestroy) { Grid_Destroy(I(args, 0)); }
BUILTIN(F_MpGridClearAll) { Grid_ClearAll(I(args, 0)); }
BUILTIN(F_MpGridClearCell) { Grid_ClearCell(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_MpGridClearRectangle) { Grid_ClearRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4)); }
BUILTIN(F_MpGridAddCell) { Grid_AddCell(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_MpGridGetCell) { RValue_SetReal(result, Grid_GetCell(I(args, 0), I(args, 1), I(args, 2))); }
BUILTIN(F_MpGridAddRectangle) { Grid_AddRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4)); }
BUILTIN(F_MpGridAddInstances)
{
    const int32_t grid = I(args, 0), target = I(args, 1);
    const bool precise = B(args, 2);
    InstanceIterator it;
    // Adds every live instance the target covers, one call each; a target that matches nothing
    // leaves the grid as it was.
    for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance()) {
        if (object->kind != OBJECT_KIND_INSTANCE) continue;
        CInstance* i = static_cast<CInstance*>(object);
        if (i->IsLive()) Grid_AddInstance(grid, i, precise);
    }
}
BUILTIN(F_MpGridPath)
{
    const int32_t grid = I(args, 0), path = I(args, 1);
    // The path is checked before Path_Get hands it to the search, which is to fill it. The grid
    // number goes on as given.
    if (!PathChecked(path)) return;
    const bool found =
        Grid_Path(grid, Path_Get(path), I(args, 2), I(args, 3), I(args, 4), I(args, 5), B(args, 6));
    RValue_SetReal(result, found ? 1 : 0);
}
BUILTIN(F_MpGridDraw) { Grid_Draw(I(args, 0)); }
BUILTIN(F_MpGridToDsGrid) { Grid_ToDsGrid(I(args, 0), I(args, 1)); }

// collision_point and the shapes that follow share argument layouts.
template <bool List>
void CollisionPoint(RValue* result, CInstance* self, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2);
    const bool precise = B(args, 3), notMe = B(args, 4);
    // With a null list the query's returned instance is the answer. The list form ignores that
    // return value and reads the collected instances instead, along with two more arguments, the
    // list index and the ordered flag.
    if (!List) {
        RValue_SetReal(result, IdOf(Command_CollisionPoint(self, x, y, target, precise, notMe, nullptr)));
        return;
    }
    const int32_t list = I(args, 5);
    const bool ordered = B(args, 6);
    InstanceList found;
    Command_CollisionPoint(self, x, y, target, precise, notMe, &found);
    // The tested point is itself the reference for ordering by distance.
    Collision_WriteList(result, &found, list, ordered, x, y);
}

using ShapeQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, InstanceList*);

// The query is a template argument, so rectangle, ellipse and line share this body as long as
// their commands keep the ShapeQuery signature. FromStart picks the reference point for ordered
// lists.
template <bool List, ShapeQuery Query, bool FromStart>
void CollisionShape(RValue* result, CInstance* self, RValue* args)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const int32_t target = I(args, 4);
    const bool precise = B(args, 5), notMe = B(args, 6);
    if (!List) {
        RValue_SetReal(result, IdOf(Query(self, x1, y1, x2, y2, target, precise, notMe, nullptr)));
        return;
    }
    const int32_t list = I(args, 7);
    const bool ordered = B(args, 8);
    InstanceList found;
    Query(self, x1, y1, x2, y2, target, precise, notMe, &found);
    // A line sorts its hits from its first end, which gives the order met along a ray; the other
    // shapes sort from their centre. For corners (0, 0) and (10, 20) that means (0, 0) for a line
    // and (5, 10) for a rectangle or ellipse.
    if (FromStart) Collision_WriteList(result, &found, list, ordered, x1, y1);
    else Collision_WriteList(result, &found, list, ordered, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f);
}

template <bool List>
void CollisionCircle(RValue* result, CInstance* self, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    const int32_t target = I(args, 3);
    const bool precise = B(args, 4), notMe = B(args, 5);
    if (!List) {
        // A circle is tested as the ellipse filling its bounding square: centre (10, 20) with
        // radius 5 becomes the corners (5, 15) and (15, 25).
        RValue_SetReal(result, IdOf(Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notMe, nullptr)));
        return;
    }
    const int32_t list = I(args, 6);
    const bool ordered = B(args, 7);
    InstanceList found;
    Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notMe, &found);
    // The centre is passed directly, so it need not be worked out again from the corners.
    Collision_WriteList(result, &found, list, ordered, x, y);
}

BUILTIN(F_CollisionPoint) { CollisionPoint<false>(result, self, args); }
BUILTIN(F_CollisionPointList) { CollisionPoint<true>(result, self, args); }
BUILTIN(F_CollisionRectangle) { CollisionShape<false, Command_CollisionRectangle, false>(result, self, args); }
BUILTIN(F_CollisionRectangleList) { CollisionShape<true, Command_CollisionRectangle, false>(result, self, args); }
BUILTIN(F_CollisionCircle) { CollisionCircle<false>(result, self, args); }
BUILTIN(F_CollisionCircleList) { CollisionCircle<true>(result, self, args); }
BUILTIN(F_CollisionEllipse) { CollisionShape<false, Command_CollisionEllipse, false>(result, self, args); }
BUILTIN(F_CollisionEllipseList) { CollisionShape<true, Command_CollisionEllipse, false>(result, self, args); }
BUILTIN(F_CollisionLine) { CollisionShape<false, Command_CollisionLine, true>(result, self, args); }
BUILTIN(F_CollisionLineList) { CollisionShape<true, Command_CollisionLine, true>(result, self, args); }

BUILTIN(F_InstanceFind)
{
    // The index counts from 0 in the iterator's order and only over live instances, so the same
    // number can name another instance once one is created or destroyed.
    const int32_t target = I(args, 0), n = I(args, 1);
    int32_t seen = 0;
    InstanceIterator it;
    for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance()) {
        if (object->kind != OBJECT_KIND_INSTANCE) continue;
        CInstance* i = static_cast<CInstance*>(object);
        if (!i->IsLive()) continue;
        // The count rises whether or not it matches, so n = 2 returns the third live instance. A
        // negative n or one past the end never matches and falls through to -4.
        if (seen++ == n) {
            RValue_SetReal(result, i->id);
            return;
        }
    }
    RValue_SetReal(result, kNone);
}

BUILTIN(F_InstanceExists) { RValue_SetReal(result, Instance_Exists(self, other, I(args, 0)) ? 1 : 0); }
BUILTIN(F_InstanceNumber) { RValue_SetReal(result, Instance_Number(self, other, I(args, 0))); }

BUILTIN(F_InstancePosition)
{
    const float x = F(args, 0), y = F(args, 1);
    RValue_SetReal(result, IdOf(Command_InstancePosition(x, y, I(args, 2), nullptr)));
}

BUILTIN(F_InstancePositionList)
{
    // Reading into locals fixes the order of the conversions. Inside a single call's argument list
    // C++ leaves that order open.
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2), list = I(args, 3);
    const bool ordered = B(args, 4);
    InstanceList found;
    Command_InstancePosition(x, y, target, &found);
    Collision_WriteList(result, &found, list, ordered, x, y);
}

BUILTIN(F_InstanceNearest)
{
    const float x = F(args, 0), y = F(args, 1);
    RValue_SetReal(result, IdOf(Command_InstanceNearest(x, y, I(args, 2))));
}

BUILTIN(F_InstanceFurthest)
{
    const float x = F(args, 0), y = F(args, 1);
    RValue_SetReal(result, IdOf(Command_InstanceFurthest(x, y, I(args, 2))));
}

BUILTIN(F_InstancePlace)
{
    const float x = F(args, 0), y = F(args, 1);
    RValue_SetReal(result, IdOf(Command_InstancePlace(self, x, y, I(args, 2), nullptr)));
}

BUILTIN(F_InstancePlaceList)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2), list = I(args, 3);
    const bool ordered = B(args, 4);
    InstanceList found;
    Command_InstancePlace(self, x, y, target, &found);
    // Hits are ordered from the position asked about, not from where self stands now.
    Collision_WriteList(result, &found, list, ordered, x, y);
}

BUILTIN(F_InstanceCreateDepth)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t depth = I(args, 2);
    const int32_t object = I(args, 3);
    CInstance* made = Command_CreateInstanceDepth(object, x, y, depth, nullptr);
    // Failure answers -1 here, while F_InstanceCreateLayer answers -4 through IdOf, so a script's
    // test for failure depends on the function used.
    RValue_SetReal(result, made ? made->id : -1);
}

BUILTIN(F_InstanceCreateLayer)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t object = I(args, 3);
    CInstance* made = nullptr;
    // The layer may be given by name or by number, and the kind decides which. The mask strips any
    // extra bits from the kind before the comparison; a value that is not a string is converted to
    // an integer.
    if ((args[2].kind & KIND_MASK) == KIND_STRING) {
        made = Command_CreateInstanceLayerByName(object, x, y, Arg_GetString(args, 2), nullptr);
    } else {
        made = Command_CreateInstanceLayer(object, x, y, I(args, 2), nullptr);
    }
    RValue_SetReal(result, IdOf(made));
}

BUILTIN(F_InstanceCopy) { RValue_SetReal(result, Command_CopyInstance(self, B(args, 0))); }

BUILTIN(F_InstanceChange)
{
    const int32_t object = I(args, 0);
    const bool runEvents = B(args, 1);
    Command_ChangeInstance(self, object, runEvents);
}

BUILTIN(F_InstanceDestroy)
{
    // Both arguments are optional: a bare call acts on target -1, the caller itself, and runs the
    // destroy event. That is why the row's count is -1 and argc is tested before each read.
    const int32_t target = argc > 0 ? I(args, 0) : -1;
    const bool runDestroy = argc > 1 ? B(args, 1) : true;
    Instance_DestroyTarget(self, other, target, runDestroy);
}

BUILTIN(F_PositionEmpty)
{
    const float x = F(args, 0), y = F(args, 1);
    // Asks whether anything at all (-3) is at the point and inverts the reply, so a hit answers 0.
    RValue_SetReal(result, Command_PositionMeeting(x, y, -3) ? 0 : 1);
}

BUILTIN(F_PositionMeeting)
{
    const float x = F(args, 0), y = F(args, 1);
    // Self and other are passed along so that a relative target can be resolved, which the plain
    // Command_PositionMeeting call above has no means to do.
    RValue_SetBool(result, Command_PositionMeetingTarget(self, other, x, y, I(args, 2)));
}

BUILTIN(F_PositionDestroy)
{
    const float x = F(args, 0), y = F(args, 1);
    Command_PositionDestroy(x, y);
}

BUILTIN(F_PositionChange)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t object = I(args, 2);
    Command_PositionChange(x, y, object, B(args, 3));
}

BUILTIN(F_InstanceIdGet)
{
    const int32_t n = I(args, 0);
    int32_t k = 0;
    // A negative index or the absence of a current room starts the walk at null, so the loop is
    // skipped and the answer is -4.
    for (CInstance* i = g_CurrentRoom && n >= 0 ? g_CurrentRoom->activeInstances.head : nullptr; i;
         i = i->roomNext, ++k) {
        // The room keeps its active instances as a linked list, so reaching index n takes n steps,
        // and a script looping over all indices does quadratic work. Unlike F_InstanceFind, this
        // walk does not skip instances that are not live.
        if (k == n) {
            RValue_SetReal(result, i->id);
            return;
        }
    }
    RValue_SetReal(result, kNone);
}

BUILTIN(F_InstanceDeactivateAll) { Instance_DeactivateAll(self, B(args, 0)); }
BUILTIN(F_InstanceDeactivateObject) { Instance_DeactivateTarget(self, other, I(args, 0)); }
BUILTIN(F_InstanceDeactivateRegion)
{
    const float left = F(args, 0), top = F(args, 1), width = F(args, 2), height = F(args, 3);
    const bool inside = B(args, 4), notMe = B(args, 5);
    // Position and size go on as the script gave them; no conversion to opposite corners takes
    // place here, unlike the corner pairs of the collision shapes.
    Instance_DeactivateRegion(self, left, top, width, height, inside, notMe);
}
BUILTIN(F_InstanceActivateAll) { Instance_ActivateAll(); }
BUILTIN(F_InstanceActivateObject) { Instance_ActivateTarget(self, other, I(args, 0)); }
BUILTIN(F_InstanceActivateRegion)
{
    const float left = F(args, 0), top = F(args, 1), width = F(args, 2), height = F(args, 3);
    Instance_ActivateRegion(left, top, width, height, B(args, 4));
}

BUILTIN(F_RoomGoto) { Command_GotoRoom(I(args, 0)); }
BUILTIN(F_RoomGotoPrevious) { Command_GotoPreviousRoom(); }
BUILTIN(F_RoomGotoNext) { Command_GotoNextRoom(); }
BUILTIN(F_RoomPrevious)
{
    const int32_t room = I(args, 0);
    // Room_Previous is asked only about a room that exists; any other number answers -1.
    // F_RoomNext follows the same rule.
    RValue_SetReal(result, Room_Exists(room) ? Room_Previous(room) : -1);
}
BUILTIN(F_RoomNext)
{
    const int32_t room = I(args, 0);
    RValue_SetReal(result, Room_Exists(room) ? Room_Next(room) : -1);
}
BUILTIN(F_RoomRestart) { Command_RestartRoom(); }
// The raw arguments are handed over because the count is open (-1 in the table), so Game_End
// itself must look at argc.
BUILTIN(F_GameEnd) { Game_End(argc, args); }
BUILTIN(F_GameRestart) { Command_GameRestart(); }

// The file forms of load and save leave result untouched, whereas the buffer forms answer a bool.
BUILTIN(F_GameLoad) { Game_QueueLoad(Arg_GetString(args, 0)); }
BUILTIN(F_GameSave) { Game_Save(Arg_GetString(args, 0)); }
BUILTIN(F_GameSaveBuffer) { RValue_SetBool(result, Game_SaveToBuffer(I(args, 0))); }
BUILTIN(F_GameLoadBuffer) { RValue_SetBool(result, Game_QueueLoadBuffer(I(args, 0))); }


// Serves both transition rows: the arguments are ignored and the answer is always -1.
BUILTIN(F_TransitionAnswer) { RValue_SetReal(result, -1); }

BUILTIN(F_Sleep)
{
    const double ms = Arg_GetFloat(args, 0);
    // Multiplying before the cut to an integer keeps fractions of the script's unit: 1.5 becomes
    // 1500, not 1000.
    Timing_Sleep(int64_t(ms * 1000.0), false);
}

BUILTIN(F_SchedulerResolutionSet) { Timing_SetSchedulerResolution(I(args, 0)); }
BUILTIN(F_SchedulerResolutionGet) { RValue_SetReal(result, Timing_GetSchedulerResolution()); }

BUILTIN(F_PointInRectangle)
{
    // SetReal passes on whatever number the geometry test returns, so answers other than 0 and 1
    // would survive. These tests use no instance, and their arguments go on in script order.
    RValue_SetReal(result, Geometry_PointInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}
BUILTIN(F_PointInTriangle)
{
    RValue_SetReal(result, Geometry_PointInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                               F(args, 6), F(args, 7)));
}
BUILTIN(F_PointInCircle)
{
    RValue_SetReal(result, Geometry_PointInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)));
}
BUILTIN(F_RectangleInRectangle)
{
    RValue_SetReal(result, Geometry_RectangleInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                    F(args, 5), F(args, 6), F(args, 7)));
}
BUILTIN(F_RectangleInTriangle)
{
    RValue_SetReal(result, Geometry_RectangleInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                   F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9)));
}
BUILTIN(F_RectangleInCircle)
{
    RValue_SetReal(result, Geometry_RectangleInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                 F(args, 5), F(args, 6)));
}

}  // namespace

// Each row ties a script name and argument count to its function. The count has to cover the
// highest argument the function reads without testing argc: collision_point_list has 7 because it
// reads args[6]. A count of -1 goes with functions that handle argc themselves.
static const BuiltinFunctionRow kGameRows[] = {
    {"move_random", 2, F_MoveRandom},
    {"place_free", 2, F_PlaceFree},
    {"place_empty", 2, F_PlaceEmpty},
    {"place_meeting", 3, F_PlaceMeeting},
    {"place_snapped", 2, F_PlaceSnapped},
    {"move_snap", 2, F_MoveSnap},
    {"move_towards_point", 3, F_MoveTowardsPoint},
    {"move_contact_solid", 2, F_MoveContactSolid},
    {"move_contact_all", 2, F_MoveContactAll},
    {"move_outside_solid", 2, F_MoveOutsideSolid},
    {"move_outside_all", 2, F_MoveOutsideAll},
    {"move_bounce_solid", 1, F_MoveBounceSolid},
    {"move_bounce_all", 1, F_MoveBounceAll},
    {"move_wrap", 3, F_MoveWrap},
    {"motion_set", 2, F_MotionSet},
    {"motion_add", 2, F_MotionAdd},
    {"distance_to_point", 2, F_DistanceToPoint},
    {"distance_to_object", 1, F_DistanceToObject},
    {"path_start", 4, F_PathStart},
    {"path_end", 0, F_PathEnd},
    {"mp_linear_step", 4, F_MpLinearStep},
    {"mp_linear_path", 5, F_MpLinearPath},
    {"mp_linear_step_object", 4, F_MpLinearStepObject},
    {"mp_linear_path_object", 5, F_MpLinearPathObject},
    {"mp_potential_settings", 4, F_MpPotentialSettings},
    {"mp_potential_step", 4, F_MpPotentialStep},
    {"mp_potential_path", 6, F_MpPotentialPath},
    {"mp_potential_step_object", 4, F_MpPotentialStepObject},
    {"mp_potential_path_object", 6, F_MpPotentialPathObject},
    {"mp_grid_create", 6, F_MpGridCreate},
    {"mp_grid_destroy", 1, F_MpGridDestroy},
    {"mp_grid_clear_all", 1, F_MpGridClearAll},
    {"mp_grid_clear_cell", 3, F_MpGridClearCell},
    {"mp_grid_clear_rectangle", 5, F_MpGridClearRectangle},
    {"mp_grid_add_cell", 3, F_MpGridAddCell},
    {"mp_grid_get_cell", 3, F_MpGridGetCell},
    {"mp_grid_add_rectangle", 5, F_MpGridAddRectangle},
    {"mp_grid_add_instances", 3, F_MpGridAddInstances},
    {"mp_grid_path", 7, F_MpGridPath},
    {"mp_grid_draw", 1, F_MpGridDraw},
    {"mp_grid_to_ds_grid", 2, F_MpGridToDsGrid},
    {"collision_point", 5, F_CollisionPoint},
    {"collision_point_list", 7, F_CollisionPointList},
    {"collision_rectangle", 7, F_CollisionRectangle},
    {"collision_rectangle_list", 9, F_CollisionRectangleList},
    {"collision_circle", 6, F_CollisionCircle},
    {"collision_circle_list", 8, F_CollisionCircleList},
    {"collision_ellipse", 7, F_CollisionEllipse},
    {"collision_ellipse_list", 9, F_CollisionEllipseList},
    {"collision_line", 7, F_CollisionLine},
    {"collision_line_list", 9, F_CollisionLineList},
    {"instance_find", 2, F_InstanceFind},
    {"instance_exists", 1, F_InstanceExists},
    {"instance_number", 1, F_InstanceNumber},
    {"instance_position", 3, F_InstancePosition},
    {"instance_position_list", 5, F_InstancePositionList},
    {"instance_nearest", 3, F_InstanceNearest},
    {"instance_furthest", 3, F_InstanceFurthest},
    {"instance_place", 3, F_InstancePlace},
    {"instance_place_list", 5, F_InstancePlaceList},
    {"instance_create_depth", 4, F_InstanceCreateDepth},
    {"instance_create_layer", 4, F_InstanceCreateLayer},
    {"instance_copy", 1, F_InstanceCopy},
    {"instance_change", 2, F_InstanceChange},
    {"instance_destroy", -1, F_InstanceDestroy},
    {"position_empty", 2, F_PositionEmpty},
    {"position_meeting", 3, F_PositionMeeting},
    {"position_destroy", 2, F_PositionDestroy},
    {"position_change", 4, F_PositionChange},
    {"instance_id_get", 1, F_InstanceIdGet},
    {"instance_deactivate_all", 1, F_InstanceDeactivateAll},
    {"instance_deactivate_object", 1, F_InstanceDeactivateObject},
    {"instance_deactivate_region", 6, F_InstanceDeactivateRegion},
    {"instance_activate_all", 0, F_InstanceActivateAll},
    {"instance_activate_object", 1, F_InstanceActivateObject},
    {"instance_activate_region", 5, F_InstanceActivateRegion},
    {"room_goto", 1, F_RoomGoto},
    {"room_goto_previous", 0, F_RoomGotoPrevious},
    {"room_goto_next", 0, F_RoomGotoNext},
    {"room_previous", 1, F_RoomPrevious},
    {"room_next", 1, F_RoomNext},
    {"room_restart", 0, F_RoomRestart},
    {"game_end", -1, F_GameEnd},
    {"game_restart", 0, F_GameRestart},
    {"game_load", 1, F_GameLoad},
    {"game_save", 1, F_GameSave},
    {"game_save_buffer", 1, F_GameSaveBuffer},
    {"game_load_buffer", 1, F_GameLoadBuffer},
    {"transition_define", 2, F_TransitionAnswer},
    {"transition_exists", 1, F_TransitionAnswer},
    {"sleep", 1, F_Sleep},
    {"scheduler_resolution_set", 1, F_SchedulerResolutionSet},
    {"scheduler_resolution_get", 0, F_SchedulerResolutionGet},
    {"point_in_rectangle", 6, F_PointInRectangle},
    {"point_in_triangle", 8, F_PointInTriangle},
    {"point_in_circle", 5, F_PointInCircle},
    {"rectangle_in_rectangle", 8, F_RectangleInRectangle},
    {"rectangle_in_triangle", 10, F_RectangleInTriangle},
    {"rectangle_in_circle", 7, F_RectangleInCircle},
};
// Adding or dropping a row stops the build until this number is changed too, which catches an
// accidental edit to the table.
static_assert(std::size(kGameRows) == 99);

void InitGameFunctions() { Function_AddTable(kGameRows); }

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target)
{
    // Self and other let the iterator resolve relative targets. The walk ends at the first live
    // match, so existence costs less than a full count.
    InstanceIterator it;
    for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance())
        if (object->kind == OBJECT_KIND_INSTANCE && static_cast<CInstance*>(object)->IsLive()) return true;
    return false;
}

int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target)
{
    // Command_InstanceNumber receives neither self nor other, so these two targets are settled
    // here. Each names a single object, hence 1 if it is a live instance and 0 otherwise, null
    // included.
    if (target == -1 || target == -2) {
        CInstance* one = target == -1 ? self : other;
        return IsInstance(one) && one->IsLive() ? 1 : 0;
    }
    return Command_InstanceNumber(target);
}

