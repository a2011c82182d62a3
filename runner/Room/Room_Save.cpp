/*
 * Writes a room into a save buffer and reads it back. Both directions follow the same fixed
 * sequence: plain fields, backgrounds, views, tiles, layers, active instances, inactive instances.
 * Nothing written here names a field, so a change to one side has to be made at the same place in
 * the other. Room_Deserialise also runs without a room, in which case it walks and checks the data
 * without building one. A false result with a room leaves it reset and perhaps partly filled.
 */
#include <cstring>
#include <initializer_list>

#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/BufferStream.h"

namespace {


// Flags are saved as 32-bit integers, and any value but 0 reads as true. On failure *v is left
// alone.
bool ReadBool(BufferStream* s, bool* v)
{
    int32_t i;
    if (!s->ReadS32(&i)) return false;
    *v = i != 0;
    return true;
}

// Fewest bytes a saved tile, layer and instance take: a count larger than the bytes left allow
// is damage.
constexpr size_t kTileBytes = 14 * 4;
// Adds up to 65 bytes, so with 650 bytes left a count above 10 is refused.
constexpr size_t kLayerBytes = 4 + 1 + 4 + 4 * 4 + 10 * 4;
// Merely bounds the count by a quarter of the bytes left; each instance is still checked as it is
// read.
constexpr size_t kInstanceBytes = 4;

void WriteInstances(BufferStream* s, CInstance* head, int32_t count)
{
    // The count is written as given and has to equal the length of the roomNext chain, because the
    // reader relies on it to find where the next part begins.
    s->WriteS32(count);
    for (CInstance* i = head; i; i = i->roomNext) Instance_Serialise(i, s->Buffer());
}

bool ReadInstances(CRoom* room, BufferStream* s, bool registerInstances, bool inactive)
{
    int32_t count;
    if (!s->ReadS32(&count) || count < 0 || size_t(count) > s->Remaining() / kInstanceBytes) return false;
    for (int32_t k = 0; k < count; ++k) {
        if (!room) {
            // Without a room each saved instance is still stepped through, so that the data after
            // it can be checked too.
            if (!Instance_CheckSaved(s->Buffer())) return false;
            continue;
        }
        auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        ObjectContainer_Add(instance);
        if (!Instance_Deserialise(instance, s->Buffer(), registerInstances && !inactive)) {
            // Nothing else has seen it yet.
            ObjectContainer_Remove(instance);
            delete instance;
            return false;
        }
        // Linked in by hand at the tail, so the inactive list comes back in the order it was
        // saved. An empty list has a null tail, and then the head has to be set instead.
        if (inactive) {
            instance->roomNext = nullptr;
            instance->roomPrev = room->inactiveInstances.tail;
            if (room->inactiveInstances.tail) room->inactiveInstances.tail->roomNext = instance;
            else room->inactiveInstances.head = instance;
            room->inactiveInstances.tail = instance;
            room->inactiveInstances.count += 1;
            instance->instanceFlags |= INSTANCE_ACTIVATION_QUEUED;
        } else {
            instance->instanceFlags &= ~INSTANCE_ACTIVATION_QUEUED;
            Room_InsertActive(room, instance);
        }
        // The layers have to be in the room by now, which Room_Deserialise ensures by reading them
        // before the instances. Inactive instances are registered here too.
        if (registerInstances) {
            InstanceMap_Add(instance);
            Room_AddInstanceToLayer(room, instance);
        }
    }
    return true;
}

}  // namespace

