#pragma once
// Objects a reader made while nothing collects: the fuzz targets delete them after each input.
#include <cstdint>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/StartUp.h"

namespace fuzz {

inline std::vector<QBObjectBase*> TableNow() { return {g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity}; }

inline std::vector<QBObjectBase*> MadeSince(const std::vector<QBObjectBase*>& before)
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
inline void DeleteMadeSince(const std::vector<QBObjectBase*>& before)
{
    // A room the read never entered may have made the layers' script instance; the layer
    // module lets go of it here, or the next input's room end would reach the deleted one.
    Layer_FreeScriptInstance();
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
    Runner_ForgetCachedPrototypes();
}

}  // namespace fuzz
