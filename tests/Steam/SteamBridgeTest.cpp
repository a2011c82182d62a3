// Start-up, failure reasons, shutdown and the warning hook of the Steam bridge over the local
// service.
#include <cstdio>
#include <cstdlib>

#include "tests/Steam/SteamTestUtil.h"

namespace {

using SteamBridgeTest = SteamBridgeFixture;

// A start with id 0 returns without marking start-up as done. The second half depends on that: the
// same bridge then starts normally with 12345, whereas after a real attempt it would answer "Steam
// already initialised".
TEST_F(SteamBridgeTest, AnAppIdOfZeroLogsNothingWritesNothingAndOpensNothing)
{
    StartWithAppId(0);
    EXPECT_EQ(debug.text, "");
    EXPECT_EQ(release.text, "");
    EXPECT_FALSE(Steam_IsInitialised());
    // F_OK asks just whether the path exists, so -1 means no app id file was created.
    EXPECT_EQ(access(AppIdFile().c_str(), F_OK), -1);
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_InitSafe"), 0);
    // Nothing failed either, so a later start with an app id still runs.
    StartWithAppId(12345);
    EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamBridgeTest, ALocalStartWritesTheAppIdLogsEachStepAndFillsEveryInterface)
{
    {
        // The old content is longer than the new id. Writing "12345" over "999999\n" without
        // truncating would leave "123459\n", which the exact comparison below rejects. The inner
        // block closes the stream, so the stale text is on disk before the start.
        std::ofstream stale(AppIdFile());
        stale << "999999\n";
    }
    StartWithAppId(12345);
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_EQ(world.ReadFile(AppIdFile()), "12345") << "rewritten, no line end";
    // "Steam_Init\n" is listed twice because it is logged twice: once before the library starts
    // and again after the initialised flag is set.
    EXPECT_TRUE(InOrder(debug.text, {"steamfile:" + AppIdFile() + "\n", "Steam_Init\n", "Steam - SteamAPI_InitSafe\n",
                                     "Steam - SteamClient()->SetWarningMessageHook()\n",
                                     "Steam - Steam_UserStats_Init()\n", "Steam - Steam_RemoteStorage_Init()\n",
                                     "Steam - Steam_Screenshots_Init()\n", "Steam - Steam_Friends_Init()\n",
                                     "Steam - Steam_UGC_Init()\n", "g_bSteamInitialised being set to true",
                                     "Steam_Init\n", "LoadSteamLib and _steamInit both ok\n"}));
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_Init"), 0) << "resolved, never called";
    const SteamInterfaces* table = Steam_Interfaces();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < STEAM_INTERFACE_COUNT; ++i) EXPECT_NE(table->items[i], nullptr) << "interface " << i;

    // Clearing the log lets the second start be compared as a whole text. Together with the
    // InitSafe count staying at 1, this shows that a repeated start stops before it reaches the
    // service.
    debug.text.clear();
    Steam_Init();
    EXPECT_EQ(debug.text, "Steam already initialised\n");
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_InitSafe"), 1);
}

