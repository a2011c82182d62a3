/*
 * Answers which instances a point, shape or trial placement meets, and which are nearest, furthest
 * or how many. A query finds its candidates in one of two ways: by searching the collision tree
 * with a rectangle, or by walking the target's own list; Collision_PrepareTarget chooses where
 * both are possible. Candidates are then filtered for being live and matching the target, and
 * tested for shape by the sprite hooks. Placement queries move self for the duration of the test
 * and put it back, so the tree must be brought up to date before that move.
 */
#include "runner/Object/Instance_Query.h"

#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Object/Instance_RoomClass.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Code/ScriptError.h"

namespace {
constexpr int32_t kAll = -3;
constexpr int32_t kFirstId = 100000;

bool IsInstance(const CInstance* self) { return self && self->kind == OBJECT_KIND_INSTANCE; }

bool RequireInstance(const CInstance* self)
{
    if (IsInstance(self)) return true;
    VM_Error("current self is not an instance");
    return false;
}

// The map also holds instances that are not live, so callers test IsLive themselves.
CInstance* FindById(int32_t id) { return g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }

// The direct candidates of a target, live or not; visit answers false to stop.
template <class Visit>
void ForEachDirect(int32_t target, Visit&& visit)
{
    if (target >= kFirstId) {
        if (CInstance* instance = FindById(target)) visit(instance);
        return;
    }
    if (target == kAll) {
        if (!g_CurrentRoom) return;
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext)
            if (!visit(i)) return;
        return;
    }
    CObject* object = Object_Get(target);
    if (!object) return;
    // A node can have a null item, which is stepped over without ending the walk.
    for (auto* node = object->instancesWithChildren.First(); node; node = node->next)
        if (node->item && !visit(node->item)) return;
}

bool MatchesTarget(const CInstance* instance, int32_t target)
{
    if (target == kAll) return true;
    if (target >= kFirstId) return instance->id == target;
    // A child object's instance matches its parent as target: if object 7 descends from object 3,
    // an instance with index 7 matches both 7 and 3.
    return instance->objectIndex == target || (instance->object && instance->object->IsDescendantOf(target));
}

void InsertIntoTree(CInstance* instance)
{
    // The flag keeps an instance from being entered twice.
    if ((instance->instanceFlags & INSTANCE_IN_COLLISION_TREE) || !instance->IsLive()) return;
    if (!Collision_BelongsInTree(instance)) return;
    // The tree stores a copy of the box, so a dirty one is worked out first. False is passed
    // because the entry is made just below, not by the box update.
    if (instance->instanceFlags & INSTANCE_BBOX_DIRTY) instance->Compute_BoundingBox(false);
    const InstanceBox box = Instance_NormalisedBox(Instance_GetBox(instance));
    const float min[2] = {box.left, box.top}, max[2] = {box.right, box.bottom};
    Collision_GetTree()->Insert(min, max, instance);
    instance->instanceFlags |= INSTANCE_IN_COLLISION_TREE;
}

// A tree search with a filter written as a lambda answering false to stop. Placement searches
// bring the tree up to date before self moves, so self's trial position never enters it.
template <class Filter>
void SearchTree(float x1, float y1, float x2, float y2, Filter&& filter, bool updateMoved = true)
{
    if (updateMoved) Collision_UpdateMoved();
    // Callers may give the corners in any order, while the tree wants the smaller values in min.
    const float min[2] = {std::fmin(x1, x2), std::fmin(y1, y2)};
    const float max[2] = {std::fmax(x1, x2), std::fmax(y1, y2)};
    // The tree takes a plain function pointer with a context, so the capturing filter travels as
    // the context. It lives in the caller's frame and is valid only while this search runs.
    auto thunk = [](CInstance* instance, void* context) { return (*static_cast<Filter*>(context))(instance); };
    Collision_GetTree()->Search(min, max, thunk, &filter);
}

