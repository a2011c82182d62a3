/*
 * Keeps an object type's name, instance lists and event table, and fills the table with handlers
 * from ancestors and for the children of collision targets. Each handler records its owner's
 * index; entries with another owner are borrowed pointers, which this object never deletes.
 * InheritEvents copies ancestors' handlers under keys still free, and PrepareCollisionEvents later
 * widens the collision entries, once per object and parent first.
 */
#include "runner/Object/Object_Class.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Code/Code_Main.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/MemoryManager.h"

CObjectEvent::~CObjectEvent() { delete code; }

// Returns null on success, else the name of the part that could not be read. An event without
// actions is a success that leaves out null but still sets the number.
const char* CObjectEvent::Load(const uint8_t* file, size_t fileSize, uint32_t at, int32_t owner, uint32_t* number,
                        CObjectEvent** out)
{
    using namespace DataFormat;
    *out = nullptr;
    const auto word = [&](uint64_t offset, uint32_t* value) {
        // Offsets are 64-bit, so adding a field offset cannot wrap, and testing offset first keeps
        // the subtraction from going below zero. In a file of 100 bytes, offset 96 is read and 97
        // is refused.
        if (offset > fileSize || fileSize - offset < 4) return false;
        std::memcpy(value, file + offset, 4);
        return true;
    };
    uint32_t actionCount, actionOffset, codeIndex;
    if (!word(uint64_t(at) + EVENT_NUMBER, number) || !word(uint64_t(at) + EVENT_ACTION_COUNT, &actionCount))
        return "event record";
    if (actionCount == 0) return nullptr;
    if (!word(uint64_t(at) + EVENT_FIRST_ACTION, &actionOffset)) return "event record";
    if (!word(uint64_t(actionOffset) + ACTION_CODE_INDEX, &codeIndex)) return "action";
    // The handler owns its code entry; without code in the game there is nothing to run.
    CCode* code = Code_HasCompiled() || Code_HasBytecode() ? new CCode(codeIndex, 0) : nullptr;
    *out = new CObjectEvent{code, owner};
    return nullptr;
}

CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

CObject::~CObject()
{
    // Inherited entries belong to their ancestors; a collision handler spread to child targets
    // sits under several keys and is deleted once.
    RobinHoodMap<const CObjectEvent*, bool> seen(16);
    // Handlers are gathered first and deleted afterwards, because this loop reads the owner
    // through each entry and a handler may appear again under a later key.
    for (auto& element : events) {
        if (!element.value || element.value->owner != index || seen.Find(element.value)) continue;
        seen.Insert(element.value, true);
    }
    for (auto& element : seen) delete element.key;
    MEM_FREE(name);
    MEM_FREE(physicsPoints);
}

void CObject::SetName(const char* text)
{
    // The old name is freed before text is read, so text must not point into it. Null or empty
    // text leaves the name null.
    MEM_FREE(name);
    name = nullptr;
    if (!text || !*text) return;
    const size_t n = std::strlen(text) + 1;
    name = static_cast<char*>(MEM_ALLOC_NOCLEAR(n));
    std::memcpy(name, text, n);
}

void CObject::AddInstance(CInstance* instance)
{
    instances.Add(instance);
    for (CObject* o = this; o; o = o->parent) o->instancesWithChildren.Add(instance);
}

// Walks the same parent chain as AddInstance; if the parent changed in between, the former
// ancestors would keep the instance in their lists.
void CObject::RemoveInstance(CInstance* instance)
{
    instances.Remove(instance);
    for (CObject* o = this; o; o = o->parent) o->instancesWithChildren.Remove(instance);
}

CObjectEvent* CObject::FindEvent(int32_t type, int32_t number)
{
    CObjectEvent** event = events.Find(Object_EventKey(type, number));
    return event ? *event : nullptr;
}

CObjectEvent* CObject::FindOwnEvent(int32_t type, int32_t number)
{
    CObjectEvent* event = FindEvent(type, number);
    return event && event->owner == index ? event : nullptr;
}