void Room_Serialise(CRoom* room, IBuffer* buffer)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    // Refused before the first write, so the buffer gets no partial room.
    if (room->physicsWorldEnabled) {
        VM_Error("ERROR: game_save unavailable for rooms using physics");
        return;
    }
    s->WriteString(room->caption ? room->caption : "");
    for (int32_t v : {room->width, room->height, room->speed, int32_t(room->persistent)}) s->WriteS32(v);
    s->WriteU32(room->colour);
    s->WriteS32(room->showColour);
    s->WriteString(room->creationCodeName ? room->creationCodeName : "");
    for (const RoomBackground* b : room->backgrounds) {
        s->WriteS32(b->visible);
        s->WriteS32(b->foreground);
        s->WriteS32(b->index);
        s->WriteF32(b->x);
        s->WriteF32(b->y);
        s->WriteS32(b->tileHorizontally);
        s->WriteS32(b->tileVertically);
        for (float v : {b->hspeed, b->vspeed, b->xscale, b->yscale}) s->WriteF32(v);
        s->WriteS32(b->blend);
        s->WriteF32(b->alpha);
    }
    s->WriteS32(room->viewsEnabled);
    for (const RoomView* v : room->views) {
        s->WriteS32(v->visible);
        // The view rectangle is floating point in the room but whole in the save: 12.7 is written
        // as 12, and NaN or a value outside the range as 0.
        for (float f : {v->xview, v->yview, v->wview, v->hview})
            s->WriteS32(f > -2e9f && f < 2e9f ? int32_t(f) : 0);
        for (int32_t i : {v->xport, v->yport, v->wport, v->hport}) s->WriteS32(i);
        s->WriteF32(v->angle);
        for (int32_t i : {v->hborder, v->vborder, v->hspeed, v->vspeed, v->object, v->surface, v->camera})
            s->WriteS32(i);
    }
    s->WriteS32(room->tileCount);
    for (int32_t k = 0; k < room->tileCount; ++k) {
        const RoomTile& t = room->tiles[k];
        s->WriteF32(t.x);
        s->WriteF32(t.y);
        for (int32_t i : {t.background, t.sourceX, t.sourceY, t.width, t.height}) s->WriteS32(i);
        s->WriteF32(t.depth);
        s->WriteS32(t.id);
        s->WriteF32(t.xscale);
        s->WriteF32(t.yscale);
        s->WriteS32(t.blend);
        s->WriteF32(t.alpha);
        s->WriteS32(t.visible);
    }
    // Has to match the number of layers in the chain below, since the reader expects exactly that
    // many.
    s->WriteS32(room->layerCount);
    for (const CLayer* l = room->layers; l; l = l->next) Layer_Serialise(l, buffer);
    WriteInstances(s, room->activeInstances.head, room->activeInstances.count);
    WriteInstances(s, room->inactiveInstances.head, room->inactiveInstances.count);
}

