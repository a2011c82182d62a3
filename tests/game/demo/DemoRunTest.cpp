// The recorded demo played whole on the shipped game: demo.raw (written at build time from
// game/data/demo/demo.txt) through "-playback", in the environment of game/data/demo/demo.env,
// from the warning to "quit game". The board and score at the end of the game and the save read
// back under the run's key equal the committed dump; a second run on the null device gives the
// same dump and byte-identical saves; frames of the headless device at 320 x 180 equal their
// goldens; and the program itself, run as the README's first command runs it, quits by itself.
// The headless run leaves out the draw events of the long stretch of play between the pause
// page and the end of the game (software rendering would take minutes); the null run draws
// every frame and must end in the same dump.
//
// After a change meant to alter the demo's course or pictures:
//   PRISMVALE_UPDATE_GOLDEN=1 ... --gtest_filter='DemoRun.*'
// rewrites the dump and the goldens (and fails); look at them, then commit them.
#include <json-c/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/ksl/Names.h"
#include "platform/window/WindowTesting.h"
#include "runner/Run/Run_Main.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr char kDump[] = "game/demo/demo_dump.txt";
constexpr char kKey[] = "Demo0Key1Of2The3Recorded4Game567";
// More than the demo needs: a demo that stops short of quitting shows as not quitting.
constexpr int kFrameLimit = 5500;
constexpr int kGameplayEnd = 4;

// Frames of the application surface taken on the headless device (harness frames: the record
// of frame n - 1 played).
const struct {
    int frame;
    const char* golden;
} kShots[] = {
    {268, "game/golden/demo_title.png"},
    {634, "game/golden/demo_falling_tetrad.png"},
    {785, "game/golden/demo_pause_page.png"},
    {4870, "game/golden/demo_endgame_card.png"},
};
// The frames of the headless run whose draw events are left out: play after the pause page,
// ending well before the game does (the menus' fades move on only as they draw).
constexpr int kUndrawnFrom = 800, kUndrawnTo = 4590;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "NAME=value" lines.
std::vector<std::pair<std::string, std::string>> ReadEnvironment(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> settings;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

// Every file under the folder by its path there, with its bytes.
std::map<std::string, std::string> Files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path());
    return files;
}

void Empty(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
}

class DemoRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        const std::string demo = shipped::BuildDir() + "/demo.raw";
        if (!shipped::Built(shipped::Game()) || !std::filesystem::exists(demo))
            GTEST_SKIP() << "the Prismvale target (which writes data.win and demo.raw) is not built";
        m_settings = ReadEnvironment(goldentest::GoldenPath("../game/data/demo/demo.env"));
        ASSERT_FALSE(m_settings.empty()) << "the demo's environment";
        m_settings.emplace_back("PRISMVALE_SAVE_SIGNING_KEY", kKey);
        for (const auto& [name, value] : m_settings) m_env.push_back(std::make_unique<xvfbtest::EnvValue>(name.c_str(), value.c_str()));
        UseShippedGame();
        // Nothing drives manual workers, so no music is decoded: nothing the run checks waits on it,
        // and no decoding threads compete with the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
        frameMicros = 1000000 / 60;
        m_demo = demo;
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        window::testing::ResetHeadlessWorld();
        m_env.clear();
        GameHarness::TearDown();
    }

    struct Played {
        int exitCode = -1;
        int lastFrame = 0;
        // Output and errors of the run.
        std::string output;
        // Board rows (top first), game_stats, score_log and level when the game ended.
        std::string end;
        std::map<std::string, std::string> saves;
    };
    // The demo from a fresh save area and Steam folder.
    Played Play(bool headless)
    {
        Empty(saveDir);
        Empty(steamDir);
        headlessDevice = headless;
        if (headless) {
            // A 320 x 180 display: the game's full screen is its own resolution.
            window::testing::SetHeadlessDisplays({{0, 0, 320, 180}});
            for (const auto& shot : kShots) Capture(shot.frame, Source::ApplicationSurface);
        }
        arguments = {"-playback", m_demo};
        Played p;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        p.exitCode = Run(kFrameLimit, [&](ksl::Frame& c, int frame) {
            p.lastFrame = frame;
            if (p.end.empty() && Get(Value(obj::game_obj), "state").real() == kGameplayEnd) p.end = EndOfGame(c);
            g_DrawEventsEnabled = !(headless && frame >= kUndrawnFrom && frame < kUndrawnTo);
        });
        g_DrawEventsEnabled = true;
        p.output = ::testing::internal::GetCapturedStdout();
        p.output += ::testing::internal::GetCapturedStderr();
        p.saves = Files(saveDir);
        return p;
    }
    std::string EndOfGame(ksl::Frame& c) const
    {
        std::ostringstream out;
        const Value game = obj::game_obj;
        const Value grid = Get(Value(obj::board_obj), "grid");
        const int w = ksl::ds_grid_width(c, grid).i32(), h = ksl::ds_grid_height(c, grid).i32();
        for (int y = h - 1; y >= 0; --y) {
            out << "row " << (y < 10 ? " " : "") << y << ":";
            for (int x = 0; x < w; ++x) out << " " << ksl::ds_grid_get(c, grid, x, y).str();
            out << "\n";
        }
        out << "game_stats " << Get(game, "game_stats").str() << "\n";
        const Value log = Get(game, "score_log");
        out << "score_log";
        for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i) out << " " << ksl::ds_list_find_value(c, log, i).str();
        out << "\nlevel " << Get(game, "level").str() << "\n";
        return out.str();
    }
    // The profile's save as the game reads it back under the run's key; empty when it does not
    // verify.
    std::string VerifiedSave()
    {
        std::string save;
        arguments.clear();
        headlessDevice = false;
        EXPECT_EQ(Run(1,
                      [&](ksl::Frame& c, int) {
                          const Value data = Call(c, "file_get_verified", "profiles/p1.sav");
                          if (!data.isUndefined()) save = ksl::json_encode(c, data).str();
                      }),
                  0);
        return save;
    }

    std::vector<std::pair<std::string, std::string>> m_settings;
    std::string m_demo;

