/*
 * Gives the collector the layer script instance and the cameras' room roots, but only while a room
 * is current.
 */
#include "runner/Room/Room_Roots.h"

#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/CurrentRoom.h"

void Room_AddRoots()
{
    if (!g_CurrentRoom) return;
    if (CInstance* layerScripts = Layer_FindScriptInstance()) GCRootList_Add(layerScripts, true);
    Camera_AddRoomRoots();
}
