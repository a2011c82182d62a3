/*
 * Ties script-visible properties to the classes of sequence objects and holds the helpers their
 * getters and setters share. SequenceClass_Init picks a class's row by its prototype number, and
 * the first object of the class fills the shared prototype with the properties of that row's
 * table. Keyframe stores are served differently: each gets its own "keyframes" property bound to
 * it. The seqprop functions turn native fields into script values and back, check indices and
 * kinds, and raise script errors for bad input.
 */
#include <cstring>
#include <iterator>

#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Object/Property.h"
#include "runner/Object/StructSetters.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/SequenceProperties_Internal.h"
#include "runner/Variable/Variable_Names.h"

namespace {

// One scriptable class: the names its objects and prototype go by, and the properties that the
// prototype gets.
struct SequenceClassRow {
    const char* className;
    const char* prototypeName;
    const SequencePropertyTable* table;
};

// In SequencePrototype order.
const SequenceClassRow kClasses[] = {
    {"Sequence", "SequencePrototype", &g_SequenceProps},
    {"SequenceTrack", "SequenceTrackPrototype", &g_TrackProps},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", &g_RealTrackProps},
    {"SequenceColourTrack", "SequenceColourPrototype", &g_ColourTrackProps},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", &g_ClipMaskTrackProps},
    {"SequenceKeyframe", "SequenceKeyframePrototype", &g_KeyframeProps},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", &g_KeyDataProps},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", &g_AudioKeyProps},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", &g_BoolKeyProps},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", &g_ColourKeyProps},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", &g_GraphicKeyProps},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", &g_InstanceKeyProps},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", &g_MessageKeyProps},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", &g_RealKeyProps},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", &g_SequenceKeyProps},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", &g_SpriteFramesKeyProps},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", &g_StringKeyProps},
    {"SequenceInstance", "SequenceInstancePrototype", &g_InstanceProps},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", &g_EvalNodeProps},
    {"AnimationCurve", "AnimationCurvePrototype", &g_CurveProps},
    {"AnimationCurveChannel", "AnimationCurveChannelPrototype", &g_ChannelProps},
    {"CurvePoint", "CurvePointPrototype", &g_PointProps},
};
// The table is indexed by SequencePrototype, so a new value there needs a row at the same
// position. The plain object comes after the last row and has none.
static_assert(std::size(kClasses) == SEQUENCE_PROTOTYPE_OBJECT);

// The shared prototype carries the class's properties; made with its first object.
void AddProperties(QBObjectBase* prototype, const SequencePropertyTable& table)
{
    for (int32_t i = 0; i < table.count; ++i) {
        const SequencePropertyRow& p = table.rows[i];
        // In the member map, where member lookups through a prototype look.
        RValue* cell = prototype->GetMapSlot(Variable_GetSlotForName(p.name));
        // Made without an owner, because one property serves all objects of the class.
        QBObjectBase* property = Property_Create(nullptr, p.getter, p.setter);
        RValue_Free(cell);
        *cell = RValue_Object(property);
        // The prototype now refers to a new object, which the collector has to be told.
        GC_WriteBarrier(prototype, property);
    }
}

SEQ_GETTER(GetStoreKeyframes)
{
    seqprop::Keyframes_Get(seqprop::Self<CKeyFrameStore>(self), result, seqprop::GetIndex(args));
}

SEQ_SETTER(SetStoreKeyframes)
{
    seqprop::Keyframes_Set(seqprop::Self<CKeyFrameStore>(self), args[0], seqprop::SetIndex(args),
                           "Track data is corrupted");
}

}  // namespace

void SequenceClass_Init(QBObjectBase* object, SequencePrototype which)
{
    QBObjectBase** holder = SequencePrototype_Holder(which);
    // Handled before the table is read, since this value lies one past its last row.
    if (which == SEQUENCE_PROTOTYPE_OBJECT) {
        QBObjectBase::InitEngineClass(object, holder, "Object", "[[Object]]", nullptr, 0);
        return;
    }
    const SequenceClassRow& row = kClasses[which];
    // Read before InitEngineClass, which may fill the holder; afterwards the first object could
    // not be told from later ones, and the properties would be added again for each.
    const bool first = *holder == nullptr;
    QBObjectBase::InitEngineClass(object, holder, row.className, row.prototypeName, nullptr, 0);
    if (first && *holder) AddProperties(*holder, *row.table);
}

