// script_execute from game code runs a script id without the built-in's call; every other first
// argument, and a routine stood in behind the row, still gets the built-in's own answer. The
// script sees its call as the built-in makes it, and a stop or a profiled frame is handled as
// the built-in's call handles it.
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "runner/VM/VM_Stop.h"
#include "runner/Base/Profiler.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

namespace {
// What the script saw of its call: the current arguments and the running built-in's name.
struct Seen {
    int32_t argc = -1;
    double first = 0;
    std::string builtin;
};
Seen g_seen;
}  // namespace

KSL_SCRIPT(ksltest_exec_pair) { return Value(c.argc() * 100 + (c.argc() > 0 ? c.arg(0).real() : 0)); }
KSL_SCRIPT(ksltest_exec_echo) { return c.arg(0); }
KSL_SCRIPT(ksltest_exec_sees)
{
    g_seen = {g_ArgumentCount, g_ArgumentArea ? RValue_ToReal(g_ArgumentArea) : -1.0,
              g_CurrentBuiltinName ? g_CurrentBuiltinName : ""};
    return c.arg(0);
}
KSL_SCRIPT(ksltest_exec) { return ksl::script_execute(c, c.arg(0), c.arg(1)); }
KSL_SCRIPT(ksltest_exec_alone) { return ksl::script_execute(c, c.arg(0)); }

