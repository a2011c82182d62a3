/*
 * Runs the script constructor Vector2 and checks the structs it makes. Make goes through
 * vectest_new, which passes on either no arguments or two; CallStatic finds a method on the
 * struct's prototype, and Pair reads the fields back as text. The tests cover defaults for missing
 * arguments, independence of instances, methods shared through one statics object, and the global
 * binding of the name.
 */
#include <string>

#include "runner/VM/CompiledRuntime.h"
#include "tests/game/util/UtilGame.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(Vector2)
KSL_SCRIPT(vectest_new) { return c.argc() == 0 ? Vector2(c) : Vector2(c, c.arg(0), c.arg(1)); }

namespace {
class GameVector2 : public UtilGame {
protected:
    template <class... A>
    Value Make(const A&... a)
    {
        return Run(ksl_Script_vectest_new, nullptr, a...);
    }
    static std::string Pair(const Value& vector)
    {
        return Value::Copy(*vector.object()->FindMemberByName("x")).str() + "," +
               Value::Copy(*vector.object()->FindMemberByName("y")).str();
    }
};

TEST_F(GameVector2, Construction)
{
    const Value origin = Make();
    EXPECT_EQ(Pair(origin), "0,0");
    EXPECT_EQ(Pair(Make(320, 180)), "320,180");
    EXPECT_EQ(Pair(Make(Value(), 5)), "0,5") << "undefined counts as missing";
    EXPECT_STREQ(origin.object()->className, "ksl_Script_Vector2");
}

TEST_F(GameVector2, MethodsChangeOnlyTheirStruct)
{
    Value a = Make(3, 4), b = Make(1, 2);
    EXPECT_TRUE(CallStatic(a, "Add", b).isUndefined()) << "no chaining";
    EXPECT_EQ(Pair(a), "4,6");
    EXPECT_EQ(Pair(b), "1,2");

    CallStatic(a, "SetPosition", 10);
    EXPECT_EQ(Pair(a), "10,6") << "a missing y keeps y";
    CallStatic(a, "SetPosition", Value(), 7);
    EXPECT_EQ(Pair(a), "10,7");
    CallStatic(a, "SetPosition");
    // With both arguments missing, neither field changes.
    EXPECT_EQ(Pair(a), "10,7");

    CallStatic(b, "SetX", 9);
    CallStatic(b, "SetY", 8);
    EXPECT_EQ(Pair(b), "9,8");
    EXPECT_EQ(Pair(a), "10,7");
}

TEST_F(GameVector2, MethodsAreSharedStatics)
{
    const Value a = Make(), b = Make();
    QBObjectBase* statics = VM_GetStatics(Vector2.functionId());
    EXPECT_EQ(a.object()->prototype, statics);
    EXPECT_EQ(b.object()->prototype, statics);
    // Each method has to be found on the shared object and be absent from the instance itself; a
    // copy per instance would fail the second check.
    for (const char* name : {"SetPosition", "SetX", "SetY", "Add"}) {
        EXPECT_TRUE(statics->HasMember(name)) << name;
        EXPECT_FALSE(a.object()->HasMember(name)) << name << " is no own member";
    }
}

TEST_F(GameVector2, GlobalNamesTheConstructor)
{
    const RValue* bound = global->FindMemberByName("Vector2");
    // Fatal, because the next check dereferences the bound object.
    ASSERT_TRUE(bound && bound->kind == KIND_OBJECT);
    EXPECT_TRUE(bound->pObj->flags & OBJECT_FLAG_CONSTRUCTOR);
}
}  // namespace
