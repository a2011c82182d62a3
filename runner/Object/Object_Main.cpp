/*
 * Loads the object resources from the data file into a hash table keyed by object index, and
 * resolves script targets to instances. Object_Load reads every record first, then LinkObjects
 * joins parents to children and spreads handlers down the tree, and last an internal object is
 * added behind the loaded ones. Descendants share their ancestors' handler pointers, so both the
 * table teardown and Object_Delete strip shared entries before they free an object.
 * InstanceIterator turns a target number into a walk over one instance, the room, or an object's
 * instances followed by those still queued in the pending lists.
 */
#include "runner/Object/Object_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/Code_Main.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Hash.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/ErrorState.h"

// Set as soon as one record's sprite word carries the mark in its top bit; loading another table
// does not clear it here.
bool g_ObjectSpriteMark = false;

namespace {
Hash<CObject>* s_objects = nullptr;
// One past the highest index handed out, not the number of live objects: empty records and deleted
// objects leave gaps, so Object_Get can answer null for an index below it.
int32_t s_count = 0;
int32_t s_internalIndex = -1;

constexpr uint32_t kObjectBuckets = 512;

bool Fail(const char* what, uint32_t index)
{
    g_ReleaseLog->Output("OBJT chunk: %s of object %u lies outside the data file\n", what, index);
    return false;
}

// Drops the handlers other objects share from the one being deleted, before it frees them.
void DropEventsOwnedBy(CObject* object, int32_t owner)
{
    // The keys are collected first so that the map is not changed while it is being walked.
    int64_t* keys = static_cast<int64_t*>(MEM_ALLOC_NOCLEAR(sizeof(int64_t) * (object->events.Used() + 1)));
    int32_t count = 0;
    for (auto& element : object->events)
        if (element.value && element.value->owner == owner) keys[count++] = element.key;
    for (int32_t i = 0; i < count; ++i) object->events.Remove(keys[i]);
    MEM_FREE(keys);
}

void LinkObjects()
{
    const int64_t start = Timing_GetMicros();
    // Linking waits until all records are in the table, because a parent may have a higher index
    // than its child.
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();) {
        CObject* object = node->value;
        if (object->parentIndex < 0 || object->parentIndex >= 100000) continue;
        CObject* parent = s_objects->Find(object->parentIndex);
        if (!parent || parent == object) continue;
        object->parent = parent;
        parent->children.Insert(object->index, object);
    }
    // A parent chain that loops would never end the walks up it: the link that closes the
    // loop is cut.
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();) {
        CObject* object = node->value;
        int32_t steps = 0;
        // Without a loop an object has fewer ancestors than the table has objects, so counting
        // past Count() proves one. With three objects in a ring the walk stops at 4 steps. Cutting
        // one link opens the ring, and the objects visited later then find an end.
        for (CObject* o = object->parent; o && steps <= s_objects->Count(); o = o->parent) ++steps;
        if (steps > s_objects->Count()) {
            g_ReleaseLog->Output("OBJT chunk: the parent chain of object %d loops; its parent is dropped\n",
                                 object->index);
            object->parent->children.Remove(object->index);
            object->parent = nullptr;
            object->parentIndex = -1;
        }
    }
    // Needs the finished, loop-free parent links. Inheritance completes for the whole table before
    // any collision handlers are prepared, so that second pass sees the inherited ones too.
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();) node->value->InheritEvents();
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();) node->value->PrepareCollisionEvents();
    g_ReleaseLog->Output("Collision Event time(microsecs)=%ld\n", long(Timing_GetMicros() - start));
}

// The event table of one record: m types, each a list of event records whose first action
// names the code entry.
bool ReadEvents(const DataFormat::Reader& view, CObject* object, size_t tableOffset, uint32_t index)
{
    uint32_t typeCount;
    if (!view.U32(tableOffset, &typeCount)) return Fail("event table", index);
    // Each type takes a 4-byte offset, so a count that cannot fit is refused before the loop. The
    // read above succeeded, which puts tableOffset inside the file and keeps the subtraction from
    // wrapping.
    if (typeCount > (view.Size() - tableOffset) / 4) return Fail("event table", index);
    for (uint32_t t = 0; t < typeCount; ++t) {
        uint32_t listOffset, eventCount;
        if (!view.U32(tableOffset + 4 + size_t(t) * 4, &listOffset)) return Fail("event table", index);
        if (!view.U32(listOffset, &eventCount) || eventCount > (view.Size() - listOffset) / 4)
            return Fail("event list", index);
        for (uint32_t e = 0; e < eventCount; ++e) {
            uint32_t eventOffset, number;
            CObjectEvent* handler = nullptr;
            if (!view.U32(listOffset + 4 + size_t(e) * 4, &eventOffset)) return Fail("event record", index);
            if (const char* outside = CObjectEvent::Load(view.Data(), view.Size(), eventOffset, object->index, &number,
                                                         &handler))
                return Fail(outside, index);
            // The position t in the table is the event type. The object owns the handler from here
            // on, so if a later record fails, deleting the object is all the clean-up needed.
            if (handler) object->AddOwnEvent(int32_t(t), int32_t(number), handler);
        }
    }
    return true;
}

