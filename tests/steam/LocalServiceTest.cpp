// The local Steam service: its account file, injected I/O faults, and how registrations,
// asynchronous calls and broadcasts are run.
#include <gtest/gtest.h>

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamTesting.h"
#include "tests/Steam/SteamTestUtil.h"

namespace {
using steam::testing::Account;
using steam::testing::IoCall;

struct Probe final : steam::CCallbackBase {
    std::vector<std::string> runs;
    void Run(void* param, bool ioFailure, steam::SteamAPICall_t call) override
    {
        runs.push_back("call " + std::to_string(call) + " " + static_cast<const char*>(param) +
                       (ioFailure ? " io" : ""));
    }
    void Run(void* param) override { runs.push_back(std::string("broadcast ") + static_cast<const char*>(param)); }
    int GetCallbackSizeBytes() override { return 4; }
};

class LocalServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = steam::OpenLibrary("steam_api.dll");
        ASSERT_NE(library, nullptr);
        init = reinterpret_cast<steam::SteamAPI_InitSafe_t>(steam::FindEntryPoint(library, "SteamAPI_InitSafe"));
        run = reinterpret_cast<steam::SteamAPI_RunCallbacks_t>(steam::FindEntryPoint(library, "SteamAPI_RunCallbacks"));
        reg = reinterpret_cast<steam::SteamAPI_RegisterCallResult_t>(
            steam::FindEntryPoint(library, "SteamAPI_RegisterCallResult"));
        regCallback = reinterpret_cast<steam::SteamAPI_RegisterCallback_t>(
            steam::FindEntryPoint(library, "SteamAPI_RegisterCallback"));
        unregCallback = reinterpret_cast<steam::SteamAPI_UnregisterCallback_t>(
            steam::FindEntryPoint(library, "SteamAPI_UnregisterCallback"));
    }
    std::string AccountFile() const { return world.dir + "/service/account.json"; }

    SteamWorld world;
    void* library = nullptr;
    steam::SteamAPI_InitSafe_t init = nullptr;
    steam::SteamAPI_RunCallbacks_t run = nullptr;
    steam::SteamAPI_RegisterCallResult_t reg = nullptr;
    steam::SteamAPI_RegisterCallback_t regCallback = nullptr;
    steam::SteamAPI_UnregisterCallback_t unregCallback = nullptr;
};

TEST_F(LocalServiceTest, TheAccountRoundTripsThroughItsFile)
{
    Account account;
    account.loggedOn = false;
    account.steamId = 76561198000000001ull;
    account.personaName = "Ada";
    account.friends = {76561198000000002ull, 76561198000000003ull};
    account.overlayEnabled = false;
    account.language = "german";
    account.languages = "german,english";
    account.latency = 3;
    ASSERT_TRUE(steam::testing::WriteAccount(account));
    const Account back = steam::testing::ReadAccount();
    EXPECT_EQ(back.running, account.running);
    EXPECT_EQ(back.loggedOn, account.loggedOn);
    EXPECT_EQ(back.steamId, account.steamId);
    EXPECT_EQ(back.personaName, account.personaName);
    EXPECT_EQ(back.friends, account.friends);
    EXPECT_EQ(back.overlayEnabled, account.overlayEnabled);
    EXPECT_EQ(back.language, account.language);
    EXPECT_EQ(back.languages, account.languages);
    EXPECT_EQ(back.latency, account.latency);
}

TEST_F(LocalServiceTest, AWriteThatFailsBeforeItsRenameLeavesThePreviousFile)
{
    Account first;
    first.personaName = "First";
    ASSERT_TRUE(steam::testing::WriteAccount(first));
    const std::string before = world.ReadFile(AccountFile());
    Account second;
    second.personaName = "Second";
    for (IoCall call : {IoCall::Write, IoCall::Rename}) {
        steam::testing::FailIo(call, 1);
        EXPECT_FALSE(steam::testing::WriteAccount(second));
        EXPECT_EQ(world.ReadFile(AccountFile()), before);
        EXPECT_EQ(access((AccountFile() + ".tmp").c_str(), F_OK), -1) << "no temporary file left";
    }
    EXPECT_TRUE(steam::testing::WriteAccount(second)) << "a fault lasts only its count";
    EXPECT_EQ(steam::testing::ReadAccount().personaName, "Second");
}

TEST_F(LocalServiceTest, AnUnreadableAccountReadsAsDefaults)
{
    Account account;
    account.personaName = "Ada";
    account.running = false;
    ASSERT_TRUE(steam::testing::WriteAccount(account));
    steam::testing::FailIo(IoCall::Read, 1);
    const Account back = steam::testing::ReadAccount();
    EXPECT_EQ(back.personaName, "Player");
    EXPECT_TRUE(back.running);
}

TEST_F(LocalServiceTest, TheNoneBackendAndOtherNamesHaveNoLibrary)
{
    EXPECT_EQ(steam::OpenLibrary("other.dll"), nullptr);
    EXPECT_EQ(steam::LastError(), steam::kErrorModuleNotFound);
    setenv("PRISMVALE_STEAM_BACKEND", "none", 1);
    EXPECT_EQ(steam::OpenLibrary("steam_api.dll"), nullptr);
    EXPECT_EQ(steam::FindEntryPoint(library, "NoSuchEntry"), nullptr);
    EXPECT_EQ(steam::LastError(), steam::kErrorProcNotFound);
}

TEST_F(LocalServiceTest, ACallResultRunsOnceAfterTheLatencyAndIsUnregisteredFirst)
{
    Account account;
    account.latency = 2;
    ASSERT_TRUE(steam::testing::WriteAccount(account));
    ASSERT_TRUE(init());
    Probe probe;
    const steam::SteamAPICall_t handle = steam::testing::StartCall(1104, "found", 6);
    EXPECT_NE(handle, 0u);
    reg(&probe, handle);
    EXPECT_EQ(probe.m_nCallbackFlags & steam::CCallbackBase::k_ECallbackFlagsRegistered, 1);
    run();
    EXPECT_TRUE(probe.runs.empty());
    run();
    EXPECT_EQ(probe.runs, std::vector<std::string>{"call " + std::to_string(handle) + " found"});
    EXPECT_EQ(probe.m_nCallbackFlags, 0);
    EXPECT_EQ(steam::testing::RegistrationCount(), 0);
    run();
    EXPECT_EQ(probe.runs.size(), 1u);
}

TEST_F(LocalServiceTest, BroadcastsReachEveryCallbackOfTheirIdUntilItIsUnregistered)
{
    ASSERT_TRUE(init());
    Probe a, b, other;
    regCallback(&a, 331);
    regCallback(&b, 331);
    regCallback(&other, 2302);
    EXPECT_EQ(a.m_iCallback, 331);
    steam::testing::Broadcast(331, "overlay", 8);
    EXPECT_TRUE(a.runs.empty()) << "only inside RunCallbacks";
    run();
    EXPECT_EQ(a.runs, std::vector<std::string>{"broadcast overlay"});
    EXPECT_EQ(b.runs, std::vector<std::string>{"broadcast overlay"});
    EXPECT_TRUE(other.runs.empty());
    unregCallback(&a);
    EXPECT_EQ(a.m_nCallbackFlags, 0);
    steam::testing::Broadcast(331, "again", 6);
    run();
    EXPECT_EQ(a.runs.size(), 1u);
    EXPECT_EQ(b.runs.size(), 2u);
    unregCallback(&b);
    unregCallback(&other);
    EXPECT_EQ(steam::testing::RegistrationCount(), 0);
}

}  // namespace
