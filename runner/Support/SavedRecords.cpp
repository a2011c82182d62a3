// The saved-game records of instances and of the global variables, in the form of the value
// records beside them (BufferStream).
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "runner/Base/ErrorState.h"
#include "runner/Code/GC.h"
#include "runner/Code/ScriptError.h"
#include "runner/Object/Instance.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Support/BufferStream.h"
#include "runner/Variable/Variable_Global.h"
#include "runner/Variable/Variable_Names.h"

// Writes instances and global variables into a buffer as 32-bit words and value records, and reads
// them back. Instance_Serialise sets the word order, which ReadSavedHead has to mirror: fixed
// words, an optional path record, the layer, then the members. The reading helpers serve two
// callers: Instance_CheckSaved only walks a record, while Instance_Deserialise puts it into an
// instance. The globals work alike, with ReadGlobals behind both the load and the check. Stream
// calls and value calls take turns on one buffer, so they have to share its position.
void Instance_Serialise(CInstance* inst, IBuffer* buffer)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    // Done before the flags and the box are written, so that the record does not hold a box known
    // to be out of date.
    if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) inst->Compute_BoundingBox(true);
    s->WriteS32(inst->id);
    s->WriteU32(inst->instanceFlags);
    s->WriteS32(inst->objectIndex);
    s->WriteS32(inst->spriteIndex);
    for (float v : {inst->imageIndex, inst->imageSpeed, inst->imageXScale, inst->imageYScale, inst->imageAngle,
                    inst->imageAlpha})
        s->WriteF32(v);
    s->WriteU32(inst->imageBlend);
    s->WriteS32(inst->maskIndex);
    s->WriteF32(inst->depth);
    for (float v : {inst->x, inst->y, inst->xstart, inst->ystart, inst->xprevious, inst->yprevious, inst->direction,
                    inst->speed, inst->friction, inst->gravityDirection, inst->gravity, inst->hspeed, inst->vspeed})
        s->WriteF32(v);
    for (float v : {inst->bboxLeft, inst->bboxRight, inst->bboxTop, inst->bboxBottom}) s->WriteF32(v);
    // This word repeats a bit already in the flags above. Instance_Deserialise takes the flags and
    // ignores this word, but it still holds its place in the layout.
    s->WriteS32((inst->instanceFlags & INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : inst->alarms) s->WriteS32(alarm);
    // Tells the reader whether path words follow; without a path state they are left out
    // altogether.
    s->WriteS32(inst->pathState ? 1 : 0);
    if (inst->pathState) {
        const PathFollowState& p = *inst->pathState;
        s->WriteS32(p.pathIndex);
        for (float v : {p.position, p.positionPrevious, p.speed, p.scale, p.orientation}) s->WriteF32(v);
        s->WriteS32(p.endAction);
        s->WriteF32(p.xOffset);
        s->WriteF32(p.yOffset);
        s->WriteS32(p.timelineIndex);
        for (float v : {p.timelinePrevious, p.timelinePosition, p.timelineSpeed}) s->WriteF32(v);
    }
    s->WriteS32(inst->layer);
    // A missing member table is saved as a count of 0, which reads back like an empty one.
    if (!inst->members) {
        s->WriteS32(0);
        return;
    }
    // Entries without a value are skipped, so they must be left out of the count as well; it goes
    // ahead of the members and the reader loops by it.
    int32_t count = 0;
    for (auto& element : *inst->members)
        if (element.value) ++count;
    s->WriteS32(count);
    for (auto& element : *inst->members) {
        if (!element.value) continue;
        s->WriteS32(element.key);
        RValue_WriteToBuffer(element.value, buffer);
    }
}