bool ReadRecord(const DataFormat::Reader& view, CObject* object, size_t record, uint32_t index, int32_t version)
{
    // In order: name offset, sprite, visible, solid, depth, persistent, parent, mask.
    uint32_t w[8];
    for (int k = 0; k < 8; ++k)
        if (!view.U32(record + size_t(k) * 4, &w[k])) return Fail("record", index);
    const char* name;
    if (!view.Text(w[0], &name)) return Fail("name", index);
    uint32_t sprite = w[1];
    // The mark is only split off when bits 28 to 30 are clear: 0x80000005 sets g_ObjectSpriteMark
    // and gives sprite 5, while 0xFFFFFFFF has those bits set and stays -1, no sprite.
    if ((sprite & 0x70000000u) == 0) {
        if (sprite & 0x80000000u) g_ObjectSpriteMark = true;
        sprite &= 0x7FFFFFFFu;
    }
    object->spriteIndex = int32_t(sprite);
    // Only these three flags come from the record; the others keep their defaults, such as
    // OBJECT_COLLISION_TREE.
    object->flags = (object->flags & ~(OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT)) |
                    (w[3] ? OBJECT_SOLID : 0) | (w[2] ? OBJECT_VISIBLE : 0) | (w[5] ? OBJECT_PERSISTENT : 0);
    object->depth = int32_t(w[4]);
    object->parentIndex = int32_t(w[6]) >= 100000 ? -1 : int32_t(w[6]);
    object->maskIndex = int32_t(w[7]);
    using namespace DataFormat;
    size_t at = record + OBJECT_RECORD_BYTES;
    if (version >= int32_t(OBJECT_PHYSICS_SINCE)) {
        uint32_t enabled, sensor, shape, group, count;
        if (!view.U32(at, &enabled) || !view.U32(at + 4, &sensor) || !view.U32(at + 8, &shape) ||
            !view.F32(at + 12, &object->density) || !view.F32(at + 16, &object->restitution) ||
            !view.U32(at + 20, &group) || !view.F32(at + 24, &object->linearDamping) ||
            !view.F32(at + 28, &object->angularDamping) || !view.U32(at + OBJECT_PHYSICS_POINT_COUNT, &count))
            return Fail("physics block", index);
        object->physicsEnabled = enabled != 0;
        object->physicsSensor = sensor != 0;
        object->physicsShape = int32_t(shape);
        object->collisionGroup = int32_t(group);
        at += OBJECT_PHYSICS_BYTES;
        if (version >= int32_t(OBJECT_PHYSICS_EXTRA_SINCE)) {
            uint32_t awake, kinematic;
            if (!view.F32(at, &object->friction) || !view.U32(at + 4, &awake) || !view.U32(at + 8, &kinematic))
                return Fail("physics block", index);
            object->physicsAwake = awake != 0;
            object->physicsKinematic = kinematic != 0;
            at += OBJECT_PHYSICS_EXTRA_BYTES;
        } else {
            object->friction = 0.2f;
            object->physicsAwake = true;
            object->physicsKinematic = false;
        }
        // The min turns an offset past the end into zero bytes left instead of a huge wrapped
        // size, so only a count of 0 passes then. It also covers the point reads below, whose
        // results are not tested.
        if (count > (view.Size() - std::min(view.Size(), at)) / OBJECT_PHYSICS_POINT_BYTES)
            return Fail("physics points", index);
        object->physicsPointCount = int32_t(count);
        if (count) {
            object->physicsPoints = static_cast<PhysicsPoint*>(MEM_ALLOC(sizeof(PhysicsPoint) * count));
            for (uint32_t p = 0; p < count; ++p) {
                view.F32(at + p * OBJECT_PHYSICS_POINT_BYTES, &object->physicsPoints[p].x);
                view.F32(at + p * OBJECT_PHYSICS_POINT_BYTES + 4, &object->physicsPoints[p].y);
            }
        }
        at += size_t(count) * OBJECT_PHYSICS_POINT_BYTES;
    }
    // The event table has no offset of its own: it starts right after the last physics point, so
    // every size added to at above must match the format.
    if (!ReadEvents(view, object, at, index)) return false;
    object->SetName(name);
    return true;
}
}  // namespace

