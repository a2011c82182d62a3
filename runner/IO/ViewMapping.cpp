/*
 * Converts points between window, application surface, room and GUI coordinates. A view record
 * pairs a port on the surface with the room area it shows; ViewMapping_UpdateFromRoom refills the
 * room's slots from its visible views, and the conversions read them together with the sizes in
 * s_display. A window point first loses the margin around the surface and is scaled to surface
 * pixels, then goes through the view's port into the room. The mouse functions try views from the
 * highest index down and take the first that holds the point.
 */
#include "runner/IO/ViewMapping.h"

#include <cmath>
#include <cstring>

#include "platform/window/Window.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"

namespace {

ViewMapping s_records[VIEW_MAPPING_COUNT] = {};
// Equals the number of active records; setting, clearing and resetting records must keep the two
// in step.
int32_t s_activeCount = 0;
DisplayMapping s_display;
CameraLookup s_cameraLookup = nullptr;
// The identity until a transform is set, so GUI coordinates start out equal to the input. The
// translation is in elements 12 and 13.
float s_toGUI[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

constexpr float kPi = 3.14159265358979323846f;

// Nearest integer, ties to even (the default rounding mode).
int32_t RoundEven(float v) { return int32_t(std::nearbyint(v)); }

// A size nobody set yet stands for the client size.
void ClientSize(int32_t* w, int32_t* h)
{
    int x = 0, y = 0, cw = 0, ch = 0;
    if (window::Exists() && window::GetClientRect(&x, &y, &cw, &ch)) {
        *w = cw;
        *h = ch;
        return;
    }
    *w = *h = 0;
    // Without a usable window the room stands in for it, and without a room the size stays 0 by 0.
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (!room->viewsEnabled) {
        *w = room->width;
        *h = room->height;
        return;
    }
    // Takes the furthest right and bottom edges of the visible ports: one at x 0 with width 640
    // and one at x 640 with width 320 give a width of 960.
    for (const RoomView* v : room->views) {
        if (!v || !v->visible) continue;
        if (v->xport + v->wport > *w) *w = v->xport + v->wport;
        if (v->yport + v->hport > *h) *h = v->yport + v->hport;
    }
}

struct Sizes {
    int32_t surfaceW, surfaceH, backW, backH, targetW, targetH;
};

Sizes CurrentSizes()
{
    int32_t cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    const DisplayMapping& d = s_display;
    auto pick = [](int32_t set, int32_t client) { return set > 0 ? set : client; };
    Sizes s;
    s.backW = pick(d.backBufferWidth, cw);
    s.backH = pick(d.backBufferHeight, ch);
    s.targetW = pick(d.targetWidth, cw);
    s.targetH = pick(d.targetHeight, ch);
    // Stored surface sizes count only while the surface is in use.
    s.surfaceW = d.surfaceInUse ? pick(d.surfaceWidth, cw) : cw;
    s.surfaceH = d.surfaceInUse ? pick(d.surfaceHeight, ch) : ch;
    return s;
}

// A ratio whose divisor is not known yet maps one to one.
float Ratio(float num, float den) { return den != 0.0f ? num / den : 1.0f; }

// Removes the margin, then scales. The margin lies on both sides, so the picture is the target
// less twice x1: with target width 1920, x1 240 and surface width 720 the ratio is 720 / 1440, and
// window x 960 becomes (960 - 240) * 0.5 = 360. Points in the left or top margin come out negative
// or, within a pixel, 0.
void WindowToSurface(int32_t wx, int32_t wy, int32_t* sx, int32_t* sy)
{
    const Sizes s = CurrentSizes();
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    *sx = int32_t(Ratio(float(s.surfaceW), float(s.targetW - 2 * x1)) * float(wx - x1));
    *sy = int32_t(float(wy - y1) * Ratio(float(s.surfaceH), float(s.targetH - 2 * y1)));
}

bool CameraMode() { return Game_IsNewFormat(); }

bool Counts(const CRoom* room, int32_t k)
{
    // The slot limit is tested first because callers count down from VIEW_MAPPING_COUNT, while
    // room->views is indexed by room slot. A view whose surface is not -1 never takes the mouse.
    if (k >= ROOM_SLOT_COUNT || !s_records[k].active || s_records[k].surface != -1) return false;
    const RoomView* v = room->views[k];
    return v && v->visible;
}

// Tests the room point against the view's room area or, in camera mode, the surface point against
// its port, since there the matrices decide which part of the room is seen. The right and bottom
// edges are outside: a view at 0 with width 320 holds 319 but not 320, so neighbours never share a
// point.
bool Contains(int32_t k, int32_t wx, int32_t wy, int32_t rx, int32_t ry)
{
    const ViewMapping& r = s_records[k];
    float x = float(rx), y = float(ry), left = r.roomX, top = r.roomY, w = r.roomWidth, h = r.roomHeight;
    if (CameraMode()) {
        int32_t sx = 0, sy = 0;
        WindowToSurface(wx, wy, &sx, &sy);
        x = float(sx);
        y = float(sy);
        left = r.portX;
        top = r.portY;
        w = r.portWidth;
        h = r.portHeight;
    }
    return x >= left && x < left + w && y >= top && y < top + h;
}

}  // namespace

void ViewMapping_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float roomX,
                     float roomY, float roomWidth, float roomHeight, float angle, int32_t surface, int32_t camera)
{
    if (index < 0 || index >= VIEW_MAPPING_COUNT) return;
    ViewMapping& r = s_records[index];
    // Overwriting an active record must not count it twice.
    if (!r.active) ++s_activeCount;
    // The record lists the room area before the port, the reverse of the parameter order.
    r = ViewMapping{1, roomX, roomY, roomWidth, roomHeight, portX, portY, portWidth, portHeight, angle, surface, camera};
}

