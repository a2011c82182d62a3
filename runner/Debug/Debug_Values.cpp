/*
 * Turns runtime state into debugger replies and applies the debugger's edits to data structures.
 * Debug_WritePausedState and Debug_WriteRunningState string sections together, which share
 * Debug_WriteValue for single values and BeginCount/EndCount for lists whose length is known only
 * after filtering. Sections carry no names, so the order and width of the writes are the format
 * itself, and a section switched off still writes a count or marker. Edits find cells by the same
 * positions the range writers use, so both sides have to change together.
 */
#include "runner/Debug/Debug_Values.h"

#include <algorithm>
#include <string_view>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/VM/VM_Exec.h"
#include "runner/VM/VM_Frame.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Object/Instance.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Physics/Physics_Variables.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Base/GameHeader.h"
#include "runner/Base/ErrorState.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_Access.h"

namespace {

constexpr int32_t kRangeMost = 50;
constexpr int32_t kGridAllCellsMost = 400;
// Subtracted from a global's key to give the id on the wire: key 100007 goes out as 7.
constexpr int32_t kGlobalIdBase = 100000;
constexpr int32_t kGraphicsWords = 38;

// The map lock, only tried on the service thread: a modal dialog inside an asynchronous event
// blocks the main thread while it holds the lock.
struct MapLock : ScopedTryLock {
    MapLock() : ScopedTryLock(DsMutex(), !Debug_OnServiceThread()) {}
};

// The pointer may really be a struct or other object, so the kind is checked before the id is
// read. An instance goes out as its id alone; for the rest, null included, the marker announces
// that a full value follows.
void WriteInstanceRef(DebugWriter& out, CInstance* instance)
{
    auto* object = reinterpret_cast<QBObjectBase*>(instance);
    if (object && object->kind == OBJECT_KIND_INSTANCE) {
        out.U32(uint32_t(instance->id));
        return;
    }
    out.U32(kDebugMissing);
    const RValue value = object ? RValue_Object(object) : RValue_Unset();
    Debug_WriteValue(out, &value);
}

// Own members (flat slots, then the member map) that are set.
template <class Visit>
void ForEachOwnMember(QBObjectBase* object, Visit&& visit)
{
    // A slot's index serves as the member's id, where the map supplies its own key. Undefined
    // members are still visited; only unset ones are passed over.
    for (uint32_t i = 0; object->slots && i < object->slotCount; ++i)
        if (RValue_GetKind(&object->slots[i]) != KIND_UNSET) visit(int32_t(i), &object->slots[i]);
    if (!object->members) return;
    for (auto& element : *object->members)
        if (RValue_GetKind(element.value) != KIND_UNSET) visit(element.key, element.value);
}

// A step of -1 reads backwards for stacks, and a zero or negative count from Debug_WriteRange
// writes nothing.
void WriteValues(DebugWriter& out, const RValue* values, int32_t first, int32_t count, int32_t step = 1)
{
    for (int32_t k = 0; k < count; ++k) Debug_WriteValue(out, &values[first + k * step]);
}

bool WriteList(DebugWriter& out, int32_t index, int32_t start)
{
    CDS_List* list = g_DsLists.Get(index);
    if (!list) return false;
    const int32_t n = Debug_WriteRange(out, list->Size(), &start);
    WriteValues(out, list->items, start, n);
    return true;
}

bool WriteMap(DebugWriter& out, int32_t index, int32_t start)
{
    MapLock lock;
    // Failing to get the lock counts as a missing map, so the caller answers with the marker.
    CDS_Map* map = lock.Held() ? g_DsMaps.Get(index) : nullptr;
    if (!map) return false;
    const int32_t size = map->Size();
    const int32_t n = Debug_WriteRange(out, size, &start);
    const CDS_MapNode* node = map->FirstNode();
    // Nodes have no index, so the start is reached by walking; Debug_SetDsItem counts positions
    // the same way.
    for (int32_t k = 0; k < start && node; ++k) node = map->NextNode(node);
    for (int32_t k = 0; k < n; ++k) {
        if (!node) {
            g_ReleaseLog->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
            continue;
        }
        Debug_WriteValue(out, &node->entry.key);
        Debug_WriteValue(out, &node->entry.value);
        node = map->NextNode(node);
    }
    return true;
}

bool WriteStack(DebugWriter& out, int32_t index, int32_t start)
{
    CDS_Stack* stack = g_DsStacks.Get(index);
    if (!stack) return false;
    const int32_t n = Debug_WriteRange(out, stack->Size(), &start);
    // Position 0 is the top of the stack. With count 5 and start 1 the first index is 5 - 1 - 1 =
    // 3, and items 3, 2, 1 and 0 go out.
    WriteValues(out, stack->items, stack->count - 1 - start, n, -1);
    return true;
}

bool WriteQueue(DebugWriter& out, int32_t index, int32_t start)
{
    CDS_Queue* queue = g_DsQueues.Get(index);
    if (!queue) return false;
    const int32_t n = Debug_WriteRange(out, queue->Size(), &start);
    WriteValues(out, queue->items, queue->head + start, n);
    return true;
}

bool WritePriority(DebugWriter& out, int32_t index, int32_t start)
{
    CDS_Priority* queue = g_DsPriorities.Get(index);
    if (!queue) return false;
    const int32_t n = Debug_WriteRange(out, queue->Size(), &start);
    // Values and priorities sit in parallel arrays; each item is a tagged value and then its
    // priority as a plain double, in storage order with no sorting here.
    for (int32_t k = 0; k < n; ++k) {
        Debug_WriteValue(out, &queue->values[start + k]);
        out.F64(RValue_ToReal(&queue->priorities[start + k]));
    }
    return true;
}

// Sends width, height, the number of columns that follow, then those columns' cells by rising y. A
// column past the width, or a request for all of a large grid, leaves the column count at 0.
bool WriteGrid(DebugWriter& out, int32_t index, int32_t column)
{
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) return false;
    const int32_t w = std::max(grid->width, 0), h = std::max(grid->height, 0);
    out.U32(uint32_t(w));
    out.U32(uint32_t(h));
    int32_t first = 0, columns = 0;
    if (column >= 0 && column < w) {
        first = column;
        columns = 1;
    } else if (column < 0 && int64_t(w) * h <= kGridAllCellsMost) {
        // The product is taken in 64 bits so large sides cannot overflow. A 20 by 20 grid has 400
        // cells and goes out whole; 21 by 20 has 420 and sends no columns.
        columns = w;
    }
    out.U32(uint32_t(columns));
    for (int32_t x = first; x < first + columns; ++x)
        for (int32_t y = 0; y < h; ++y) Debug_WriteValue(out, grid->Cell(x, y));
    return true;
}