void ObjectTable_Init()
{
    if (s_objects) ObjectTable_Free();
    s_objects = new Hash<CObject>(kObjectBuckets);
    s_count = 0;
    s_internalIndex = -1;
}

void ObjectTable_Free()
{
    if (!s_objects) return;
    // Instances still naming an object would keep dangling pointers into it.
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();) {
        for (auto* n = node->value->instances.First(); n; n = n->next) n->item->object = nullptr;
        // Each object then holds only its own handlers, which its destructor frees.
        node->value->RemoveInheritedEvents();
    }
    // Runs only after the loop has stripped every object; otherwise a handler shared with
    // descendants would be freed more than once.
    s_objects->Clear(HashDeletion::Delete);
    delete s_objects;
    s_objects = nullptr;
    s_count = 0;
    s_internalIndex = -1;
}

bool Object_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize, int32_t bytecodeVersion)
{
    if (!s_objects) ObjectTable_Init();
    const DataFormat::Reader view(file, fileSize);
    if (!body || bodySize < 4 || body < file || size_t(body - file) > fileSize ||
        fileSize - size_t(body - file) < bodySize) {
        g_ReleaseLog->Output("OBJT chunk: the chunk lies outside the data file\n");
        return false;
    }
    const size_t bodyOffset = size_t(body - file);
    uint32_t count = 0;
    view.U32(bodyOffset, &count);
    if (count > (bodySize - 4) / 4) {
        g_ReleaseLog->Output("OBJT chunk: %u objects do not fit in the chunk\n", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        view.U32(bodyOffset + 4 + size_t(i) * 4, &record);
        // A zero offset is an empty slot: its index stays used, but names no object.
        if (record == 0) continue;
        CObject* object = new CObject(int32_t(i));
        if (!ReadRecord(view, object, record, i, bytecodeVersion)) {
            // This object is not in the table yet, so it is deleted separately. ObjectTable_Init
            // then drops the ones already loaded, and a failed load leaves an empty table.
            delete object;
            ObjectTable_Init();
            return false;
        }
        s_objects->Insert(int32_t(i), object);
    }
    // Object_AddInternal takes its index from s_count, so the count must be set first: with 10
    // records the internal object gets index 10 and the count becomes 11.
    s_count = int32_t(count);
    LinkObjects();
    s_internalIndex = Object_AddInternal();
    return true;
}

void Object_Prepare() { g_ReleaseLog->Output("Preparing %d objects:\n", s_count); }

CObject* Object_Get(int32_t objectIndex) { return s_objects ? s_objects->Find(objectIndex) : nullptr; }
bool Object_Exists(int32_t objectIndex) { return Object_Get(objectIndex) != nullptr; }

const char* Object_GetName(int32_t objectIndex)
{
    CObject* object = Object_Get(objectIndex);
    return object && object->name ? object->name : "<undefined>";
}

// Names are compared case-sensitively, and unnamed objects are skipped. Should two objects share a
// name, the table's iteration order decides which is found.
int32_t Object_FindByName(const char* name)
{
    if (!s_objects || !name) return -1;
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();)
        if (node->value->name && std::strcmp(node->value->name, name) == 0) return node->key;
    return -1;
}

int32_t Object_AddInternal()
{
    if (!s_objects) ObjectTable_Init();
    const int32_t index = s_count++;
    CObject* object = new CObject(index);
    char name[48];
    std::snprintf(name, sizeof name, "__QBInternalObject__%d", index);
    object->SetName(name);
    s_objects->Insert(index, object);
    return index;
}

// Moves only the parent and child links. The handler map and the instance lists stay as they were,
// so handlers inherited from the former parent remain until RemoveInheritedEvents is called.
void Object_SetParent(CObject* object, int32_t parentIndex)
{
    if (object->parent) object->parent->children.Remove(object->index);
    object->parent = nullptr;
    object->parentIndex = parentIndex < 0 ? -1 : parentIndex;
    if (parentIndex < 0 || parentIndex >= 1000000) return;
    if (CObject* parent = Object_Get(parentIndex)) {
        object->parent = parent;
        parent->children.Insert(object->index, object);
    }
}

