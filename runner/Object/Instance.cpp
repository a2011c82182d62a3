/*
 * Implements the life of a game instance: creation, motion, appearance, activation, change of
 * object, copying and teardown. Setters that affect the bounding box only mark it dirty, which
 * also queues instances that take part in collisions for the collision pass. Speed with direction
 * and hspeed with vspeed describe the same motion, and changing one pair recomputes the other.
 * Activation and object changes set the fields at once but leave work on pending lists. Sprite,
 * physics and path work goes through function pointers that are installed from outside. Teardown
 * runs through DetachFromRun, before or inside the destructor.
 */
#include "runner/Object/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RValuePool.h"
#include "runner/Code/Statics.h"
#include "runner/Code/ScriptError.h"
#include "runner/Object/Instance_Body.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Base/CurrentRoom.h"

Hash<CInstance>* g_InstanceMap = nullptr;
int64_t g_InstanceCreationStamp = 0;

namespace {
QBObjectBase* s_instancePrototype = nullptr;
void (*s_makeBody)(CInstance* instance, CRoom* room) = nullptr;
void (*s_releaseBody)(CInstance* instance) = nullptr;
bool (*s_pathStep)(CInstance* instance) = nullptr;

// A sprite entry's stand-in until the sprite area installs its own: false (or nothing) once
// raised, when errors are suppressed.
bool Missing(const char* entry)
{
    VM_Error("not implemented: %s", entry);
    return false;
}

void ReleaseBody(CInstance* instance)
{
    if (instance->physicsObject && s_releaseBody) s_releaseBody(instance);
}

constexpr float kPi = 3.1415927f;

// Removes rounding noise from the trigonometry: the cosine of 90 degrees times speed 4 comes out
// near -0.0000002 and becomes 0, while 0.5 stays as it is.
float Snap(float value)
{
    const float nearest = std::round(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest : value;
}

float Clamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

QBObjectBase* InstancePrototype()
{
    if (!s_instancePrototype) {
        s_instancePrototype = Statics_Create();
        s_instancePrototype->className = "[[Instance]]";
    }
    return s_instancePrototype;
}
}  // namespace

// Until the sprite area installs its own.
InstanceSpriteHooks g_InstanceSpriteHooks = {
    .spriteChanged = [](CInstance*) { Missing("spriteChanged"); },
    .computeBoundingBox = [](CInstance*, bool) { Missing("computeBoundingBox"); },
    .collideInstance = [](CInstance*, CInstance*, bool, bool) { return Missing("collideInstance"); },
    .collidePoint = [](CInstance*, float, float, bool) { return Missing("collidePoint"); },
    .collideRectangle = [](CInstance*, float, float, float, float, bool) { return Missing("collideRectangle"); },
    .collideLine = [](CInstance*, float, float, float, float, bool) { return Missing("collideLine"); },
    .collideEllipse = [](CInstance*, float, float, float, float, bool) { return Missing("collideEllipse"); },
    .hasMaskSprite = [](const CInstance*) { return Missing("hasMaskSprite"); },
    .maskAnimated = [](const CInstance*) { return Missing("maskAnimated"); },
    .disposeSkeleton = [](CSkeletonInstance*) { Missing("disposeSkeleton"); },
    .copySkeleton = [](const CSkeletonInstance*) -> CSkeletonInstance* {
        Missing("copySkeleton");
        return nullptr;
    },
};

void InstanceMap_Create()
{
    // A second call keeps the existing map and its instances.
    if (!g_InstanceMap) g_InstanceMap = new Hash<CInstance>(512);
    InstanceSource_InstallReal();
}

void InstanceMap_Release()
{
    // Only the real source is taken down; another one that was set in its place stays.
    if (InstanceSource_Get() == InstanceSource_Real()) InstanceSource_Set(nullptr);
    delete g_InstanceMap;
    g_InstanceMap = nullptr;
}

// Drops the pointer without deleting the prototype, so the next instance constructed makes a new
// one.
void Instance_ForgetPrototype() { s_instancePrototype = nullptr; }

void Instance_DeleteAll()
{
    if (!g_InstanceMap) return;
    for (HashIterator<CInstance> it(*g_InstanceMap); auto* node = it.Next();) {
        // Read before Remove, because the node may not outlive its removal. The map also no longer
        // lists the instance when its destructor runs.
        CInstance* instance = node->value;
        g_InstanceMap->Remove(node->key);
        delete instance;
    }
    g_InstanceMap->Clear(HashDeletion::Delete);
}

CInstance::CInstance(float xPos, float yPos, int32_t instanceId, int32_t index, bool addToObjectLists)
    : QBObjectBase(g_DefaultObjectSlotCount, KIND_UNSET)
{
    creationStamp = g_InstanceCreationStamp;
    // Must be in the unlinked state before SetObject, which can mark the instance for a check, and
    // that starts by unlinking.
    checkLink = {&checkLink, &checkLink, nullptr};
    // -1 is also what GetAlarm gives for an index out of range.
    for (int32_t& alarm : alarms) alarm = -1;
    SetObject(index, addToObjectLists);
    x = xPos;
    y = yPos;
    id = instanceId;
    xstart = xprevious = xPos;
    ystart = yprevious = yPos;
    GCObject_Enter(this);
    kind = OBJECT_KIND_INSTANCE;
    SetPrototype(InstancePrototype());
}

CInstance::~CInstance()
{
    delete pathState;
    pathState = nullptr;
    // Not deleted here: the instance only refers to it, and Mark is what keeps it alive for the
    // collector.
    sequenceInstance = nullptr;
    // Set when ClearWeakRefs has already detached the instance. The destructor may then run off
    // the main thread and must leave the main thread's lists alone.
    if (instanceFlags & INSTANCE_DETACHED) return;
    DetachFromRun();
}

// Leaves every list and table of the main thread; the collector does it there before handing
// the instance to its thread.
void CInstance::DetachFromRun()
{
    Run_RemovePendingInstance(this);
    ReleaseBody(this);
    Collision_RemoveInstance(this);
    if (object) object->RemoveInstance(this);
    object = nullptr;
    ForgetPreviousObject();
    DropSkeleton();
    // Repeated to catch any mark made by the steps in between. When there was none, the cleared
    // tree flag and the unlinked links make it do nothing.
    Collision_RemoveInstance(this);
    instanceFlags |= INSTANCE_DETACHED;
}

bool CInstance::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    // The sequence instance is held in a plain field, so it has to be pushed here to be reached by
    // the collector.
    GC_MarkStackPush(sequenceInstance, false);
    return true;
}

