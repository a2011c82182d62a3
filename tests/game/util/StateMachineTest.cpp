/*
 * Drives the script constructors State and StateMachine through the runtime and checks which
 * callbacks run, and in what order. Each test callback adds its state's label and its own name to
 * s_calls, so the path of control reads as one string, such as "a.stop b.start" for a change from
 * a to b. The fixture makes labelled states, builds a machine from one and reads back its
 * active_state. The log is shared by the whole file, so it is emptied before each test and again
 * before a step that is checked by itself.
 */
#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Object/ScriptRef.h"
#include "tests/game/util/UtilGame.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(State)
KSL_DECLARE_CONSTRUCTOR(StateMachine)
KSL_VAR(smtest_label)

namespace {
std::vector<std::string> s_calls;
void Record(ksl::Frame& c, const char* callback)
{
    // The label is read from self, the state the method is bound to. A callback bound to the wrong
    // state would therefore show up under the wrong label.
    s_calls.push_back(Value(c.self()[v::smtest_label]).str() + "." + callback);
}
}  // namespace

// Callbacks a user puts into a State, each logging "<label>.<callback>".
KSL_SCRIPT(smtest_start)
{
    Record(c, "start");
    return {};
}
KSL_SCRIPT(smtest_run)
{
    Record(c, "run");
    return {};
}
KSL_SCRIPT(smtest_stop)
{
    Record(c, "stop");
    return {};
}
KSL_SCRIPT(smtest_fail)
{
    // The error raised here travels up through Change, and StackTracesNameTheMethods catches it.
    ksl::testFailed(c, "callback failed");
    return {};
}
KSL_SCRIPT(smtest_new_state) { return State(c); }
// Without an argument the constructor is called with none at all, which is how a test gets a
// machine without a state.
KSL_SCRIPT(smtest_new_machine) { return c.argc() == 0 ? StateMachine(c) : StateMachine(c, c.arg(0)); }

namespace {
using ksltest::ErrorOf;

// The two literals join into one name. It is compared with the start of a trace line, so it has to
// match to the last character.
constexpr char kChangeCodeName[] =
    "ksl_Script_anon_StateMachine_ksl_GlobalScript_simple_state_machine_340229_StateMachine_ksl_GlobalScript_simple_"
    "state_machine";

class GameStateMachine : public UtilGame {
protected:
    // s_calls outlives the fixture, so calls of an earlier test would otherwise stay in the log.
    void SetUp() override
    {
        UtilGame::SetUp();
        s_calls.clear();
    }

    // A State whose callbacks log under the label.
    Value LoggingState(const char* label)
    {
        Value state = Run(ksl_Script_smtest_new_state, nullptr);
        // The label has to be there before any callback runs, since Record reads it. Release hands
        // the string over to the member, so the temporary Value does not free it.
        QBObjectBase* object = state.object();
        *object->GetOrAddMemberByName("smtest_label") = Value(label).Release();
        Bind(object, "start", ksl_Script_smtest_start);
        Bind(object, "run", ksl_Script_smtest_run);
        Bind(object, "stop", ksl_Script_smtest_stop);
        return state;
    }
    static void Bind(QBObjectBase* state, const char* callback, ScriptRoutine routine)
    {
        RValue* cell = state->GetOrAddMemberByName(callback);
        // A new State already has default callbacks in these members, so the old value is freed
        // before the new method is written over it.
        RValue_Free(cell);
        VM_MakeMethod(cell, routine, state);
    }
    Value Machine(const Value& state)
    {
        Value machine = Run(ksl_Script_smtest_new_machine, nullptr, state);
        // Splits the log: "a.start |" means that start ran during construction. A test that clears
        // the log afterwards loses the mark too.
        s_calls.push_back("|");
        return machine;
    }
    static QBObjectBase* Active(const Value& machine)
    {
        // Gives null when the member is missing or holds no object, so a comparison with a state
        // then fails without a crash.
        const RValue* cell = machine.object()->FindMemberByName("active_state");
        return cell && cell->kind == KIND_OBJECT ? cell->pObj : nullptr;
    }
    static std::string Calls()
    {
        std::string out;
        for (const std::string& call : s_calls) out += (out.empty() ? "" : " ") + call;
        return out;
    }
};

// Construction runs start and nothing else; a run callback at that point would appear before the
// mark.
TEST_F(GameStateMachine, ConstructionStartsTheInitialStateOnce)
{
    const Value a = LoggingState("a");
    const Value machine = Machine(a);
    EXPECT_EQ(Calls(), "a.start |");
    EXPECT_EQ(Active(machine), a.object());
    EXPECT_STREQ(machine.object()->className, "ksl_Script_StateMachine");
    EXPECT_STREQ(a.object()->className, "ksl_Script_State");
}

TEST_F(GameStateMachine, Transitions)
{
    const Value a = LoggingState("a"), b = LoggingState("b");
    // An undefined argument means that the method is called without one. The active pointer refers
    // to a or b, which live as long as the test.
    struct Step {
        const char* method;
        Value argument;
        const char* calls;
        const Value* active;
    };
    // The steps build on each other: after Stop the active state is still b, which is why the
    // following Run logs b.run and Init logs b.start.
    const Step steps[] = {
        {"Run", Value(), "a.run", &a},
        {"Change", b, "a.stop b.start", &b},  // no run
        {"Change", b, "b.stop b.start", &b},  // to the active state: left and entered again
        {"Stop", Value(), "b.stop", &b},      // the active state stays
        {"Run", Value(), "b.run", &b},
        {"Init", Value(), "b.start", &b},
    };
    const Value machine = Machine(a);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        s_calls.clear();
        const Value result = step.argument.isUndefined() ? CallStatic(machine, step.method)
                                                         : CallStatic(machine, step.method, step.argument);
        EXPECT_TRUE(result.isUndefined());
        EXPECT_EQ(Calls(), step.calls);
        EXPECT_EQ(Active(machine), step.active->object());
    }
}

