// A game with an extension, run by the runner: initialise runs at game start before the first
// room, finalise at game end after the game-end events, and a restart runs both.
#include <filesystem>

#include "platform/os/SharedLibrary.h"
#include "tests/Extension/ExtensionTestSupport.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/ExtensionWriter.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;

// Runs a whole game whose EXTN chunk names two functions of the test library, one for start and
// one for end. The library counts its own calls, so the tests read what happened from the library
// itself.
class ExtensionGameTest : public MainGameTest {
protected:
    void SetUp() override
    {
        // The base goes first: the copies below go into its dir, beside the game file.
        MainGameTest::SetUp();
        for (const char* name : {kTestExtension, kTestExtensionDependency})
            std::filesystem::copy_file(std::filesystem::path(PRISMVALE_TEST_EXTENSION_DIR) / name,
                                       std::filesystem::path(dir) / name);
        // Stored here and run only when WriteGame builds the file, so SetUp must come before
        // WriteGame.
        extraChunks = [](datawriter::DataWriter& w) {
            datawriter::ExtensionPackageDesc package;
            package.name = "Counter";
            datawriter::ExtensionFileDesc file;
            file.fileName = "libprismvale_test_ext.dll";
            file.initFunction = "started";
            file.finalFunction = "ended";
            datawriter::ExtensionFunctionDesc started, ended;
            started.name = "started";
            started.externalName = "ext_started";
            ended.name = "ended";
            ended.id = 1;
            ended.externalName = "ext_ended";
            file.functions = {started, ended};
            package.files.push_back(file);
            datawriter::WriteExtn(w, {package});
        };
    }
    void TearDown() override
    {
        // The run installed the module's hooks; they go with the test.
        ExtensionHooks reset;
        // The reset object lives to the closing brace, so its destructor clears hooks, packages
        // and definitions after the base has torn down.
        MainGameTest::TearDown();
    }
    // "starts,ends" from the library the runner loaded (the same path gives the same module).
    std::string Counts()
    {
        void* module = os::OpenSharedLibrary((dir + "/" + kTestExtension).c_str(), nullptr);
        auto counts = reinterpret_cast<const char* (*)()>(os::FindSharedLibrarySymbol(module, "ext_counts"));
        // Copied into a string before the close, as the characters belong to the library.
        std::string text = counts ? counts() : "not loaded";
        os::CloseSharedLibrary(module);
        return text;
    }
};

// Counts by step: start gives 1,0; the first GameEnd still reads 1,0 because finalise comes after
// it; the restart then finalises and initialises, giving 2,1; only after Run is the last finalise
// seen, as 2,2.
TEST_F(ExtensionGameTest, InitialiseAtGameStartFinaliseAtGameEndAndARestartRunsBoth)
{
    const std::string path = WriteGame("game.win");
    bool restarted = false;
    Entries seen;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GameStart" || event == "GameEnd") seen.push_back(event + " " + Counts());
        // The flag keeps it to one restart even if frame 2 comes round again.
        if (event == "Step" && g_game->frame == 2 && !restarted) {
            restarted = true;
            GameRestart(c);
        }
        if (event == "EndStep" && g_game->frame == 4) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(seen, (Entries{"GameStart 1,0", "GameEnd 1,0", "GameStart 2,1", "GameEnd 2,1"}));
    EXPECT_EQ(Counts(), "2,2");
}

// Counts opens the library itself if need be, so "0,0" shows that neither function ran, not that
// the runner loaded the library.
TEST_F(ExtensionGameTest, WithExtOnTheCommandLineNativeFunctionsAreNotCalled)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "EndStep" && g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path, "-ext"}), 0);
    EXPECT_EQ(Counts(), "0,0");
}

}  // namespace
}  // namespace maingame
