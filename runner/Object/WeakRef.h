#pragma once
// A script-visible weak reference: its "ref" member yields the target while the target lives
// and undefined once the target has been freed. The target lists every weak reference aimed
// at it, so that freeing it can clear them.
#include "runner/Object/ObjectBase.h"

class CWeakRef : public QBObjectBase {
public:
    CWeakRef();
    // Deleted outright (a test's or a reset's teardown), it still leaves its target's list.
    ~CWeakRef() override;

    // Leaves the old target's list; the caller adds it to the new target's (AddWeakRef).
    void SetTarget(QBObjectBase* object);

    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    // Leaves the target's list, then clears the weak references aimed at itself.
    void ClearWeakRefs() override;
    // The target, or null once it is freed or only waits for the sweep to free it.
    QBObjectBase* Live() const;

    QBObjectBase* target = nullptr;
};

// The "ref" getter: the target, or undefined; an index raises a runtime error.
void WeakRef_RefGetter(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
