// Untrusted saved room state read back into a fresh room: whatever the counts and texts say,
// the reader stays inside the bytes and fails cleanly; what it accepts writes back to a state
// of the same size that it accepts again (instances may come back in another order: a depth
// that is not a number has no place in the depth order).
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueRecord.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Room/Room_Class.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

std::vector<QBObjectBase*> TableNow() { return {g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity}; }

std::vector<QBObjectBase*> MadeSince(const std::vector<QBObjectBase*>& before)
{
    std::vector<QBObjectBase*> made;
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QBObjectBase* o = g_ObjectTable.slots[s];
        if (o && (s >= before.size() || before[s] != o)) made.push_back(o);
    }
    return made;
}

// Nothing collects here: the instances a read made (in no list once the room is gone) go
// first, then whatever values their members held, arrays last with nested arrays cut loose.
void DeleteMadeSince(const std::vector<QBObjectBase*>& before)
{
    for (QBObjectBase* o : MadeSince(before))
        if (o->kind == OBJECT_KIND_INSTANCE) delete o;
    std::vector<QBObjectBase*> arrays;
    for (QBObjectBase* o : MadeSince(before)) {
        if (o->kind != OBJECT_KIND_ARRAY) continue;
        auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
        for (int32_t i = 0; i < a->length; ++i)
            if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        arrays.push_back(o);
    }
    for (QBObjectBase* o : MadeSince(before))
        if (o->kind != OBJECT_KIND_ARRAY) delete o;
    for (QBObjectBase* o : arrays) delete o;
}

// Reads the bytes into a fresh room and, when accepted, writes it back.
bool ReadAndWrite(const uint8_t* data, size_t size, std::vector<uint8_t>* written)
{
    CRoom* room = Room_Create();
    ValueRecordReader in(data, size);
    const bool ok = Room_Deserialise(room, &in, false);
    if (ok) {
        Check(room->tileCount >= 0 && room->tileCount <= room->tileCapacity);
        ValueRecordWriter out;
        Room_Serialise(room, &out);
        written->assign(out.Data(), out.Data() + out.Size());
    }
    Room_Destroy(room);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QBObjectBase*> before = TableNow();
    std::vector<uint8_t> first, second;
    if (ReadAndWrite(data, size, &first)) {
        Check(ReadAndWrite(first.data(), first.size(), &second));
        Check(first.size() == second.size());
    }
    DeleteMadeSince(before);
    return 0;
}