void CInstance::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    // The instance deletes itself, so the caller must not use the pointer after the call.
    delete this;
}

void CInstance::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void CInstance::ClearWeakRefs()
{
    // Detaching comes first and sets INSTANCE_DETACHED, so the later destructor skips that work.
    DetachFromRun();
    QBObjectBase::ClearWeakRefs();
}

// A lighter exit than DetachFromRun: the physics body and skeleton stay, and INSTANCE_DETACHED is
// not set, so the destructor still does the full detach.
void CInstance::Unlink()
{
    Run_RemovePendingInstance(this);
    Collision_RemoveInstance(this);
    if (object) object->RemoveInstance(this);
    object = nullptr;
    ForgetPreviousObject();
}

void CInstance::ForgetPreviousObject()
{
    // Until an object change is applied the instance is still in its old object's lists.
    if (previousObject) previousObject->RemoveInstance(this);
    previousObject = nullptr;
}

void CInstance::SetObject(int32_t index, bool addToObjectLists)
{
    if (object) object->RemoveInstance(this);
    // An index of -1 means object 0. For an index with no object, the index is stored, object is
    // null and the remaining settings stay unchanged.
    objectIndex = index == -1 ? 0 : index;
    object = Object_Get(objectIndex);
    if (!object) return;
    if (addToObjectLists) object->AddInstance(this);
    maskIndex = object->maskIndex;
    depth = float(object->depth);
    if (object->flags & OBJECT_SOLID) {
        // The flag is set before the mark, because Collision_MarkDirty accepts an instance whose
        // object is not relevant only if it is solid.
        instanceFlags |= INSTANCE_SOLID;
        MarkBoundsDirty();
    } else {
        instanceFlags &= ~INSTANCE_SOLID;
        Collision_SolidCleared(this);
    }
    instanceFlags = (instanceFlags & ~(INSTANCE_VISIBLE | INSTANCE_PERSISTENT)) |
                    ((object->flags & OBJECT_VISIBLE) ? INSTANCE_VISIBLE : 0) |
                    ((object->flags & OBJECT_PERSISTENT) ? INSTANCE_PERSISTENT : 0);
    SetSpriteIndex(object->spriteIndex);
    // Needed even after SetSpriteIndex, which returns early for an unchanged sprite although the
    // mask may be new.
    MarkBoundsDirty();
}

