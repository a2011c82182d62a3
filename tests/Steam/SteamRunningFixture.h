#pragma once
// Steam up inside a test: every built-in registered with an app id, the Steam events of each
// pass recorded as flat maps of text, and frames of the Steam pump and the asynchronous phase.
#include <map>
#include <string>
#include <vector>

#include "runner/Networking/Async_Requests.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Steam/SteamTestUtil.h"
#include "tests/TestSupport/EveryBuiltin.h"

// An event's map: each key with its value as text (an int64 with "L" after it), and "#" the
// event number.
using SteamEvent = std::map<std::string, std::string>;

inline std::string SteamValueText(const RValue& v)
{
    if (RValue_GetKind(&v) == KIND_STRING) return RValue_GetStringOrEmpty(&v);
    if (RValue_GetKind(&v) == KIND_INT64) return std::to_string(v.v64) + "L";
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", v.val);
    return number;
}

inline std::vector<SteamEvent>& SteamEvents()
{
    static std::vector<SteamEvent> events;
    return events;
}

inline void RecordSteamEvent(int32_t eventNumber)
{
    SteamEvent event;
    event["#"] = std::to_string(eventNumber);
    CDS_Map* map = DsMap_Get(async_load);
    for (RValue* key = map ? map->FindFirst() : nullptr; key; key = map->FindNext(key))
        event[RValue_GetStringOrEmpty(key)] = SteamValueText(map->Find(key)->value);
    SteamEvents().push_back(event);
}

// The save area is "<world>/save/" while the test runs.
class SteamRunningFixture : public SteamBridgeFixture {
protected:
    void SetUp() override
    {
        const char* save = std::getenv("PRISMVALE_SAVE_DIR");
        m_save = save ? save : "";
        m_hadSave = save != nullptr;
        SteamBridgeFixture::SetUp();
        setenv("PRISMVALE_SAVE_DIR", (world.dir + "/save/").c_str(), 1);
        mkdir((world.dir + "/save").c_str(), 0755);
        SteamEvents().clear();
        Async_SetDeliveryHook(RecordSteamEvent);
        g_GameHeader.steamAppId = 12345;
        RegisterEveryBuiltinAsNewerGame();
        ASSERT_TRUE(Steam_IsInitialised());
    }
    void TearDown() override
    {
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        SteamBridgeFixture::TearDown();
        if (m_hadSave)
            setenv("PRISMVALE_SAVE_DIR", m_save.c_str(), 1);
        else
            unsetenv("PRISMVALE_SAVE_DIR");
    }

    Value CallValue(const char* name, std::initializer_list<Value> args)
    {
        std::vector<RValue> raw;
        for (const Value& a : args) raw.push_back(a.v);
        Value result(RValue_Undefined());
        CallBuiltinByName(name, &result.v, nullptr, nullptr, int(raw.size()), raw.data());
        return result;
    }
    double Call(const char* name, std::initializer_list<Value> args) { return CallValue(name, args).v.val; }
    // Frames of the Steam pump and the asynchronous phase.
    void Frames(int n = 3)
    {
        for (int i = 0; i < n; ++i) {
            Steam_Process();
            Async_ProcessQueue();
        }
    }
    static int Calls(const char* operation) { return steam::testing::CallCount(operation); }
    static std::vector<std::string> Args(const char* operation) { return steam::testing::CallArguments(operation); }

private:
    std::string m_save;
    bool m_hadSave = false;
};
