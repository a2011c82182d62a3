#pragma once
// What the property tables of the sequence classes share: the routines' access to their
// object, index and value, result makers, and the checks every table repeats.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RValue.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Sequence/SequenceBase.h"

class CKeyFrameStore;

// A row without a setter is read-only.
struct SequencePropertyRow {
    const char* name;
    PropertyRoutine getter;
    PropertyRoutine setter = nullptr;
};

struct SequencePropertyTable {
    const SequencePropertyRow* rows;
    int32_t count;
};

template <size_t N>
constexpr SequencePropertyTable SequenceTable(const SequencePropertyRow (&rows)[N])
{
    return {rows, int32_t(N)};
}

extern const SequencePropertyTable g_SequenceProps, g_TrackProps, g_RealTrackProps, g_ColourTrackProps,
    g_ClipMaskTrackProps;
extern const SequencePropertyTable g_KeyframeProps, g_KeyDataProps, g_AudioKeyProps, g_BoolKeyProps, g_ColourKeyProps,
    g_GraphicKeyProps, g_InstanceKeyProps, g_MessageKeyProps, g_RealKeyProps, g_SequenceKeyProps,
    g_SpriteFramesKeyProps, g_StringKeyProps;
extern const SequencePropertyTable g_InstanceProps, g_EvalNodeProps;
extern const SequencePropertyTable g_CurveProps, g_ChannelProps, g_PointProps;

#define SEQ_GETTER(name) void name(CInstance* self, CInstance*, RValue* result, int, RValue** args)
#define SEQ_SETTER(name) void name(CInstance* self, CInstance*, RValue*, int, RValue** args)

namespace seqprop {

template <class T>
T* Self(CInstance* self)
{
    return static_cast<T*>(reinterpret_cast<QBObjectBase*>(self));
}
// The access's array index: a getter's only argument, a setter's second.
inline int64_t GetIndex(RValue** args) { return args[0]->v64; }
inline int64_t SetIndex(RValue** args) { return args[1]->v64; }
inline bool Indexed(int64_t index) { return index != ARRAY_NO_INDEX; }

// False after "trying to index a property which is not an array".
bool RaiseNotAnArray();
// False, after that error, for an indexed access. Inline: every scalar access asks it.
inline bool NoIndex(int64_t index) { return !Indexed(index) || RaiseNotAnArray(); }
// False, after the error (format given the index and count), for an index outside 0..count-1.
bool InRange(int64_t index, int32_t count, const char* format);

inline void SetReal(RValue* result, double value)
{
    RValue_Free(result);
    *result = RValue_Real(value);
}
void SetText(RValue* result, const char* text);
// The object, or -1 for none.
void SetObjectOrNone(RValue* result, QBObjectBase* object);
// result becomes a new array of length elements (numbers 0); null when storage failed.
RefDynamicArrayOfRValue* SetNewArray(RValue* result, int32_t length);

// The object the value holds when it is of that kind; null otherwise.
QBObjectBase* ObjectOfKind(const RValue* value, int32_t kind);
// A copy of the value as text, for the owner to free with MEM_FREE.
char* CopyText(const RValue* value);
// The array of a whole-array write with storage, or null; an array without storage (and
// length) raises the text given, other values answer null silently.
const RefDynamicArrayOfRValue* ArrayOrNull(const RValue* value, const char* invalidText);

// The keyframes of a store for a getter: -1 without a store, the whole array, or one.
void Keyframes_Get(CKeyFrameStore* store, RValue* result, int64_t index);
// The keyframe-array rule; missingText is raised when there is no store.
void Keyframes_Set(CKeyFrameStore* store, const RValue* value, int64_t index, const char* missingText);

// An array getter over objects: the whole array (null items stay 0), or the one at the index.
void GetObjects(RValue* result, QBObjectBase* const* items, int32_t count, int64_t index, const char* format);
// The same over a list linked through next.
template <class T>
void GetList(RValue* result, T* first, T* T::*next, int64_t index, const char* format)
{
    std::vector<QBObjectBase*> items;
    for (T* item = first; item; item = item->*next) items.push_back(item);
    GetObjects(result, items.data(), int32_t(items.size()), index, format);
}
// Replaces an owned text by a copy of the value's text.
void ReplaceText(char*& field, const RValue* value);

template <class>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
    using Type = F;
};

// Scalar members: floats and int32 read as numbers, bytes as the bools 1 and 0.
template <auto Field>
SEQ_GETTER(GetNumber)
{
    using C = typename MemberOf<decltype(Field)>::Class;
    if (NoIndex(GetIndex(args))) SetReal(result, double(Self<C>(self)->*Field));
}

// Floats take the double, int32 the integer conversion, bytes the bool; the object is marked
// modified.
template <auto Field>
SEQ_SETTER(SetNumber)
{
    using C = typename MemberOf<decltype(Field)>::Class;
    using F = typename MemberOf<decltype(Field)>::Type;
    if (!NoIndex(SetIndex(args))) return;
    C* object = Self<C>(self);
    if constexpr (std::is_same_v<F, float>)
        object->*Field = float(RValue_ToReal(args[0]));
    else if constexpr (std::is_same_v<F, uint8_t>)
        object->*Field = RValue_ToBool(args[0]) ? 1 : 0;
    else
        object->*Field = RValue_ToInt32(args[0]);
    object->MarkModified();
}

template <auto Field>
SEQ_GETTER(GetText)
{
    using C = typename MemberOf<decltype(Field)>::Class;
    if (NoIndex(GetIndex(args))) SetText(result, Self<C>(self)->*Field);
}

// Copies the value's text; After, when given, runs on the object before it is marked modified.
template <auto Field, auto After = nullptr>
SEQ_SETTER(SetTextField)
{
    using C = typename MemberOf<decltype(Field)>::Class;
    if (!NoIndex(SetIndex(args))) return;
    C* object = Self<C>(self);
    ReplaceText(object->*Field, args[0]);
    if constexpr (!std::is_same_v<decltype(After), std::nullptr_t>) After(object);
    object->MarkModified();
}

template <auto Field, auto After = nullptr>
constexpr SequencePropertyRow Text(const char* name)
{
    return {name, GetText<Field>, SetTextField<Field, After>};
}

template <auto Field>
constexpr SequencePropertyRow Number(const char* name)
{
    return {name, GetNumber<Field>, SetNumber<Field>};
}
template <auto Field>
constexpr SequencePropertyRow ReadOnlyNumber(const char* name)
{
    return {name, GetNumber<Field>, nullptr};
}

}  // namespace seqprop
