/*
 * Keeps members with decimal names in a flat elements object instead of among the named members. A
 * name is first tested as an index, and one that fails goes on to the ordinary get or define
 * routines. Only arrays grow their elements, and "length" is a separate member that can differ
 * from the slot count, so neither can stand in for the other. Each RValue_Assign into a slot runs
 * under a GCWriteTargetScope naming the object that owns the slot, and new stores need the same.
 */
#include "runner/Object/JSElements.h"

#include <algorithm>
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/MemoryManager.h"

namespace {
constexpr uint32_t kRuntimeMember = MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// Larger indices are ordinary member names: a script must not make an array allocate
// gigabytes by storing one element.
constexpr uint32_t kMaxElements = 1u << 24;

// A name made only of decimal digits names an element.
bool IndexOfName(const char* name, uint32_t* index)
{
    if (!name || !*name) return false;
    uint64_t n = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + uint64_t(*p - '0');
        // Testing inside the loop keeps n small however long the name is, so it cannot overflow.
        // 16777215 is the last index and 16777216 is an ordinary name. Leading zeros pass, so
        // "007" is element 7.
        if (n >= kMaxElements) return false;
    }
    *index = uint32_t(n);
    return true;
}

bool IsClass(const QBObjectBase* object, const char* name)
{
    return object && object->className && std::strcmp(object->className, name) == 0;
}

QBObjectBase* ElementsOf(const QBObjectBase* object)
{
    const RValue* cell = object->FindOwnCell(ELEMENTS_SLOT);
    // Elements without a slot array count as none, so callers can index the slots after a null
    // test and a check against slotCount.
    if (!cell || RValue_GetKind(cell) != KIND_OBJECT || !cell->pObj || !cell->pObj->slots) return nullptr;
    return cell->pObj;
}

QBObjectBase* NewElements(uint32_t count)
{
    return GCObject_Alloc(count, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
}

void SetElementsOf(QBObjectBase* object, QBObjectBase* elements)
{
    GCWriteTargetScope target(object);
    const RValue held = RValue_Object(elements);
    RValue_Assign(object->GetSlot(ELEMENTS_SLOT), &held);
}

int32_t LengthOf(QBObjectBase* object)
{
    // Not freed: JS_GetOwnProperty answers bitwise, so what it returns still belongs to the
    // object.
    RValue length;
    JS_GetOwnProperty(object, &length, "length");
    const uint32_t kind = RValue_GetKind(&length);
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED) return 0;
    return std::max(RValue_ToInt32(&length), 0);
}

// New slots hold unset.
void GrowElements(QBObjectBase* elements, uint32_t count)
{
    void* grown = MEM_REALLOC(elements->slots, size_t(count) * sizeof(RValue));
    elements->slots = static_cast<RValue*>(grown);
    for (uint32_t i = elements->slotCount; i < count; ++i) elements->slots[i] = RValue_Unset();
    elements->slotCount = count;
    elements->slotCapacity = count;
}

// With 2 slots and length 2, a store at 5 grows to max(3, 6) = 6 slots, sets 2 to 4 to undefined,
// writes slot 5 and makes the length 6.
void StoreArrayElement(QBObjectBase* array, uint32_t index, const RValue* value)
{
    QBObjectBase* elements = ElementsOf(array);
    if (!elements) {
        elements = NewElements(0);
        SetElementsOf(array, elements);
    }
    // Growing by half spares a run of appends a reallocation per element: 10 slots and index 10
    // give 15.
    if (index >= elements->slotCount)
        GrowElements(elements, std::max(uint32_t(elements->slotCount * 1.5), index + 1));
    const uint32_t length = uint32_t(LengthOf(array));
    GCWriteTargetScope target(elements);
    // Slots from the old length up to index may be unset or hold leftovers. They come within the
    // length once it rises, so they turn undefined first.
    for (uint32_t i = length; i < index && i < elements->slotCount; ++i) {
        RValue_Free(&elements->slots[i]);
        elements->slots[i] = RValue_Undefined();
    }
    RValue_Assign(&elements->slots[index], value);
    elements->slots[index].flags = kRuntimeMember;
    if (index >= length) Struct_SetReal(array, "length", double(index) + 1, kRuntimeMember);
}
}  // namespace