private:
    std::vector<std::unique_ptr<xvfbtest::EnvValue>> m_env;
};

// A member of a JSON object by path ("high_scores", "marathon"); null when missing.
json_object* At(json_object* object, std::initializer_list<const char*> path)
{
    for (const char* name : path)
        if (!object || !json_object_object_get_ex(object, name, &object)) return nullptr;
    return object;
}

TEST_F(DemoRun, PlaysFromTheWarningToQuittingWithTheCommittedBoardScoreSaveAndPictures)
{
    const Played first = Play(true);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_LT(first.lastFrame, kFrameLimit) << "the game quits by itself";
    for (const char* bad : {"not implemented", "ERROR"})
        EXPECT_EQ(first.output.find(bad), std::string::npos) << bad << "\n" << first.output;
    ASSERT_FALSE(first.end.empty()) << "the game ended";
    for (const auto& shot : kShots) {
        const Image& image = Captured(shot.frame, Source::ApplicationSurface);
        ASSERT_EQ(image.width, 320) << shot.golden;
        ASSERT_EQ(image.height, 180) << shot.golden;
        goldentest::ExpectMatchesGolden(image.pixels, image.width, image.height, shot.golden, {8, 0});
    }

    for (const char* name : {"profiles/profiles.json", "profiles/p1.sav", "profiles/p1_settings.ini", "game_settings.ini"})
        EXPECT_EQ(first.saves.count(name), 1u) << name;
    json_object* profiles = json_tokener_parse(first.saves.count("profiles/profiles.json") ? first.saves.at("profiles/profiles.json").c_str() : "");
    json_object* players = At(profiles, {"player_list"});
    EXPECT_STREQ(players ? json_object_to_json_string_ext(players, JSON_C_TO_STRING_PLAIN) : "", "[\"P1\"]");
    json_object_put(profiles);

    const std::string save = VerifiedSave();
    ASSERT_FALSE(save.empty()) << "the save verifies under the run's key";
    json_object* data = json_tokener_parse(save.c_str());
    for (const char* stat : {"games_played", "games_played_marathon"}) {
        json_object* count = At(data, {stat});
        EXPECT_EQ(count ? json_object_get_int(count) : -1, 1) << stat;
    }
    // The final score: game_stats' third entry.
    json_object* stats = json_tokener_parse(first.end.substr(first.end.find("game_stats ") + 11).c_str());
    const int64_t score = stats && json_object_is_type(stats, json_type_array) ? json_object_get_int64(json_object_array_get_idx(stats, 2)) : -1;
    json_object_put(stats);
    json_object* best = At(data, {"high_scores", "marathon"});
    ASSERT_TRUE(best && json_object_is_type(best, json_type_array)) << save;
    EXPECT_EQ(json_object_get_int64(json_object_array_get_idx(best, 0)), score);
    int entries = 0;
    for (size_t i = 0; i < json_object_array_length(best); ++i) entries += json_object_get_int64(json_object_array_get_idx(best, i)) == score;
    EXPECT_EQ(entries, 1) << "recorded once: " << save;
    json_object_put(data);

    const std::string dump = first.end + "save " + save + "\n";
    if (goldentest::UpdatingGoldens()) {
        std::ofstream(goldentest::GoldenPath(kDump), std::ios::binary) << dump;
        ADD_FAILURE() << "dump written to " << goldentest::GoldenPath(kDump);
    } else {
        EXPECT_EQ(dump, ReadFile(goldentest::GoldenPath(kDump)));
    }

    const Played second = Play(false);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.end, first.end) << "the null device plays the same game";
    EXPECT_TRUE(second.saves == first.saves) << "byte-identical saves";
}

TEST_F(DemoRun, TheProgramPlaysItWithoutADisplayAndQuitsByItself)
{
    std::vector<std::pair<std::string, std::string>> env = m_settings;
    env.emplace_back("PRISMVALE_STEAM_DIR", steamDir);
    const ChildResult run = shipped::Run(shipped::Game(), {"-playback", m_demo}, env);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* bad : {"not implemented", "ERROR"})
        EXPECT_EQ((run.out + run.err).find(bad), std::string::npos) << bad << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("###game_end###0"), std::string::npos) << "quit_game ends it as game_end does";
}

// Every neighbour the game calls is the real one: no code entry of a placeholder is left.
TEST(DemoGameLibrary, HoldsNoPlaceholderCode)
{
    ksl::CompiledGame game;
    std::string error;
    ASSERT_TRUE(ksl::BuildCompiledGame(ksl::LibraryProvider({"game"}), &game, &error)) << error;
    std::vector<std::string> placeholders;
    for (const ksl::CodeDef* code : game.code)
        for (const char* prefix : {"ksl_Script_standin_", "ksl_Object_standin_"})
            if (std::string(code->name).rfind(prefix, 0) == 0) placeholders.push_back(code->name);
    EXPECT_EQ(placeholders, std::vector<std::string>{});
}

}  // namespace
}  // namespace gametest
