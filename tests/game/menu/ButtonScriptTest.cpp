// A script button run: its stored arguments by the button's length, nothing for lengths it does
// not take, and the self the script runs on.
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "tests/game/menu/MenuGame.h"

using ksl::Value;

// Declared so that the callee can be read back as v::menutest_script from the global that Rebind
// fills under the same name.
KSL_VAR(menutest_script)

namespace {
std::vector<int> g_selves;
}  // namespace

// An id of -1 records a self that is no instance, so such a run shows in the list of ids.
KSL_SCRIPT(menutest_mark)
{
    g_selves.push_back(c.selfInstance() ? c.selfInstance()->id : -1);
    return 5;
}

namespace menutest {
namespace {

using ButtonScriptTest = MenuGame;

// Each slot but the script's holds its index times 10, so a recorded argument tells where it came
// from: 30 is slot 3. Below length 3 the button holds no script at all.
Value Button(ksl::Frame& c, int length, const Value& script)
{
    Value button = ksl::array_create(c, 0);
    for (int i = 0; i < length; ++i) button[i] = i == 2 ? script : Value(i * 10);
    return button;
}

TEST_F(ButtonScriptTest, CallsWithTheStoredArgumentsByLength)
{
    Run(1, [&](ksl::Frame& c, int) {
        gametest::Recorder& script = Rebind(c, "menutest_script");
        // A script that answers 7 lets the undefined check below show that its result is not
        // passed on.
        script.answer = 7;
        const Value callee = c.global()[v::menutest_script];
        const struct {
            int length;
            std::string args;  // of the one call, "-" for none
        } cases[] = {
            {0, "-"}, {1, "-"}, {2, "-"}, {3, ""}, {4, "30"}, {11, "30 40 50 60 70 80 90 100"}, {12, "-"},
        };
        // The arguments start at slot 3, so length 11 passes slots 3 to 10, eight values. An empty
        // string means a call without arguments, which "-" keeps apart from no call.
        for (const auto& k : cases) {
            script.calls.clear();
            const Value answer = OnMenu(c, "execute_button_script", Button(c, k.length, callee));
            EXPECT_TRUE(answer.isUndefined()) << k.length;
            std::string args = "-";
            if (script.calls.size() == 1) {
                args.clear();
                for (const std::string& a : script.calls[0].args) args += (args.empty() ? "" : " ") + a;
            }
            EXPECT_LE(script.calls.size(), 1u);
            EXPECT_EQ(args, k.args) << k.length;
        }
        script.calls.clear();
        EXPECT_TRUE(OnMenu(c, "execute_button_script", 3).isUndefined());
        EXPECT_TRUE(script.calls.empty()) << "not an array";
    });
}

TEST_F(ButtonScriptTest, RunsScriptsAndMethodsOnTheirSelf)
{
    g_selves.clear();
    Run(1, [&](ksl::Frame& c, int) {
        const int menu = ksl::instance_find(c, obj::menu_obj, 0).i32();
        const int gameId = ksl::instance_find(c, obj::game_obj, 0).i32();
        const Value scriptId = ksl_code_menutest_mark.functionId();
        const Value unbound = c.method(ksl_Script_menutest_mark);
        Value bound;
        // Inside the loop self is the game object's instance, which the method is then bound to.
        for (auto _ : ksl::With(c, obj::game_obj)) bound = c.method(ksl_Script_menutest_mark, c.self().get());
        for (const Value& callee : {scriptId, unbound, bound}) OnMenu(c, "execute_button_script", Button(c, 3, callee));
        // The script id and the unbound method run on the caller's self, the menu; the bound one
        // keeps the game instance.
        EXPECT_EQ(g_selves, (std::vector<int>{menu, menu, gameId}));
    });
}

TEST_F(ButtonScriptTest, ActivationsPassTheValuesStoredAtBuildTime)
{
    Run(1, [&](ksl::Frame& c, int) {
        gametest::Recorder& script = Rebind(c, "menutest_script");
        const Value callee = c.global()[v::menutest_script];
        Value source = "before";
        Call(c, "create_menu_page", 3, 77);
        Call(c, "add_button_script", 3, "s", callee, source, 1);
        // Only the local changes here, so both runs must still pass "before".
        source = "after";
        const Value button = Value(Value(Value(Get(Value(obj::menu_obj), "pages"))[3])[2])[0];
        OnMenu(c, "execute_button_script", button);
        // The second run shows that the first did not use up the stored arguments.
        OnMenu(c, "execute_button_script", button);
        ASSERT_EQ(script.calls.size(), 2u);
        for (const gametest::RecordedCall& call : script.calls)
            EXPECT_EQ(call.args, (std::vector<std::string>{"before", "1"}));
    });
}

}  // namespace
}  // namespace menutest
