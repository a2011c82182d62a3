#pragma once
// What the game asked of the GUI layer and the application surface. The GUI set-up of the room
// draw reads the request; the room start puts its defaults back. The "enabled" switch of the
// application surface is Display_Mapping().surfaceEnabled.
#include <cstdint>

// The offset the GUI set-up treats as "no offset".
constexpr float GUI_NO_OFFSET = 2147483648.0f;

struct GuiRequest {
    int32_t width = -1, height = -1;   // -1: not set
    bool maximise = false;
    float xScale = 1.0f, yScale = 1.0f;
    float xOffset = GUI_NO_OFFSET, yOffset = GUI_NO_OFFSET;
};
GuiRequest& Display_GuiRequest();
void Display_ResetGuiRequest();

struct AppSurfaceSwitches {
    bool drawEnabled = true;               // the room draw presents the surface by itself
    int32_t savedWidth = 0, savedHeight = 0;   // kept when the surface is switched off
};
AppSurfaceSwitches& Display_AppSurfaceSwitches();

// Rebuilds the GUI transform at once after a change of the request; the GUI set-up installs it
// and does the work only while the GUI draw events run. Null: nothing to rebuild yet.
void Display_SetApplyGUISizeHook(void (*apply)());
void Display_ApplyGUISize();
