/*
 * Runs small scripts through the fixture's Run and checks their answers together with the state
 * they leave behind: array ownership, reference counts, the script frame chain and the
 * write-target depth. The scripts are defined first; the tests start them by their ksl_Script_
 * routines, and some scripts call others. A few globals carry facts out of a running script, so a
 * test reads them only after its run.
 */
#include <cstdio>
#include <source_location>

#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

// Scripts index members with v:: and one of these names, so each name has to be declared ahead of
// the scripts that use it.
KSL_VAR(count)
KSL_VAR(total)
KSL_VAR(items)

// Arrays: literals, element reads and writes that grow, built-ins over arrays.
KSL_SCRIPT(ksltest_sum)
{
    Value list = c.arg(0);
    Value sum = 0;
    const int n = ksl::array_length(c, list).i32();
    for (int i = 0; i < n; ++i) sum += list[i];
    return sum;
}

KSL_SCRIPT(ksltest_squares)
{
    Value out = ksl::CallNamed<"@@NewKSLArray@@">(c);
    // Each index equals the current length, so every write grows the array by one: an argument of
    // 4 gives 0, 1, 4, 9 before the text is pushed.
    for (int i = 0; i < c.arg(0).i32(); ++i) out[i] = i * i;
    ksl::array_push(c, out, "end");
    return out;
}

// Script-to-script calls, recursion included.
KSL_SCRIPT(ksltest_double) { return c.arg(0) * 2; }
// The inner result travels straight on as the outer argument: 2.5 becomes 5, then 10.
KSL_SCRIPT(ksltest_quadruple) { return ksltest_double(c, ksltest_double(c, c.arg(0))); }
KSL_SCRIPT(ksltest_echo) { return c.arg(0); }
// Its argument through a script call, and a text and a number converted at the call.
KSL_SCRIPT(ksltest_forward)
{
    Value text = ksltest_echo(c, "text");
    Value number = ksltest_echo(c, 7);
    // The message comes back as the result, so a lost argument shows up in the caller's comparison
    // with the value it sent.
    if (text.str() != "text" || number.real() != 7) return "converted arguments lost";
    return ksltest_echo(c, c.arg(0));
}
KSL_SCRIPT(ksltest_fib)
{
    Value n = c.arg(0);
    // 0 and 1 answer themselves and end the recursion; from there 15 adds up to 610.
    if (n < 2) return n;
    return ksltest_fib(c, n - 1) + ksltest_fib(c, n - 2);
}

// Members of self, and an array held in a member.
KSL_SCRIPT(ksltest_count_up)
{
    // Adding reads the member first, so a self without count raises here, before items is touched.
    c.self()[v::count] += 1;
    Value n = c.self()[v::count];
    // The count is already raised, so n - 1 is the zero-based slot: the first run writes 10 at
    // index 0, the second 20 at index 1.
    c.self()[v::items][n.i32() - 1] = n * 10;
    return n;
}

// Writes into an array it was given: the array is copied first unless this self owns it.
KSL_SCRIPT(ksltest_overwrite_first)
{
    Value list = c.arg(0);
    list[0] = 99;
    return list;
}

// Method values: a script bound to a struct runs with the struct as self.
KSL_SCRIPT(ksltest_read_total) { return c.self()[v::total]; }
KSL_SCRIPT(ksltest_call_bound)
{
    Value target = c.arg(0);
    Value method = c.method(ksl_Script_ksltest_read_total, target.object());
    return ksl::call(c, method);
}

// Exceptions: a thrown value, a runtime error, and a catch in between.
KSL_SCRIPT(ksltest_throw) { ksl::Throw(c.arg(0)); }
int g_failLine = 0;
KSL_SCRIPT(ksltest_fail)
{
    // The + 1 names the line of the call just below. Keep the two statements on adjacent lines, or
    // the expected stack trace no longer matches.
    g_failLine = static_cast<int>(std::source_location::current().line()) + 1;
    ksl::testFailed(c, "stopped");
    return {};
}

// These two are only compared as addresses; the frame they point to has ended by the time the test
// looks.
const ScriptFrame* g_headInHandler = nullptr;
const ScriptFrame* g_catcherFrame = nullptr;
KSL_SCRIPT(ksltest_catch)
{
    g_catcherFrame = c.scriptFrame();
    Value caught = "nothing";
    // ksltest_throw runs while the argument for ksltest_quadruple is being worked out, so the
    // exception leaves before the outer script's body starts.
    ksl::Try(
        c, [&] { ksltest_quadruple(c, ksltest_throw(c, c.arg(0))); },
        [&](Value error) {
            // Recorded inside the handler, because the frame of the script that threw must already
            // be unlinked at this point, not just after the catching script returns.
            g_headInHandler = g_ScriptFrameHead;
            caught = error;
        });
    return caught;
}

