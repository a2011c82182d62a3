#pragma once
// The collector object that stands for a layer whose begin script, end script or effect holds
// an object: marking the proxy marks those three values, and stores into them name the proxy
// as the parent for the write barrier.
#include "runner/Object/ObjectBase.h"

struct CLayer;

class Layer_GCProxy : public QBObjectBase {
public:
    // Enters the proxy in the object table and the engine's object container.
    explicit Layer_GCProxy(CLayer* layer);

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    // The layer let go of it: the collector frees it once nothing else holds it.
    void Detach();

    CLayer* layer;
};
