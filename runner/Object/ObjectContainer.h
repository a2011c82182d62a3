#pragma once
// Containers keep engine-held objects alive for the collector. The global container hangs off
// the global object's "ObjectContainer" member once the data file is loaded; everything in it
// is reachable from a root.
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/RobinHoodMap.h"

class GCObjectContainer : public QBObjectBase {
public:
    GCObjectContainer();

    // Marks every object in the map too.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    RobinHoodMap<QBObjectBase*, QBObjectBase*> objects{8};
};

// Null until the data file is loaded.
extern GCObjectContainer* g_ObjectContainer;

// Enters the object in the global container; before the container exists, nothing.
void ObjectContainer_Add(QBObjectBase* object);
// Takes the object out again, shrinking the container's map once it is under a quarter full.
void ObjectContainer_Remove(QBObjectBase* object);
