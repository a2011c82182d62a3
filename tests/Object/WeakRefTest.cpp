/*
 * Checks that a weak reference and its target stay in step. The reference holds a pointer to the
 * target, and the target holds a list of the references aimed at it; retargeting, clearing and
 * deleting must update both sides. The tests look at the two sides directly and also read the
 * "ref" property, which gives the target or undefined.
 */
#include "runner/Object/WeakRef.h"

#include <gtest/gtest.h>

#include "runner/Code/GCAlloc.h"
#include "runner/Object/PlainStruct.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
using WeakRefTest = ObjectFixture;

QBObjectBase* NewStruct() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// Linking takes two steps: SetTarget aims the reference, and AddWeakRef enters it in the target's
// list, which ClearWeakRefs later uses to reset the references. A test that retargets by hand has
// to repeat both.
CWeakRef* WeakRefTo(QBObjectBase* target)
{
    CWeakRef* ref = new CWeakRef();
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    return ref;
}

RValue ReadRef(CWeakRef* ref) { return *ref->GetVarRefForRead(Variable_FindSlotForName("ref")); }
uint32_t KindOf(RValue v) { return RValue_GetKind(&v); }

TEST_F(WeakRefTest, IsAPlainStructWithAReadOnlyRefProperty)
{
    CWeakRef* ref = new CWeakRef();
    EXPECT_EQ(ref->kind, OBJECT_KIND_WEAKREF);
    EXPECT_GE(ref->tableSlot, 0);
    EXPECT_STREQ(ref->className, "WeakRef");
    EXPECT_TRUE(ref->IsExtensible());
    EXPECT_EQ(ref->getOwnProperty, JS_GetOwnProperty);
    EXPECT_EQ(ref->target, nullptr);
    RValue* cell = ref->FindMemberByName("ref");
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(RValue_IsProperty(cell));
    EXPECT_EQ(cell->flags, 0u);
    // The property is bound to the weak reference itself, and its third cell, the setter, is null,
    // which makes "ref" read-only.
    EXPECT_EQ(cell->pObj->slots[0].ptr, ref);
    EXPECT_EQ(cell->pObj->slots[2].ptr, nullptr);
    EXPECT_EQ(KindOf(ReadRef(ref)), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(WeakRefTest, RefReadsTheTargetAndRefusesAnIndex)
{
    QBObjectBase* target = NewStruct();
    CWeakRef* ref = WeakRefTo(target);
    RValue read = ReadRef(ref);
    EXPECT_EQ(RValue_GetKind(&read), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(read.pObj, target);
    ASSERT_EQ(target->weakRefCount, 1u);
    EXPECT_EQ(target->weakRefs[0], ref);

    Value out;
    RValue* cell = ref->FindMemberByName("ref");
    // "ref" yields an object and not an array, so even index 0 is an error.
    EXPECT_EQ(ErrorOf([&] { RValue_ReadElement(&out.v, cell, reinterpret_cast<CInstance*>(ref), 0, false, false); }),
              "trying to index a property which is not an array");
}

TEST_F(WeakRefTest, RetargetingLeavesTheOldTargetsList)
{
    QBObjectBase* first = NewStruct();
    QBObjectBase* second = NewStruct();
    CWeakRef* other = WeakRefTo(first);
    CWeakRef* ref = WeakRefTo(first);
    ASSERT_EQ(first->weakRefCount, 2u);

    ref->SetTarget(second);
    second->AddWeakRef(ref);
    // The list held other and ref; with ref gone, other alone remains at index 0.
    ASSERT_EQ(first->weakRefCount, 1u);
    EXPECT_EQ(first->weakRefs[0], other);
    EXPECT_EQ(second->weakRefCount, 1u);

    // Clearing the old target no longer touches it.
    first->ClearWeakRefs();
    EXPECT_EQ(other->target, nullptr);
    EXPECT_EQ(ReadRef(ref).pObj, second);

    // Aiming at the same target again keeps one entry.
    ref->SetTarget(second);
    second->AddWeakRef(ref);
    EXPECT_EQ(second->weakRefCount, 1u);
}

TEST_F(WeakRefTest, ClearingTheTargetMakesRefUndefinedAndTheReferenceStaysUsable)
{
    QBObjectBase* target = NewStruct();
    CWeakRef* ref = WeakRefTo(target);
    target->ClearWeakRefs();
    EXPECT_EQ(target->weakRefCount, 0u);
    EXPECT_EQ(target->weakRefs, nullptr);
    EXPECT_EQ(ref->target, nullptr);
    EXPECT_EQ(KindOf(ReadRef(ref)), static_cast<uint32_t>(KIND_UNDEFINED));

    QBObjectBase* next = NewStruct();
    ref->SetTarget(next);
    next->AddWeakRef(ref);
    EXPECT_EQ(ReadRef(ref).pObj, next);
}

TEST_F(WeakRefTest, AWeakReferenceLeavesItsTargetWhenCleared)
{
    QBObjectBase* target = NewStruct();
    CWeakRef* refs[3] = {WeakRefTo(target), WeakRefTo(target), WeakRefTo(target)};
    // A weak reference can be the target of another one.
    CWeakRef* outer = WeakRefTo(refs[0]);

    // refs[0] is both a reference and a target, so one call does two things: it leaves the list of
    // target, and it resets outer, which was aimed at it.
    refs[0]->ClearWeakRefs();
    EXPECT_EQ(refs[0]->target, nullptr);
    ASSERT_EQ(target->weakRefCount, 2u);
    // The last entry fills the gap: removing the first of {0, 1, 2} gives {2, 1}, so the order of
    // the list is not kept.
    EXPECT_EQ(target->weakRefs[0], refs[2]);
    EXPECT_EQ(target->weakRefs[1], refs[1]);
    EXPECT_EQ(outer->target, nullptr);

    // Freeing one deletes it after it has left the list.
    ObjectTable_FreeSlot(refs[1]);
    // The table slot was given up first. Otherwise the fixture would find the deleted object there
    // and delete it a second time.
    refs[1]->Free(false);
    ASSERT_EQ(target->weakRefCount, 1u);
    EXPECT_EQ(target->weakRefs[0], refs[2]);

    // Deleted outright, it leaves the list too: the target's own end would write through it.
    ObjectTable_FreeSlot(refs[2]);
    delete refs[2];
    EXPECT_EQ(target->weakRefCount, 0u);
}
}  // namespace
