// The fast loop runs some instruction sequences as one step (compare and branch, arithmetic
// into a local) and has fast forms of some instructions; whatever the operands hold, both loops must give the same results and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/Code/VMTestUtil.h"

namespace {

// Counting up to argument 0: the increment takes the loop's branch back.
constexpr const char* kCountLoop =
    "pushi.e 0\npop.v.i local.i\ntop:\npushloc.v i\npush.v arg.0\nset.v.v lt\nbf done\n"
    "pushloc.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushloc.v i\nret.v\n";

class VMFusedTest : public VMFixture {
protected:
    // The result text, or the fatal error's text after "fatal: ", or the script error's.
    std::string Outcome(const char* name, std::vector<Value> args)
    {
        try {
            return TextOf(Run(name, std::move(args)).v);
        } catch (const VMFatal& fatal) {
            return "fatal: " + fatal.message;
        } catch (const QBKSLException& e) {
            return "thrown: " + std::string(RValue_GetStringOrEmpty(&e.value));
        }
    }
};

TEST_F(VMFusedTest, FusedSequencesMatchSingleSteps)
{
    const std::vector<VMScript> scripts = {
        // Argument against argument, then a local against an immediate, each with bf and bt.
        {"cmp", "push.v arg.0\npush.v arg.1\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
                "no:\npush.v arg.0\npop.v.v local.x\npushloc.v x\npushi.e 2\nset.i.v ge\nbt yes\n"
                "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 2\nconv.i.v\nret.v\n",
         2},
        // A local and an argument summed into a local, multiplied onto the stack, added into a local.
        {"sum", "push.v arg.0\npop.v.v local.x\npushloc.v x\npush.v arg.1\nadd.v.v\npop.v.v local.y\n"
                "pushloc.v y\npushloc.v x\npush.v arg.1\nmul.v.v\nadd.v.v\npop.v.v local.z\npushloc.v z\nret.v\n",
         2},
        // The target local holds a string before a number is stored over it.
        {"over", "push.v arg.1\npop.v.v local.y\npush.v arg.0\npushi.e 1\nsub.i.v\npop.v.v local.y\n"
                 "pushloc.v y\nret.v\n",
         2},
        // Reading a local never set.
        {"unset", "pushloc.v x\npushi.e 1\nadd.i.v\npop.v.v local.x\npushi.e 0\nconv.i.v\nret.v\n", 0},
        {"unset_cmp", "pushloc.v x\npushi.e 1\nset.i.v lt\nbf end\nend:\npushi.e 0\nconv.i.v\nret.v\n", 0},
        {"loop", kCountLoop, 1},
        // t = t + i * 3 with t and i from the arguments.
        {"acc", "push.v arg.0\npop.v.v local.t\npush.v arg.1\npop.v.v local.i\npushloc.v t\npushloc.v i\n"
                "pushi.e 3\nmul.i.v\nadd.v.v\npop.v.v local.t\npushloc.v t\nret.v\n",
         2},
        // The fast form of conv.v.i, alone and after pushloc.v.
        {"toint", "push.v arg.0\nconv.v.i\nconv.i.v\nret.v\n", 1},
        {"local_toint", "push.v arg.0\npop.v.v local.x\npushloc.v x\nconv.v.i\nconv.i.v\nret.v\n", 1},
        // a[0] = argument 0, then a[argument 1] read through a local index.
        {"element", "push.v arg.0\npushi.e 0\npop.v.v local.a[]\npush.v arg.1\npop.v.v local.k\n"
                    "pushloc.v k\nconv.v.i\npush.v local.a[]\nret.v\n",
         2},
        // A missing argument pads with undefined.
        {"missing", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v\n", 2},
        // Limits written in the code: counting up to push.i 5, then a test against push.d 7.5.
        {"limits", "push.v arg.0\npop.v.v local.i\ntop:\npushloc.v i\npush.i 5\nset.i.v lt\nbf done\n"
                   "pushloc.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushloc.v i\npush.d 7.5\n"
                   "set.d.v gt\nbt big\npushloc.v i\nret.v\nbig:\npush.d 100\nconv.d.v\nret.v\n",
         1},
        // The first write of a local, from an argument and an immediate.
        {"first", "push.v arg.0\npushi.e 2\nmul.i.v\npop.v.v local.y\npushloc.v y\nret.v\n", 1},
        // add.v.v of two values left on the stack, as of two calls' results: alone, then before ret.v.
        {"add", "push.v arg.0\npush.v arg.1\nadd.v.v\npush.v arg.0\nadd.v.v\nret.v\n", 2},
        // An argument returned as it is, from a call and at the end of the run; one past the count.
        {"ret_arg", "push.v arg.0\nret.v\n", 1},
        {"ret_call", "push.v arg.0\ncall.i ret_arg, 1\nret.v\n", 1},
        {"ret_far", "push.v arg.1\nret.v\n", 1},
    };
    ASSERT_TRUE(Load(scripts));
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        {"cmp", {N(1), N(2)}, "1"},
        {"cmp", {N(2), N(1)}, "2"},
        {"cmp", {N(0.30000000000000004), N(0.3)}, "0"},
        {"cmp", {N(nan), N(1)}, "0"},
        {"cmp", {S("a"), S("b")}, "1"},
        {"cmp", {S("b"), S("a")}, "thrown: "},
        {"sum", {N(2), N(3)}, "11"},
        {"sum", {S("a"), N(2)}, "fatal: "},
        {"sum", {N(1.5), S("2.7")}, "5.5"},
        {"over", {N(5), S("text")}, "4"},
        {"over", {S("x"), S("text")}, "thrown: "},
        {"loop", {N(5000)}, "5000"},
        {"loop", {N(nan)}, "0"},
        {"loop", {S("3")}, "3"},
        {"acc", {N(1), N(2)}, "7"},
        {"acc", {B(true), N(0.5)}, "2.50"},
        {"acc", {S("a"), N(2)}, "fatal: "},
        {"acc", {N(1), S("x")}, "fatal: "},
        {"acc", {U(), N(2)}, "fatal: "},
        {"toint", {N(-2.9)}, "-2"},
        {"toint", {N(nan)}, "-2147483648"},
        {"toint", {B(true)}, "1"},
        {"toint", {S("7")}, "7"},
        {"toint", {U()}, "fatal: "},
        {"local_toint", {N(-2.9)}, "-2"},
        {"local_toint", {N(1e10)}, "-2147483648"},
        {"local_toint", {S("7")}, "7"},
        {"local_toint", {U()}, "fatal: "},
        {"element", {N(4), N(0.5)}, "4"},
        {"element", {S("s"), N(0)}, "s"},
        {"element", {N(4), N(1)}, "fatal: "},
        {"element", {N(4), N(-1)}, "fatal: "},
        {"element", {N(4), S("0")}, "4"},
        {"missing", {N(3)}, "fatal: "},
        {"missing", {N(3), N(1)}, "2"},
        {"limits", {N(0)}, "5"},
        {"limits", {N(4.5)}, "5.50"},
        {"limits", {N(9)}, "100"},
        {"limits", {N(nan)}, "NaN"},
        {"limits", {B(true)}, "5"},
        {"limits", {S("3")}, "fatal: "},
        {"limits", {U()}, "undefined"},
        {"first", {N(3)}, "6"},
        {"first", {S("a")}, "fatal: "},
        {"add", {N(1.5), N(2)}, "5"},
        {"add", {N(nan), N(1)}, "NaN"},
        {"add", {S("a"), S("b")}, "aba"},
        {"add", {N(1), S("b")}, "thrown: "},
        {"add", {B(true), N(2)}, "4"},
        {"add", {N(2), U()}, "fatal: "},
        {"ret_arg", {N(2.5)}, "2.50"},
        {"ret_arg", {S("s")}, "s"},
        {"ret_call", {N(4)}, "4"},
        {"ret_call", {S("t")}, "t"},
        {"ret_call", {B(true)}, "1"},
        {"ret_far", {N(1)}, ""},
    };
    for (const auto& c : cases) {
        std::string fast, debug;
        VM_SetForceDebugLoop(false);
        fast = Outcome(c.name, c.args);
        VM_SetForceDebugLoop(true);
        debug = Outcome(c.name, c.args);
        VM_SetForceDebugLoop(false);
        SCOPED_TRACE(std::string(c.name) + " " + TextOf(c.args[0].v));
        EXPECT_EQ(fast, debug);
        EXPECT_EQ(fast.substr(0, c.expected.size()), c.expected);
    }
    for (const char* name : {"unset", "unset_cmp"}) {
        SCOPED_TRACE(name);
        const std::string fast = Outcome(name, {});
        VM_SetForceDebugLoop(true);
        const std::string debug = Outcome(name, {});
        VM_SetForceDebugLoop(false);
        EXPECT_NE(fast.find("not set before reading it"), std::string::npos) << fast;
        EXPECT_EQ(fast, debug);
    }
}

int s_pumpRuns = 0;

// The fast forms keep the branch count to themselves between handlers: both loops must count
// every branch and run the message pump at the same counts.
TEST_F(VMFusedTest, BranchesAreCountedAndPumpedAlike)
{
    ASSERT_TRUE(Load({{"loop", kCountLoop, 1}}));
    VM_SetMessagePump([] { ++s_pumpRuns; });
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        VM_SetForceDebugLoop(debug);
        s_pumpRuns = 0;
        const uint64_t before = VM_GetCounters().branches;
        EXPECT_EQ(Run("loop", {N(5000)}).v.val, 5000.0);
        const uint64_t after = VM_GetCounters().branches;
        // bf and b per step, and the bf that leaves.
        EXPECT_EQ(after - before, 2u * 5000u + 1u);
        EXPECT_EQ(uint64_t(s_pumpRuns), after / 4096 - before / 4096);
    }
    VM_SetForceDebugLoop(false);
    VM_SetMessagePump(nullptr);
}

}  // namespace
