// Saved games through the runner's own loop: a game saved in one frame and loaded in a later
// one resumes the saved room, instances and runner fields from the frame after the load.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Function/Function_Debug.h"
#include "runner/IO/IO_Input.h"
#include "runner/Object/Instance.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace maingame {
namespace {

// What the runner queues for the debugger, as kind and text in the order it came. It outlives a
// single test, so TearDown empties it.
std::vector<std::pair<int, std::string>> g_debugEvents;
void RecordDebugEvent(int kind, const char* text) { g_debugEvents.emplace_back(kind, text); }

// Looks the built-in up by its name at every call and passes it one argument, through a pointer to
// a local that is gone once this returns.
ksl::Value Call(ksl::Frame& c, const char* name, const ksl::Value& arg)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    RValue value = arg.v;
    RValue* args[] = {&value};
    return ksl::CallBuiltinIndex(c, id, 1, args);
}

// The slot owns one reference to its string. The old one is released before the new string takes
// its place, and an empty slot is allowed.
void SetCaption(RefCountedString** slot, const char* text)
{
    if (*slot) RefCountedString_Release(*slot);
    *slot = RefCountedString_Create(text);
}

// Answers null when there is no instance map yet, when the id is not in it, and when the instance
// is found but no longer live. A caller that uses the result directly relies on the instance being
// in the running room.
CInstance* Find(int32_t id)
{
    CInstance* i = g_InstanceMap ? g_InstanceMap->Find(id) : nullptr;
    return i && i->IsLive() ? i : nullptr;
}

// The starting values differ from what the test expects after the load, for example room -1
// against 0 and the three flags true against false. If the hook never reaches the frame that fills
// them in, the checks fail.
struct Seen {
    int32_t room = -1;
    float ctrlX = 0, moverX = 0;
    bool secondMover = true, keyDown = true, drawEvents = true;
    double score = 0, lives = 0, health = 0;
    std::string caption;
    int32_t frameCounter = 0;
};

class MainGameSaveTest : public MainGameTest {
protected:
    void TearDown() override
    {
        // The hook comes off first, so that nothing is recorded any more while the events are
        // emptied and the base fixture shuts down.
        Debug_SetQueueEventHook(nullptr);
        g_debugEvents.clear();
        BuiltinGame_Reset();
        MainGameTest::TearDown();
    }
};

