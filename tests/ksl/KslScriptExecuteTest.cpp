// script_execute from game code runs a script id without the built-in's call; every other first
// argument, and a routine stood in behind the row, still gets the built-in's own answer.
#include <cmath>
#include <string>

#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Main.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_SCRIPT(ksltest_exec_pair) { return Value(c.argc() * 100 + (c.argc() > 0 ? c.arg(0).real() : 0)); }
KSL_SCRIPT(ksltest_exec_echo) { return c.arg(0); }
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
};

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
