#pragma once
// Controller mapping rows: text in the SDL game-controller form that says how a DirectInput
// device's raw buttons, axes and hats make a standard pad. The table is newest first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int32_t GAMEPAD_ELEMENTS = 21;
// Binding indices that double as the standard pad layout of a mapped device.
enum : int32_t { GAMEPAD_ELEMENT_GUIDE = 8, GAMEPAD_ELEMENT_LEFTX = 16, GAMEPAD_ELEMENT_BACK = 20 };
enum : int32_t { GAMEPAD_BIND_NONE = 0, GAMEPAD_BIND_AXIS = 1, GAMEPAD_BIND_BUTTON = 2, GAMEPAD_BIND_HAT = 3 };
// The system this runner reports, and the only one whose rows are matched.
constexpr int32_t GAMEPAD_PLATFORM_RUNNING = 0;

struct GamepadBinding {
    int32_t kind = GAMEPAD_BIND_NONE;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t marks = 0;  // bit 0 leading "+", bit 1 leading "-", bit 2 trailing "~"
};

struct GamepadMapping {
    std::string guid;  // as written; compared without regard to case
    std::string name;
    int32_t platform = GAMEPAD_PLATFORM_RUNNING;
    bool inTable = false;
    GamepadBinding bindings[GAMEPAD_ELEMENTS];
};

const char* GamepadMapping_ElementName(int32_t element);

// One row, or null when it is rejected (fewer than two commas).
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const char* text);
// Rows of text separated by CR/LF runs, "#" lines being comments; answers the rows added.
int32_t GamepadMapping_ParseRows(const char* text, size_t length);
// One row put at the head of the table; a rejected row is logged.
bool GamepadMapping_AddRow(const char* text);
// The file from the save area, else from beside the game; rows added.
int32_t GamepadMapping_LoadFile(const char* name);
// The newest row of the running system whose GUID is the 16 bytes in hexadecimal, or null.
const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]);
std::string GamepadMapping_ToString(const GamepadMapping& row);
// Every row, newest first, each followed by "\n".
std::string GamepadMapping_AllRows();
std::string GamepadMapping_GuidText(const uint8_t guid[16]);

// Empties the table and fills it from the built-in rows, "gamecontrollerdb.txt" and
// SDL_GAMECONTROLLERCONFIG, in that order.
void GamepadMapping_LoadTable();
void GamepadMapping_ClearTable();
