#include <vector>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Variable/Variable_Names.h"

namespace {
constexpr int kPrototypeDepth = 64;

GCMethodCall s_methodCall = nullptr;

bool IsMethod(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF;
}

// A plain struct's "dispose", looked up along the prototype chain; null unless it is a method.
const RValue* PlainDispose(QBObjectBase* object, int32_t id)
{
    if (object->kind != OBJECT_KIND_STRUCT || object->slots) return nullptr;
    int depth = 0;
    for (QBObjectBase* p = object; p && depth < kPrototypeDepth; p = p->prototype, ++depth) {
        const RValue* cell = p->FindOwnCell(id);
        if (cell && RValue_GetKind(cell) != KIND_UNSET) return IsMethod(cell) ? cell : nullptr;
    }
    return nullptr;
}

struct Disposal {
    QBObjectBase* object;
    RValue method;
    bool called;
};
}  // namespace

void GC_SetMethodCallHook(GCMethodCall call) { s_methodCall = call; }

namespace {
void CallDispose(QBObjectBase* object, const RValue* method)
{
    RValue ignored = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&ignored};
    s_methodCall(reinterpret_cast<CInstance*>(object), &ignored, method, 0, nullptr);
}
}  // namespace

int32_t GC_DisposeUnreachable(int g)
{
    if (!s_methodCall) return 0;
    const int32_t disposeId = Variable_FindSlotForName("@@Dispose@@");
    const int32_t plainId = Variable_FindSlotForName("dispose");
    // Without either name no object can have either member.
    const bool special = g_GameStarted && disposeId >= 0;
    if (!special && plainId < 0) return 0;

    std::vector<Disposal> found;
    GCObjectTable& t = g_ObjectTable;
    const int32_t hi = g_GCRangeMax < static_cast<int32_t>(t.capacity) ? g_GCRangeMax : static_cast<int32_t>(t.capacity);
    for (int32_t s = g_GCRangeMin; s < hi; ++s) {
        const uint32_t word = static_cast<uint32_t>(s >> 5) < g_GC.bitmapWords ? g_GC.bitmap[s >> 5] : 0;
        if (word == 0xFFFFFFFFu) {
            s |= 31;  // a word of marked objects holds nothing to dispose
            continue;
        }
        if ((word >> (s & 31)) & 1) continue;
        QBObjectBase* object = t.slots[s];
        if (!object || object->generation > g || (object->flags & OBJECT_FLAG_DISPOSED)) continue;
        RValue method = RValue_Unset();
        if (special) object->GetDisposeMember(&method);
        if (RValue_GetKind(&method) == KIND_UNSET && plainId >= 0)
            if (const RValue* plain = PlainDispose(object, plainId)) RValue_CopyConstruct(&method, plain);
        if (RValue_GetKind(&method) == KIND_UNSET) continue;
        found.push_back({object, method, false});
    }
    if (found.empty()) return 0;

    // Marking from here on stays within the collected generations, as during the mark phase.
    g_GC.markLimit = g_GC.collectedGeneration;
    int32_t disposed = 0;
    int64_t unused = 0;
    for (Disposal& d : found) {
        // An earlier dispose method may have stored this object somewhere reachable.
        GC_ProcessMarkStack(true, 0, 0, &unused);
        if (d.object->visitEpoch != g_GC.epoch) {
            d.object->flags |= OBJECT_FLAG_DISPOSED;
            d.called = true;
            CallDispose(d.object, &d.method);
            disposed += 1;
        }
    }
    GC_ProcessMarkStack(true, 0, 0, &unused);
    // What was disposed just now survives this sweep with everything it refers to, still
    // flagged, so the next collection frees it without calling the method again.
    g_GC.keepDisposeFlags = true;
    for (Disposal& d : found)
        if (d.called && d.object->visitEpoch != g_GC.epoch)
            GC_MarkStackPush(d.object, true);
    GC_ProcessMarkStack(true, 0, 0, &unused);
    g_GC.keepDisposeFlags = false;
    for (Disposal& d : found) RValue_Free(&d.method);
    return disposed;
}