TEST_F(MainGameSaveTest, ALoadedGameResumesTheSavedStateFromTheNextFrame)
{
    const std::string path = WriteGame("game.win", "SaveTest", 2);
    Debug_SetQueueEventHook(RecordDebugEvent);
    int32_t savedCounter = -1;
    bool loadOk = false;
    Seen seen;
    // The frame number is the script of this test: 3 sets the state, 10 saves it, 11 changes it
    // and switches rooms, 20 asks for the load, 21 looks at the result and 23 ends the game. The
    // test's own frame number runs on through the load, while the runner's counter goes back to
    // its saved value.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        BuiltinGameState& g = g_BuiltinGame;
        switch (g_game->frame) {
        case 3:
            g.score = 120;
            g.lives = 2;
            g.health = 55.5;
            SetCaption(&g.captionScore, "Points");
            Find(kCtrlId)->SetPosition(40, 50);
            Find(kFirstMoverId)->SetPosition(70, 80);
            g_DrawEventsEnabled = false;
            break;
        case 10:
            Call(c, "game_save", ksl::Value("slot.sav"));
            savedCounter = g_FrameCounter;
            break;
        case 11:
            g.score = 1;
            g.lives = 9;
            g.health = 1;
            SetCaption(&g.captionScore, "Changed");
            Find(kCtrlId)->SetPosition(1, 1);
            g_DrawEventsEnabled = true;
            RoomGoto(c, 1);
            break;
        // The key goes down one frame before the load, so that frame 20 can confirm it is held.
        case 19: IO_KeyDown('A', false); break;
        case 20:
            // Confirms the starting point of the load. Without it, room 0 and a released key in
            // frame 21 could come from a room change or key press that never worked, and would say
            // nothing about the load.
            loadOk = IO_KeyIsDown('A') && g_CurrentRoomIndex == 1;
            Call(c, "game_load", ksl::Value("slot.sav"));
            break;
        case 21:
            seen.room = g_CurrentRoomIndex;
            seen.ctrlX = Find(kCtrlId) ? Find(kCtrlId)->x : -1;
            seen.moverX = Find(kFirstMoverId) ? Find(kFirstMoverId)->x : -1;
            // This instance is expected to be gone: the saved state was taken in the first room,
            // before the switch.
            seen.secondMover = Find(kSecondMoverId) != nullptr;
            seen.keyDown = IO_KeyIsDown('A');
            seen.drawEvents = g_DrawEventsEnabled;
            seen.score = g.score;
            seen.lives = g.lives;
            seen.health = g.health;
            seen.caption = g.captionScore ? g.captionScore->text : "";
            seen.frameCounter = g_FrameCounter;
            break;
        case 23: GameEnd(c); break;
        default: break;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_TRUE(loadOk) << "frame 20 ran in the second room with the key down";
    EXPECT_EQ(seen.room, 0);
    EXPECT_EQ(seen.ctrlX, 40);
    EXPECT_EQ(seen.moverX, 70);
    EXPECT_FALSE(seen.secondMover);
    EXPECT_FALSE(seen.keyDown) << "a load clears the input";
    EXPECT_FALSE(seen.drawEvents);
    EXPECT_EQ(seen.score, 120);
    EXPECT_EQ(seen.lives, 2);
    EXPECT_EQ(seen.health, 55.5);
    EXPECT_EQ(seen.caption, "Points");
    EXPECT_EQ(seen.frameCounter, savedCounter);
    // The room change between the save and the load is game flow the debugger hears of too.
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "Save game"}, {2, "Room switch from rm_first to rm_second"}, {2, "Load game"}};
    // The whole list is compared, so an extra, missing or reordered event fails as well.
    EXPECT_EQ(g_debugEvents, expected);
}

// The first save holds score 5 and the second 6, and the running score stays 6 until frame 4. A
// score of 5 in frame 5 can therefore come only from a.sav: a second request in the same frame
// does not replace the first.
TEST_F(MainGameSaveTest, TwoLoadsInOneFrameLoadTheFirst)
{
    const std::string path = WriteGame("game.win");
    double scoreAfter = -1;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 2) {
            g_BuiltinGame.score = 5;
            Call(c, "game_save", ksl::Value("a.sav"));
            g_BuiltinGame.score = 6;
            Call(c, "game_save", ksl::Value("b.sav"));
        }
        if (g_game->frame == 4) {
            Call(c, "game_load", ksl::Value("a.sav"));
            Call(c, "game_load", ksl::Value("b.sav"));
        }
        if (g_game->frame == 5) {
            scoreAfter = g_BuiltinGame.score;
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(scoreAfter, 5);
}

// A directory is listed in no fixed order. The set makes the comparison independent of it and
// leaves out the folder part of each path.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The death test's child runs the test again up to the statement: the save it is killed in
// goes where the parent's variable says, and the child's own folder goes first.
void KillDuringSave(const std::string& ownFolder)
{
    const std::string target = std::getenv("PRISMVALE_KILLED_SAVE");
    // The process is about to be killed, so no TearDown will remove its folder. It stays only when
    // the target lies inside it, because the save then needs it.
    if (target.rfind(ownFolder + "/", 0) != 0) std::filesystem::remove_all(ownFolder);
    File_ReplaceWhole(target, [](int fd) {
        // Nine bytes reach the temporary file, then the process dies inside the callback, before
        // the replacement can take place. The return value is there only for the callback's
        // signature.
        File_WriteAll(fd, "half a sa", 9);
        raise(SIGKILL);
        return true;
    });
}

