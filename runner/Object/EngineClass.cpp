/*
 * Dresses objects as members of a built-in class by giving them a class name, a property getter
 * and a prototype shared through a holder pointer. The prototype is built when the holder is first
 * found empty, with a toString method and one read-only accessor for each table entry.
 */
#include "runner/Code/GC.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/Property.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Object/StructText.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// A function object over a native routine.
CScriptRef* NativeMethod(BuiltinRoutine routine)
{
    CScriptRef* method = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    method->className = "Function";
    method->flags |= OBJECT_FLAG_EXTENSIBLE;
    method->getOwnProperty = JS_GetOwnProperty;
    method->builtinRoutine = routine;
    return method;
}

QBObjectBase* MakePrototype(const char* className, const QBObjectBase::EngineMethod* methods, int methodCount)
{
    RValue value = RValue_Undefined();
    QBObjectBase* prototype = VM_NewStruct(&value);
    prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->prototype = nullptr;
    prototype->className = className;
    prototype->getOwnProperty = JS_GetOwnProperty;
    Struct_SetObject(prototype, "toString", NativeMethod(StructText_ToStringRoutine(true)), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    for (int i = 0; i < methodCount; ++i) {
        RValue* cell = prototype->GetSlot(Variable_GetSlotForName(methods[i].name));
        // Read-only accessors: the table's argument count is no setter routine.
        QBObjectBase* property = Property_Create(nullptr, methods[i].routine, nullptr);
        // The slot's old value is released first, because the plain assignment that follows would
        // lose it.
        RValue_Free(cell);
        *cell = RValue_Object(property);
        GC_WriteBarrier(prototype, property);
    }
    ObjectContainer_Add(prototype);
    return prototype;
}
}  // namespace

void QBObjectBase::InitEngineClass(QBObjectBase* object, QBObjectBase** prototypeHolder, const char* className,
                                   const char* prototypeClassName, const EngineMethod* methods, int methodCount)
{
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = className;
    object->getOwnProperty = JS_GetOwnProperty;
    // Without a holder the object keeps the prototype it has.
    if (!prototypeHolder) return;
    // The prototype's class name and method table count only on the first call for a holder; later
    // calls reuse what was built.
    if (!*prototypeHolder) *prototypeHolder = MakePrototype(prototypeClassName, methods, methodCount);
    object->SetPrototype(*prototypeHolder);
    // Tells the collector about the new reference from the object to the prototype.
    GC_WriteBarrier(object, *prototypeHolder);
}