void KeyframeStore_AddKeyframesMember(CKeyFrameStore* store)
{
    // Bound to this store, unlike the prototype properties, so the getter and setter receive the
    // store itself as self.
    QBObjectBase* property = Property_Create(store, GetStoreKeyframes, SetStoreKeyframes);
    Struct_SetObject(store, "keyframes", property, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

namespace seqprop {

bool RaiseNotAnArray()
{
    VM_Error("trying to index a property which is not an array");
    return false;
}

bool InRange(int64_t index, int32_t count, const char* format)
{
    // Compared in 64 bits before the cast below, so an index such as 4294967296 is refused instead
    // of being cut down to 0.
    if (index >= 0 && index < count) return true;
    VM_Error(format, int32_t(index), count);
    return false;
}

// Null text reads as an empty string.
void SetText(RValue* result, const char* text) { RValue_SetString(result, text ? text : ""); }

void SetObjectOrNone(RValue* result, QBObjectBase* object)
{
    // A missing object reads as the number -1 in scripts.
    if (!object) return SetReal(result, -1);
    RValue_Free(result);
    *result = RValue_Object(object);
}

// Returns null when the array cannot grow to the length; result then still holds the array, so the
// caller only has to stop.
RefDynamicArrayOfRValue* SetNewArray(RValue* result, int32_t length)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    RValue_Free(result);
    *result = RValue_Undefined();
    // The pointer is set before the kind, so result never claims to be an array without one. Being
    // attached before it grows, the array already has a holder if growing fails.
    result->pArray = a;
    result->kind = KIND_ARRAY;
    return Array_Grow(a, length) ? a : nullptr;
}

QBObjectBase* ObjectOfKind(const RValue* value, int32_t kind)
{
    // The kind is tested first, because pObj means something only for an object value.
    if (RValue_GetKind(value) != KIND_OBJECT || !value->pObj) return nullptr;
    return value->pObj->kind == kind ? value->pObj : nullptr;
}

// The caller owns the returned text and frees it, as ReplaceText does with the field it replaces.
char* CopyText(const RValue* value)
{
    if (RValue_GetKind(value) == KIND_STRING) return String_Duplicate(RValue_GetStringOrEmpty(value));
    // The conversion gets a copy, so the caller's value keeps its kind.
    RValue copy = *value;
    char* text = nullptr;
    RValue_ToNewText(&copy, 16, &text);
    return text;
}

const RefDynamicArrayOfRValue* ArrayOrNull(const RValue* value, const char* invalidText)
{
    // A value that is no array gives null without an error; only an array with a length but no
    // items raises one. An empty array is returned as it is, possibly with null items.
    if (RValue_GetKind(value) != KIND_ARRAY || !value->pArray) return nullptr;
    const RefDynamicArrayOfRValue* a = value->pArray;
    if (a->length > 0 && !a->items) {
        VM_ErrorMessage(invalidText);
        return nullptr;
    }
    return a;
}

void GetObjects(RValue* result, QBObjectBase* const* items, int32_t count, int64_t index, const char* format)
{
    if (Indexed(index)) {
        if (InRange(index, count, format)) SetObjectOrNone(result, items[index]);
        return;
    }
    RefDynamicArrayOfRValue* a = SetNewArray(result, count);
    if (!a) return;
    for (int32_t i = 0; i < count; ++i) {
        // An empty slot stays as Array_Grow made it, whereas reading the same slot by index gives
        // -1.
        if (!items[i]) continue;
        a->items[i] = RValue_Object(items[i]);
        GC_WriteBarrier(a, items[i]);
    }
}

void ReplaceText(char*& field, const RValue* value)
{
    // The new text is made before the old one is freed, so the field keeps a valid text if the
    // conversion raises an error.
    char* text = CopyText(value);
    MEM_FREE(field);
    field = text;
}

void Keyframes_Get(CKeyFrameStore* store, RValue* result, int64_t index)
{
    if (!store) return SetReal(result, -1);
    // The store's array holds pointers to a derived type, which cannot be passed as an array of
    // base pointers, so each one is converted into a copy.
    const std::vector<QBObjectBase*> items(store->keyframes, store->keyframes + store->count);
    GetObjects(result, items.data(), store->count, index, "trying to access index %d from an array with %d elements");
}

void Keyframes_Set(CKeyFrameStore* store, const RValue* value, int64_t index, const char* missingText)
{
    if (Indexed(index)) return VM_Error("Can't currently set an individual element of the keyframes property");
    // Anything but an array with storage is ignored without an error, and the store keeps its
    // keyframes.
    if (RValue_GetKind(value) != KIND_ARRAY || !value->pArray || !value->pArray->items) return;
    if (!store) return VM_ErrorMessage(missingText);
    const RefDynamicArrayOfRValue* a = value->pArray;
    // All elements are checked before the store is touched, so one bad value leaves the old
    // keyframes in place.
    for (int32_t i = 0; i < a->length; ++i)
        if (!ObjectOfKind(&a->items[i], OBJECT_KIND_KEYFRAME))
            return VM_Error("Invalid value found in keyframe array passed to keyframes property");
    KeyframeStore_Replace(store, a);
}

}  // namespace seqprop
