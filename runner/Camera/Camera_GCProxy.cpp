/*
 * Gives the collector a way to reach the script values a camera holds. The proxy enters itself
 * into the collector and the object container when built, marks the three values while its camera
 * pointer is set, and is left to the collector once Camera_ReleaseProxy has cut the tie in both
 * directions.
 */
#include "runner/Camera/Camera_GCProxy.h"

#include "runner/Camera/Camera_Class.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/ObjectContainer.h"

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : QBObjectBase(0, KIND_UNSET), camera(owner)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_CONTAINER;
    ObjectContainer_Add(this);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    if (camera) {
        GC_MarkValue(&camera->beginScript);
        GC_MarkValue(&camera->endScript);
        GC_MarkValue(&camera->updateScript);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void Camera_ReleaseProxy(CCamera* camera)
{
    if (!camera->proxy) return;
    // Cleared because the proxy can outlive the camera, and Mark must not read scripts through a
    // dead pointer.
    camera->proxy->camera = nullptr;
    ObjectContainer_Remove(camera->proxy);
    camera->proxy = nullptr;
}
