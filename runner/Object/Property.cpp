/*
 * Builds the object behind a computed member by packing the bound object and two routine pointers
 * into its three cells.
 */
#include "runner/Object/Property.h"

#include "runner/Code/GCAlloc.h"
#include "runner/Object/PlainStruct.h"

QBObjectBase* Property_Create(QBObjectBase* bound, PropertyRoutine getter, PropertyRoutine setter)
{
    QBObjectBase* property = GCObject_Alloc(3, KIND_UNSET, OBJECT_KIND_ACCESSOR, true);
    property->prototype = nullptr;
    property->flags |= OBJECT_FLAG_EXTENSIBLE;
    property->className = "Property";
    property->getOwnProperty = JS_GetOwnProperty;
    property->slots[0] = RValue_Ptr(bound);
    property->slots[1] = RValue_Ptr(reinterpret_cast<void*>(getter));
    // A missing setter still fills its cell, as a null Ptr; the weak reference's "ref" is made
    // this way.
    property->slots[2] = RValue_Ptr(reinterpret_cast<void*>(setter));
    return property;
}