TEST_F(MainGameSaveTest, ASaveKilledHalfwayLeavesNoTemporaryOnceTheGameStartsAgain)
{
    const std::string area = dir + "/save";
    std::filesystem::create_directories(area);
    std::ofstream(area + "/slot.sav") << "previous";
    std::ofstream(area + "/slot.sav.backup") << "the player's";
    // Made by a process that is still running: a save under way in another copy of the game.
    const std::string live = "other.sav.~partial." + std::to_string(getppid()) + ".AbC123";
    // The number in the name is the process id of this test's parent, which is alive while the
    // test runs. Start-up has to tell this file from the temporary of a dead process.
    std::ofstream(area + "/" + live) << "under way";
    // The last argument, 0, keeps a value that is already set. The child runs this line again with
    // a folder of its own and must go on using the parent's path.
    setenv("PRISMVALE_KILLED_SAVE", (area + "/slot.sav").c_str(), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KillDuringSave(dir), testing::KilledBySignal(SIGKILL), "");
    unsetenv("PRISMVALE_KILLED_SAVE");
    // The four are the save, its backup, the live copy's file and the one temporary the killed
    // child left.
    ASSERT_EQ(Names(area).size(), 4u) << "the killed save left its temporary";

    const std::string path = WriteGame("game.win");
    // The game ends in its first step without saving, so the clean-up checked below is the work of
    // starting up alone.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Step") GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    const std::set<std::string> expected = {"slot.sav", "slot.sav.backup", live};
    EXPECT_EQ(Names(area), expected);
    std::string kept;
    std::getline(std::ifstream(area + "/slot.sav"), kept);
    EXPECT_EQ(kept, "previous");
}

TEST_F(MainGameSaveTest, ADamagedSaveLeavesTheRunningGameAsItWasAndLogsOneLine)
{
    const std::string path = WriteGame("game.win", "SaveTest", 2);
    struct Case {
        const char* name;
        // Bytes of the whole save kept, given where its virtual-key block starts.
        size_t (*keep)(size_t size, size_t keys);
    };
    // The flag of the second slot is the four bytes before the virtual keys. Keeping keys - 4
    // bytes drops exactly that flag, and keys - 6 also takes two bytes of the inactive count.
    const Case cases[] = {
        // The current room ends with its inactive count, then the second slot's flag.
        {"cut inside the current room", [](size_t, size_t keys) { return keys - 6; }},
        {"cut before the second room slot", [](size_t, size_t keys) { return keys - 4; }},
        {"cut inside the virtual keys", [](size_t size, size_t) { return size - 1; }},
    };
    struct Seen {
        bool ctrl = false;
        float ctrlX = 0;
        double score = 0;
        int32_t room = -1;
        std::string log;
    };
    std::vector<Seen> seen(std::size(cases));
    CaptureConsole capture;
    tagIConsole* released = nullptr;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        const int frame = g_game->frame;
        if (frame == 2) {
            Call(c, "game_save", ksl::Value("slot.sav"));
            std::ifstream in(dir + "/save/slot.sav", std::ios::binary);
            const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A failed assertion here leaves only the hook, not the test, and the frames go on.
            ASSERT_GT(whole.size(), 100u);
            // The block ends the save: its tag, its count (no keys or all 128) and 44 bytes a key.
            const size_t keys = whole.compare(whole.size() - 8, 4, "\x54\x03\0\0", 4) == 0
                                    ? whole.size() - 8
                                    : whole.size() - 8 - 128 * 44;
            // An empty key block is 8 bytes and a full one 8 + 128 * 44 = 5640, so the block
            // starts that far before the end of the save. Each case cuts its copy relative to that
            // place.
            for (size_t k = 0; k < std::size(cases); ++k)
                std::ofstream(dir + "/save/damaged" + std::to_string(k) + ".sav", std::ios::binary)
                    << whole.substr(0, cases[k].keep(whole.size(), keys));
            // These values are set after the save and are in none of the files, so a load that
            // applied even part of one would show.
            g_BuiltinGame.score = 77;
            Find(kCtrlId)->SetPosition(33, 44);
        }
        // Each case loads in one frame and is looked at in the next.
        const int k = (frame - 3) / 2;
        // Cases 0, 1 and 2 load in frames 3, 5 and 7 and are looked at in frames 4, 6 and 8; frame
        // 9 ends the game. The check for frame 3 is needed because (2 - 3) / 2 is 0 in integer
        // division, which would pass for the first case.
        if (frame >= 3 && k < int(std::size(cases)) && (frame - 3) % 2 == 0) {
            capture.text.clear();
            released = g_ReleaseLog;
            // The capture stays in place until the step of the next frame, so a line written after
            // the call returns is caught too.
            g_ReleaseLog = &capture;
            Call(c, "game_load", ksl::Value("damaged" + std::to_string(k) + ".sav"));
        } else if (frame >= 4 && (frame - 4) / 2 < int(std::size(cases)) && (frame - 4) % 2 == 0) {
            g_ReleaseLog = released;
            Seen& s = seen[size_t(frame - 4) / 2];
            s.ctrl = Find(kCtrlId) != nullptr;
            s.ctrlX = s.ctrl ? Find(kCtrlId)->x : -1;
            s.score = g_BuiltinGame.score;
            s.room = g_CurrentRoomIndex;
            s.log = capture.text;
        } else if (frame > 4) {
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_TRUE(seen[k].ctrl) << "the controller is still there";
        EXPECT_EQ(seen[k].ctrlX, 33);
        EXPECT_EQ(seen[k].score, 77);
        EXPECT_EQ(seen[k].room, 0);
        EXPECT_EQ(seen[k].log, "Game load failed: the saved game is damaged; nothing of it was loaded\n");
    }
}

