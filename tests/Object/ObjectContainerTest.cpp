/*
 * Checks the global container that keeps a map of objects, and the starting state of a method
 * value. Add and Remove work through g_ObjectContainer, so each test that uses them installs a
 * container first, or null to check that nothing happens. The map is read directly to check its
 * size and its contents.
 */
#include "runner/Object/ObjectContainer.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/Code/GCAlloc.h"
#include "runner/Object/ScriptRef.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
using ObjectContainerTest = ObjectFixture;

std::vector<QBObjectBase*> Structs(int n)
{
    std::vector<QBObjectBase*> v;
    for (int i = 0; i < n; ++i) v.push_back(GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    return v;
}

TEST_F(ObjectContainerTest, AddBeforeTheGlobalContainerExistsDoesNothing)
{
    g_ObjectContainer = nullptr;
    QBObjectBase* object = Structs(1)[0];
    ObjectContainer_Add(object);
    ObjectContainer_Remove(object);

    g_ObjectContainer = new GCObjectContainer();
    EXPECT_EQ(g_ObjectContainer->kind, OBJECT_KIND_CONTAINER);
    EXPECT_GE(g_ObjectContainer->tableSlot, 0);
    EXPECT_EQ(g_ObjectContainer->objects.Size(), 8u);
    EXPECT_EQ(g_ObjectContainer->objects.Used(), 0u);
    ObjectContainer_Add(object);
    ObjectContainer_Add(object);
    // The second Add of the same object finds it already there, so the count stays at 1.
    EXPECT_EQ(g_ObjectContainer->objects.Used(), 1u);
    ASSERT_NE(g_ObjectContainer->objects.Find(object), nullptr);
    EXPECT_EQ(*g_ObjectContainer->objects.Find(object), object);
    ObjectContainer_Remove(object);
    EXPECT_EQ(g_ObjectContainer->objects.Find(object), nullptr);
}

TEST_F(ObjectContainerTest, RemovalShrinksTheMapOnceUnderAQuarterFull)
{
    struct Case {
        int kept;
        uint32_t size;
    };
    // 63 x 1.6666666 truncates to 104, which rounds up to 128.
    const Case cases[] = {{64, 256}, {63, 128}, {20, 64}, {0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        g_ObjectContainer = new GCObjectContainer();
        std::vector<QBObjectBase*> objects = Structs(100);
        for (QBObjectBase* o : objects) ObjectContainer_Add(o);
        ASSERT_EQ(g_ObjectContainer->objects.Size(), 256u);
        // Removes from the back, so objects 0 to kept - 1 are the ones left.
        for (int i = 100; i > c.kept; --i) ObjectContainer_Remove(objects[i - 1]);
        EXPECT_EQ(g_ObjectContainer->objects.Used(), static_cast<uint32_t>(c.kept));
        EXPECT_EQ(g_ObjectContainer->objects.Size(), c.size);
        // Shrinking moves the entries, so each remaining object must still be found.
        for (int i = 0; i < c.kept; ++i) EXPECT_NE(g_ObjectContainer->objects.Find(objects[i]), nullptr);
    }
}

TEST_F(ObjectContainerTest, MethodValuesStartEmpty)
{
    CScriptRef* method = new CScriptRef(4, KIND_UNDEFINED);
    EXPECT_EQ(method->kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_GE(method->tableSlot, 0);
    EXPECT_EQ(method->slotCount, 4u);
    EXPECT_EQ(method->initKind, static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(method->script, nullptr);
    EXPECT_EQ(method->builtinRoutine, nullptr);
    EXPECT_EQ(method->compiledRoutine, nullptr);
    EXPECT_EQ(method->statics, nullptr);
    EXPECT_EQ(RValue_GetKind(&method->scopeValue), static_cast<uint32_t>(KIND_UNSET));
    EXPECT_EQ(RValue_GetKind(&method->boundValue), static_cast<uint32_t>(KIND_UNSET));
    // The combined value is 0 only if all three words are.
    EXPECT_EQ(method->reserved[0] | method->reserved[1] | method->reserved[2], 0u);
}
}  // namespace