// The common filter of a tree search: false rejects the entry.
bool TreeCandidate(CInstance* instance, int32_t target, CInstance* self, bool notMe, const char* unsure)
{
    if (!IsInstance(instance) || !instance->IsLive()) return false;
    if (target < 0 && target != kAll) g_ReleaseLog->Output("%s\n", unsure);
    // A tree search covers instances of unrelated objects too, so the target has to be matched
    // again for each entry.
    if (!MatchesTarget(instance, target)) return false;
    return !(notMe && instance == self);
}

// Runs the shape test over the target's candidates (tree or direct); null when none.
template <class Shape>
CInstance* QueryShape(CInstance* self, int32_t target, bool notMe, InstanceList* list, bool useTree,
                      const float* rect, Shape&& shape)
{
    if (!g_CurrentRoom) return nullptr;
    // 1 means search the tree, 2 walk the target's list. Queries that do not ask for the tree stay
    // at 2, and may therefore pass a null rect, which is read only for 1.
    int32_t how = 2;
    if (useTree) {
        CObject* object = nullptr;
        how = Collision_PrepareTarget(target, &object);
        if (how < 0) return nullptr;
        if (how == 1 && notMe && self && target == self->id) return nullptr;
    }
    // Self is the only instance its own id can name, so leaving self out leaves nothing to find.
    if (notMe && self && target >= kFirstId && target == self->id) return nullptr;
    CInstance* found = nullptr;
    // True continues the walk and false stops it. With a list, each hit is appended and the walk
    // goes on to the end; without one, the first hit ends it.
    auto accept = [&](CInstance* instance) {
        if (!shape(instance)) return true;
        if (list) {
            list->Append(instance);
            return true;
        }
        found = instance;
        return false;
    };
    if (how == 1) {
        SearchTree(rect[0], rect[1], rect[2], rect[3], [&](CInstance* instance) {
            if (!TreeCandidate(instance, target, self, notMe, "not sure if this should happen")) return true;
            return accept(instance);
        });
    } else {
        ForEachDirect(target, [&](CInstance* instance) {
            if (!instance->IsLive() || (notMe && instance == self)) return true;
            return accept(instance);
        });
    }
    // With a list the result is null even when there were hits; the caller reads the list instead.
    return list ? nullptr : found;
}

// Self moved to (x, y) with its box brought up to date; the destructor puts everything back.
class PlaceSelf {
public:
    // The old position, box and dirty bit are saved before anything below can change them. Box and
    // bit belong together: a box that was out of date is put back as out of date.
    PlaceSelf(CInstance* self, float x, float y)
        : m_self(self), m_x(self->x), m_y(self->y), m_flags(self->instanceFlags & INSTANCE_BBOX_DIRTY),
          m_box{self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom}
    {
        // Pending moves reach the tree while self is still at its real position. After
        // SetPosition, the trial position would go in with them.
        Collision_UpdateMoved();
        self->SetPosition(x, y);
        // The shape tests read the stored box, so it has to fit the trial position; false keeps
        // that box out of the tree.
        if (self->instanceFlags & INSTANCE_BBOX_DIRTY) self->Compute_BoundingBox(false);
    }
    ~PlaceSelf()
    {
        // The position goes back first, since SetPosition may touch the box state; the saved box
        // and bit then overwrite whatever it left.
        m_self->SetPosition(m_x, m_y);
        m_self->bboxLeft = m_box.left;
        m_self->bboxTop = m_box.top;
        m_self->bboxRight = m_box.right;
        m_self->bboxBottom = m_box.bottom;
        // Only the dirty bit is restored. Other flags that changed during the test keep their new
        // values.
        m_self->instanceFlags = (m_self->instanceFlags & ~INSTANCE_BBOX_DIRTY) | m_flags;
    }
    PlaceSelf(const PlaceSelf&) = delete;
    PlaceSelf& operator=(const PlaceSelf&) = delete;

private:
    CInstance* m_self;
    float m_x, m_y;
    uint32_t m_flags;
    InstanceBox m_box;
};