namespace {

// The saved words up to the members, read in full before any reaches an instance.
struct SavedInstanceHead {
    // The words before the path record, read at once: a room holds thousands of instances.
    struct Fixed {
        // The order and width of these fields are the saved layout itself, since the block is
        // filled by one raw copy. A field added or moved here needs the same change in
        // Instance_Serialise.
        int32_t id;
        uint32_t flags;
        int32_t index, sprite;
        float image[6];
        uint32_t blend;
        int32_t mask;
        float depth;
        float position[13];
        float bbox[4];
        int32_t persistent;
        int32_t alarms[INSTANCE_ALARM_COUNT];
        int32_t hasPath;
    } fixed;
    PathFollowState path;
    int32_t layer = -1, memberCount = 0;
};
// Guards the raw copy: the block must consist of whole 4-byte words and need no stricter
// alignment.
static_assert(sizeof(SavedInstanceHead::Fixed) % 4 == 0 && alignof(SavedInstanceHead::Fixed) == 4);

bool ReadSavedHead(IBuffer* buffer, SavedInstanceHead* head)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    auto& fixed = head->fixed;
    // Short of them, the whole words left are taken, as reading them one by one would.
    const size_t whole = std::min(sizeof fixed / 4, s->Remaining() / 4);
    // Read moves the buffer's own position, so the stream's next word is the one right behind the
    // block.
    if (whole > 0) buffer->Read(&fixed, int32_t(whole * 4), 1);
    if (whole < sizeof fixed / 4) return false;
    if (fixed.hasPath) {
        PathFollowState& path = head->path;
        float f[5], t[3];
        if (!s->ReadS32(&path.pathIndex)) return false;
        for (float& v : f)
            if (!s->ReadF32(&v)) return false;
        if (!s->ReadS32(&path.endAction) || !s->ReadF32(&path.xOffset) || !s->ReadF32(&path.yOffset) ||
            !s->ReadS32(&path.timelineIndex))
            return false;
        for (float& v : t)
            if (!s->ReadF32(&v)) return false;
        // Both path positions are held to the range 0 to 1, so a stored 1.5 becomes 1.0; the other
        // path values are taken as they stand.
        path.position = std::clamp(f[0], 0.0f, 1.0f);
        path.positionPrevious = std::clamp(f[1], 0.0f, 1.0f);
        path.speed = f[2];
        path.scale = f[3];
        path.orientation = f[4];
        path.timelinePrevious = t[0];
        path.timelinePosition = t[1];
        path.timelineSpeed = t[2];
    }
    if (!s->ReadS32(&head->layer) || !s->ReadS32(&head->memberCount)) return false;
    // Each member needs at least its slot id and a kind word.
    return head->memberCount >= 0 && size_t(head->memberCount) <= s->Remaining() / 8;
}

// The members into the instance, or only read without one.
bool ReadSavedMembers(IBuffer* buffer, int32_t count, CInstance* into)
{
    BufferStream s(buffer);
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot;
        if (!s.ReadS32(&slot)) return false;
        // Starts as a valid unset value for the reader to fill.
        RValue value = RValue_Unset();
        if (!RValue_ReadFromBuffer(&value, buffer)) return false;
        if (into) {
            // The instance is named as the object being written for just this one assignment; the
            // pop must follow each push before the loop goes on.
            GC_PushWriteTarget(into);
            RValue_Assign(into->GetSlot(slot), &value);
            GC_PopWriteTarget();
        }
        // The local value is released in both modes, after the slot has been assigned from it.
        RValue_Free(&value);
    }
    return true;
}

}  // namespace

bool Instance_CheckSaved(IBuffer* buffer)
{
    SavedInstanceHead head;
    // The member count means something only once the head has been read, so the order of the two
    // calls matters. Without an instance the members are still decoded, which finds damaged values
    // and moves the position past the record.
    return ReadSavedHead(buffer, &head) && ReadSavedMembers(buffer, head.memberCount, nullptr);
}