// Only the active flag is dropped; the other fields keep their old values, so readers have to
// check active first.
void ViewMapping_Clear(int32_t index)
{
    if (index < 0 || index >= VIEW_MAPPING_COUNT) return;
    if (s_records[index].active) --s_activeCount;
    s_records[index].active = 0;
}

void ViewMapping_Reset()
{
    for (ViewMapping& r : s_records) r.active = 0;
    s_activeCount = 0;
}

int32_t ViewMapping_ActiveCount() { return s_activeCount; }

// An inactive record is returned too; null means only that the index is out of range.
const ViewMapping* ViewMapping_Get(int32_t index)
{
    return index >= 0 && index < VIEW_MAPPING_COUNT ? &s_records[index] : nullptr;
}

void ViewMapping_UpdateFromRoom(const CRoom* room)
{
    // All room slots are cleared first, so a view that was hidden since the last update does not
    // keep its old record.
    for (int32_t k = 0; k < ROOM_SLOT_COUNT; ++k) ViewMapping_Clear(k);
    if (!room || !room->viewsEnabled) return;
    for (int32_t k = 0; k < ROOM_SLOT_COUNT; ++k) {
        const RoomView* v = room->views[k];
        if (!v || !v->visible) continue;
        ViewMapping_Set(k, float(v->xport), float(v->yport), float(v->wport), float(v->hport), v->xview, v->yview,
                        v->wview, v->hview, v->angle, v->surface, v->camera);
    }
}

// Hands out the live record: a change takes effect with the next conversion, because the sizes are
// worked out anew on each call.
DisplayMapping& Display_Mapping() { return s_display; }

WindowArea& Window_AppSurfaceArea()
{
    static WindowArea area;
    return area;
}

void ViewMapping_SetCameraLookup(CameraLookup lookup) { s_cameraLookup = lookup; }

void Window_GetAppSurfaceSize(int32_t* width, int32_t* height)
{
    const Sizes s = CurrentSizes();
    *width = s.surfaceW;
    *height = s.surfaceH;
}

void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2)
{
    const Sizes s = CurrentSizes();
    *x1 = *y1 = 0;
    // Without aspect keeping the picture fills the back buffer. Surface sizes of 0 take this path
    // too, which keeps the divisions below valid.
    if (!s_display.keepAspect || !s_display.surfaceInUse || s.surfaceW <= 0 || s.surfaceH <= 0) {
        *x2 = s.backW;
        *y2 = s.backH;
        return;
    }
    const float a = float(s.surfaceW), b = float(s.surfaceH), c = float(s.backW), d = float(s.backH);
    const float f = a / b;
    // When the back buffer is taller than the surface's shape, the bars go above and below,
    // otherwise left and right. A 720 by 540 surface in 1920 by 1080 would need a height of 1440
    // at full width, so the height limits it: the picture is 1440 wide, from x 240 to 1680.
    if (d > c / f) {
        const float e = b / a * c;
        *y1 = int32_t((d - e) * 0.5f);
        *x2 = s.backW;
        *y2 = int32_t(float(*y1) + e);
    } else {
        *x1 = int32_t((c - f * d) * 0.5f);
        *x2 = int32_t(float(*x1) + f * d);
        *y2 = s.backH;
    }
}