void CObject::AddOwnEvent(int32_t type, int32_t number, CObjectEvent* event)
{
    const int64_t key = Object_EventKey(type, number);
    CObjectEvent** old = events.Find(key);
    if (old) {
        CObjectEvent* replaced = *old;
        *old = event;
        bool shared = false;
        // The entry already holds the new handler, so a match means that the old one still sits
        // under another key, or that the same handler was set again. Either way it must not be
        // deleted.
        for (auto& element : events) shared |= element.value == replaced;
        if (replaced && replaced->owner == index && !shared) delete replaced;
        return;
    }
    events.Insert(key, event);
}

bool CObject::IsDescendantOf(int32_t objectIndex) const
{
    // The depth bound keeps a parent cycle made at run time from hanging the walk.
    int32_t guard = 0;
    for (CObject* o = parent; o && guard < 100000; o = o->parent, ++guard)
        if (o->index == objectIndex) return true;
    return false;
}

void CObject::RemoveInheritedEvents()
{
    int64_t* keys = nullptr;
    int32_t count = 0;
    // Keys are collected first so that the map does not change while it is being iterated.
    keys = static_cast<int64_t*>(MEM_ALLOC_NOCLEAR(sizeof(int64_t) * (events.Used() + 1)));
    for (auto& element : events)
        if (element.value && element.value->owner != index) keys[count++] = element.key;
    for (int32_t i = 0; i < count; ++i) events.Remove(keys[i]);
    MEM_FREE(keys);
}

// Goes from the nearest ancestor outwards and never replaces an entry, so the object's own handler
// wins, then the closest ancestor's. Only handlers an ancestor owns are taken, so it need not have
// inherited its own first.
void CObject::InheritEvents()
{
    int32_t guard = 0;
    for (CObject* ancestor = parent; ancestor && ancestor != this && guard < 100000;
         ancestor = ancestor->parent, ++guard) {
        for (auto& element : ancestor->events) {
            if (element.value && element.value->owner == ancestor->index && !events.Find(element.key))
                events.Insert(element.key, element.value);
        }
    }
}

namespace {
void SpreadToChildren(CObject* object, CObject* target, CObjectEvent* handler)
{
    for (auto& element : target->children) {
        CObject* child = element.value;
        if (!child) continue;
        const int64_t key = Object_EventKey(EVENT_TYPE_COLLISION, child->index);
        // A child with an entry of its own keeps it, and its subtree is left to that entry. This
        // also ends the recursion if the children form a loop.
        if (object->events.Find(key)) continue;
        object->events.Insert(key, handler);
        SpreadToChildren(object, child, handler);
    }
}
}  // namespace

void CObject::PrepareCollisionEvents()
{
    if (flags & OBJECT_COLLISIONS_PREPARED) return;
    // Set before going to the parent, so that a parent cycle ends here.
    flags |= OBJECT_COLLISIONS_PREPARED;
    if (parent) parent->PrepareCollisionEvents();

    struct Collected {
        CObject* target;
        CObjectEvent* handler;
    };
    // SpreadToChildren inserts into the event map, so the entries to spread are copied out before
    // any of them is spread.
    Collected* collected = static_cast<Collected*>(MEM_ALLOC_NOCLEAR(sizeof(Collected) * (events.Used() + 1)));
    int32_t count = 0;
    for (auto& element : events) {
        // The upper half of a key is the event type; for collisions the lower half is the target's
        // object index.
        if ((element.key >> 32) != EVENT_TYPE_COLLISION || !element.value) continue;
        CObject* target = Object_Get(int32_t(element.key));
        if (target && target->children.Used() > 0) collected[count++] = {target, element.value};
    }
    for (int32_t i = 0; i < count; ++i) SpreadToChildren(this, collected[i].target, collected[i].handler);
    MEM_FREE(collected);

    // Comes after the object's own handlers have spread, so those take precedence over the
    // parent's for the same target.
    if (parent) {
        for (auto& element : parent->events) {
            if ((element.key >> 32) != EVENT_TYPE_COLLISION || !element.value) continue;
            if (Object_Exists(int32_t(element.key)) && !events.Find(element.key))
                events.Insert(element.key, element.value);
        }
    }
}

void CObject::MarkCollisionQueried()
{
    // An object with either flag ends the descent, and its children are not visited through it.
    if (flags & (OBJECT_HAS_COLLISION_EVENTS | OBJECT_COLLISION_QUERIED)) return;
    flags |= OBJECT_COLLISION_QUERIED;
    for (auto& element : children)
        if (element.value) element.value->MarkCollisionQueried();
}
