/*
 * Exercises CDS_Priority by adding pairs, taking them out from either end and searching or
 * changing them by value. The queue keeps its pairs in two parallel arrays, values and priorities,
 * and a removal fills the gap with the last pair, so slot order differs from insertion order once
 * something has been taken out. Reference counts of shared strings show when the queue takes a
 * hold on a value and when it gives one up.
 */
#include "runner/Support/DS_Priority.h"

#include <gtest/gtest.h>

#include "tests/Support/DS_TestUtil.h"

namespace {
class DsPriorityTest : public DsFixture {};

TEST_F(DsPriorityTest, TiesGoToTheLowestPositionAndRemovalReordersTheStorage)
{
    CDS_Priority pq;
    Value a("a"), b("b"), c("c");
    RValue five = Num(5), one = Num(1);
    pq.Add(&a.v, &five);
    pq.Add(&b.v, &five);
    pq.Add(&c.v, &one);
    EXPECT_EQ(TextOf(pq.FindMax()), "a");
    EXPECT_EQ(TextOf(pq.FindMin()), "c");
    Value out;
    pq.DeleteMax(&out.v);
    EXPECT_EQ(TextOf(&out.v), "a");
    // c moved into slot 0.
    EXPECT_EQ(TextOf(&pq.values[0]), "c");
    EXPECT_EQ(TextOf(pq.FindMax()), "b");
    pq.DeleteMin(&out.v);
    EXPECT_EQ(TextOf(&out.v), "c");
    EXPECT_EQ(pq.Size(), 1);
    // DeleteMin overwrote out, which released the a it had received from DeleteMax. That leaves a
    // with its own reference, while c is held by c and by out.
    EXPECT_EQ(RefsOf(a), 1);
    EXPECT_EQ(RefsOf(c), 2);
}

TEST_F(DsPriorityTest, EmptyQueueAnswers)
{
    CDS_Priority pq;
    Value out("previous");
    pq.DeleteMax(&out.v);
    EXPECT_EQ(out.v.kind, KIND_NUMBER);
    EXPECT_EQ(out.v.val, 0);
    EXPECT_EQ(pq.FindMax(), nullptr);
    EXPECT_EQ(pq.FindMin(), nullptr);
    RValue x = Num(1);
    EXPECT_EQ(pq.FindPriority(&x), nullptr);
    pq.DeleteValue(&x);
    pq.ChangePriority(&x, &x);
    EXPECT_TRUE(pq.Empty());
}

TEST_F(DsPriorityTest, ValueSearchesTakeTheFirstEqualPair)
{
    CDS_Priority pq;
    Value p("p"), text("7");
    RValue values[] = {Num(7), Num(8), Num(7)};
    RValue priorities[] = {Num(1), Num(2), Num(3)};
    for (int i = 0; i < 3; ++i) pq.Add(&values[i], &priorities[i]);
    // The string "7" matches the number 7, and of the two pairs holding 7 the first one, with
    // priority 1, answers.
    EXPECT_EQ(NumberOf(pq.FindPriority(&text.v)), 1);
    pq.ChangePriority(&values[0], &p.v);
    EXPECT_EQ(TextOf(pq.FindPriority(&values[0])), "p");
    EXPECT_EQ(NumberOf(&pq.priorities[2]), 3);
    pq.DeleteValue(&values[0]);
    EXPECT_EQ(RefsOf(p), 1);
    // The last pair filled the gap.
    EXPECT_EQ(NumberOf(pq.FindPriority(&values[0])), 3);
    EXPECT_EQ(pq.Size(), 2);
}

TEST_F(DsPriorityTest, GrowthClearCopyAndReferences)
{
    Value s("s");
    CDS_Priority pq, other;
    for (int i = 0; i < 17; ++i) {
        RValue priority = Num(i);
        pq.Add(&s.v, &priority);
    }
    EXPECT_EQ(pq.valueCapacity, 32);
    EXPECT_EQ(pq.priorityCapacity, 32);
    EXPECT_EQ(RefsOf(s), 18);
    Value out;
    pq.DeleteMax(&out.v);
    EXPECT_EQ(RefsOf(s), 18);
    out = Value();
    EXPECT_EQ(RefsOf(s), 17);
    other.Copy(&pq);
    // Sixteen pairs are left in pq, and copying them adds one reference each: 17 + 16 = 33.
    EXPECT_EQ(RefsOf(s), 33);
    EXPECT_EQ(other.valueCapacity, 32);
    other.Copy(&other);
    EXPECT_EQ(other.Size(), 16);
    pq.Clear();
    EXPECT_EQ(pq.values, nullptr);
    EXPECT_EQ(RefsOf(s), 17);
    other.Copy(nullptr);
    EXPECT_EQ(RefsOf(s), 1);
    Value array = MakeArray({});
    RValue n = Num(1);
    pq.Add(&n, &array.v);
    ASSERT_NE(pq.proxy, nullptr);
    EXPECT_EQ(pq.proxy->dsKind, DS_KIND_PRIORITY);
}
}  // namespace
