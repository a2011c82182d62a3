// script_execute, script_execute_ext, script_exists and script_get_name over the scripts of the
// linked test game and the registered built-ins.
#include <string>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Main.h"
#include "tests/Function/ValueCalls.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;
using valuecalls::Call;
using valuecalls::Error;

// Answers its argument count, and its first argument's text when it has one.
KSL_SCRIPT(ksltest_describe_args)
{
    // Without arguments the result is the number 0 rather than text, so the test that passes none
    // reads it with real().
    if (c.argc() == 0) return 0;
    return ksl::string(c, c.argc()) + ":" + ksl::string(c, c.arg(0));
}

KSL_SCRIPT(ksltest_array_of_args)
{
    Value out = ksl::CallNamed<"@@NewKSLArray@@">(c);
    // Arguments are stored in ascending order, so element i of the array is argument i; the slice
    // tests below count on that.
    for (int i = 0; i < c.argc(); ++i) out[i] = c.arg(i);
    return out;
}

KSL_SCRIPT(ksltest_first_arg) { return c.arg(0); }

KSL_SCRIPT(ksltest_method_of) { return ksl::method(c, Value(), c.arg(0)); }

namespace {

class ScriptBuiltins : public ksltest::KslGame {
protected:
    static int32_t ScriptId(const char* name) { return Script_FindIdByName(name); }
    static int32_t BuiltinIndex(const char* name)
    {
        // The lookup's return value is dropped. The -1 set here is what a caller gets if the
        // lookup leaves id alone.
        int32_t id = -1;
        Function_FindByName(name, &id);
        return id;
    }
};

TEST_F(ScriptBuiltins, ExecuteRunsScriptsAndBuiltInsByIdAndRefusesAnythingElse)
{
    const int32_t describe = ScriptId("ksltest_describe_args");
    ASSERT_GE(describe, FUNCTION_SCRIPT_BASE);
    // The script id is not handed on: of the three values given, the script sees "a" and 2, so it
    // counts two.
    EXPECT_STREQ(Call("script_execute", {describe, "a", 2}).text(), "2:a");
    EXPECT_EQ(Call("script_execute", {describe}).real(), 0.0);
    EXPECT_EQ(Call("script_execute", {BuiltinIndex("sqrt"), 16}).real(), 4.0) << "below the script base: a built-in";
    EXPECT_EQ(Call("script_execute", {BuiltinIndex("ksl_test_probe"), 1, 2, 3}).real(), 3.0);
    // These ids sit on the edges: one past the last built-in, one below the script base, a
    // negative, and one past the last script. The last id equals 3 * FUNCTION_SCRIPT_BASE plus the
    // script's index, so a lookup that kept only the remainder by the base would wrongly find the
    // script.
    for (int32_t id : {Function_Count(), FUNCTION_SCRIPT_BASE - 1, -1, FUNCTION_SCRIPT_BASE + Script_Count(),
                       2 * FUNCTION_SCRIPT_BASE + describe})
        EXPECT_EQ(Error("script_execute", {id}), "Trying to execute non-existing script.") << id;
    // Only the fact that an error is raised is checked here, not its wording.
    EXPECT_EQ(Error("script_execute", {Value("not a number")}).empty(), false);
}

TEST_F(ScriptBuiltins, ExecuteExtPassesASliceOfTheArray)
{
    const int32_t probe = BuiltinIndex("ksl_test_probe");
    Value five = Run(ksl_Script_ksltest_array_of_args, nullptr, 1, 2, 3, 4, 5);
    struct Case {
        // What follows the function id: the array, then an optional offset and an optional count.
        std::vector<Value> extra;
        double count;
    };
    // With five elements, offset 2 leaves 5 - 2 = 3, and a count of 10 is cut to those 3. An
    // offset equal to the length, a negative count, a missing array and a value that is no array
    // each pass no arguments.
    const Case cases[] = {
        {{five}, 5}, {{five, 2}, 3}, {{five, 2, 10}, 3}, {{five, 1, 2}, 2},
        {{five, 5}, 0}, {{five, 0, -1}, 0}, {{}, 0}, {{Value(7), 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Value> args{probe};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Call("script_execute_ext", args).real(), c.count) << args.size();
    }
    // The length itself is a valid offset, as the {five, 5} case shows, so 6 is the first one
    // refused.
    EXPECT_EQ(Error("script_execute_ext", {probe, five, 6}), "array base offset 6 is out of range 0..5");
    EXPECT_EQ(Error("script_execute_ext", {probe, five, -1}), "array base offset -1 is out of range 0..5");
    EXPECT_EQ(Error("script_execute_ext", {FUNCTION_SCRIPT_BASE - 1, five}), "Trying to execute non-existing script.");
}

TEST_F(ScriptBuiltins, ExecuteExtHandsScriptsCopiesAndKeepsReferenceCountsBalanced)
{
    Value text("shared text");
    RefCountedString* record = text.v.pString;
    Value args = Run(ksl_Script_ksltest_array_of_args, nullptr, text, 2);
    // Read after the array is built, so the references the test itself keeps are already in the
    // number and only a leftover of the call can change it.
    const int32_t held = record->refCount.load();
    EXPECT_STREQ(Call("script_execute_ext", {ScriptId("ksltest_describe_args"), args}).text(), "2:shared text");
    EXPECT_EQ(record->refCount.load(), held) << "the script's copies were released";
}

// A string passed through either built-in and handed back as the result holds one reference
// more while the result lives, and none once it is gone.
TEST_F(ScriptBuiltins, AStringPassedThroughAndReturnedIsReleasedWithTheResult)
{
    Value text("passed along");
    RefCountedString* record = text.v.pString;
    const int32_t first = ScriptId("ksltest_first_arg");
    Value wrapped = Run(ksl_Script_ksltest_array_of_args, nullptr, text);
    const struct {
        const char* name;
        std::vector<Value> args;
    } cases[] = {
        {"script_execute", {first, text}},
        {"script_execute", {first, text, wrapped}},
        {"script_execute_ext", {first, wrapped}},
        {"script_execute_ext", {first, wrapped, 0, 1}},
    };
    // The case table holds copies of the string and the array too, so the baseline must be taken
    // after the table is filled.
    const int32_t held = record->refCount.load();
    for (const auto& c : cases) {
        Value result = Call(c.name, c.args);
        // Comparing the record and not the characters shows that the same string came back, not a
        // duplicate of it.
        EXPECT_EQ(result.v.pString, record) << c.name;
        EXPECT_EQ(record->refCount.load(), held + 1) << c.name << ": the result's reference only";
        // Dropping the result first is what brings the count back to the baseline.
        result = Value();
        EXPECT_EQ(record->refCount.load(), held) << c.name;
    }
}

TEST_F(ScriptBuiltins, ExecuteWithoutAnIdRaisesTheArgumentCountError)
{
    // The id is the one argument that must be there; script_execute_ext given an id alone runs
    // with no arguments.
    for (const char* name : {"script_execute", "script_execute_ext"})
        EXPECT_EQ(Error(name, {}), std::string(name) + "() - wrong number of arguments");
}

TEST_F(ScriptBuiltins, ResourceRowsOfAreasNotYetBuiltRaiseNotImplemented)
{
    // Whichever rows are still placeholders: each names itself.
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const BuiltinFunctionEntry& entry = Function_Entries()[i];
        // Placeholders are found by their shared routine, so no list of names needs upkeep. If no
        // row uses it, the test passes without checking any.
        if (entry.routine == Function_NotImplemented) {
            EXPECT_EQ(Error(entry.Name(), {}), std::string("not implemented: ") + entry.Name());
        }
    }
}

TEST_F(ScriptBuiltins, ExistsAndGetNameCoverScriptsBuiltInsAndNothing)
{
    const int32_t describe = ScriptId("ksltest_describe_args");
    const int32_t index = describe - FUNCTION_SCRIPT_BASE;
    EXPECT_EQ(Call("script_exists", {describe}).real(), 1.0);
    EXPECT_EQ(Call("script_exists", {index}).real(), 1.0) << "an index is accepted too";
    EXPECT_EQ(Call("script_exists", {FUNCTION_SCRIPT_BASE + Script_Count()}).real(), 0.0);
    EXPECT_EQ(Call("script_exists", {-1}).real(), 0.0);

    EXPECT_STREQ(Call("script_get_name", {describe}).text(), "ksltest_describe_args");
    EXPECT_STREQ(Call("script_get_name", {BuiltinIndex("sqrt")}).text(), "sqrt");
    // An id past the last script answers "<undefined>", while the ids below the script base in the
    // next loop answer "<unknown>".
    EXPECT_STREQ(Call("script_get_name", {FUNCTION_SCRIPT_BASE + Script_Count()}).text(), "<undefined>");
    for (int32_t id : {-5, Function_Count(), FUNCTION_SCRIPT_BASE - 1})
        EXPECT_STREQ(Call("script_get_name", {id}).text(), "<unknown>") << id;
    Value method = Run(ksl_Script_ksltest_method_of, nullptr, describe);
    EXPECT_STREQ(Call("script_get_name", {method}).text(), "ksltest_describe_args") << "a method names its script";
}

}  // namespace
