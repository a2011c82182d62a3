// Untrusted saved games: the load's sections in their order over whatever bytes come, so every
// count is checked against the bytes left and a damaged save fails cleanly. The room the save
// names is entered: its instances are registered by id and join the collision tree.
#include <cstdint>
#include <vector>

#include "runner/Camera/Camera_Manager.h"
#include "runner/IO/IO_Input.h"
#include "runner/Object/Instance.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Variable/Variable_Global.h"
#include "tests/TestSupport/SaveStream.h"
#include "tests/fuzz/FuzzObjects.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (fuzz::QuietReleaseLog(), IO_Init(), InstanceMap_Create(), true);
    (void)ready;
    const std::vector<QBObjectBase*> before = fuzz::TableNow();
    SaveReader in(data, size);
    int32_t room = -1;
    try {
        if (GameLoad_ReadHeader(&in, &room) && Variable_LoadGlobals(&in) && Camera_LoadAll(&in) &&
            GameLoad_ReadRooms(&in, room))
            IO_LoadVirtualKeys(&in);
    } catch (const QBKSLException&) {
        // A save of another global count is a script error, raised as such.
    }
    fuzz::Check(in.Position() <= in.Size());
    Run_DropLiveRooms();
    // Only this input's instances are registered (ids may repeat): they are deleted below.
    g_InstanceMap->Clear(HashDeletion::Keep);
    BuiltinGame_Reset();
    fuzz::DeleteMadeSince(before);
    return 0;
}
