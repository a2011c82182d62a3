// Variable push and pop by scope, argument scopes, computed members, the bad-references switch
// and the array break sub-operations.
#include <gtest/gtest.h>

#include <string>

#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Variable.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Access.h"
#include "tests/Code/VMTestUtil.h"

namespace {

// Runs short assembly scripts that read and write variables through each scope, and checks the
// value returned, the log or the exact error text. A test loads its scripts, runs them by name and
// looks at what came back: FatalOf catches the interpreter's fatal errors, ScriptErrorOf the
// errors raised as script errors, and a test names the kind it expects by which one it calls. IdOf
// is meaningful only after Load, because names get their ids from the loaded file and another load
// may number them differently.
class VMVariableTest : public VMFixture {
protected:
    // The id the loader gave a name.
    static int32_t IdOf(const char* name) { return Variable_FindSlotForName(name); }
};

TEST_F(VMVariableTest, ReadingAnUnsetLocal)
{
    // Both scripts read the same never-written local through two push forms, which report it with
    // different messages.
    ASSERT_TRUE(Load({{"fast", "pushloc.v never\nret.v\n"}, {"scoped", "push.v local.never\nret.v\n"}}));
    const int32_t id = IdOf("never");
    EXPECT_EQ(FatalOf("fast"), "local variable never(" + std::to_string(id) + ") not set before reading it.");
    EXPECT_EQ(FatalOf("scoped"),
              "Variable <unknown_object>.never(" + std::to_string(id) + ", -2147483648) not set before reading it.");
}

TEST_F(VMVariableTest, LocalsWrittenAndReadBack)
{
    // In "locals" the string b is pushed before the number a, so b is the left operand of the add.
    // "sum" adds i from 0 to 99 and leaves the loop when i reaches 100, giving 4950.
    ASSERT_TRUE(Load({{"locals", R"(
        pushi.e 5
        conv.i.v
        pop.v.v local.a          ; the fast local pop
        push.s "x"
        pop.v.s local.b
        push.v local.b
        pushloc.v a
        add.v.v                  ; a string on the left of a number is not accepted
        ret.v
    )"},
                      {"sum", R"(
        pushi.e 0
        pop.v.i local.i
        pushi.e 0
        pop.v.i local.total
    loop:
        pushloc.v i
        pushi.e 100
        set.i.v lt
        bf done
        pushloc.v total
        pushloc.v i
        add.v.v
        pop.v.v local.total
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b loop
    done:
        pushloc.v total
        ret.v
    )"}}));
    // The failure has to come from the add: had either local not been stored, its read would have
    // stopped the script earlier with a "not set before reading it" message.
    EXPECT_EQ(FatalOf("locals"), "DoAdd :: Execution Error");
    EXPECT_EQ(Run("sum").v.val, 4950.0);
}

TEST_F(VMVariableTest, ArgumentScopes)
{
    // The script is given two arguments, so argument3 lies past the end and reads as undefined in
    // both scopes instead of failing. For argument[] the index 0 is pushed first and picks "a".
    ASSERT_TRUE(Load({{"args", R"(
        push.v arguments.argument3
        call.i vm_log, 1
        popz.v
        push.v builtin.argument3
        call.i vm_log, 1
        popz.v
        push.v arguments.argument1
        call.i vm_log, 1
        popz.v
        pushi.e 0
        push.v arguments.argument[]
        call.i vm_log, 1
        popz.v
        push.v arg.1
        call.i vm_log, 1
        popz.v
        push.s "w"
        pop.v.s arg.0
        push.v builtin.argument0
        ret.v
    )"}}));
    Value result = Run("args", {S("a"), S("b")});
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"undefined", "undefined", "b", "a", "b"}));
    // The write went to arg.0 and the read came from builtin.argument0, so "w" shows that both
    // names reach the same argument.
    EXPECT_EQ(Text(result), "w");
}

TEST_F(VMVariableTest, AllScopeReadsTheFirstInstanceAndCannotBeWritten)
{
    // Must be set before Load, which writes these names into the data file; obj_a gets index 0,
    // the object index the instances below are made with.
    objects = {"obj_a"};
    ASSERT_TRUE(Load({{"read", "push.v all.hp\nret.v\n"}, {"write", "pushi.e 1\npop.v.i all.hp\n"}}));
    CInstance* first = MakeInstance(0);
    CInstance* second = MakeInstance(0);
    RValue hp = RValue_Real(10), other = RValue_Real(20);
    // The values differ so that the read tells which instance it reached. They are set from here
    // by id, since a script cannot write through the all scope.
    Variable_SetOnObject(reinterpret_cast<QBObjectBase*>(first), IdOf("hp"), ARRAY_NO_INDEX, &hp);
    Variable_SetOnObject(reinterpret_cast<QBObjectBase*>(second), IdOf("hp"), ARRAY_NO_INDEX, &other);
    EXPECT_EQ(Run("read").v.val, 10.0);
    EXPECT_EQ(FatalOf("write"), "Pop :: Execution Error - Variable references invalid object (-3).hp");
}

TEST_F(VMVariableTest, UndefinedTargetsAndTheBadReferencesSwitch)
{
    // A target access takes its object from the top of the stack. In "write" the value 1 therefore
    // lies below the target, and the undefined argument is the target in both scripts.
    ASSERT_TRUE(Load({{"read", "push.v arg.0\npush.v target.foo\nret.v\n"},
                      {"write", "pushi.e 1\nconv.i.v\npush.v arg.0\npop.v.v target.foo\n"}}));
    const std::string message =
        "Variable <unknown_object>.foo(" + std::to_string(IdOf("foo")) + ", -2147483648) cannot be resolved.";
    EXPECT_EQ(ScriptErrorOf("read", {U()}), message);
    EXPECT_EQ(ScriptErrorOf("write", {U()}), message);
    // With the switch on, the same two scripts run to their end: the read gives undefined and the
    // write raises no error.
    g_VMBadRefsIgnore = true;
    Value read = Run("read", {U()});
    EXPECT_EQ(KindOf(read), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(ScriptErrorOf("write", {U()}), "");
    // The switch is a global, so it is put back before the test ends. A failed EXPECT above still
    // gets here; a failed ASSERT would return early and leave it on.
    g_VMBadRefsIgnore = false;
}

TEST_F(VMVariableTest, StructTargetsAndComputedMembers)
{
    // The stack order is value, then key, then target on top. "set" and "store" push the value
    // first, and the reads leave it out.
    ASSERT_TRUE(Load({
        {"set", "pushi.e 9\nconv.i.v\npush.v arg.0\npop.v.v target.score\npush.v arg.0\npush.v target.score\nret.v\n"},
        // key below target: the key 2.9 reads element 2 of an array.
        {"element", "push.d 2.9\nconv.d.v\npush.v arg.0\npush.v member.0\nret.v\n"},
        {"named", "push.s \"k\"\nconv.s.v\npush.v arg.0\npush.v member.0\nret.v\n"},
        {"store", "pushi.e 4\nconv.i.v\npush.s \"k\"\nconv.s.v\npush.v arg.0\npop.v.v member.0\n"},
    }));
    Value object;
    VM_NewStruct(&object.v);
    EXPECT_EQ(Run("set", {object}).v.val, 9.0);
    EXPECT_EQ(Run("element", {Numbers({10, 11, 12, 13})}).v.val, 12.0);
    // Has to run before "named": both get the same struct, and the 4 stored under "k" here is what
    // the next run reads back.
    Run("store", {object});
    EXPECT_EQ(Run("named", {object}).v.val, 4.0);
}

TEST_F(VMVariableTest, ArrayIndexChecks)
{
    // The argument is converted to an integer before the check, and chkindex leaves it on the
    // stack, which is why popz.i follows.
    ASSERT_TRUE(Load({
        {"check", "push.v arg.0\nconv.v.i\nchkindex\npopz.i\n"},
    }));
    // 31999 is the highest index accepted and 32000 the first refused; a negative index has its
    // own message.
    EXPECT_EQ(FatalOf("check", {N(31999)}), "");
    EXPECT_EQ(FatalOf("check", {N(32000)}), "Array index must be < 32000");
    EXPECT_EQ(FatalOf("check", {N(-1)}), "Array index must be positive");
}

TEST_F(VMVariableTest, PushacGrowsTheArrayAndPopafStores)
{
    // The script returns nothing. It changes the caller's array in place, so the checks look at
    // that array afterwards.
    ASSERT_TRUE(Load({{"grow", R"(
        push.v arg.0
        pushi.e 3
        pushac              ; element 3 becomes an empty array, the entry a reference to it
        pushi.e 1
        conv.i.v
        ; value, reference, index: the value goes into element 1 of element 3
        pop.e.v 4, 0
        pushi.e 1
        popaf
    )"}}));
    Value array = Numbers({});
    Run("grow", {array});
    // Storing at element 3 of an empty array makes its length 4. This is an ASSERT because the
    // next line reads items[3], which would be out of bounds in a shorter array.
    ASSERT_EQ(array.v.pArray->length, 4);
    const RValue& inner = array.v.pArray->items[3];
    ASSERT_EQ(RValue_GetKind(&inner), uint32_t(KIND_ARRAY));
    // Only element 1 was stored, so the inner array grew from 0 to 2 entries.
    ASSERT_EQ(inner.pArray->length, 2);
    EXPECT_EQ(inner.pArray->items[1].val, 1.0);
}

TEST_F(VMVariableTest, PushafReadsThroughAReference)
{
    ASSERT_TRUE(Load({{"read", "push.v arg.0\npushi.e 1\npushaf\nret.v\n"},
                      {"beyond", "push.v arg.0\npushi.e 7\npushaf\nret.v\n"}}));
    EXPECT_EQ(Run("read", {Numbers({5, 6})}).v.val, 6.0);
    // An index past the end is a script error here, not a fatal one, and the text gives the index
    // and the array's length, 7 and 2.
    EXPECT_EQ(ScriptErrorOf("beyond", {Numbers({5, 6})}), "Variable Index [7] out of range [2]");
}

TEST_F(VMVariableTest, GlobalsAndStatics)
{
    ASSERT_TRUE(Load({
        {"globals", "pushi.e 3\nconv.i.v\npop.v.v global.g\npushglb.v g\nret.v\n"},
        {"missing", "pushglb.v nothing\nret.v\n"},
        {"statics", R"(
            isstaticok
            conv.i.v
            call.i vm_log, 1
            popz.v
            setstatic
            isstaticok
            conv.i.v
            call.i vm_log, 1
            popz.v
            pushi.e 0
            conv.i.v
            ret.v
        )"},
    }));
    EXPECT_EQ(Run("globals").v.val, 3.0);
    EXPECT_EQ(FatalOf("missing"), "global variable name 'nothing' index (" + std::to_string(IdOf("nothing")) +
                                      ") not set before reading it.");
    Run("statics");
    Run("statics");
    // The first run logs 0 before setstatic and 1 after it. The second logs 1 both times, because
    // the mark stays with the script's code between runs.
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"0", "1", "1", "1"}));
}

// A global read and written by id keeps its attribute flags, and reading it after its member
// was removed from the global object finds no value rather than the removed cell.
TEST_F(VMVariableTest, GlobalsKeepFlagsAndForgetRemovedMembers)
{
    ASSERT_TRUE(Load({
        {"write", "push.v arg.0\npop.v.v global.g\npush.v global.g\nret.v\n"},
        {"read", "push.v global.g\nret.v\n"},
    }));
    const uint32_t defaults = MEMBER_CONFIGURABLE | MEMBER_WRITABLE | 1;
    // The first pass creates the member and the second overwrites it; both must leave the same
    // flags.
    for (double x : {1.0, 2.0}) {
        EXPECT_EQ(Run("write", {N(x)}).v.val, x);
        EXPECT_EQ(g_GlobalObject->FindOwnCell(IdOf("g"))->flags, defaults);
    }
    Value global = Obj(g_GlobalObject), name = S("g");
    Direct_VariableStructRemove(nullptr, nullptr, &global.v, &name.v);
    // Only the tail of the message is compared, so the wording before the variable's name is left
    // open.
    EXPECT_NE(FatalOf("read").find("g(" + std::to_string(IdOf("g")) + ", -2147483648) not set before reading it."),
              std::string::npos);
    // Writing again brings the member back, and "read", which failed just before, must now see the
    // new value.
    EXPECT_EQ(Run("write", {N(3)}).v.val, 3.0);
    EXPECT_EQ(Run("read").v.val, 3.0);
}

// Members of self and of a struct on the stack: plain numbers, other kinds, members only the
// prototype has and members nobody has, read and written the same way in both loops.
TEST_F(VMVariableTest, MembersOfSelfAndOfStructTargets)
{
    ASSERT_TRUE(Load({
        {"self_read", "push.v self.hits\nret.v\n"},
        {"self_write", "push.v arg.0\npop.v.v self.hits\npush.v self.hits\nret.v\n"},
        {"target_read", "push.v arg.0\npush.v target.hits\nret.v\n"},
        {"local_read", "push.v arg.0\npop.v.v local.s\npushloc.v s\npush.v target.hits\nret.v\n"},
        {"target_write", "push.v arg.1\npush.v arg.0\npop.v.v target.hits\npush.v arg.0\npush.v target.hits\nret.v\n"},
    }));
    const std::string hits = "hits(" + std::to_string(IdOf("hits")) + ", -2147483648)";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        VM_SetForceDebugLoop(debug);
        // Made anew for each loop, because the writes below leave an own "hits" on the object and
        // the missing-member checks would then fail in the second pass.
        Value object, prototype;
        VM_NewStruct(&object.v);
        VM_NewStruct(&prototype.v);
        CInstance* self = reinterpret_cast<CInstance*>(object.v.pObj);
        // A struct standing as self has no instance id.
        EXPECT_EQ(FatalOf("self_read", {}, self), "Push :: Execution Error - Variable Get -1." + hits);
        // The number in the message tells the two ways in apart: -1 for a read through self, -9
        // for a struct taken from the stack, also when it came from a local.
        EXPECT_EQ(FatalOf("target_read", {object}), "Push :: Execution Error - Variable Get -9." + hits);
        EXPECT_EQ(FatalOf("local_read", {object}), "Push :: Execution Error - Variable Get -9." + hits);
        object.v.pObj->SetPrototype(prototype.v.pObj);
        Struct_SetReal(prototype.v.pObj, "hits", 4, MEMBER_PLAIN);
        // The same scripts failed a moment ago, so an earlier miss must not be remembered once the
        // prototype supplies the member.
        EXPECT_EQ(Run("self_read", {}, self).v.val, 4.0);
        EXPECT_EQ(Run("target_read", {object}).v.val, 4.0);
        EXPECT_EQ(Run("local_read", {object}).v.val, 4.0);
        // A write makes an own member; the prototype keeps its own.
        EXPECT_EQ(Run("self_write", {N(5)}, self).v.val, 5.0);
        EXPECT_EQ(prototype.v.pObj->FindOwnCell(IdOf("hits"))->val, 4.0);
        // The member held the number 5, so this write also changes its kind, and the next one
        // changes it back to a number.
        EXPECT_EQ(Text(Run("target_write", {object, S("x")})), "x");
        EXPECT_EQ(Run("target_write", {object, N(6)}).v.val, 6.0);
        // self and object are the same struct, so a value written through the target form is seen
        // through self.
        EXPECT_EQ(Run("self_read", {}, self).v.val, 6.0);
        EXPECT_EQ(Run("local_read", {object}).v.val, 6.0);
        // A local holding no struct takes the general way.
        EXPECT_EQ(ScriptErrorOf("local_read", {S("x")}), "unable to convert string \"x\" to integer");
    }
}

// Element writes to a local array: growing it, and leaving an array that another owner shares
// as it was (the write goes to a copy).
TEST_F(VMVariableTest, LocalArrayElementWrites)
{
    ASSERT_TRUE(Load({
        {"grow", R"(
            pushi.e 1
            conv.i.v
            pushi.e 0
            pop.v.v local.a[]
            pushi.e 2
            conv.i.v
            pushi.e 3
            pop.v.v local.a[]
            pushloc.v a
            ret.v
        )"},
        {"shared", R"(
            push.v arg.0
            pop.v.v local.a
            pushi.e 9
            conv.i.v
            pushi.e 0
            pop.v.v local.a[]
            pushloc.v a
            ret.v
        )"},
    }));
    // The first write makes the array one element long; the second, at index 3, extends it to four
    // and fills elements 1 and 2 with 0.
    EXPECT_EQ(Elements(Run("grow")), "1,0,0,2");
    Value caller = Numbers({5, 6});
    // An owner other than the current one makes the array count as somebody else's, so the
    // script's write must copy it first: the local becomes 9,6 and the caller keeps 5,6.
    caller.v.pArray->owner = g_CurrentArrayOwner + 1;
    EXPECT_EQ(Elements(Run("shared", {caller})), "9,6");
    EXPECT_EQ(Elements(caller), "5,6");
}

// `place = place op source` on globals and members of self, fused in the fast loop: both
// loops give the same value, kind, error and attribute flags for every kind of operand.
TEST_F(VMVariableTest, NamedUpdatesInBothLoops)
{
    // Argument 1 is the starting value of the place and argument 0 the source. "self_immediate"
    // uses the constant 4 instead of argument 0, and "global_to_self" reads one place and stores
    // into another.
    ASSERT_TRUE(Load({
        {"global_arg", "push.v arg.1\npop.v.v global.g\npush.v global.g\npush.v arg.0\nsub.v.v\npop.v.v global.g\n"
                       "push.v global.g\nret.v\n"},
        {"self_immediate", "push.v arg.1\npop.v.v self.hits\npush.v self.hits\npushi.e 4\nmul.i.v\n"
                           "pop.v.v self.hits\npush.v self.hits\nret.v\n"},
        {"global_to_self", "push.v arg.1\npop.v.v global.g\npush.v arg.0\npop.v.v local.l\npush.v global.g\n"
                           "pushloc.v l\nadd.v.v\npop.v.v self.hits\npush.v self.hits\nret.v\n"},
    }));
    // One instance serves all the runs; each script stores its starting value first, so nothing
    // from an earlier run reaches the result.
    CInstance* self = MakeInstance(0);
    const struct {
        Value source, place;
    } operands[] = {
        {N(2), N(7.5)},
        {Value(RValue_Int32(2)), Value(RValue_Int32(7))},
        {Value(RValue_Int32(2)), N(7)},
        {B(true), N(7)},
        {N(2), S("a")},
        {S("b"), N(7)},
        {N(2), U()},
    };
    const uint32_t defaults = MEMBER_CONFIGURABLE | MEMBER_WRITABLE | 1;
    for (const char* program : {"global_arg", "self_immediate", "global_to_self"})
        for (const auto& o : operands) {
            SCOPED_TRACE(std::string(program) + " " + TextOf(o.source.v) + " " + TextOf(o.place.v));
            std::string results[2];
            for (bool debug : {false, true}) {
                VM_SetForceDebugLoop(debug);
                Value result;
                std::string error;
                try {
                    // A script error comes back as text and a fatal one is caught below, so either
                    // kind of failure can be compared between the loops.
                    error = ErrorOf([&] { result = Run(program, {o.source, o.place}, self); });
                } catch (const VMFatal& fatal) {
                    error = fatal.message;
                }
                // Index 0 is the fast loop and 1 the debug loop. The kind is added because an
                // int32 5 and a real 5 could otherwise pass as equal by their text.
                results[debug] = error.empty() ? TextOf(result.v) + "/" + std::to_string(KindOf(result)) : error;
                // "self_immediate" never touches g, so its check relies on "global_arg" coming
                // first in the list and having created the member.
                EXPECT_EQ(g_GlobalObject->FindOwnCell(IdOf("g"))->flags, defaults);
            }
            EXPECT_EQ(results[0], results[1]);
        }
    // The comparison above only shows that the loops agree. These runs pin the fast loop to known
    // answers: 7.5 - 2 = 5.5, 1.5 * 4 = 6 and 1.5 + 2 = 3.5.
    VM_SetForceDebugLoop(false);
    EXPECT_EQ(Run("global_arg", {N(2), N(7.5)}, self).v.val, 5.5);
    EXPECT_EQ(Run("self_immediate", {N(0), N(1.5)}, self).v.val, 6.0);
    EXPECT_EQ(Run("global_to_self", {N(2), N(1.5)}, self).v.val, 3.5);
}

// A struct made with a constant member name, then another game where the same text (at the
// same string index) names another variable id: the member is found under the new id.
TEST_F(VMVariableTest, StructMemberNamesFollowTheLoadedGame)
{
    // The call takes the value 7 and the name "px" as its two arguments and leaves the new struct
    // on the stack, where target.px picks it up.
    const std::string make = "pushi.e 7\nconv.i.v\npush.s \"px\"\nconv.s.v\ncall.i " +
                             std::to_string(BuiltinIndexByName("@@NewObject@@")) + ", 2\npush.v target.px\nret.v\n";
    ASSERT_TRUE(Load({{"make", make}, {"other", "pushi.e 0\npop.v.i local.first\n"}}));
    EXPECT_EQ(Run("make").v.val, 7.0);
    const int32_t before = IdOf("px");
    // The scripts are the same but in the other order, so the loader meets the name "first" before
    // "px" and numbers them differently.
    ASSERT_TRUE(Load({{"other", "pushi.e 0\npop.v.i local.first\n"}, {"make", make}}));
    // Guards the premise: with an unchanged id the last check would pass even if the old id were
    // still in use.
    ASSERT_NE(IdOf("px"), before);
    EXPECT_EQ(Run("make").v.val, 7.0);
}

}  // namespace
