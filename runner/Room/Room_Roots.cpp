#include "runner/Room/Room_Roots.h"

#include "runner/Camera/Camera_Manager.h"
#include "runner/Run/Run_Events.h"

void Room_AddRoots()
{
    if (!g_CurrentRoom) return;
    Camera_AddRoomRoots();
}
