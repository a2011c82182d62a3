#pragma once
// Setting a camera to a 2-D view. Orthographic set-ups are cached (16, least recently used
// replaced), since rooms and surfaces ask for the same few each frame.
#include <cstdint>

class CCamera;

// Nothing for a null camera.
void Camera_SetView2D(float x, float y, float width, float height, float angle, CCamera* camera);
// On the default camera, which becomes the active one.
void Camera_SetDefaultView(float x, float y, float width, float height);

// The cache's engine-globals row: every entry free.
void Camera_ClearSetUpCache();
// For tests: whether the last Camera_SetView2D of a 2-D camera came from the cache.
bool Camera_LastSetUpWasCached();
