#pragma once
// The room's drawing once per frame: the application surface, the views, the draw-event passes
// over the instances (through the layers where the room has them), the GUI passes and the
// software cursor.
#include <cstdint>

#include "runner/Graphics/Graphics_View.h"
#include "runner/Object/Object_Events.h"
#include "runner/Run/Run_DrawRoom.h"

struct RoomView;


// The frame's room drawing.
void DrawRoom();
// The room for the view being drawn, or the whole room, within the visible rectangle.
void DrawTheRoom(FloatRect visible);
// One draw event over the room's instances: back to front without layers, deepest layer first
// with them.
void Room_DrawEventPass(FloatRect visible, int32_t type, int32_t subtype);
// The same pass for Pre-Draw: no depth is set, and with clearFirst the target is cleared to the
// window colour before the first event that runs. Answers whether it cleared.
bool Room_PreDrawPass(FloatRect visible, int32_t type, int32_t subtype, bool clearFirst);

// Lets each visible view follow its target and records the window's view mappings and the
// view port scale.
void Room_UpdateViews();
// At room start: the graphics frame size the room's views (or the room) need.
void Room_ApplyWindowSize();

// Draws the application surface into a window rectangle, shrunk to the surface's aspect with
// keepAspect; resetStates draws with depth, blending, alpha test and stencil off.
void Room_DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect,
                                 bool resetStates);
// Start of DrawRoom: frees, creates or resizes the application surface as asked, and takes the
// requested switch for this frame; answers whether it is in use.
bool Room_ApplicationSurfaceUpkeep();

// Tests only, the shipped program sets none: runs once a frame's GUI passes have drawn, before
// the cursor, so that a test can read the frame back. Null: none.
void Room_SetAfterGUIHook(void (*hook)());

// Before a data file is read: the view scale, GUI, forced-depth and application-surface
// settings back to their start values.
void Room_ResetDrawSettings();

// After a stop that left a frame half drawn, before the game's end events: the surface stack
// unwound, the GUI pass and the views' camera and scale ended, as at the end of a frame.
void Room_LeaveInterruptedDraw();

// view_current while the room is drawn; 0 outside DrawRoom.
extern int32_t g_CurrentView;
// True while the GUI events run.
extern bool g_InGUIPass;
// Factors applied to view ports: the application surface over the union of the visible ports.
extern float g_ViewPortScaleX, g_ViewPortScaleY;