InstanceBox SelfBox(const CInstance* self) { return Instance_NormalisedBox(Instance_GetBox(self)); }

// The instances that self, placed at (x, y), meets. Tree path or direct path as the target asks.
template <class Accept>
void ForEachMet(CInstance* self, float x, float y, int32_t target, const char* unsure, Accept&& accept)
{
    CObject* object = nullptr;
    // Has to come before PlaceSelf: preparing may insert the target's instances into the tree,
    // self among them, and they must go in with their real boxes.
    const int32_t how = Collision_PrepareTarget(target, &object);
    if (how < 0) return;
    // Lives to the end of the function, so the accept callback runs with self still at the trial
    // position, and each way out restores it.
    PlaceSelf placed(self, x, y);
    if (how == 1) {
        const InstanceBox box = SelfBox(self);
        SearchTree(box.left, box.top, box.right, box.bottom, [&](CInstance* instance) {
            if (!TreeCandidate(instance, target, self, true, unsure) || instance->id == self->id) return true;
            if (!self->Collision_Instance(instance, true, true)) return true;
            // False for updateMoved, because PlaceSelf has already done the update and another one
            // now would see self at the trial position.
            return accept(instance);
        }, false);
    } else {
        ForEachDirect(target, [&](CInstance* instance) {
            if (!instance->IsLive() || instance == self) return true;
            if (!self->Collision_Instance(instance, true, true)) return true;
            return accept(instance);
        });
    }
}

template <class Better>
CInstance* PickByDistance(float x, float y, int32_t target, float start, Better&& better)
{
    // Only an object or -3 gives a choice to pick from; an instance id gives null.
    if (!g_CurrentRoom || target >= kFirstId) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachDirect(target, [&](CInstance* instance) {
        if (!instance->IsLive()) return true;
        const float dx = instance->x - x, dy = instance->y - y;
        // Squared distances order the same way as real ones, so no root is needed: an offset of
        // (3, 4) compares as 25, not 5.
        const float d = dx * dx + dy * dy;
        // Both callers compare strictly, so among equal distances the first instance in list order
        // wins.
        if (better(d, bestDistance)) {
            bestDistance = d;
            best = instance;
        }
        return true;
    });
    return best;
}
}  // namespace

