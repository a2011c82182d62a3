#pragma once
// The data file's header as the loader read it, and the report of a damaged part: what every area
// that reads a chunk or asks about the header shares, below the loader (runner/Runner) that fills
// them.
#include <cstdint>
#include <string>
#include <vector>

// The window size a header without one (before version 8) leaves.
constexpr int32_t GAME_DEFAULT_WINDOW_WIDTH = 1024;
constexpr int32_t GAME_DEFAULT_WINDOW_HEIGHT = 768;

constexpr uint32_t GAME_INFO_FULLSCREEN = 0x1;
constexpr uint32_t GAME_INFO_KEEP_ASPECT = 0x10;
constexpr uint32_t GAME_INFO_SHOW_CURSOR = 0x20;
constexpr uint32_t GAME_INFO_RESIZABLE = 0x40;
constexpr uint32_t GAME_INFO_BORDERLESS = 0x4000;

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

// A damaged part of the data file: the text (a printf format) goes to the release log, and the
// first since the pre-pass began becomes the failure reason. Answers false.
bool LoadGame_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Why the load failed, in one line.
std::string LoadGame_FailureReason();
// The pre-pass begins: no failure yet.
void LoadGame_ClearFailure();
