#pragma once
// The base of every object a script value can refer to. Holds the collector's bookkeeping and,
// for accessor ("Property") objects, the flat cells the element paths read.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_ACCESSOR = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
};

// Object flags.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;

uint32_t GC_GetEpoch();

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
};

class QBObjectBase : public CInstanceBase {
public:
    QBObjectBase(uint32_t slotCount, uint32_t initKind)
        : slotCount(slotCount), slotCapacity(slotCount), creationEpoch(GC_GetEpoch()), initKind(initKind)
    {
    }
    ~QBObjectBase() override
    {
        if (slots) {
            for (uint32_t i = 0; i < slotCount; ++i) RValue_Free(&slots[i]);
            MEM_FREE(slots);
            slots = nullptr;
        }
        prototype = nullptr;
        slotCount = 0;
    }
    QBObjectBase(const QBObjectBase&) = delete;
    QBObjectBase& operator=(const QBObjectBase&) = delete;

    RValue* slots = nullptr;
    QBObjectBase* prototype = nullptr;
    const char* className = nullptr;
    uint32_t slotCount = 0;
    uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t visitEpoch = 0;
    int32_t generation = 0;
    uint32_t creationEpoch = 0;
    int32_t tableSlot = -1;
    int32_t kind = OBJECT_KIND_STRUCT;
    uint32_t initKind = KIND_UNSET;
};