// Every reference to the object is undone before it is freed: its instances' object pointers, the
// handlers other objects share from it, and the links of its children and parent. Its own
// inherited entries go as well, since their owners free them. The index is not reused.
void Object_Delete(int32_t objectIndex)
{
    CObject* object = Object_Get(objectIndex);
    if (!object) return;
    for (auto* n = object->instances.First(); n; n = n->next) n->item->object = nullptr;
    for (HashIterator<CObject> it(*s_objects); auto* node = it.Next();)
        if (node->value != object) DropEventsOwnedBy(node->value, objectIndex);
    object->RemoveInheritedEvents();
    for (auto& element : object->children)
        if (element.value) element.value->parent = nullptr;
    if (object->parent) object->parent->children.Remove(objectIndex);
    s_objects->Remove(objectIndex, HashDeletion::Delete);
}

int32_t Object_Count() { return s_count; }
int32_t Object_InternalIndex() { return s_internalIndex; }

// The state picks the source: -2 walks the room, -1 gives a single instance, 0 an object's list
// including descendants, 1 the pending object changes, 2 the pending activations, and 3 is the
// end. An object target passes through 0, 1 and 2 in turn; a target from 100000 up is an instance
// id.
void InstanceIterator::Init(int32_t targetId, CInstance* self, CInstance* other)
{
    node = nullptr;
    roomCursor = nullptr;
    object = nullptr;
    single = nullptr;
    target = targetId;
    pendingIndex = 0;
    if (targetId == -1 || targetId == -2 || targetId == -5) {
        state = -1;
        single = targetId == -1 ? self : targetId == -2 ? other : g_GlobalObject;
    } else if (targetId == -3) {
        state = -2;
        roomCursor = g_RunRoom ? g_RunRoom->head : nullptr;
    } else if (targetId >= 100000) {
        state = -1;
        single = g_InstanceMap ? g_InstanceMap->Find(targetId) : nullptr;
    } else if (targetId < 0) {
        state = 3;
    } else {
        object = Object_Get(targetId);
        state = 0;
        if (object) {
            node = object->instancesWithChildren.First();
            if (!node || !node->item) state = 1;
        }
    }
}

// Null means the walk is over. In states 1 and 2 this also moves pendingIndex forward to the next
// match and leaves it there, so repeated calls give the same instance until Advance steps past it.
QBObjectBase* InstanceIterator::Current()
{
    switch (state) {
    case -2: return roomCursor;
    case -1: return single;
    case 0: return node ? node->item : nullptr;
    case 1:
        for (; pendingIndex < g_PendingObjectChanges.count; ++pendingIndex) {
            CInstance* instance = g_PendingObjectChanges.items[pendingIndex];
            // Compares the instance's own object index, so a descendant's instance does not match
            // here, unlike in state 0.
            if (instance->objectIndex == target) return instance;
        }
        state = 2;
        pendingIndex = 0;
        [[fallthrough]];
    case 2:
        for (; pendingIndex < g_PendingActivations.count; ++pendingIndex) {
            CInstance* instance = g_PendingActivations.items[pendingIndex];
            if (instance->objectIndex == target && (instance->instanceFlags & INSTANCE_ACTIVATION_QUEUED))
                return instance;
        }
        state = 3;
        return nullptr;
    default: return nullptr;
    }
}

// Call it after Current has returned an instance. For target 7 and pending changes of objects 5, 7
// and 5, Current stops at index 1, Advance makes it 2, and the next Current runs off the end into
// state 2.
void InstanceIterator::Advance()
{
    switch (state) {
    case -2:
        // The link is read only now, so the current instance must still be in the room's list at
        // this point.
        if (roomCursor) roomCursor = roomCursor->roomNext;
        break;
    case -1: single = nullptr; break;
    case 0:
        if (node) node = node->next;
        if (!node || !node->item) {
            // Object indices that name no object have nothing pending either.
            state = object ? 1 : 3;
            pendingIndex = 0;
        }
        break;
    case 1:
        if (pendingIndex < g_PendingObjectChanges.count) ++pendingIndex;
        else {
            state = 2;
            pendingIndex = 0;
        }
        break;
    case 2:
        if (pendingIndex < g_PendingActivations.count) ++pendingIndex;
        else {
            state = 3;
            pendingIndex = 0;
        }
        break;
    default: break;
    }
}

// The result is the base type because target -5 yields the global object, which need not be a
// CInstance. Null when nothing matches.
QBObjectBase* Instance_FirstForTarget(int32_t target, CInstance* self, CInstance* other)
{
    InstanceIterator it;
    it.Init(target, self, other);
    return it.Current();
}
