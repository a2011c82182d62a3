#include "tests/Code/TestRoom.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(hits)

// Visits every instance, noting each and whether other stayed the instance running the block.
KSL_SCRIPT(ksltest_with_target)
{
    Value visited = ksl::CallNamed<"@@NewKSLArray@@">(c);
    Value otherKept = true;
    CInstance* const running = c.selfInstance();
    int i = 0;
    for (ksl::ObjectRef instance : ksl::With(c, c.arg(0))) {
        visited[i++] = instance;
        c.self()[v::hits] += 1;
        if (c.otherInstance() != running) otherKept = false;
    }
    if (c.selfInstance() != running) return "self not restored";
    return ksl::CallNamed<"@@NewKSLArray@@">(c, visited, otherKept);
}

KSL_SCRIPT(ksltest_with_passes)
{
    ksl::With block(c, c.arg(0));
    int bodies = 0;
    for (auto _ : block) {
        ++bodies;
    }
    return ksl::CallNamed<"@@NewKSLArray@@">(c, block.passes(), bodies);
}

KSL_SCRIPT(ksltest_with_break)
{
    for (auto _ : ksl::With(c, -3)) {
        break;
    }
    return Value::Object(c.self().get());
}

// An exception thrown in the body leaves the block; the catch sees self and other restored.
KSL_SCRIPT(ksltest_with_throw)
{
    CInstance* const self = c.selfInstance();
    CInstance* const other = c.otherInstance();
    Value restored = false;
    ksl::Try(
        c,
        [&] {
            for (auto _ : ksl::With(c, -3)) {
                ksl::Throw("out of the with");
            }
        },
        [&](Value) { restored = c.selfInstance() == self && c.otherInstance() == other; });
    return restored;
}

// Writes a member on every instance a target names, then reads it back from the first.
KSL_SCRIPT(ksltest_target_member)
{
    ksl::at(c.arg(0), v::hits) = c.arg(1);
    return ksl::at(c.arg(0), v::hits);
}

namespace {
class KslWith : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        room = std::make_unique<TestRoom>();
        a = room->Add(0);
        b = room->Add(1);
        cc = room->Add(0);
        runner = room->Add(2);
        for (CInstance* i : {a, b, cc, runner}) Struct_SetReal(Object(i), "hits", 0, 7);
    }
    void TearDown() override
    {
        room.reset();
        KslGame::TearDown();
    }
    static QBObjectBase* Object(CInstance* i) { return reinterpret_cast<QBObjectBase*>(i); }
    std::unique_ptr<TestRoom> room;
    CInstance *a = nullptr, *b = nullptr, *cc = nullptr, *runner = nullptr;
};

TEST_F(KslWith, AllInstancesLastToFirstWithOtherConstant)
{
    Value result = Run(ksl_Script_ksltest_with_target, runner, -3);
    ASSERT_TRUE(result.isArray()) << result.str();
    Value visited = result[0];
    ASSERT_EQ(visited.length(), 4);
    const CInstance* expected[] = {runner, cc, b, a};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(visited[i].object(), Object(const_cast<CInstance*>(expected[i]))) << i;
    EXPECT_TRUE(static_cast<bool>(result[1])) << "other stayed the instance running the block";
    EXPECT_EQ(Member(Object(a), "hits"), 1.0);
}

TEST_F(KslWith, TargetsThatRunNoBody)
{
    const struct {
        double target;
        double passes;
    } cases[] = {{-4, -1}, {-5, -1}, {3, 0}, {100099, 0}};
    for (const auto& k : cases) {
        Value result = Run(ksl_Script_ksltest_with_passes, runner, k.target);
        EXPECT_EQ(result[0].real(), k.passes) << k.target;
        EXPECT_EQ(result[1].real(), 0.0) << k.target;
    }
    Value result = Run(ksl_Script_ksltest_with_passes, runner, 0);
    EXPECT_EQ(result[1].real(), 2.0);
}

TEST_F(KslWith, LeavingTheBlockRestoresSelfAndOther)
{
    EXPECT_EQ(Run(ksl_Script_ksltest_with_break, runner).object(), Object(runner));
    EXPECT_TRUE(static_cast<bool>(Run(ksl_Script_ksltest_with_throw, runner)));
}

TEST_F(KslWith, MembersOfTargets)
{
    EXPECT_EQ(Run(ksl_Script_ksltest_target_member, runner, 0, 5).real(), 5.0);
    EXPECT_EQ(Member(Object(a), "hits"), 5.0);
    EXPECT_EQ(Member(Object(cc), "hits"), 5.0);
    EXPECT_EQ(Member(Object(b), "hits"), 0.0);
    EXPECT_EQ(Run(ksl_Script_ksltest_target_member, runner, 100001, 8).real(), 8.0);
    EXPECT_EQ(Member(Object(b), "hits"), 8.0);
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_ksltest_target_member, runner, Value(), 1); }),
              "I32 argument is undefined");
}
}  // namespace
