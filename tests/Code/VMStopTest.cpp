// A stop asked for from outside (SIGTERM, SIGINT) leaves script code however it runs: plain and
// fused loops, a loop inside a try block (no script catch sees it), calls with no branch
// between them, in both the fast and the debug loop.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "runner/VM/VM_ExecInternal.h"
#include "runner/VM/VM_Stop.h"
#include "tests/Code/VMTestUtil.h"

namespace {

class VMStopTest : public VMFixture {
protected:
    void SetUp() override
    {
        VMFixture::SetUp();
        // Asks for the stop the way the signal handler does, from inside the script.
        Function_Add("vm_stop", [](RValue*, CInstance*, CInstance*, int, RValue*) { VM_RequestStop(SIGTERM); }, 0, 0);
    }
    void TearDown() override
    {
        VM_TakeStop();
        VMFixture::TearDown();
    }
    static std::string Id(const char* builtin) { return std::to_string(BuiltinIndexByName(builtin)); }
};

TEST_F(VMStopTest, AStopLeavesScriptCodeWhereverItRuns)
{
    const std::string stop = "call.i vm_stop, 0\npopz.v\n";
    // A 28-byte try block, then the given code and a 4-byte endless loop; the catch code after
    // them logs what it catches.
    const auto guarded = [](const std::string& code, int codeBytes) {
        return "pushi.e -1\nconv.i.v\npushi.e " + std::to_string(28 + codeBytes + 4) + "\nconv.i.v\ncall.i " +
               Id("@@try_hook@@") + ", 2\npopz.v\n" + code + "top:\nb top\n" +
               "call.i vm_log, 1\npopz.v\nexit.i\n";
    };
    // The try block does catch a script error there.
    ASSERT_TRUE(Load({{"failing", guarded("push.s \"failed\"\nconv.s.v\ncall.i vm_fail, 1\npopz.v\n", 24)}}));
    Run("failing");
    ASSERT_EQ(VMTestLog().size(), 1u);
    const std::vector<VMScript> scripts = {
        {"spin", stop + "top:\nb top\n"},
        // Counting towards argument 0 runs as fused compare-and-branch and add-into-local steps.
        {"count", stop + "pushi.e 0\npop.v.i local.i\ntop:\npushloc.v i\npush.v arg.0\nset.v.v lt\nbf done\n"
                         "pushloc.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushloc.v i\nret.v\n",
         1},
        {"guarded", guarded(stop, 12)},
        {"recurse", stop + "call.i recurse, 0\npopz.v\nexit.i\n"},
        {"native", stop + "push.s \"ran\"\nconv.s.v\ncall.i vm_log, 1\npopz.v\nexit.i\n"},
    };
    ASSERT_TRUE(Load(scripts));
    for (const bool debug : {false, true}) {
        VM_SetForceDebugLoop(debug);
        for (const VMScript& script : scripts) {
            SCOPED_TRACE(script.name + (debug ? " (debug loop)" : ""));
            VMTestLog().clear();
            int signal = 0;
            try {
                Run(script.name, {N(1e15)});
            } catch (const VMStopRequest& request) {
                signal = request.signal;
            }
            EXPECT_EQ(signal, SIGTERM);
            EXPECT_EQ(g_VMPendingStop, 0) << "the stop is taken as it leaves";
            EXPECT_EQ(g_VMCurrentFrame, nullptr);
            EXPECT_TRUE(VMTestLog().empty());
        }
    }
}

}  // namespace
