/*
 * Checks how compiled constructors build structs: what a constructor's statics hold, how a child
 * constructor reuses its parent, and which type name and prototype the result carries. The
 * constructors and struct literals at the top are reached through small scripts, which the tests
 * call with Run and plain values. The static counter made is shared by the instances of KslVec2,
 * so its expected value depends on how many structs a test has built since the last load. A new
 * load starts that count over.
 */
#include "runner/VM/CompiledRuntime.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(z)
KSL_VAR(made)
KSL_VAR(length2)
KSL_VAR(describe)

KSL_CONSTRUCTOR(KslVec2)
{
    // Without the first-run guard each construction would put the counter back to 0. With it, two
    // structs built in a row leave made at 2.
    if (c.firstRun()) c.statics()[v::made] = 0;
    c.statics()[v::made] += 1;
    c.self()[v::x] = c.arg(0);
    c.self()[v::y] = c.arg(1);
    return {};
}
KSL_METHOD(KslVec2, length2)
{
    Value x = c.self()[v::x], y = c.self()[v::y];
    return x * x + y * y;
}
KSL_METHOD(KslVec2, describe) { return "vec2"; }

// With no count given, parent and child read the same argument list: for (1, 2, 3) the parent
// stores x = 1 and y = 2, and this body adds only z = 3.
KSL_CONSTRUCTOR_EXTENDS(KslVec3, KslVec2)
{
    c.self()[v::z] = c.arg(2);
    return {};
}
KSL_METHOD(KslVec3, describe) { return "vec3"; }

// (name, x, y): its own argument first, the parent's after it.
KSL_CONSTRUCTOR_EXTENDS_FROM(KslNamedVec2, KslVec2, 1)
{
    c.self()[v::z] = c.arg(0);
    return {};
}

KSL_STRUCT(ksltest_point, v::x, v::y)
KSL_STRUCT(ksltest_empty)

KSL_SCRIPT(ksltest_new_vec2) { return KslVec2(c, c.arg(0), c.arg(1)); }
KSL_SCRIPT(ksltest_new_vec3) { return KslVec3(c, c.arg(0), c.arg(1), c.arg(2)); }
KSL_SCRIPT(ksltest_new_named)
{
    // Passes on as many arguments as the script got, so that a test can build the struct with
    // fewer than the parent reads. Two or more arguments take the default case.
    switch (c.argc()) {
    case 0: return KslNamedVec2(c);
    case 1: return KslNamedVec2(c, c.arg(0));
    default: return KslNamedVec2(c, c.arg(0), c.arg(1), c.arg(2));
    }
}
KSL_SCRIPT(ksltest_point_literal) { return ksltest_point(c, c.arg(0), c.arg(1)); }
KSL_SCRIPT(ksltest_empty_literal) { return ksltest_empty(c); }
// A nonzero second argument picks describe, 0 picks length2.
KSL_SCRIPT(ksltest_call_member) { return ksl::callMember(c, c.arg(0), c.arg(1).i32() ? v::describe : v::length2); }
KSL_SCRIPT(ksltest_instanceof) { return ksl::instanceof(c, c.arg(0)); }
KSL_SCRIPT(ksltest_new_of) { return ksl::CallNamed<"@@NewKSLObject@@">(c, c.arg(0)); }
KSL_SCRIPT(ksltest_plain) { return {}; }

namespace {
using ksltest::ErrorOf;

class KslConstructors : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        // A plain struct serves as the calling instance for the scripts, hence the cast.
        self = reinterpret_cast<CInstance*>(NewStruct());
    }
    CInstance* self = nullptr;
};

TEST_F(KslConstructors, StaticsAreSharedAndMethodsDefinedOnce)
{
    Value a = Run(ksl_Script_ksltest_new_vec2, self, 3, 4);
    ASSERT_TRUE(a.isObject());
    QBObjectBase* statics = VM_GetStatics(KslVec2.functionId());
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(VM_GetStatics(KslVec2.functionId()), statics);
    EXPECT_EQ(a.object()->prototype, statics);
    EXPECT_STREQ(a.object()->className, "ksl_Script_KslVec2");
    const RValue* method = statics->FindMemberByName("length2");
    ASSERT_TRUE(method && method->kind == KIND_OBJECT);
    // Kept to compare after the second construction: a method made anew would be a different
    // object.
    QBObjectBase* firstMethod = method->pObj;

    Value b = Run(ksl_Script_ksltest_new_vec2, self, 1, 1);
    EXPECT_EQ(b.object()->prototype, statics);
    EXPECT_EQ(statics->FindMemberByName("length2")->pObj, firstMethod) << "methods are made on the first run only";
    EXPECT_EQ(Member(statics, "made"), 2.0);
    EXPECT_EQ(Value(ksl::at(a, v::made)).real(), 2.0) << "every instance sees the shared static";

    // The struct a holds (3, 4), so length2 gives 9 + 16 = 25.
    EXPECT_EQ(Run(ksl_Script_ksltest_call_member, self, a, 0).real(), 25.0);
    EXPECT_STREQ(Run(ksl_Script_ksltest_call_member, self, b, 1).text(), "vec2");
    // The constructor's value was made from its id and kept in the global variable of its name.
    EXPECT_TRUE(global->FindMemberByName("KslVec2")->kind == KIND_OBJECT);
}

