#pragma once
// An object resource: the template instances are made from, with its event handlers (own and
// inherited), its parent and children, and the two lists of its live instances.
#include <cstddef>
#include <cstdint>

#include "runner/Platform/RobinHoodMap.h"
#include "runner/Platform/SLinkedList.h"

class CCode;
class CInstance;

// A handler; an inherited one is the ancestor's entry under the child's key, so owner stays
// the index of the object that defined it.
struct CObjectEvent {
    ~CObjectEvent();
    // Runs the code with argument_relative off (event dispatch).
    void Run(CInstance* self, CInstance* other);
    // The handler of an object-event record at an offset of the file (objects' event lists
    // and time-line moments share it): {number; action count; action references}, the first
    // action naming the code entry. *out is null for a record without actions. Answers null,
    // or the part that lies outside the file ("event record" or "action").
    static const char* Load(const uint8_t* file, size_t fileSize, uint32_t at, int32_t owner, uint32_t* number,
                     CObjectEvent** out);
    CCode* code;
    int32_t owner;
};

constexpr int32_t EVENT_TYPE_COLLISION = 4;

// Object flags.
constexpr uint32_t OBJECT_SOLID = 0x1;
constexpr uint32_t OBJECT_VISIBLE = 0x2;
constexpr uint32_t OBJECT_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_HAS_COLLISION_EVENTS = 0x8;
constexpr uint32_t OBJECT_COLLISION_TREE = 0x10;
constexpr uint32_t OBJECT_COLLISION_QUERIED = 0x20;
constexpr uint32_t OBJECT_COLLISIONS_PREPARED = 0x40;

struct PhysicsPoint {
    float x;
    float y;
};

inline int64_t Object_EventKey(int32_t type, int32_t number)
{
    return int64_t(number) | (int64_t(type) << 32);
}

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // A copy; a null or empty text leaves no name.
    void SetName(const char* text);
    // Into the own list and the with-children lists of this object and every ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);

    CObjectEvent* FindEvent(int32_t type, int32_t number);
    CObjectEvent* FindOwnEvent(int32_t type, int32_t number);
    bool HasEvent(int32_t type, int32_t number) { return FindEvent(type, number) != nullptr; }
    // Takes ownership of the event.
    void AddOwnEvent(int32_t type, int32_t number, CObjectEvent* event);
    bool IsDescendantOf(int32_t objectIndex) const;
    void RemoveInheritedEvents();
    // The nearest ancestor's handler for every key this object lacks.
    void InheritEvents();
    // Collision handlers also answer the target's descendants unless a nearer one exists.
    void PrepareCollisionEvents();
    void MarkCollisionQueried();

    char* name = nullptr;
    CObject* parent = nullptr;
    RobinHoodMap<int32_t, CObject*> children{4};
    RobinHoodMap<int64_t, CObjectEvent*> events{8};
    bool physicsEnabled = false;
    bool physicsSensor = false;
    bool physicsAwake = true;
    bool physicsKinematic = false;
    int32_t physicsShape = 0;
    int32_t collisionGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.0f;
    int32_t physicsPointCount = 0;
    PhysicsPoint* physicsPoints = nullptr;
    SLinkedList<CInstance> instances;
    SLinkedList<CInstance> instancesWithChildren;
    uint32_t flags = OBJECT_VISIBLE | OBJECT_COLLISION_TREE;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index;
};
