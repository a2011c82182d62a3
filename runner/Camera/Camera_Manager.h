#pragma once
// The camera table: every camera by id (its slot), the active camera, the default camera, the
// nine-entry view list (default camera, then views 0-7 of the running room) and the private
// instance camera scripts run as.
#include <cstdint>

class CCamera;
class CInstance;
class IBuffer;

class CameraManager {
public:
    // A new camera with the initial values, in the first free slot from the search start; the
    // table doubles when none is free.
    static CCamera* Create();
    static int32_t FindSlot(int32_t id);
    // Places a loaded camera at the slot (-1: as Create places), growing the table and
    // destroying a camera already there.
    static void InsertAt(CCamera* camera, int32_t slot);
    static void RefreshViewList();
    // Makes the script instance when missing and refreshes the view list.
    static void RoomStart();
    // Drops the script instance and the running room's non-persistent clones.
    static void DestroyRoomCameras();
    // Every camera freed, back to one empty slot; nothing active; the script instance forgotten.
    static void FreeAll();
    // The room loader marks the cameras made so far as the rooms' own: creation searches from
    // the last one made.
    static void MarkRoomCameras();

    static int32_t Capacity();
    static int32_t SearchStart();
    static CInstance* ScriptInstance();
};

// Engine globals: the table's one empty slot, made before main; nothing active, no default.
void Camera_MakeTable();

CCamera* Camera_FindById(int32_t id);
void Camera_Destroy(int32_t id);
// A new camera with the source's settings and matrices and the room-instance flag; null for an
// unknown id.
CCamera* Camera_Clone(int32_t id);
CCamera* Camera_GetActive();
// The camera found (or null) becomes the active one.
CCamera* Camera_SetActive(int32_t id);

int32_t Camera_GetDefaultId();
void Camera_SetDefaultId(int32_t id);
// At data load: one camera made, its id the default camera's.
void Camera_CreateDefault();

// The camera block of a saved game. A load checks the whole block before it touches the table:
// a damaged or forged block answers false with the table unchanged.
void Camera_SaveAll(IBuffer* buffer);
bool Camera_LoadAll(IBuffer* buffer);
// Reads the same block and answers the same without touching the table.
bool Camera_CheckAll(IBuffer* buffer);

// For the collector: the script instance is a forced root while a room is current.
void Camera_AddRoomRoots();