KSL_SCRIPT(ksltest_leaky) { return ksl::CallNamed<"ksl_test_leaky">(c); }
KSL_SCRIPT(ksltest_catch_leaky)
{
    // Called with 0, this serves as a reading of the current write-target depth.
    const int depth = GC_PopWriteTargets(0);
    Value same = false;
    // The built-in pushes a target and raises without popping it, so the depth matches in the
    // handler only if unwinding ksltest_leaky dropped that target.
    ksl::Try(c, [&] { ksltest_leaky(c); }, [&](Value) { same = GC_PopWriteTargets(0) == depth; });
    return same;
}

// There is no base case; the runtime's own stack check has to end it.
KSL_SCRIPT(ksltest_forever) { return ksltest_forever(c); }

KSL_VAR(listeners)

// The shape of the game's listener removal, over arrays: with the manager, find the record of
// (instance, function) and delete it.
KSL_SCRIPT(ksltest_remove_listener)
{
    // Inside the loop c.self() is the manager, while c.arg still reads this script's own
    // arguments.
    for (auto _ : ksl::With(c, c.arg(2))) {
        Value inst = c.arg(0), fn = c.arg(1);
        Value list = c.self()[v::listeners];
        if (!ksl::is_array(c, list)) break;
        const int n = ksl::array_length(c, list).i32();
        for (int i = 0; i < n; ++i) {
            Value rec = list[i];
            if (rec[0] == inst && rec[1] == fn) {
                // The loop bound n was read before the deletion, so leaving at once keeps i from
                // running past the shortened list. It also means one call removes at most one
                // record.
                ksl::array_delete(c, list, i, 1);
                break;
            }
        }
    }
    return {};
}

namespace {
using ksltest::ErrorOf;

// An array value of numbers written under the given owner.
Value Numbers(std::initializer_list<double> xs, int64_t owner)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, static_cast<int32_t>(xs.size()));
    int i = 0;
    for (double x : xs) a->items[i++] = RValue_Real(x);
    // The owner is what a later write checks to choose between changing this array and copying it,
    // so each test picks it on purpose.
    a->owner = owner;
    RValue v = RValue_Undefined();
    v.kind = KIND_ARRAY;
    v.pArray = a;
    return Value::Adopt(v);
}

class KslScripts : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        // Made after the base SetUp has noted the existing objects, so TearDown counts the struct
        // as new and deletes it.
        self = reinterpret_cast<CInstance*>(NewStruct());
    }
    CInstance* self = nullptr;
};

TEST_F(KslScripts, Arrays)
{
    Value squares = Run(ksl_Script_ksltest_squares, self, 4);
    EXPECT_EQ(squares.str(), "[ 0,1,4,9,\"end\" ]");

    // Owner 1 is not self's address, which is what makes the overwrite below go to a copy.
    Value numbers = Numbers({1, 2, 3.5}, 1);
    EXPECT_EQ(Run(ksl_Script_ksltest_sum, self, numbers).real(), 6.5);

    // The array belongs to another owner: the script writes into its own copy.
    Value written = Run(ksl_Script_ksltest_overwrite_first, self, numbers);
    EXPECT_EQ(written.str(), "[ 99,2,3.50 ]");
    EXPECT_EQ(numbers.str(), "[ 1,2,3.50 ]");
    // Owned by this self: written in place.
    Value owned = Numbers({1, 2}, static_cast<int64_t>(reinterpret_cast<intptr_t>(self)));
    // The result is dropped on purpose: the change has to be visible through the value that was
    // passed in.
    Run(ksl_Script_ksltest_overwrite_first, self, owned);
    EXPECT_EQ(owned.str(), "[ 99,2 ]");
}

TEST_F(KslScripts, ScriptToScriptCalls)
{
    const int64_t owner = g_CurrentArrayOwner;
    EXPECT_EQ(Run(ksl_Script_ksltest_quadruple, self, 2.5).real(), 10.0);
    EXPECT_EQ(Run(ksl_Script_ksltest_fib, self, 15).real(), 610.0);
    EXPECT_EQ(ksl::Frame::Depth(), 0);
    EXPECT_EQ(g_CurrentArrayOwner, owner) << "every frame gave back the array owner it found";
}

// Values that hold a reference cross a script call and its result without a reference gained or lost.
TEST_F(KslScripts, ScriptCallsPassAndAnswerReferencesOnce)
{
    Value numbers = Numbers({1, 2}, 1);
    const Value cases[] = {Value("words"), numbers, Value(2.5), Value()};
    // Read after cases is filled, since cases holds a reference of its own. Each out is gone at
    // the end of its pass, so the count must return to this number.
    const int32_t holders = numbers.v.pArray->refCount;
    for (const Value& in : cases) {
        Value out = Run(ksl_Script_ksltest_forward, self, in);
        EXPECT_EQ(out.str(), in.str());
    }
    EXPECT_EQ(numbers.v.pArray->refCount, holders);
}