namespace {

std::string g_reached;

void Standing(RValue* result, CInstance*, CInstance*, int argc, RValue*)
{
    g_reached = std::string(g_CurrentBuiltinName) + "/" + std::to_string(argc);
    *result = RValue_Real(-7);
}

class KslScriptExecute : public ksltest::KslGame {
protected:
    Value Exec(const Value& id, const Value& x) { return Run(ksl_Script_ksltest_exec, nullptr, id, x); }
    static double Id(const char* script) { return Script_FindIdByName(script); }
    void TearDown() override
    {
        Profiler::Free();
        VM_TakeStop();
        ksltest::KslGame::TearDown();
    }
};

// The calls the frame's profile holds for a node of the given wire id; 0 without one.
uint32_t ProfiledCalls(uint32_t wireId)
{
    std::vector<uint8_t> bytes;
    ByteVectorReplyWriter writer(bytes);
    Profiler::WriteDebugData(writer);
    const auto word = [&](size_t i) {
        uint32_t v = 0;
        if ((i + 1) * 4 <= bytes.size()) std::memcpy(&v, &bytes[i * 4], 4);
        return v;
    };
    // Frames, three times, the node count, then five words a node: id, calls, time, child, sibling.
    const uint32_t count = word(4);
    for (uint32_t n = 0; n < count; ++n)
        if (word(5 + 5 * n) == wireId) return word(6 + 5 * n);
    return 0;
}

TEST_F(KslScriptExecute, EachFirstArgumentGetsTheBuiltInsAnswer)
{
    int32_t sqrtIndex = -1;
    ASSERT_TRUE(Function_FindByName("sqrt", &sqrtIndex));
    ASSERT_GE(Id("ksltest_exec_pair"), double(SCRIPT_ID_BASE));
    struct Case {
        const char* what;
        Value id;
        double want;
    };
    const Case cases[] = {
        {"a script id", Value(Id("ksltest_exec_pair")), 105},
        {"a script id with a fraction, converted as the built-in does", Value(Id("ksltest_exec_pair") + 0.25), 105},
        {"a built-in's index", Value(sqrtIndex), std::sqrt(5.0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Exec(c.id, Value(5)).real(), c.want) << c.what;
    EXPECT_EQ(Run(ksl_Script_ksltest_exec_alone, nullptr, Value(Id("ksltest_exec_pair"))).real(), 0.0)
        << "no arguments: the script sees none";

    const Value missing[] = {Value(SCRIPT_ID_BASE + 99999), Value(Function_Count() + 10)};
    for (const Value& id : missing)
        EXPECT_EQ(ksltest::ErrorOf([&] { Exec(id, Value(5)); }), "Trying to execute non-existing script.")
            << id.real();
    EXPECT_EQ(ksltest::ErrorOf([&] { Exec(Value("text"), Value(5)); }),
              ksltest::BuiltinError("script_execute", {Value("text"), Value(5)}))
        << "a text id fails as the built-in fails";
}

TEST_F(KslScriptExecute, ARoutineStoodInBehindTheRowIsCalledEvenForAScriptId)
{
    {
        ScopedBuiltinReplace stand("script_execute", Standing);
        EXPECT_EQ(Exec(Value(Id("ksltest_exec_pair")), Value(5)).real(), -7.0);
        EXPECT_EQ(g_reached, "script_execute/2");
    }
    EXPECT_EQ(Exec(Value(Id("ksltest_exec_pair")), Value(5)).real(), 105.0) << "the row's own routine is back";
}

TEST_F(KslScriptExecute, TheScriptSeesItsCallAsTheBuiltInMakesIt)
{
    int32_t row = -1;
    ASSERT_TRUE(Function_FindByName("script_execute", &row));
    for (const bool profiled : {false, true}) {
        SCOPED_TRACE(profiled ? "in a profiled frame" : "plain");
        if (profiled) {
            Profiler::Init(nullptr, 0);
            Profiler::SetEnabled(true);
            Profiler::BeginFrame();
        }
        const int32_t count = g_ArgumentCount;
        RValue* const area = g_ArgumentArea;
        const char* const name = g_CurrentBuiltinName;
        g_seen = {};
        EXPECT_EQ(Exec(Value(Id("ksltest_exec_sees")), Value(5)).real(), 5.0);
        EXPECT_EQ(g_seen.argc, 1);
        EXPECT_EQ(g_seen.first, 5.0);
        EXPECT_EQ(g_seen.builtin, "script_execute");
        EXPECT_EQ(g_ArgumentCount, count) << "the caller's arguments are current again";
        EXPECT_EQ(g_ArgumentArea, area);
        EXPECT_EQ(g_CurrentBuiltinName, name);
        if (profiled) {
            Profiler::EndFrame();
            EXPECT_EQ(ProfiledCalls(uint32_t(row)), 1u) << "the built-in's entry";
        }
    }
}

TEST_F(KslScriptExecute, APendingStopLeavesBeforeTheScriptRuns)
{
    g_seen = {};
    VM_RequestStop(SIGTERM);
    EXPECT_THROW(Exec(Value(Id("ksltest_exec_sees")), Value(5)), VMStopRequest);
    EXPECT_EQ(g_seen.argc, -1) << "the script did not run";
    EXPECT_EQ(g_VMPendingStop, 0) << "the stop was taken";
}

TEST_F(KslScriptExecute, AnIdRunsWhatTheLoadedGameNamesByIt)
{
    // Each game numbers its scripts from its own sorted names: after the caller, the second
    // script is the pair in one game, the echo in the next and nothing in the one after.
    struct Case {
        const char* what;
        std::vector<ksl::CodeDef*> scripts;
        double want;
    };
    const Case cases[] = {
        {"the pair", {&ksl_code_ksltest_exec_pair}, 105},
        {"the echo", {&ksl_code_ksltest_exec_echo}, 5},
        {"no script", {}, 0},
        {"the pair again", {&ksl_code_ksltest_exec_pair}, 105},
    };
    const Value second(SCRIPT_ID_BASE + 1);
    ksltest::ListProvider game;
    game.builtins = {&ksl::BuiltinSlotFor<"script_execute">::slot};
    for (const Case& c : cases) {
        ksl::UnloadGame();
        game.code = c.scripts;
        game.code.push_back(&ksl_code_ksltest_exec);
        ksl::SetProvider(&game);
        Load();
        if (c.scripts.empty())
            EXPECT_EQ(ksltest::ErrorOf([&] { Exec(second, Value(5)); }), "Trying to execute non-existing script.");
        else
            EXPECT_EQ(Exec(second, Value(5)).real(), c.want) << c.what;
    }
}

TEST_F(KslScriptExecute, AValuePassedThroughAndReturnedKeepsItsReferencesBalanced)
{
    const Value kept("kept");
    {
        const Value back = Exec(Value(Id("ksltest_exec_echo")), kept);
        EXPECT_EQ(back.v.pString, kept.v.pString);
        EXPECT_EQ(kept.v.pString->refCount.load(), 2);
    }
    EXPECT_EQ(kept.v.pString->refCount.load(), 1);
}

}  // namespace
