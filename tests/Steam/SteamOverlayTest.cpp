// Overlay, screenshots and the user and app queries over the local service.
#include <fstream>

#include "platform/steam/SteamScreenshots.h"
#include "platform/steam/SteamUserStats.h"
#include "tests/Steam/SteamRunningFixture.h"

namespace {

// Runs the overlay, screenshot, user and app built-ins against an account written before Steam
// comes up. Requests are read back through Args, while notices from the service are raised with
// Broadcast and take effect when a frame runs the pump. Queries about the player's own account
// answer directly; a persona name query returns an id instead, and its event comes in a later
// asynchronous phase, if at all.
constexpr uint64_t kPlayer = 0x01100001F0ABCDEFull;
constexpr uint64_t kFriend = 76561197960000001ull;

class SteamOverlayTest : public SteamRunningFixture {
protected:
    void SetUp() override
    {
        // Written before the base SetUp, because that call brings Steam up and the account has to
        // be in place by then.
        steam::testing::Account account;
        account.steamId = kPlayer;
        account.personaName = "Ada";
        account.friends = {kFriend};
        account.language = "german";
        account.languages = "english,german";
        ASSERT_TRUE(steam::testing::WriteAccount(account));
        SteamRunningFixture::SetUp();
    }
    void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
};

TEST_F(SteamOverlayTest, OverlayDialogsOutsideTheTableOpenNothingAndTheBroadcastFlipsTheFlag)
{
    // Numbers outside the dialog table, here 6 and -1, return 0 and send nothing to the service.
    // The accepted 5 and 0 are its two ends.
    EXPECT_EQ(Call("steam_activate_overlay", {N(6)}), 0);
    EXPECT_EQ(Call("steam_activate_overlay", {N(-1)}), 0);
    EXPECT_TRUE(Args("ActivateGameOverlay").empty());
    EXPECT_EQ(Call("steam_activate_overlay", {N(5)}), 1);
    EXPECT_EQ(Call("steam_activate_overlay", {N(0)}), 1);
    EXPECT_EQ(Args("ActivateGameOverlay"), (std::vector<std::string>{"Achievements", "Friends"}));

    EXPECT_EQ(Call("steam_activate_overlay_browser", {S("https://example.org/")}), 1);
    // The app id is passed on as an unsigned 32-bit number, so -2 wraps to 4294967294 instead of
    // being refused.
    EXPECT_EQ(Call("steam_activate_overlay_store", {N(-2)}), 1);
    // An id this large needs an int64 argument: doubles of this size are 16 apart, so this odd
    // number would be rounded to another user's id.
    Value user(RValue_Int64(int64_t(kFriend)));
    EXPECT_EQ(Call("steam_activate_overlay_user", {S("steamid"), user}), 1);
    EXPECT_EQ(Args("ActivateGameOverlayToWebPage"), std::vector<std::string>{"https://example.org/"});
    EXPECT_EQ(Args("ActivateGameOverlayToStore"), std::vector<std::string>{"4294967294 0"});
    EXPECT_EQ(Args("ActivateGameOverlayToUser"), std::vector<std::string>{"steamid " + std::to_string(kFriend)});

    EXPECT_EQ(Call("steam_is_overlay_enabled", {}), 1);
    EXPECT_EQ(Call("steam_is_overlay_activated", {}), 0);
    for (uint8_t active : {1, 0}) {
        steam::GameOverlayActivated_t raised{active};
        steam::testing::Broadcast(steam::GameOverlayActivated_t::k_iCallback, &raised, sizeof raised);
        Frames(1);
        EXPECT_EQ(Call("steam_is_overlay_activated", {}), active);
    }
    EXPECT_TRUE(InOrder(debug.text, {"Steam overlay now active\n", "Steam overlay now inactive\n"}));
}

TEST_F(SteamOverlayTest, ScreenshotRequestsCountOnceAndTheSaveAreaCopyIsSent)
{
    EXPECT_EQ(Args("HookScreenshots"), std::vector<std::string>{"1"});
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 0);
    steam::ScreenshotRequested_t request{};
    // Two notices in the same frame set one flag. The first read returns 1 and clears it, so the
    // second read gives 0.
    steam::testing::Broadcast(steam::ScreenshotRequested_t::k_iCallback, &request, sizeof request);
    steam::testing::Broadcast(steam::ScreenshotRequested_t::k_iCallback, &request, sizeof request);
    Frames(1);
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 1);
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 0);

    EXPECT_EQ(Call("steam_send_screenshot", {S("missing.png"), N(4), N(4)}), -1);
    EXPECT_TRUE(InOrder(debug.text, {"steam_send_screenshot: failed to find file missing.png\n"}));
    EXPECT_EQ(Calls("AddScreenshotToLibrary"), 0);

    Write(world.dir + "/game/shot.png", "bundle");
    const double first = Call("steam_send_screenshot", {S("shot.png"), N(4), N(3)});
    EXPECT_EQ(world.ReadFile(steam::testing::ScreenshotPath(uint32_t(first))), "bundle");
    // The same relative name now exists in both places, and the copy in the save area wins over
    // the bundled one.
    Write(world.dir + "/save/shot.png", "saved");
    const double second = Call("steam_send_screenshot", {S("shot.png"), N(4), N(3)});
    EXPECT_GT(second, first);
    EXPECT_EQ(world.ReadFile(steam::testing::ScreenshotPath(uint32_t(second))), "saved");
    const std::vector<std::string> args = Args("AddScreenshotToLibrary");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_NE(args[1].find("/save/shot.png - 4 3"), std::string::npos) << args[1];
}

