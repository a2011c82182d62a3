#pragma once
// Gamepad slots: 0..3 are game controllers read in the XInput layout, 4..11 (unless
// "-nodirectinput") every other joystick read raw in the DirectInput layout, a controller
// mapping turning a known device into a standard pad.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/IO/GamepadMapping.h"

constexpr int32_t GAMEPAD_XINPUT_SLOTS = 4;
constexpr int32_t GAMEPAD_DINPUT_SLOTS = 8;
// Raw references: low bits an index, these bits change how it reads.
constexpr int32_t GAMEPAD_REF_INVERT = 0x8000;
constexpr int32_t GAMEPAD_REF_CROSS = 0x1000;
constexpr int32_t GAMEPAD_REF_NEGATIVE = 0x2000;
// Script constants: buttons face 1 .. d-pad right, then the four axes.
constexpr int32_t GAMEPAD_BUTTON_FIRST = 0x8001;
constexpr int32_t GAMEPAD_AXIS_FIRST = 0x8011;

class GamepadDevice {
public:
    GamepadDevice(int32_t buttons, int32_t axes, int32_t hats);

    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    void SetSlot(int32_t slot) { m_slot = slot; }

    float AxisValue(int32_t reference) const;
    float ButtonValue(int32_t reference) const;
    bool ButtonCheck(int32_t reference) const;
    bool ButtonPressed(int32_t reference) const;
    bool ButtonReleased(int32_t reference) const;
    int32_t GetHat(int32_t index) const;
    int32_t GetButtonCount() const { return m_connected ? int32_t(m_buttons.size()) : 0; }
    int32_t GetAxisCount() const { return m_connected ? int32_t(m_axes.size()) : 0; }
    int32_t GetHatCount() const { return m_connected ? int32_t(m_hats.size()) : 0; }

    // New values; the current ones become the previous ones. Sizes follow the new values.
    void TakeValues(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                    const int32_t* hats, int32_t hatCount);

    void SetVibration(float left, float right);
    float VibrationLeft() const { return m_vibrationLeft; }
    float VibrationRight() const { return m_vibrationRight; }

    // GUID, mapping and description of a DirectInput device taking the slot.
    void SetHardwareId(const uint8_t productGuid[16], const std::string& productName);
    void SetTestMapping(const char* text);
    void RemoveMapping();
    const GamepadMapping* Mapping() const { return m_testMapping ? m_testMapping.get() : m_mapping; }
    std::string GetMappingString() const;
    std::string GetGuid() const { return m_guid.empty() ? "none" : m_guid; }

    float threshold = 0.5f;
    float deadzone = 0.0f;
    std::string description;

private:
    float ButtonFrom(bool previous, int32_t reference) const;

    bool m_connected = false;
    int32_t m_slot = -1;
    std::vector<float> m_buttons, m_previousButtons, m_axes, m_previousAxes;
    std::vector<int32_t> m_hats, m_previousHats;
    const GamepadMapping* m_mapping = nullptr;
    std::unique_ptr<GamepadMapping> m_testMapping;
    std::string m_guid;
    float m_vibrationLeft = 0.0f, m_vibrationRight = 0.0f;
};

int32_t Gamepad_Count();
// Null outside 0..count-1.
GamepadDevice* Gamepad_Get(int32_t slot);
bool Gamepad_IsXInputSlot(int32_t slot);
// A script constant or raw reference turned into the raw reference of the slot's kind.
int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value);
int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value);

// Start-up: the mapping table, then XInput. Window creation: the slots.
void Gamepad_LoadXInput();
bool Gamepad_XInputLoaded();
bool Gamepad_DirectInputOn();
void DInput_CreateSlots();
void DInput_Init();
void Gamepad_Shutdown();

// Per frame (IO_Update's gamepad step) and on every device arrival or departure.
void Gamepad_Update();
void Gamepad_DeviceChanged();
void Gamepad_CheckXInputConnections();
void DInput_Rescan();
// "gamepad discovered" again for every connected slot (after a restart).
void Gamepad_AnnounceConnected();
