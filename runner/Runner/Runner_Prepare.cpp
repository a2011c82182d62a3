// The collector's set-up while the data loads, and the preparation of the loaded resources.
#include "platform/dialogs/Dialogs.h"
#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"

namespace {

PrepareGameHooks s_hooks;
bool s_threadAllowed = false;
// The global object and container the load made, until the game is freed.
QBObjectBase* s_madeGlobal = nullptr;
GCObjectContainer* s_madeContainer = nullptr;

void ShowMessage(const char* text)
{
    if (s_hooks.message) s_hooks.message(text);
    else dialogs::ShowMessage("", text);
}

bool Step(const char* log, bool ok, const char* failure)
{
    if (log) g_DebugLog->Output("%s", log);
    if (!ok) ShowMessage(failure);
    return ok;
}

// The object a value holds (object or array), else null.
QBObjectBase* ObjectOf(const RValue* value)
{
    const uint32_t kind = RValue_GetKind(value);
    if (kind == KIND_OBJECT) return value->pObj;
    if (kind == KIND_ARRAY) return value->pArray;
    return nullptr;
}

// The write barrier entered the young objects held by these old ones in their generations'
// remembered sets. Once the game is freed they are unreachable and a collection may free them;
// until then what they hold stays remembered.
void UnrootHeldObjects(QBObjectBase* global, GCObjectContainer* container)
{
    if (global->members)
        for (auto& element : *global->members)
            if (QBObjectBase* held = ObjectOf(element.value)) GC_UnrootObject(held);
    for (uint32_t i = 0; global->slots && i < global->slotCount; ++i)
        if (QBObjectBase* held = ObjectOf(&global->slots[i])) GC_UnrootObject(held);
    if (container)
        for (auto& element : container->objects) GC_UnrootObject(element.value);
}

}  // namespace

void LoadGame_SetCollectorThreadAllowed(bool allowed) { s_threadAllowed = allowed; }

void LoadGame_ReleaseCollector()
{
    GC_SetLoadingGameData(false);
    if (!s_madeGlobal) return;
    if (g_GlobalObject != s_madeGlobal) {
        // Someone put another global object in place: the one made here stays an ordinary
        // object, no longer a root.
        UnrootHeldObjects(s_madeGlobal, s_madeContainer);
        GC_UnrootObject(s_madeGlobal);
        if (s_madeContainer) GC_UnrootObject(s_madeContainer);
        s_madeGlobal = nullptr;
        s_madeContainer = nullptr;
        return;
    }
    QBObjectBase* global = s_madeGlobal;
    GCObjectContainer* container = s_madeContainer;
    s_madeGlobal = nullptr;
    s_madeContainer = nullptr;
    GlobalObject_Release();
    UnrootHeldObjects(global, container);
    // Nothing holds them once the game is freed; left in the table, every load and free
    // would leave two more objects behind until a full collection.
    GC_ForgetObject(container);
    GCObject_FreeNow(container, false);
    GC_ForgetObject(global);
    GCObject_FreeNow(global, false);
    // The prototypes it held go at a later collection: the next game must not take them.
    Runner_ForgetCachedPrototypes();
}

void LoadGame_SetUpCollector()
{
    GC_SetLoadingGameData(true);
    if (g_GlobalObject) return;
    RValue global = RValue_Undefined();
    g_GlobalObject = VM_NewStruct(&global);
    g_ObjectContainer = new GCObjectContainer();
    // Shared prototypes cached before there was a container (by engine code run outside a game,
    // or by another in-process game) are held by nothing the game's collections keep: its
    // objects take prototypes its own container holds.
    Runner_ForgetCachedPrototypes();
    s_madeGlobal = g_GlobalObject;
    s_madeContainer = g_ObjectContainer;
    Struct_SetObject(g_GlobalObject, "ObjectContainer", g_ObjectContainer, 0);
    // The global object is a root of every collection of the oldest generation, thread or
    // not: nothing else holds it, and a full collection would free it.
    GCObjectSet_Add(GC_GetGeneration(GC_GENERATIONS - 1), g_GlobalObject);
    if (g_GCEnabled && s_threadAllowed) GC_StartThread();
}

void PrepareGame_SetHooks(const PrepareGameHooks& hooks) { s_hooks = hooks; }

const PrepareGameHooks& PrepareGame_Hooks() { return s_hooks; }

bool PrepareGame()
{
    if (s_hooks.audioInit) s_hooks.audioInit();
    if (s_hooks.prepareRunState) s_hooks.prepareRunState();
    if (!Step("Extension_Prepare() \n", !s_hooks.extensions || s_hooks.extensions(),
              "Failed to prepare extension packages."))
        return false;
    if (!Step("Script_Prepare() \n", Script_Prepare(), "Failed to compile the scripts.")) return false;
    if (!Step("TimeLine_Prepare() \n", !s_hooks.timeLines || s_hooks.timeLines(),
              "Failed to compile the actions in the time lines."))
        return false;
    g_DebugLog->Output("Object_Prepare() \n");
    Object_Prepare();
    g_DebugLog->Output("Room_Prepare() \n");
    Room_Prepare();
    if (!Step(nullptr, !s_hooks.sequences || s_hooks.sequences(), "Failed to prepare Sequences")) return false;
    if (s_hooks.audioFinish) s_hooks.audioFinish();
    g_DebugLog->Output("InitGraphics() \n");
    GPUState_Push();
    g_DebugLog->Output("Finished PrepareGame() \n");
    return true;
}

void LoadGame_FreeResourceTables()
{
    if (s_hooks.freePaths) s_hooks.freePaths();
}