void JS_NewArguments(RValue* out, const RValue* function, int argc, const RValue* values, bool noCallee)
{
    if (argc < 0 || !values) argc = 0;
    JS_NewObject(out);
    QBObjectBase* arguments = out->pObj;
    arguments->className = "Arguments";
    arguments->getOwnProperty = JS_ArgumentsGetOwnProperty;
    Struct_SetReal(arguments, "length", argc, kRuntimeMember);

    int32_t declared = 0;
    if (function && JS_IsCallable(function)) declared = LengthOf(function->pObj);
    // The cap of 1000 holds for the declared count, not for argc. Two arguments to a function
    // declaring 4 give 4 slots, the last two undefined, while "length" stays 2.
    QBObjectBase* elements = NewElements(uint32_t(std::max(argc, std::min(declared, 1000))));
    {
        GCWriteTargetScope target(elements);
        for (int i = 0; i < argc; ++i) {
            RValue_Assign(&elements->slots[i], &values[i]);
            elements->slots[i].flags = MEMBER_PLAIN;
        }
    }
    SetElementsOf(arguments, elements);
    if (noCallee || !function) return;
    RValue callee = *function;
    callee.flags = kRuntimeMember;
    JS_FindDefineHook(arguments)(arguments, "callee", &callee, false);
}

void JS_ArgumentsGetOwnProperty(QBObjectBase* object, RValue* out, const char* name)
{
    uint32_t index;
    // The limit is the slot count and not "length", so an index between the two answers the
    // undefined stored there and does not search the named members.
    const QBObjectBase* elements = ElementsOf(object);
    if (elements && IndexOfName(name, &index) && index < elements->slotCount) {
        *out = elements->slots[index];
        return;
    }
    JS_GetOwnProperty(object, out, name);
}

bool JS_HasElements(const QBObjectBase* object) { return IsClass(object, "Array") || IsClass(object, "Arguments"); }

void JS_StoreElement(QBObjectBase* object, const char* name, RValue* value, bool throwOnFail)
{
    uint32_t index;
    if (IndexOfName(name, &index)) {
        if (IsClass(object, "Array")) {
            StoreArrayElement(object, index, value);
            return;
        }
        QBObjectBase* elements = ElementsOf(object);
        // An Arguments object does not grow: an index past its slots is defined as an ordinary
        // member below.
        if (elements && index < elements->slotCount) {
            GCWriteTargetScope target(elements);
            // The element keeps its own attributes whatever the assignment does to them; array
            // stores set fixed ones instead.
            const uint32_t attributes = elements->slots[index].flags;
            RValue_Assign(&elements->slots[index], value);
            elements->slots[index].flags = attributes;
            return;
        }
    }
    JS_FindDefineHook(object)(object, name, value, throwOnFail);
}

bool JS_DeleteElement(QBObjectBase* object, RValue* out, const char* name)
{
    uint32_t index;
    // false means the name was not handled and out is untouched, so an ordinary deletion is left
    // to the caller.
    if (!JS_HasElements(object) || !IndexOfName(name, &index)) return false;
    QBObjectBase* elements = ElementsOf(object);
    const bool inside = elements && index < elements->slotCount;
    if (inside) {
        RValue_Free(&elements->slots[index]);
        // The slot stays in place: later elements do not move down and "length" is unchanged.
        elements->slots[index] = RValue_Undefined();
    }
    RValue_Free(out);
    *out = RValue_Bool(inside);
    return true;
}

int JS_GetByKey(QBObjectBase* object, RValue* out, const RValue* key)
{
    const bool array = IsClass(object, "Array");
    // Without this case the key would become the text "undefined" and be looked up as a member.
    if (array && RValue_GetKind(key) == KIND_UNDEFINED) {
        RValue_Free(out);
        *out = RValue_Undefined();
        return 0;
    }
    RValue name = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&name};
    const int answer = JS_ToString(&name, key);
    if (answer != 0) return answer;
    const char* text = RValue_GetStringOrEmpty(&name);
    uint32_t index;
    if (!array || !IndexOfName(text, &index)) {
        JS_GetValue(object, out, text);
        return 0;
    }
    const QBObjectBase* elements = ElementsOf(object);
    // "length" may exceed the slots present, and slots added by growth can still be unset; both
    // cases read as undefined.
    if (elements && index < uint32_t(LengthOf(object)) && index < elements->slotCount &&
        RValue_GetKind(&elements->slots[index]) != KIND_UNSET) {
        RValue_Copy(out, &elements->slots[index]);
    } else {
        RValue_Free(out);
        *out = RValue_Undefined();
    }
    return 0;
}
