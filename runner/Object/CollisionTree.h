#pragma once
// The instance collision tree and the frame step's collision pass. Instance code only marks
// what changed (constant time); marked instances re-enter the tree before the next search,
// and only instances that moved (or have animated precise masks) are searched as movers.
// Main thread only.
#include <cstdint>
#include <memory>

#include "runner/Object/Instance_Collision.h"
#include "runner/Platform/RTree.h"

class CInstance;

using CollisionTree = RTree<CInstance*>;

// Made on first need; null when none.
extern std::unique_ptr<CollisionTree> g_CollisionTree;
// Set once a collision query asked for every instance; cleared by the room reset.
extern bool g_CollisionEveryInstance;
// Statistics of the last pass: boxes the searches reported, pairs that really collided.
extern int32_t g_CollisionCandidates;
extern int32_t g_CollisionCount;
// Incremented once per pass; an instance keeps the value of the pass that searched it.
extern int32_t g_CollisionFrame;

CollisionTree* Collision_GetTree();
// Whether the instance belongs in the tree now.
bool Collision_BelongsInTree(const CInstance* instance);

// Bookkeeping called from instance and room code.
void Collision_AddInstance(CInstance* instance);
void Collision_MarkForCheck(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
void Collision_UpdateInstanceBox(CInstance* instance, const InstanceBox& oldBox);
void Collision_RemoveInstance(CInstance* instance);
// After the instance stopped being solid: it leaves the tree unless it belongs there for
// another reason (every instance is wanted there, or its object takes part in collisions).
void Collision_SolidCleared(CInstance* instance);
void Collision_UpdateMoved();
void Collision_RebuildTree(bool clearInheritedFlags);
void Collision_ResetTree();
// A query for every instance: sets the every-instance flag and enters the instances of
// objects that were kept out of the tree.
void Collision_IncludeAllInstances();

// Whether the instance waits in the moved or the check list.
bool Collision_IsMoved(const CInstance* instance);
bool Collision_IsMarkedForCheck(const CInstance* instance);

// The collision pass of the frame step.
void HandleCollision();

// What the pass calls to run a collision event; null restores Event_Perform.
using CollisionEventFn = void (*)(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void Collision_SetEventPerformer(CollisionEventFn performer);
