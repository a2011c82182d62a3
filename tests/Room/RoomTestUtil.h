#pragma once
// Games for the room and event tests: a data file built with the writer (header, objects,
// rooms) whose event code is a table of compiled routines. Each routine logs "<code>@<id>" and
// the event context it saw, then calls the test's hook. The fixture loads the game, and
// afterwards ends it and deletes every object made meanwhile (no collector runs).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Room/Room_Carried.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Script/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/TimeLine/TimeLine.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"
#include "tools/datawriter/SequenceWriter.h"
#include "tools/datawriter/SpriteWriter.h"

namespace roomtest {

constexpr int kCodeCount = 40;

struct Seen {
    int32_t code;
    int32_t id;
    int32_t type;
    int32_t number;
    int32_t object;
};

inline std::vector<Seen> g_seen;
inline std::function<void(CInstance* self, int32_t code)> g_hook;

// "<code>@<id>" for each run, in order.
inline std::vector<std::string> Log()
{
    std::vector<std::string> out;
    for (const Seen& s : g_seen) out.push_back(std::to_string(s.code) + "@" + std::to_string(s.id));
    return out;
}

template <int N>
void Routine(CInstance* self, CInstance*)
{
    g_seen.push_back({N, self ? self->id : -1, g_EventType, g_EventNumber, g_EventObject});
    if (g_hook) g_hook(self, N);
}

template <size_t... I>
std::array<CodeTableEntry, sizeof...(I)> MakeTable(std::index_sequence<I...>)
{
    static const std::array<std::string, sizeof...(I)> names = {("ksl_Object_room_test_" + std::to_string(I))...};
    return {CodeTableEntry{names[I].c_str(), reinterpret_cast<void (*)()>(&Routine<int(I)>), nullptr}...};
}

inline std::array<CodeTableEntry, kCodeCount>& CodeTable()
{
    static std::array<CodeTableEntry, kCodeCount> table = MakeTable(std::make_index_sequence<kCodeCount>());
    return table;
}

struct GameDesc {
    datawriter::GameHeaderDesc header;
    std::vector<datawriter::ObjectDesc> objects;
    std::vector<datawriter::RoomDesc> rooms;
    std::vector<datawriter::SpriteDesc> sprites;
    std::vector<datawriter::SequenceDesc> sequences;
};

inline std::vector<uint8_t> Build(const GameDesc& g)
{
    datawriter::DataWriter w;
    datawriter::WriteGen8(w, g.header);
    if (!g.sprites.empty()) datawriter::WriteSprt(w, g.sprites, g.header.major >= 2);
    datawriter::WriteObjt(w, g.objects, g.header.bytecodeVersion);
    datawriter::WriteRoom(w, g.rooms, g.header.bytecodeVersion);
    if (!g.sequences.empty()) datawriter::WriteSeqn(w, g.sequences);
    return w.Finish();
}

inline datawriter::ObjectDesc Obj(const std::string& name, std::vector<datawriter::EventDesc> events, int32_t depth = 0,
                                  bool persistent = false, int32_t parent = -1)
{
    datawriter::ObjectDesc o;
    o.name = name;
    o.events = std::move(events);
    o.depth = depth;
    o.persistent = persistent;
    o.parent = parent;
    return o;
}

// A 16 x 16 square with one frame and no page entry.
inline datawriter::SpriteDesc SquareSprite()
{
    datawriter::SpriteDesc square;
    square.name = "spr_square";
    square.width = square.height = 16;
    square.bboxRight = square.bboxBottom = 15;
    square.frames = {0};
    return square;
}

inline datawriter::RoomInstanceDesc At(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0)
{
    datawriter::RoomInstanceDesc d;
    d.object = object;
    d.id = id;
    d.x = x;
    d.y = y;
    return d;
}

class RoomGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        m_memory = g_MemoryLog;
        g_ReleaseLog = &log;
        g_MemoryLog = &memory;
        // The first instance makes the prototype all instances share; it must outlive the
        // objects this fixture deletes.
        delete new CInstance(0.0f, 0.0f, 0, -1, false);
        m_before.assign(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        m_global = g_GlobalObject;
        m_container = g_ObjectContainer;
        // Loads make a global object and container of their own, released with the game.
        g_GlobalObject = nullptr;
        g_ObjectContainer = nullptr;
        LoadGame_SetCollectorThreadAllowed(false);
        g_seen.clear();
        g_hook = nullptr;
        g_PendingRoom = PENDING_ROOM_NONE;
        g_RoomDestroyedCount = 0;
        g_RoomTreeRebuilds = 0;
        descriptor =
            CompiledCodeDescriptor{nullptr, 0, 0, 0, kCodeCount, nullptr, nullptr, CodeTable().data(), nullptr};
        InstanceMap_Create();
        // Sequences reach the room's elements and make instances through what start-up installs.
        StartUp_InstallSequenceHooks();
    }

