// The engine's global tables, made before main in this order and released at exit in the
// reverse order (runner/Platform/EngineGlobals.h). Each owner adds its row at its place; the
// comments name the places that stay empty on this platform.
#include <iterator>

#include "runner/Base/Common.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Camera/Camera_View2D.h"
#include "runner/Code/GC.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/IO/InputPlayback.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Physics/Physics.h"
#include "runner/Platform/EngineGlobals.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Score.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Shader/EffectInfo.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_Names.h"

namespace {

void Random_SetUp() { Random_SetSeed(0); }
void GameTimer_SetUp() { GameTimer_Set(0.0); }

constexpr EngineGlobalRow kEngineGlobals[] = {
    {"id-to-instance map", InstanceMap_Create, InstanceMap_Release},
    // The collector's shutdown (GC_Reset) frees its records and table with the objects they
    // hold. Freeing them at exit without the objects would only cut off what a process left.
    {"collector generation records", GCGenerations_Make, nullptr},
    {"global object table", ObjectTable_Make, nullptr},
    {"effect and filter map", EffectInfo_MakeMap, EffectInfo_FreeMap},
    {"surface map", Surface_MakeMap, Surface_ReleaseMap},
    {"global name list and variable name array", Variable_MakeNameTables, Variable_FreeNameTables},
    {"VMBuffer share map", VMBuffer_MakeShareMap, VMBuffer_FreeShareMap},
    {"GPU state cache", GPUState_InitDefaults, nullptr},
    // The map frees itself at exit, as the table's names do.
    {"sprite name map", Sprite_MakeNameMap, nullptr},
    // Particle-system deletions wait in the particle module's own queue.
    {"pending lists", Run_MakePendingLists, nullptr},
    {"game-speed clock", GameTimer_SetUp, nullptr},
    // The game's end frees the cameras (CameraManager::FreeAll); at exit their scripts' values
    // may name objects the collector's shutdown has freed.
    {"camera table", Camera_MakeTable, nullptr},
    {"physics fixture map", PhysicsFixture_MakeTable, PhysicsFixture_ReleaseTable},
    {"sequence tables", Sequence_MakeTables, Sequence_ReleaseTables},
    {"random generator", Random_SetUp, nullptr},
    {"input playback record", InputPlayback_Reset, nullptr},
    // The sound and group tables free themselves at exit.
    {"audio tables", nullptr, nullptr},
    {"camera set-up cache", Camera_ClearSetUpCache, nullptr},
    {"texture slots", Texture_ClearStages, nullptr},
    // The format map frees itself at exit; game end empties it (VertexFormat_FreeAll).
    {"vertex format map", VertexFormat_MakeMap, nullptr},
    {"high-score defaults", HighScore_Clear, HighScore_Free},
    {"graphics option defaults", OptionsIni_SetPreGraphicsDefaults, nullptr},
    {"collision pair table", Event_MakeCollisionPairs, nullptr},
    {"physics map", PhysicsJoint_MakeTable, PhysicsJoint_ReleaseTable},
    // audio output start-up: nothing to do here on Linux (no COM); the device opens in Audio_Init
    // releases of records that need no set-up (consoles, lists, maps, resource tables)
};

const bool g_EngineGlobalsMade = (EngineGlobals::Make(kEngineGlobals, std::size(kEngineGlobals)), true);

}  // namespace