TEST_F(KslConstructors, DerivedConstructorKeepsItsNameAndPrototype)
{
    Value v3 = Run(ksl_Script_ksltest_new_vec3, self, 1, 2, 3);
    QBObjectBase* derivedStatics = VM_GetStatics(KslVec3.functionId());
    EXPECT_STREQ(v3.object()->className, "ksl_Script_KslVec3") << "the most derived constructor names the struct";
    EXPECT_EQ(v3.object()->prototype, derivedStatics) << "the parent's run does not leave its prototype behind";
    EXPECT_EQ(Member(v3.object(), "x"), 1.0);
    EXPECT_EQ(Member(v3.object(), "z"), 3.0);
    EXPECT_STREQ(Run(ksl_Script_ksltest_call_member, self, v3, 1).text(), "vec3");
    // KslVec3 defines no length2, so the parent's runs and leaves z out: 1 * 1 + 2 * 2 = 5.
    EXPECT_EQ(Run(ksl_Script_ksltest_call_member, self, v3, 0).real(), 5.0) << "inherited through the copied statics";
    // Taking over the parent's statics must not leave a cell for the initialised marker among the
    // derived ones.
    EXPECT_EQ(derivedStatics->FindOwnCell(STATICS_INITIALISED_SLOT), nullptr);
}

TEST_F(KslConstructors, ADerivedConstructorHandsItsParentTheArgumentsAfterItsOwn)
{
    Value named = Run(ksl_Script_ksltest_new_named, self, "corner", 6, 8);
    EXPECT_STREQ(RValue_GetStringOrEmpty(named.object()->FindMemberByName("z")), "corner");
    EXPECT_EQ(Member(named.object(), "x"), 6.0);
    EXPECT_EQ(Member(named.object(), "y"), 8.0);
    EXPECT_EQ(Run(ksl_Script_ksltest_call_member, self, named, 0).real(), 100.0);
    // Fewer arguments than the derived one's own: the parent sees none.
    for (Value short_ : {Run(ksl_Script_ksltest_new_named, self), Run(ksl_Script_ksltest_new_named, self, "only")}) {
        // The member has to exist and be undefined. A null pointer here would mean that the
        // parent's body never assigned x, while undefined shows that it ran with no arguments.
        const RValue* x = short_.object()->FindMemberByName("x");
        EXPECT_TRUE(x && x->kind == KIND_UNDEFINED);
    }
}

TEST_F(KslConstructors, StructLiteralsAnswerStruct)
{
    Value point = Run(ksl_Script_ksltest_point_literal, self, 5, "six");
    EXPECT_EQ(Member(point.object(), "x"), 5.0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(point.object()->FindMemberByName("y")), "six");
    EXPECT_STREQ(Run(ksl_Script_ksltest_instanceof, self, point).text(), "struct");
    Value vec = Run(ksl_Script_ksltest_new_vec2, self, 0, 0);
    // The struct's className carries the ksl_Script_ prefix, but instanceof answers the bare
    // constructor name.
    EXPECT_STREQ(Run(ksl_Script_ksltest_instanceof, self, vec).text(), "KslVec2");
    Value empty = Run(ksl_Script_ksltest_empty_literal, self);
    EXPECT_STREQ(Run(ksl_Script_ksltest_instanceof, self, empty).text(), "struct");
}

TEST_F(KslConstructors, NewOfANonConstructor)
{
    Value method;
    // A method value made from an ordinary script is callable but not a constructor, so new has to
    // refuse it.
    VM_MakeMethod(&method.v, ksl_Script_ksltest_plain, nullptr);
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_ksltest_new_of, self, method); }),
              "target function for 'new' must be a constructor");
    Value constructor;
    // Only the routine is given here, so the constructor flag checked next has to come from what
    // is known about that routine.
    VM_MakeMethod(&constructor.v, KslVec2.routine(), nullptr);
    EXPECT_TRUE(constructor.object()->flags & OBJECT_FLAG_CONSTRUCTOR);
    Value made = Run(ksl_Script_ksltest_new_of, self, constructor);
    EXPECT_STREQ(made.object()->className, "ksl_Script_KslVec2");
}

TEST_F(KslConstructors, ASecondLoadPreparesTheStaticsAgain)
{
    Run(ksl_Script_ksltest_new_vec2, self, 1, 2);
    // Had the old statics survived the load, made would be 2 at the end of this test. It is 1
    // because only the construction after the load counts, and length2 still works because the
    // methods were defined again.
    Load();
    Value again = Run(ksl_Script_ksltest_new_vec2, self, 1, 2);
    EXPECT_EQ(Run(ksl_Script_ksltest_call_member, self, again, 0).real(), 5.0);
    EXPECT_EQ(Member(VM_GetStatics(KslVec2.functionId()), "made"), 1.0);
}
}  // namespace
