// The graphics step of start-up; the graphics module installs what it starts.
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

namespace {
GraphicsStartUp s_graphicsStartUp = nullptr;
}  // namespace

void StartUp_SetGraphicsStartUp(GraphicsStartUp start) { s_graphicsStartUp = start; }

bool StartUp_StartGraphics()
{
    if (!s_graphicsStartUp) return true;
    return s_graphicsStartUp(g_GameHeader.windowWidth, g_GameHeader.windowHeight, g_GameHeader.infoFlags);
}
