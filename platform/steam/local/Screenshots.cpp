#include "platform/steam/local/Screenshots.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/LocalService.h"
#include "platform/window/Window.h"

namespace steam::local {
namespace {
std::string Folder() { return testing::ServiceFolder() + "/screenshots"; }
std::string PathOf(ScreenshotHandle handle) { return Folder() + "/" + std::to_string(handle) + ".image"; }

constexpr int32_t kScreenshotKey = 123;  // F12

void OnWindowEvent(const window::Event& e)
{
    if (e.type != window::EventType::KeyDown || e.vk != kScreenshotKey || e.repeat || !Service().Running()) return;
    ScreenshotRequested_t request{};
    Service().Broadcast(ScreenshotRequested_t::k_iCallback, &request, sizeof request);
}
}  // namespace

LocalApps& Apps()
{
    static LocalApps apps;
    return apps;
}

LocalScreenshots& Screenshots()
{
    static LocalScreenshots screenshots;
    return screenshots;
}

const char* LocalApps::GetCurrentGameLanguage()
{
    m_answer = Service().Account().language;
    return m_answer.c_str();
}

const char* LocalApps::GetAvailableGameLanguages()
{
    m_answer = Service().Account().languages;
    return m_answer.c_str();
}

std::string ScreenshotPath(ScreenshotHandle handle)
{
    struct stat info{};
    return handle != k_HScreenshotInvalid && stat(PathOf(handle).c_str(), &info) == 0 ? PathOf(handle) : "";
}

ScreenshotHandle LocalScreenshots::AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                          int32_t height)
{
    RecordCall("AddScreenshotToLibrary", std::string(file ? file : "") + " " + (thumbnail ? thumbnail : "-") + " " +
                                             std::to_string(width) + " " + std::to_string(height));
    std::string bytes;
    std::string error;
    if (!file || ReadDataFile(file, &bytes, &error) != FileRead::Ok) {
        Log("Steam service: screenshot " + std::string(file ? file : "(null)") + " cannot be read");
        return k_HScreenshotInvalid;
    }
    // Handles go on from the highest the library holds, across runs.
    std::error_code failed;
    std::filesystem::create_directories(Folder(), failed);
    ScreenshotHandle handle = 1;
    while (!ScreenshotPath(handle).empty()) ++handle;
    return WriteDataFile(PathOf(handle), bytes.data(), bytes.size()) ? handle : k_HScreenshotInvalid;
}

void LocalScreenshots::HookScreenshots(bool hook)
{
    RecordCall("HookScreenshots", hook ? "1" : "0");
    if (hook)
        window::SetEventWatch(OnWindowEvent);
    else
        Forget();
}

void LocalScreenshots::Forget()
{
    if (window::GetEventWatch() == OnWindowEvent) window::SetEventWatch(nullptr);
}

}  // namespace steam::local
