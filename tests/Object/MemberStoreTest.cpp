/*
 * Checks how an object stores its members: in a flat slot array for small ids and in a map for the
 * others, with a one-level fallback to the prototype on reads. The tests write through
 * GetVarRefForWrite, GetSlot, GetMapSlot or the Struct_Set functions, then look at the cells,
 * attribute flags and reference counts behind them. The later tests cover teardown, where values
 * must be released once and cells go back to a shared pool, partly by way of lists that the main
 * thread finishes.
 */
#include <gtest/gtest.h>

#include "runner/Code/GCAlloc.h"
#include "runner/Code/RValuePool.h"
#include "runner/Code/RefString.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/Property.h"
#include "runner/Object/StructSetters.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
using MemberStoreTest = ObjectFixture;

// With a slot count of 0, members of these structs go to the map. initKind is the kind a newly
// made cell starts with, so a test can pick one that tells a fresh cell from a copied one.
QBObjectBase* NewStruct(uint32_t initKind = KIND_UNSET)
{
    return GCObject_Alloc(0, initKind, OBJECT_KIND_STRUCT, false);
}

TEST_F(MemberStoreTest, ReadsFallBackToThePrototypeAndWritesNeverReachIt)
{
    QBObjectBase* grand = NewStruct();
    QBObjectBase* proto = NewStruct();
    QBObjectBase* object = NewStruct(KIND_UNDEFINED);
    proto->SetPrototype(grand);
    object->SetPrototype(proto);
    const int32_t x = Id("ms_x"), deep = Id("ms_deep"), text = Id("ms_text");
    *proto->GetVarRefForWrite(x) = RValue_Real(5);
    *grand->GetVarRefForWrite(deep) = RValue_Real(9);
    RValue_InitString(proto->GetVarRefForWrite(text), "shared");

    // A member only the prototype has: the prototype's own cell, and no own cell appears.
    RValue* protoCell = proto->FindOwnCell(x);
    EXPECT_EQ(object->GetVarRefForRead(x), protoCell);
    EXPECT_EQ(object->FindOwnCell(x), nullptr);

    // The first write copies the prototype's value into a new own cell.
    RValue* own = object->GetVarRefForWrite(x);
    ASSERT_NE(own, protoCell);
    EXPECT_EQ(own->val, 5.0);
    own->val = 7;
    EXPECT_EQ(protoCell->val, 5.0);
    EXPECT_EQ(object->GetVarRefForRead(x), own);
    EXPECT_EQ(object->GetVarRefForWrite(x), own);

    // A copied String takes a reference of its own.
    RValue* ownText = object->GetVarRefForWrite(text);
    EXPECT_EQ(ownText->pString, proto->FindOwnCell(text)->pString);
    // One reference belongs to the prototype's cell and one to the new own cell. A plain copy of
    // the pointer would leave the count at 1, and releasing both cells would then free the string
    // too early.
    EXPECT_EQ(ownText->pString->refCount.load(), 2);

    // The prototype's prototype is not consulted: the read makes an own cell of initKind.
    RValue* made = object->GetVarRefForRead(deep);
    EXPECT_EQ(object->FindOwnCell(deep), made);
    // The object was made with KIND_UNDEFINED, so this kind shows a fresh cell, not a copy of the
    // grandparent's 9.
    EXPECT_EQ(RValue_GetKind(made), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(grand->FindOwnCell(deep)->val, 9.0);
}

// What the getter was last called with. It is reset before each read, so values left from the
// previous pass can't satisfy the checks.
struct Seen {
    QBObjectBase* self = nullptr;
    int64_t index = 0;
};
Seen s_seen;

// The getter finds the array index in args[0] as a 64-bit integer. It notes that and its self,
// then answers a fixed string.
void AnswerGetter(CInstance* self, CInstance*, RValue* result, int, RValue** args)
{
    s_seen.self = reinterpret_cast<QBObjectBase*>(self);
    s_seen.index = args[0]->v64;
    RValue_SetString(result, "got");
}

TEST_F(MemberStoreTest, PropertyCellsAnswerTheirGettersResult)
{
    QBObjectBase* proto = NewStruct();
    QBObjectBase* object = NewStruct();
    object->SetPrototype(proto);
    const int32_t own = Id("ms_prop_own"), inherited = Id("ms_prop_inherited");
    *object->GetMapSlot(own) = RValue_Object(Property_Create(nullptr, AnswerGetter, nullptr));
    *proto->GetMapSlot(inherited) = RValue_Object(Property_Create(nullptr, AnswerGetter, nullptr));

    // For the inherited property the getter must still run with the reading object as self, not
    // the prototype that holds the cell; otherwise a getter would read the wrong object's members.
    for (int32_t id : {own, inherited}) {
        SCOPED_TRACE(Variable_GetName(id));
        s_seen = {};
        RValue* answer = object->GetVarRefForRead(id);
        EXPECT_STREQ(RValue_StringText(answer), "got");
        EXPECT_EQ(s_seen.self, object);
        EXPECT_EQ(s_seen.index, ARRAY_NO_INDEX);
        // The cell itself still holds the property.
        EXPECT_TRUE(RValue_IsProperty(object->FindOwnCell(id) ? object->FindOwnCell(id) : proto->FindOwnCell(id)));
    }
    // Answers live side by side while the caller reads them.
    RValue* first = object->GetVarRefForRead(own);
    RValue* second = object->GetVarRefForRead(own);
    // If both reads shared one result cell, the second would overwrite the first before the caller
    // had used it.
    EXPECT_NE(first, second);
    EXPECT_STREQ(RValue_StringText(first), "got");
}

TEST_F(MemberStoreTest, FlatSlotsAreUsedOnlyForIdsInsideTheArray)
{
    // Three slots, so ids 0, 1 and 2 index the array directly and 3 is the first id that must not.
    QBObjectBase* object = GCObject_Alloc(3, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    ASSERT_NE(object->slots, nullptr);
    for (int32_t id = 0; id < 3; ++id) {
        EXPECT_EQ(object->GetSlot(id), &object->slots[id]);
        EXPECT_EQ(object->FindOwnCell(id), &object->slots[id]);
    }
    // Ids at or above the slot count, and negative ones, go to the member map.
    for (int32_t id : {3, 4, 100000, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(object->FindOwnCell(id), nullptr);
        RValue* cell = object->GetSlot(id);
        // The cell must lie outside the array. Using id 3 as an index would give slots + 3, one
        // past the end, and -1 would give the place before it.
        EXPECT_TRUE(cell < object->slots || cell >= object->slots + 3);
        EXPECT_EQ(object->FindMapSlot(id), cell);
        EXPECT_EQ(object->FindOwnCell(id), cell);
    }
}

TEST_F(MemberStoreTest, NewMapCellsHoldTheInitKindAndLookupsMakeTheMap)
{
    QBObjectBase* object = NewStruct(KIND_INT32);
    EXPECT_EQ(object->members, nullptr);
    // Some non-null value is enough here: it only has to show that making the map resets the
    // cache.
    object->lookupCache = &object;
    // Even a failed lookup creates the map, with 8 places, but adds no cell to it.
    EXPECT_EQ(object->FindMapSlot(Id("ms_absent")), nullptr);
    ASSERT_NE(object->members, nullptr);
    EXPECT_EQ(object->members->Size(), 8u);
    EXPECT_EQ(object->lookupCache, nullptr);
    RValue* cell = object->GetMapSlot(Id("ms_absent"));
    EXPECT_EQ(RValue_GetKind(cell), static_cast<uint32_t>(KIND_INT32));
    // The new cell has the init kind and a zero payload. Asking again must return the same cell,
    // since callers write through the pointer.
    EXPECT_EQ(cell->v64, 0);
    EXPECT_EQ(object->GetMapSlot(Id("ms_absent")), cell);
}

TEST_F(MemberStoreTest, MembersByName)
{
    QBObjectBase* object = NewStruct();
    // Looking up an unknown name must not register it: its id stays -1 afterwards. Adding a member
    // does register the name, with an id no lower than VARIABLE_FIRST_USER_ID.
    EXPECT_EQ(object->FindMemberByName("ms_never_named_anywhere"), nullptr);
    EXPECT_EQ(Variable_FindSlotForName("ms_never_named_anywhere"), -1);
    RValue* added = object->GetOrAddMemberByName("ms_named");
    EXPECT_GE(Variable_FindSlotForName("ms_named"), VARIABLE_FIRST_USER_ID);
    EXPECT_EQ(object->FindMemberByName("ms_named"), added);

    // Own members whose value is set, and nothing else.
    EXPECT_FALSE(object->HasMember("ms_named"));
    *added = RValue_Undefined();
    // Undefined counts as a value that is set; unset does not, even though the cell exists.
    EXPECT_TRUE(object->HasMember("ms_named"));
    *object->GetOrAddMemberByName("ms_unset_again") = RValue_Unset();
    EXPECT_FALSE(object->HasMember("ms_unset_again"));
    EXPECT_FALSE(object->HasMember("ms_never_named_anywhere"));
    QBObjectBase* child = NewStruct();
    child->SetPrototype(object);
    // The member is set on the prototype, yet HasMember answers for the child alone.
    EXPECT_FALSE(child->HasMember("ms_named"));
}

TEST_F(MemberStoreTest, NamedSettersStoreTheirKindsAndAttributes)
{
    QBObjectBase* object = NewStruct();
    QBObjectBase* other = NewStruct();
    int pointee = 0;
    Struct_SetString(object, "set_string", "text", 7);
    Struct_SetInt(object, "set_int", -3, 6);
    Struct_SetReal(object, "set_real", 2.5, 0);
    Struct_SetObject(object, "set_object", other, 7);
    Struct_SetPtr(object, "set_ptr", &pointee, 7);
    // 1 << 40 does not fit in 32 bits, so a setter that narrowed the value would be caught.
    Struct_SetInt64(object, "set_int64", int64_t(1) << 40, 7);
    Struct_SetBool(object, "set_bool", true, 7);
    Value stored("copied");
    Struct_SetValue(object, "set_value", &stored.v, 2);

    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    };
    // The kind stored is not always the kind passed: an int becomes KIND_NUMBER, while int64 keeps
    // a kind of its own. The flags must come back exactly as given, including 0.
    const Case cases[] = {
        {"set_string", KIND_STRING, 7}, {"set_int", KIND_NUMBER, 6}, {"set_real", KIND_NUMBER, 0},
        {"set_object", KIND_OBJECT, 7}, {"set_ptr", KIND_PTR, 7},    {"set_int64", KIND_INT64, 7},
        {"set_bool", KIND_BOOL, 7},     {"set_value", KIND_STRING, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue* cell = object->FindMemberByName(c.name);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(RValue_GetKind(cell), c.kind);
        EXPECT_EQ(cell->flags, c.flags);
    }
    EXPECT_STREQ(RValue_StringText(object->FindMemberByName("set_string")), "text");
    EXPECT_EQ(object->FindMemberByName("set_int")->val, -3.0);
    EXPECT_EQ(object->FindMemberByName("set_real")->val, 2.5);
    EXPECT_EQ(object->FindMemberByName("set_object")->pObj, other);
    EXPECT_EQ(object->FindMemberByName("set_ptr")->ptr, &pointee);
    EXPECT_EQ(object->FindMemberByName("set_int64")->v64, int64_t(1) << 40);
    // A bool keeps its payload as a real, so true is read back through val as 1.0.
    EXPECT_EQ(object->FindMemberByName("set_bool")->val, 1.0);
    EXPECT_EQ(object->FindMemberByName("set_value")->pString, stored.v.pString);
    // The string is shared, not duplicated: stored holds one reference and the member the other.
    EXPECT_EQ(stored.v.pString->refCount.load(), 2);

    // Setting again releases the old value.
    Struct_SetReal(object, "set_value", 1, 7);
    EXPECT_EQ(stored.v.pString->refCount.load(), 1);
}

// Once the flag is cleared the setters refuse both kinds of write: replacing ms_fixed, which
// exists, and adding ms_fixed_new. Value 1 and flags 7 stay as they were, and the map still counts
// one member.
TEST_F(MemberStoreTest, SettersLeaveANonExtensibleObjectUnchanged)
{
    QBObjectBase* object = NewStruct();
    Struct_SetReal(object, "ms_fixed", 1, 7);
    object->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(object->IsExtensible());
    Struct_SetReal(object, "ms_fixed", 2, 0);
    Struct_SetReal(object, "ms_fixed_new", 3, 7);
    Struct_SetString(object, "ms_fixed_new", "x", 7);
    Struct_SetObject(object, "ms_fixed_new", object, 7);
    Value v("y");
    Struct_SetValue(object, "ms_fixed_new", &v.v, 7);
    EXPECT_EQ(object->FindMemberByName("ms_fixed")->val, 1.0);
    EXPECT_EQ(object->FindMemberByName("ms_fixed")->flags, 7u);
    EXPECT_EQ(object->members->Used(), 1u);
    // The refused set must not take a reference either, or the string would never be freed.
    EXPECT_EQ(v.v.pString->refCount.load(), 1);
}

TEST_F(MemberStoreTest, WeakReferenceListGrowsByOneAndClearsTargets)
{
    QBObjectBase* object = NewStruct();
    EXPECT_EQ(object->weakRefCount, 0u);
    // The list only keeps pointers; fake entries are enough to count them.
    CWeakRef* refs[3] = {reinterpret_cast<CWeakRef*>(1), reinterpret_cast<CWeakRef*>(2), reinterpret_cast<CWeakRef*>(3)};
    for (CWeakRef* r : refs) object->AddWeakRef(r);
    EXPECT_EQ(object->weakRefCount, 3u);
    object->RemoveWeakRef(refs[0]);
    ASSERT_EQ(object->weakRefCount, 2u);
    // Removal moves the last entry into the gap: {1, 2, 3} without 1 becomes {3, 2}. The order of
    // the list is therefore not kept.
    EXPECT_EQ(object->weakRefs[0], refs[2]);
    EXPECT_EQ(object->weakRefs[1], refs[1]);
    // The entries are not real objects, so the count goes back to 0 before anything can follow
    // them.
    object->weakRefCount = 0;
}

TEST_F(MemberStoreTest, DisposeMemberIsOwnAndOnlyOnceTheGameRuns)
{
    QBObjectBase* proto = NewStruct();
    QBObjectBase* object = NewStruct();
    object->SetPrototype(proto);
    Struct_SetString(object, "@@Dispose@@", "dispose", 6);
    Struct_SetString(proto, "@@Dispose@@", "inherited", 6);
    QBObjectBase* child = NewStruct();
    child->SetPrototype(object);

    // Starts as a number, so finding it unset afterwards shows that the call wrote the result and
    // did not just return early.
    Value out(RValue_Real(3));
    g_GameStarted = false;
    GetDisposeMember(object, &out.v);
    EXPECT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_UNSET));
    g_GameStarted = true;
    GetDisposeMember(object, &out.v);
    EXPECT_STREQ(RValue_StringText(&out.v), "dispose");
    // One reference is the member's, the other belongs to out. The next call must release it when
    // it resets out.
    EXPECT_EQ(out.v.pString->refCount.load(), 2);
    GetDisposeMember(child, &out.v);
    // The child's prototype has the member, but the lookup does not fall back to it.
    EXPECT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_UNSET));
}

