#pragma once
// The collector's view of a camera that holds method scripts: kept alive through the object
// container while its camera exists, and marking the camera's three script values.
#include "runner/Object/ObjectBase.h"

class CCamera;

class Camera_GCProxy : public QBObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    // Null once the camera is gone.
    CCamera* camera;
};

// The camera lets go: the proxy leaves the object container and the collector takes it.
void Camera_ReleaseProxy(CCamera* camera);
