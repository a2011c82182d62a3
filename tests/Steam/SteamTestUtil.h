#pragma once
// A Steam test's own world: a temporary program folder and service folder, the logs captured,
// the fake clock, and the bridge and the service forgotten before and after.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/steam/SteamTesting.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Steam/Steam_Bridge.h"
#include "runner/Support/LoadSave.h"
#include "tests/TestSupport/CaptureConsole.h"

class SteamWorld {
public:
    SteamWorld()
    {
        char pattern[] = "/tmp/prismvale_steam_XXXXXX";
        if (mkdtemp(pattern)) dir = pattern;
        mkdir((dir + "/game").c_str(), 0755);
        steam::testing::SetServiceFolder(dir + "/service");
        unsetenv("PRISMVALE_STEAM_BACKEND");
        steam::testing::Reset();
        Steam_ResetForTests();
    }
    ~SteamWorld()
    {
        Steam_ResetForTests();
        steam::testing::Reset();
        steam::testing::SetServiceFolder("");
        unsetenv("PRISMVALE_STEAM_BACKEND");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    SteamWorld(const SteamWorld&) = delete;
    SteamWorld& operator=(const SteamWorld&) = delete;

    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
};

// True when every line is in text in this order.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << line << "\" missing after offset " << at << " in:\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// The bridge tests: the world, both logs captured, the fake clock, and the game file in the
// program folder with the header's app id.
class SteamBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_debug = g_DebugLog;
        m_release = g_ReleaseLog;
        g_DebugLog = &debug;
        g_ReleaseLog = &release;
        Timing_SetClock(&clock);
        m_header = g_GameHeader;
        m_gameFile = Runner_GetGameFile();
        Runner_SetGameFile((world.dir + "/game/data.win").c_str());
    }
    void TearDown() override
    {
        if (Steam_IsInitialised()) Steam_Shutdown();
        Runner_SetGameFile(m_gameFile.c_str());
        g_GameHeader = m_header;
        Timing_SetClock(nullptr);
        g_DebugLog = m_debug;
        g_ReleaseLog = m_release;
    }

    // Back to a service and bridge that have never run, with empty logs.
    void Fresh()
    {
        Steam_ResetForTests();
        steam::testing::Reset();
        unsetenv("PRISMVALE_STEAM_BACKEND");
        std::system(("rm -rf '" + world.dir + "/service'").c_str());
        debug.text.clear();
        release.text.clear();
    }
    void StartWithAppId(uint32_t appId)
    {
        g_GameHeader.steamAppId = appId;
        Steam_Init();
    }
    std::string AppIdFile() const { return world.dir + "/game/steam_appid.txt"; }

    SteamWorld world;
    CaptureConsole debug;
    CaptureConsole release;
    os::ManualClock clock{1000000};

private:
    tagIConsole* m_debug = nullptr;
    tagIConsole* m_release = nullptr;
    GameHeader m_header;
    std::string m_gameFile;
};
