#pragma once
// The collector object that stands for a data structure while the structure holds collector
// objects (arrays, structs, accessors): marking the proxy marks what the structure holds, and
// stores into the structure name the proxy as the parent for the write barrier.
#include <cstdint>

#include "runner/Object/ObjectBase.h"

class DS_GCProxy : public QBObjectBase {
public:
    // Enters the proxy in the object table and in the engine's object container, so the
    // collector always reaches it; kind is the structure's kind number.
    DS_GCProxy(int32_t kind, void* container);

    // Once newly marked, marks every value the structure keeps alive (VisitValues).
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Both release the variables and delete the proxy.
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    // Calls visit on every value the structure keeps alive: map keys and values in iteration
    // order, list and stack items up to the count, every queue slot up to the capacity, every
    // grid cell, every priority-queue value and priority slot up to their capacities. A
    // released proxy visits nothing.
    void VisitValues(void (*visit)(RValue* value, void* user), void* user);

    // 1 map ... 6 priority queue; -1 once the structure let go of it.
    int32_t dsKind;
    void* container;
};

