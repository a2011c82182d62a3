#pragma once
// The service's apps and screenshots interfaces: the account's languages, and screenshots
// copied into "<service folder>/screenshots" under increasing handles.
#include <string>

#include "platform/steam/SteamScreenshots.h"

namespace steam::local {

class LocalApps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override;
    const char* GetAvailableGameLanguages() override;

private:
    std::string m_answer;
};

class LocalScreenshots final : public ISteamScreenshots {
public:
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) override;
    // While hooked, the overlay's screenshot key (F12) asks the game for a screenshot.
    void HookScreenshots(bool hook) override;
    // The service stopped: the key is no longer watched.
    void Forget();
};

LocalApps& Apps();
LocalScreenshots& Screenshots();
// Empty for a handle never given.
std::string ScreenshotPath(ScreenshotHandle handle);

}  // namespace steam::local