// Finds the cell behind a position as the range writers number them, checking bounds before
// forming an address. On success proxy receives the owning structure's proxy for DS_Store; on null
// it is left untouched. Maps fall to the default, as Debug_SetDsItem walks them itself under the
// lock.
RValue* ItemCell(uint32_t kind, int32_t index, int32_t position, int32_t y, DS_GCProxy** proxy)
{
    switch (kind) {
    case kDebugDsList: {
        CDS_List* list = g_DsLists.Get(index);
        if (!list || position < 0 || position >= list->Size()) return nullptr;
        *proxy = list->proxy;
        return &list->items[position];
    }
    case kDebugDsStack: {
        CDS_Stack* stack = g_DsStacks.Get(index);
        if (!stack || position < 0 || position >= stack->Size()) return nullptr;
        *proxy = stack->proxy;
        return &stack->items[stack->count - 1 - position];
    }
    case kDebugDsQueue: {
        CDS_Queue* queue = g_DsQueues.Get(index);
        if (!queue || position < 0 || position >= queue->Size()) return nullptr;
        *proxy = queue->proxy;
        return &queue->items[queue->head + position];
    }
    case kDebugDsPriority: {
        CDS_Priority* queue = g_DsPriorities.Get(index);
        if (!queue || position < 0 || position >= queue->Size()) return nullptr;
        *proxy = queue->proxy;
        return &queue->values[position];
    }
    case kDebugDsGrid: {
        CDS_Grid* grid = g_DsGrids.Get(index);
        if (!grid || position < 0 || position >= grid->width || y < 0 || y >= grid->height) return nullptr;
        *proxy = grid->proxy;
        return grid->Cell(position, y);
    }
    default: return nullptr;
    }
}

