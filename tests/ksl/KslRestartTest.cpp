// A game the program plays twice in one process ("-exit" names the game it restarts into) from
// one build of its compiled code, as the shipped program builds it once: each load has a script
// table and constructor statics of its own, and a constructor's first run in the second load
// defines its methods on the new statics again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/ScriptError.h"
#include "tests/TestSupport/ProjectGame.h"

KSL_CONSTRUCTOR(restarttest_Counter) { return {}; }
KSL_METHOD(restarttest_Counter, count) { return 3; }

namespace {

constexpr char kProject[] = R"({
  "header": {"project_name": "Restart", "major": 2, "game_speed": 60},
  "scripts": [
    {"name": "ksl_Script_restarttest_Counter", "constructor": true, "code": {"compiled": "ksl_Script_restarttest_Counter"}},
    {"name": "ksl_Script_anon_restarttest_Counter_count", "code": {"compiled": "ksl_Script_anon_restarttest_Counter_count"}}],
  "objects": [{"name": "obj_ctrl", "events": [{"type": "Create", "code": {"compiled": "ksl_Object_obj_ctrl_Create_0"}}]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_ctrl"}]}]
})";

using projectgame::g_code;

// What each load's `new restarttest_Counter().count()` answered, or the error it raised.
std::vector<std::string> s_counts;

void CtrlCreate(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Create_0"), self, other, 0, nullptr, 1);
    try {
        const ksl::Value counter = restarttest_Counter(c);
        s_counts.push_back(std::to_string(ksl::callMember(c, counter, ksl_method_restarttest_Counter_count.member).i32()));
    } catch (const QBKSLException& e) {
        s_counts.push_back(QBKSLException_Message(e));
    }
    projectgame::GameEnd(c);
}

class KslRestart : public projectgame::ProjectGameTest {};

TEST_F(KslRestart, ASecondLoadOfTheSameBuildGivesTheConstructorsTheirMethods)
{
    s_counts.clear();
    code->Add("ksl_Object_obj_ctrl_Create_0", CtrlCreate);
    code->linked = {&ksl_ctor_restarttest_Counter.code};
    code->methods = {&ksl_method_restarttest_Counter_count};
    EXPECT_EQ(Play(kProject, true), 0);
    EXPECT_EQ(s_counts, (std::vector<std::string>{"3", "3"}));
}

}  // namespace
