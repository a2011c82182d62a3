// Untrusted saved games: the load's sections in their order over whatever bytes come, so every
// count is checked against the bytes left and a damaged save fails cleanly. No game is loaded
// here, so the loaded rooms are read but none is entered.
#include <cstdint>
#include <vector>

#include "runner/Camera/Camera_Manager.h"
#include "runner/IO/IO_Input.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"
#include "runner/Script/ScriptError.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_Global.h"
#include "tests/TestSupport/SaveStream.h"
#include "tests/fuzz/FuzzObjects.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (fuzz::QuietReleaseLog(), IO_Init(), true);
    (void)ready;
    const std::vector<QBObjectBase*> before = fuzz::TableNow();
    SaveReader in(data, size);
    int32_t room = -1;
    try {
        if (GameLoad_ReadHeader(&in, &room) && Variable_LoadGlobals(&in) && Camera_LoadAll(&in) &&
            GameLoad_ReadRooms(&in, -1))
            IO_LoadVirtualKeys(&in);
    } catch (const QBKSLException&) {
        // A save of another global count is a script error, raised as such.
    }
    fuzz::Check(in.Position() <= in.Size());
    Run_DropLiveRooms();
    BuiltinGame_Reset();
    fuzz::DeleteMadeSince(before);
    return 0;
}
