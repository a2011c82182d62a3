#pragma once
// A live instance of an object: its script variables (members of the object base) and the
// engine state the runner works on: motion, image, alarms, path, depth, flags and list links.
#include <cstdint>

#include "runner/Object/InstanceLookupMemo.h"
#include "runner/Object/Instance_Sprite.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Hash.h"

class CCode;
class CObject;
class CRoom;
struct PhysicsBody;
class CSkeletonInstance;

// Instance flags.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_CREATED = 0x4;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_BEING_DESTROYED = 0x80;
constexpr uint32_t INSTANCE_CARRIED_IN = 0x100;
constexpr uint32_t INSTANCE_PRECISE_MASK = 0x200;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOPS = 0x1000;
constexpr uint32_t INSTANCE_WAS_OUTSIDE = 0x2000;
constexpr uint32_t INSTANCE_PLAIN_DRAWING = 0x4000;
constexpr uint32_t INSTANCE_IN_COLLISION_TREE = 0x8000;
// Moved, turned and shown by the keys of the sequence instance it refers back to.
constexpr uint32_t INSTANCE_DRIVEN_BY_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_ACTIVATION_QUEUED = 0x80000;
// Out of every main-thread list already: the collector thread may delete it without touching them.
constexpr uint32_t INSTANCE_DETACHED = 0x100000;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

struct PathFollowState {
    int32_t pathIndex = -1;
    float position = 0.0f;
    float positionPrevious = 0.0f;
    float speed = 0.0f;
    float scale = 0.0f;
    float orientation = 0.0f;
    int32_t endAction = 0;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

struct InstanceLink {
    InstanceLink* next;
    InstanceLink* prev;
    void* list;
};

class CInstance : public QBObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    void ClearWeakRefs() override;

    void SetObject(int32_t objectIndex, bool addToObjectLists);
    void Unlink();
    void DetachFromRun();

    void SetPosition(float newX, float newY);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetSpeed(float value);
    void SetDirection(float value);
    void AddMotion(float dir, float spd);
    void SetImageAngle(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetMaskIndex(int32_t value);
    int32_t GetAlarm(int32_t i) const;
    void SetAlarm(int32_t i, int32_t value);
    void ComputeSpeedDirection();
    void ComputeComponents();
    void ApplyFrictionGravity();

    PathFollowState* GetPathState();
    void SetPathIndex(int32_t value) { GetPathState()->pathIndex = value; }
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value) { GetPathState()->speed = value; }
    void SetPathScale(float value) { GetPathState()->scale = value; }
    void SetPathOrientation(float value) { GetPathState()->orientation = value; }
    void SetPathEndAction(int32_t value) { GetPathState()->endAction = value; }
    void SetPathXOffset(float value) { GetPathState()->xOffset = value; }
    void SetPathYOffset(float value) { GetPathState()->yOffset = value; }
    void SetTimelineIndex(int32_t value) { GetPathState()->timelineIndex = value; }
    // One step along the path; true when it reached an end. Without a path, false.
    bool AdvancePath();

    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivate);
    void ChangeObject(int32_t objectIndex);
    void ResortInRoom();
    void CopyFrom(CInstance* source, bool addToObjectLists);
    // A body from the object's physics settings, when it uses physics, its sprite exists and the
    // room has a world.
    void CreatePhysicsBody(CRoom* room);

    bool IsLive() const { return (instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) == 0; }

    // The sprite, its skeleton, the bounding box and the instance test, worked out by the sprite
    // area through g_InstanceSpriteHooks. Frames and shape tests: runner/Sprite/Sprite_Instance.h
    // and runner/Sprite/Sprite_InstanceCollision.h.
    void SetSpriteIndex(int32_t sprite);
    void DropSkeleton();
    int32_t GetMaskSpriteIndex() const { return maskIndex >= 0 ? maskIndex : spriteIndex; }
    void Compute_BoundingBox(bool updateCollisionTree)
    {
        g_InstanceSpriteHooks.computeBoundingBox(this, updateCollisionTree);
    }
    bool Collision_Instance(CInstance* other, bool precise, bool updateBoxes)
    {
        return g_InstanceSpriteHooks.collideInstance(this, other, precise, updateBoxes);
    }

    uint32_t reserved0;
    int64_t creationStamp = 0;
    CObject* object = nullptr;
    PhysicsBody* physicsObject = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    QBObjectBase* sequenceInstance = nullptr;
    uint32_t instanceFlags = 0;
    int32_t id = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
    float sequenceFramePos = 0.0f;
    float reserved1 = 0.0f;
    float reserved2 = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xFFFFFF;
    float x = 0.0f, y = 0.0f;
    float xstart = 0.0f, ystart = 0.0f;
    float xprevious = 0.0f, yprevious = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravityDirection = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    float bboxLeft = 0.0f, bboxTop = 0.0f, bboxRight = 0.0f, bboxBottom = 0.0f;
    int32_t alarms[INSTANCE_ALARM_COUNT];
    PathFollowState* pathState = nullptr;
    int32_t reserved3[2] = {0, 0};
    CObject* previousObject = nullptr;
    int32_t layer = -1;
    int32_t maskIndex = -1;
    int16_t reserved4 = 2;
    CInstance* roomPrev = nullptr;
    CInstance* roomNext = nullptr;
    InstanceLink checkLink;
    InstanceLink movedLink = {nullptr, nullptr, nullptr};
    InstanceLink withLink = {nullptr, nullptr, nullptr};
    float depth = 0.0f;
    float sortDepth = 0.0f;
    float cachedFrameCount = -1.0f;
    int32_t collisionStamp = -1;
    // Mouse enter/leave: bits 0-1 the last test (1 over, 2 not over, 0 untested), bits 2-3 what
    // changed with it.
    uint8_t mouseOverState = 0;
    // Code of the room's instance record, run once when the room creates the instance.
    CCode* creationCode = nullptr;
    CCode* preCreateCode = nullptr;

private:
    void MarkBoundsDirty();
    void UpdatePlainDrawing();
    void LeaveLists();
    void ForgetPreviousObject();
};

// What AdvancePath steps with. The path area installs it with its first path: until then no
// path exists to follow.
void Instance_SetPathStep(bool (*step)(CInstance* instance));

// The id-to-instance map (512 buckets, made at start-up).
extern Hash<CInstance>* g_InstanceMap;
void InstanceMap_Create();
void InstanceMap_Release();

// g_InstanceMap->Find(id), from the memo when it still holds; null for a negative id or no map.
inline CInstance* InstanceMap_FindRemembered(int32_t id, InstanceLookupMemo* memo)
{
    if (id < 0 || !g_InstanceMap) return nullptr;
    const uint64_t stamp = g_InstanceMap->RemovalStamp();
    if (memo->stamp == stamp && memo->id == id) return memo->instance;
    CInstance* found = g_InstanceMap->Find(id);
    // Only what was found: an id missing now may be added without a removal.
    if (found) *memo = InstanceLookupMemo{found, stamp, id};
    return found;
}

// Shutdown: deletes every instance in the map.
void Instance_DeleteAll();
// Shutdown, after GC_Reset freed the collector's table: the prototype instances share went with
// it, and the next instance (a restarted game's) makes a new one.
void Instance_ForgetPrototype();
// The step pass stamp new instances take.
extern int64_t g_InstanceCreationStamp;