TEST_F(SteamBridgeTest, EachStartUpFailureLogsItsReasonAndLeavesSteamOff)
{
    // arrange is a plain function pointer, so its lambdas capture nothing and work through the
    // environment or the service's test hooks.
    struct Case {
        const char* name;
        void (*arrange)();
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no library", [] { setenv("PRISMVALE_STEAM_BACKEND", "none", 1); },
         {"Steam_Init\n", "ERROR: Failed to load steam_api.dll error 126\n",
          "Failed LoadSteamLib() call: Error loading steam_api.dll\n", "SteamInit failed: Error loading steam_api.dll\n"}},
        {"two entry points missing",
         [] {
             steam::testing::HideEntryPoint("SteamClient");
             steam::testing::HideEntryPoint("SteamAPI_UnregisterCallResult");
         },
         {"ERROR: Failed to find function SteamClient error 127\n",
          "ERROR: Failed to find function SteamAPI_UnregisterCallResult error 127\n",
          "Failed LoadSteamLib() call: Failed to find steam api functions\n",
          "SteamInit failed: Failed to find steam api functions\n"}},
        {"client not running",
         [] {
             // ASSERT_TRUE needs a function returning void. If it fails it leaves this lambda but
             // not the test, so the loop still goes on to the start.
             steam::testing::Account account;
             account.running = false;
             ASSERT_TRUE(steam::testing::WriteAccount(account));
         },
         {"Steam - SteamAPI_InitSafe\n", "SteamAPI_InitSafe() failed\n", "Steam_Init\n",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed start is sticky, so without a fresh state the second case would log "Steam
        // already initialised" and never reach its own failure. The case is arranged afterwards,
        // just before the start that has to see it.
        Fresh();
        c.arrange();
        StartWithAppId(12345);
        EXPECT_FALSE(Steam_IsInitialised());
        EXPECT_TRUE(InOrder(debug.text, c.lines));
        EXPECT_EQ(debug.text.find("g_bSteamInitialised being set to true"), std::string::npos);
        // In the "client not running" case the library has already loaded and InitSafe has run, so
        // a null pointer there means the table was cleared again and not that it was never filled.
        EXPECT_EQ(Steam_EntryPoints().RunCallbacks, nullptr) << "library unloaded";

        debug.text.clear();
        // Steam_Init goes by whether a start was attempted, Steam_Shutdown by whether one
        // succeeded. After a failure the first therefore says "already initialised" while the
        // second says "not initialised".
        Steam_Init();
        EXPECT_EQ(debug.text, "Steam already initialised\n") << "a failure is sticky";
        Steam_Shutdown();
        EXPECT_EQ(release.text, "Not shutting down steam as it is not initialised\n");
    }
}

TEST_F(SteamBridgeTest, EveryEntryPointIsTriedWhenOneIsMissing)
{
    // SteamAPI_Init is looked up but not called in a local start, yet its absence still fails
    // start-up. Exactly one error line means the remaining names were looked up and found.
    steam::testing::HideEntryPoint("SteamAPI_Init");
    StartWithAppId(12345);
    EXPECT_FALSE(Steam_IsInitialised());
    size_t lines = 0;
    // Searching again from at + 1 steps past the match just counted; from at itself the loop would
    // find the same line for ever.
    for (size_t at = debug.text.find("ERROR: Failed to find function"); at != std::string::npos;
         at = debug.text.find("ERROR: Failed to find function", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_InitSafe"), 0);
}

TEST_F(SteamBridgeTest, AProgramFolderThatCannotBeWrittenIsLoggedAndStartUpGoesOn)
{
    // The app id file goes into the folder of the game file. Nothing creates "missing", so opening
    // the file for writing fails there, and start-up treats that as a logged problem and not as a
    // failure.
    Runner_SetGameFile((world.dir + "/missing/data.win").c_str());
    StartWithAppId(12345);
    EXPECT_TRUE(InOrder(debug.text, {"Failed to open " + world.dir + "/missing/steam_appid.txt\n",
                                     "LoadSteamLib and _steamInit both ok\n"}));
    EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamBridgeTest, ShutdownLogsNineStepsToTheMainLogAndSleepsOnTheInjectedClock)
{
    StartWithAppId(12345);
    ASSERT_TRUE(Steam_IsInitialised());
    // Time is read from the injected clock, so the one second of sleep can be compared exactly:
    // 1000000 microseconds, with no tolerance.
    const int64_t before = clock.NowMicros();
    Steam_Shutdown();
    EXPECT_EQ(release.text,
              "Steam_Shutdown1\nSteam_Shutdown2\nSteam_Shutdown3\nSteam_Shutdown4\nSteam_Shutdown5\n"
              "Steam_Shutdown6\nSteam_Shutdown7\nSteam_Shutdown8\nSteam_Shutdown9\n");
    EXPECT_EQ(clock.NowMicros() - before, 1000000);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Steam_Interfaces(), nullptr);
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_Shutdown"), 1);
    // This is the service's full count, including what the Steam modules registered for
    // themselves, so shutdown has to release those as well.
    EXPECT_EQ(steam::testing::RegistrationCount(), 0);

    release.text.clear();
    Steam_Shutdown();
    EXPECT_EQ(release.text, "Not shutting down steam as it is not initialised\n");
}

// A program that exits with Steam up (an error exit, a test or benchmark program) lets the
// callback holders go while the service still stands; left to the statics' own teardown they
// would unregister from a service already destroyed. The check runs after the engine's own exit
// work, having been registered before the start.
TEST_F(SteamBridgeTest, AnExitWithSteamUpShutsItWhileTheServiceStands)
{
    // The threadsafe style runs the test binary again for the child, so the exit check sees a
    // process with its own statics and its own list of exit handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                const bool shut = !Steam_IsInitialised() && steam::testing::RegistrationCount() == 0;
                std::fputs(shut ? "shut\n" : "still up\n", stderr);
                // _Exit stops the child here and replaces the 0 passed to exit. Status 3 means
                // Steam was still up at exit, and 4 below means it never came up, so the test
                // cannot pass without a real start.
                std::_Exit(shut ? 0 : 3);
            });
            StartWithAppId(12345);
            if (!Steam_IsInitialised() || steam::testing::RegistrationCount() == 0) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "shut");
}

TEST_F(SteamBridgeTest, TheProcessPumpRunsTheServiceOnlyWhileSteamIsUp)
{
    // The call count is cumulative. It stays at 0 for the pump before the start, reaches 2 after
    // two pumps, and must still be 2 after the pump that follows shutdown.
    Steam_Process();
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_RunCallbacks"), 0);
    StartWithAppId(12345);
    Steam_Process();
    Steam_Process();
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_RunCallbacks"), 2);
    Steam_Shutdown();
    Steam_Process();
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_RunCallbacks"), 2);
}

TEST_F(SteamBridgeTest, WarningTextsAreLoggedUnchanged)
{
    StartWithAppId(12345);
    debug.text.clear();
    // The text holds format specifiers on purpose. Passed on as a format string, "%s %d" would
    // read arguments that do not exist, so it has to be logged as plain data.
    steam::testing::RaiseWarning(1, "100% sure: %s %d\n");
    EXPECT_EQ(debug.text, "100% sure: %s %d\n");
}

TEST_F(SteamBridgeTest, ACorruptAccountFileIsLoggedAndReadAsDefaults)
{
    mkdir((world.dir + "/service").c_str(), 0755);
    {
        std::ofstream corrupt(world.dir + "/service/account.json");
        // The text breaks off inside the value, so it cannot be parsed. It looks like the start of
        // "running": false, but the defaults win and the start succeeds.
        corrupt << "{\"running\": fal";
    }
    StartWithAppId(12345);
    EXPECT_TRUE(Steam_IsInitialised()) << "the default account is running";
    EXPECT_NE(debug.text.find("account.json is not JSON; the account reads as defaults\n"), std::string::npos)
        << debug.text;
}

}  // namespace