void WriteGraphicsBlock(DebugWriter& out, bool enabled)
{
    if (!enabled) {
        out.U32(0);
        return;
    }
    // The GPU-state words wait for the graphics layer's state cache.
    out.U32(kGraphicsWords);
    for (int32_t i = 0; i < kGraphicsWords; ++i) out.U32(0);
}

// The body's state as the phy_ variables read it; an instance without a body reads zeros.
void WritePhysicsFields(DebugWriter& out, CInstance* inst)
{
    using V = PhysicsVariable;
    // The flag word picks a 32-bit integer over a float. Both take 4 bytes, so the 18 fields, sent
    // in table order, make 72 bytes with or without a body.
    struct Field {
        V which;
        bool word;
    };
    static constexpr Field kFields[] = {
        {V::Active, true},           {V::FixedRotation, true},    {V::AngularVelocity, false},
        {V::LinearVelocityX, false}, {V::LinearVelocityY, false}, {V::SpeedX, false},
        {V::SpeedY, false},          {V::PositionX, false},       {V::PositionY, false},
        {V::Rotation, false},        {V::Bullet, true},           {V::ComX, false},
        {V::ComY, false},            {V::Dynamic, true},          {V::Kinematic, true},
        {V::Inertia, false},         {V::Mass, false},            {V::Sleeping, true},
    };
    for (const Field& f : kFields) {
        // Without a body v stays undefined, and a value that is neither number nor bool becomes 0
        // below.
        RValue v = RValue_Undefined();
        if (inst->physicsObject) PhysicsVariable_Get(inst, f.which, ARRAY_NO_INDEX, &v);
        const double number = RValue_GetKind(&v) == KIND_NUMBER || RValue_GetKind(&v) == KIND_BOOL ? v.val : 0.0;
        if (f.word)
            out.U32(uint32_t(int32_t(number)));
        else
            out.F32(float(number));
    }
}

// Sends the innermost frame: code position, self and other, then locals (flag 0x10), the full self
// instance (0x20) and the outer frames (0x40). Each optional part leaves a count or marker when
// its flag is clear.
void WriteFrameState(DebugWriter& out, VMFrame* frame, uint32_t flags)
{
    out.Pointer(frame->words);
    out.S32(frame->pc);
    WriteInstanceRef(out, frame->self);
    WriteInstanceRef(out, frame->other);
    Debug_WriteLocals(out, frame->locals, (flags & 0x10) != 0);
    auto* self = reinterpret_cast<QBObjectBase*>(frame->self);
    if ((flags & 0x20) && self && self->kind == OBJECT_KIND_INSTANCE) {
        out.U32(1);
        Debug_WriteInstance(out, frame->self);
    } else {
        out.U32(0);
    }
    Debug_WriteCallStack(out, frame, (flags & 0x40) != 0);
}

}  // namespace

// A value is its kind word and a payload sized by the kind: 8 bytes for a number, bool, int64 or
// pointer, 4 for an int32, a counted text for a string, pointer plus object kind for an object. A
// number thus takes 12 bytes, while kinds without a case, such as undefined, are the kind word
// alone.
void Debug_WriteValue(DebugWriter& out, const RValue* value)
{
    out.U32(value->kind);
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL: out.F64(value->val); break;
    case KIND_STRING: out.String(RValue_StringText(value)); break;
    case KIND_ARRAY:
    case KIND_PTR: out.Pointer(value->ptr); break;
    case KIND_OBJECT:
        out.Pointer(value->pObj);
        out.S32(value->pObj ? value->pObj->kind : 0);
        break;
    case KIND_INT32: out.S32(value->v32); break;
    case KIND_INT64: out.U64(uint64_t(value->v64)); break;
    default: break;
    }
}

// Size 120 with start 100 gives 20 items, with start 0 the cap of 50, and with -1 none, which
// still tells the debugger the size; size 30 with -1 gives all 30. A start beyond the size gives a
// negative count, which callers must treat as nothing to write.
int32_t Debug_WriteRange(DebugWriter& out, int32_t size, int32_t* start)
{
    int32_t count;
    if (*start >= 0) {
        count = std::min(size - *start, kRangeMost);
    } else {
        *start = 0;
        count = size <= kRangeMost ? size : 0;
    }
    out.U32(uint32_t(size));
    out.U32(uint32_t(count));
    return count;
}

