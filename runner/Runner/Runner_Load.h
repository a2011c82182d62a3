#pragma once
// The game data file: the "FORM" container, its two walks (the pre-pass and the load that
// hands every chunk to its reader) and the header chunk. The image stays in writable memory
// for the life of the game; readers keep pointers into it and patch it.
#include <cstddef>
#include <cstdint>
#include <vector>

// The window size a header without one (before version 8) leaves.
constexpr int32_t GAME_DEFAULT_WINDOW_WIDTH = 1024;
constexpr int32_t GAME_DEFAULT_WINDOW_HEIGHT = 768;

constexpr uint32_t GAME_INFO_FULLSCREEN = 0x1;

struct GameHeader {
    bool read = false;
    // 800 for GEN8, 700 for GEN7 and GENL.
    int32_t generation = 0;
    uint8_t debugFlag = 0;
    uint8_t bytecodeVersion = 0;
    // Null when the file has none; the configuration answers "Default" then.
    const char* configName = nullptr;
    const char* projectName = nullptr;
    const char* displayName = nullptr;
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint8_t identifier[16] = {};
    int32_t major = 0;
    int32_t windowWidth = GAME_DEFAULT_WINDOW_WIDTH;
    int32_t windowHeight = GAME_DEFAULT_WINDOW_HEIGHT;
    uint32_t infoFlags = 0;
    uint32_t kept[5] = {};
    int64_t optionMask = -1;
    uint32_t steamAppId = 0;
    std::vector<int32_t> roomOrder;
    bool hasGameSpeed = false;
    double gameSpeed = 0.0;
};

extern GameHeader g_GameHeader;

// "-inawindow": the header's full-screen bit is cleared as it is read.
void GameHeader_SetInAWindow(bool on);

// Takes a writable copy of the data file (memory manager) in place of any kept one.
bool LoadGame_SetData(const uint8_t* data, size_t size);
uint8_t* LoadGame_Data();
size_t LoadGame_Size();

// Start-up step "Get Resolution" over the kept image: header, strings, code and variables.
// False when the container is damaged (the load then fails).
bool PrepareGame_PrePass();
// The second walk: every chunk to its reader. False when a chunk was unknown or damaged.
bool LoadGameData();
// Both walks over a copy of the bytes; for tests and embedded data.
bool LoadGame_FromMemory(const uint8_t* data, size_t size);

// The header body (GEN8, GEN7, GENL) of the kept image; false, with a message, when a field
// lies outside the body or a string outside the file.
bool GameHeader_Read(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);

// The code indices of GLOB (global initialisation scripts) and CLEN (game-end scripts).
const std::vector<int32_t>& LoadGame_GlobalInitScripts();
const std::vector<int32_t>& LoadGame_GameEndScripts();
// The STRG table the pre-pass kept: count and the offset of its offset table (0 for none).
uint32_t LoadGame_StringCount();

// Frees the image and what loading kept.
void RunnerFreeGame();
