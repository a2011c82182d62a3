// The runner from its entry to its exit code over a writer-built game with compiled events.
#include <csignal>
#include <fstream>
#include <sstream>

#include "runner/Run/Run_Commands.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;

TEST_F(MainGameTest, PlaysTwoRoomsInPhaseOrderAndEndsWithGameEndsCode)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") AlarmSet(c, 0, 2);
        if (event == "Step" && g_game->frame == 3) RoomGoto(c, 1);
        if (event == "Step" && g_game->frame == 5) GameEnd(c, 3);
    };
    EXPECT_EQ(Run({"-game", path}), 3);

    EXPECT_EQ(Frame(0), (Entries{"ctrl:PreCreate", "ctrl:Create", "mover:Create", "ctrl:GameStart", "ctrl:RoomStart"}));
    const Entries plain{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Step",
                        "ctrl:EndStep",   "mover:EndStep",   "mover:Draw", "ctrl:Draw"};
    EXPECT_EQ(Frame(1), plain);
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Alarm0", "ctrl:Step", "mover:Step",
                                 "ctrl:EndStep", "mover:EndStep", "mover:Draw", "ctrl:Draw"}));
    // The room change ends the step after Step; the persistent controller moves along.
    EXPECT_EQ(Frame(3), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "ctrl:RoomEnd", "mover:Create",
                                 "ctrl:RoomStart"}));
    EXPECT_EQ(Frame(4), plain);
    EXPECT_EQ(Frame(5), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "global:GameEndCode", "ctrl:RoomEnd",
                                 "ctrl:GameEnd"}));
    EXPECT_TRUE(Frame(6).empty());
}

TEST_F(MainGameTest, GameEndWithoutACodeExitsWithZeroAndRunsTheGameEndCodeOnce)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "EndStep" && g_game->frame == 2) {
            GameEnd(c);
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Step", "ctrl:EndStep",
                                 "global:GameEndCode", "ctrl:RoomEnd", "ctrl:GameEnd"}))
        << "the game-end code runs once, with the global object as self";
}

TEST_F(MainGameTest, HeadlessRunsTheCreationEventsAndNoFrame)
{
    const std::string path = WriteGame("game.win");
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(game->log, (Entries{"0:ctrl:PreCreate", "0:ctrl:Create", "0:mover:Create", "0:ctrl:GameStart",
                                  "0:ctrl:RoomStart"}));
}

TEST_F(MainGameTest, NoReadableGameFileExitsWithOne)
{
    EXPECT_EQ(Run({"-headless"}), 1) << "no game file at all";
    EXPECT_EQ(Run({"-headless", "-game", dir + "/missing.win"}), 1) << "a game file that cannot be read";
    EXPECT_TRUE(game->log.empty());
}

TEST_F(MainGameTest, ADataFileThatDoesNotLoadShutsDownNormally)
{
    const std::string path = dir + "/damaged.win";
    std::ofstream(path) << "FORM but nothing a loader could read";
    EXPECT_EQ(Run({"-game", path}), 0) << "a load failure leaves the running flag clear; no frame runs";
    EXPECT_TRUE(game->log.empty());
}

TEST_F(MainGameTest, AGameWithAnExitGameRestartsIntoItInProcess)
{
    const std::string first = WriteGame("first.win", "GameA");
    const std::string second = WriteGame("second dir.win", "GameB");
    std::vector<std::string> projects;
    game->hook = [&projects](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GameStart") projects.push_back(g_GameHeader.projectName ? g_GameHeader.projectName : "");
        if (event == "Step") GameEnd(c, int(projects.size()) * 10);
    };
    EXPECT_EQ(Run({"-game", first, "-exit", second}), 20) << "the exit code is the last game's";
    EXPECT_EQ(projects, (std::vector<std::string>{"GameA", "GameB"}));
    EXPECT_EQ(std::string(CommandLine_Get()), "-game \"" + second + "\"");
    EXPECT_EQ(CommandLine_ArgumentCount(), 2);
}

TEST_F(MainGameTest, QuitSignalsEndTheLoopLikeAQuitMessage)
{
    const std::string path = WriteGame("game.win");
    StartUp_SetHandleSignals(true);
    for (int signal : {SIGINT, SIGTERM}) {
        game->log.clear();
        game->frame = 0;
        game->hook = [signal](ksl::Frame&, const std::string& object, const std::string& event) {
            if (object == "ctrl" && event == "Step" && g_game->frame == 2) std::raise(signal);
        };
        EXPECT_EQ(Run({"-game", path}), 0) << signal;
        // The frame in progress finishes; then the game ends as after a quit message.
        EXPECT_EQ(Frame(2).back(), "ctrl:GameEnd") << signal;
        EXPECT_TRUE(g_Quit);
        EXPECT_TRUE(Frame(3).empty());
    }
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL) << "the runner's handlers are gone after it returns";
}

TEST_F(MainGameTest, TheStartUpLogLinesAppearInOrder)
{
    const std::string path = WriteGame("game.win");
    const std::string debugFile = dir + "/debug.txt";
    EXPECT_EQ(Run({"-game", path, "-headless", "-debugoutput", debugFile}), 0);
    std::ifstream in(debugFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const char* const lines[] = {"Create Error Form\n",
                                 "*     Quib Games Runner v1.0(999)[r32908]    *\n",
                                 "RunnerLoadGame: ",
                                 "Get Resolution\n",
                                 "HighScore..Game..Math..",
                                 "Fini\n",
                                 "SavePrePend = ",
                                 "Create Window\n",
                                 "Init Graphics\n",
                                 "GR_D3D_Init()\n",
                                 "IO Init\n",
                                 "Process Messages\n",
                                 "Splash!\n",
                                 "Start Frame\n",
                                 "Part Create Textures\n",
                                 "Debug Init Remote Interface\n",
                                 "VM Init\n",
                                 "Create Load Form\n",
                                 "Do The Work\n",
                                 "LoadGameData()\n",
                                 "PrepareGame()\n",
                                 "Finished PrepareGame() \n",
                                 "Run_Start\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found + 1;
    }
}

}  // namespace
}  // namespace maingame
