/*
 * Gives the gamepad tests a fixture that starts the window layer, registers the gamepad built-ins
 * and undoes both afterwards. Tests add a device, let the message pump carry it to the slots,
 * update, and read back through built-ins called by name or through the queued events. The slots
 * are not made in SetUp: a test calls CreateSlots itself, so it can plug devices in before or
 * after.
 */
#pragma once
// Gamepad slots over the headless shell: scripted devices, the gamepad group registered
// afresh, the posted connection events read back off the asynchronous queue.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "platform/window/Window.h"
#include "runner/Function/Function_Gamepad.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/GamepadMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"

class GamepadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Console output goes to log for the length of the test; TearDown puts the old console
        // back.
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        ASSERT_TRUE(window::Init(shell));
        input::detail::ResetHeadlessDevices();
        Window_ResetInputState();
        Function_Clear();
        Gamepad_RegisterBuiltins();
    }
    void TearDown() override
    {
        Gamepad_Shutdown();
        input::detail::ResetHeadlessDevices();
        window::Shutdown();
        Async_Shutdown();
        DS_FreeAll();
        Function_Clear();
        GamepadMapping_ClearTable();
        // CreateSlots changes this global option, so it is reset for the tests that follow.
        g_RunnerOptions.noDirectInput = false;
        g_ReleaseLog = m_release;
    }

    // Window creation's two steps.
    void CreateSlots(bool directInput = true)
    {
        // The option has to be set first: it decides whether 4 or 12 slots are made.
        g_RunnerOptions.noDirectInput = !directInput;
        DInput_CreateSlots();
        DInput_Init();
    }

    // Arrivals and departures reach the slots through the window's message pump.
    void Pump() { Window_PumpMessages(); }

    // Pumping comes first, so a device that has just arrived is in its slot when the update reads
    // it.
    void Frame()
    {
        Pump();
        Gamepad_Update();
    }

    // The posted connection events in order: (event_type, pad_index).
    std::vector<std::pair<std::string, int>> Events()
    {
        std::vector<std::pair<std::string, int>> out;
        int32_t number = 0, map = -1;
        // Taking an event removes it, so a second call without new activity answers an empty list.
        // An event without a pad index shows as -99.
        while (Async_TakeEvent(&number, &map)) {
            EXPECT_EQ(number, ASYNC_EVENT_SYSTEM);
            CDS_Map* m = g_DsMaps.Get(map);
            if (!m) continue;
            Value type("event_type"), pad("pad_index");
            CDS_MapEntry* t = m->Find(&type.v);
            CDS_MapEntry* p = m->Find(&pad.v);
            out.emplace_back(t ? RValue_GetStringOrEmpty(&t->value) : "", p ? int(RValue_ToReal(&p->value)) : -99);
        }
        return out;
    }

    // The stick is named after its product number, so a test can tell from the description which
    // one a slot holds. It reaches a slot only after a pump.
    int32_t AddStick(uint16_t vendor, uint16_t product, int buttons = 4, int axes = 2, int hats = 0)
    {
        input::JoystickInfo info;
        info.productGuid = input::ProductGuid(vendor, product);
        info.productName = "Stick " + std::to_string(product);
        info.buttonCount = buttons;
        info.axisCount = axes;
        info.hatCount = hats;
        return input::testing::AddHeadlessJoystick(info);
    }

    Value Call(const char* name, std::vector<Value> args = {})
    {
        std::vector<RValue> raw;
        // args lives until the call has returned, so the values it holds outlast their use in raw.
        for (Value& a : args) raw.push_back(a.v);
        // Starts undefined, so a built-in that writes no result reads as undefined.
        Value result(RValue_Undefined());
        CallBuiltinByName(name, &result.v, nullptr, nullptr, int(raw.size()), raw.data());
        return result;
    }
    double Number(const char* name, std::vector<Value> args = {})
    {
        Value v = Call(name, std::move(args));
        return RValue_ToReal(&v.v);
    }
    std::string Text(const char* name, std::vector<Value> args = {})
    {
        Value v = Call(name, std::move(args));
        return RValue_GetStringOrEmpty(&v.v);
    }
    // The message a call raises, "" when it raises none.
    std::string Raised(const char* name, std::vector<Value> args)
    {
        try {
            Call(name, std::move(args));
        } catch (const QBKSLException& e) {
            return QBKSLException_Message(e);
        }
        return "";
    }

    CaptureConsole log;
    // Read by SetUp; a derived fixture has to choose another shell in its constructor.
    window::ShellKind shell = window::ShellKind::Headless;

private:
    tagIConsole* m_release = nullptr;
};

inline Value Num(double x) { return Value(RValue_Real(x)); }
