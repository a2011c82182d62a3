#pragma once
// The apps and screenshots interfaces as far as the runner uses them.
#include <cstdint>

#include "platform/steam/SteamApi.h"

namespace steam {

using ScreenshotHandle = uint32_t;
constexpr ScreenshotHandle k_HScreenshotInvalid = 0;

// The player pressed the screenshot key while the game takes screenshots itself (broadcast).
struct ScreenshotRequested_t {
    enum { k_iCallback = 2302 };
    uint8_t m_unused;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;

protected:
    ~ISteamApps() = default;
};

class ISteamScreenshots {
public:
    // Copies the file into the player's library; k_HScreenshotInvalid when it cannot be read.
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                    int32_t height) = 0;
    virtual void HookScreenshots(bool hook) = 0;

protected:
    ~ISteamScreenshots() = default;
};

}  // namespace steam
