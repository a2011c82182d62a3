/*
 * Exercises the C++ access to the script language's maps, lists and grids, which live in tables
 * and are named by index. Plain adders answer false for a missing map, while checked helpers raise
 * the script error, and the grid accessors do one or the other depending on g_DsChecks. A
 * container can hold another by a marked index, and clearing the outer one destroys the inner. The
 * exact indices expected here need tables that start empty. The last test builds maps from two
 * threads at once.
 */
#include "runner/Support/DS_Direct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runner/Function/Function_Data_Structures.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "tests/Function/DsTestBuiltins.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsDirectTest : public DsFixture {};
// The main thread goes through the registered built-ins.
class DsDirectBuiltinTest : public DsBuiltinFixture {};

const char* const kBadIndex = "Data structure with index does not exist.";

// Gives null for a missing map as well as for a missing key. The result points into the map's own
// entry, so it is read before the map is changed or destroyed.
const RValue* Find(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e ? &e->value : nullptr;
}

TEST_F(DsDirectTest, MapsFromPairsKeepTheFirstValueOfARepeatedKey)
{
    const int32_t first = DsMap_Create();
    // A pair's text wins over its number unless it is null, so "" is stored as a string and not as
    // 3. Of the five pairs, the second "id" and the null key add nothing, which leaves three
    // entries.
    const int32_t m = DsMap_CreateWithPairs({
        {"id", 7, nullptr},
        {"url", 0, "http://x/"},
        {"id", 8, nullptr},
        {nullptr, 1, "skipped"},
        {"empty", 3, ""},
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(m, 1);
    ASSERT_NE(DsMap_Get(m), nullptr);
    EXPECT_EQ(DsMap_Get(m)->Size(), 3);
    EXPECT_EQ(NumberOf(Find(m, "id")), 7);
    EXPECT_EQ(TextOf(Find(m, "url")), "http://x/");
    EXPECT_EQ(RValue_GetKind(Find(m, "empty")), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(DsMap_Get(m)->mask, 255u);
    // No pairs still make a map, which takes the next index.
    EXPECT_EQ(DsMap_CreateWithPairs(0, nullptr), 2);
}

TEST_F(DsDirectTest, AddersRefuseMissingMapsAndNullKeys)
{
    const int32_t m = DsMap_Create();
    EXPECT_TRUE(DsMap_AddBool(m, "b", true));
    EXPECT_EQ(Find(m, "b")->kind, static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(Find(m, "b")->val, 1);
    EXPECT_TRUE(DsMap_AddReal(m, "r", 2.5));
    // Present already: nothing added, still true.
    EXPECT_TRUE(DsMap_AddReal(m, "r", 9));
    EXPECT_EQ(NumberOf(Find(m, "r")), 2.5);

    EXPECT_TRUE(DsMap_AddStringLocked(m, "s", "text"));
    // Unlike DsMap_AddReal above, this adder answers false for a key that is already there. Both
    // leave the first value in place.
    EXPECT_FALSE(DsMap_AddStringLocked(m, "s", "other"));
    // Null text is stored as a string; only a null key is refused.
    EXPECT_TRUE(DsMap_AddStringLocked(m, "none", nullptr));
    EXPECT_EQ(RValue_GetKind(Find(m, "none")), static_cast<uint32_t>(KIND_STRING));
    EXPECT_TRUE(DsMap_AddRealLocked(m, "rl", 4));
    // 2^40 does not fit in 32 bits, so a narrowing on the way would show.
    EXPECT_TRUE(DsMap_AddInt64Locked(m, "big", INT64_C(1) << 40));
    EXPECT_EQ(Find(m, "big")->kind, static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(Find(m, "big")->v64, INT64_C(1) << 40);

    DsMap_Destroy(m);
    // The three ways an index can be bad: a slot emptied by a destroy, a negative number and one
    // past the table.
    for (int32_t bad : {m, -1, 99}) {
        EXPECT_FALSE(DsMap_AddBool(bad, "k", true)) << bad;
        EXPECT_FALSE(DsMap_AddReal(bad, "k", 1)) << bad;
        EXPECT_FALSE(DsMap_AddStringLocked(bad, "k", "v")) << bad;
        EXPECT_FALSE(DsMap_AddRealLocked(bad, "k", 1)) << bad;
        EXPECT_FALSE(DsMap_AddInt64Locked(bad, "k", 1)) << bad;
    }
    const int32_t live = DsMap_Create();
    EXPECT_FALSE(DsMap_AddBool(live, nullptr, true));
    EXPECT_FALSE(DsMap_AddStringLocked(live, nullptr, "v"));
    EXPECT_FALSE(DsMap_AddStringChecked(live, nullptr, "v"));
    EXPECT_EQ(DsMap_Get(live)->Size(), 0);
}

TEST_F(DsDirectTest, CheckedHelpersGoThroughTheBuiltIns)
{
    const int32_t m = DsMap_Create();
    const int32_t list = DsList_Create();
    EXPECT_TRUE(DsMap_AddRealChecked(m, "r", 1.5));
    EXPECT_FALSE(DsMap_AddRealChecked(m, "r", 2));
    EXPECT_TRUE(DsMap_AddIntChecked(m, "i", 3));
    // An int becomes an ordinary number, while an int64 keeps its own kind and with it its full
    // range.
    EXPECT_EQ(Find(m, "i")->kind, static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_TRUE(DsMap_AddInt64Checked(m, "l", -5));
    EXPECT_EQ(Find(m, "l")->kind, static_cast<uint32_t>(KIND_INT64));
    EXPECT_TRUE(DsMap_AddStringChecked(m, "s", "x"));
    EXPECT_EQ(TextOf(Find(m, "s")), "x");
    EXPECT_TRUE(DsMap_AddListChecked(m, "list", list));
    // The mark is stored in extra bits of the kind, so code that compares kind directly sees more
    // than KIND_NUMBER. The mark is what lets the map destroy the list later.
    EXPECT_EQ(Find(m, "list")->kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(ErrorOf([&] { DsMap_AddListChecked(m, "bad", 42); }), "Invalid list index for value");

    // Only one map and one list exist here, so 9 names neither of them.
    const struct {
        const char* label;
        std::function<void()> call;
    } bad[] = {
        {"add real", [] { DsMap_AddRealChecked(9, "k", 1); }},
        {"add int", [] { DsMap_AddIntChecked(9, "k", 1); }},
        {"add int64", [] { DsMap_AddInt64Checked(9, "k", 1); }},
        {"add string", [] { DsMap_AddStringChecked(9, "k", "v"); }},
        {"add list", [] { DsMap_AddListChecked(9, "k", 0); }},
        {"clear map", [] { DsMap_ClearChecked(9); }},
        {"destroy map outside the table", [] { DsMap_Destroy(99); }},
        {"clear list", [] { DsList_ClearChecked(9); }},
        {"list add int64", [] { DsList_AddInt64(9, 1); }},
        {"list add marked map", [] { DsList_AddMarkedMap(9, 0); }},
    };
    for (const auto& b : bad) EXPECT_EQ(ErrorOf(b.call), kBadIndex) << b.label;

    // Clearing the map destroys the list it marks.
    DsMap_ClearChecked(m);
    EXPECT_EQ(DsMap_Get(m)->Size(), 0);
    EXPECT_EQ(g_DsLists.Get(list), nullptr);
    DsMap_Destroy(m);
    EXPECT_EQ(DsMap_Get(m), nullptr);
    // An emptied slot inside the table is ignored.
    EXPECT_EQ(ErrorOf([&] { DsMap_Destroy(m); }), "");
}

TEST_F(DsDirectTest, ListHelpersAppendTypedAndMarkedValues)
{
    const int32_t list = DsList_Create();
    const int32_t map = DsMap_Create();
    DsList_AddInt64(list, INT64_C(5000000000));
    DsList_AddMarkedMap(list, map);
    CDS_List* l = DsList_Get(list);
    ASSERT_NE(l, nullptr);
    // The marked map counts as one element, whose value is the map's index.
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(l->items[0].kind, static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(l->items[0].v64, INT64_C(5000000000));
    EXPECT_EQ(l->items[1].kind, KIND_NUMBER | DS_MARK_MAP);
    EXPECT_EQ(l->items[1].val, map);
    DsList_ClearChecked(list);
    // Clearing empties the list but keeps the list itself, so the pointer taken earlier is still
    // good. The marked map is destroyed along with its element.
    EXPECT_EQ(l->Size(), 0);
    EXPECT_EQ(DsMap_Get(map), nullptr);
    // A missing list raises an error here, whereas DsMap_Get answers null for a missing map.
    EXPECT_EQ(ErrorOf([&] { DsList_Get(list + 1); }), kBadIndex);
}

TEST_F(DsDirectTest, GridAccessorsFollowTheChecksSwitch)
{
    const int32_t g = DsGrid_Create(4, 4);
    EXPECT_EQ(g_DsGrids.Get(g)->width, 4);
    Value v = MakeArray({RValue_Real(1)});
    DsGrid_Set(g, 2, 3, &v.v);
    // Storing an array gives the grid a proxy for the garbage collector.
    EXPECT_NE(g_DsGrids.Get(g)->proxy, nullptr);
    Value out;
    DsGrid_Get(&out.v, g, 2, 3);
    // The same array comes back, not a copy of it.
    EXPECT_EQ(out.v.pArray, v.v.pArray);

    // With checks on, a bad cell logs a line and reads as undefined, and a bad write is dropped. A
    // grid that does not exist is an error instead.
    DsGrid_Get(&out.v, g, -1, 0);
    EXPECT_EQ(out.v.kind, static_cast<uint32_t>(KIND_UNDEFINED));
    DsGrid_Set(g, 0, 4, &v.v);
    EXPECT_EQ(log.text,
              "Grid 0, index out of bounds reading [-1,0] - size is [4,4]\n"
              "Grid 0, index out of bounds writing [0,4] - size is [4,4]\n");
    EXPECT_EQ(ErrorOf([&] { DsGrid_Get(&out.v, g + 1, 0, 0); }), kBadIndex);
    EXPECT_EQ(ErrorOf([&] { DsGrid_Set(-1, 0, 0, &v.v); }), kBadIndex);

    log.text.clear();
    // With checks off the outcome is the same for bad cells but nothing is logged, and a missing
    // grid is passed over as well.
    g_DsChecks = 0;
    DsGrid_Get(&out.v, g, 2, 3);
    EXPECT_EQ(out.v.pArray, v.v.pArray);
    DsGrid_Get(&out.v, g, 4, 0);
    EXPECT_EQ(out.v.kind, static_cast<uint32_t>(KIND_UNDEFINED));
    DsGrid_Get(&out.v, g + 1, 0, 0);
    EXPECT_EQ(out.v.kind, static_cast<uint32_t>(KIND_UNDEFINED));
    DsGrid_Set(g, -5, 0, &v.v);
    DsGrid_Set(g + 1, 0, 0, &v.v);
    RValue one = Num(1);
    DsGrid_Set(g, 0, 0, &one);
    EXPECT_EQ(NumberOf(g_DsGrids.Get(g)->Cell(0, 0)), 1);
    EXPECT_EQ(log.text, "");
}

TEST_F(DsDirectTest, FreeAllEmptiesEveryTableAndClearsTheAsyncMap)
{
    async_load = DsMap_CreateWithPairs({{"status", 1, nullptr}});
    // The inner map can be reached both through the map table and through the list's mark, so
    // freeing everything has to cope with meeting it twice.
    DsList_AddMarkedMap(DsList_Create(), DsMap_Create());
    DsGrid_Create(3, 3);
    EXPECT_EQ(async_load, 0);
    DS_FreeAll();
    EXPECT_EQ(async_load, -1);
    // Starts at -1 so that a 0 can only have been written by the call.
    int32_t slots = -1;
    EXPECT_EQ(DsMap_CountLive(&slots), 0);
    EXPECT_EQ(slots, 0);
    EXPECT_EQ(DsList_CountLive(&slots), 0);
    EXPECT_EQ(DsGrid_CountLive(&slots), 0);
    // The tables start afresh.
    EXPECT_EQ(DsMap_Create(), 0);
}

TEST_F(DsDirectTest, ProxiesLiveInTheObjectContainerUntilReleased)
{
    // Puts the global back even when an ASSERT leaves the test early. Declared first, it is
    // destroyed last, so the container is still set while the list and the array are torn down.
    struct Restore {
        ~Restore() { g_ObjectContainer = nullptr; }
    } restore;
    g_ObjectContainer = new GCObjectContainer;
    CDS_List list;
    Value array = MakeArray({});
    // The proxy is made by adding an array; a new list has none to find.
    list.Add(&array.v);
    DS_GCProxy* proxy = list.proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(g_ObjectContainer->objects.Find(proxy), nullptr);
    // Clearing detaches the proxy and takes it out of the container but does not delete it, so it
    // can still be read here.
    list.Clear();
    EXPECT_EQ(proxy->dsKind, -1);
    EXPECT_EQ(g_ObjectContainer->objects.Find(proxy), nullptr);
    // The collector's release deletes the proxy (the sanitizer build checks it).
    ObjectTable_FreeSlot(proxy);
    proxy->Free(false);
}

// A worker builds result maps while the main thread makes maps through the built-ins: every
// index is handed out once, and every map holds what its maker put in it.
TEST_F(DsDirectBuiltinTest, WorkerAndMainThreadNeverShareAMapIndex)
{
    constexpr int kEach = 1000;
    std::vector<int32_t> fromWorker, fromMain;
    // Both sides start together, so their creations interleave.
    std::atomic<int> ready{0};
    // Each side adds one and spins until both have arrived, so neither gets a head start.
    auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
    };
    std::thread worker([&] {
        startTogether();
        for (int i = 0; i < kEach; ++i) {
            const int32_t m = DsMap_CreateWithPairs({{"who", 0, "worker"}, {"n", static_cast<double>(i), nullptr}});
            DsMap_AddStringLocked(m, "extra", "x");
            // Each thread fills only its own vector, and the main thread reads this one after the
            // join, so neither needs a lock.
            fromWorker.push_back(m);
        }
    });
    startTogether();
    for (int i = 0; i < kEach; ++i) {
        RValue result = RValue_Undefined();
        CallBuiltinByName("ds_map_create", &result, nullptr, nullptr, 0, nullptr);
        const int32_t m = static_cast<int32_t>(result.val);
        // The built-in takes a plain array of RValue, and the address of the first element serves
        // as one. This holds only while a Value is exactly as large as the RValue in it.
        Value args[3] = {Value(RValue_Real(m)), Value("who"), Value("main")};
        RValue added = RValue_Undefined();
        CallBuiltinByName("ds_map_add", &added, nullptr, nullptr, 3, &args[0].v);
        fromMain.push_back(m);
    }
    worker.join();

    std::set<int32_t> all(fromWorker.begin(), fromWorker.end());
    all.insert(fromMain.begin(), fromMain.end());
    // A set drops duplicates, so 2000 distinct indices mean that none was given out twice.
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * kEach));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(TextOf(Find(fromWorker[i], "who")), "worker");
        EXPECT_EQ(NumberOf(Find(fromWorker[i], "n")), i);
        // The sizes catch an entry that landed in the wrong map: "who", "n" and "extra" make three
        // for the worker, and the main thread adds just one.
        EXPECT_EQ(DsMap_Get(fromWorker[i])->Size(), 3);
        EXPECT_EQ(TextOf(Find(fromMain[i], "who")), "main");
        EXPECT_EQ(DsMap_Get(fromMain[i])->Size(), 1);
    }
}
}  // namespace