// Leaves roomX and roomY untouched when the view cannot map the point, so callers put a fallback
// value in them first.
void Window_WindowToViewRoom(int32_t view, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY)
{
    if (view < 0 || view >= VIEW_MAPPING_COUNT) return;
    const ViewMapping& r = s_records[view];
    if (!r.active || r.portWidth == 0.0f || r.portHeight == 0.0f) return;
    int32_t sx = 0, sy = 0;
    WindowToSurface(wx, wy, &sx, &sy);
    const float px = float(sx - int32_t(r.portX)), py = float(sy - int32_t(r.portY));
    if (CameraMode()) {
        CameraMatrices m;
        if (!s_cameraLookup || !s_cameraLookup(r.camera, true, &m)) return;
        // Brings the port position into the range -1 to 1 that the inverse matrix expects: in a
        // port 640 wide, 0 gives -1 and 320 gives 0.
        const float nx = 2.0f * px / r.portWidth - 1.0f, ny = 2.0f * py / r.portHeight - 1.0f;
        const float* M = m.invViewProj;
        *roomX = int32_t(M[0] * nx + M[4] * ny + M[12] + 0.5f);
        *roomY = int32_t(M[1] * nx + M[5] * ny + M[13] + 0.5f);
        return;
    }
    // Scales port pixels to room units: a port 640 wide showing 320 room units turns 100 into 50.
    const float fx = px * r.roomWidth / r.portWidth, fy = py * r.roomHeight / r.portHeight;
    if (std::fabs(r.angle) < 0.0001f) {
        *roomX = RoundEven(r.roomX + fx);
        *roomY = RoundEven(r.roomY + fy);
        return;
    }
    // Turns the point about the centre of the room area, by the negated angle because
    // Window_RoomToViewWindow turns the other way.
    const float theta = -r.angle * kPi / 180.0f, hw = r.roomWidth * 0.5f, hh = r.roomHeight * 0.5f;
    const float dx = fx - hw, dy = fy - hh, c = std::cos(theta), s = std::sin(theta);
    *roomX = RoundEven(c * dx + hw + r.roomX + s * dy);
    *roomY = RoundEven(hh + r.roomY - s * dx + c * dy);
}

// The outputs start as the rounded room point, which stands when the view cannot map.
void Window_RoomToViewWindow(int32_t view, float roomX, float roomY, int32_t* wx, int32_t* wy)
{
    *wx = RoundEven(roomX);
    *wy = RoundEven(roomY);
    if (view < 0 || view >= VIEW_MAPPING_COUNT) return;
    const ViewMapping& r = s_records[view];
    if (!r.active || r.roomWidth == 0.0f || r.roomHeight == 0.0f) return;
    if (CameraMode()) {
        CameraMatrices m;
        if (!s_cameraLookup || !s_cameraLookup(r.camera, false, &m)) return;
        const float* M = m.viewProj;
        // The clip-space w, by which both coordinates are divided before -1 to 1 is mapped onto
        // the port.
        const float w = M[3] * roomX + M[7] * roomY + M[15];
        *wx = int32_t(((M[0] * roomX + M[4] * roomY + M[12]) / w * 0.5f + 0.5f) * r.portWidth + r.portX);
        *wy = int32_t(((M[1] * roomX + M[5] * roomY + M[13]) / w * 0.5f + 0.5f) * r.portHeight + r.portY);
        return;
    }
    const float fx = (roomX - r.roomX) * r.portWidth / r.roomWidth, fy = (roomY - r.roomY) * r.portHeight / r.roomHeight;
    if (std::fabs(r.angle) < 0.01f) {
        *wx = RoundEven(r.portX + fx);
        *wy = RoundEven(r.portY + fy);
        return;
    }
    // The offset is already in port units here, so the centre of the turn is the port's and not
    // the room area's.
    const float theta = r.angle * kPi / 180.0f, hw = r.portWidth * 0.5f, hh = r.portHeight * 0.5f;
    const float dx = fx - hw, dy = fy - hh, c = std::cos(theta), s = std::sin(theta);
    *wx = RoundEven(c * dx + hw + r.portX + s * dy);
    *wy = RoundEven(hh + r.portY - s * dx + c * dy);
}

