/*
 * Registers a layer's proxy with the collector on construction and passes marking on to the
 * layer's values while the two are attached. Both ways of freeing release the variables before the
 * object deletes itself, so the caller must not touch it afterwards.
 */
#include "runner/Room/Layer_GCProxy.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Room/Room_Layer.h"

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : QBObjectBase(0, KIND_UNSET), layer(layer)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_CONTAINER;
    ObjectContainer_Add(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    if (layer) {
        GC_MarkValue(&layer->beginScript);
        GC_MarkValue(&layer->endScript);
        GC_MarkValue(&layer->effect);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void Layer_GCProxy::Detach()
{
    // Cleared so that a later Mark does not read a layer that may be gone.
    layer = nullptr;
    ObjectContainer_Remove(this);
}