TEST_F(SteamOverlayTest, AKnownUsersNameArrivesInTheNextAsynchronousPhaseUnderTheReturnedId)
{
    Value friendId(RValue_Int64(int64_t(kFriend)));
    const double n = Call("steam_get_user_persona_name", {friendId});
    // The event is only queued at this point, so the game can store the returned id before the
    // answer arrives. Async_ProcessQueue alone delivers it, with no Steam_Process in between.
    EXPECT_TRUE(SteamEvents().empty());
    Async_ProcessQueue();
    ASSERT_EQ(SteamEvents().size(), 1u);
    const SteamEvent& event = SteamEvents()[0];
    EXPECT_EQ(event.at("#"), "69");
    EXPECT_EQ(event.at("id"), SteamValueText(RValue_Real(n)));
    EXPECT_EQ(event.at("event_type"), "user_persona_name");
    EXPECT_EQ(event.at("persona_name"), std::to_string(kFriend));
    EXPECT_EQ(event.at("steamid"), std::to_string(kFriend) + "L");
    // The count includes the "#" that the recorder adds, so the game's own map holds four keys.
    EXPECT_EQ(event.size(), 5u);

    Value stranger(RValue_Int64(42));
    // No event comes for user 42 within three frames, yet the query still uses up an id, above the
    // earlier one and below the next.
    const double unknown = Call("steam_get_user_persona_name", {stranger});
    EXPECT_GT(unknown, n);
    EXPECT_GT(Async_NextId(), unknown);
    Frames(3);
    EXPECT_EQ(SteamEvents().size(), 1u);
    EXPECT_EQ(Args("RequestUserInformation"),
              (std::vector<std::string>{std::to_string(kFriend) + " 1", "42 1"}));
}

TEST_F(SteamOverlayTest, UserAndAppQueriesAnswerFromTheAccount)
{
    const Value id = CallValue("steam_get_user_steam_id", {});
    EXPECT_EQ(KindOf(id), KIND_INT64);
    EXPECT_EQ(uint64_t(id.v.v64), kPlayer);
    // The account id is the low 32 bits of the Steam id. Its top bit is set here, so a signed
    // conversion on the way would show up as a negative number.
    EXPECT_EQ(Call("steam_get_user_account_id", {}), double(0xF0ABCDEFu));
    EXPECT_EQ(Text(CallValue("steam_get_persona_name", {})), "Ada");
    EXPECT_EQ(Call("steam_is_user_logged_on", {}), 1);
    EXPECT_EQ(Call("steam_get_app_id", {}), 12345);
    EXPECT_EQ(Text(CallValue("steam_current_game_language", {U()})), "german");
    EXPECT_EQ(Text(CallValue("steam_available_languages", {U()})), "english,german");
}

}  // namespace