// roomX and roomY must hold values on entry, since a view that cannot map leaves them as they are
// and Contains then tests them.
void Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY)
{
    const CRoom* room = g_CurrentRoom;
    if (room) {
        bool any = false;
        for (int32_t k = VIEW_MAPPING_COUNT - 1; k >= 0; --k) {
            if (!Counts(room, k)) continue;
            any = true;
            Window_WindowToViewRoom(k, wx, wy, roomX, roomY);
            if (Contains(k, wx, wy, *roomX, *roomY)) return;
        }
        // No view holds the point: the mapping through the last view tried stands.
        if (any) return;
    }
    const Sizes s = CurrentSizes();
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    // With no view to go through, the whole room is stretched over the picture. Without a room
    // both ratios are 1, so only the margin is taken off.
    const float w = room ? float(room->width) : 1.0f, h = room ? float(room->height) : 1.0f;
    const float tw = room ? float(s.targetW - 2 * x1) : 1.0f, th = room ? float(s.targetH - 2 * y1) : 1.0f;
    *roomX = int32_t(float(wx - x1) * Ratio(w, tw));
    *roomY = int32_t(float(wy - y1) * Ratio(h, th));
}

int32_t Window_ViewUnderPoint(int32_t wx, int32_t wy)
{
    const CRoom* room = g_CurrentRoom;
    if (!room) return -1;
    for (int32_t k = VIEW_MAPPING_COUNT - 1; k >= 0; --k) {
        if (!Counts(room, k)) continue;
        // Preset to the window point, so a view that cannot map is still tested with defined
        // values.
        int32_t rx = wx, ry = wy;
        Window_WindowToViewRoom(k, wx, wy, &rx, &ry);
        if (Contains(k, wx, wy, rx, ry)) return k;
    }
    return -1;
}

int32_t Window_GetMouseX(int32_t device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
    int32_t x = IO_GetDeviceX(device), y = IO_GetDeviceY(device);
    // Both axes are converted even though one is returned, because in a turned view x also depends
    // on y. The inputs are passed by value, so the same variables can receive the results.
    if (g_CurrentRoom) Window_MouseToRoom(x, y, &x, &y);
    return x;
}

int32_t Window_GetMouseY(int32_t device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
    int32_t x = IO_GetDeviceX(device), y = IO_GetDeviceY(device);
    if (g_CurrentRoom) Window_MouseToRoom(x, y, &x, &y);
    return y;
}

int32_t Window_GetDeviceRawX(int32_t device) { return IO_GetDeviceX(device); }
int32_t Window_GetDeviceRawY(int32_t device) { return IO_GetDeviceY(device); }

// A view that cannot map answers the raw window position.
int32_t Window_ViewMouseX(int32_t view)
{
    int32_t x = IO_GetDeviceX(0), y = IO_GetDeviceY(0);
    Window_WindowToViewRoom(view, x, y, &x, &y);
    return x;
}

int32_t Window_ViewMouseY(int32_t view)
{
    int32_t x = IO_GetDeviceX(0), y = IO_GetDeviceY(0);
    Window_WindowToViewRoom(view, x, y, &x, &y);
    return y;
}

// Applies the two-dimensional part of the matrix without a divide: with T[0] 0.5, T[4] 0 and T[12]
// 10, x 100 becomes 60.
void Window_ToGUI(float x, float y, float* guiX, float* guiY)
{
    const float* T = s_toGUI;
    *guiX = x * T[0] + y * T[4] + T[12];
    *guiY = x * T[1] + y * T[5] + T[13];
}

// Copies all 16 elements, so the caller's array need not stay alive.
void Window_SetGUITransform(const float matrix[16]) { std::memcpy(s_toGUI, matrix, sizeof s_toGUI); }