TEST_F(KslScripts, MembersOfSelf)
{
    QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
    char address[32];
    // The error names the object by its address, so the expected message can only be built at run
    // time.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(object));
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_ksltest_count_up, self); }),
              std::string("Unable to get variable count from object ") + address + "\n")
        << "reading a member that was never set";

    Struct_SetReal(object, "count", 0, 7);
    EXPECT_EQ(Run(ksl_Script_ksltest_count_up, self).real(), 1.0);
    EXPECT_EQ(Run(ksl_Script_ksltest_count_up, self).real(), 2.0);
    EXPECT_EQ(Value::Copy(*object->FindMemberByName("items")).str(), "[ 10,20 ]") << "made by the first element write";
}

TEST_F(KslScripts, BoundMethodRunsOnItsStruct)
{
    QBObjectBase* target = NewStruct();
    Struct_SetReal(target, "total", 42, 7);
    // Self gets a different total, so running the method on the wrong object would answer 1
    // instead of 42.
    Struct_SetReal(reinterpret_cast<QBObjectBase*>(self), "total", 1, 7);
    EXPECT_EQ(Run(ksl_Script_ksltest_call_bound, self, Value::Object(target)).real(), 42.0);
}

TEST_F(KslScripts, CaughtExceptionLeavesTheCatchingFrameAtTheHead)
{
    Value caught = Run(ksl_Script_ksltest_catch, self, "thrown text");
    EXPECT_STREQ(caught.text(), "thrown text") << "a thrown value travels as it is";
    EXPECT_EQ(g_headInHandler, g_catcherFrame);
    EXPECT_EQ(g_ScriptFrameHead, nullptr);
    EXPECT_EQ(Run(ksl_Script_ksltest_catch_leaky, self).v.val, 1.0);
}

TEST_F(KslScripts, UncaughtErrorsReportTheLineAndRestoreEverything)
{
    const int depth = GC_PopWriteTargets(0);
    // Stays empty if nothing is raised, in which case the comparison after the try block fails.
    // ErrorOf would not do here, as the exception's stacktrace member is needed too.
    std::string trace;
    try {
        Run(ksl_Script_ksltest_fail, self);
    } catch (const QBKSLException& e) {
        EXPECT_STREQ(QBKSLException_Message(e), "stopped");
        const RValue* stack = e.value.pObj->FindMemberByName("stacktrace");
        // Stops the test before the first item is read if the member is absent, is not an array or
        // is empty.
        ASSERT_TRUE(stack && RValue_GetKind(stack) == KIND_ARRAY && stack->pArray->length >= 1);
        trace = RValue_GetStringOrEmpty(&stack->pArray->items[0]);
    }
    EXPECT_EQ(trace, "ksl_Script_ksltest_fail (line " + std::to_string(g_failLine) + ")");
    EXPECT_EQ(g_ScriptFrameHead, nullptr);

    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_ksltest_leaky, self); }), "leaky");
    EXPECT_EQ(GC_PopWriteTargets(0), depth) << "the frame gave back the write target the built-in left";
}

TEST_F(KslScripts, ListenerRemoval)
{
    QBObjectBase* manager = NewStruct();
    Value listeners = ksl::Value::Adopt(RValue_Undefined());
    // The value starts undefined; this first element write turns it into an array.
    listeners[0] = Numbers({1, 10}, 0);
    listeners[1] = Numbers({2, 20}, 0);
    // The manager's member and the local value share one array, so the removal can be checked
    // through the local.
    Struct_SetValue(manager, "listeners", &listeners.v, 7);
    // The record at index 1 matches both 2 and 20; the one at index 0 already differs in its
    // instance.
    Run(ksl_Script_ksltest_remove_listener, self, 2, 20, Value::Object(manager));
    EXPECT_EQ(listeners.str(), "[ [ 1,10 ] ]");
    Run(ksl_Script_ksltest_remove_listener, self, 2, 20, Value::Object(manager));
    EXPECT_EQ(listeners.length(), 1) << "nothing left to remove";
}

TEST_F(KslScripts, RunawayRecursionStops)
{
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_ksltest_forever, self); }),
              "Stack overflow detected - ksl_Script_ksltest_forever");
    // Depth and frame chain must both be empty again after the error has unwound the whole
    // recursion.
    EXPECT_EQ(ksl::Frame::Depth(), 0);
    EXPECT_EQ(g_ScriptFrameHead, nullptr);
}
}  // namespace