// The helpers return false before writing anything, so the marker cannot follow half a range. An
// unknown kind adds nothing to the reply.
void Debug_WriteDsRange(DebugWriter& out, uint32_t kind, int32_t index, int32_t start)
{
    bool written = false;
    switch (kind) {
    case kDebugDsList: written = WriteList(out, index, start); break;
    case kDebugDsMap: written = WriteMap(out, index, start); break;
    case kDebugDsStack: written = WriteStack(out, index, start); break;
    case kDebugDsQueue: written = WriteQueue(out, index, start); break;
    case kDebugDsPriority: written = WritePriority(out, index, start); break;
    case kDebugDsGrid: written = WriteGrid(out, index, start); break;
    default: return;
    }
    if (!written) out.U32(kDebugMissing);
}

// Stacks come before maps here, unlike in DebugDsKind. If the map lock cannot be had, 0 goes out
// to keep the field in place.
void Debug_WriteDsCounts(DebugWriter& out)
{
    out.U32(uint32_t(g_DsLists.count));
    out.U32(uint32_t(g_DsStacks.count));
    {
        MapLock lock;
        out.U32(lock.Held() ? uint32_t(g_DsMaps.count) : 0u);
    }
    out.U32(uint32_t(g_DsQueues.count));
    out.U32(uint32_t(g_DsPriorities.count));
    out.U32(uint32_t(g_DsGrids.count));
}

bool Debug_SetDsItem(uint32_t kind, int32_t index, int32_t position, int32_t y, const RValue* value)
{
    // Maps take their own path because the lock has to be held from the lookup through the store.
    // The key stays as it is and y is ignored.
    if (kind == kDebugDsMap) {
        MapLock lock;
        CDS_Map* map = lock.Held() ? g_DsMaps.Get(index) : nullptr;
        if (!map || position < 0 || position >= map->Size()) return false;
        CDS_MapNode* node = map->FirstNode();
        for (int32_t k = 0; k < position && node; ++k) node = map->NextNode(node);
        if (!node) return false;
        DS_Store(map->proxy, &node->entry.value, value);
        return true;
    }
    DS_GCProxy* proxy = nullptr;
    RValue* cell = ItemCell(kind, index, position, y, &proxy);
    if (!cell) return false;
    DS_Store(proxy, cell, value);
    return true;
}

void Debug_WriteGlobals(DebugWriter& out, bool enabled)
{
    const int32_t at = out.BeginCount();
    uint32_t n = 0;
    if (enabled && g_GlobalObject && g_GlobalObject->members) {
        for (auto& element : *g_GlobalObject->members) {
            const RValue* v = element.value;
            const uint32_t k = RValue_GetKind(v);
            // Keys below the base would give negative ids once it is subtracted.
            if (element.key < kGlobalIdBase || k == KIND_UNSET) continue;
            if (k == KIND_OBJECT && (!v->pObj || v->pObj->kind == OBJECT_KIND_SCRIPTREF ||
                                     v->pObj->kind == OBJECT_KIND_CONTAINER))
                continue;
            out.S32(element.key - kGlobalIdBase);
            Debug_WriteValue(out, v);
            ++n;
        }
    }
    out.EndCount(at, n);
}

// Also serves an instance's own variables, since Debug_WriteInstance passes the instance itself.
// Disabled or null, it writes a count of 0.
void Debug_WriteLocals(DebugWriter& out, QBObjectBase* locals, bool enabled)
{
    const int32_t at = out.BeginCount();
    uint32_t n = 0;
    if (enabled && locals)
        ForEachOwnMember(locals, [&](int32_t id, const RValue* v) {
            out.S32(id);
            Debug_WriteValue(out, v);
            ++n;
        });
    out.EndCount(at, n);
}

