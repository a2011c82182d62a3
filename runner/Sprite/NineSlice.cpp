/*
 * Gives scripts a nine-slice struct whose borders, switch and tile modes are reached through
 * getter and setter properties on one shared prototype, and ties such structs to sprites. The
 * first struct built fills the prototype and later ones reuse it. Border and tile mode setters
 * mark the struct dirty so that drawing rebuilds its cached geometry. When the collector manages
 * engine objects, a sprite keeps its data alive through a proxy in the object container; otherwise
 * the sprite owns the data and deletes it on replacement.
 */
#include "runner/Sprite/NineSlice.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RValue.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Property.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_Names.h"

namespace {

QBObjectBase* s_nineSlicePrototype = nullptr;

// Property routines get the struct through a CInstance pointer, so the cast holds only while they
// are called on a nine-slice struct.
CNineSliceData* Self(CInstance* self) { return static_cast<CNineSliceData*>(reinterpret_cast<QBObjectBase*>(self)); }

// Getters carry the index in slot 0; setters have the value in slot 0 and the index in slot 1.
// Null args count as no index.
int64_t IndexOf(RValue** args, int slot) { return args ? args[slot]->v64 : ARRAY_NO_INDEX; }

void SetNumber(RValue* result, double value)
{
    RValue_Free(result);
    *result = RValue_Real(value);
}

// False (after the error, when errors are suppressed) for an index past the five modes.
bool ModeIndexOk(int64_t index)
{
    if (index >= 0 && index < NINESLICE_TILE_MODES) return true;
    VM_Error("trying to access index %d from an array with %d elements", int32_t(index), NINESLICE_TILE_MODES);
    return false;
}

// Guards the scalar properties: an index raises an error and, should the error return, false makes
// the caller leave the field or result as it was.
bool NoIndex(RValue** args, int slot)
{
    if (IndexOf(args, slot) == ARRAY_NO_INDEX) return true;
    VM_Error("trying to index a property which is not an array");
    return false;
}

// The four borders and the switch: plain properties.
template <int32_t CNineSliceData::*Field>
void GetBorder(CInstance* self, CInstance*, RValue* result, int, RValue** args)
{
    if (NoIndex(args, 0)) SetNumber(result, double(Self(self)->*Field));
}

template <int32_t CNineSliceData::*Field>
void SetBorder(CInstance* self, CInstance*, RValue*, int, RValue** args)
{
    if (!NoIndex(args, 1)) return;
    Self(self)->*Field = RValue_ToInt32(args[0]);
    Self(self)->dirty = true;
}

void GetEnabled(CInstance* self, CInstance*, RValue* result, int, RValue** args)
{
    if (NoIndex(args, 0)) SetNumber(result, Self(self)->enabled ? 1.0 : 0.0);
}

// Drawing does not depend on the switch's cache, so it stays clean.
void SetEnabled(CInstance* self, CInstance*, RValue*, int, RValue** args)
{
    if (NoIndex(args, 1)) Self(self)->enabled = RValue_ToBool(args[0]);
}

void GetTileMode(CInstance* self, CInstance*, RValue* result, int, RValue** args)
{
    CNineSliceData* n = Self(self);
    const int64_t index = IndexOf(args, 0);
    // With an index one mode comes back as a number. Without one the script gets a new array of
    // all five, so writing into that array leaves the struct unchanged.
    if (index != ARRAY_NO_INDEX) {
        if (ModeIndexOk(index)) SetNumber(result, double(n->tileModes[index]));
        return;
    }
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    // The result already holds the array when it is grown, so a failed Array_Grow still leaves an
    // array there and not a freed value.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = a;
    result->kind = KIND_ARRAY;
    if (!Array_Grow(a, NINESLICE_TILE_MODES)) return;
    for (int i = 0; i < NINESLICE_TILE_MODES; ++i) a->items[i] = RValue_Real(double(n->tileModes[i]));
}

void SetTileMode(CInstance* self, CInstance*, RValue*, int, RValue** args)
{
    CNineSliceData* n = Self(self);
    const int64_t index = IndexOf(args, 1);
    if (index != ARRAY_NO_INDEX) {
        if (!ModeIndexOk(index)) return;
        n->tileModes[index] = RValue_ToInt32(args[0]);
        n->dirty = true;
        return;
    }
    if (RValue_GetKind(args[0]) != KIND_ARRAY || !args[0]->pArray) return;
    RefDynamicArrayOfRValue* a = args[0]->pArray;
    if (a->length > 0 && !a->items) {
        VM_Error("Invalid array passed to tilemode property");
        return;
    }
    if (a->length < NINESLICE_TILE_MODES) {
        VM_Error("Array passed to tilemode property is too small - should have %d elements", NINESLICE_TILE_MODES);
        return;
    }
    // Entries past the fifth are ignored, and a mode outside 0 to 4 does not reject the array: an
    // entry of 7 is logged and stored as 0, stretch.
    for (int i = 0; i < NINESLICE_TILE_MODES; ++i) {
        int32_t mode = RValue_ToInt32(&a->items[i]);
        if (mode < NINESLICE_STRETCH || mode > NINESLICE_HIDDEN) {
            g_ReleaseLog->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINESLICE_STRETCH;
        }
        n->tileModes[i] = mode;
    }
    n->dirty = true;
}

struct NineSliceProperty {
    const char* name;
    PropertyRoutine getter, setter;
};
constexpr NineSliceProperty kProperties[] = {
    {"left", GetBorder<&CNineSliceData::left>, SetBorder<&CNineSliceData::left>},
    {"top", GetBorder<&CNineSliceData::top>, SetBorder<&CNineSliceData::top>},
    {"right", GetBorder<&CNineSliceData::right>, SetBorder<&CNineSliceData::right>},
    {"bottom", GetBorder<&CNineSliceData::bottom>, SetBorder<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// The shared prototype carries the six properties; made with the first struct.
void AddProperties(QBObjectBase* prototype)
{
    for (const NineSliceProperty& p : kProperties) {
        RValue* cell = prototype->GetSlot(Variable_GetSlotForName(p.name));
        QBObjectBase* property = Property_Create(nullptr, p.getter, p.setter);
        RValue_Free(cell);
        *cell = RValue_Object(property);
        GC_WriteBarrier(prototype, property);
    }
}

}  // namespace

CNineSliceData::CNineSliceData() : QBObjectBase(0, KIND_UNSET)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_NINESLICE;
    // Read before InitEngineClass, which gets the pointer's address and may fill it. Without this
    // test every new struct would add the six properties again.
    const bool first = s_nineSlicePrototype == nullptr;
    InitEngineClass(this, &s_nineSlicePrototype, "NineSlice", "NineSlicePrototype", nullptr, 0);
    if (first && s_nineSlicePrototype) AddProperties(s_nineSlicePrototype);
}

// With the pointer cleared, the next struct constructed counts as the first again and fills a new
// prototype.
void NineSlice_ForgetPrototype() { s_nineSlicePrototype = nullptr; }

void CNineSliceData::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

void CNineSliceData::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

// Keeps both arrays in step with the count: vertex i has its pair at 2i and 2i + 1, so vertex 3
// sits at 6 and 7.
void CNineSliceData::AddVertex(float x, float y, float u, float v)
{
    positions.push_back(x);
    positions.push_back(y);
    texCoords.push_back(u);
    texCoords.push_back(v);
    vertexCount += 1;
}

// Cached geometry is not copied; the dirty flag makes the copy build its own.
CNineSliceData* NineSlice_Copy(const CNineSliceData* source)
{
    CNineSliceData* copy = new CNineSliceData();
    copy->left = source->left;
    copy->top = source->top;
    copy->right = source->right;
    copy->bottom = source->bottom;
    copy->enabled = source->enabled;
    for (int i = 0; i < NINESLICE_TILE_MODES; ++i) copy->tileModes[i] = source->tileModes[i];
    copy->dirty = true;
    return copy;
}

Sprite_GCProxy::Sprite_GCProxy(CSprite* s) : QBObjectBase(0, KIND_UNSET), sprite(s)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_CONTAINER;
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    // The data is pushed only when the base class reports true; on false this object's marking
    // ends here.
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    if (sprite && sprite->nineSlice) GC_MarkStackPush(sprite->nineSlice, false);
    return true;
}

void Sprite_GCProxy::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

void Sprite_GCProxy::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void CSprite::SetNineSlice(CNineSliceData* data)
{
    if (!GC_ManagesEngineObjects()) {
        if (nineSlice != data) delete nineSlice;
        nineSlice = data;
        return;
    }
    // Under the collector the old data is let go but not deleted, since a script may still hold
    // it.
    nineSlice = data;
    if (!data) {
        if (proxy) {
            // Cut before removal, because the proxy can outlive the sprite until it is collected
            // and Mark reads through this pointer.
            proxy->sprite = nullptr;
            ObjectContainer_Remove(proxy);
            proxy = nullptr;
        }
        return;
    }
    if (!proxy) {
        proxy = new Sprite_GCProxy(this);
        ObjectContainer_Add(proxy);
    }
    GC_WriteBarrier(proxy, data);
}
