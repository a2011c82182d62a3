/*
 * Drives With_Begin, With_Next and With_End in the order a with block needs and checks which
 * instances become self and other. Each test gets a fresh room of five instances, and the With
 * helper records every pass. WithState carries the loop from call to call, and With_End must give
 * back the self and other that were there before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runner/Code/With.h"
#include "runner/Object/PlainStruct.h"
#include "tests/Code/TestRoom.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
class WithTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        room = std::make_unique<TestRoom>();
        // The order of these calls matters: ids count up from 100000, so c, the third, is 100002,
        // and the all-instances test expects the reverse of this order.
        a = room->Add(0);
        b = room->Add(1);
        c = room->Add(0);
        runner = room->Add(3);
        caller = room->Add(3);
    }
    void TearDown() override
    {
        room.reset();
        ObjectFixture::TearDown();
    }

    struct Run {
        int passes;
        std::vector<CInstance*> visited;
        std::vector<CInstance*> others;
    };
    // Runs a with block as compiled code does, noting self and other in each pass.
    Run With(const RValue& target)
    {
        Run run;
        CInstance* self = runner;
        CInstance* other = caller;
        WithState state;
        run.passes = With_Begin(&state, &self, &other, &target);
        // Both 0 and -1 mean that the body is skipped. With_Begin has already set up the first
        // pass, so With_Next is asked only after a body has run.
        if (run.passes > 0) {
            do {
                run.visited.push_back(self);
                run.others.push_back(other);
            } while (With_Next(&state, &self, &other));
        }
        // Called even when no pass ran, since self and other are checked in that case too.
        With_End(&state, &self, &other);
        EXPECT_EQ(self, runner) << "self restored";
        EXPECT_EQ(other, caller) << "other restored";
        return run;
    }

    std::unique_ptr<TestRoom> room;
    CInstance *a = nullptr, *b = nullptr, *c = nullptr, *runner = nullptr, *caller = nullptr;
};

TEST_F(WithTest, AllInstancesFromTheLastToTheFirst)
{
    room->At(b).deactivated = true;
    Run run = With(RValue_Real(-3));
    EXPECT_EQ(run.passes, 4);
    EXPECT_EQ(run.visited, (std::vector<CInstance*>{caller, runner, c, a}));
    // The first pass has caller as self, and other is still runner: the block's own instance
    // replaces the outer other.
    EXPECT_EQ(run.others, std::vector<CInstance*>(4, runner)) << "other is the instance running the block";
}

TEST_F(WithTest, TargetsThatNameNothing)
{
    const struct {
        double target;
        int passes;
    } cases[] = {{-4, -1}, {-5, -1}, {-7, -1}, {-8, 0}, {-9, 0}, {-10, 0}, {77, 0}, {100077, 0}};
    for (const auto& k : cases) {
        Run run = With(RValue_Real(k.target));
        EXPECT_EQ(run.passes, k.passes) << k.target;
        EXPECT_TRUE(run.visited.empty()) << k.target;
    }
}

TEST_F(WithTest, SelfOtherAndSingleInstances)
{
    Run self = With(RValue_Int32(-1));
    EXPECT_EQ(self.visited, std::vector<CInstance*>{runner});
    EXPECT_EQ(self.others, std::vector<CInstance*>{runner});
    Run other = With(RValue_Real(-2));
    EXPECT_EQ(other.visited, std::vector<CInstance*>{caller});
    EXPECT_EQ(other.others, std::vector<CInstance*>{runner});

    Run byId = With(RValue_Real(100002));
    EXPECT_EQ(byId.visited, std::vector<CInstance*>{c});
    Value text("100002");
    EXPECT_EQ(With(text.v).visited, std::vector<CInstance*>{c}) << "a number text names the instance too";
    room->At(c).destroyed = true;
    EXPECT_EQ(With(RValue_Real(100002)).passes, 0);

    Value structValue;
    QBObjectBase* object = VM_NewStruct(&structValue.v);
    EXPECT_EQ(With(structValue.v).visited, std::vector<CInstance*>{reinterpret_cast<CInstance*>(object)});
    EXPECT_EQ(With(RValue_Object(nullptr)).passes, 0);
}

TEST_F(WithTest, ObjectInstancesKeepTheirLastPlace)
{
    // a changed to object 0 earlier in the phase: it is collected again and moves to the end.
    room->pending = {a};
    // Object 0 has a and c. Collecting a again moves it behind c instead of listing it twice, and
    // the walk from the end then gives a, c in two passes.
    Run run = With(RValue_Real(0));
    EXPECT_EQ(run.passes, 2);
    EXPECT_EQ(run.visited, (std::vector<CInstance*>{a, c}));

    room->At(a).destroyed = true;
    EXPECT_EQ(With(RValue_Real(0)).visited, std::vector<CInstance*>{c});
    EXPECT_EQ(With(RValue_Real(2)).passes, 0) << "a known object without instances";
}

TEST_F(WithTest, InvalidTargets)
{
    Value array = MakeArray({RValue_Real(1)});
    EXPECT_EQ(ErrorOf([&] { With(array.v); }), "invalid with reference");
    EXPECT_EQ(ErrorOf([&] { With(RValue_Undefined()); }), "invalid with reference");
    // Declared only after the checks that expect an exception. It clears g_ErrorOccurred, so the
    // flag seen below comes from this last call, which now returns 0 passes instead of throwing.
    SuppressErrors quiet;
    EXPECT_EQ(With(array.v).passes, 0);
    EXPECT_TRUE(g_ErrorOccurred);
}
}  // namespace