bool Instance_Deserialise(CInstance* inst, IBuffer* buffer, bool addToObjectLists)
{
    SavedInstanceHead head;
    // Up to here the instance is untouched, so a bad head leaves it as it was. A bad member is
    // found only after the fields below have been replaced; a caller that needs all or nothing
    // runs Instance_CheckSaved first and then returns to the start of the record.
    if (!ReadSavedHead(buffer, &head)) return false;
    const auto& fixed = head.fixed;
    const uint32_t storedFlags = fixed.flags;
    inst->id = fixed.id;
    // The layer bit describes where the live instance is now, so it is kept from the instance; the
    // other bits come from the record.
    inst->instanceFlags = (storedFlags & ~INSTANCE_ON_LAYER) | (inst->instanceFlags & INSTANCE_ON_LAYER);
    // A record marked as deactivated is kept out of the object lists even when the caller asks for
    // them.
    inst->SetObject(fixed.index, addToObjectLists && !(storedFlags & INSTANCE_DEACTIVATED));
    // Repeated because SetObject may change the flags: the stored bits win again, while the layer
    // bit stays as SetObject left it.
    inst->instanceFlags = (storedFlags & ~INSTANCE_ON_LAYER) | (inst->instanceFlags & INSTANCE_ON_LAYER);
    inst->objectIndex = fixed.index;
    // Reset along with the sprite, since a count kept for the previous sprite need not fit the new
    // one.
    inst->cachedFrameCount = -1.0f;
    inst->spriteIndex = fixed.sprite;
    inst->imageIndex = fixed.image[0];
    inst->imageSpeed = fixed.image[1];
    inst->imageXScale = fixed.image[2];
    inst->imageYScale = fixed.image[3];
    inst->imageAngle = fixed.image[4];
    inst->imageAlpha = fixed.image[5];
    inst->imageBlend = fixed.blend;
    inst->maskIndex = fixed.mask;
    inst->depth = fixed.depth;
    // The order must match the 13 floats written by Instance_Serialise, as the values are paired
    // purely by index.
    float* fields[13] = {&inst->x, &inst->y, &inst->xstart, &inst->ystart, &inst->xprevious, &inst->yprevious,
                         &inst->direction, &inst->speed, &inst->friction, &inst->gravityDirection, &inst->gravity,
                         &inst->hspeed, &inst->vspeed};
    for (int i = 0; i < 13; ++i) *fields[i] = fixed.position[i];
    inst->bboxLeft = fixed.bbox[0];
    inst->bboxRight = fixed.bbox[1];
    inst->bboxTop = fixed.bbox[2];
    inst->bboxBottom = fixed.bbox[3];
    // The size comes from the instance's array, so the saved array must be at least that large.
    std::memcpy(inst->alarms, fixed.alarms, sizeof inst->alarms);
    if (fixed.hasPath) *inst->GetPathState() = head.path;
    inst->layer = head.layer;
    return ReadSavedMembers(buffer, head.memberCount, inst);
}

void Variable_SaveGlobals(IBuffer* buffer)
{
    BufferStream out(buffer);
    const int32_t count = Variable_GlobalCount();
    out.WriteS32(count);
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue* cell = Variable_GlobalCell(slot);
        RValue unset = RValue_Unset();
        // A slot without a cell still gets a value, because the reader finds its place by counting
        // slots.
        RValue_WriteToBuffer(cell ? cell : &unset, buffer);
    }
    int32_t flagCount;
    const uint8_t* flags = Variable_GlobalVarFlags(&flagCount);
    out.WriteS32(flagCount);
    // Each flag byte is widened to a full word, which is why the reader reckons four bytes per
    // flag.
    for (int32_t i = 0; i < flagCount; ++i) out.WriteS32(flags[i]);
}

namespace {
// Without apply the block is only read and checked.
bool ReadGlobals(IBuffer* buffer, bool apply)
{
    BufferStream in(buffer);
    int32_t count;
    if (!in.ReadS32(&count)) return false;
    // Values are stored by slot number without names, so they can be matched only when the count
    // is exactly the same. The check raises this error as well as the load.
    if (count != Variable_GlobalCount()) {
        VM_Error("Save game format has changed");
        return false;
    }
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue value = RValue_Unset();
        if (!RValue_ReadFromBuffer(&value, buffer)) return false;
        // The cell is null when only checking, so the value is decoded and freed but not stored.
        // When loading, values are stored as they are read, and a later failure leaves the earlier
        // ones in place.
        if (RValue* cell = apply ? Variable_GlobalCell(slot) : nullptr) {
            GC_PushWriteTarget(g_GlobalObject);
            RValue_Assign(cell, &value);
            GC_PopWriteTarget();
        }
        RValue_Free(&value);
    }
    int32_t flagCount;
    if (!in.ReadS32(&flagCount)) return false;
    // A count beyond the flag range or the bytes left is a damaged state, not a bigger game.
    if (flagCount < 0 || flagCount > GLOBAL_VAR_FLAG_COUNT || size_t(flagCount) > in.Remaining() / 4) return false;
    // A count of 0 means the saved game had no flags, so those of the running game are dropped
    // instead of being left over.
    if (apply && flagCount == 0) Variable_FreeGlobalVarFlags();
    if (apply && flagCount > 0) Variable_InitGlobalVarFlags();
    int32_t kept;
    uint8_t* flags = apply ? Variable_GlobalVarFlags(&kept) : nullptr;
    for (int32_t i = 0; i < flagCount; ++i) {
        int32_t flag;
        // The result needs no test, as the bytes for all the flags were found to be there above.
        in.ReadS32(&flag);
        if (flags) flags[i] = flag != 0;
    }
    return true;
}
}  // namespace

bool Variable_LoadGlobals(IBuffer* buffer) { return ReadGlobals(buffer, true); }
bool Variable_CheckGlobals(IBuffer* buffer) { return ReadGlobals(buffer, false); }
