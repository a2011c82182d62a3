/*
 * Allocates empty script structs and turns objects into plain ones, which share a single prototype
 * cached in a global. VM_NewStruct gives a bare struct without class name, hook or prototype;
 * Object_InitPlain adds those to an object that already exists. The prototype itself is built on
 * VM_NewStruct and set up by hand, because Object_InitPlain would ask for the prototype again
 * before it is cached.
 */
#include "runner/Object/PlainStruct.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/StructSetters.h"
#include "runner/Object/StructText.h"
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

QBObjectBase* Object_SharedPrototype()
{
    if (g_ObjectPrototype) return g_ObjectPrototype;
    RValue value = RValue_Undefined();
    QBObjectBase* prototype = VM_NewStruct(&value);
    prototype->className = "[[Object]]";
    prototype->prototype = nullptr;
    prototype->getOwnProperty = JS_GetOwnProperty;
    Struct_SetObject(prototype, "toString", JS_NewNativeFunction(StructText_ToStringRoutine(false), 0, false),
                     MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    ObjectContainer_Add(prototype);
    // Cached last, so a throw further up leaves the global null and the next call starts over.
    g_ObjectPrototype = prototype;
    return prototype;
}

void Object_ForgetPrototype() { g_ObjectPrototype = nullptr; }

void Object_InitPlain(RValue* objectValue)
{
    QBObjectBase* object = RValue_GetKind(objectValue) == KIND_OBJECT ? objectValue->pObj : nullptr;
    if (!object) return;
    object->className = "Object";
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->getOwnProperty = JS_GetOwnProperty;
    object->SetPrototype(Object_SharedPrototype());
    // Tells the collector about the new reference from the object to the shared prototype.
    GC_WriteBarrier(object, object->prototype);
}

void JS_GetOwnProperty(QBObjectBase* object, RValue* out, const char* name)
{
    // A negative id means the name has no slot, so the object cannot hold such a member.
    int32_t id = Variable_FindSlotForName(name);
    RValue* cell = id < 0 ? nullptr : object->FindOwnCell(id);
    *out = cell ? *cell : RValue_Unset();
}