// Walks the object and then its prototypes, sending names with values from the member maps, not
// the flat slots. A name set on two levels appears twice, the nearer one first.
void Debug_WriteStructVariables(DebugWriter& out, QBObjectBase* object, bool enabled)
{
    const int32_t at = out.BeginCount();
    uint32_t n = 0;
    auto* self = reinterpret_cast<CInstance*>(object);
    for (QBObjectBase* o = enabled ? object : nullptr; o; o = o->prototype) {
        const bool instancePrototype = o->className && std::string_view(o->className) == "[[Instance]]";
        const bool method = o->className && std::string_view(o->className) == "[[Method]]";
        if (instancePrototype || method || !o->members) continue;
        for (auto& element : *o->members) {
            RValue* cell = element.value;
            const uint32_t k = RValue_GetKind(cell);
            if (k == KIND_UNSET) continue;
            out.String(Variable_GetName(element.key));
            if (k == KIND_UNDEFINED) {
                Debug_WriteValue(out, cell);
            } else {
                RValue read = RValue_Undefined();
                // The read uses the starting object as self even when the cell belongs to a
                // prototype. Its result is a separate value, freed once written.
                RValue_ReadElement(&read, cell, self, ARRAY_NO_INDEX, false, false);
                Debug_WriteValue(out, &read);
                RValue_Free(&read);
            }
            ++n;
        }
    }
    out.EndCount(at, n);
}

// Fields go out in a fixed order without names. Absent path, sprite, body or timeline data is
// replaced by values of the same width, so the fields after it keep their place.
void Debug_WriteInstance(DebugWriter& out, CInstance* inst)
{
    out.U32(uint32_t(inst->id));
    out.U32(uint32_t(inst->objectIndex));
    for (float f : {inst->x, inst->y, inst->direction, inst->friction, inst->gravity, inst->gravityDirection,
                    inst->hspeed, inst->vspeed, inst->speed, inst->xprevious, inst->yprevious})
        out.F32(f);
    out.U32(uint32_t(inst->spriteIndex));
    out.F32(inst->imageAlpha);
    out.F32(inst->imageAngle);
    out.U32(inst->imageBlend);
    out.F32(Instance_GetImageIndex(inst));
    out.U32(uint32_t(Instance_GetImageNumber(inst)));
    out.F32(inst->imageSpeed);
    out.F32(inst->imageXScale);
    out.F32(inst->imageYScale);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) out.U32(uint32_t(inst->GetAlarm(i)));
    const PathFollowState* path = inst->pathState;
    out.U32(path ? uint32_t(path->pathIndex) : kDebugMissing);
    out.F32(path ? path->position : 0.0f);
    out.F32(path ? path->positionPrevious : 0.0f);
    out.U32(path ? uint32_t(path->endAction) : 0u);
    out.F32(path ? path->scale : 0.0f);
    out.F32(path ? path->speed : 0.0f);
    out.F32(path ? path->orientation : 0.0f);
    out.F32(inst->xstart);
    out.F32(inst->ystart);
    out.U32((inst->instanceFlags & INSTANCE_PERSISTENT) ? 1 : 0);
    out.F32(inst->depth);
    out.U32((inst->instanceFlags & INSTANCE_VISIBLE) ? 1 : 0);
    out.S32(inst->maskIndex);
    out.U32((inst->instanceFlags & INSTANCE_SOLID) ? 1 : 0);
    // A dirty box holds old edges, so it is recomputed before they are read; this updates the
    // instance itself.
    if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) inst->Compute_BoundingBox(false);
    for (float f : {inst->bboxTop, inst->bboxBottom, inst->bboxLeft, inst->bboxRight}) out.F32(f);
    const CSprite* sprite = inst->spriteIndex >= 0 ? Sprite_Get(inst->spriteIndex) : nullptr;
    // The scale's sign is kept: a sprite 32 wide at scale -2 gives -64.
    out.F32(sprite ? float(sprite->width) * inst->imageXScale : 0.0f);
    out.F32(sprite ? float(sprite->height) * inst->imageYScale : 0.0f);
    out.F32(sprite ? float(sprite->xOrigin) * inst->imageXScale : 0.0f);
    out.F32(sprite ? float(sprite->yOrigin) * inst->imageYScale : 0.0f);
    WritePhysicsFields(out, inst);
    // Timeline fields live in the path state, so an instance without one reports no timeline. The
    // running and loop flags come from the instance and are sent regardless.
    const bool timeline = path && path->timelineIndex >= 0;
    out.U32(timeline ? uint32_t(path->timelineIndex) : kDebugMissing);
    out.U32((inst->instanceFlags & INSTANCE_TIMELINE_RUNNING) ? 1 : 0);
    out.F32(timeline ? path->timelineSpeed : -1.0f);
    out.F32(timeline ? path->timelinePosition : -1.0f);
    out.U32((inst->instanceFlags & INSTANCE_TIMELINE_LOOPS) ? 1 : 0);
    // This field exists from major version 2 on, so the reader has to know the game's version to
    // find what follows.
    if (g_GameHeader.major >= 2) out.F32(float(inst->layer));
    const RValue sequence = inst->sequenceInstance ? RValue_Object(inst->sequenceInstance) : RValue_Undefined();
    Debug_WriteValue(out, &sequence);
    Debug_WriteLocals(out, inst, true);
}

