/*
 * Stresses the collector with a random object graph while it collects in small slices, with or
 * without its thread. Each frame walks the graph from one root, makes eight random stores into
 * what it found, then runs a slice or, now and then, a whole collection. The pointers from a walk
 * are used only until that collection, since what the stores cut loose may be freed there.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/Code/GCTestUtil.h"

namespace {
constexpr int kMembers = 8;
const char* const kMemberNames[kMembers] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
int s_disposeCalls = 0;
bool s_revive = true;

// Keeps itself alive now and then, the way a careless dispose method might.
void StressDispose(RValue*, CInstance* self, CInstance*, int, RValue*)
{
    s_disposeCalls += 1;
    // One member holds the revived object, so a later revival replaces the earlier one, which can
    // become garbage again. It hangs from the global object, where the walk from the stress root
    // does not look.
    if (s_revive && s_disposeCalls % 3 == 0) Struct_SetObject(g_GlobalObject, "revived", reinterpret_cast<QBObjectBase*>(self), 7);
}

struct StressCase {
    bool thread;
    uint32_t seed;
    const char* name;
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

class GCStressTest : public GCFixture, public ::testing::WithParamInterface<StressCase> {
protected:
    // Everything reachable from the stress root through members and array elements, read fresh
    // after every collection: a test may hold no pointer across one.
    std::vector<QBObjectBase*> Reachable(QBObjectBase* root)
    {
        std::vector<QBObjectBase*> found{root};
        std::unordered_set<QBObjectBase*> seen{root};
        auto visit = [&](const RValue* v) {
            uint32_t k = RValue_GetKind(v);
            if ((k != KIND_OBJECT && k != KIND_ARRAY) || !v->pObj) return;
            QBObjectBase* o = v->pObj;
            // Store knows only these two kinds of target, so other objects are left out.
            if (o->kind != OBJECT_KIND_STRUCT && o->kind != OBJECT_KIND_ARRAY) return;
            if (seen.insert(o).second) found.push_back(o);
        };
        // The list is its own work queue: visit appends to it while the loop runs, so the loop
        // goes by index, as growth would invalidate iterators. The seen set ends cycles.
        for (size_t i = 0; i < found.size(); ++i) {
            QBObjectBase* o = found[i];
            if (o->members)
                for (auto& e : *o->members) visit(e.value);
            if (o->kind == OBJECT_KIND_ARRAY) {
                auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
                for (int32_t j = 0; j < a->length; ++j) visit(&a->items[j]);
            }
        }
        return found;
    }

    // Stores value into a member of a struct or an element of an array, through the barrier.
    static void Store(QBObjectBase* target, int index, const RValue* value)
    {
        if (target->kind == OBJECT_KIND_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(target);
            // Growing comes first because it may move the items. RValue_Assign gets only the
            // cell's address, so the array is pushed as the write target to tell the barrier which
            // object owns the cell.
            if (a->length <= index) Array_Grow(a, index + 1);
            GC_PushWriteTarget(a);
            RValue_Assign(&a->items[index], value);
            GC_PopWriteTargets(1);
        } else {
            Struct_SetValue(target, kMemberNames[index], value, 7);
        }
    }
};

TEST_P(GCStressTest, RandomGraphMutationsNeverFreeAReachableObject)
{
    const StressCase& c = GetParam();
    UseTickingClock();
    // With the ticking clock a zero target ends a slice at its first clock check, so collections
    // stretch over frames and the stores land in the middle of them.
    GC_SetTargetSliceTime(0);
    if (c.thread) GC_StartThread();
    s_disposeCalls = 0;
    s_revive = true;
    std::mt19937 rng(c.seed);
    QBObjectBase* root = NewStruct();
    Root("stress", root);
    CScriptRef* dispose = NativeMethod(StressDispose);
    Root("disposeMethod", dispose);
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "stress text");

    constexpr int kFrames = 1500;
    int collections = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<QBObjectBase*> live = Reachable(root);
        for (int op = 0; op < 8; ++op) {
            QBObjectBase* target = live[rng() % live.size()];
            int index = static_cast<int>(rng() % kMembers);
            RValue value = RValue_Undefined();
            // Of twenty draws eight make a struct, two an array, five reuse a live object, two
            // store the text, one a weak reference and two a number. Over 12000 stores that is
            // about 4800 structs, about 1200 of them with a dispose method.
            switch (rng() % 20) {
            case 0:
            case 1:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
            case 12: {
                QBObjectBase* made = NewStruct();
                if (rng() % 4 == 0) SetMember(made, "@@Dispose@@", dispose);
                value = RValue_Object(made);
                live.push_back(made);
                break;
            }
            case 2:
            case 13: {
                RefDynamicArrayOfRValue* made = Array_Create();
                value.pArray = made;
                value.kind = KIND_ARRAY;
                // The array is stored while the local value still holds it, then the local lets
                // go; continue skips the common store below.
                Store(target, index, &value);
                RValue_Free(&value);
                live.push_back(made);
                continue;
            }
            case 3:
            case 4:
            case 14:
            case 15:
            case 16: value = RValue_Object(live[rng() % live.size()]); break;
            case 5:
            case 17: value = text; break;
            case 6: {
                auto* ref = new CWeakRef();
                QBObjectBase* aimed = live[rng() % live.size()];
                ref->SetTarget(aimed);
                aimed->AddWeakRef(ref);
                value = RValue_Object(ref);
                break;
            }
            default: value = RValue_Real(frame); break;
            }
            // An object value of an array is stored as an array value, as scripts hold it.
            if (RValue_GetKind(&value) == KIND_OBJECT && value.pObj->kind == OBJECT_KIND_ARRAY) value.kind = KIND_ARRAY;
            Store(target, index, &value);
        }
        if (rng() % 97 == 0) GC_RequestCollection();
        if (rng() % 211 == 0) {
            GC_Collect(static_cast<int>(rng() % GC_GENERATIONS));
        } else {
            GC_Collect(-1);
        }
        if (GC_CollectionFinished()) ++collections;
        if (rng() % 50 == 0) ClearMember(global, "revived");
    }
    // Requests come in about 15 of the 1500 frames and direct collections in about 7, so passing
    // 50 takes collections that the slices start and finish by themselves.
    EXPECT_GT(collections, 50);
    EXPECT_GT(s_disposeCalls, 0);
    EXPECT_EQ(GC_VerifyFailures(), 0);

    // Dropped, everything the stress made goes within a few full collections.
    RValue_Free(&text);
    // Revival must stop before the last collections, or every third dispose call would root its
    // object again. One collection is not enough, because a disposed object outlives the sweep of
    // the collection that disposed it.
    s_revive = false;
    Unroot("stress");
    ClearMember(global, "revived");
    for (int i = 0; i < 3; ++i) GC_CollectAll();
    EXPECT_LT(g_ObjectTable.count, 10u);
}

INSTANTIATE_TEST_SUITE_P(, GCStressTest,
                         ::testing::Values(StressCase{false, 1, "MainThreadSeed1"}, StressCase{false, 2, "MainThreadSeed2"},
                                           StressCase{true, 3, "ThreadSeed3"}, StressCase{true, 4, "ThreadSeed4"}),
                         ::testing::PrintToStringParamName());
}  // namespace
