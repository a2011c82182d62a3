#pragma once
// The room's draw-event passes. Game logic lives in draw events too, so the passes run over
// whatever graphics device there is (none yet: the frame bracket and the clears do nothing).
#include <cstdint>

struct RoomView;

// Draw event subtypes.
constexpr int32_t DRAW_NORMAL = 0;
constexpr int32_t DRAW_GUI = 64;
constexpr int32_t DRAW_BEGIN = 72;
constexpr int32_t DRAW_END = 73;
constexpr int32_t DRAW_GUI_BEGIN = 74;
constexpr int32_t DRAW_GUI_END = 75;
constexpr int32_t DRAW_PRE = 76;
constexpr int32_t DRAW_POST = 77;

// The frame's room drawing: Pre-Draw, the room once or per visible view (Draw Begin, Draw,
// Draw End), Post-Draw and the GUI passes.
void DrawRoom();
// Lets each visible view's camera follow its target (games with layers).
void Room_UpdateViews();
// One visible view; in games with layers through its camera, between its begin and end scripts.
void Room_DrawView(const RoomView* view);
// The room for the view being drawn, or the whole room.
void DrawTheRoom();
// One draw event over the room's instances: back to front without layers, deepest layer first
// with them.
void Room_DrawEventPass(int32_t type, int32_t subtype);

// view_current while the room is drawn; 0 outside DrawRoom.
extern int32_t g_CurrentView;
// True while the GUI events run.
extern bool g_InGUIPass;