int64_t FreeBytes() { return RValuePool_FreeBytes(); }

TEST_F(MemberStoreTest, FreeVariablesKeepsOnlyASmallEmptiedMap)
{
    struct Case {
        int members;
        bool keepMap;
        bool mapStays;
    };
    // Three members fit a map of 8, which is kept on request. Six have grown it to 16, and that
    // one is dropped although keeping was asked for. In the last row the caller does not want the
    // map, so its size does not matter.
    const Case cases[] = {{3, true, true}, {6, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " members, keep " << c.keepMap);
        QBObjectBase* proto = NewStruct();
        QBObjectBase* object = GCObject_Alloc(2, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
        object->SetPrototype(proto);
        Value s("held");
        // The same string sits in a slot and in each map member. With three members its count is 1
        // + 1 + 3 = 5, and it must fall back to 1, which shows that both stores were released.
        RValue_Copy(&object->slots[1], &s.v);
        for (int i = 0; i < c.members; ++i)
            Struct_SetValue(object, ("fv_" + std::to_string(i)).c_str(), &s.v, 7);
        EXPECT_EQ(object->members->Size(), c.members > 5 ? 16u : 8u);
        // Measured after the members are added, so the difference below is what FreeVariables gave
        // back: 16 bytes a cell, or 6 * 16 = 96 in the second case.
        const int64_t freeBefore = FreeBytes();

        object->FreeVariables(c.keepMap, nullptr);
        EXPECT_EQ(s.v.pString->refCount.load(), 1);
        EXPECT_EQ(object->slots, nullptr);
        EXPECT_EQ(object->slotCount, 0u);
        EXPECT_EQ(object->slotCapacity, 0u);
        EXPECT_EQ(object->prototype, nullptr);
        if (c.mapStays) {
            ASSERT_NE(object->members, nullptr);
            EXPECT_EQ(object->members->Size(), 8u);
            EXPECT_EQ(object->members->Used(), 0u);
        } else {
            EXPECT_EQ(object->members, nullptr);
        }
#ifndef PRISMVALE_NO_POOLS
        // A kept map keeps its cells with the object, for its next members.
        EXPECT_EQ(FreeBytes() - freeBefore, c.mapStays ? 0 : c.members * 16);
        // Setting the same number of members again must use the cells the object kept, so the
        // pool's free bytes stay as they were.
        if (c.mapStays) {
            for (int i = 0; i < c.members; ++i) Struct_SetReal(object, ("fv_" + std::to_string(i)).c_str(), i, 7);
            EXPECT_EQ(FreeBytes(), freeBefore);
        }
#else
        (void)freeBefore;
#endif
    }
}

// A collector call releases what it can itself and queues the rest. The array's count is a plain
// integer, so its release has to wait; the string, number and object cells can go into the batch
// at once.
TEST_F(MemberStoreTest, DeferredFreeLeavesOnlyArraysForTheMainThread)
{
    QBObjectBase* object = NewStruct();
    Value s("deferred");
    Value a = MakeArray({RValue_Real(1)});
    Struct_SetValue(object, "df_string", &s.v, 7);
    Struct_SetValue(object, "df_array", &a.v, 7);
    Struct_SetReal(object, "df_number", 4, 7);
    Struct_SetObject(object, "df_object", object, 7);
    RValue* arrayCell = object->FindMemberByName("df_array");

    GCDeferredLists lists;
    object->FreeFromCollector(true, &lists);
    ASSERT_EQ(lists.releaseCount, 1);
    EXPECT_EQ(lists.releases[0].cell, arrayCell);
    // Asks that the cell itself go back to the pool after its value is released, as the loop at
    // the end of this test does.
    EXPECT_EQ(lists.releases[0].returnCell, 1);
    // The array still holds its reference; the string (counted atomically) let go of it, and the
    // other cells went to the batch.
    EXPECT_EQ(a.v.pArray->refCount, 2);
    EXPECT_EQ(s.v.pString->refCount.load(), 1);
    // Three of the four cells: the string, the number and the object. The array's cell is still
    // waiting in releases.
    EXPECT_EQ(lists.cells.count, 3);
    // Free cells are chained through their ptr field, with a null at the end.
    for (RValue* cell = lists.cells.head; cell; cell = static_cast<RValue*>(cell->ptr))
        EXPECT_EQ(RValue_GetKind(cell), static_cast<uint32_t>(KIND_UNDEFINED));
    ASSERT_NE(object->members, nullptr);
    EXPECT_EQ(object->members->Used(), 0u);

    // What the main thread later does with the lists.
    for (int i = 0; i < lists.releaseCount; ++i) {
        // The value must be released before the cell joins the batch, because the batch uses the
        // cell's ptr as its link.
        RValue_Free(lists.releases[i].cell);
        *lists.releases[i].cell = RValue_Unset();
        RValuePool_Free(lists.releases[i].cell, &lists.cells);
    }
    EXPECT_EQ(a.v.pArray->refCount, 1);
    // Hands the whole chain to the pool and empties the batch, so the same cells can't be linked
    // twice.
    RValuePool_LinkBatch(&lists.cells);
    EXPECT_EQ(lists.cells.head, nullptr);
    // The array of releases is left for the holder of the lists to free.
    MEM_FREE(lists.releases);
}

TEST_F(MemberStoreTest, DestructorReturnsEveryCellToThePool)
{
    QBObjectBase* object = NewStruct();
    for (int i = 0; i < 5; ++i) Struct_SetReal(object, ("dc_" + std::to_string(i)).c_str(), i, 7);
    const int64_t before = FreeBytes();
    // The table entry goes first, so that the table does not keep a pointer to a deleted object.
    ObjectTable_FreeSlot(object);
    delete object;
#ifndef PRISMVALE_NO_POOLS
    // before was taken with the five cells in use, so the destructor must raise the free bytes by
    // 5 * 16 = 80.
    EXPECT_EQ(FreeBytes() - before, 5 * 16);
#else
    (void)before;
#endif
}
}  // namespace