// Game code names its globals; a member of the global object it did not name is no global of
// the game and is not saved.
class MainGameSaveGlobalsTest : public MainGameSaveTest {
protected:
    // The base fixture keeps pointers to these members. They are taken in the constructor's body,
    // when the members already exist, and stay good as long as the fixture does.
    MainGameSaveGlobalsTest() { extraVariables = {&best, &names, &scratch}; }
    ksl::Var best{"save_test_best", ksl::Scope::Global};
    ksl::Var names{"save_test_names", ksl::Scope::Global};
    ksl::Var scratch{"save_test_scratch"};
};

TEST_F(MainGameSaveGlobalsTest, NamedGlobalsComeBackWithTheLoad)
{
    const std::string path = WriteGame("game.win");
    struct Globals {
        double best = -1, scratch = -1;
        std::string first;
    } seen;
    // One action a frame: set in 2, save in 3, change in 4, load in 5, read in 6. The named number
    // goes back from 99 to 7 and the array element to its saved text, while the unnamed variable
    // keeps the 2 it was given after the save.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        ksl::ObjectRef global = c.global();
        switch (g_game->frame) {
        case 2:
            global[best] = 7;
            global[names][0] = "saved";
            global[scratch] = 1;
            break;
        case 3: Call(c, "game_save", ksl::Value("globals.sav")); break;
        case 4:
            global[best] = 99;
            global[names][0] = "changed";
            global[scratch] = 2;
            break;
        case 5: Call(c, "game_load", ksl::Value("globals.sav")); break;
        case 6:
            seen.best = global[best].real();
            seen.first = global[names][0].str();
            seen.scratch = global[scratch].real();
            GameEnd(c);
            break;
        default: break;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(seen.best, 7);
    EXPECT_EQ(seen.first, "saved");
    EXPECT_EQ(seen.scratch, 2);
}

}  // namespace
}  // namespace maingame