bool Room_Deserialise(CRoom* room, IBuffer* buffer, bool registerInstances)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    if (room) Room_Reset(room);
    const char* caption;
    const char* codeName;
    int32_t width, height, speed, persistent, showColour;
    uint32_t colour;
    // The || chain runs from left to right, so the order of the calls is the order of the data.
    if (!s->ReadString(&caption) || !s->ReadS32(&width) || !s->ReadS32(&height) || !s->ReadS32(&speed) ||
        !s->ReadS32(&persistent) || !s->ReadU32(&colour) || !s->ReadS32(&showColour) || !s->ReadString(&codeName))
        return false;
    if (room) {
        MEM_FREE(room->caption);
        room->caption = String_Duplicate(caption);
        room->width = width;
        room->height = height;
        room->speed = speed;
        room->persistent = persistent != 0;
        room->colour = colour;
        room->showColour = showColour != 0;
        MEM_FREE(room->creationCodeName);
        room->creationCodeName = String_Duplicate(codeName);
    }
    // Without a room the slots are read into scratch copies.
    RoomBackground scratchBackground{};
    RoomView scratchView{};
    for (int32_t i = 0; i < ROOM_SLOT_COUNT; ++i) {
        RoomBackground* b = room ? room->backgrounds[i] : &scratchBackground;
        if (!ReadBool(s, &b->visible) || !ReadBool(s, &b->foreground) || !s->ReadS32(&b->index) ||
            !s->ReadF32(&b->x) || !s->ReadF32(&b->y) || !ReadBool(s, &b->tileHorizontally) ||
            !ReadBool(s, &b->tileVertically) || !s->ReadF32(&b->hspeed) || !s->ReadF32(&b->vspeed) ||
            !s->ReadF32(&b->xscale) || !s->ReadF32(&b->yscale) || !s->ReadS32(&b->blend) || !s->ReadF32(&b->alpha))
            return false;
    }
    bool viewsEnabled;
    if (!ReadBool(s, &viewsEnabled)) return false;
    if (room) room->viewsEnabled = viewsEnabled;
    for (int32_t i = 0; i < ROOM_SLOT_COUNT; ++i) {
        RoomView* v = room ? room->views[i] : &scratchView;
        int32_t rect[4];
        if (!ReadBool(s, &v->visible)) return false;
        // Read as integers to match how Room_Serialise stores the rectangle.
        for (int32_t& r : rect)
            if (!s->ReadS32(&r)) return false;
        v->xview = float(rect[0]);
        v->yview = float(rect[1]);
        v->wview = float(rect[2]);
        v->hview = float(rect[3]);
        if (!s->ReadS32(&v->xport) || !s->ReadS32(&v->yport) || !s->ReadS32(&v->wport) || !s->ReadS32(&v->hport) ||
            !s->ReadF32(&v->angle) || !s->ReadS32(&v->hborder) || !s->ReadS32(&v->vborder) ||
            !s->ReadS32(&v->hspeed) || !s->ReadS32(&v->vspeed) || !s->ReadS32(&v->object) ||
            !s->ReadS32(&v->surface) || !s->ReadS32(&v->camera))
            return false;
    }
    int32_t tileCount;
    // Checked before the loop so that a damaged count cannot drive the allocation: with 560 bytes
    // left at most 560 / 56 = 10 tiles pass.
    if (!s->ReadS32(&tileCount) || tileCount < 0 || size_t(tileCount) > s->Remaining() / kTileBytes) return false;
    for (int32_t k = 0; k < tileCount; ++k) {
        RoomTile t;
        if (!s->ReadF32(&t.x) || !s->ReadF32(&t.y) || !s->ReadS32(&t.background) || !s->ReadS32(&t.sourceX) ||
            !s->ReadS32(&t.sourceY) || !s->ReadS32(&t.width) || !s->ReadS32(&t.height) || !s->ReadF32(&t.depth) ||
            !s->ReadS32(&t.id) || !s->ReadF32(&t.xscale) || !s->ReadF32(&t.yscale) || !s->ReadS32(&t.blend) ||
            !s->ReadF32(&t.alpha) || !ReadBool(s, &t.visible))
            return false;
        // The tile's bytes have been consumed by now, which is all a check without a room needs.
        if (!room) continue;
        // Grows ten entries at a time: starting from an empty array, 25 tiles take three
        // reallocations.
        if (room->tileCount >= room->tileCapacity) {
            room->tileCapacity += 10;
            room->tiles =
                static_cast<RoomTile*>(MEM_REALLOC(room->tiles, size_t(room->tileCapacity) * sizeof(RoomTile)));
        }
        // Ends up as the index of the last tile read; with no tiles it keeps its value from before
        // the loop.
        room->lastTileIndex = room->tileCount;
        room->tiles[room->tileCount++] = t;
    }
    int32_t layerCount;
    if (!s->ReadS32(&layerCount) || layerCount < 0 || size_t(layerCount) > s->Remaining() / kLayerBytes)
        return false;
    // Each call has to use up exactly one layer in either mode, or what follows is read from the
    // wrong place.
    for (int32_t k = 0; k < layerCount; ++k)
        if (room ? !Layer_Deserialise(room, buffer) : !Layer_CheckSaved(buffer)) return false;
    // Active instances come first, as they were written, and a failure there skips the inactive
    // ones.
    return ReadInstances(room, s, registerInstances, false) && ReadInstances(room, s, registerInstances, true);
}
