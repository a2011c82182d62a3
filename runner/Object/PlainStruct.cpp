#include "runner/Object/PlainStruct.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Variable/Variable_Names.h"

uint32_t g_DefaultObjectSlotCount = 0;
QBObjectBase* g_ObjectPrototype = nullptr;

QBObjectBase* VM_NewStruct(RValue* out)
{
    QBObjectBase* object = GCObject_Alloc(g_DefaultObjectSlotCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue_Free(out);
    *out = RValue_Object(object);
    return object;
}

void Object_InitPlain(RValue* objectValue)
{
    QBObjectBase* object = RValue_GetKind(objectValue) == KIND_OBJECT ? objectValue->pObj : nullptr;
    if (!object) return;
    object->className = "Object";
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->getOwnProperty = JS_GetOwnProperty;
    object->prototype = g_ObjectPrototype;
    if (g_ObjectPrototype) GC_WriteBarrier(object, g_ObjectPrototype);
}

void JS_GetOwnProperty(QBObjectBase* object, RValue* out, const char* name)
{
    int32_t id = Variable_FindSlotForName(name);
    RValue* cell = id < 0 ? nullptr : object->FindOwnCell(id);
    *out = cell ? *cell : RValue_Unset();
}
