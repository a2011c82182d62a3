#pragma once
// A camera: a view rectangle in room coordinates with an angle, the rules by which it follows a
// target, three optional scripts (begin, end, update) and the six matrices the graphics layer
// receives when it is applied. Matrices are row-major, row-vector convention.
#include <cstdint>

#include "runner/Code/RValue.h"

class Camera_GCProxy;

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Hands the camera to the graphics layer: the view area, the visible region and the
    // matrices (the projection flipped in y, as the device expects).
    void Apply();
    // Once per frame for a visible view's camera: the update script, else following.
    void Update();
    bool RunBeginScript() { return RunScript(&beginScript); }
    bool RunEndScript() { return RunScript(&endScript); }
    // Answers whether a script ran; the event object reads the camera's id meanwhile.
    bool RunScript(const RValue* script);

    void BuildOrthoView(float cx, float cy);
    void BuildPerspectiveView(float cx, float cy);
    // Around the rectangle's centre, keeping the kind of projection.
    void RebuildView();

    // Each recomputes the products and inverses; answers the 2-D flag.
    bool SetViewMat(const float* m);
    bool SetProjMat(const float* m);

    // Raise "<name> :: invalid script reference" for anything but numbers, bools and methods.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);

    int32_t GetId() const { return id; }
    float GetViewX() const { return viewX; }
    float GetViewY() const { return viewY; }
    float GetViewWidth() const { return viewWidth; }
    float GetViewHeight() const { return viewHeight; }
    float GetAngle() const { return angle; }
    bool Is2D() const { return is2D; }
    bool IsDirty() const { return dirty; }
    void GetProjMat(float* out) const;
    void GetViewMat(float* out) const;
    void GetViewProjMat(float* out) const;
    void GetInvViewProjMat(float* out) const;
    // The projection as the graphics layer receives it: second column negated.
    void GetFlippedProjMat(float* out) const;
    // Plain setters: the matrices keep the old view until something rebuilds them.
    void SetViewX(float v) { viewX = v; }
    void SetViewY(float v) { viewY = v; }
    void SetViewWidth(float v) { viewWidth = v; }
    void SetViewHeight(float v) { viewHeight = v; }
    void SetAngle(float v) { angle = v; }

    Camera_GCProxy* proxy = nullptr;
    float projection[16];
    float view[16];
    float viewProjection[16];
    float invProjection[16];
    float invView[16];
    float invViewProjection[16];
    float viewX = 0.0f, viewY = 0.0f;
    float viewWidth = 0.0f, viewHeight = 0.0f;
    float speedX = 0.0f, speedY = 0.0f;
    float borderX = 0.0f, borderY = 0.0f;
    float angle = 0.0f;
    int32_t target = -1;
    int32_t id = -1;
    RValue beginScript;
    RValue endScript;
    RValue updateScript;
    bool is2D = true;
    bool dirty = false;
    bool roomInstance = false;
    bool persistentRoom = false;

private:
    void SetScript(RValue* slot, const RValue* value, const char* name);
    void RecomputeProducts();
    bool ComputeIs2D() const;
};

// Whether the value may stand as a camera or layer script: a number, int32, int64, bool or a
// method. Anything else raises "<name> :: invalid script reference".
void Camera_ValidateScript(const RValue* value, const char* name);