// Answers how to find the target's instances: 1 by tree, 2 by walking the list, -1 when the object
// is unknown or has no instances. As a side effect it may fill the tree, so call it before moving
// an instance for a trial.
int32_t Collision_PrepareTarget(int32_t target, CObject** objectOut)
{
    if (objectOut) *objectOut = nullptr;
    if (target >= kFirstId) return 2;
    if (target == kAll) {
        Collision_GetTree();
        Collision_IncludeAllInstances();
        return 1;
    }
    CObject* object = Object_Get(target);
    if (!object) return -1;
    if (objectOut) *objectOut = object;
    const int32_t count = object->instancesWithChildren.Count();
    if (count == 0) return -1;
    CollisionTree* tree = Collision_GetTree();
    // Few instances are quicker to test one by one than through the tree. With a level of 3, an
    // object with two instances is walked and one with three is searched for.
    if (count < tree->Level()) return 2;
    // Objects without collision events may have instances that are not in the tree yet. The first
    // tree query for such an object enters them, and the flag spares later queries this work.
    if (!(object->flags & (OBJECT_HAS_COLLISION_EVENTS | OBJECT_COLLISION_QUERIED)) && !g_CollisionEveryInstance) {
        object->flags |= OBJECT_COLLISION_QUERIED;
        for (int32_t i = 0; i < Object_Count(); ++i) {
            CObject* other = Object_Get(i);
            // Descendants are flagged as well, because their instances also match this target.
            if (other && other->IsDescendantOf(target)) other->flags |= OBJECT_COLLISION_QUERIED;
        }
        for (auto* node = object->instancesWithChildren.First(); node; node = node->next)
            if (node->item) InsertIntoTree(node->item);
    }
    return 1;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  InstanceList* list)
{
    // Walks the target's list without the tree, so no rectangle is passed.
    return QueryShape(self, target, notMe, list, false, nullptr,
                      [&](CInstance* i) { return g_InstanceSpriteHooks.collidePoint(i, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, InstanceList* list)
{
    // The rectangle serves twice: it narrows the tree search and is then tested exactly against
    // each candidate.
    const float rect[4] = {x1, y1, x2, y2};
    return QueryShape(self, target, notMe, list, true, rect,
                      [&](CInstance* i) { return g_InstanceSpriteHooks.collideRectangle(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, InstanceList* list)
{
    // Like the point query, this tests the target's instances directly, whatever their number.
    return QueryShape(self, target, notMe, list, false, nullptr,
                      [&](CInstance* i) { return g_InstanceSpriteHooks.collideEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, InstanceList* list)
{
    // The tree is searched with the segment's box, widened as the line test widens boxes.
    const float rect[4] = {std::fmin(x1, x2) - 1.0f, std::fmin(y1, y2) - 1.0f, std::fmax(x1, x2), std::fmax(y1, y2)};
    return QueryShape(self, target, notMe, list, true, rect,
                      [&](CInstance* i) { return g_InstanceSpriteHooks.collideLine(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceList* list)
{
    // Placement needs self's own mask and box, so anything but an instance is reported as an error
    // and finds nothing.
    if (!RequireInstance(self) || !g_CurrentRoom) return nullptr;
    CInstance* found = nullptr;
    ForEachMet(self, x, y, target, "Not sure if this should happen", [&](CInstance* instance) {
        if (list) {
            list->Append(instance);
            return true;
        }
        found = instance;
        return false;
    });
    return list ? nullptr : found;
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    if (!RequireInstance(self)) return false;
    // Without a list the search stops at the first instance met, which is enough for a yes or no.
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    // With no room there is nothing to meet, so the place counts as empty; Command_PlaceMeeting
    // answers false in the same case.
    if (!RequireInstance(self) || !g_CurrentRoom) return true;
    bool empty = true;
    ForEachMet(self, x, y, target, "Not sure if this should happen", [&](CInstance*) {
        empty = false;
        return false;
    });
    return empty;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    if (!RequireInstance(self) || !g_CurrentRoom) return true;
    bool free = true;
    // Placed before SelfBox is read, so that the search covers the trial position and not the real
    // one.
    PlaceSelf placed(self, x, y);
    const InstanceBox box = SelfBox(self);
    SearchTree(box.left, box.top, box.right, box.bottom, [&](CInstance* instance) {
        if (!IsInstance(instance) || !instance->IsLive() || instance->id == self->id) return true;
        // The solid flag is tested first, which spares non-solid instances the costlier shape
        // test.
        if (!(instance->instanceFlags & INSTANCE_SOLID) || !self->Collision_Instance(instance, true, true)) return true;
        free = false;
        return false;
    }, false);
    return free;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceList* list)
{
    if (!g_CurrentRoom) return nullptr;
    CInstance* found = nullptr;
    // No self is involved, so nothing is moved and no instance is left out: the point is tested
    // against the target's live instances in list order.
    ForEachDirect(target, [&](CInstance* instance) {
        if (!instance->IsLive() || !g_InstanceSpriteHooks.collidePoint(instance, x, y, true)) return true;
        if (list) {
            list->Append(instance);
            return true;
        }
        found = instance;
        return false;
    });
    return list ? nullptr : found;
}

bool Command_PositionMeeting(float x, float y, int32_t target)
{
    return g_CurrentRoom && Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeetingTarget(CInstance* self, CInstance* other, float x, float y, int32_t target)
{
    // -1 and -2 become the ids of self and other. An id from 100000 up, say 100012, then makes
    // Collision_PrepareTarget answer 2, and that one instance is tested directly.
    if (target == -1 && self) target = self->id;
    else if (target == -2 && other) target = other->id;
    if (!g_CurrentRoom) return false;
    CObject* object = nullptr;
    const int32_t how = Collision_PrepareTarget(target, &object);
    if (how < 0) return false;
    if (how == 2) return Command_PositionMeeting(x, y, target);
    float px = x, py = y;
    // With whole-pixel boxes the search point is cut to whole pixels too, so (10.7, 4.2) searches
    // at (10, 4). The shape test below still gets the uncut x and y.
    if (Collision_IntegerBoxes()) {
        px = std::trunc(px);
        py = std::trunc(py);
    }
    bool met = false;
    SearchTree(px, py, px, py, [&](CInstance* instance) {
        if (!IsInstance(instance) || !instance->IsLive() || !MatchesTarget(instance, target)) return true;
        if (!g_InstanceSpriteHooks.collidePoint(instance, x, y, true)) return true;
        met = true;
        return false;
    });
    return met;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    // Starts from the largest finite float, so the first candidate at a smaller squared distance
    // replaces it.
    return PickByDistance(x, y, target, 3.4028235e38f, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    // Starts below zero, so that an instance exactly at the point, with distance 0, can still be
    // picked.
    return PickByDistance(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (!g_CurrentRoom) return 0;
    if (target == kAll) {
        int32_t n = 0;
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) n += i->IsLive() ? 1 : 0;
        return n;
    }
    if (target >= kFirstId) {
        CInstance* instance = FindById(target);
        return instance && instance->IsLive() ? 1 : 0;
    }
    CObject* object = Object_Get(target);
    if (!object) return 0;
    int32_t n = 0;
    for (auto* node = object->instancesWithChildren.First(); node; node = node->next) {
        const CInstance* i = node->item;
        // Instances whose object change is pending are left out here and looked at in the next
        // loop, so that none is counted in both.
        if (i && i->IsLive() && !(i->instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING)) ++n;
    }
    for (int32_t k = 0; k < g_PendingObjectChanges.count; ++k) {
        const CInstance* i = g_PendingObjectChanges.items[k];
        // The index must equal the target here; descendants are not considered as they are in the
        // list above.
        if (i->IsLive() && i->objectIndex == target) ++n;
    }
    for (int32_t k = 0; k < g_PendingActivations.count; ++k) {
        const CInstance* i = g_PendingActivations.items[k];
        // The queued flag is checked again because an entry may still be in the list after its
        // flag was cleared.
        if (i->IsLive() && (i->instanceFlags & INSTANCE_ACTIVATION_QUEUED) && i->objectIndex == target) ++n;
    }
    return n;
}

float Instance_BboxDistance(CInstance* self, CInstance* other)
{
    // The distance to itself is a large number instead of 0, so self loses to closer instances
    // when the smallest distance is wanted.
    if (other == self) return 1000000.0f;
    if (self->instanceFlags & INSTANCE_BBOX_DIRTY) self->Compute_BoundingBox(true);
    if (other->instanceFlags & INSTANCE_BBOX_DIRTY) other->Compute_BoundingBox(true);
    float dx = 0.0f, dy = 0.0f;
    // The gap between facing edges, or 0 when the boxes overlap on this axis. With self spanning 0
    // to 10 and other 15 to 20, dx is 5.
    if (other->bboxRight < self->bboxLeft) dx = self->bboxLeft - other->bboxRight;
    else if (other->bboxLeft > self->bboxRight) dx = other->bboxLeft - self->bboxRight;
    if (other->bboxBottom < self->bboxTop) dy = self->bboxTop - other->bboxBottom;
    else if (other->bboxTop > self->bboxBottom) dy = other->bboxTop - self->bboxBottom;
    // Each gap loses its fraction before the root is taken: gaps of 3.9 and 4.2 become 3 and 4,
    // giving 5. Gaps under one pixel on both axes therefore count as touching, with distance 0.
    const float ix = std::trunc(dx), iy = std::trunc(dy);
    return std::sqrt(ix * ix + iy * iy);
}