void Debug_WriteRoomInstances(DebugWriter& out, bool enabled)
{
    const int32_t at = out.BeginCount();
    uint32_t n = 0;
    if (enabled && g_CurrentRoom) {
        for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
            out.U32(uint32_t(inst->id));
            out.U32(uint32_t(inst->objectIndex));
            ++n;
        }
    }
    out.EndCount(at, n);
}

// Sends the current call's arguments from the global argument area, then the outer frames with
// their own arguments and locals. Switched off, the marker stands where the argument count would
// be and nothing follows.
void Debug_WriteCallStack(DebugWriter& out, VMFrame* frame, bool enabled)
{
    if (!enabled) {
        out.U32(kDebugMissing);
        return;
    }
    out.U32(uint32_t(std::max(g_ArgumentCount, 0)));
    for (int32_t i = 0; g_ArgumentArea && i < g_ArgumentCount; ++i) Debug_WriteValue(out, &g_ArgumentArea[i]);
    const int32_t at = out.BeginCount();
    uint32_t n = 0;
    // Starts at the caller because WriteFrameState has already sent frame itself; a null frame
    // gives an empty list.
    for (VMFrame* level = frame ? frame->outer : nullptr; level; level = level->outer, ++n) {
        out.Pointer(level->words);
        out.U32(uint32_t(level->pc));
        WriteInstanceRef(out, level->self);
        WriteInstanceRef(out, level->other);
        out.U32(uint32_t(std::max(level->argc, 0)));
        for (int32_t i = 0; level->args && i < level->argc; ++i)
            Debug_WriteValue(out, reinterpret_cast<const RValue*>(level->args) + i);
        Debug_WriteLocals(out, level->locals, true);
    }
    out.EndCount(at, n);
}

// Flag bits are 0x1 room instances, 0x2 graphics, 0x4 images, 0x8 globals, and 0x10 to 0x40 for
// the frame. With no frame, eight 0xFF bytes stand where the code pointer would be and the rest of
// the frame section is dropped.
void Debug_WritePausedState(DebugWriter& out, uint32_t flags)
{
    if (VMFrame* frame = VM_CurrentFrame())
        WriteFrameState(out, frame, flags);
    else
        out.U64(~uint64_t{0});
    Debug_WriteGlobals(out, (flags & 0x8) != 0);
    Debug_WriteCapturedLog(out);
    Debug_WriteDsCounts(out);
    Debug_WriteRoomInstances(out, (flags & 0x1) != 0);
    WriteGraphicsBlock(out, (flags & 0x2) != 0);
    Debug_WriteImageList(out, (flags & 0x4) != 0);
    Debug_WritePendingError(out);
}

// Uses the same flag bits as the paused state but reads no frame, and leaves no marker for the
// sections it omits.
void Debug_WriteRunningState(DebugWriter& out, uint32_t flags)
{
    Debug_WriteGlobals(out, (flags & 0x8) != 0);
    Debug_WriteDsCounts(out);
    Debug_WriteRoomInstances(out, (flags & 0x1) != 0);
}

// The given address is compared, not followed; the kind is read through the table's own pointer.
// The scan covers the table's whole capacity, skipping empty slots.
bool Debug_IsLiveObject(uint64_t address, int32_t kind)
{
    if (address == 0 || !g_ObjectTable.slots) return false;
    for (uint32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        QBObjectBase* o = g_ObjectTable.slots[i];
        if (o && reinterpret_cast<uintptr_t>(o) == address) return kind < 0 || o->kind == kind;
    }
    return false;
}