    void TearDown() override
    {
        g_hook = nullptr;
        g_PendingRoom = PENDING_ROOM_NONE;
        if (g_CurrentRoom) Run_GameEnd();
        // A game left without a room (a missing room) never reached its end: its effects manager
        // still holds an instance of the internal object, which must go before the object table.
        EffectsManager_Free();
        Run_FreeCarriedInstances();
        RunnerFreeGame();
        LoadGame_ReleaseCollector();
        LoadGame_SetDescriptor(nullptr);
        Object_FreeEventLists();
        TimeLine_FreeAll();
        Console_SetNewFormatGame(false);
        g_OldFormatGame = false;
        g_PendingActivations.count = 0;
        g_PendingObjectChanges.count = 0;
        g_PendingDepthChanges.count = 0;
        g_RoomDestroyedCount = 0;
        g_FatalError = false;
        if (g_InstanceMap) g_InstanceMap->Clear(HashDeletion::Keep);
        DeleteObjectsMade();
        g_GlobalObject = m_global;
        g_ObjectContainer = m_container;
        LoadGame_SetCollectorThreadAllowed(false);
        g_ReleaseLog = m_release;
        g_MemoryLog = m_memory;
    }

    bool Load(const GameDesc& g)
    {
        bytes = Build(g);
        LoadGame_SetDescriptor(&descriptor);
        return LoadGame_FromMemory(bytes.data(), bytes.size());
    }

    // The current room's active instances, as ids in list order.
    static std::vector<int32_t> ActiveIds(CRoom* room = g_CurrentRoom)
    {
        std::vector<int32_t> ids;
        if (!room) return ids;
        for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) ids.push_back(i->id);
        return ids;
    }

    static CInstance* Find(int32_t id) { return g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }

    CaptureConsole log;
    CaptureConsole memory;
    CompiledCodeDescriptor descriptor{};
    std::vector<uint8_t> bytes;

private:
    void DeleteObjectsMade()
    {
        // By object, not by slot: a collection a test runs may move objects to other slots.
        const std::unordered_set<QBObjectBase*> before(m_before.begin(), m_before.end());
        std::vector<QBObjectBase*> made;
        for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
            QBObjectBase* o = g_ObjectTable.slots[s];
            if (o && !before.count(o)) made.push_back(o);
        }
        // Deleted through their destructors, which also drop them from the collector's sets;
        // arrays last, as other objects' members may hold them.
        std::vector<QBObjectBase*> arrays;
        for (QBObjectBase* o : made) {
            if (o->kind == OBJECT_KIND_ARRAY) arrays.push_back(o);
            else delete o;
        }
        for (QBObjectBase* o : arrays) delete o;
        // Prototypes the game made (plain structs, sequences) were among the deleted.
        Runner_ForgetCachedPrototypes();
    }

    tagIConsole* m_release = nullptr;
    tagIConsole* m_memory = nullptr;
    std::vector<QBObjectBase*> m_before;
    QBObjectBase* m_global = nullptr;
    GCObjectContainer* m_container = nullptr;
};

inline datawriter::RoomLayerDesc Layer(const std::string& name, int32_t id, int32_t type, int32_t depth)
{
    datawriter::RoomLayerDesc l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

// A newer-format game with one empty room, entered: the room the layer tests work in.
class LayerRoomGame : public RoomGame {
protected:
    void Start()
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0};
        g.objects = {Obj("a", {}, 0)};
        datawriter::RoomDesc r;
        r.name = "rm";
        g.rooms = {r};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        room = g_CurrentRoom;
    }

    CRoom* room = nullptr;
};

}  // namespace roomtest