// Keeps the pointers made by the first construction and compares them after a second one, so
// methods made anew for each machine would be noticed.
TEST_F(GameStateMachine, MethodsAreMadeOnceInTheStatics)
{
    const Value first = Machine(LoggingState("a"));
    QBObjectBase* statics = first.object()->prototype;
    ASSERT_NE(statics, nullptr);
    std::vector<QBObjectBase*> made;
    for (const char* name : {"Init", "Run", "Change", "Stop"}) made.push_back(statics->FindMemberByName(name)->pObj);
    const Value second = Machine(LoggingState("b"));
    EXPECT_EQ(second.object()->prototype, statics);
    size_t i = 0;
    for (const char* name : {"Init", "Run", "Change", "Stop"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statics->FindMemberByName(name)->pObj, made[i]) << "made by the first construction";
        // One method object serves all machines, so it must not be tied to the machine that was
        // built first.
        EXPECT_EQ(static_cast<CScriptRef*>(made[i])->boundValue.kind, KIND_UNSET) << "no bound self";
        // A copy in the instance itself would hide the shared method, so neither machine may have
        // one.
        EXPECT_FALSE(first.object()->HasMember(name));
        EXPECT_FALSE(second.object()->HasMember(name));
        ++i;
    }
}

// The opposite of the machine's methods: each State gets its own three, bound to itself, so two
// states never share one.
TEST_F(GameStateMachine, DefaultCallbacksAreBoundToTheirOwnState)
{
    const Value s = Run(ksl_Script_smtest_new_state, nullptr), t = Run(ksl_Script_smtest_new_state, nullptr);
    for (const char* callback : {"start", "run", "stop"}) {
        SCOPED_TRACE(callback);
        auto* mine = static_cast<CScriptRef*>(s.object()->FindMemberByName(callback)->pObj);
        auto* theirs = static_cast<CScriptRef*>(t.object()->FindMemberByName(callback)->pObj);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(mine->boundValue.pObj, s.object());
        EXPECT_EQ(theirs->boundValue.pObj, t.object());
    }
    // With the defaults a machine only remembers its state.
    const Value machine = Machine(s);
    EXPECT_TRUE(CallStatic(machine, "Change", t).isUndefined());
    EXPECT_EQ(Active(machine), t.object());
    // The default callbacks log nothing, so after a construction and a Change only the mark is
    // left.
    EXPECT_EQ(Calls(), "|");
}

TEST_F(GameStateMachine, UndefinedStateFailsAtTheFirstCallback)
{
    // The constructor starts its state at once, so a missing state already fails there and not at
    // a later Run.
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_smtest_new_machine, nullptr); }), "I32 argument is undefined");
    const Value a = LoggingState("a");
    const Value machine = Machine(a);
    // Removes "a.start |", so the log shows only what Change did before it failed.
    s_calls.clear();
    EXPECT_EQ(ErrorOf([&] { CallStatic(machine, "Change"); }), "I32 argument is undefined");
    EXPECT_EQ(Calls(), "a.stop") << "the old state was left first";
}

TEST_F(GameStateMachine, StackTracesNameTheMethods)
{
    const Value a = LoggingState("a"), failing = LoggingState("f");
    // Replaces the logging start set by LoggingState; the other two callbacks stay.
    Bind(failing.object(), "start", ksl_Script_smtest_fail);
    const Value machine = Machine(a);
    std::vector<std::string> trace;
    try {
        // If nothing is thrown the trace stays empty, and the size check after the block reports
        // it.
        CallStatic(machine, "Change", failing);
    } catch (const QBKSLException& e) {
        const RValue* stack = e.value.pObj->FindMemberByName("stacktrace");
        ASSERT_TRUE(stack && RValue_GetKind(stack) == KIND_ARRAY);
        // Copied out while the exception is alive, because its value cannot be used after the
        // catch block.
        for (int32_t i = 0; i < stack->pArray->length; ++i)
            trace.push_back(RValue_GetStringOrEmpty(&stack->pArray->items[i]));
    }
    // The innermost call comes first: the failing callback, then the Change that called it.
    ASSERT_EQ(trace.size(), 2u);
    // Only the start of the entry is compared, so the number after "line" may change.
    EXPECT_EQ(trace[0].rfind("ksl_Script_smtest_fail (line ", 0), 0u) << trace[0];
    EXPECT_EQ(trace[1].rfind(std::string(kChangeCodeName).append(" (line "), 0), 0u) << trace[1];
}
}  // namespace
