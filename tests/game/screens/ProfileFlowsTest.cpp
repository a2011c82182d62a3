// The profile pages over the real profile scripts in the save area: choosing a profile, deleting
// another one, the current one and the last one, and a pick left unconfirmed, after which the
// loaded profile's settings still land in its own file.
#include <initializer_list>
#include <iterator>
#include <string>

#include "tests/game/save/SaveGame.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace screenstest {
namespace {

constexpr int kSelect = 3, kDelete = 5, kConfirmDelete = 8, kMainMenu = 9;
constexpr int kMoveSpeed = 5;

class ProfileFlowsTest : public ProfileFlowGame {
protected:
    // The profiles listed, the first loaded last.
    void Prepare(ksl::Frame& c, std::initializer_list<const char*> names)
    {
        StartUp(c, savetest::kTestKey);
        for (const char* name : names) Call(c, "add_player_entry", name);
        for (auto name = std::rbegin(names); name != std::rend(names); ++name) OnMenu(c, "select_player", *name);
        OnMenu(c, "refresh_profile_menus");
    }
    // The profile of the row deleted through pages 5 and 8.
    void Delete(ksl::Frame& c, int row)
    {
        Show(c, kDelete, 0, row);
        Input(c, {kConfirm});
        ASSERT_EQ(Menu("page").real(), kConfirmDelete);
        Input(c, {kDown, kConfirm});
        EXPECT_EQ(Menu("page").real(), kSelect);
        EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
    }
    std::string File(const char* name) const { return savetest::ReadFile(saveDir + name).value_or("(none)"); }
};

TEST_F(ProfileFlowsTest, ChoosingAndDeletingProfiles)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, {"A", "B", "C"});
        ASSERT_EQ(Current(), "A");
        Show(c, kSelect, 0, 1);
        Input(c, {kConfirm});
        EXPECT_EQ(Current(), "B");
        EXPECT_EQ(Menu("page").real(), kMainMenu);

        Delete(c, 2);
        EXPECT_EQ(Players(c), "A,B");
        EXPECT_EQ(Current(), "B") << "another profile deleted";
        EXPECT_FALSE(savetest::Exists(saveDir + "profiles/c.sav"));
        Delete(c, 1);
        EXPECT_EQ(Players(c), "A");
        EXPECT_EQ(Current(), "A") << "the current one deleted: the first left";
        Delete(c, 0);
        EXPECT_EQ(Players(c), "P1");
        EXPECT_EQ(Current(), "P1") << "the only one deleted";
        EXPECT_EQ(Buttons(kSelect).substr(0, 30), "P1,1,function select_player,P1");
        Show(c, 0, 0, 0);
    });
}

TEST_F(ProfileFlowsTest, APickLeftUnconfirmedChangesNoProfileData)
{
    std::string before[2], after[2], settings;
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, {"A", "B"});
        before[0] = File("profiles/b.sav");
        before[1] = File("profiles/b_settings.ini");
        // B picked, then page 8's cancel entry, back to page 3 and on to the main menu.
        Show(c, kDelete, 0, 1);
        Input(c, {kConfirm});
        ASSERT_EQ(Menu("page").real(), kConfirmDelete);
        Input(c, {kConfirm});
        EXPECT_EQ(Menu("page").real(), kDelete);
        Input(c, {kCancel});
        EXPECT_EQ(Menu("page").real(), kSelect);
        Input(c, {kCancel});
        EXPECT_EQ(Menu("page").real(), kMainMenu);
        EXPECT_EQ(Current(), "A");
        // A setting changed and the settings left.
        Call(c, "get_set_setting", kMoveSpeed, 7);
        Call(c, "save_settings");
        after[0] = File("profiles/b.sav");
        after[1] = File("profiles/b_settings.ini");
        settings = File("profiles/a_settings.ini");
        Show(c, 0, 0, 0);
    });
    EXPECT_NE(before[1], "(none)");
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(settings.find("move_speed=\"7"), std::string::npos) << settings;
}

}  // namespace
}  // namespace screenstest
