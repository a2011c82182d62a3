/*
 * Checks the two linear containers, CDS_Stack and CDS_Queue, for order, growth, copying and
 * reference counts. A stack pops from its end, while a queue advances head on each Dequeue and
 * only now and then shifts the live values back to slot 0. In both, removal moves the value to the
 * caller instead of copying it, so the vacated slot must not release it again. The tests read
 * head, tail, capacity and items directly to pin that behaviour.
 */
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"

#include <gtest/gtest.h>

#include "tests/Support/DS_TestUtil.h"

namespace {
class DsStackTest : public DsFixture {};
class DsQueueTest : public DsFixture {};

TEST_F(DsStackTest, PushPopAndTopInLastInFirstOutOrder)
{
    CDS_Stack stack;
    Value out;
    EXPECT_FALSE(stack.Pop(&out.v));
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_TRUE(stack.Empty());
    for (int i = 1; i <= 20; ++i) {
        RValue v = Num(i);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.capacity, 32);
    EXPECT_EQ(stack.Size(), 20);
    EXPECT_EQ(NumberOf(stack.Top()), 20);
    for (int i = 20; i >= 1; --i) {
        ASSERT_TRUE(stack.Pop(&out.v));
        EXPECT_EQ(out.v.val, i);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_FALSE(stack.Pop(&out.v));
    // A failed Pop leaves its output alone, so out still holds the last value popped, 1.
    EXPECT_EQ(out.v.val, 1);
}

TEST_F(DsStackTest, PopMovesTheValueOutSoNothingIsReleasedTwiceOrLeaked)
{
    Value s("popped");
    {
        CDS_Stack stack;
        stack.Push(&s.v);
        stack.Push(&s.v);
        EXPECT_EQ(RefsOf(s), 3);
        Value out;
        ASSERT_TRUE(stack.Pop(&out.v));
        // The reference moved from the slot to out; the slot reads as 0.
        EXPECT_EQ(RefsOf(s), 3);
        EXPECT_EQ(stack.items[1].kind, KIND_NUMBER);
        RValue n = Num(1);
        stack.Push(&n);
        ASSERT_TRUE(stack.Pop(&out.v));
        // Popping the number into out released the string out held before, which leaves s itself
        // and slot 0.
        EXPECT_EQ(RefsOf(s), 2);
        // The argument points into the stack's own storage here, so Push has to cope with a source
        // that is one of its slots.
        stack.Push(stack.Top());
        EXPECT_EQ(RefsOf(s), 3);
    }
    EXPECT_EQ(RefsOf(s), 1);
}

TEST_F(DsStackTest, ClearAndCopy)
{
    Value s("s"), d("d");
    CDS_Stack source, dest;
    source.Push(&s.v);
    for (int i = 0; i < 20; ++i) dest.Push(&d.v);
    dest.Copy(&source);
    EXPECT_EQ(RefsOf(d), 1);
    EXPECT_EQ(RefsOf(s), 3);
    EXPECT_EQ(dest.Size(), 1);
    // Copy takes over the capacity of the source, 16, rather than keeping the 32 that twenty
    // pushes had given dest.
    EXPECT_EQ(dest.capacity, 16);
    dest.Copy(&dest);
    EXPECT_EQ(TextOf(dest.Top()), "s");
    dest.Copy(nullptr);
    EXPECT_TRUE(dest.Empty());
    EXPECT_EQ(dest.capacity, 0);
    EXPECT_EQ(dest.items, nullptr);
    source.Clear();
    EXPECT_EQ(RefsOf(s), 1);
}

TEST_F(DsQueueTest, DequeueCompactsOnceMoreThanHalfLiesBeforeTheHead)
{
    // Compaction needs head above 16 and tail / 2, rounded down, below head. With 33 queued and 17
    // taken, 33 / 2 is 16, so the values shift to slot 0; with 34 queued, 34 / 2 is 17 and nothing
    // moves.
    const struct {
        int enqueues, dequeues, head, tail;
    } cases[] = {
        {17, 16, 16, 17},  // head not above 16 yet
        {17, 17, 0, 0},
        {40, 20, 20, 40},  // 40 / 2 is not below 20
        {40, 21, 0, 19},
        {33, 17, 0, 16},
        {34, 17, 17, 34},
    };
    for (const auto& c : cases) {
        CDS_Queue queue;
        for (int i = 0; i < c.enqueues; ++i) {
            RValue v = Num(i);
            queue.Enqueue(&v);
        }
        Value out;
        for (int i = 0; i < c.dequeues; ++i) {
            ASSERT_TRUE(queue.Dequeue(&out.v));
            EXPECT_EQ(out.v.val, i);
        }
        EXPECT_EQ(queue.head, c.head) << c.enqueues << "/" << c.dequeues;
        EXPECT_EQ(queue.tail, c.tail) << c.enqueues << "/" << c.dequeues;
        // The remaining values are intact and in order.
        for (int i = c.dequeues; i < c.enqueues; ++i) {
            ASSERT_TRUE(queue.Dequeue(&out.v));
            EXPECT_EQ(out.v.val, i);
        }
        EXPECT_TRUE(queue.Empty());
    }
}

TEST_F(DsQueueTest, CompactionMovesValuesWithoutDuplicatingReferences)
{
    Value s("queued");
    {
        CDS_Queue queue;
        for (int i = 0; i < 40; ++i) queue.Enqueue(&s.v);
        Value out;
        for (int i = 0; i < 21; ++i) queue.Dequeue(&out.v);
        // One reference belongs to s, one to out, and 19 to the values still queued. Each Dequeue
        // into the same out releases the value it held before.
        EXPECT_EQ(RefsOf(s), 1 + 1 + 19);
        // The slots the live values left behind hold nothing.
        for (int i = queue.tail; i < queue.capacity; ++i) EXPECT_EQ(queue.items[i].kind, KIND_NUMBER) << i;
        queue.Enqueue(&s.v);
        EXPECT_EQ(RefsOf(s), 1 + 1 + 20);
    }
    EXPECT_EQ(RefsOf(s), 1);
}

TEST_F(DsQueueTest, HeadTailGrowthClearAndCopy)
{
    CDS_Queue queue;
    EXPECT_EQ(queue.Head(), nullptr);
    EXPECT_EQ(queue.Tail(), nullptr);
    Value out;
    EXPECT_FALSE(queue.Dequeue(&out.v));
    for (int i = 0; i < 17; ++i) {
        RValue v = Num(i);
        queue.Enqueue(&v);
    }
    EXPECT_EQ(queue.capacity, 32);
    EXPECT_EQ(NumberOf(queue.Head()), 0);
    EXPECT_EQ(NumberOf(queue.Tail()), 16);
    EXPECT_EQ(queue.Size(), 17);

    Value s("s");
    CDS_Queue other;
    other.Enqueue(&s.v);
    other.Enqueue(&s.v);
    other.Dequeue(&out.v);
    queue.Copy(&other);
    // Copy keeps the head and tail positions of the source instead of packing its values to slot
    // 0.
    EXPECT_EQ(queue.head, 1);
    EXPECT_EQ(queue.tail, 2);
    EXPECT_EQ(queue.capacity, 16);
    EXPECT_EQ(TextOf(queue.Head()), "s");
    // The four holders are s, out, the live slot of other and its copy in queue.
    EXPECT_EQ(RefsOf(s), 4);
    queue.Copy(&queue);
    EXPECT_EQ(queue.Size(), 1);
    queue.Clear();
    EXPECT_EQ(queue.capacity, 0);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(RefsOf(s), 3);
    queue.Copy(&other);
    queue.Copy(nullptr);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(RefsOf(s), 3);
}
}  // namespace
