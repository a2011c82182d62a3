#include "runner/Sprite/NineSlice.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sprite/Sprite.h"

namespace {
QBObjectBase* s_nineSlicePrototype = nullptr;
}  // namespace

CNineSliceData::CNineSliceData() : QBObjectBase(0, KIND_UNSET)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_NINESLICE;
    InitEngineClass(this, &s_nineSlicePrototype, "NineSlice", "NineSlicePrototype", nullptr, 0);
}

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

void CNineSliceData::AddVertex(float x, float y, float u, float v)
{
    positions.push_back(x);
    positions.push_back(y);
    texCoords.push_back(u);
    texCoords.push_back(v);
    vertexCount += 1;
}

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
    nineSlice = data;
    if (!data) {
        if (proxy) {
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
