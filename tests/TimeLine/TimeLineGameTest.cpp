// Time lines made by game code: a writer-built game whose controller builds a time line of
// script moments with the built-ins and starts it through its built-in variables, run through
// the runner's entry without a display.
#include <string>
#include <vector>

#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/ChunkWriters.h"

namespace maingame {
namespace {

const char* const kScripts[] = {"tl_record", "tl_delete_own", "tl_clear_own"};
constexpr int kScriptCount = 3;

ksl::Value BuiltinVariable(ksl::Frame& c, const char* name)
{
    ksl::Value out;
    EXPECT_TRUE(Variable_GetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), ARRAY_NO_INDEX, &out.v)) << name;
    return out;
}

void SetBuiltinVariable(ksl::Frame& c, const char* name, ksl::Value value)
{
    EXPECT_TRUE(Variable_SetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), ARRAY_NO_INDEX, &value.v)) << name;
}

std::vector<std::unique_ptr<ksl::CodeDef>>* g_scriptCode = nullptr;

// Logs "<frame>:<script>:<event_type>/<event_number>/<event_object>"; script 1 then deletes
// the running time line and script 2 empties it.
template <int N>
RValue* MomentScript(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args)
{
    ksl::Frame c(*(*g_scriptCode)[N], self, other, argc, args, 1);
    const int type = BuiltinVariable(c, "event_type").i32();
    const int number = BuiltinVariable(c, "event_number").i32();
    const int object = BuiltinVariable(c, "event_object").i32();
    g_game->log.push_back(std::to_string(g_game->frame) + ":" + kScripts[N] + ":" + std::to_string(type) + "/" +
                          std::to_string(number) + "/" + std::to_string(object));
    if (N == 1) Do(c, "timeline_delete", object);
    if (N == 2) Do(c, "timeline_clear", object);
    return result;
}

class TimeLineGameTest : public MainGameTest {
protected:
    TimeLineGameTest()
    {
        using Routine = RValue* (*)(CInstance*, CInstance*, RValue*, int, RValue**);
        const Routine routines[kScriptCount] = {MomentScript<0>, MomentScript<1>, MomentScript<2>};
        for (int i = 0; i < kScriptCount; ++i) {
            names.push_back(std::string("ksl_Script_") + kScripts[i]);
            code.push_back(std::make_unique<ksl::CodeDef>(names.back().c_str(), reinterpret_cast<void (*)()>(routines[i])));
        }
        for (auto& c : code) extraCode.push_back(c.get());
        g_scriptCode = &code;
    }
    ~TimeLineGameTest() override { g_scriptCode = nullptr; }

    // The game, with one loaded time line ahead of those the game makes.
    std::string WriteTimeLineGame()
    {
        extraChunks = [this](datawriter::DataWriter& w) {
            std::vector<datawriter::ScriptDesc> scripts;
            for (int i = 0; i < kScriptCount; ++i) scripts.push_back({kScripts[i], uint32_t(CodeIndex(names[size_t(i)]))});
            datawriter::WriteScpt(w, scripts);
            datawriter::WriteTmln(w, {{"tl_loaded", {}}});
        };
        return WriteGame("game.win");
    }

    // At ctrl's Create: a new time line with these script moments (time, script), started at
    // position 0 with speed 1.
    void StartTimeLine(ksl::Frame& c, const std::vector<std::pair<int, int>>& moments, bool loop)
    {
        const ksl::Value tl = Do(c, "timeline_add");
        for (const auto& [time, script] : moments)
            Do(c, "timeline_moment_add_script", tl.real(), time, Script_FindIdByName(kScripts[script]));
        SetBuiltinVariable(c, "timeline_index", tl);
        SetBuiltinVariable(c, "timeline_position", 0);
        SetBuiltinVariable(c, "timeline_speed", 1);
        SetBuiltinVariable(c, "timeline_loop", loop);
        SetBuiltinVariable(c, "timeline_running", true);
    }

    std::vector<std::string> Moments() const
    {
        std::vector<std::string> out;
        for (const std::string& entry : game->log)
            if (entry.find(":tl_") != std::string::npos) out.push_back(entry);
        return out;
    }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<ksl::CodeDef>> code;
};

TEST_F(TimeLineGameTest, ScriptMomentsAddedByTheGameRunInTheStepsTheyAreCrossed)
{
    const std::string path = WriteTimeLineGame();
    game->hook = [this](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        // Added out of order: the time line keeps them sorted.
        if (event == "Create") StartTimeLine(c, {{5, 0}, {0, 0}, {1, 0}}, false);
        if (event == "Step" && g_game->frame == 8) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(Moments(), (std::vector<std::string>{"1:tl_record:100000/0/1", "2:tl_record:100000/1/1",
                                                   "6:tl_record:100000/5/1"}));
}

// The moment at 1 frees or empties its own looping time line: the pass ends cleanly, nothing
// of it runs again and no wrap brings the moment at 0 back.
TEST_F(TimeLineGameTest, AMomentThatDeletesOrClearsItsLoopingTimeLineEndsThePass)
{
    for (int script : {1, 2}) {
        SCOPED_TRACE(kScripts[script]);
        game->log.clear();
        game->frame = 0;
        const std::string path = WriteTimeLineGame();
        game->hook = [this, script](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl") return;
            if (event == "Create") StartTimeLine(c, {{0, 0}, {1, script}, {2, 0}}, true);
            if (event == "Step" && g_game->frame == 6) GameEnd(c);
        };
        EXPECT_EQ(Run({"-game", path}), 0);
        EXPECT_EQ(Moments(), (std::vector<std::string>{"1:tl_record:100000/0/1",
                                                       std::string("2:") + kScripts[script] + ":100000/1/1"}));
    }
}

}  // namespace
}  // namespace maingame