// The bounding box is recomputed lazily; the collision structures learn of the change now.
void CInstance::MarkBoundsDirty()
{
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

void CInstance::SetPosition(float newX, float newY)
{
    if (newX == x && newY == y && !skeleton) return;
    x = newX;
    y = newY;
    MarkBoundsDirty();
}

void CInstance::SetHSpeed(float value)
{
    if (value == hspeed) return;
    hspeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetVSpeed(float value)
{
    if (value == vspeed) return;
    vspeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetSpeed(float value)
{
    if (value == speed) return;
    speed = value;
    ComputeComponents();
}

void CInstance::SetDirection(float value)
{
    float d = std::fmod(value, 360.0f);
    // fmod keeps the sign of its input, so negative angles are lifted into range: -90 becomes 270,
    // and 725 becomes 5.
    if (d < 0.0f) d += 360.0f;
    direction = d;
    ComputeComponents();
}

void CInstance::AddMotion(float dir, float spd)
{
    const double d = double(dir) * double(kPi) / 180.0;
    hspeed += float(std::cos(d) * spd);
    // y grows downwards, so the sine is subtracted: direction 90 with speed 2 lowers vspeed by 2,
    // which is upwards.
    vspeed -= float(std::sin(d) * spd);
    ComputeSpeedDirection();
}

void CInstance::ComputeSpeedDirection()
{
    if (hspeed != 0.0f) {
        const float a = std::atan2(vspeed, hspeed) * 180.0f / kPi;
        // atan2 measures clockwise here because y points down, so the angle is turned round:
        // components (1, -1) give -45 and direction 45, and (1, 1) give 45 and direction 315.
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        // With no motion at all the direction falls to 0. SetSpeed(0), by contrast, leaves the
        // direction as it was.
        direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
    }
    // The remainder is taken after snapping, so an angle that rounds up to 360 becomes 0.
    direction = std::fmod(Snap(direction), 360.0f);
    speed = Snap(std::sqrt(hspeed * hspeed + vspeed * vspeed));
    MarkBoundsDirty();
}

void CInstance::ComputeComponents()
{
    const float d = direction * kPi / 180.0f;
    // Speed may be negative here: the components then point the opposite way while direction and
    // speed keep their values.
    hspeed = Snap(std::cos(d) * speed);
    vspeed = Snap(-std::sin(d) * speed);
    MarkBoundsDirty();
}

void CInstance::UpdatePlainDrawing()
{
    // The flag caches this test, so code that changes one of these five values has to call this
    // method or the flag goes out of date.
    const bool plain = imageXScale == 1.0f && imageYScale == 1.0f && imageAngle == 0.0f && imageBlend == 0xFFFFFF &&
                       imageAlpha == 1.0f;
    instanceFlags = plain ? instanceFlags | INSTANCE_PLAIN_DRAWING : instanceFlags & ~INSTANCE_PLAIN_DRAWING;
    MarkBoundsDirty();
}

void CInstance::SetImageAngle(float value)
{
    if (value == imageAngle) return;
    imageAngle = value;
    UpdatePlainDrawing();
}

void CInstance::SetImageXScale(float value)
{
    if (value == imageXScale) return;
    imageXScale = value;
    UpdatePlainDrawing();
}

void CInstance::SetImageYScale(float value)
{
    if (value == imageYScale) return;
    imageYScale = value;
    UpdatePlainDrawing();
}

void CInstance::SetMaskIndex(int32_t value)
{
    if (value == maskIndex) return;
    maskIndex = value;
    MarkBoundsDirty();
}

int32_t CInstance::GetAlarm(int32_t i) const
{
    // The unsigned cast turns a negative index into a huge one, so a single comparison covers both
    // ends of the range.
    return uint32_t(i) < uint32_t(INSTANCE_ALARM_COUNT) ? alarms[i] : -1;
}

void CInstance::SetAlarm(int32_t i, int32_t value)
{
    if (uint32_t(i) < uint32_t(INSTANCE_ALARM_COUNT)) alarms[i] = value;
}

void CInstance::ApplyFrictionGravity()
{
    if (friction != 0.0f) {
        // Friction pulls speed towards 0 from either side. Speed 3 with friction 1 gives 2, while
        // speed 0.5 gives -0.5, a change of sign that is taken as a stop. Speed 0 matches neither
        // branch, so friction cannot start a motion.
        const float next = speed > 0.0f ? speed - friction : speed + friction;
        if ((speed > 0.0f && next < 0.0f) || (speed < 0.0f && next > 0.0f)) {
            speed = 0.0f;
            ComputeComponents();
        } else if (speed != 0.0f && next != speed) {
            speed = next;
            ComputeComponents();
        }
    }
    if (gravity != 0.0f) {
        const float g = gravityDirection * kPi / 180.0f;
        // Gravity is added to the components after friction. With gravity direction 270 the sine
        // is -1, so vspeed grows and the instance falls.
        hspeed += std::cos(g) * gravity;
        vspeed -= std::sin(g) * gravity;
        ComputeSpeedDirection();
    }
}

void Instance_SetBodyMaker(void (*make)(CInstance* instance, CRoom* room)) { s_makeBody = make; }
void Instance_SetBodyRelease(void (*release)(CInstance* instance)) { s_releaseBody = release; }
void Instance_SetPathStep(bool (*step)(CInstance* instance)) { s_pathStep = step; }

void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (s_makeBody) s_makeBody(this, room);
}

// Gives false without an error when the instance has no path state or no step routine is
// installed.
bool CInstance::AdvancePath() { return pathState && s_pathStep && s_pathStep(this); }

void CInstance::SetSpriteIndex(int32_t sprite)
{
    if (sprite == spriteIndex) return;
    // A negative count stands for not known. It is reset, and the new index stored, before the
    // hook runs, so the hook sees the new state.
    cachedFrameCount = -1.0f;
    spriteIndex = sprite;
    g_InstanceSpriteHooks.spriteChanged(this);
    MarkBoundsDirty();
}

void CInstance::DropSkeleton()
{
    if (skeleton) g_InstanceSpriteHooks.disposeSkeleton(skeleton);
    skeleton = nullptr;
}

PathFollowState* CInstance::GetPathState()
{
    // Made on first use and deleted by the destructor. An instance that never needed one has a
    // null pathState, so readers must test it; the two position setters below create it.
    if (!pathState) pathState = new PathFollowState();
    return pathState;
}

void CInstance::SetPathPosition(float value) { GetPathState()->position = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) { GetPathState()->positionPrevious = Clamp01(value); }

void CInstance::Activate()
{
    if (instanceFlags & INSTANCE_ACTIVATION_QUEUED) PointerList_AddUnique(&g_PendingActivations, this);
    // Puts a returning instance on the moved list, so its box is recomputed before the next
    // search. The test has to come before the flag is cleared.
    if (instanceFlags & INSTANCE_DEACTIVATED) Collision_MarkDirty(this);
    instanceFlags &= ~INSTANCE_DEACTIVATED;
}

void CInstance::Deactivate()
{
    if (!(instanceFlags & INSTANCE_ACTIVATION_QUEUED)) PointerList_AddUnique(&g_PendingActivations, this);
    // The flag changes at once, while the pending list holds the instance one time however often
    // it is switched.
    instanceFlags |= INSTANCE_DEACTIVATED;
}

void CInstance::SetDeactivated(bool deactivate)
{
    if (!deactivate && (instanceFlags & INSTANCE_DEACTIVATED)) Collision_MarkDirty(this);
    instanceFlags = deactivate ? instanceFlags | INSTANCE_DEACTIVATED : instanceFlags & ~INSTANCE_DEACTIVATED;
}

void CInstance::ChangeObject(int32_t index)
{
    PointerList_AddUnique(&g_PendingObjectChanges, this);
    // Only the first change before it is applied records the old object. Going from A to B to C
    // keeps A, in whose lists the instance still stands.
    if (!(instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING)) previousObject = object;
    instanceFlags |= INSTANCE_OBJECT_CHANGE_PENDING;
    objectIndex = index;
    object = Object_Get(index);
    if (!object) return;
    maskIndex = object->maskIndex;
    if (g_OldFormatGame) depth = float(object->depth);
    if (object->flags & OBJECT_SOLID) {
        instanceFlags |= INSTANCE_SOLID;
        MarkBoundsDirty();
    } else {
        instanceFlags &= ~INSTANCE_SOLID;
        Collision_SolidCleared(this);
    }
    instanceFlags = (instanceFlags & ~(INSTANCE_VISIBLE | INSTANCE_PERSISTENT)) |
                    ((object->flags & OBJECT_VISIBLE) ? INSTANCE_VISIBLE : 0) |
                    ((object->flags & OBJECT_PERSISTENT) ? INSTANCE_PERSISTENT : 0);
    SetSpriteIndex(object->spriteIndex);
    if (g_OldFormatGame) PointerList_AddUnique(&g_PendingDepthChanges, this);
    // The body belongs to the old object's settings, so it is released before one is made for the
    // new object.
    ReleaseBody(this);
    if (object->physicsEnabled) CreatePhysicsBody(g_CurrentRoom);
    MarkBoundsDirty();
}

void CInstance::ResortInRoom()
{
    // Completes an object change in the lists: the instance leaves the old object's and joins the
    // new one's.
    if (previousObject) previousObject->RemoveInstance(this);
    previousObject = nullptr;
    if (object) object->AddInstance(this);
    if (instanceFlags & INSTANCE_DEACTIVATED) return;
    if (!g_RunRoom) return;
    // Taken out before the insertion, so the instance stands in the room's order once, at the
    // place for its new depth.
    Room_UnlinkInstance(g_RunRoom, this);
    sortDepth = depth;
    Room_InsertByDepth(g_RunRoom, this);
}

void CInstance::CopyFrom(CInstance* source, bool addToObjectLists)
{
    if (object) object->RemoveInstance(this);
    cachedFrameCount = -1.0f;
    // The id is copied too, so after the call both instances carry the same one.
    id = source->id;
    spriteIndex = source->spriteIndex;
    sequenceFramePos = source->sequenceFramePos;
    reserved1 = source->reserved1;
    reserved2 = source->reserved2;
    imageIndex = source->imageIndex;
    imageSpeed = source->imageSpeed;
    imageXScale = source->imageXScale;
    imageYScale = source->imageYScale;
    imageAngle = source->imageAngle;
    imageAlpha = source->imageAlpha;
    imageBlend = source->imageBlend;
    maskIndex = source->maskIndex;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravityDirection = source->gravityDirection;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    if (source->instanceFlags & INSTANCE_BBOX_DIRTY) {
        MarkBoundsDirty();
    }
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    objectIndex = source->objectIndex;
    object = source->object;
    if (object && addToObjectLists) object->AddInstance(this);
    std::memcpy(alarms, source->alarms, sizeof alarms);

    if (source->members) {
        // Names this instance as the owner of the values stored below, for the collector. Each
        // push needs its matching pop, so the loop must not be left early.
        GC_PushWriteTarget(this);
        for (auto& element : *source->members) {
            if (!element.value) continue;
            RValue* cell = GetMapSlot(element.key);
            RValue_Copy(cell, element.value);
        }
        GC_PopWriteTarget();
    }
    instanceFlags = source->instanceFlags;
    if (source->pathState) {
        // The copy gets a path state of its own, so the two can advance separately. If the source
        // has none, this instance keeps what it had.
        PathFollowState* mine = GetPathState();
        const PathFollowState* theirs = source->pathState;
        mine->pathIndex = theirs->pathIndex;
        mine->position = Clamp01(theirs->position);
        mine->speed = theirs->speed;
        mine->scale = theirs->scale;
        mine->orientation = theirs->orientation;
        mine->endAction = theirs->endAction;
        mine->positionPrevious = theirs->positionPrevious;
        mine->timelineIndex = theirs->timelineIndex;
        mine->timelinePrevious = theirs->timelinePrevious;
        mine->timelinePosition = theirs->timelinePosition;
        mine->timelineSpeed = theirs->timelineSpeed;
    }
    reserved3[0] = source->reserved3[0];
    reserved3[1] = source->reserved3[1];
    // The instance's own skeleton is disposed of first, since overwriting the pointer would leak
    // it.
    DropSkeleton();
    if (source->skeleton) skeleton = g_InstanceSpriteHooks.copySkeleton(source->skeleton);
    layer = source->layer;
}
