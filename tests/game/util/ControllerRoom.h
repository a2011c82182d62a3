#pragma once
// The game's object table and a room holding the one game_obj instance, whose settings array
// the number and time texts read. No runner start-up: the built-ins and the game's code are
// loaded by whoever uses it (a test fixture, a benchmark).
#include <cstdint>
#include <vector>

#include "game/data/Resources.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Object/ObjtBuilder.h"

class ControllerRoom {
public:
    static constexpr int32_t kSettingCount = 23;

    ControllerRoom()
    {
        ObjectTable_Init();
        // Instances work out their boxes through the sprite table, as a loaded game's do.
        Sprite_Init();
        std::vector<ObjtObject> objects;
        for (const game::Resource& object : game::kObjects) objects.emplace_back(object.name);
        m_file = m_builder.Build(objects, 9);
        // The loader's timing line is of no interest here.
        tagIConsole* const log = g_ReleaseLog;
        DummyConsole quiet(false);
        g_ReleaseLog = &quiet;
        Object_Load(m_file.data() + m_builder.bodyOffset, m_builder.bodySize, m_file.data(), m_file.size(), 9);
        g_ReleaseLog = log;
        InstanceMap_Create();
        Collision_ResetTree();
        m_room = Room_Create();
        g_CurrentRoom = m_room;
        g_RunRoom = &m_room->activeInstances;
        m_controller = Room_AddInstanceAt(m_room, 0, 0, 0, obj::game_obj);
        RefDynamicArrayOfRValue* settings = Array_Create();
        Array_Grow(settings, kSettingCount);
        RValue* cell = Controller()->GetVarRefForWrite(Variable_GetSlotForName("user_settings"));
        RValue_Free(cell);
        cell->kind = KIND_ARRAY;
        cell->pArray = settings;
    }
    ~ControllerRoom()
    {
        Room_Reset(m_room);
        Room_Destroy(m_room, false);
        g_CurrentRoom = nullptr;
        g_RunRoom = nullptr;
        Collision_ResetTree();
        ObjectTable_Free();
        InstanceMap_Release();
    }
    ControllerRoom(const ControllerRoom&) = delete;
    ControllerRoom& operator=(const ControllerRoom&) = delete;

    QBObjectBase* Controller() const { return reinterpret_cast<QBObjectBase*>(m_controller); }
    // A number slot of the controller's settings.
    void SetSetting(int32_t slot, double value)
    {
        RValue* settings = Controller()->GetVarRefForWrite(Variable_GetSlotForName("user_settings"));
        settings->pArray->items[slot] = RValue_Real(value);
    }

private:
    ObjtBuilder m_builder;
    std::vector<uint8_t> m_file;
    CRoom* m_room = nullptr;
    CInstance* m_controller = nullptr;
};
