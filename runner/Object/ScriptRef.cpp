/*
 * Enters each new method value among the collector's objects and releases its scope and bound
 * values on destruction.
 */
#include "runner/Object/ScriptRef.h"

#include "runner/Code/GCAlloc.h"

CScriptRef::CScriptRef(uint32_t slotCount, uint32_t initKind) : QBObjectBase(slotCount, initKind)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_SCRIPTREF;
}

CScriptRef::~CScriptRef()
{
    RValue_Free(&scopeValue);
    RValue_Free(&boundValue);
}
