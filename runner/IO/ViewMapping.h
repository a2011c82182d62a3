#pragma once
// Where each view of the room is shown in the window this frame, and the mappings of window
// points to room, view and GUI coordinates and back.
#include <cstdint>

class CRoom;

constexpr int32_t VIEW_MAPPING_COUNT = 32;

struct ViewMapping {
    uint8_t active;
    float roomX, roomY, roomWidth, roomHeight;
    float portX, portY, portWidth, portHeight;
    float angle;
    int32_t surface;   // -1: the screen
    int32_t camera;
};

// Fills and activates a record; indices of 32 or more do nothing.
void ViewMapping_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float roomX,
                     float roomY, float roomWidth, float roomHeight, float angle, int32_t surface, int32_t camera);
void ViewMapping_Clear(int32_t index);
void ViewMapping_Reset();
int32_t ViewMapping_ActiveCount();
const ViewMapping* ViewMapping_Get(int32_t index);
// Records 0..7 cleared, then one per visible view of the room (none when its views are off).
void ViewMapping_UpdateFromRoom(const CRoom* room);

// The sizes the mappings work with. Until the display work fills them, a zero size stands for
// the client size: the window's, or without a window the extent of the room's visible ports
// (the room's size when its views are off).
struct DisplayMapping {
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    bool surfaceEnabled = true;
    bool surfaceInUse = false;
    int32_t backBufferWidth = 0, backBufferHeight = 0;
    int32_t targetWidth = 0, targetHeight = 0;
    bool keepAspect = false;
};
DisplayMapping& Display_Mapping();

// Camera mode reaches the cameras through this lookup: false when no camera has the id.
// update asks for dirty matrices to be brought up to date first.
struct CameraMatrices {
    float viewProj[16];
    float invViewProj[16];
};
using CameraLookup = bool (*)(int32_t cameraId, bool update, CameraMatrices* out);
void ViewMapping_SetCameraLookup(CameraLookup lookup);

void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// Where the draw pipeline last drew the application surface (window pixels).
struct WindowArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
WindowArea& Window_AppSurfaceArea();
// The application surface's size as the mappings use it (the client size while it is not in use).
void Window_GetAppSurfaceSize(int32_t* width, int32_t* height);
void Window_WindowToViewRoom(int32_t view, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
void Window_RoomToViewWindow(int32_t view, float roomX, float roomY, int32_t* wx, int32_t* wy);
void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
int32_t Window_ViewUnderPoint(int32_t wx, int32_t wy);
int32_t Window_GetMouseX(int32_t device);
int32_t Window_GetMouseY(int32_t device);
int32_t Window_GetDeviceRawX(int32_t device);
int32_t Window_GetDeviceRawY(int32_t device);
int32_t Window_ViewMouseX(int32_t view);
int32_t Window_ViewMouseY(int32_t view);
void Window_ToGUI(float x, float y, float* guiX, float* guiY);
// The window-to-GUI transform; the identity until the GUI set-up sets one.
void Window_SetGUITransform(const float matrix[16]);
